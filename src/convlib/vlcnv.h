#pragma once

#if defined(_WIN32)
#  define VLCNV_API __declspec(dllexport)
#else
#  define VLCNV_API __attribute__((visibility("default")))
#endif

extern "C" {
// Renders a page of a PDF file into a bitmap. Returns 0 done, 1 cancelled, 2 error.
VLCNV_API int VL00NPDF_ConvertPDF(char *fileName, int *page, void **bitmap, char *message);
}

#pragma once

// Public interface of the vlcnv library: one function that renders a page of a PDF file
// into a bitmap the caller owns.

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(VLCNV_BUILDING)
#define VLCNV_API __declspec(dllexport)
#else
#define VLCNV_API __declspec(dllimport)
#endif
#define VLCNV_CALL __stdcall
#else
#define VLCNV_API __attribute__((visibility("default")))
#define VLCNV_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Sizes of the caller's buffers.
#define VLCNV_FILENAME_SIZE 261 // file name: at most 260 bytes + terminating zero
#define VLCNV_MESSAGE_SIZE 256 // message: at most 255 bytes + terminating zero

// Result codes.
#define VLCNV_OK 0
#define VLCNV_CANCELLED 1
#define VLCNV_ERROR 2

// Pixel format of a returned bitmap: 32 bits per pixel, one native-endian 0xffRRGGBB word per
// pixel (the layout of QImage::Format_RGB32, whose enum value it shares).
#define VLCNV_FORMAT_RGB32 4

// A returned bitmap is one malloc'ed block: this header, then `height` lines of
// `bytesPerLine` bytes. The caller releases the whole block with free().
typedef struct VlcnvBitmap {
    int32_t width;
    int32_t height;
    int32_t bytesPerLine;
    int32_t format;
} VlcnvBitmap;

// The pixels of a bitmap returned by VL00NPDF_ConvertPDF.
static inline unsigned char *VlcnvBitmapPixels(VlcnvBitmap *bitmap)
{
    return (unsigned char *)bitmap + sizeof(VlcnvBitmap);
}

// Renders one page of a PDF file at 120 dots per inch.
//  fileName  in/out, buffer of VLCNV_FILENAME_SIZE bytes, UTF-8; empty: the user chooses the
//            file. On success it receives the absolute name of the file read.
//  pageNo    in/out, counted from 1; -1: the user is asked when the file has several pages.
//            On success it receives the page converted.
//  bitmap    out: on success a VlcnvBitmap* the caller frees with free().
//  message   out, buffer of VLCNV_MESSAGE_SIZE bytes, UTF-8: always written.
// Returns VLCNV_OK, VLCNV_CANCELLED or VLCNV_ERROR (reason in message).
VLCNV_API uint8_t VLCNV_CALL VL00NPDF_ConvertPDF(char *fileName, int32_t *pageNo, void **bitmap, char *message);

#ifdef __cplusplus
}
#endif

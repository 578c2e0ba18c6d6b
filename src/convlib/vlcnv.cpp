#include "vlcnv.h"

extern "C" int VL00NPDF_ConvertPDF(char *, int *, void **, char *message)
{
    if (message)
        message[0] = '\0';
    return 2;
}

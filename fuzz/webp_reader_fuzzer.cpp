/*
 * Hands each libFuzzer input to the shared image check as WebP.
 */
#include "image_reader_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzImageReader(imagefile::Format::WebP, data, size);
    return 0;
}

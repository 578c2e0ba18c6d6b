#pragma once

#include <cstddef>
#include <cstdint>

// Feeds one input to the PDF reader and to the append path. Damaged input must end in EPdfError;
// anything else (a crash, a sanitizer report, a document we wrote that we cannot read back) is a
// fault and aborts.
void fuzzPdfReader(const uint8_t *data, size_t size);

#pragma once

// Parts of the machine some tests need beyond the build: the public test files beside the
// checkout, and a CUPS scheduler with the PDF printer "VellumioPDF". A developer's build lets a
// test skip when its part is missing; the test command configures with VL_REQUIRE_CORPUS=ON and
// VL_REQUIRE_PRINTER=ON, where the same test fails instead, so that a run missing a part cannot
// pass while checking less.

#include <gtest/gtest.h>

namespace testenv {

bool corpusRequired();
bool printerRequired();

} // namespace testenv

// Use as a statement, followed by the reason streamed in:
//   VL_NEED_CORPUS(dir.exists()) << "no test files at " << dir.path().toStdString();
// When `available` is false the test ends there: skipped, or failed when the build requires
// the part.
#define VL_NEED_PART_(available, required, option)                                                                     \
    if (available) {                                                                                                   \
    } else                                                                                                             \
        return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                                                   \
            (required) ? option " is ON, so a missing part fails this test instead of skipping it" : "Skipped",        \
            (required) ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip)

#define VL_NEED_CORPUS(available) VL_NEED_PART_(available, testenv::corpusRequired(), "VL_REQUIRE_CORPUS")
#define VL_NEED_PRINTER(available) VL_NEED_PART_(available, testenv::printerRequired(), "VL_REQUIRE_PRINTER")

#pragma once

// Finding how far a page is turned from straight, from its text lines and rules.
//
// Angles are in degrees, positive when the page is turned clockwise as seen on the screen (the
// sense of a clockwise quarter turn): a page found at +2 is straightened by turning it 2 degrees
// counter-clockwise.

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

// Skews beyond this are not looked for.
inline constexpr double kMaxSkewDegrees = 15.0;
// Skews below this are left alone: a turn that small changes nothing a reader sees and would only
// soften the page.
inline constexpr double kMinSkewDegrees = 0.05;

struct TSkewEstimate {
    double degrees = 0; // 0 when nothing was found
    // How much the best angle's line profile stands out from the others' (0: not at all). A page
    // without text lines or rules (a photograph, a blank page) gives next to nothing.
    double confidence = 0;
    bool found = false; // lines or rules gave a clear answer
};

// Measures the skew of `page` (any page kind). Progress 0..100; Cancelled when stopped there.
// A page without a clear answer is not a failure: it gives found == false.
Result<TSkewEstimate> FindSkew(const TDibGraphic &page, const TImageProgress &progress = {});

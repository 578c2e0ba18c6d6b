#pragma once

// Telling a blank page (the back of a sheet from the feeder) from one that holds something.
// Paper grain, dust, punched holes, the scanner's border and show-through of the other side are
// still blank; a signature or a short hand-written line is not.

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

struct TBlankPageVerdict {
    bool blank = true;
    int marks = 0; // marks that count (specks, holes and the border left out)
    double markArea = 0; // their ink, in square millimetres
    double largestMark = 0; // the longest side of the largest one's box, in millimetres
};

// Looks at `page` (any page kind). Cancelled through `progress`.
Result<TBlankPageVerdict> DetectBlankPage(const TDibGraphic &page, const TImageProgress &progress = {});

#pragma once

// Straightening a crooked page: its skew found from its lines and turned back within the page's
// own size, the uncovered corners filled with the paper's colour.

#include "core/cleanup/skew_detection.h"

// Finds the skew of `source` and writes the straightened page into `dest` (another object; its
// buffer is reused when it fits). A page without a clear skew, or one below kMinSkewDegrees, is
// copied unchanged. Gives the skew found; the page was turned when skewNeedsTurning() holds for it.
// Progress: the measure 0..40, the turn 40..100. Cancelled through `progress`.
Result<TSkewEstimate> StraightenPage(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress = {});

// True when StraightenPage turns a page for this estimate.
bool skewNeedsTurning(const TSkewEstimate &skew);

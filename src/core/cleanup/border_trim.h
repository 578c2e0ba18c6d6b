#pragma once

// Trimming the dark or shaded margins a scanner leaves around the sheet: the page is cut to the
// sheet's edge. A page without such a border is left exactly as it is.

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QRect>

// The part of `page` the sheet covers, in page pixels: the whole page when it has no scanner
// border (and for a page with no paper to tell a border from, such as a full-page photograph).
// A border is a band along an edge, at most a sixth of the page across, where most pixels are
// well darker than the paper, ending where the paper begins. On a crooked sheet the cut falls
// half way along the slanting edge: straighten first. Cancelled through `progress`.
Result<QRect> FindSheetArea(const TDibGraphic &page, const TImageProgress &progress = {});

// Cuts `source` to its sheet area into `dest` (another object), keeping the page kind, palette
// and resolution; an unbordered page is copied unchanged. Gives the area kept.
Result<QRect> TrimBorders(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress = {});

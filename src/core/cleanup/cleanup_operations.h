#pragma once

// The page-cleaning edits in the shape the document window's edits run (TPageOperation): each
// reads the page before and writes the page after, reports its progress and stops when asked.
// None has an exact inverse: the edit history keeps the page before them.
//
// A failure keeps the kind the cleaning gave it; its detail is the French sentence of
// cleanupFailureText, for the window's message (empty for a cancel).

#include "core/cleanup/orientation_detection.h"
#include "core/cleanup/skew_detection.h"
#include "core/imaging/edit_history.h"

#include <memory>

// Straightens the page (StraightenPage). When `found` is given, it receives the skew measured
// (on the thread that runs the operation).
TPageOperation straightenOperation(std::shared_ptr<TSkewEstimate> found = {});

// Turns the page by `tenthsOfDegree` (positive clockwise), into a frame that holds all of it,
// filled with the paper's colour ("Rotation libre").
TPageOperation freeRotationOperation(int tenthsOfDegree);

// Cuts the scanner's border away (TrimBorders).
TPageOperation trimBordersOperation();

// Turns the page upright by quarter turns (UprightPage) with `detector`, which the operation
// shares: one detector serves every page of a window.
TPageOperation uprightOperation(std::shared_ptr<TOrientationDetector> detector);

// The French sentence for a failure of these edits (empty for a cancel).
QString cleanupFailureText(const Failure &failure);
// The failure as these edits report it: its kind kept, cleanupFailureText as its detail.
Failure wordedCleanupFailure(const Failure &failure);

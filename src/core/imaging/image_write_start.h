#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QString>

// The common opening of every file writer: refuses an empty image (Internal) and reports 0 %
// (Cancelled when the callback stops there). Done to go on; otherwise the writer returns the
// failure as it is.
inline Outcome StartImageWrite(const TDibGraphic &image, ProgressTicker &ticker)
{
    if (image.isNull())
        return fail(FailureKind::Internal, QStringLiteral("L'image à enregistrer est vide."));
    if (!ticker.report(0))
        return fail(FailureKind::Cancelled);
    return Done {};
}

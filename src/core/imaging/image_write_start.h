#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QString>

// The common opening of every file writer: refuses an empty image and reports 0 %.
// xxresOK to go on; otherwise the writer returns the result as it is.
inline TxxResult StartImageWrite(const TDibGraphic &image, ProgressTicker &ticker, QString *error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("L'image à enregistrer est vide.");
        return xxresERROR;
    }
    return ticker.report(0) ? xxresOK : xxresKO;
}

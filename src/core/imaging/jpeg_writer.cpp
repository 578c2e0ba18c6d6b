/*
 * Compresses the whole image in memory and then hands it to the device in a single write. Progress
 * is reported between these steps, not within them, so a cancel asked for during compression takes
 * effect at the next report.
 */
#include "core/imaging/jpeg_writer.h"

#include "core/imaging/image_write_start.h"

#include "core/imaging/jpeg_codec.h"

namespace jpegfile {

Outcome writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress)
{
    ProgressTicker ticker(progress);
    if (Outcome started = StartImageWrite(image, ticker); !started)
        return started;

    // These two formats go to the encoder as they are; the rest pass through true colour first.
    const bool direct = image.ImageFormat() == ifGray256 || image.ImageFormat() == ifTrueColor;
    const TDibGraphic source = direct ? image : ConvertToTrueColor(image);
    if (source.isNull())
        return fail(FailureKind::OutOfMemory, QStringLiteral("Mémoire insuffisante pour convertir l'image."));
    if (!ticker.report(10))
        return fail(FailureKind::Cancelled);

    jpeg::EncodeOptions options;
    options.quality = Quality;
    options.progressive = false;
    // Taken from the original image, so the result does not depend on the conversion keeping the
    // resolution.
    options.dotsPerInchX = image.XDotsPerInch();
    options.dotsPerInchY = image.YDotsPerInch();
    const Result<QByteArray> encoded = jpeg::encode(source.image(), options);
    if (!encoded)
        return fail(FailureKind::WriteFailed, QStringLiteral("Erreur de compression JPEG : %1").arg(encoded.detail()));
    const QByteArray &data = *encoded;
    if (!ticker.report(90))
        return fail(FailureKind::Cancelled);
    // A short write counts as a failure too.
    if (device.write(data) != data.size())
        return fail(FailureKind::WriteFailed,
            QStringLiteral("Erreur d'écriture du fichier JPEG : %1").arg(device.errorString()));
    // The answer is ignored: the data is already written, so it is too late to cancel.
    ticker.report(100);
    return Done {};
}

} // namespace jpegfile

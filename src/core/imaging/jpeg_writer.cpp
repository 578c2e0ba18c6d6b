#include "core/imaging/jpeg_writer.h"

#include "core/imaging/image_write_start.h"

#include "core/imaging/jpeg_codec.h"

namespace jpegfile {

TxxResult writeImage(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress, QString *error)
{
    ProgressTicker ticker(progress);
    if (const TxxResult started = StartImageWrite(image, ticker, error); started != xxresOK)
        return started;

    const bool direct = image.ImageFormat() == ifGray256 || image.ImageFormat() == ifTrueColor;
    const TDibGraphic source = direct ? image : ConvertToTrueColor(image);
    if (source.isNull()) {
        if (error)
            *error = QStringLiteral("Mémoire insuffisante pour convertir l'image.");
        return xxresERROR;
    }
    if (!ticker.report(10))
        return xxresKO;

    jpeg::EncodeOptions options;
    options.quality = Quality;
    options.progressive = false;
    options.dotsPerInchX = image.XDotsPerInch();
    options.dotsPerInchY = image.YDotsPerInch();
    const Result<QByteArray> encoded = jpeg::encode(source.image(), options);
    if (!encoded) {
        if (error)
            *error = QStringLiteral("Erreur de compression JPEG : %1").arg(encoded.detail());
        return xxresERROR;
    }
    const QByteArray &data = *encoded;
    if (!ticker.report(90))
        return xxresKO;
    if (device.write(data) != data.size()) {
        if (error)
            *error = QStringLiteral("Erreur d'écriture du fichier JPEG : %1").arg(device.errorString());
        return xxresERROR;
    }
    ticker.report(100);
    return xxresOK;
}

} // namespace jpegfile

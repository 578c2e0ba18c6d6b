#include "core/import/image_file_loader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace ImageFileLoader {
namespace {

constexpr double kInchesPerMetre = 39.370078740157;
constexpr quint16 kUnrecordedDpi = 96;

// Dots per metre a QImage gets when its file says nothing about resolution.
int qtDefaultDotsPerMetre()
{
    static const int value = QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
    return value;
}

quint16 dotsPerInch(int dotsPerMetre)
{
    if (dotsPerMetre <= 0 || dotsPerMetre == qtDefaultDotsPerMetre())
        return kUnrecordedDpi;
    const double dpi = std::round(dotsPerMetre / kInchesPerMetre);
    if (dpi < 1.0)
        return 1;
    return dpi > 65535.0 ? 65535 : quint16(dpi);
}

QByteArray qtFormat(TImportReader reader)
{
    switch (reader) {
    case TImportReader::Bitmap:
        return "bmp";
    case TImportReader::Jpeg:
        return "jpeg";
    case TImportReader::Png:
        return "png";
    case TImportReader::None:
        break;
    }
    return {};
}

// JPEG and PNG pages become 24-bit RGB, what is transparent laid on white paper.
QImage toTrueColor(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB888);
    QImage paper(image.size(), QImage::Format_RGB888);
    if (paper.isNull())
        return paper;
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    painter.end();
    return paper;
}

} // namespace

QString upperExtension(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

TImportReader readerFor(const QString &fileName)
{
    const QString ext = upperExtension(fileName);
    if (ext == QLatin1String(".BMP"))
        return TImportReader::Bitmap;
    if (ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG"))
        return TImportReader::Jpeg;
    if (ext == QLatin1String(".PNG"))
        return TImportReader::Png;
    return TImportReader::None;
}

QString importDialogFilter()
{
    QString filter = QStringLiteral("Tous les fichiers (*.*)|*.*|");
    const struct {
        const char *label;
        const char *ext;
    } entries[] = { { "Images JPEG", ".JPG" }, { "Images Bitmap", ".BMP" }, { "Images PNG", ".PNG" },
        { "Images GIF", ".GIF" } };
    for (const auto &e : entries)
        filter += QString::fromUtf8(e.label) + QStringLiteral(" (*") + QLatin1String(e.ext) + QStringLiteral(")|*")
            + QLatin1String(e.ext) + QLatin1Char('|');
    return filter;
}

QString defaultLoaderFilter()
{
    return QStringLiteral("Tous les fichiers|*.*|Images bitmap (*.BMP)|*.BMP|Images JPEG (*.JPG)|*.JPG|"
                          "Images PNG (*.PNG)|*.PNG|Images GIF (*.GIF)|*.GIF|");
}

QString unsupportedFormatDetail(const QString &extension)
{
    return QStringLiteral("Le format \"%1\" n'est pas supporté.").arg(extension);
}

QString readerErrorDetail(const QString &readerError)
{
    return QStringLiteral("Erreur retournée : \"%1\".").arg(readerError);
}

TxxResult load(const QString &fileName, TImportedImage &out, QString *detail)
{
    const TImportReader kind = readerFor(fileName);
    if (kind == TImportReader::None) {
        if (detail)
            *detail = unsupportedFormatDetail(upperExtension(fileName));
        return xxresERROR;
    }

    // The limit is process-wide in Qt: never lower one that someone set higher.
    if (QImageReader::allocationLimit() < kAllocationLimitMb)
        QImageReader::setAllocationLimit(kAllocationLimitMb);

    QImageReader reader(fileName, qtFormat(kind));
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);

    const QSize size = reader.size();
    if (size.isValid() && double(size.width()) * size.height() * 4.0 > double(kAllocationLimitMb) * 1024 * 1024) {
        if (detail)
            *detail = readerErrorDetail(
                QStringLiteral("Image trop grande (%1 x %2 pixels)").arg(size.width()).arg(size.height()));
        return xxresERROR;
    }

    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        if (detail)
            *detail = readerErrorDetail(reader.errorString());
        return xxresERROR;
    }

    TImportedImage result;
    result.xDotsPerInch = dotsPerInch(image.dotsPerMeterX());
    result.yDotsPerInch = dotsPerInch(image.dotsPerMeterY());
    result.isBitmap = kind == TImportReader::Bitmap;
    result.image = result.isBitmap ? std::move(image) : toTrueColor(image);
    if (result.image.isNull()) {
        if (detail)
            *detail = readerErrorDetail(QStringLiteral("Mémoire insuffisante"));
        return xxresERROR;
    }
    result.image.setDotsPerMeterX(qRound(result.xDotsPerInch * kInchesPerMetre));
    result.image.setDotsPerMeterY(qRound(result.yDotsPerInch * kInchesPerMetre));
    out = std::move(result);
    return xxresOK;
}

} // namespace ImageFileLoader

#include "core/import/image_file_loader.h"

#include "core/imaging/image_reader.h"
#include "core/imaging/tiff_reader.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace ImageFileLoader {
namespace {

constexpr double kInchesPerMetre = 39.370078740157;
// Stands in when the file records no resolution, so that the results never carry 0 dpi.
constexpr quint16 kUnrecordedDpi = 96;

// JPEG, PNG and WebP pages become 24-bit RGB (the readers laid what is transparent on white). A
// page already in it is handed on, not shared: setting its resolution would copy shared pixels.
QImage toTrueColor(QImage image)
{
    if (image.format() == QImage::Format_RGB888)
        return image;
    return image.convertToFormat(QImage::Format_RGB888);
}

} // namespace

// Keeps what follows the last dot, in upper case and with the dot: "scan.v2.png" gives ".PNG". A
// name without a suffix gives an empty string, which readerFor answers with None.
QString upperExtension(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

// Goes by the name alone and ignores case; the file need not exist.
TImportReader readerFor(const QString &fileName)
{
    const QString ext = upperExtension(fileName);
    if (ext == QLatin1String(".BMP"))
        return TImportReader::Bitmap;
    if (ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG"))
        return TImportReader::Jpeg;
    if (ext == QLatin1String(".PNG"))
        return TImportReader::Png;
    if (ext == QLatin1String(".TIF") || ext == QLatin1String(".TIFF"))
        return TImportReader::Tiff;
    if (ext == QLatin1String(".WEBP"))
        return TImportReader::WebP;
    return TImportReader::None;
}

// The filter is a run of label|pattern| pairs, each closed by a bar: the first entry becomes
// "Images JPEG (*.JPG)|*.JPG|". TIFF is added apart from the loop because it has two patterns,
// joined by a semicolon.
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
    filter += QStringLiteral("Images TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|");
    return filter + QStringLiteral("Images WebP (*.WEBP)|*.WEBP|");
}

QString defaultLoaderFilter()
{
    return QStringLiteral("Tous les fichiers|*.*|Images bitmap (*.BMP)|*.BMP|Images JPEG (*.JPG)|*.JPG|"
                          "Images PNG (*.PNG)|*.PNG|Images GIF (*.GIF)|*.GIF|"
                          "Images TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|"
                          "Images WebP (*.WEBP)|*.WEBP|");
}

Result<TImportedImage> load(const QString &fileName)
{
    TImportFile file;
    if (Outcome opened = file.open(fileName); !opened)
        return opened.failure();
    return file.page(0);
}

Outcome TImportFile::open(const QString &fileName)
{
    const TImportReader kind = readerFor(fileName);
    if (kind == TImportReader::None)
        return fail(FailureKind::Unsupported, upperExtension(fileName));
    auto file = std::make_shared<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        return fail(FailureKind::AccessDenied, file->errorString());
    if (file->size() > qint64(kAllocationLimitMb) * 1024 * 1024)
        return fail(FailureKind::TooLarge);
    m_fileName = fileName;
    m_kind = kind;
    // The extension chose the import; the content chooses the decoder, so that a file named
    // after another format still opens.
    const imagefile::Format format = imagefile::detectFormat(file->peek(64));
    if (kind == TImportReader::Tiff && format == imagefile::Format::Tiff) {
        // Read from the file page by page as the decoder asks: an uncompressed page is its pixels,
        // which must not be in memory twice.
        m_data.clear();
        m_file = std::move(file);
        m_pages = qMax(1, tifffile::pageCount(*m_file));
        return Done {};
    }
    m_file.reset();
    m_data = file->readAll();
    m_pages = 1;
    return Done {};
}

Result<TImportedImage> TImportFile::page(int index) const
{
    Result<imagefile::Page> read = m_file ? imagefile::readTiffPage(*m_file, index)
                                          : imagefile::read(m_data, imagefile::detectFormat(m_data), index);
    // Whatever the reader's kind, the import reports the content refused: the reader's sentence,
    // which the import box quotes, says what was wrong with it.
    if (!read)
        return fail(FailureKind::Damaged, read.detail());
    imagefile::Page &page = *read;
    TImportedImage result;
    result.xDotsPerInch = page.xDotsPerInch > 0 ? quint16(qBound(1, page.xDotsPerInch, 65535)) : kUnrecordedDpi;
    result.yDotsPerInch = page.yDotsPerInch > 0 ? quint16(qBound(1, page.yDotsPerInch, 65535)) : kUnrecordedDpi;
    result.isBitmap = m_kind == TImportReader::Bitmap;
    const bool keepsFormat = m_kind == TImportReader::Bitmap || m_kind == TImportReader::Tiff;
    result.image = keepsFormat ? std::move(page.image) : toTrueColor(std::move(page.image));
    result.warning = page.warning;
    if (result.image.isNull())
        return fail(FailureKind::OutOfMemory);
    result.image.setDotsPerMeterX(qRound(result.xDotsPerInch * kInchesPerMetre));
    result.image.setDotsPerMeterY(qRound(result.yDotsPerInch * kInchesPerMetre));
    return result;
}

} // namespace ImageFileLoader

/*
 * Recognises an image by its first bytes, hands it to the reader of its format and brings the
 * outcome to a common Page. readFile chains the steps on one buffer: detectFormat, then pageCount
 * if asked for, then read. TIFF takes a path of its own, because its reader returns a TDibGraphic
 * and a separate resolution, which tiffPage joins. Messages from the libraries meet in
 * logLibraryMessage, where a single mutex orders them; Qt's arrive there through a handler that
 * passes other categories on to the one it replaced.
 */
#include "core/imaging/image_reader.h"

#include "core/common/app_environment.h"
#include "core/imaging/tiff_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstring>
#include <mutex>

namespace imagefile {
namespace {

// The length is passed in because some signatures contain a zero byte, as "II*\0" does, where a
// string comparison would stop early.
bool startsWith(const QByteArray &data, const char *magic, int size)
{
    return data.size() >= size && std::memcmp(data.constData(), magic, size_t(size)) == 0;
}

// Being local, the mutex is built at its first use, so a message logged during static
// initialisation already finds it.
std::mutex &logMutex()
{
    static std::mutex m;
    return m;
}

// Null until routeImageLibraryMessagesToLog stores the replaced handler, hence the test before it
// is called.
QtMessageHandler previousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Comparing the first 14 characters also catches subcategories such as "qt.gui.imageio.png".
    // The category may be null.
    if (context.category && std::strncmp(context.category, "qt.gui.imageio", 14) == 0) {
        logLibraryMessage(QStringLiteral("Qt"), text);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

Format detectFormat(const QByteArray &data)
{
    if (startsWith(data, "BM", 2))
        return Format::Bmp;
    if (startsWith(data, "\xFF\xD8\xFF", 3))
        return Format::Jpeg;
    if (startsWith(data, "\x89PNG\r\n\x1A\n", 8))
        return Format::Png;
    // Both byte orders are accepted, with 42 ('*') for classic TIFF and 43 ('+') for BigTIFF.
    if (startsWith(data, "II*\0", 4) || startsWith(data, "MM\0*", 4) || startsWith(data, "II+\0", 4)
        || startsWith(data, "MM\0+", 4))
        return Format::Tiff;
    if (startsWith(data, "GIF87a", 6) || startsWith(data, "GIF89a", 6))
        return Format::Gif;
    if (data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6')
        return Format::Pnm;
    // RIFF also wraps sound and video, so the type at byte 8 decides; bytes 4 to 7 hold a length.
    // The size test keeps the comparison within the data.
    if (startsWith(data, "RIFF", 4) && data.size() >= 12 && std::memcmp(data.constData() + 8, "WEBP", 4) == 0)
        return Format::WebP;
    return Format::Unknown;
}

QString formatName(Format format)
{
    switch (format) {
    case Format::Bmp:
        return QStringLiteral("BMP");
    case Format::Jpeg:
        return QStringLiteral("JPEG");
    case Format::Png:
        return QStringLiteral("PNG");
    case Format::Tiff:
        return QStringLiteral("TIFF");
    case Format::Gif:
        return QStringLiteral("GIF");
    case Format::Pnm:
        return QStringLiteral("PBM/PGM/PPM");
    case Format::WebP:
        return QStringLiteral("WebP");
    case Format::Unknown:
        break;
    }
    return QStringLiteral("inconnu");
}

int pageCount(const QByteArray &data, Format format, int atMost)
{
    switch (format) {
    case Format::Tiff:
        return qMax(1, tifffile::pageCount(data, atMost));
    case Format::Gif:
        return qMax(1, detail::gifFrameCount(data, atMost));
    // pngFrameCount takes no limit, so its count is cut to `atMost` here.
    case Format::Png:
        return qMax(1, qMin(atMost, detail::pngFrameCount(data)));
    case Format::WebP:
        return detail::webpFrameCount(data, atMost);
    default:
        return 1;
    }
}

namespace {

// A TIFF page as the other readers give theirs: a resolution of both numbers or of none.
Result<Page> tiffPage(Result<TDibGraphic> graphic, int xdpi, int ydpi)
{
    if (!graphic)
        return graphic.failure();
    Page page;
    // The image is moved out of the graphic, so the pixels are not duplicated.
    page.image = std::move(graphic->mutableImage());
    // A file that records 300 by 0 gives 0 by 0.
    page.xDotsPerInch = xdpi > 0 && ydpi > 0 ? xdpi : 0;
    page.yDotsPerInch = xdpi > 0 && ydpi > 0 ? ydpi : 0;
    return page;
}

} // namespace

// An index other than 0 is refused before any decoding unless the format is TIFF, and that test
// also comes first for an unknown format.
Result<Page> read(const QByteArray &data, Format format, int index, const Limits &limits)
{
    if (index != 0 && format != Format::Tiff)
        return fail(FailureKind::Unsupported,
            QStringLiteral("Seule la première image d'un fichier %1 peut être lue.").arg(formatName(format)));
    // Stays as the answer if `format` holds a value outside the enumeration.
    Result<Page> page = fail(FailureKind::Internal);
    switch (format) {
    case Format::Bmp:
        page = detail::readBmp(data, limits);
        break;
    case Format::Jpeg:
        page = detail::readJpeg(data, limits);
        break;
    case Format::Png:
        page = detail::readPng(data, limits);
        break;
    case Format::Gif:
        page = detail::readGif(data, limits);
        break;
    case Format::Pnm:
        page = detail::readPnm(data, limits);
        break;
    case Format::WebP:
        page = detail::readWebp(data, limits);
        break;
    case Format::Tiff: {
        int xdpi = 0, ydpi = 0;
        Result<TDibGraphic> graphic = tifffile::readPage(data, index, limits.maxPixels, &xdpi, &ydpi);
        return tiffPage(std::move(graphic), xdpi, ydpi);
    }
    case Format::Unknown:
        return fail(FailureKind::Unsupported,
            QStringLiteral("Le contenu du fichier n'est pas celui d'une image reconnue "
                           "(BMP, JPEG, PNG, TIFF, GIF, PBM/PGM/PPM, WebP)."));
    }
    // Applies the rule of tiffPage to the other formats: a resolution missing on one axis is
    // dropped on both.
    if (page && (page->xDotsPerInch <= 0 || page->yDotsPerInch <= 0))
        page->xDotsPerInch = page->yDotsPerInch = 0;
    return page;
}

Result<Page> readTiffPage(QIODevice &device, int index, const Limits &limits)
{
    int xdpi = 0, ydpi = 0;
    Result<TDibGraphic> graphic = tifffile::readPage(device, index, limits.maxPixels, &xdpi, &ydpi);
    return tiffPage(std::move(graphic), xdpi, ydpi);
}

Result<Page> readFile(const QString &path, int index, int *pages, const Limits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QFileInfo::exists(path) ? FailureKind::AccessDenied : FailureKind::NotFound,
            QStringLiteral("Le fichier « %1 » ne peut pas être ouvert.").arg(QFileInfo(path).fileName()));
    // Page-sized files only: an image file above 2 GB is refused before it is read.
    if (file.size() > qint64(2000) * 1024 * 1024)
        return fail(FailureKind::TooLarge, QStringLiteral("Le fichier est trop volumineux pour être lu."));
    const QByteArray data = file.readAll();
    const Format format = detectFormat(data);
    // Set before decoding, so the caller learns the count even when the page then fails. The
    // earlier returns leave `pages` untouched.
    if (pages)
        *pages = format == Format::Unknown ? 0 : pageCount(data, format);
    return read(data, format, index, limits);
}

void logLibraryMessage(const QString &library, const QString &text)
{
    // Held during AddGeneralLog as well. The mutex is not recursive, so that call must not log
    // through here again on the same thread.
    const std::lock_guard<std::mutex> lock(logMutex());
    if (AppEnvironment *general = appEnvironment())
        general->AddGeneralLog(xxresKO, QStringLiteral("%1 : %2").arg(library, text.trimmed()));
}

void routeImageLibraryMessagesToLog()
{
    static std::once_flag once;
    // Installing twice would store messageHandler as its own predecessor, and any message of
    // another category would then recurse without end.
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(&messageHandler); });
}

} // namespace imagefile

// The image files of the subcommands: reading them, and the writers of their outputs.

#include "cli/cli_support.h"

#include "cli/cli_command.h"

#include "core/imaging/image_writer_registry.h"
#include "core/pdf/pdf_graphic.h"

#include "core/imaging/image_reader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <mutex>

namespace cli {

namespace {

// readImage() and readImagePage() both come through here; they differ in the page they ask for and
// in whether further pages are mentioned. `image` is assigned only at the end, so a failed read
// leaves the caller's image as it was; `error` may be null.
bool readPage(const QString &path, int index, bool sayOtherPages, TDibGraphic &image, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("le fichier « %1 » n'existe pas.").arg(path);
        return false;
    }
    int pages = 0;
    Result<imagefile::Page> read = imagefile::readFile(path, index, &pages);
    if (!read) {
        if (error)
            *error = QStringLiteral("impossible de lire l'image « %1 » : %2").arg(path, read.detail());
        return false;
    }
    imagefile::Page &page = *read;
    if (sayOtherPages && pages > 1)
        err(QStringLiteral("vellumio-cli : « %1 » contient %2 images ; seule la première est lue.")
                .arg(QFileInfo(path).fileName())
                .arg(pages));
    if (!page.warning.isEmpty())
        err(QStringLiteral("vellumio-cli : « %1 » : %2").arg(QFileInfo(path).fileName(), page.warning));
    // Moved, not shared: giving the page its resolution would copy shared pixels.
    QImage pixels = std::move(page.image);
    // A photograph's orientation tag turns it the way the camera was held.
    {
        QImageReader header(path); // reads the header only
        if (header.format() == "jpeg") {
            const QImageIOHandler::Transformations turn = header.transformation();
            if (turn != QImageIOHandler::TransformationNone) {
                QTransform t;
                // Qt's flags mean mirroring first, then a quarter turn clockwise, hence mirrored()
                // before transformed(). A 270-degree turn has all three bits set: the two
                // mirrorings make 180 degrees and the quarter turn adds 90.
                if (turn & QImageIOHandler::TransformationRotate90)
                    t.rotate(90);
                const bool mirrorH = turn & QImageIOHandler::TransformationMirror;
                const bool mirrorV = turn & QImageIOHandler::TransformationFlip;
                pixels = pixels.mirrored(mirrorH, mirrorV).transformed(t);
            }
        }
    }
    // Held to the range of 16 bits before the cast: 70000 becomes 65535, where a bare cast would
    // wrap it to 4464. Zero and negative values give 96.
    const auto dpi = [](int value) -> quint16 { return value > 0 ? quint16(qBound(1, value, 65535)) : 96; };
    image = TDibGraphic::fromImage(pixels, dpi(page.xDotsPerInch), dpi(page.yDotsPerInch));
    return true;
}

} // namespace

bool readImage(const QString &path, TDibGraphic &image, QString *error)
{
    return readPage(path, 0, true, image, error);
}

bool readImagePage(const QString &path, int index, TDibGraphic &image, QString *error)
{
    return readPage(path, index, false, image, error);
}

int documentPages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // peek() leaves the read position at 0, so the readAll() below, used when mapping fails, still
    // gets the whole file.
    if (imagefile::detectFormat(file.peek(16)) != imagefile::Format::Tiff)
        return 1;
    // The directories are counted in the file as it lies on disk, without a copy of it.
    const qint64 size = file.size();
    if (size <= 0 || size > qint64(2000) * 1024 * 1024)
        return 1;
    // fromRawData() copies nothing: `data` borrows this mapping, so `file` must stay alive until
    // the pages are counted.
    const uchar *mapped = file.map(0, size);
    const QByteArray data
        = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size)) : file.readAll();
    // A count of zero or less still gives one page, so a caller that loops over the pages tries
    // the file instead of silently skipping it.
    return qMax(1, imagefile::pageCount(data, imagefile::Format::Tiff));
}

// `page` is written before the last checks, so the three results may be used only when CliDone
// comes back.
int parsePdfPageArguments(const QStringList &args, const QString &command, QString &pdf, int &page, QString &output)
{
    const Arguments a = parse(args, true);
    if (!a.error.isEmpty())
        return fail(CliRefused, a.error);
    if (a.positional.size() != 2 || a.output.isEmpty())
        return fail(
            CliRefused, QStringLiteral("%1 attend un fichier PDF, un numéro de page et -o IMAGE.").arg(command));
    bool ok = false;
    page = a.positional[1].toInt(&ok);
    // Pages count from 1 here: "0" is refused by the second test, and "abc" by `ok`.
    if (!ok || page < 1)
        return fail(CliRefused, QStringLiteral("numéro de page incorrect : %1").arg(a.positional[1]));
    // The registry must be filled before it is asked about the extension.
    registerWriters();
    const QString extension = QFileInfo(a.output).suffix();
    if (!ImageWriterRegistry::isRegistered(extension))
        return fail(CliRefused, unsupportedFormatMessage(extension));
    pdf = a.positional[0];
    output = a.output;
    return CliDone;
}

void registerWriters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterStandardImageWriters();
        RegisterPdfImageWriter();
    });
}

} // namespace cli

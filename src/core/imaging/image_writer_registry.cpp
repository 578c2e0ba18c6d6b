/*
 * Keeps one process-wide map from file extension to writer function and saves images through it. A
 * save looks up the writer by the path's suffix, lets it fill a temporary file and commits that
 * file only if the writer succeeded. The lock covers the map access but not the writing, because
 * the lookup hands out a copy of the function. Extensions other than TIF and TIFF are found only
 * once they have been registered.
 */
#include "core/imaging/image_writer_registry.h"

#include "core/imaging/atomic_file.h"
#include "core/imaging/bmp_writer.h"
#include "core/imaging/jpeg_writer.h"
#include "core/imaging/png_writer.h"
#include "core/imaging/tiff_writer.h"

#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Registration and lookup both pass through here, so their spellings meet: " .pdf" becomes "PDF".
// Only one dot is removed.
QString normalisedExtension(const QString &extension)
{
    QString ext = extension.trimmed().toUpper();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext;
}

struct Registry {
    QMutex mutex;
    QMap<QString, TImageWriter> writers;
    // These keys bypass normalisedExtension() and so are written in its form already.
    Registry()
    {
        // TIFF comes with the image model itself; the others are registered at start-up.
        writers.insert(QStringLiteral("TIF"), &tifffile::writeImage);
        writers.insert(QStringLiteral("TIFF"), &tifffile::writeImage);
    }
};

Registry &registry()
{
    // Built on the first call, and once even when several threads arrive together.
    static Registry r;
    return r;
}

} // namespace

namespace ImageWriterRegistry {

void registerWriter(const QString &extension, TImageWriter writer)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.writers[normalisedExtension(extension)] = std::move(writer);
}

void unregisterWriter(const QString &extension)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.writers.remove(normalisedExtension(extension));
}

bool isRegistered(const QString &extension)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.writers.contains(normalisedExtension(extension));
}

TImageWriter writerFor(const QString &extension)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // The copy stays usable if the entry is replaced or removed while its caller is still writing.
    return r.writers.value(normalisedExtension(extension));
}

QStringList extensions()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.writers.keys(); // QMap keeps its keys sorted
}

} // namespace ImageWriterRegistry

void RegisterStandardImageWriters()
{
    ImageWriterRegistry::registerWriter(QStringLiteral("BMP"), &bmpfile::writeImage);
    ImageWriterRegistry::registerWriter(QStringLiteral("JPG"), &jpegfile::writeImage);
    ImageWriterRegistry::registerWriter(QStringLiteral("JPEG"), &jpegfile::writeImage);
    ImageWriterRegistry::registerWriter(QStringLiteral("PNG"), &pngfile::writeImage);
}

QString unsupportedFormatMessage(const QString &extension)
{
    return QStringLiteral("Graphic files of %1 format are not supported or not registered")
        .arg(normalisedExtension(extension));
}

Outcome SaveImageToFile(const TDibGraphic &image, const QString &path, const TImageProgress &progress)
{
    const QString ext = QFileInfo(path).suffix();
    const TImageWriter writer = ImageWriterRegistry::writerFor(ext);
    // Both refusals come before the temporary file is opened, so they have nothing to undo.
    if (!writer)
        return fail(FailureKind::Unsupported, unsupportedFormatMessage(ext));
    if (image.isNull())
        return fail(FailureKind::Internal, QStringLiteral("L'image à enregistrer est vide."));
    AtomicFile file(path);
    if (Outcome opened = file.open(); !opened)
        return opened;
    Outcome written;
    try {
        written = writer(image, *file.device(), progress);
    } catch (const std::exception &e) {
        written = fail(FailureKind::WriteFailed, QString::fromLocal8Bit(e.what()));
    }
    // A reported failure and a caught exception both end here, so the temporary file is dropped
    // before the reason is returned.
    if (!written) {
        file.cancel();
        return written;
    }
    return file.commit();
}

#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>

// Writes one image to an open device (a temporary file that becomes the target on success).
// Fails with Cancelled when the progress callback stopped it, otherwise with the kind of what
// went wrong (WriteFailed, OutOfMemory, TooLarge...) and the writer's message.
using TImageWriter
    = std::function<Outcome(const TDibGraphic &image, QIODevice &device, const TImageProgress &progress)>;

// Process-wide table of file writers by extension. Extensions are kept in upper case without the
// dot ("PDF"); lookups ignore case and a leading dot. TIF and TIFF are present from the start;
// RegisterStandardImageWriters() adds BMP, JPG, JPEG and PNG; other writers (PDF) register
// themselves. Safe to use from any thread.
namespace ImageWriterRegistry {

// Adds or replaces the writer for an extension ("PDF" or ".pdf").
void registerWriter(const QString &extension, TImageWriter writer);
void unregisterWriter(const QString &extension);
bool isRegistered(const QString &extension);
// Writer for an extension, or an empty function.
TImageWriter writerFor(const QString &extension);
// Registered extensions, upper case, sorted.
QStringList extensions();

} // namespace ImageWriterRegistry

// Registers the BMP, JPG, JPEG and PNG writers (called once at start-up).
void RegisterStandardImageWriters();

// Error text for an extension that has no writer.
QString unsupportedFormatMessage(const QString &extension);

// Writes `image` to `path` with the writer chosen by the path's extension, atomically: the data
// goes to a temporary file in the same folder which replaces `path` only when everything was
// written and flushed. On failure or cancel nothing is left behind and a file that was at `path`
// stays as it was. Failures, each with the message of what refused as detail: Unsupported
// (unsupportedFormatMessage()), NotFound or AccessDenied (the folder is missing, or the temporary
// file could not be made in it), Cancelled (through `progress`), the writer's own failure
// (WriteFailed, OutOfMemory, TooLarge), WriteFailed (the file system's text, or an exception the
// writer threw), Internal (an empty image).
Outcome SaveImageToFile(const TDibGraphic &image, const QString &path, const TImageProgress &progress = {});

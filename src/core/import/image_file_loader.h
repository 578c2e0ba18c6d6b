#pragma once

// Reading an image file chosen by the user into an image a document can take.

#include "core/common/result.h"

#include <QImage>
#include <QString>

// The readers an imported file can be given, chosen by its extension.
enum class TImportReader {
    None, // extension not supported
    Bitmap, // ".BMP"
    Jpeg, // ".JPG", ".JPEG"
    Png, // ".PNG"
};

// An image read from a file, ready to be copied into a document.
struct TImportedImage {
    // Pixels: a BMP keeps its own pixel format (1 bit, indexed, true colour); a JPEG or PNG is
    // 24-bit RGB (Format_RGB888), transparent parts laid on white.
    QImage image;
    // The resolution the file records, or 96 when it records none.
    quint16 xDotsPerInch = 96;
    quint16 yDotsPerInch = 96;
    // True for a BMP file ("Image bitmap"), false for JPEG and PNG ("Image non bitmap").
    bool isBitmap = false;
};

namespace ImageFileLoader {

// Largest decoded image accepted, in MB: a 600 dpi A3 colour scan takes about 280 MB, while
// a forged header asking for gigabytes is refused before any pixel memory is taken.
inline constexpr int kAllocationLimitMb = 1024;

// The file's extension in upper case with its leading dot (".JPG"), empty when it has none.
QString upperExtension(const QString &fileName);

// Reader for a file name, by its extension compared without regard to case.
TImportReader readerFor(const QString &fileName);

// Filter of the import dialog and default filter of the loader, in the "label|pattern|" form.
QString importDialogFilter();
QString defaultLoaderFilter();

// Texts of the error details.
QString unsupportedFormatDetail(const QString &extension);
QString readerErrorDetail(const QString &readerError);

// Reads `fileName` with the reader its extension selects. On failure returns xxresERROR and
// sets `detail` to the unsupported-format or the reader-error text; `out` is left untouched.
TxxResult load(const QString &fileName, TImportedImage &out, QString *detail);

} // namespace ImageFileLoader

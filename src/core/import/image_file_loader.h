#pragma once

// Reading an image file chosen by the user into an image a document can take.

#include "core/common/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

class QFile;

// The readers an imported file can be given, chosen by its extension.
enum class TImportReader {
    None, // extension not supported
    Bitmap, // ".BMP"
    Jpeg, // ".JPG", ".JPEG"
    Png, // ".PNG"
    Tiff, // ".TIF", ".TIFF"
    WebP, // ".WEBP"
};

// An image read from a file, ready to be copied into a document.
struct TImportedImage {
    // Pixels: a BMP or a TIFF keeps its own pixel format (1 bit, indexed, grey, true colour); a
    // JPEG, PNG or WebP is 24-bit RGB (Format_RGB888), transparent parts laid on white.
    QImage image;
    // The resolution the file records, or 96 when it records none.
    quint16 xDotsPerInch = 96;
    quint16 yDotsPerInch = 96;
    // True for a BMP file ("Image bitmap"), false for JPEG, PNG, TIFF and WebP ("Image non bitmap").
    bool isBitmap = false;
    // Non-empty when the image was read only in part; the page is still usable.
    QString warning;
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

// Reads `fileName` with the reader its extension selects. The failures:
// - Unsupported: no reader for the extension; the detail is the extension (".GIF");
// - AccessDenied: the file cannot be opened; the detail is the system's text;
// - TooLarge: the file is over kAllocationLimitMb; no detail;
// - Damaged: the reader refused the content; the detail is the reader's sentence;
// - OutOfMemory: the page could not be converted for want of memory; no detail.
Result<TImportedImage> load(const QString &fileName);

// A file opened for reading page by page: pages() tells how many it holds (several for a TIFF),
// page(i) reads one. open() and page() fail as load() does.
class TImportFile
{
public:
    Outcome open(const QString &fileName);
    int pages() const { return m_pages; }
    QString fileName() const { return m_fileName; }
    bool isBitmap() const { return m_kind == TImportReader::Bitmap; }
    Result<TImportedImage> page(int index) const;

private:
    QString m_fileName;
    QByteArray m_data; // the whole file, but for a TIFF
    std::shared_ptr<QFile> m_file; // a TIFF, read page by page

    TImportReader m_kind = TImportReader::None;
    int m_pages = 0;
};

} // namespace ImageFileLoader

#pragma once

// Reading image files (BMP, JPEG, PNG, TIFF, GIF, PBM/PGM/PPM, WebP) with a decoder chosen per format,
// within limits on size, memory and work, and with French messages only. What the libraries
// themselves say (warnings, English errors) goes to the general log, never to the terminal.

#include "core/common/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

namespace imagefile {

enum class Format { Unknown, Bmp, Jpeg, Png, Tiff, Gif, Pnm, WebP };

// Limits every reader checks before it allocates or while it works.
struct Limits {
    // Largest page accepted, in pixels (a 600 dpi A3 page is 70 million).
    qint64 maxPixels = 100'000'000;
    // Largest memory a decoder may take for its own work besides the page, in bytes.
    qint64 maxWorkBytes = 160'000'000;
    // Scans of a progressive JPEG: real files have about ten, forged ones thousands.
    int maxJpegScans = 300;
    // Pixels times scans of a progressive JPEG: each scan is a pass over every pixel; ten scans
    // over an A3 page at 600 dpi make 0.7 billion.
    qint64 maxJpegScanPixels = 1'500'000'000;
};

// One decoded page, in the kind of the file: Format_Mono for bilevel pages, Format_Indexed8 for
// palette pages and grey pages of fewer than 8 bits (BMP, GIF, PNG, TIFF), Format_Grayscale8 for
// other grey pages, Format_RGB888 for all the rest. Any transparency is composed onto white.
struct Page {
    QImage image;
    // Resolution the file records, 0 when it records none.
    int xDotsPerInch = 0;
    int yDotsPerInch = 0;
    // Non-empty when the page was read only in part ("L'image est incomplète : ...").
    QString warning;
};

// The format of a file by its first bytes, Unknown when none of the above.
Format detectFormat(const QByteArray &data);

// Name of a format for messages ("BMP", "JPEG"...).
QString formatName(Format format);

// Pages (TIFF directories) or frames (animated GIF, PNG or WebP) the file holds, at least 1; counts no
// further than `atMost`.
int pageCount(const QByteArray &data, Format format, int atMost = 10000);

// Decodes page `index` (0 for the first) of `data`. The page is moved out of the result, never
// copied. Every failure's detail is the reader's French sentence ("Image PNG illisible : ...").
// The kinds:
// - Damaged: the data is malformed or cut short;
// - Unsupported: a variant of the format this program does not read, a page other than the first
//   of a format other than TIFF, or content that is no image format at all;
// - TooLarge: over `limits` (pixels, the decoder's work or memory);
// - OutOfMemory: the page's memory could not be had;
// - NotFound: a TIFF page past the last one;
// - Unavailable: a decoding library that does not work.
Result<Page> read(const QByteArray &data, Format format, int index, const Limits &limits = {});

// Page `index` of a TIFF read from `device` (a file open for reading) as the decoder asks for its
// bytes, never the whole file at once. Fails as read() does.
Result<Page> readTiffPage(QIODevice &device, int index, const Limits &limits = {});

// Reads a whole file and decodes its page `index`, the format found from its content; the pages the
// file holds in `pages` (0 when its format is not known) once it was read. Fails as read() does,
// and besides with NotFound (no such file), AccessDenied (the file cannot be opened) or TooLarge (a
// file above 2 GB).
Result<Page> readFile(const QString &path, int index, int *pages = nullptr, const Limits &limits = {});

// Writes a library's own message to the general log (when the program has one) and nowhere
// else. Safe from any thread.
void logLibraryMessage(const QString &library, const QString &text);

// Sends Qt's image input/output messages (category qt.gui.imageio) to the general log instead
// of the terminal; other messages go where they went. Called once at start-up.
void routeImageLibraryMessagesToLog();

} // namespace imagefile

// The readers of each format, called by imagefile::read with the limits checked.
namespace imagefile::detail {

Result<Page> readBmp(const QByteArray &data, const Limits &limits);
Result<Page> readPng(const QByteArray &data, const Limits &limits);
Result<Page> readJpeg(const QByteArray &data, const Limits &limits);
Result<Page> readGif(const QByteArray &data, const Limits &limits);
Result<Page> readPnm(const QByteArray &data, const Limits &limits);
Result<Page> readWebp(const QByteArray &data, const Limits &limits);
int pngFrameCount(const QByteArray &data);
int gifFrameCount(const QByteArray &data, int atMost);
int webpFrameCount(const QByteArray &data, int atMost);

} // namespace imagefile::detail

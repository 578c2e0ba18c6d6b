#pragma once

// Reading image files (BMP, JPEG, PNG, TIFF, GIF, PBM/PGM/PPM, WebP) with a decoder chosen per format,
// within limits on size, memory and work, and with French messages only. What the libraries
// themselves say (warnings, English errors) goes to the general log, never to the terminal.

#include <QByteArray>
#include <QImage>
#include <QString>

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

// Decodes page `index` (0 for the first) of `data`. On failure returns false with a French
// message in `error`.
bool read(const QByteArray &data, Format format, int index, Page &out, QString *error, const Limits &limits = {});

// Reads a whole file and decodes its page `index`, the format found from its content.
bool readFile(
    const QString &path, int index, Page &out, QString *error, int *pages = nullptr, const Limits &limits = {});

// Writes a library's own message to the general log (when the program has one) and nowhere
// else. Safe from any thread.
void logLibraryMessage(const QString &library, const QString &text);

// Sends Qt's image input/output messages (category qt.gui.imageio) to the general log instead
// of the terminal; other messages go where they went. Called once at start-up.
void routeImageLibraryMessagesToLog();

} // namespace imagefile

// The readers of each format, called by imagefile::read with the limits checked.
namespace imagefile::detail {

bool readBmp(const QByteArray &data, Page &out, QString *error, const Limits &limits);
bool readPng(const QByteArray &data, Page &out, QString *error, const Limits &limits);
bool readJpeg(const QByteArray &data, Page &out, QString *error, const Limits &limits);
bool readGif(const QByteArray &data, Page &out, QString *error, const Limits &limits);
bool readPnm(const QByteArray &data, Page &out, QString *error, const Limits &limits);
bool readWebp(const QByteArray &data, Page &out, QString *error, const Limits &limits);
int pngFrameCount(const QByteArray &data);
int gifFrameCount(const QByteArray &data, int atMost);
int webpFrameCount(const QByteArray &data, int atMost);

} // namespace imagefile::detail

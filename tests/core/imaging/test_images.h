/*
 * Builds small images in memory for the imaging tests and flattens images back into plain numbers
 * that a check can compare. The builders create a TDibGraphic of the wanted format and size, then
 * fill its pixels through mutableImage(). values() goes the other way, row by row from the top,
 * and picks how to unpack a pixel from the QImage format. The two file helpers report failure
 * through their result rather than through a test assertion, so the caller has to check it.
 */
#pragma once

#include "core/imaging/dib_graphic.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <initializer_list>
#include <vector>

namespace testimg {

// A true-colour image from rows of 0xRRGGBB values.
inline TDibGraphic rgb(std::initializer_list<std::initializer_list<unsigned>> rows)
{
    // The first row sets the width, so the list needs at least one row and no later row may be
    // longer than the first.
    const int h = int(rows.size());
    const int w = int(rows.begin()->size());
    TDibGraphic g(w, h, ifTrueColor);
    int y = 0;
    for (const auto &row : rows) {
        uchar *line = g.mutableImage().scanLine(y++);
        int x = 0;
        for (unsigned v : row) {
            line[3 * x] = uchar(v >> 16);
            line[3 * x + 1] = uchar(v >> 8);
            line[3 * x + 2] = uchar(v);
            ++x;
        }
    }
    return g;
}

// An 8-bit image (grey levels, or palette indices for the indexed formats) from rows of values.
inline TDibGraphic bytes(
    TImageFormat format, std::initializer_list<std::initializer_list<int>> rows, const QList<QRgb> &palette = {})
{
    const int h = int(rows.size());
    const int w = int(rows.begin()->size());
    TDibGraphic g(w, h, format);
    // With no palette given, the colour table stays as the constructor left it.
    if (!palette.isEmpty())
        g.mutableImage().setColorTable(palette);
    int y = 0;
    for (const auto &row : rows) {
        uchar *line = g.mutableImage().scanLine(y++);
        int x = 0;
        for (int v : row)
            line[x++] = uchar(v);
    }
    return g;
}

// A 1-bit image from rows of 0/1 palette indices.
inline TDibGraphic mono(std::initializer_list<std::initializer_list<int>> rows)
{
    const int h = int(rows.size());
    const int w = int(rows.begin()->size());
    TDibGraphic g(w, h, ifBlackWhite);
    int y = 0;
    for (const auto &row : rows) {
        int x = 0;
        // On a 1-bit image setPixel takes a palette index, not a colour, so v must be 0 or 1.
        for (int v : row)
            g.mutableImage().setPixel(x++, y, uint(v));
        ++y;
    }
    return g;
}

// Pixel values of one image as a flat list: 0xRRGGBB for true colour, the byte or bit otherwise.
inline std::vector<unsigned> values(const TDibGraphic &g)
{
    std::vector<unsigned> out;
    const QImage &img = g.image();
    for (int y = 0; y < g.Height(); ++y) {
        const uchar *line = img.constScanLine(y);
        for (int x = 0; x < g.Width(); ++x) {
            switch (img.format()) {
            case QImage::Format_RGB888:
                out.push_back(unsigned(line[3 * x]) << 16 | unsigned(line[3 * x + 1]) << 8 | line[3 * x + 2]);
                break;
            case QImage::Format_Mono:
                // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 and
                // shifts it right by 5.
                out.push_back((line[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            default:
                out.push_back(line[x]);
                break;
            }
        }
    }
    return out;
}

// A deterministic true-colour test pattern.
inline TDibGraphic pattern(int w, int h, TImageFormat format = ifTrueColor)
{
    TDibGraphic g(w, h, format);
    QImage &img = g.mutableImage();
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // The value depends on the position alone: x = 3, y = 2 gives 21 + 26 + 6 = 53. Larger
            // values wrap in the uchar casts below.
            const unsigned v = unsigned(x * 7 + y * 13 + ((x * y) % 11));
            switch (format) {
            case ifTrueColor:
                line[3 * x] = uchar(v);
                line[3 * x + 1] = uchar(v * 3 + 5);
                line[3 * x + 2] = uchar(255 - v);
                break;
            case ifBlackWhite:
                img.setPixel(x, y, v & 1);
                break;
            case ifGray16:
            case ifColor16:
                // Keeps the value within 16 levels or palette entries; 53 becomes 5.
                line[x] = uchar(v & 15);
                break;
            default:
                line[x] = uchar(v);
                break;
            }
        }
    }
    return g;
}

// A file that cannot be opened gives an empty array, just as an empty file does.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. A short write counts as a failure too, because write() returns the
// number of bytes it took, or -1.
inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace testimg

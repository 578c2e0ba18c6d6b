#pragma once

#include "core/imaging/dib_graphic.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace pdftest {

// 14 December 2026, 09:05:03 local time: the creation date of every document written in tests.
QDateTime fixedTime();

// A page image in `format`, filled with a pattern (left half dark, right half light, so that
// inversions show), at the given resolution.
TDibGraphic makePage(int width, int height, TImageFormat format, quint16 xdpi, quint16 ydpi);

// A hand-made PDF: `objects[i]` is the body of object i + 1 (between "n 0 obj" and "endobj");
// the xref table and a trailer with `trailer` inside "<< >>" follow.
QByteArray buildPdf(const QList<QByteArray> &objects, const QByteArray &trailer = "/Root 1 0 R");

// The value after `key` in `text` up to the line end, CR or LF ("/Size " -> "16").
QByteArray valueAfter(const QByteArray &text, const QByteArray &key);

// Checks that every in-use cross-reference offset of `doc` points at "<n> 0 obj" and that
// startxref points at "xref". Returns an empty string when all is well, else what is wrong.
QString checkXref(const QByteArray &doc);

// Runs a program; returns its exit code (-1 when it could not start) and its output.
int runTool(const QString &program, const QStringList &args, QString *output = nullptr);

// zlib (Flate) compression of `raw`.
QByteArray deflate(const QByteArray &raw);

// zlib (Flate) decompression of `packed`; empty when it is not whole zlib data.
QByteArray inflate(const QByteArray &packed);

// CCITT group 4 data of a bilevel image given as rows of '#' (black) and '.' (white).
QByteArray group4(const QStringList &rows);

// A word of an invisible text layer as a viewer places it: its codes (two bytes a character) and
// its box in points (left, bottom, right, top).
struct PlacedTextWord {
    QByteArray codes;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Reads the words back from the text-layer operators of a content stream (Tr, Tf, Tz, Tm, Tj)
// with glyphs pdftext::kGlyphWidth wide. Adds a test failure for text drawn visibly.
QList<PlacedTextWord> placedTextWords(const QByteArray &content);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &data);

} // namespace pdftest

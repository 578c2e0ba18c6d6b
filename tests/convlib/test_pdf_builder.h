#pragma once

// Writes small, valid PDF files for tests: pages of a given size, optional /Rotate, each page
// painting a black square in its top-left corner (seen unrotated) so orientation can be checked.

#include <QByteArray>
#include <QString>
#include <QVector>

namespace testpdf {

struct Page {
    double widthPt = 612;
    double heightPt = 792;
    int rotate = 0;
};

QByteArray build(const QVector<Page> &pages);

// Writes build(pages) to `path`; false on a write error.
bool write(const QString &path, const QVector<Page> &pages);

// `count` US Letter pages.
bool writeLetter(const QString &path, int count);

// A PDF file of the given objects, numbered from 1 in order (object 1 is the catalog), with its
// cross-reference table.
QByteArray assemble(const QVector<QByteArray> &objects);

// One US Letter page whose drawing doubles at each of `depth` nested forms: 2^depth strokes of
// one line, cheap to store and more than a rendering engine gets through in a reasonable time.
QByteArray buildEndlessDrawing(int depth);

// Writes `bytes` to `path`; false on a write error.
bool writeBytes(const QString &path, const QByteArray &bytes);

} // namespace testpdf

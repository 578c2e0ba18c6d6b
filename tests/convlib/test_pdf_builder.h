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

} // namespace testpdf

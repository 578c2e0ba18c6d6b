#pragma once

// Pictures for the rendering tests: a photograph-like image, its JPEG, the engine's page laid on
// white as the library gives it, and how near two pictures are.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace testpdf {

// White, covered with coloured ellipses drawn from `seed`; 8-bit grey when `grey`.
QImage photo(QSize size, quint32 seed, bool grey = false);

// `image` as a JPEG of quality 85.
QByteArray jpegOf(const QImage &image);

// `rendered` (the engine's page, its paper transparent) drawn over white.
QImage onWhite(const QImage &rendered);

// Peak signal-to-noise ratio of `a` against `b` over their RGB samples, in dB: 99 when they are
// the same, 0 when their sizes differ.
double psnr(const QImage &a, const QImage &b);

} // namespace testpdf

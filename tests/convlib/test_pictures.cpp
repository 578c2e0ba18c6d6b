/*
 * Paints, encodes and compares images held in memory. The picture depends on the seed and size
 * alone, so a test can make it again in the same build, and the comparison brings both images to
 * the same pixel layout before measuring.
 */
#include "convlib/test_pictures.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

namespace testpdf {

QImage photo(QSize size, quint32 seed, bool grey)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QRandomGenerator rng(seed);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 200; ++i) {
        painter.setBrush(QColor::fromRgb(rng.generate() | 0xff000000u));
        painter.drawEllipse(QPoint(rng.bounded(size.width()), rng.bounded(size.height())),
            rng.bounded(size.width() / 4), rng.bounded(size.height() / 4));
    }
    painter.end();
    return grey ? image.convertToFormat(QImage::Format_Grayscale8) : image;
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QImage onWhite(const QImage &rendered)
{
    QImage out(rendered.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, rendered);
    return out;
}

double psnr(const QImage &a, const QImage &b)
{
    // Three bytes per pixel on both sides keeps alpha and filler bytes out of the sum.
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size() || x.isNull())
        return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        // Stops at width * 3, as the rows may end in padding bytes.
        for (int i = 0; i < x.width() * 3; ++i)
            sum += double(p[i] - q[i]) * (p[i] - q[i]);
    }
    const double mse = sum / (double(x.width()) * x.height() * 3);
    // Equal images would divide by zero, so they get 99. A difference of 1 in every sample gives
    // an mse of 1, about 48.1 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace testpdf

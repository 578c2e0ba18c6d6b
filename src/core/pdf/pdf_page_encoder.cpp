#include "core/pdf/pdf_page_encoder.h"

#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_error.h"

#include <cfenv>
#include <cmath>

namespace pdfpage {

bool isGreyFormat(TImageFormat format)
{
    return format == ifBlackWhite || format == ifGray16 || format == ifGray256;
}

QImage toEncodable(const QImage &image, bool grey)
{
    if (!grey) {
        switch (image.format()) {
        case QImage::Format_RGB888:
        case QImage::Format_RGB32:
            return image;
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return image.convertToFormat(QImage::Format_RGB32);
        default:
            return image.convertToFormat(QImage::Format_RGB888); // palette lookup
        }
    }
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return image;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8: {
        const QList<QRgb> table = image.colorTable();
        if (table.isEmpty())
            return image.convertToFormat(QImage::Format_Grayscale8);
        // Each pixel takes the grey level of its palette entry.
        uchar lut[256];
        for (int i = 0; i < 256; ++i)
            lut[i] = i < table.size() ? uchar(qGray(table[i])) : 0;
        const int w = image.width();
        const int h = image.height();
        QImage out(w, h, QImage::Format_Grayscale8);
        if (out.isNull())
            throw EPdfError(QStringLiteral("Out of memory"));
        out.setDotsPerMeterX(image.dotsPerMeterX());
        out.setDotsPerMeterY(image.dotsPerMeterY());
        if (image.format() == QImage::Format_Indexed8) {
            for (int y = 0; y < h; ++y) {
                const uchar *s = image.constScanLine(y);
                uchar *d = out.scanLine(y);
                for (int x = 0; x < w; ++x)
                    d[x] = lut[s[x]];
            }
        } else {
            const bool msb = image.format() == QImage::Format_Mono;
            for (int y = 0; y < h; ++y) {
                const uchar *s = image.constScanLine(y);
                uchar *d = out.scanLine(y);
                for (int x = 0; x < w; ++x) {
                    const int bit = msb ? (s[x >> 3] >> (7 - (x & 7))) & 1 : (s[x >> 3] >> (x & 7)) & 1;
                    d[x] = lut[bit];
                }
            }
        }
        return out;
    }
    default:
        return image.convertToFormat(QImage::Format_Grayscale8);
    }
}

int pointSize(int pixels, int dotsPerInch)
{
    if (dotsPerInch <= 0)
        throw EPdfError(QStringLiteral("Division by zero: the page has no resolution"));
    const double v = double(qint64(pixels) * 72) / double(dotsPerInch);
    // nearbyint follows the current rounding mode: make sure it is the default, halves to even.
    const int saved = std::fegetround();
    if (saved != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    if (saved != FE_TONEAREST)
        std::fesetround(saved);
    return int(r);
}

TPdfEncodedPage encode(const TDibGraphic &image)
{
    if (image.isNull() || image.Width() <= 0 || image.Height() <= 0)
        throw EPdfError(QStringLiteral("Unable to save with class TPdfGraphic: empty image"));
    TPdfEncodedPage page;
    page.pixelWidth = image.Width();
    page.pixelHeight = image.Height();
    page.pointWidth = pointSize(image.Width(), image.XDotsPerInch());
    page.pointHeight = pointSize(image.Height(), image.YDotsPerInch());
    page.grey = isGreyFormat(image.ImageFormat());
    const QImage encodable = toEncodable(image.image(), page.grey);
    jpeg::EncodeOptions options; // baseline, quality 80
    QString error;
    if (!jpeg::encode(encodable, options, page.jpeg, &error))
        throw EPdfError(QStringLiteral("Unable to save with class TPdfGraphic: %1").arg(error));
    return page;
}

} // namespace pdfpage

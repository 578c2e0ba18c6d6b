/*
 * Turns a page by walking the destination pixels and sampling the source position each one comes
 * from. RotatePage sends multiples of 90 degrees to exact transforms; for other angles it builds
 * an InverseMap and picks a row routine by pixel format. Black-and-white and 16-grey pages are
 * filtered as grey in a temporary image, then brought back to their palette, while other kinds are
 * written straight into the destination. A row is computed from its own number alone, so the bands
 * handed to rowparallel::run can be split in any way.
 */
#include "core/cleanup/free_rotation.h"

#include "core/imaging/image_transforms.h"
#include "core/imaging/pixel_rows.h"
#include "core/imaging/row_parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Source positions in fixed point: 20 bits of fraction keep the error of stepping along a row of
// 10 000 pixels under a hundredth of a pixel; the filter uses the top 8 bits of the fraction.
constexpr int kFractionBits = 20;
constexpr qint64 kOne = qint64(1) << kFractionBits;
// Shifting a position right by this leaves the top 8 fraction bits in the low byte, ready to be
// masked with 255.
constexpr int kWeightShift = kFractionBits - 8;

// The mapping from a destination pixel to the source position it is sampled at.
struct InverseMap {
    double sx0 = 0, sy0 = 0; // source position of destination (0, 0)
    double dxx = 1, dyx = 0; // change of (sx, sy) per destination column
    double dxy = 0, dyy = 1; // per destination row

    // Sets up the turn from destination back to source, so that each destination pixel gets
    // exactly one value and no holes appear. With y pointing down, positive degrees turn
    // clockwise: at 90 degrees c = 0 and s = 1, so one step right in the destination is one step
    // up in the source, and the source's top ends up on the right.
    InverseMap(QSize source, QSize dest, double degrees)
    {
        const double a = degrees * std::numbers::pi / 180.0;
        const double c = std::cos(a);
        const double s = std::sin(a);
        dxx = c;
        dyx = -s;
        dxy = s;
        dyy = c;
        // Pixel centres: destination (x + 0.5 - Wd / 2, y + 0.5 - Hd / 2) turned back onto the
        // source centre.
        const double u = 0.5 - dest.width() / 2.0;
        // The halves convert between pixel indexes and pixel centres. With no turn and equal sizes
        // they cancel, and destination 0 maps to source 0 exactly.
        const double v = 0.5 - dest.height() / 2.0;
        sx0 = c * u + s * v + source.width() / 2.0 - 0.5;
        sy0 = -s * u + c * v + source.height() / 2.0 - 0.5;
    }

    // The destination columns [first, end) of row y whose samples and their right and lower
    // neighbours all lie inside a `width` x `height` source, with a pixel of margin.
    void innerColumns(int y, int width, int height, int destWidth, int &first, int &end) const
    {
        // Starts from the whole row and lets each source axis narrow the interval. The result is
        // the run that rotateRows can sample without bounds tests.
        double lo = 0, hi = destWidth;
        const auto clip = [&](double start, double step, double limit) {
            // Keeps the x with 1 <= start + step * x <= limit - 2.
            if (std::abs(step) < 1e-12) {
                // The coordinate hardly moves along the row, so dividing by the step would be
                // meaningless: the row is kept whole or emptied. Once hi equals lo, a later clip
                // cannot reopen the interval.
                if (start < 1 || start > limit - 2)
                    hi = lo;
                return;
            }
            // Solves for the columns where the coordinate enters and leaves the range. With start
            // -3, step 0.5 and limit 100, a = 8 and b = 202. A negative step gives them in reverse
            // order, hence the swap.
            double a = (1 - start) / step;
            double b = (limit - 2 - start) / step;
            if (a > b)
                std::swap(a, b);
            lo = std::max(lo, a);
            hi = std::min(hi, b);
        };
        clip(sx0 + dxy * y, dxx, width);
        clip(sy0 + dyy * y, dyx, height);
        // Rounding goes inwards: lo = 8.2 and hi = 50.7 give columns 9 to 49. Clamping end to at
        // least first turns a crossed interval into an empty run, and the whole row is then done
        // by the edge path.
        first = int(std::clamp(std::ceil(lo), 0.0, double(destWidth)));
        end = int(std::clamp(std::floor(hi), double(first), double(destWidth)));
    }
};

inline qint64 toFixed(double v)
{
    return qint64(std::llround(v * double(kOne)));
}

// Bilinear rotation of 1-byte (grey) or 3-byte (RGB) pixels.
template <int B>
void rotateRows(const QImage &src, uchar *destBits, qsizetype destBpl, int destWidth, const InverseMap &map,
    const uchar *fill, int firstRow, int endRow)
{
    const int w = src.width();
    const int h = src.height();
    const uchar *sbits = src.constBits();
    const qsizetype sbpl = src.bytesPerLine();
    // Only the step along the row is in fixed point; each row's start is computed afresh in
    // double, so rounding errors do not add up from row to row.
    const qint64 stepX = toFixed(map.dxx);
    const qint64 stepY = toFixed(map.dyx);
    for (int y = firstRow; y < endRow; ++y) {
        uchar *out = destBits + qsizetype(y) * destBpl;
        int first = 0, end = 0;
        map.innerColumns(y, w, h, destWidth, first, end);
        const double rowX = map.sx0 + map.dxy * y;
        const double rowY = map.sy0 + map.dyy * y;
        // Edges: each of the four neighbours outside the source counts as the fill.
        const auto edgePixel = [&](int x) {
            const double fx = rowX + map.dxx * x;
            const double fy = rowY + map.dyx * x;
            const double ffx = std::floor(fx);
            const double ffy = std::floor(fy);
            uchar *o = out + qsizetype(x) * B;
            // At floor -1 the right or lower neighbour can still be inside, so only positions
            // below that, or from w or h on, are pure fill. The test also comes before the
            // conversion to int.
            if (ffx < -1 || ffy < -1 || ffx >= w || ffy >= h) {
                std::memcpy(o, fill, B);
                return;
            }
            const int ix = int(ffx);
            const int iy = int(ffy);
            const int wx = int((fx - ffx) * 256);
            const int wy = int((fy - ffy) * 256);
            const auto at = [&](int px, int py) -> const uchar * {
                if (px < 0 || py < 0 || px >= w || py >= h)
                    return fill;
                return sbits + qsizetype(py) * sbpl + qsizetype(px) * B;
            };
            // Neighbours outside are read as fill, so the sheet's edge blends into the background
            // instead of ending in steps.
            const uchar *p00 = at(ix, iy), *p01 = at(ix + 1, iy), *p10 = at(ix, iy + 1), *p11 = at(ix + 1, iy + 1);
            for (int c = 0; c < B; ++c) {
                const int top = p00[c] * (256 - wx) + p01[c] * wx;
                const int bottom = p10[c] * (256 - wx) + p11[c] * wx;
                // The two weightings scale the value by 256 each, so 65536 is divided out and
                // 32768 rounds to nearest. With 100 and 200 side by side and wx = 64, top is
                // 32000, which is 125 * 256.
                o[c] = uchar((top * (256 - wy) + bottom * wy + 32768) >> 16);
            }
        };
        // The two edge loops and the inner loop between them cover each column of the row exactly
        // once.
        for (int x = 0; x < first; ++x)
            edgePixel(x);
        qint64 fx = toFixed(rowX + map.dxx * first);
        qint64 fy = toFixed(rowY + map.dyx * first);
        for (int x = first; x < end; ++x, fx += stepX, fy += stepY) {
            // No bounds test here: innerColumns left a pixel of margin, which also absorbs the
            // small drift of the fixed-point steps. Widening that range would let p or q read
            // outside the source.
            const int ix = int(fx >> kFractionBits);
            const int iy = int(fy >> kFractionBits);
            const int wx = int((fx >> kWeightShift) & 255);
            const int wy = int((fy >> kWeightShift) & 255);
            const uchar *p = sbits + qsizetype(iy) * sbpl + qsizetype(ix) * B;
            const uchar *q = p + sbpl;
            uchar *o = out + qsizetype(x) * B;
            for (int c = 0; c < B; ++c) {
                // Same weighting as edgePixel, with one multiplication fewer. The differences may
                // be negative, but the sums stay between the two neighbours and fit an int.
                const int top = (p[c] << 8) + (p[B + c] - p[c]) * wx;
                const int bottom = (q[c] << 8) + (q[B + c] - q[c]) * wx;
                o[c] = uchar(((top << 8) + (bottom - top) * wy + 32768) >> 16);
            }
        }
        for (int x = end; x < destWidth; ++x)
            edgePixel(x);
    }
}

// Nearest-pixel rotation of palette indexes.
void rotateIndexRows(const QImage &src, uchar *destBits, qsizetype destBpl, int destWidth, const InverseMap &map,
    uchar fill, int firstRow, int endRow)
{
    const int w = src.width();
    const int h = src.height();
    for (int y = firstRow; y < endRow; ++y) {
        uchar *out = destBits + qsizetype(y) * destBpl;
        // The added half makes floor pick the nearest pixel: 3.6 becomes 4.1, then 4. Indexes are
        // not averaged, because the number between two palette entries can be an unrelated colour.
        const double rowX = map.sx0 + map.dxy * y + 0.5;
        const double rowY = map.sy0 + map.dyy * y + 0.5;
        for (int x = 0; x < destWidth; ++x) {
            const double fx = std::floor(rowX + map.dxx * x);
            const double fy = std::floor(rowY + map.dyx * x);
            // The range is tested on the doubles, so the scan line is asked for only when the
            // position lies in the page.
            out[x] = fx < 0 || fy < 0 || fx >= w || fy >= h ? fill : src.constScanLine(int(fy))[int(fx)];
        }
    }
}

// A grey copy of a black-and-white or 16-grey page (the grey of each palette entry).
QImage greyOf(const TDibGraphic &page)
{
    // A null image means the memory was lacking; RotatePage tests for it.
    QImage grey(page.Width(), page.Height(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return grey;
    const pixelrows::PaletteLut lut(page.palette());
    for (int y = 0; y < page.Height(); ++y)
        pixelrows::rowToGrey(page.image(), y, grey.scanLine(y), &lut);
    return grey;
}

bool isExactQuarter(double degrees, int &quarters)
{
    // The tolerance is in quarter turns, about a ten-millionth of a degree, enough to absorb
    // rounding in the caller's arithmetic.
    const double q = degrees / 90.0;
    const double r = std::round(q);
    if (std::abs(q - r) > 1e-9)
        return false;
    // Brings negative and multiple turns into 0 to 3: -90 gives -1, then 3; 450 gives 5, then 1.
    quarters = ((int(r) % 4) + 4) % 4;
    return true;
}

Outcome quarterTurn(const TDibGraphic &source, TDibGraphic &dest, int quarters, const TImageProgress &progress)
{
    Outcome turned;
    switch (quarters) {
    case 0:
        dest.assignDeepCopy(source);
        if (dest.isNull())
            return fail(FailureKind::TooLarge, QStringLiteral("out of memory"));
        break;
    case 1:
        turned = RotateImage(source, dest, 90, progress);
        break;
    case 3:
        turned = RotateImage(source, dest, 270, progress);
        break;
    default: {
        // A half turn is two mirrors, one along each axis, through an intermediate page. Each
        // mirror's 0 to 100 is mapped to half of the caller's scale, and an empty progress counts
        // as "go on".
        TDibGraphic half;
        const auto first = [&](int p) { return !progress || progress(p / 2); };
        const auto second = [&](int p) { return !progress || progress(50 + p / 2); };
        turned = MirrorImage(source, half, true, first);
        if (turned)
            turned = MirrorImage(half, dest, false, second);
        break;
    }
    }
    // The page-cleaning reports every failure of a quarter turn as the memory it lacked.
    if (!turned && !turned.cancelled())
        return fail(FailureKind::TooLarge, turned.detail());
    return turned;
}

} // namespace

QSize rotatedFrameSize(int width, int height, double degrees, TRotationFrame frame)
{
    if (frame == TRotationFrame::KeepSize)
        return { width, height };
    // The frame is the box around the turned corners. A 100 x 50 page at 30 degrees needs 86.6 +
    // 25 = 111.6, so 112 columns, and 50 + 43.3 = 93.3, so 94 rows.
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(a));
    const double s = std::abs(std::sin(a));
    // A hair under the exact size so that 89.9999... does not add a column.
    const int w = int(std::ceil(width * c + height * s - 1e-6));
    const int h = int(std::ceil(width * s + height * c - 1e-6));
    return { std::max(1, w), std::max(1, h) };
}

Outcome RotatePage(
    const TDibGraphic &source, TDibGraphic &dest, double degrees, TRotationFrame frame, const TImageProgress &progress)
{
    // A caller that already knows the background can pass it to the other overload and spare this
    // search.
    return RotatePage(source, dest, degrees, frame, FindPageBackground(source), progress);
}

Outcome RotatePage(const TDibGraphic &source, TDibGraphic &dest, double degrees, TRotationFrame frame,
    const TPageBackground &fill, const TImageProgress &progress)
{
    if (source.isNull())
        return fail(FailureKind::Refused, QStringLiteral("empty page"));
    // The source is still being read while dest is written, so they cannot be one object. An
    // infinite or NaN angle would spoil the frame size and the map.
    if (&source == &dest || !std::isfinite(degrees))
        return fail(FailureKind::Internal, QStringLiteral("bad rotation arguments"));
    int quarters = 0;
    // Decided before any frame is computed, which is why `frame` and `fill` play no part in a
    // quarter turn.
    if (isExactQuarter(degrees, quarters))
        return quarterTurn(source, dest, quarters, progress);

    ProgressTicker ticker(progress);
    if (!ticker.report(0))
        return fail(FailureKind::Cancelled);
    const QSize size = rotatedFrameSize(source.Width(), source.Height(), degrees, frame);
    const InverseMap map(QSize(source.Width(), source.Height()), size, degrees);
    const TImageFormat format = source.ImageFormat();
    // These two kinds have too few levels to hold a blend, so they are filtered in 256 greys and
    // reduced again at the end.
    const bool viaGrey = format == ifBlackWhite || format == ifGray16;

    // What is filtered: the page itself, or the grey of a black-and-white or 16-grey page.
    QImage grey;
    if (viaGrey) {
        grey = greyOf(source);
        if (grey.isNull())
            return fail(FailureKind::TooLarge, QStringLiteral("out of memory"));
    }
    const QImage &src = viaGrey ? grey : source.image();
    QImage filtered;
    if (viaGrey) {
        filtered = QImage(size, QImage::Format_Grayscale8);
        if (filtered.isNull())
            return fail(FailureKind::TooLarge, QStringLiteral("out of memory"));
    } else if (!dest.reshape(size.width(), size.height(), format, source.palette())) {
        return fail(FailureKind::TooLarge, QStringLiteral("out of memory"));
    }
    QImage &target = viaGrey ? filtered : dest.mutableImage();
    // Taken once before the bands start: a non-const bits() call may detach the image, which must
    // not happen while rows are being written.
    uchar *bits = target.bits();
    const qsizetype bpl = target.bytesPerLine();
    const uchar fillRgb[3] = { uchar(qRed(fill.colour)), uchar(qGreen(fill.colour)), uchar(qBlue(fill.colour)) };
    // On the grey path the fill is the grey of its palette entry, so the uncovered corners map
    // back to the palette like the rest of the page.
    const uchar fillGrey = viaGrey ? pixelrows::PaletteLut(source.palette()).grey[size_t(fill.index)]
                                   : pixelrows::luminance(fillRgb[0], fillRgb[1], fillRgb[2]);
    const int destWidth = size.width();
    std::function<void(int, int)> body;
    // The bodies capture locals by reference, so the bands must all be finished before this
    // function returns.
    switch (src.format()) {
    case QImage::Format_RGB888:
        body = [&](int r0, int r1) { rotateRows<3>(src, bits, bpl, destWidth, map, fillRgb, r0, r1); };
        break;
    case QImage::Format_Grayscale8:
        body = [&](int r0, int r1) { rotateRows<1>(src, bits, bpl, destWidth, map, &fillGrey, r0, r1); };
        break;
    default:
        body = [&](int r0, int r1) { rotateIndexRows(src, bits, bpl, destWidth, map, uchar(fill.index), r0, r1); };
        break;
    }
    // Pages filtered as grey keep the last tenth of the progress for the return to their palette.
    const int to = viaGrey ? 90 : 100;
    if (!rowparallel::run(size.height(), destWidth, transformThreads(), ticker, body, 0, to))
        return fail(FailureKind::Cancelled);

    if (viaGrey) {
        // Back to the page's own kind: each grey to its nearest palette entry (black and white:
        // the nearer of the two, so the filtered edge is cut at half).
        const QList<QRgb> palette = source.palette();
        // One table for the 256 greys, so the palette is searched 256 times and not once per
        // pixel.
        uchar toIndex[256];
        for (int g = 0; g < 256; ++g)
            toIndex[g] = uchar(nearestPaletteIndex(palette, qRgb(g, g, g)));
        // On the grey path dest is first touched here: a cancel during the filtering leaves it as
        // it was.
        if (!dest.reshape(size.width(), size.height(), format, palette))
            return fail(FailureKind::TooLarge, QStringLiteral("out of memory"));
        QImage &out = dest.mutableImage();
        uchar *outBits = out.bits();
        const qsizetype outBpl = out.bytesPerLine();
        for (int y = 0; y < size.height(); ++y) {
            const uchar *g = filtered.constScanLine(y);
            uchar *o = outBits + qsizetype(y) * outBpl;
            if (format == ifBlackWhite) {
                // The pixels are OR-ed in, so the row must start at zero; this also clears the
                // padding.
                std::memset(o, 0, size_t(outBpl));
                // Eight pixels to a byte, the leftmost in the high bit: x = 10 goes to byte 1,
                // shifted by 5. This relies on toIndex giving only 0 or 1.
                for (int x = 0; x < destWidth; ++x)
                    o[x >> 3] |= uchar(toIndex[g[x]] << (7 - (x & 7)));
            } else {
                for (int x = 0; x < destWidth; ++x)
                    o[x] = toIndex[g[x]];
            }
        }
    }
    dest.setDotsPerInch(source.XDotsPerInch(), source.YDotsPerInch());
    // A cancel here still counts, although dest is complete: its content is to be used only on
    // success.
    if (!ticker.report(100))
        return fail(FailureKind::Cancelled);
    return {};
}

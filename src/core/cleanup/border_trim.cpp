#include "core/cleanup/border_trim.h"

#include "core/cleanup/grey_raster.h"
#include "core/imaging/pixel_rows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kWorkingDpi = 50;
// A row or column of the band is border while fewer than this fraction of it is paper.
constexpr double kPaperFraction = 0.5;
// Borders are never wider than this fraction of the page.
constexpr int kMaxBandDivisor = 6;
// Below this fraction of paper-like pixels the page has no paper to speak of.
constexpr double kMinPaperOnPage = 0.3;

enum Side { Top, Bottom, Left, Right };

struct PaperModel {
    int paper = 255; // the paper's grey
    int limit = 0; // greys at or above are paper-like
};

// Fraction of paper-like pixels of raster row (or column) `line` over [from, to) of the other
// direction.
double paperFraction(const TGreyRaster &r, bool row, int line, int from, int to, int limit)
{
    if (to <= from)
        return 1.0;
    int paper = 0;
    for (int i = from; i < to; ++i)
        paper += (row ? r.at(i, line) : r.at(line, i)) >= limit ? 1 : 0;
    return double(paper) / double(to - from);
}

// Raster lines from one side over [from, to) of the other direction until the paper begins:
// paper for three lines running, so that a speck in the border does not end it. -1 when the paper
// does not begin within `maxDepth`.
int depthToPaper(const TGreyRaster &r, Side side, int from, int to, int limit, int maxDepth)
{
    const bool row = side == Top || side == Bottom;
    const int lines = row ? r.height : r.width;
    const auto lineAt = [&](int depth) { return side == Top || side == Left ? depth : lines - 1 - depth; };
    for (int depth = 0; depth <= maxDepth; ++depth) {
        bool paper = true;
        for (int k = 0; k < 3 && paper && depth + k < lines; ++k)
            paper = paperFraction(r, row, lineAt(depth + k), from, to, limit) >= kPaperFraction;
        if (paper)
            return depth;
    }
    return -1;
}

// Raster lines of border on one side (0: none). The band must end in paper within the page's
// sixth, along an edge that is a straight line (the sheet's, slanting or not): measured on eight
// stretches of the side, at least six lie within two lines of the line fitted through them. The
// dark parts of a photograph reaching the page's edge have no such edge.
int bandDepth(const TGreyRaster &r, Side side, int from, int to, int limit)
{
    const bool row = side == Top || side == Bottom;
    const int maxDepth = (row ? r.height : r.width) / kMaxBandDivisor;
    const int depth = depthToPaper(r, side, from, to, limit, maxDepth);
    if (depth <= 0)
        return 0;
    constexpr int stretches = 8;
    std::vector<double> at, depths;
    for (int i = 0; i < stretches; ++i) {
        const int a = from + (to - from) * i / stretches;
        const int b = from + (to - from) * (i + 1) / stretches;
        const int d = depthToPaper(r, side, a, b, limit, maxDepth);
        if (d >= 0) {
            at.push_back((a + b) / 2.0);
            depths.push_back(d);
        }
    }
    if (int(at.size()) < stretches * 3 / 4)
        return 0;
    double sa = 0, sd = 0, saa = 0, sad = 0;
    const double n = double(at.size());
    for (size_t i = 0; i < at.size(); ++i) {
        sa += at[i];
        sd += depths[i];
        saa += at[i] * at[i];
        sad += at[i] * depths[i];
    }
    const double denominator = n * saa - sa * sa;
    const double slope = denominator != 0 ? (n * sad - sa * sd) / denominator : 0;
    const double intercept = (sd - slope * sa) / n;
    int onLine = 0;
    for (size_t i = 0; i < at.size(); ++i)
        onLine += std::abs(depths[i] - (intercept + slope * at[i])) <= 2.0 ? 1 : 0;
    return onLine >= stretches * 3 / 4 ? depth : 0;
}

// Mean grey of page row (or column) `line` over [from, to) of the other direction.
double pageLineMean(const QImage &image, const pixelrows::PaletteLut &lut, bool row, int line, int from, int to,
    std::vector<unsigned char> &buffer)
{
    if (to <= from)
        return 255;
    long long sum = 0;
    if (row) {
        buffer.resize(size_t(image.width()));
        pixelrows::rowToGrey(image, line, buffer.data(), &lut);
        for (int i = from; i < to; ++i)
            sum += buffer[size_t(i)];
        return double(sum) / double(to - from);
    }
    // A column: every fourth row is enough for a mean.
    int n = 0;
    buffer.resize(size_t(image.width()));
    for (int i = from; i < to; i += 4, ++n) {
        pixelrows::rowToGrey(image, i, buffer.data(), &lut);
        sum += buffer[size_t(line)];
    }
    return n ? double(sum) / n : 255;
}

} // namespace

Result<QRect> FindSheetArea(const TDibGraphic &page, const TImageProgress &progress)
{
    if (page.isNull())
        return fail(FailureKind::Refused, QStringLiteral("empty page"));
    ProgressTicker ticker(progress);
    if (!ticker.report(0))
        return fail(FailureKind::Cancelled);
    const QRect whole(0, 0, page.Width(), page.Height());
    const TGreyRaster r = reduceToGrey(page, reductionFor(page, kWorkingDpi), &ticker, 0, 70);
    if (ticker.cancelled())
        return fail(FailureKind::Cancelled);
    if (r.width < 12 || r.height < 12)
        return whole;

    // The paper: the middle grey of the brighter class; paper-like is within half the distance
    // to the class threshold (and never more than 60 greys) below it.
    const TGreyHistogram histogram = greyHistogram(r);
    const int threshold = otsuThreshold(histogram);
    long long bright = 0, total = 0;
    for (int g = 0; g < 256; ++g) {
        total += histogram[size_t(g)];
        if (g >= threshold)
            bright += histogram[size_t(g)];
    }
    TGreyHistogram upper {};
    for (int g = threshold; g < 256; ++g)
        upper[size_t(g)] = histogram[size_t(g)];
    PaperModel model;
    model.paper = histogramQuantile(upper, 0.5);
    model.limit = model.paper - std::clamp((model.paper - threshold) / 2, 20, 60);
    long long paperLike = 0;
    for (int g = model.limit; g < 256; ++g)
        paperLike += histogram[size_t(g)];
    if (model.paper < 96 || double(paperLike) < kMinPaperOnPage * double(total) || bright == total)
        return whole;

    // Each side's band, measured across the span the other bands leave (twice: the first pass
    // finds the spans).
    int depth[4] = { 0, 0, 0, 0 };
    for (int pass = 0; pass < 2; ++pass) {
        const int x0 = depth[Left], x1 = r.width - depth[Right];
        const int y0 = depth[Top], y1 = r.height - depth[Bottom];
        int next[4];
        next[Top] = bandDepth(r, Top, x0, x1, model.limit);
        next[Bottom] = bandDepth(r, Bottom, x0, x1, model.limit);
        next[Left] = bandDepth(r, Left, y0, y1, model.limit);
        next[Right] = bandDepth(r, Right, y0, y1, model.limit);
        std::copy(next, next + 4, depth);
    }
    if (!ticker.report(80))
        return fail(FailureKind::Cancelled);
    if (depth[Top] == 0 && depth[Bottom] == 0 && depth[Left] == 0 && depth[Right] == 0)
        return whole;

    // The edge to the page pixel: from the last border line of the raster, the first page line
    // whose mean is past half way from the border's grey to the paper's.
    const QImage &image = page.image();
    const pixelrows::PaletteLut lut(page.palette());
    std::vector<unsigned char> buffer;
    const int f = r.factor;
    QRect area = whole;
    const int spanX0 = depth[Left] * f, spanX1 = page.Width() - depth[Right] * f;
    const int spanY0 = depth[Top] * f, spanY1 = page.Height() - depth[Bottom] * f;
    for (Side side : { Top, Bottom, Left, Right }) {
        if (depth[side] == 0)
            continue;
        const bool row = side == Top || side == Bottom;
        const bool fromStart = side == Top || side == Left;
        const int lines = row ? page.Height() : page.Width();
        const int from = row ? spanX0 : spanY0;
        const int to = row ? spanX1 : spanY1;
        // The border's grey, a little inside the band; the search runs from one raster line
        // before the band's end to one after.
        const int inside = std::max(0, (depth[side] - 1) * f - f / 2);
        const int borderLine = fromStart ? inside : lines - 1 - inside;
        const double borderGrey = pageLineMean(image, lut, row, borderLine, from, to, buffer);
        const double half = (borderGrey + model.paper) / 2;
        int edge = depth[side] * f;
        for (int d = std::max(0, (depth[side] - 1) * f); d < std::min(lines / 2, (depth[side] + 2) * f); ++d) {
            const int line = fromStart ? d : lines - 1 - d;
            if (pageLineMean(image, lut, row, line, from, to, buffer) >= half) {
                edge = d;
                break;
            }
        }
        // One line more, so that the soft edge of the sheet's shadow goes too.
        edge = std::min(lines / 2, edge + 1);
        switch (side) {
        case Top:
            area.setTop(edge);
            break;
        case Bottom:
            area.setBottom(page.Height() - 1 - edge);
            break;
        case Left:
            area.setLeft(edge);
            break;
        case Right:
            area.setRight(page.Width() - 1 - edge);
            break;
        }
    }
    if (!ticker.report(100))
        return fail(FailureKind::Cancelled);
    return area.isValid() ? area : whole;
}

Result<QRect> TrimBorders(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress)
{
    const auto findProgress = [&](int p) { return !progress || progress(p * 90 / 100); };
    Result<QRect> area = FindSheetArea(source, findProgress);
    if (!area)
        return area;
    if (*area == QRect(0, 0, source.Width(), source.Height()))
        dest.assignDeepCopy(source);
    else
        dest = source.copyRect(*area);
    if (dest.isNull())
        return fail(FailureKind::TooLarge, QStringLiteral("out of memory"));
    if (progress && !progress(100))
        return fail(FailureKind::Cancelled);
    return area;
}

#include "core/cleanup/blank_page_detection.h"

#include "core/cleanup/border_trim.h"
#include "core/cleanup/grey_raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The page is reduced to about 100 dpi and cut to the sheet (its scanner border and a few
// millimetres of its edge left out). Ink is what is darker than the paper by at least 30 % of the
// paper's grey (show-through stays lighter) and by well more than the paper's grain. The ink is
// split into connected marks; dust (under 1.5 mm) and punched holes (round, 3 to 10 mm, near the
// sheet's edge) are left out. Any other mark of 4 mm or more, or 4 mm² of ink in all, makes the
// page not blank.

namespace {

constexpr double kWorkingDpi = 100;
constexpr double kEdgeInsetMm = 3;
constexpr double kMinInkContrast = 0.3; // of the paper's grey
constexpr double kDustMm = 1.5;
constexpr double kHoleMinMm = 3;
constexpr double kHoleMaxMm = 10;
constexpr double kHoleEdgeMm = 25; // a hole's centre lies this close to the sheet's edge at most
constexpr double kMarkMm = 4;
constexpr double kInkAreaMm2 = 4;

struct Mark {
    int left, top, right, bottom;
    int area = 0;
    bool touchesEdge = false;
};

// The 8-connected marks of `ink` (width x height, 1 for ink), by a flood that reuses one stack.
std::vector<Mark> connectedMarks(std::vector<unsigned char> &ink, int width, int height)
{
    std::vector<Mark> marks;
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start) {
        if (!ink[size_t(start)])
            continue;
        Mark m { start % width, start / width, start % width, start / width };
        ink[size_t(start)] = 0;
        stack.push_back(start);
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % width, y = at / width;
            ++m.area;
            m.left = std::min(m.left, x);
            m.right = std::max(m.right, x);
            m.top = std::min(m.top, y);
            m.bottom = std::max(m.bottom, y);
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                m.touchesEdge = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const int n = ny * width + nx;
                    if (ink[size_t(n)]) {
                        ink[size_t(n)] = 0;
                        stack.push_back(n);
                    }
                }
            }
        }
        marks.push_back(m);
    }
    return marks;
}

} // namespace

Result<TBlankPageVerdict> DetectBlankPage(const TDibGraphic &page, const TImageProgress &progress)
{
    if (page.isNull())
        return fail(FailureKind::Refused, QStringLiteral("empty page"));
    ProgressTicker ticker(progress);
    const auto sheetProgress = [&](int p) { return ticker.report(p * 40 / 100); };
    const Result<QRect> sheet = FindSheetArea(page, sheetProgress);
    if (!sheet)
        return sheet.failure();
    const TGreyRaster r = reduceToGrey(page, reductionFor(page, kWorkingDpi), &ticker, 40, 80);
    if (ticker.cancelled())
        return fail(FailureKind::Cancelled);
    TBlankPageVerdict verdict;
    if (r.isEmpty())
        return verdict;

    const double dpi = effectivePageDpi(page) / r.factor; // raster pixels per inch
    const double mmPerPixel = 25.4 / dpi;
    const int inset = int(std::ceil(kEdgeInsetMm / mmPerPixel));
    const int x0 = std::min(r.width, sheet->left() / r.factor + inset);
    const int y0 = std::min(r.height, sheet->top() / r.factor + inset);
    const int x1 = std::max(x0, std::min(r.width, (sheet->right() + 1) / r.factor - inset));
    const int y1 = std::max(y0, std::min(r.height, (sheet->bottom() + 1) / r.factor - inset));
    const int w = x1 - x0, h = y1 - y0;
    if (w < 4 || h < 4)
        return verdict;

    // The paper and its grain.
    TGreyHistogram histogram {};
    for (int y = y0; y < y1; ++y) {
        const unsigned char *row = r.row(y);
        for (int x = x0; x < x1; ++x)
            ++histogram[row[x]];
    }
    const int paper = histogramQuantile(histogram, 0.5);
    const int grain = std::max(1, paper - histogramQuantile(histogram, 0.1));
    const int limit = paper - std::max(int(std::lround(kMinInkContrast * paper)), 4 * grain + 10);
    if (paper < 100 || limit <= 0) {
        // A dark page is no blank page.
        verdict.blank = false;
        verdict.marks = 1;
        return verdict;
    }

    std::vector<unsigned char> ink(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const unsigned char *row = r.row(y0 + y);
        for (int x = 0; x < w; ++x)
            ink[size_t(y) * size_t(w) + size_t(x)] = row[x0 + x] < limit ? 1 : 0;
    }
    if (!ticker.report(90))
        return fail(FailureKind::Cancelled);
    const std::vector<Mark> marks = connectedMarks(ink, w, h);

    const double sheetLeft = sheet->left() / double(r.factor) - x0, sheetTop = sheet->top() / double(r.factor) - y0;
    const double sheetRight = (sheet->right() + 1) / double(r.factor) - x0;
    const double sheetBottom = (sheet->bottom() + 1) / double(r.factor) - y0;
    for (const Mark &m : marks) {
        if (m.touchesEdge)
            continue; // the border, or the sheet's edge
        const double across = (m.right - m.left + 1) * mmPerPixel;
        const double down = (m.bottom - m.top + 1) * mmPerPixel;
        const double extent = std::max(across, down);
        if (extent < kDustMm)
            continue;
        const double cx = (m.left + m.right + 1) / 2.0, cy = (m.top + m.bottom + 1) / 2.0;
        const double toEdge
            = std::min({ cx - sheetLeft, sheetRight - cx, cy - sheetTop, sheetBottom - cy }) * mmPerPixel;
        const double fill = double(m.area) / ((m.right - m.left + 1.0) * (m.bottom - m.top + 1.0));
        const bool round = std::max(across, down) <= 1.4 * std::min(across, down) && fill >= 0.55;
        if (round && extent >= kHoleMinMm && extent <= kHoleMaxMm && toEdge <= kHoleEdgeMm)
            continue; // a punched hole
        ++verdict.marks;
        verdict.markArea += m.area * mmPerPixel * mmPerPixel;
        verdict.largestMark = std::max(verdict.largestMark, extent);
    }
    verdict.blank = verdict.largestMark < kMarkMm && verdict.markArea < kInkAreaMm2;
    if (!ticker.report(100))
        return fail(FailureKind::Cancelled);
    return verdict;
}

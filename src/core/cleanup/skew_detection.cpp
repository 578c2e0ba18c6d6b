#include "core/cleanup/skew_detection.h"

#include "core/cleanup/grey_raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// The method: the page is reduced to about 150 dpi and split into ink and paper; every ink pixel
// with paper below it (the foot of a letter, the lower edge of a rule) is kept. Sheared by the
// right slope, these points pile up on a few rows (the baselines), so the sum of the squares of
// the row counts peaks there. A coarse sweep over +-15 degrees on strips of columns finds the
// neighbourhood; the points sheared exactly by that slope are then searched finely around it and
// the peak is placed between samples by a fitted parabola.

namespace {

constexpr double kWorkingDpi = 150;
constexpr double kCoarseStep = 0.2; // degrees
constexpr int kCoarseStripWidth = 32; // raster pixels
constexpr int kCoarseRowBin = 2;
constexpr int kFineStripWidth = 64;
constexpr double kFineRange = 0.4; // degrees either side of the coarse answer
constexpr double kFineStep = 0.02;
// Below these the profile does not stand out enough to trust (see TSkewEstimate::confidence).
constexpr double kMinConfidence = 0.25;
constexpr int kMinPoints = 150;

// A place where the page turns from ink above to paper below, weighted by how much it does.
struct Point {
    int x;
    int y;
    float weight;
};

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// Counts of points per strip of columns and per row (bin), with the strips' centre columns.
struct StripMatrix {
    int strips = 0;
    int rows = 0;
    std::vector<float> counts; // strip after strip, `rows` each
    std::vector<double> centres;
};

// Strips of `stripWidth` columns over `width`; each point lands on row (y - x * preSlope) / rowBin
// + pad, split between the two nearest rows.
StripMatrix buildMatrix(
    const std::vector<Point> &points, int width, int height, int stripWidth, int rowBin, double preSlope, int pad)
{
    StripMatrix m;
    m.strips = (width + stripWidth - 1) / stripWidth;
    m.rows = height / rowBin + 2 * pad + 2;
    m.counts.assign(size_t(m.strips) * size_t(m.rows), 0.0f);
    m.centres.resize(size_t(m.strips));
    for (int s = 0; s < m.strips; ++s)
        m.centres[size_t(s)] = (std::min(width, (s + 1) * stripWidth) + s * stripWidth) / 2.0;
    for (const Point &p : points) {
        const int s = p.x / stripWidth;
        const double r = (double(p.y) - double(p.x) * preSlope) / rowBin + pad;
        const int r0 = int(std::floor(r));
        if (r0 < 0 || r0 + 1 >= m.rows)
            continue;
        const float f = float(r - r0);
        float *column = m.counts.data() + size_t(s) * size_t(m.rows);
        column[r0] += p.weight * (1.0f - f);
        column[r0 + 1] += p.weight * f;
    }
    return m;
}

// Sum of the squared row counts once each strip is shifted by -centre * slope / rowBin rows
// (split between the two nearest rows).
double profileScore(const StripMatrix &m, double slope, int rowBin, std::vector<float> &profile)
{
    profile.assign(size_t(m.rows) * 2 + 4, 0.0f);
    const int base = m.rows / 2 + 1;
    for (int s = 0; s < m.strips; ++s) {
        const double shift = -m.centres[size_t(s)] * slope / rowBin;
        const int i0 = int(std::floor(shift));
        const float f = float(shift - i0);
        const float g = 1.0f - f;
        if (base + i0 < 0 || base + i0 + m.rows + 1 > int(profile.size()))
            continue; // never for the slopes searched; a guard against an out-of-range shift
        const float *column = m.counts.data() + size_t(s) * size_t(m.rows);
        float *out = profile.data() + base + i0;
        for (int r = 0; r < m.rows; ++r) {
            const float v = column[r];
            out[r] += g * v;
            out[r + 1] += f * v;
        }
    }
    double score = 0;
    for (float v : profile)
        score += double(v) * double(v);
    return score;
}

// The abscissa of the top of the parabola fitted (least squares) to (xs, ys), or `fallback` when
// the points do not make a peak.
double parabolaTop(const std::vector<double> &xs, const std::vector<double> &ys, double fallback)
{
    const size_t n = xs.size();
    if (n < 3)
        return fallback;
    // Centred on the fallback for a well-conditioned fit.
    double s[5] = { 0, 0, 0, 0, 0 };
    double t[3] = { 0, 0, 0 };
    for (size_t i = 0; i < n; ++i) {
        const double x = xs[i] - fallback;
        double p = 1;
        for (int k = 0; k < 5; ++k) {
            s[k] += p;
            if (k < 3)
                t[k] += p * ys[i];
            p *= x;
        }
    }
    // Normal equations for y = a + b x + c x^2, solved by Cramer's rule.
    const double m[3][3] = { { s[0], s[1], s[2] }, { s[1], s[2], s[3] }, { s[2], s[3], s[4] } };
    const auto det3 = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
            + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det3(m);
    if (std::abs(d) < 1e-300)
        return fallback;
    double mb[3][3], mc[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            mb[r][c] = c == 1 ? t[r] : m[r][c];
            mc[r][c] = c == 2 ? t[r] : m[r][c];
        }
    }
    const double b = det3(mb) / d;
    const double c = det3(mc) / d;
    if (c >= 0)
        return fallback;
    const double top = -b / (2 * c);
    const double span = xs.back() - xs.front();
    if (std::abs(top) > span)
        return fallback;
    return fallback + top;
}

} // namespace

Result<TSkewEstimate> FindSkew(const TDibGraphic &page, const TImageProgress &progress)
{
    if (page.isNull())
        return fail(FailureKind::Refused, QStringLiteral("empty page"));
    ProgressTicker ticker(progress);
    if (!ticker.report(0))
        return fail(FailureKind::Cancelled);
    const TGreyRaster raster = reduceToGrey(page, reductionFor(page, kWorkingDpi), &ticker, 0, 60);
    if (ticker.cancelled())
        return fail(FailureKind::Cancelled);
    TSkewEstimate estimate;
    if (raster.width < 16 || raster.height < 16)
        return estimate;

    // Ink and paper.
    const TGreyHistogram histogram = greyHistogram(raster);
    if (histogramQuantile(histogram, 0.98) - histogramQuantile(histogram, 0.02) < 40)
        return estimate; // nothing stands out from the paper
    // The steps down from ink to paper of at least a third of the way from the threshold to the
    // paper, weighted by their height: an edge that falls between two rows shares itself between
    // the steps above and below it in proportion, which places a line to a fraction of a row.
    const int threshold = otsuThreshold(histogram);
    const int paperLevel = histogramQuantile(histogram, 0.9);
    const int minStep = std::max(8, (paperLevel - threshold) / 3);
    std::vector<Point> points;
    points.reserve(raster.pixels.size() / 16);
    for (int y = 0; y + 1 < raster.height; ++y) {
        const unsigned char *row = raster.row(y);
        const unsigned char *below = raster.row(y + 1);
        for (int x = 0; x < raster.width; ++x) {
            const int step = int(below[x]) - int(row[x]);
            if (step >= minStep && row[x] < paperLevel)
                points.push_back({ x, y, float(step) / 255.0f });
        }
    }
    if (!ticker.report(65))
        return fail(FailureKind::Cancelled);
    if (int(points.size()) < kMinPoints)
        return estimate;

    // Coarse sweep.
    const double maxSlope = std::tan(radians(kMaxSkewDegrees + 1.0));
    const int coarsePad = int(std::ceil(raster.width * maxSlope / kCoarseRowBin)) + 2;
    const StripMatrix coarse
        = buildMatrix(points, raster.width, raster.height, kCoarseStripWidth, kCoarseRowBin, 0.0, coarsePad);
    std::vector<float> profile;
    const int steps = int(std::lround(2 * kMaxSkewDegrees / kCoarseStep));
    std::vector<double> coarseScores(size_t(steps) + 1);
    int bestStep = 0;
    for (int i = 0; i <= steps; ++i) {
        const double angle = -kMaxSkewDegrees + i * kCoarseStep;
        coarseScores[size_t(i)] = profileScore(coarse, std::tan(radians(angle)), kCoarseRowBin, profile);
        if (coarseScores[size_t(i)] > coarseScores[size_t(bestStep)])
            bestStep = i;
        if ((i & 15) == 0 && !ticker.report(65 + 25 * i / steps))
            return fail(FailureKind::Cancelled);
    }
    std::vector<double> sorted = coarseScores;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    estimate.confidence = median > 0 ? coarseScores[size_t(bestStep)] / median - 1.0 : 0.0;
    const double coarseAngle = -kMaxSkewDegrees + bestStep * kCoarseStep;

    // Fine search around the coarse answer, on points sheared exactly by its slope.
    const double coarseSlope = std::tan(radians(coarseAngle));
    const int finePad = int(std::ceil(raster.width * std::abs(coarseSlope))) + 2;
    const StripMatrix fine = buildMatrix(points, raster.width, raster.height, kFineStripWidth, 1, coarseSlope, finePad);
    const int fineSteps = int(std::lround(2 * kFineRange / kFineStep));
    std::vector<double> slopes(size_t(fineSteps) + 1), fineScores(size_t(fineSteps) + 1);
    int bestFine = 0;
    for (int i = 0; i <= fineSteps; ++i) {
        const double delta = std::tan(radians(coarseAngle - kFineRange + i * kFineStep)) - coarseSlope;
        slopes[size_t(i)] = delta;
        fineScores[size_t(i)] = profileScore(fine, delta, 1, profile);
        if (fineScores[size_t(i)] > fineScores[size_t(bestFine)])
            bestFine = i;
    }
    std::vector<double> xs, ys;
    for (int i = std::max(0, bestFine - 4); i <= std::min(fineSteps, bestFine + 4); ++i) {
        xs.push_back(slopes[size_t(i)]);
        ys.push_back(fineScores[size_t(i)]);
    }
    const double delta = parabolaTop(xs, ys, slopes[size_t(bestFine)]);
    const double angle = degrees(std::atan(coarseSlope + delta));
    if (!ticker.report(100))
        return fail(FailureKind::Cancelled);

    estimate.found = estimate.confidence >= kMinConfidence && std::abs(angle) <= kMaxSkewDegrees + 0.5;
    estimate.degrees = estimate.found ? angle : 0.0;
    return estimate;
}

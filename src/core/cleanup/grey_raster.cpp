/*
 * Averages a page into a smaller grey raster and reads grey levels from that raster's histogram.
 * The usual path is reductionFor to choose the factor, reduceToGrey to build the raster,
 * greyHistogram to count it, then otsuThreshold or histogramQuantile to get a level. The functions
 * share no state, and an empty raster or histogram gives a fixed answer, not an error.
 */
#include "core/cleanup/grey_raster.h"

#include "core/imaging/pixel_rows.h"

#include <algorithm>
#include <cmath>

double effectivePageDpi(const TDibGraphic &page)
{
    // The default resolution is taken as "not given", and one under 50 as unusable; both fall
    // through to the estimate from the size.
    if (page.XDotsPerInch() != TDibGraphic::DefaultDotsPerInch && page.XDotsPerInch() >= 50)
        return page.XDotsPerInch();
    // A sheet's longer side is about 11 to 11.7 inches (Letter, A4).
    const double longer = std::max(page.Width(), page.Height());
    // A page 3508 pixels long gives 3508 / 11.5, about 305 dpi. The clamp keeps tiny or huge
    // images within a plausible range.
    return std::clamp(longer / 11.5, 40.0, 1200.0);
}

int reductionFor(const TDibGraphic &page, double wantedDpi)
{
    // Rounded to nearest, so the raster may end a little above or below the wanted resolution: 305
    // for a wanted 100 gives 3. `wantedDpi` must be positive.
    return std::max(1, int(std::lround(effectivePageDpi(page) / wantedDpi)));
}

TGreyRaster reduceToGrey(const TDibGraphic &page, int factor, ProgressTicker *ticker, int from, int to)
{
    TGreyRaster raster;
    if (page.isNull() || factor < 1)
        return raster;
    const QImage &image = page.image();
    // The factor may fall back to 1 below, so positions must be scaled back with raster.factor,
    // not with the factor asked for.
    raster.factor = factor;
    raster.width = image.width() / factor;
    raster.height = image.height() / factor;
    if (raster.width == 0 || raster.height == 0) {
        // A page smaller than one block is kept as one raster pixel per page pixel.
        raster.factor = factor = 1;
        raster.width = image.width();
        raster.height = image.height();
    }
    raster.pixels.resize(size_t(raster.width) * size_t(raster.height));
    const pixelrows::PaletteLut lut(page.palette());
    std::vector<unsigned char> greyRow(size_t(image.width()));
    std::vector<unsigned> sums(size_t(raster.width));
    const unsigned divisor = unsigned(factor * factor);
    for (int ry = 0; ry < raster.height; ++ry) {
        // Reports every 32 raster rows, scaled into from..to. A cancel drops the partial raster
        // and returns an empty one.
        if (ticker && (ry & 31) == 0 && !ticker->report(from + (to - from) * ry / raster.height))
            return {};
        std::fill(sums.begin(), sums.end(), 0u);
        for (int k = 0; k < factor; ++k) {
            pixelrows::rowToGrey(image, ry * factor + k, greyRow.data(), &lut);
            const unsigned char *g = greyRow.data();
            // The three branches give the same sums; factors 1 and 2 merely avoid the inner loop.
            if (factor == 1) {
                for (int rx = 0; rx < raster.width; ++rx)
                    sums[size_t(rx)] += g[rx];
            } else if (factor == 2) {
                for (int rx = 0; rx < raster.width; ++rx)
                    sums[size_t(rx)] += unsigned(g[2 * rx]) + g[2 * rx + 1];
            } else {
                for (int rx = 0; rx < raster.width; ++rx) {
                    unsigned s = 0;
                    const unsigned char *p = g + size_t(rx) * size_t(factor);
                    for (int i = 0; i < factor; ++i)
                        s += p[i];
                    sums[size_t(rx)] += s;
                }
            }
        }
        unsigned char *out = raster.pixels.data() + size_t(ry) * size_t(raster.width);
        // Half the divisor is added to round to nearest: 10, 10, 11 and 11 sum to 42, and (42 + 2)
        // / 4 gives 11.
        for (int rx = 0; rx < raster.width; ++rx)
            out[rx] = (unsigned char)((sums[size_t(rx)] + divisor / 2) / divisor);
    }
    return raster;
}

TGreyHistogram greyHistogram(const TGreyRaster &raster)
{
    TGreyHistogram histogram {};
    for (unsigned char v : raster.pixels)
        ++histogram[v];
    return histogram;
}

int otsuThreshold(const TGreyHistogram &histogram)
{
    long long total = 0;
    double sum = 0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[size_t(i)];
        sum += double(i) * double(histogram[size_t(i)]);
    }
    if (total == 0)
        return 128;
    double sumBelow = 0;
    long long below = 0;
    double best = -1;
    int threshold = 128;
    // Level t - 1 moves to the dark class at each step, so the running sums spare a second pass
    // over the levels.
    for (int t = 1; t < 256; ++t) {
        below += histogram[size_t(t - 1)];
        sumBelow += double(t - 1) * double(histogram[size_t(t - 1)]);
        const long long above = total - below;
        // An empty class has no mean. When all pixels share one level no split is ever scored, and
        // 128 is returned.
        if (below == 0 || above == 0)
            continue;
        const double meanBelow = sumBelow / double(below);
        const double meanAbove = (sum - sumBelow) / double(above);
        const double between = double(below) * double(above) * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        // Ties keep the lowest threshold: with pixels only at 50 and 200, the thresholds 51 to 200
        // score alike and 51 is returned.
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    return threshold;
}

int histogramQuantile(const TGreyHistogram &histogram, double q)
{
    long long total = 0;
    for (long long n : histogram)
        total += n;
    // With 1000 pixels and q = 0.5 this gives the level of the 501st. At q = 1, or for an empty
    // histogram, the count is never exceeded and the result is 255.
    const long long wanted = (long long)(std::clamp(q, 0.0, 1.0) * double(total));
    long long seen = 0;
    for (int i = 0; i < 256; ++i) {
        seen += histogram[size_t(i)];
        if (seen > wanted)
            return i;
    }
    return 255;
}

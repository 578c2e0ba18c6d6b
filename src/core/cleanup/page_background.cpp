/*
 * Estimates the paper colour from a sparse grid of pixels. A luminance histogram of the samples
 * gives a threshold, the samples at or above it count as paper, and the median of each channel
 * makes the colour. For palette formats that colour is then matched to the closest entry. A null
 * page gives the default white with index 0.
 */
#include "core/cleanup/page_background.h"

#include "core/cleanup/grey_raster.h"
#include "core/imaging/pixel_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Samples on a grid of about this many pixels in all.
constexpr int kSamples = 40000;

int medianOf(std::vector<unsigned char> &values)
{
    if (values.empty())
        return 255;
    // Partial ordering is enough for the middle value, and it reorders the caller's vector. An
    // even count gives the upper middle: 10, 20, 30, 40 gives 30.
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

int nearestPaletteIndex(const QList<QRgb> &palette, QRgb colour)
{
    int best = 0;
    long long bestDistance = -1;
    for (int i = 0; i < palette.size(); ++i) {
        const long long dr = qRed(palette[i]) - qRed(colour);
        const long long dg = qGreen(palette[i]) - qGreen(colour);
        const long long db = qBlue(palette[i]) - qBlue(colour);
        const long long d = dr * dr + dg * dg + db * db;
        // The negative start makes the first entry win; the strict comparison then keeps the
        // earliest of equally near ones.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

TPageBackground FindPageBackground(const TDibGraphic &page)
{
    TPageBackground background;
    if (page.isNull())
        return background;
    const QImage &image = page.image();
    const int w = image.width();
    const int h = image.height();
    // A page of 2480 x 3508 gives a step of about 14.7 pixels; a page under kSamples pixels is
    // read whole, at step 1.
    const double step = std::max(1.0, std::sqrt(double(w) * double(h) / kSamples));
    const pixelrows::PaletteLut lut(page.palette());
    std::vector<unsigned char> row(size_t(w) * 3);
    std::vector<std::array<unsigned char, 3>> samples;
    TGreyHistogram histogram {};
    for (double fy = step / 2; fy < h; fy += step) {
        pixelrows::rowToRgb(image, int(fy), row.data(), &lut);
        for (double fx = step / 2; fx < w; fx += step) {
            const unsigned char *p = row.data() + size_t(fx) * 3;
            samples.push_back({ p[0], p[1], p[2] });
            ++histogram[pixelrows::luminance(p[0], p[1], p[2])];
        }
    }
    // The brighter class, unless the page is of one tone.
    const int threshold
        = histogramQuantile(histogram, 0.98) - histogramQuantile(histogram, 0.02) < 24 ? 0 : otsuThreshold(histogram);
    std::vector<unsigned char> reds, greens, blues;
    for (const auto &s : samples) {
        // A threshold of 0 lets every sample through, so a uniformly dark page gives its own
        // colour.
        if (pixelrows::luminance(s[0], s[1], s[2]) >= threshold) {
            reds.push_back(s[0]);
            greens.push_back(s[1]);
            blues.push_back(s[2]);
        }
    }
    // The channels are taken apart, so the result may be a colour that no single pixel has.
    background.colour = qRgb(medianOf(reds), medianOf(greens), medianOf(blues));
    if (page.ImageFormat() != ifGray256 && page.ImageFormat() != ifTrueColor)
        background.index = nearestPaletteIndex(page.palette(), background.colour);
    return background;
}

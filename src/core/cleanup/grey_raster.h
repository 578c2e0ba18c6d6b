#pragma once

// A reduced grey view of a page that the cleaning analyses work on: each raster pixel is the mean
// grey level of a block of `factor` x `factor` page pixels.

#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <array>
#include <vector>

struct TGreyRaster {
    int width = 0;
    int height = 0;
    int factor = 1; // page pixels per raster pixel, in each direction
    std::vector<unsigned char> pixels; // row after row, no padding

    unsigned char at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const unsigned char *row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

// The page's resolution, or, for a page whose file gave none (96 dpi), the one an A4 or Letter
// sheet of its size would have.
double effectivePageDpi(const TDibGraphic &page);

// The reduction factor that brings the page nearest to `wantedDpi` (1 or more).
int reductionFor(const TDibGraphic &page, double wantedDpi);

// The page reduced by `factor` (colour pages by their luminance, palettes by their greys). The
// last partial blocks on the right and at the bottom are left out. Empty when cancelled.
TGreyRaster reduceToGrey(
    const TDibGraphic &page, int factor, ProgressTicker *ticker = nullptr, int from = 0, int to = 100);

using TGreyHistogram = std::array<long long, 256>;
TGreyHistogram greyHistogram(const TGreyRaster &raster);

// The threshold that best splits a histogram in two classes (Otsu): values below it are dark.
int otsuThreshold(const TGreyHistogram &histogram);

// The grey level at fraction `q` (0..1) of the histogram's count.
int histogramQuantile(const TGreyHistogram &histogram, double q);

#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

// Transforms from a source image into a destination image. Each returns an Outcome: success;
// Cancelled when the progress callback stopped it (the destination is then unspecified);
// Unsupported for a parameter outside what the transform takes (an angle, a percentage, a factor,
// a size, a kernel divisor or a kind it does not know); Internal for an empty source or another
// unexpected fault; OutOfMemory when the result's pixels could not be had. The detail of a failure
// says what failed, in the French the edits show as their error text. The destination's pixel buffer is reused when it
// already has the result's size and format and is not shared; source and destination must be different objects.
// Progress runs 0..100 on the calling thread; the rows may be shared out to a second thread (see setTransformThreads).

enum class TTransformKind {
    Rotate90, // clockwise quarter turn
    Rotate270, // counter-clockwise quarter turn
    MirrorLeftRight,
    MirrorTopBottom,
    Brightness, // percent: -100..100 (the window uses +3 / -3)
    Contrast, // factor 0..100 with increase flag (the window uses 5)
    Negative,
    Despeckle,
    SharpenMore,
    SharpenLess,
    EmbossDark,
    EmbossLight,
    Smooth, // strength 0..100
    GreyLevels,
    Resize, // width x height
    Count, // the number of kinds above, not one of them: a new kind goes before it
};

struct TTransformParams {
    TTransformKind kind = TTransformKind::Negative;
    int percent = 0; // Brightness
    int factor = 5; // Contrast
    bool increase = true; // Contrast
    int strength = 80; // Smooth
    int width = 0; // Resize
    int height = 0; // Resize
};

// A 3 x 3 kernel, rows top to bottom; the first row applies to the row above the pixel.
struct TConvolutionKernel {
    int weights[9];
    int divisor;
    int bias;
};

// Kernels of the filter menu.
extern const TConvolutionKernel KernelSharpenMore;
extern const TConvolutionKernel KernelSharpenLess;
extern const TConvolutionKernel KernelEmbossDark;
extern const TConvolutionKernel KernelEmbossLight;

// Smoothing kernel for a strength 0..100: centre round((100 - strength) / 4) + 15, edge neighbours
// 2, corners 1, divisor centre + 12.
TConvolutionKernel smoothKernel(int strength);

// Runs the transform named by params.kind.
Outcome ApplyTransform(
    const TDibGraphic &source, TDibGraphic &dest, const TTransformParams &params, const TImageProgress &progress = {});

// Quarter turn; angle 90 (clockwise) or 270 (counter-clockwise). Format and palette are kept.
Outcome RotateImage(const TDibGraphic &source, TDibGraphic &dest, int angle, const TImageProgress &progress = {});

// Mirror left to right (horizontal == true) or top to bottom. Format and palette are kept.
Outcome MirrorImage(
    const TDibGraphic &source, TDibGraphic &dest, bool leftToRight, const TImageProgress &progress = {});

// Lightness += percent / 100 in hue-saturation-lightness, per pixel (true colour, grey) or per
// palette entry (indexed formats). Percent outside -100..100 is Unsupported.
Outcome ChangeBrightness(
    const TDibGraphic &source, TDibGraphic &dest, int percent, const TImageProgress &progress = {});

// L += ((sin((L - 0.5) pi) + 1) / 2 - L) * k * 0.5 with k = factor / 5, negated when decreasing.
Outcome ChangeContrast(
    const TDibGraphic &source, TDibGraphic &dest, int factor, bool increase, const TImageProgress &progress = {});

// 255 - c per component in true colour; pixel values inverted in black and white and grey images;
// palette entries inverted in 16 and 256 colour images.
Outcome NegativeImage(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress = {});

// Black and white only: an inner pixel whose eight neighbours all have the other value is
// inverted. Any other format is copied unchanged.
Outcome DespeckleImage(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress = {});

// value = sum(weight x neighbour) / divisor (integer division) + bias, clamped to 0..255, per
// channel; the result is true colour with a 1-pixel border copied from the source. An image of
// 2 pixels or fewer in either direction is copied unchanged.
Outcome ConvolveImage(const TDibGraphic &source, TDibGraphic &dest, const TConvolutionKernel &kernel,
    const TImageProgress &progress = {});

// Grey value (299 R + 587 G + 114 B) / 1000 into a 256-grey image.
Outcome GreyLevelsImage(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress = {});

// Bilinear (triangle filter, support 1, widened by the reduction factor when shrinking)
// resampling to width x height; the result keeps the source format (indexed formats map each
// result pixel to the nearest palette entry).
Outcome ResizeImage(
    const TDibGraphic &source, TDibGraphic &dest, int width, int height, const TImageProgress &progress = {});

// Number of threads a transform may use (1 or more; default: 2 when the machine has 2 cores).
void setTransformThreads(int threads);
int transformThreads();

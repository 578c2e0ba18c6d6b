/*
 * Turns each edit into a function that can be stored and run later on a source and a destination
 * image. The factories fill a TTransformParams, mostly through kind(), and fromParams wraps it in
 * a lambda that hands it to ApplyTransform with the caller's progress callback. No image is
 * touched until that function is called.
 */
#include "ui/documents/edit_transforms.h"

#include "core/imaging/image_transforms.h"

namespace {

TEditTransform fromParams(const TTransformParams &params)
{
    // The parameters are captured by copy, because the factories pass locals that are gone by the
    // time the transform runs.
    return [params](const TDibGraphic &source, TDibGraphic &destination, const TImageProgress &progress) {
        return ApplyTransform(source, destination, params, progress);
    };
}

TTransformParams kind(TTransformKind k)
{
    TTransformParams p;
    p.kind = k;
    return p;
}

} // namespace

TEditTransform RotateTransform(int angle)
{
    // Only 90 is told apart; any other angle gives the 270° turn.
    return fromParams(kind(angle == 90 ? TTransformKind::Rotate90 : TTransformKind::Rotate270));
}

TEditTransform FlipTransform(TFlipAxis axis)
{
    return fromParams(
        kind(axis == TFlipAxis::LeftToRight ? TTransformKind::MirrorLeftRight : TTransformKind::MirrorTopBottom));
}

TEditTransform BrightnessTransform(bool up)
{
    TTransformParams p = kind(TTransformKind::Brightness);
    // Brightness carries its direction in the sign, 3 or -3 for each step, whereas contrast keeps
    // a factor of 5 both ways and sets a flag.
    p.percent = up ? 3 : -3;
    return fromParams(p);
}

TEditTransform ContrastTransform(bool up)
{
    TTransformParams p = kind(TTransformKind::Contrast);
    p.factor = 5;
    p.increase = up;
    return fromParams(p);
}

TEditTransform FilterTransform(TEditFilter filter)
{
    switch (filter) {
    case TEditFilter::Despeckle:
        return fromParams(kind(TTransformKind::Despeckle));
    case TEditFilter::EmbossDark:
        return fromParams(kind(TTransformKind::EmbossDark));
    case TEditFilter::EmbossLight:
        return fromParams(kind(TTransformKind::EmbossLight));
    case TEditFilter::SharpenLess:
        return fromParams(kind(TTransformKind::SharpenLess));
    case TEditFilter::SharpenMore:
        return fromParams(kind(TTransformKind::SharpenMore));
    case TEditFilter::Smooth:
        return fromParams(kind(TTransformKind::Smooth));
    case TEditFilter::Negative:
        return fromParams(kind(TTransformKind::Negative));
    case TEditFilter::GreyLevels:
        return fromParams(kind(TTransformKind::GreyLevels));
    }
    // Reached only by a value that no case names; it gives the negative.
    return fromParams(kind(TTransformKind::Negative));
}

TEditTransform ResizeTransform(int width, int height)
{
    // The two sizes are passed on as given: 800 and 600 ask for 800 x 600, whatever the source's
    // proportions.
    TTransformParams p = kind(TTransformKind::Resize);
    p.width = width;
    p.height = height;
    return fromParams(p);
}

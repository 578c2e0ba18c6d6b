#pragma once

// Pages that are one photograph: a scanned page as scanners, this program and most scanning
// programs write it, one JPEG image painted over the whole page box and nothing else visible
// (an invisible text layer, as a searchable PDF has, is allowed). Such a page is drawn here by
// decoding the JPEG and scaling it smoothly, which gives the engine's own picture (its image
// smoothing is the same area-averaging scale) in a fraction of its time. Anything this file does
// not recognise with certainty is left to the engine: another filter, colour space, mask, decode
// array, clip, transparency, rotation, crop box, annotation, a drawing beside the image, a file
// the PDF library had to repair, or JPEG data that does not decode without a warning.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <optional>

class QPDF;

namespace vlcnv::render {

struct SingleImagePage {
    QByteArray jpeg; // the image's data as stored (baseline or progressive JPEG)
    int width = 0; // the image's pixels, as its dictionary gives them
    int height = 0;
    bool grey = false; // /DeviceGray; otherwise /DeviceRGB
};

// The image of page `index` (from 0) of `pdf` when the page paints nothing else, over exactly its
// box; `pointSize` is the page's size as the engine measures it, which must agree. Nothing when
// the page is anything else, or on any doubt.
std::optional<SingleImagePage> findSingleImagePage(QPDF &pdf, int index, QSizeF pointSize);

// The page drawn at `size` pixels, in QImage::Format_RGB32 (opaque); a null image when the data
// does not decode cleanly, does not match the dictionary, is smaller than `size` (enlarging is
// left to the engine), or its pixels could not be had.
QImage drawSingleImagePage(const SingleImagePage &page, QSize size);

} // namespace vlcnv::render

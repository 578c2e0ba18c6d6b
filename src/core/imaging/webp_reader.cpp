// WebP files through libwebp: lossy and lossless, transparency composed onto white, and of an
// animation its first frame on its canvas (what lies outside that frame is white), within the
// readers' limits on size and memory.

#include "core/imaging/image_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace imagefile::detail {
namespace {

// TImportFile::page keeps a reader's detail but turns its kind into Damaged, so on an import this
// sentence is what tells the user whether the coding, the content or the memory was at fault.
Failure refuse(FailureKind kind, const QString &why)
{
    return fail(kind, QStringLiteral("Image WebP illisible : %1").arg(why));
}

// Words the status of WebPDecode only; a header that WebPGetFeatures rejects gets its sentence in
// readWebp itself. A status without a case of its own counts as damage.
Failure explain(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return refuse(FailureKind::Damaged, QStringLiteral("le fichier est incomplet."));
    case VP8_STATUS_OUT_OF_MEMORY:
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante."));
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return refuse(FailureKind::Unsupported, QStringLiteral("ce type de codage n'est pas pris en charge."));
    default:
        break;
    }
    return refuse(FailureKind::Damaged, QStringLiteral("le fichier est endommagé."));
}

// Rows of RGBA (colours not multiplied by their alpha) laid onto white into the page's RGB rows.
void layOnWhite(const uchar *rgba, qsizetype stride, QImage &page)
{
    // The loops run over the page's size, not the source's, so the caller must supply at least
    // page.height() rows of page.width() pixels. Each row is found through its stride or scanLine
    // because the rows of an RGB888 QImage are padded to a multiple of 4 bytes.
    const int width = page.width();
    for (int y = 0; y < page.height(); ++y) {
        const uchar *s = rgba + qsizetype(y) * stride;
        uchar *d = page.scanLine(y);
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            const unsigned a = s[3];
            // Adding 127 rounds to the nearest value instead of down. With colour 100 and alpha
            // 128: 12800 + 32385 + 127 = 45312, and 45312 / 255 gives 177. Alpha 0 gives 255, and
            // alpha 255 leaves the colour unchanged.
            for (int c = 0; c < 3; ++c)
                d[c] = uchar((s[c] * a + 255u * (255u - a) + 127u) / 255u);
        }
    }
}

struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder *d) const { WebPAnimDecoderDelete(d); }
};

struct DemuxerDeleter {
    void operator()(WebPDemuxer *d) const { WebPDemuxDelete(d); }
};

// The first frame of an animation, drawn on its canvas by libwebp.
Outcome readFirstFrame(const QByteArray &data, QImage &page)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return refuse(FailureKind::Unavailable, QStringLiteral("la bibliothèque WebP ne convient pas."));
    // layOnWhite multiplies by alpha itself, so the canvas must hold colours that are not yet
    // multiplied.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // WebPData only points into the caller's bytes and the decoder goes on reading through it, so
    // `data` must outlive the decoder.
    const WebPData webp { reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()) };
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&webp, &options));
    if (!decoder)
        return refuse(FailureKind::Damaged, QStringLiteral("le fichier est endommagé."));
    WebPAnimInfo info;
    // The page was sized from the file's header and layOnWhite goes by the page's size; a smaller
    // canvas would be read past its end.
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || int(info.canvas_width) != page.width()
        || int(info.canvas_height) != page.height())
        return refuse(FailureKind::Damaged, QStringLiteral("le fichier est endommagé."));
    uint8_t *canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderHasMoreFrames(decoder.get()) || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
        return refuse(FailureKind::Damaged, QStringLiteral("sa première image est endommagée ou incomplète."));
    // The canvas belongs to the decoder and goes away with it, so it has to be composed before
    // this function returns.
    layOnWhite(canvas, qsizetype(info.canvas_width) * 4, page);
    return Done {};
}

} // namespace

// Parses the container without decoding pixels. A file the demuxer cannot parse counts as one
// page, which leaves the damage to be reported when that page is read.
int webpFrameCount(const QByteArray &data, int atMost)
{
    const WebPData webp { reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()) };
    const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(WebPDemux(&webp));
    if (!demuxer)
        return 1;
    // The inner qMax keeps the upper bound from falling below the lower one, as qBound requires:
    // 12 frames with atMost 5 give 5, and with atMost 0 give 1.
    return qBound(1, int(WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT)), qMax(1, atMost));
}

Result<Page> readWebp(const QByteArray &data, const Limits &limits)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const size_t size = size_t(data.size());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return refuse(FailureKind::Unavailable, QStringLiteral("la bibliothèque WebP ne convient pas."));
    const VP8StatusCode header = WebPGetFeatures(bytes, size, &config.input);
    if (header != VP8_STATUS_OK)
        return refuse(FailureKind::Damaged,
            header == VP8_STATUS_NOT_ENOUGH_DATA ? QStringLiteral("le fichier est incomplet.")
                                                 : QStringLiteral("son en-tête est invalide."));
    const WebPBitstreamFeatures &features = config.input;
    const qint64 width = features.width, height = features.height;
    if (width <= 0 || height <= 0)
        return refuse(
            FailureKind::Damaged, QStringLiteral("ses dimensions (%1 x %2) sont invalides.").arg(width).arg(height));
    // Besides the page's 3 bytes a pixel: 4 for the decoded pixels of a transparent page, 4 for
    // the lossless decoder's own copy of the page, 8 for the two canvases of an animation.
    const qint64 pixels = width * height;
    const bool lossless = features.format == 2;
    const qint64 workPerPixel = (features.has_alpha ? 4 : 0) + (lossless ? 4 : 0) + (features.has_animation ? 8 : 0);
    // A lossless page with transparency costs 3 + 4 + 4 = 11 bytes a pixel, so 11,000,000 bytes
    // for 1000 x 1000; an opaque lossy one costs only its 3. The test comes before the first
    // QImage, so that a header with huge dimensions is refused before pixel memory is taken.
    if (pixels > limits.maxPixels || pixels * (3 + workPerPixel) > limits.maxWorkBytes + limits.maxPixels * 3)
        return fail(FailureKind::TooLarge,
            QStringLiteral("Image WebP refusée : ses dimensions (%1 x %2 pixels) dépassent la taille admise.")
                .arg(width)
                .arg(height));
    Page page;
    QImage &image = page.image;
    image = QImage(int(width), int(height), QImage::Format_RGB888);
    if (image.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante."));
    // Animations are sorted out before transparency is looked at, because WebPDecode handles
    // single images only.
    if (features.has_animation) {
        if (Outcome drawn = readFirstFrame(data, image); !drawn)
            return drawn.failure();
    } else if (!features.has_alpha) {
        config.output.colorspace = MODE_RGB;
        // libwebp writes straight into the QImage's own pixels, which saves a second buffer and a
        // copy. The stride must be the padded one: a row 5 pixels wide holds 15 bytes but takes
        // 16.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = image.bits();
        config.output.u.RGBA.stride = int(image.bytesPerLine());
        config.output.u.RGBA.size = size_t(image.sizeInBytes());
        const VP8StatusCode status = WebPDecode(bytes, size, &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            return explain(status);
    } else {
        // RGB rows have no room for alpha, so the pixels pass through this 4-byte image, the one
        // counted for has_alpha in workPerPixel.
        QImage rgba(int(width), int(height), QImage::Format_RGBA8888);
        if (rgba.isNull())
            return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante."));
        config.output.colorspace = MODE_RGBA;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = rgba.bits();
        config.output.u.RGBA.stride = int(rgba.bytesPerLine());
        config.output.u.RGBA.size = size_t(rgba.sizeInBytes());
        const VP8StatusCode status = WebPDecode(bytes, size, &config);
        // Memory marked as external is left alone by this call, so the pixels are still there for
        // layOnWhite.
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            return explain(status);
        layOnWhite(rgba.constBits(), rgba.bytesPerLine(), image);
    }
    return page;
}

} // namespace imagefile::detail

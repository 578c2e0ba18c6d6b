// The WebP reader on files made here with libwebp's own encoder: lossless and lossy, with and
// without alpha, animated, forged and damaged.
#include "core/imaging/image_reader.h"

#include "support/processor_time.h"

#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <functional>

namespace {

// An RGBA picture of `width` x `height` whose pixels come from `colour(x, y)`.
QImage picture(int width, int height, const std::function<QRgb(int, int)> &colour)
{
    // Format_RGBA8888 fixes the byte order as R, G, B, A on every processor, which is what
    // libwebp's RGBA functions expect. A QRgb is one packed integer, so its channels are stored
    // one by one rather than copied whole.
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            uchar *p = image.scanLine(y) + 4 * x;
            p[0] = uchar(qRed(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qBlue(c));
            p[3] = uchar(qAlpha(c));
        }
    return image;
}

// Takes over a buffer allocated by libwebp: the bytes are copied first, then released with
// WebPFree(). A failed encoder returns size 0 and leaves the pointer null, which gives an empty
// array here.
QByteArray taken(uint8_t *bytes, size_t size)
{
    QByteArray data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    WebPFree(bytes);
    return data;
}

// Encodes with libwebp's default lossless settings, which may change the colour hidden under alpha
// 0. Exact comparisons still hold, because onWhite() turns such a pixel white whatever its colour.
QByteArray lossless(const QImage &rgba)
{
    uint8_t *out = nullptr;
    const size_t size
        = WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), &out);
    return taken(out, size);
}

QByteArray lossy(const QImage &rgba, float quality)
{
    uint8_t *out = nullptr;
    const size_t size
        = WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), quality, &out);
    return taken(out, size);
}

// An animation of the given frames, 100 ms each, losslessly coded.
QByteArray animation(const QList<QImage> &frames)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // The canvas takes the size of the first frame, so `frames` must not be empty.
    WebPAnimEncoder *encoder = WebPAnimEncoderNew(frames[0].width(), frames[0].height(), &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const QImage &frame : frames) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        // Set before the import so that the pixels go into the ARGB plane, the one lossless coding
        // works from, and not into YUV planes.
        pic.use_argb = 1;
        pic.width = frame.width();
        pic.height = frame.height();
        WebPPictureImportRGBA(&pic, frame.constBits(), int(frame.bytesPerLine()));
        WebPAnimEncoderAdd(encoder, &pic, timestamp, &config);
        WebPPictureFree(&pic);
        timestamp += 100;
    }
    // A null frame closes the animation: its timestamp is where the last frame ends. Two frames
    // start at 0 and 100, and this call at 200 gives the second its 100 ms.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData out;
    WebPDataInit(&out);
    WebPAnimEncoderAssemble(encoder, &out);
    WebPAnimEncoderDelete(encoder);
    // Copied before WebPDataClear() frees the assembled bytes, which belong to the caller and
    // outlive the encoder.
    const QByteArray data(reinterpret_cast<const char *>(out.bytes), qsizetype(out.size));
    WebPDataClear(&out);
    return data;
}

// The expected result of laying a colour on white, rounded to nearest by the 127. Red 255 at alpha
// 6 stays 255, while green 0 becomes (0 + 255 * 249 + 127) / 255 = 249. Alpha 255 returns the
// colour unchanged and alpha 0 gives 255.
QRgb onWhite(QRgb c)
{
    const int a = qAlpha(c);
    const auto lay = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(lay(qRed(c)), lay(qGreen(c)), lay(qBlue(c)));
}

// The opaque colour of a pixel of the page, as qRgb() gives it.
QRgb rgbAt(const imagefile::Page &page, int x, int y)
{
    // Forcing the alpha byte to 0xFF lets the result be compared directly with qRgb(), which sets
    // it too.
    return page.image.pixel(x, y) | 0xFF000000u;
}

// Reads page 0 in the format found from the content, so a damaged sample must keep enough of its
// signature to reach the WebP reader.
Result<imagefile::Page> readWebp(const QByteArray &data, const imagefile::Limits &limits = {})
{
    return imagefile::read(data, imagefile::detectFormat(data), 0, limits);
}

// The sentence of a refusal, for the checks' messages.
std::string why(const Result<imagefile::Page> &read)
{
    return read ? std::string("read") : std::string(failureKindName(read.kind())) + ": " + read.detail().toStdString();
}

} // namespace

TEST(WebpReader, IsFoundByItsContent)
{
    EXPECT_EQ(imagefile::detectFormat(lossless(picture(2, 2, [](int, int) { return qRgb(1, 2, 3); }))),
        imagefile::Format::WebP);
    // Another kind of RIFF file: the first four bytes alone must not be enough. The lengths are
    // given because these literals contain zero bytes, where a QByteArray built without a length
    // would stop.
    EXPECT_EQ(imagefile::detectFormat(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)), imagefile::Format::Unknown);
    // One byte short of the 12 that hold "RIFF", the size and "WEBP".
    EXPECT_EQ(imagefile::detectFormat(QByteArray("RIFF\x24\0\0\0WEB", 11)), imagefile::Format::Unknown);
    EXPECT_EQ(imagefile::formatName(imagefile::Format::WebP), QStringLiteral("WebP"));
}

// A lossless file gives its pixels exactly; its alpha, faint or half, lies on white.
TEST(WebpReader, LosslessIsReadPixelExactlyWithAlphaOnWhite)
{
    const auto opaque = [](int x, int y) { return qRgb(x * 40, y * 60, 255 - x * 30); };
    // The alphas cover both ends, 0 and 255, their near neighbours 1 and 6, and the middle. The
    // index (x + y) % 5 brings all five into each row of seven pixels.
    const QRgb alphas[] = { qRgba(255, 0, 0, 6), qRgba(200, 100, 50, 128), qRgba(0, 0, 255, 0), qRgba(10, 220, 30, 255),
        qRgba(90, 90, 90, 1) };
    const auto translucent = [&](int x, int y) { return alphas[(x + y) % 5]; };
    // Each lambda has a type of its own, so both are wrapped in std::function to give the braced
    // list a single element type.
    for (const auto &[name, colour] : { std::pair { "opaque", std::function<QRgb(int, int)>(opaque) },
             std::pair { "translucent", std::function<QRgb(int, int)>(translucent) } }) {
        SCOPED_TRACE(name);
        const QImage source = picture(7, 5, colour);
        const Result<imagefile::Page> read = readWebp(lossless(source));
        ASSERT_TRUE(read) << why(read);
        const imagefile::Page &page = *read;
        ASSERT_EQ(page.image.size(), QSize(7, 5));
        EXPECT_EQ(page.image.format(), QImage::Format_RGB888);
        EXPECT_TRUE(page.warning.isEmpty());
        // The reader reports 0 when the file records no resolution; choosing a default is left to
        // its caller.
        EXPECT_EQ(page.xDotsPerInch, 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(rgbAt(page, x, y), onWhite(colour(x, y))) << x << "," << y;
    }
    // Compared with a written-out colour, so this check does not depend on the arithmetic in
    // onWhite().
    const Result<imagefile::Page> faint
        = readWebp(lossless(picture(1, 1, [](int, int) { return qRgba(255, 0, 0, 6); })));
    ASSERT_TRUE(faint) << why(faint);
    EXPECT_EQ(rgbAt(*faint, 0, 0), qRgb(255, 249, 249));
}

// A lossy file is read as libwebp decodes it, near its source; its alpha lies on white.
TEST(WebpReader, LossyIsReadNearItsSource)
{
    const auto gradient = [](int x, int y) { return qRgb(x * 4, y * 4, 128); };
    const QImage source = picture(64, 48, gradient);
    const QByteArray file = lossy(source, 90);
    const Result<imagefile::Page> read = readWebp(file);
    ASSERT_TRUE(read) << why(read);
    const imagefile::Page &page = *read;
    ASSERT_EQ(page.image.size(), QSize(64, 48));
    int width = 0, height = 0;
    // libwebp's own decoding is the reference: the page must equal it exactly. Rows are packed, 3
    // * 64 bytes each, hence the index 3 * (y * 64 + x).
    uint8_t *decoded
        = WebPDecodeRGB(reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()), &width, &height);
    ASSERT_NE(decoded, nullptr);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uchar *d = decoded + 3 * (y * 64 + x);
            EXPECT_EQ(rgbAt(page, x, y), qRgb(d[0], d[1], d[2])) << x << "," << y;
            const QRgb got = rgbAt(page, x, y), want = gradient(x, y);
            // The largest error of any channel against the source. It is checked once after the
            // loop, as lossy coding moves pixels by small amounts.
            worst = std::max({ worst, std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                std::abs(qBlue(got) - qBlue(want)) });
        }
    // Reached even when a pixel differs, since the EXPECT checks in the loop do not leave the test
    // as an ASSERT would.
    WebPFree(decoded);
    EXPECT_LE(worst, 12);

    // Blue at half alpha on white is a light blue.
    const Result<imagefile::Page> halfBlue
        = readWebp(lossy(picture(16, 16, [](int, int) { return qRgba(0, 0, 255, 128); }), 90));
    ASSERT_TRUE(halfBlue) << why(halfBlue);
    const QRgb blue = rgbAt(*halfBlue, 8, 8);
    // The exact mix is (255 * 127 + 127) / 255 = 127 for red and green, and 255 for blue. The
    // margin of 8 allows for lossy coding.
    EXPECT_NEAR(qRed(blue), 127, 8);
    EXPECT_NEAR(qGreen(blue), 127, 8);
    EXPECT_NEAR(qBlue(blue), 255, 8);
}

// The first frame of an animation on its canvas, what it leaves transparent white; the frames
// are counted, and only the first can be read, as with an animated GIF.
TEST(WebpReader, AnimationGivesItsFirstFrame)
{
    // Columns 0 to 2 are red and 3 to 5 fully transparent, so pixel (5, 3) must come out white and
    // not the blue of the second frame.
    const QImage first = picture(6, 4, [](int x, int) { return x < 3 ? qRgb(200, 0, 0) : qRgba(0, 0, 0, 0); });
    const QImage second = picture(6, 4, [](int, int) { return qRgb(0, 0, 200); });
    const QByteArray file = animation({ first, second });
    EXPECT_EQ(imagefile::pageCount(file, imagefile::Format::WebP), 2);
    const Result<imagefile::Page> page = readWebp(file);
    ASSERT_TRUE(page) << why(page);
    ASSERT_EQ(page->image.size(), QSize(6, 4));
    EXPECT_EQ(rgbAt(*page, 0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(rgbAt(*page, 5, 3), qRgb(255, 255, 255));
    // Index 1 lies within the count of 2, yet it is refused: pageCount() tells how many frames
    // there are, not how many can be read.
    const Result<imagefile::Page> next = imagefile::read(file, imagefile::Format::WebP, 1);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.kind(), FailureKind::Unsupported);
    EXPECT_EQ(next.detail(), QStringLiteral("Seule la première image d'un fichier WebP peut être lue."));
}

// A header asking for more pixels or more memory than the limits is refused before any pixel
// is decoded.
TEST(WebpReader, OversizedPagesAreRefusedBeforeDecoding)
{
    // A lossless header for 16384 x 16384 pixels and nothing after it.
    QByteArray forged("RIFF\0\0\0\0WEBPVP8L\x05\0\0\0\x2f\xff\xff\xff\x0f\0", 26);
    // The RIFF size counts what follows the first 8 bytes: 26 - 8 = 18, which fits in the lowest
    // byte of the field. The last byte of the literal pads the 5-byte chunk to an even length.
    forged[4] = char(forged.size() - 8);
    const testenv::ProcessorTimer timer;
    const Result<imagefile::Page> huge = readWebp(forged);
    // Decoding 268 million pixels would take far longer, so the low processor time shows that the
    // header alone decided.
    EXPECT_LT(timer.elapsedMs(), 100);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.kind(), FailureKind::TooLarge);
    EXPECT_EQ(huge.detail(),
        QStringLiteral("Image WebP refusée : ses dimensions (16384 x 16384 pixels) dépassent la taille admise."));

    const QByteArray file = lossless(picture(100, 100, [](int x, int y) { return qRgba(x, y, 0, 128); }));
    imagefile::Limits pixels;
    // One less than the 100 x 100 pixels of the file.
    pixels.maxPixels = 9999;
    const Result<imagefile::Page> tooManyPixels = readWebp(file, pixels);
    ASSERT_FALSE(tooManyPixels);
    EXPECT_EQ(tooManyPixels.kind(), FailureKind::TooLarge);
    EXPECT_TRUE(tooManyPixels.detail().startsWith(QStringLiteral("Image WebP refusée"))) << why(tooManyPixels);
    // 100 x 100 pixels of lossless alpha need 11 bytes each: the page, the decoded pixels and
    // the decoder's own copy.
    imagefile::Limits memory;
    // Exactly the pixel count of the file, which is accepted, so that only the memory limit can
    // refuse it.
    memory.maxPixels = 10000;
    memory.maxWorkBytes = 100 * 100 * 8 - 1;
    const Result<imagefile::Page> tooMuchMemory = readWebp(file, memory);
    ASSERT_FALSE(tooMuchMemory);
    EXPECT_EQ(tooMuchMemory.kind(), FailureKind::TooLarge);
    EXPECT_TRUE(tooMuchMemory.detail().startsWith(QStringLiteral("Image WebP refusée"))) << why(tooMuchMemory);
    memory.maxWorkBytes += 1;
    const Result<imagefile::Page> fits = readWebp(file, memory);
    EXPECT_TRUE(fits) << why(fits);
}

TEST(WebpReader, DamagedFilesAreRefusedWithAFrenchMessage)
{
    const QByteArray good = lossy(picture(64, 64, [](int x, int y) { return qRgb(x * 4, y * 4, (x * y) % 256); }), 80);
    QByteArray badHeader = good;
    // Offset 12 is the name of the first chunk, just after the 12-byte signature, so the file is
    // still recognised as WebP.
    badHeader[12] = 'X'; // "VP8 " becomes "XP8 "
    QByteArray badData = good;
    // The first 40 bytes keep the RIFF, chunk and frame headers, and the length is unchanged. The
    // size fields therefore still agree and the damage shows only in the coded data.
    for (int i = 40; i < badData.size(); ++i)
        badData[i] = char(0xFF);
    // All four are Damaged, but the sentence depends on the cause: missing bytes, an unknown chunk
    // name, or coded data that does not decode. A file ending right after its signature counts as
    // incomplete, not as having an invalid header.
    const struct {
        const char *name;
        QByteArray data;
        QString message;
    } cases[] = {
        { "cut in half", good.left(good.size() / 2),
            QStringLiteral("Image WebP illisible : le fichier est incomplet.") },
        { "header damaged", badHeader, QStringLiteral("Image WebP illisible : son en-tête est invalide.") },
        { "data damaged", badData, QStringLiteral("Image WebP illisible : le fichier est endommagé.") },
        { "only the signature", good.left(12), QStringLiteral("Image WebP illisible : le fichier est incomplet.") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<imagefile::Page> read = readWebp(c.data);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.kind(), FailureKind::Damaged);
        EXPECT_EQ(read.detail(), c.message);
    }
}

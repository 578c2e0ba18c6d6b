/*
 * Checks how image files are imported: which reader a name selects, what pixels, resolution and
 * bitmap flag come back, and how a refusal is worded. Most tests build a small image, encode it in
 * memory with Qt, sometimes overwrite header bytes at fixed offsets, write the result to a
 * temporary directory and pass its path to ImageFileLoader::load(). The outcome is tested for
 * success before its value is taken. Files of several pages go through TImportFile instead, which
 * is opened first, then asked for its page count and for pages by index.
 */
#include "core/import/image_file_loader.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include "core/imaging/multipage_tiff.h"

#include <gtest/gtest.h>

// Lets GoogleTest print a QString as text when a check fails. It is found by argument-dependent
// lookup, so it has to stay in QString's own global namespace; inside the unnamed namespace below
// it would not be found.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// QImage stores its resolution in whole dots per metre. 300 dpi becomes 11811.02, stored as 11811,
// and dividing back gives 299.9994, so values must be rounded in both directions.
constexpr double kInchesPerMetre = 39.370078740157;

// A 40 x 30 white image with ten marked pixels in its top row. On a 1-bit image setPixel() takes a
// colour table index, on a true-colour one an RGB value, hence the choice inside the loop.
QImage page(QImage::Format format, int dpi)
{
    QImage image(40, 30, format);
    image.fill(Qt::white);
    for (int x = 0; x < 10; ++x)
        image.setPixel(x, 0, format == QImage::Format_Mono ? 1u : qRgb(200, 20, 20));
    image.setDotsPerMeterX(qRound(dpi * kInchesPerMetre));
    image.setDotsPerMeterY(qRound(dpi * kInchesPerMetre));
    return image;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// save the test goes on with whatever bytes were written.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// GoogleTest creates a new fixture for each test, so each has its own directory, removed with its
// files when the fixture is destroyed.
class ImageFileLoaderTest : public ::testing::Test
{
protected:
    // The file is closed, and its buffered bytes flushed, when `f` goes out of scope, so the
    // returned path can be loaded at once.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(ImageFileLoaderTest, ReaderIsChosenByExtensionWithoutRegardToCase)
{
    // These names are never written to disk: the choice rests on the name alone. The last case has
    // dots in a directory and in the base name, and only the final ".png" counts. A name without a
    // dot gives an empty extension and no reader.
    const struct {
        const char *name;
        TImportReader reader;
        const char *ext;
    } cases[] = {
        { "scan.jpeg", TImportReader::Jpeg, ".JPEG" },
        { "SCAN.JPEG", TImportReader::Jpeg, ".JPEG" },
        { "a.Jpg", TImportReader::Jpeg, ".JPG" },
        { "b.bmp", TImportReader::Bitmap, ".BMP" },
        { "c.PNG", TImportReader::Png, ".PNG" },
        { "photo.gif", TImportReader::None, ".GIF" },
        { "d.tiff", TImportReader::Tiff, ".TIFF" },
        { "e.TIF", TImportReader::Tiff, ".TIF" },
        { "photo.webp", TImportReader::WebP, ".WEBP" },
        { "sans_extension", TImportReader::None, "" },
        { "/x.y/archive.tar.png", TImportReader::Png, ".PNG" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageFileLoader::readerFor(QString::fromUtf8(c.name)), c.reader);
        EXPECT_EQ(ImageFileLoader::upperExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.ext));
    }
}

TEST_F(ImageFileLoaderTest, JpegInEitherCaseLoadsAsTrueColourKeepingItsResolution)
{
    const QByteArray jpeg = encode(page(QImage::Format_RGB32, 300), "JPEG");
    for (const char *name : { "scan.jpeg", "SCAN.JPEG" }) {
        SCOPED_TRACE(name);
        TImportedImage loaded;
        // The same bytes are loaded under both names, so a difference could only come from the
        // case of the extension.
        auto result = ImageFileLoader::load(write(QString::fromUtf8(name), jpeg));
        ASSERT_TRUE(result) << result.detail().toStdString();
        loaded = std::move(result).value();
        EXPECT_EQ(loaded.image.size(), QSize(40, 30));
        EXPECT_EQ(loaded.image.format(), QImage::Format_RGB888);
        EXPECT_EQ(loaded.xDotsPerInch, 300);
        EXPECT_EQ(loaded.yDotsPerInch, 300);
        EXPECT_FALSE(loaded.isBitmap);
    }
}

TEST_F(ImageFileLoaderTest, ResolutionIsTheFilesOrNinetySixWhenItRecordsNone)
{
    // JPEG whose JFIF header gives only an aspect ratio (units 0, density 1:1).
    QByteArray noUnits = encode(page(QImage::Format_RGB32, 300), "JPEG");
    // Makes sure the JFIF header is where the next lines patch it: the identifier, with its
    // closing zero, at offset 6, the units at 13 and the two densities from 14.
    ASSERT_EQ(noUnits.mid(6, 5), QByteArray("JFIF\0", 5));
    noUnits[13] = 0;
    // Each density is a 16-bit number with its high byte first, so 0, 1 means 1.
    noUnits[14] = 0, noUnits[15] = 1, noUnits[16] = 0, noUnits[17] = 1;

    // BMP whose pixels-per-metre fields are 0.
    QByteArray bmpNone = encode(page(QImage::Format_RGB32, 300), "BMP");
    // Two 4-byte fields, horizontal at 38 and vertical at 42, so bytes 38 to 45 are cleared.
    for (int i = 38; i < 46; ++i)
        bmpNone[i] = 0;

    const struct {
        const char *name;
        QByteArray bytes;
        int dpi;
        bool bitmap;
    } cases[] = {
        { "pHYs.png", encode(page(QImage::Format_RGB32, 200), "PNG"), 200, false },
        { "ppm.bmp", encode(page(QImage::Format_RGB32, 600), "BMP"), 600, true },
        { "units0.jpg", noUnits, 96, false },
        { "ppm0.bmp", bmpNone, 96, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TImportedImage loaded;
        auto result = ImageFileLoader::load(write(QString::fromUtf8(c.name), c.bytes));
        ASSERT_TRUE(result) << result.detail().toStdString();
        loaded = std::move(result).value();
        EXPECT_EQ(loaded.xDotsPerInch, c.dpi);
        EXPECT_EQ(loaded.yDotsPerInch, c.dpi);
        EXPECT_EQ(loaded.isBitmap, c.bitmap);
        // The image itself must carry the resolution reported beside it, including the default: 96
        // dpi is stored as 3780 dots per metre and rounds back to 96.
        EXPECT_EQ(qRound(loaded.image.dotsPerMeterX() / kInchesPerMetre), c.dpi);
    }
}

TEST_F(ImageFileLoaderTest, BitmapKeepsItsPixelFormatAndPngTransparencyLiesOnWhite)
{
    const auto mono
        = ImageFileLoader::load(write(QStringLiteral("mono.bmp"), encode(page(QImage::Format_Mono, 200), "BMP")));
    ASSERT_TRUE(mono);
    // The 1-bit image stays 1-bit, whereas JPEG, PNG and WebP files come back as RGB888 in these
    // tests.
    EXPECT_EQ(mono->image.depth(), 1);

    QImage transparent(20, 10, QImage::Format_ARGB32);
    // Qt::transparent is black with alpha 0. If the alpha were simply dropped, pixel (0, 0) would
    // be black, so expecting white proves the blending; the opaque black pixel must stay black.
    transparent.fill(Qt::transparent);
    transparent.setPixel(3, 3, qRgba(0, 0, 0, 255));
    const auto png = ImageFileLoader::load(write(QStringLiteral("logo.png"), encode(transparent, "PNG")));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->image.format(), QImage::Format_RGB888);
    EXPECT_EQ(png->image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(png->image.pixel(3, 3), qRgb(0, 0, 0));
}

// A WebP file (here lossless, from Qt's own writer at quality 100) is imported as true colour,
// what is transparent lying on white, at 96 dpi as it records no resolution.
TEST_F(ImageFileLoaderTest, WebpLoadsAsTrueColourWithItsTransparencyOnWhite)
{
    QImage transparent(20, 10, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    transparent.setPixel(3, 3, qRgba(200, 20, 20, 255));
    QByteArray webp;
    QBuffer buffer(&webp);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(100);
    // Needs Qt's WebP plug-in. Without it the write fails, and the writer's error text tells that
    // apart from a loader failure.
    ASSERT_TRUE(writer.write(transparent)) << writer.errorString().toStdString();
    TImportedImage loaded;
    auto result = ImageFileLoader::load(write(QStringLiteral("Photo.WebP"), webp));
    ASSERT_TRUE(result) << result.detail().toStdString();
    loaded = std::move(result).value();
    EXPECT_EQ(loaded.image.format(), QImage::Format_RGB888);
    EXPECT_EQ(loaded.image.size(), QSize(20, 10));
    EXPECT_EQ(loaded.image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(loaded.image.pixel(3, 3), qRgb(200, 20, 20));
    EXPECT_EQ(loaded.xDotsPerInch, 96);
    EXPECT_FALSE(loaded.isBitmap);
}

TEST_F(ImageFileLoaderTest, UnsupportedUnreadableAndOversizedFilesSayWhy)
{
    // A BMP header announcing 40000 x 40000 pixels: refused before any pixel memory is taken.
    QByteArray forged = encode(page(QImage::Format_RGB32, 96), "BMP");
    const qint32 side = 40000;
    // Width is at offset 18 and height at 22, each 4 bytes. They are copied in the processor's
    // byte order, which matches the file's on little-endian machines.
    std::memcpy(forged.data() + 18, &side, 4);
    std::memcpy(forged.data() + 22, &side, 4);

    // The extension picks the reader and the content is judged afterwards: text named .PNG and an
    // empty .jpg are Damaged, while .gif has no reader and is Unsupported, with only the extension
    // as its detail.
    const struct {
        const char *name;
        QByteArray bytes;
        FailureKind kind;
        QString detail; // empty: the reader's own sentence, not checked word for word
    } cases[] = {
        { "photo.gif", QByteArray("GIF89a"), FailureKind::Unsupported, QStringLiteral(".GIF") },
        { "notes.PNG", QByteArray("Ceci est un simple fichier texte.\n"), FailureKind::Damaged, {} },
        { "vide.jpg", QByteArray(), FailureKind::Damaged, {} },
        { "forged.bmp", forged, FailureKind::Damaged, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = ImageFileLoader::load(write(QString::fromUtf8(c.name), c.bytes));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.kind(), c.kind) << failureKindName(loaded.kind());
        // More than 5 characters rules out a bare extension such as ".JPEG", which is what an
        // unsupported type returns.
        if (c.detail.isEmpty())
            EXPECT_GT(loaded.detail().size(), 5) << loaded.detail().toStdString();
        else
            EXPECT_EQ(loaded.detail(), c.detail);
    }
    // This file is never created: one that does not exist is reported as AccessDenied.
    const auto missing = ImageFileLoader::load(m_dir.filePath(QStringLiteral("absent.png")));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.kind(), FailureKind::AccessDenied);
}

TEST_F(ImageFileLoaderTest, MultiPageTiffGivesEachPageInOrderKeepingItsGreysAndResolution)
{
    const QString path = m_dir.filePath(QStringLiteral("trois pages.tif"));
    // Each page is one pixel larger than the one before in both directions, so a page returned out
    // of order shows in its size.
    ASSERT_TRUE(testimg::writeMultiPageTiff(path, { QSize(30, 20), QSize(31, 21), QSize(32, 22) }));
    ImageFileLoader::TImportFile file;
    const Outcome opened = file.open(path);
    ASSERT_TRUE(opened) << opened.detail().toStdString();
    ASSERT_EQ(file.pages(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto page = file.page(i);
        ASSERT_TRUE(page) << page.detail().toStdString();
        EXPECT_EQ(page->image.size(), QSize(30 + i, 20 + i));
        EXPECT_EQ(page->image.format(), QImage::Format_Grayscale8);
        // The expected greys are 40, 80 and 120, a second mark of the page order. For equal
        // channels qGray() returns the channel value itself.
        EXPECT_EQ(qGray(page->image.pixel(5, 5)), 40 * (i + 1));
        EXPECT_EQ(page->xDotsPerInch, 200);
        EXPECT_FALSE(page->isBitmap);
    }
    // Index 3 is one past the last page and must give a failure with a message.
    const auto none = file.page(3);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.kind(), FailureKind::Damaged);
    EXPECT_TRUE(none.detail().startsWith(QStringLiteral("Image TIFF illisible"))) << none.detail().toStdString();
}

TEST(ImageImportFilters, DialogAndLoaderFilters)
{
    // Labels and patterns alternate, and each, the last included, ends with a bar. GIF is listed
    // although readerFor() finds no reader for it, so a GIF can be chosen and is then refused on
    // loading.
    EXPECT_EQ(ImageFileLoader::importDialogFilter(),
        QStringLiteral("Tous les fichiers (*.*)|*.*|Images JPEG (*.JPG)|*.JPG|Images Bitmap (*.BMP)|*.BMP|"
                       "Images PNG (*.PNG)|*.PNG|Images GIF (*.GIF)|*.GIF|Images TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|"
                       "Images WebP (*.WEBP)|*.WEBP|"));
    // Differs from the dialog's filter in its first label and in placing bitmaps before JPEG, so a
    // change to the list of formats has to be made in both strings.
    EXPECT_EQ(ImageFileLoader::defaultLoaderFilter(),
        QStringLiteral("Tous les fichiers|*.*|Images bitmap (*.BMP)|*.BMP|Images JPEG (*.JPG)|*.JPG|"
                       "Images PNG (*.PNG)|*.PNG|Images GIF (*.GIF)|*.GIF|Images TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|"
                       "Images WebP (*.WEBP)|*.WEBP|"));
}

} // namespace

/*
 * Runs the command-line program on small files and checks what its user would see: the exit code,
 * the printed text and the files written. The fixture fills a temporary folder with two pictures
 * and a text file posing as a picture, and the program is run in that folder so that bare file
 * names reach them. Inside a test the commands build on one another, a document written by topdf
 * being read back by info, extract or render. Their order therefore matters, and steps that later
 * ones depend on are asserted so that a failure ends the test there.
 */
#include "core/imaging/jpeg_codec.h"
#include "core/imaging/multipage_tiff.h"
#include "core/pdf/pdf_parser.h"
#include "support/cli_run.h"
#include "support/required_parts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <webp/encode.h>

namespace {

CliRun cli(const QStringList &args, const QString &folder)
{
    return runCli(QStringLiteral(VL_CLI_PATH), args, folder);
}

// GoogleTest builds a new fixture object for each test, so a test starts with its own empty folder
// and may reuse names such as doc.pdf without meeting another test's files.
class Cli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can count on the
        // input files being there.
        ASSERT_TRUE(dir.isValid());
        // The left half has red 220 and the right half red 20, with blue 90 throughout. Later
        // tests look at one pixel well inside each half to tell whether a picture was turned,
        // mirrored or lost its colours.
        QImage colour(300, 200, QImage::Format_RGB888);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                colour.setPixel(x, y, qRgb(x < 150 ? 220 : 20, y % 256, 90));
        // QImage keeps whole dots per metre: 150 / 0.0254 = 5905.5 is stored as 5906, which comes
        // back as 150.01 and rounds to 150 dpi. At that resolution 300 x 200 pixels are 2 x 1.33
        // inches, the 144 x 96 points expected of the PDF pages.
        colour.setDotsPerMeterX(qRound(150 / 0.0254));
        colour.setDotsPerMeterY(qRound(150 / 0.0254));
        ASSERT_TRUE(colour.save(path("colour.png")));
        QImage grey(100, 50, QImage::Format_Grayscale8);
        grey.fill(128);
        ASSERT_TRUE(grey.save(path("grey.bmp")));
        // The name says PNG but the content is plain text, so reading it has to fail on the
        // content.
        QFile notImage(path("notes.png"));
        ASSERT_TRUE(notImage.open(QIODevice::WriteOnly));
        notImage.write("this is text");
    }
    // Gives the full path for the test's own reading and writing; the program itself is mostly
    // given the bare name.
    QString path(const QString &name) const { return dir.filePath(name); }
    CliRun run(const QStringList &args) const { return cli(args, dir.path()); }

    QTemporaryDir dir;
};

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison of
// two results means something only when one of the files is known to have content.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One document is carried through four commands: written with two pages, extended by a third,
// described, then read back from its last page.
TEST_F(Cli, PdfCommandsMainPaths)
{
    CliRun r = run({ "topdf", "colour.png", "grey.bmp", "-o", "doc.pdf" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "doc.pdf : 2 page(s) écrite(s).\n");

    r = run({ "append", "doc.pdf", "colour.png" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    r = run({ "info", "doc.pdf" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The whole text is compared, so a change of wording or rounding shows here. Page 2 comes from
    // 100 x 50 pixels at 96 dpi: 100 * 72 / 96 = 75 points, and 50 * 72 / 96 = 37.5, printed as
    // 38. Page 3, the appended one, must match page 1.
    EXPECT_EQ(r.out,
        "Fichier : doc.pdf\n"
        "Version PDF : 1.3\n"
        "Pages : 3\n"
        "Page 1 : image 300 x 200 pixels, /DeviceRGB, 8 bits, filtre /DCTDecode, page 144 x 96 points\n"
        "Page 2 : image 100 x 50 pixels, /DeviceGray, 8 bits, filtre /DCTDecode, page 75 x 38 points\n"
        "Page 3 : image 300 x 200 pixels, /DeviceRGB, 8 bits, filtre /DCTDecode, page 144 x 96 points\n");

    // Pages are numbered from 1, so 3 is the page that append added.
    r = run({ "extract", "doc.pdf", "3", "-o", "page3.png" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage page3(path("page3.png"));
    EXPECT_EQ(page3.size(), QSize(300, 200));
    EXPECT_EQ(qRound(page3.dotsPerMeterX() * 0.0254), 150);
    // The page went through lossy JPEG, so the limits leave room around the original 220 and 20.
    // Columns 10 and 290 are far from the colour edge at 150.
    EXPECT_GT(qRed(page3.pixel(10, 100)), 180);
    EXPECT_LT(qRed(page3.pixel(290, 100)), 60);
}

TEST_F(Cli, ImageCommandsMainPaths)
{
    CliRun r = run({ "convert", "colour.png", "-o", "colour.tif" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QImage(path("colour.tif")).size(), QSize(300, 200));

    // The target size is taken as given, without keeping proportions: the quarter turn makes 300 x
    // 200 into 200 x 300, and the resize then gives exactly 50 x 30.
    r = run({ "transform", "colour.png", "rotate90", "flip-h", "grey", "resize=50x30", "-o", "t.png" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage t(path("t.png"));
    EXPECT_EQ(t.size(), QSize(50, 30));
    EXPECT_TRUE(t.isGrayscale());

    // Rotating clockwise then mirroring left to right puts the original's left half on top.
    r = run({ "transform", "colour.png", "rotate90", "flip-h", "-o", "r.png" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage rotated(path("r.png"));
    EXPECT_EQ(rotated.size(), QSize(200, 300));
    // A clockwise turn takes (x, y) to (199 - y, x) and the mirror then gives (y, x). Pixel (100,
    // 10) therefore comes from (10, 100) in the red half, and (100, 290) from (290, 100) in the
    // other. A turn the other way would swap the two.
    EXPECT_GT(qRed(rotated.pixel(100, 10)), 180);
    EXPECT_LT(qRed(rotated.pixel(100, 290)), 60);
}

TEST_F(Cli, RefusalsAndErrorsHaveTheirExitCodes)
{
    // This copy serves below as a file that is no PDF, and must still equal its source after
    // append has refused it.
    QFile::copy(path("colour.png"), path("keep.png"));
    // In this table code 1 goes with a request that is wrong in itself, such as an unknown
    // command, option, operation or output type, and code 2 with an input file that is missing or
    // unreadable. The message is only the expected beginning of the error text; an empty one means
    // that the usage text is expected on standard output instead. The extract case names a doc.pdf
    // that does not exist yet, so its result also shows that the page number is checked before the
    // file.
    const struct {
        QStringList args;
        int code;
        QString message;
    } cases[] = {
        { {}, 1, "" },
        { { "frobnicate" }, 1, "vellumio-cli : commande inconnue : frobnicate" },
        { { "topdf", "colour.png" }, 1, "vellumio-cli : topdf attend" },
        { { "topdf", "colour.png", "-x", "-o", "a.pdf" }, 1, "vellumio-cli : option inconnue : -x" },
        { { "topdf", "colour.png", "missing.png", "-o", "a.pdf" }, 2,
            "vellumio-cli : le fichier « missing.png » n'existe pas." },
        { { "topdf", "notes.png", "-o", "a.pdf" }, 2, "vellumio-cli : impossible de lire l'image « notes.png »" },
        { { "append", "missing.pdf", "colour.png" }, 2, "vellumio-cli : Impossible d'ouvrir le fichier" },
        { { "append", "keep.png", "colour.png" }, 2,
            "vellumio-cli : Le document PDF n'a pas pu être lu : Invalid PDF stream: header not found !" },
        { { "info", "keep.png" }, 2,
            "vellumio-cli : Le document PDF n'a pas pu être lu : Invalid PDF stream: header not found !" },
        { { "extract", "doc.pdf", "zero", "-o", "x.png" }, 1, "vellumio-cli : numéro de page incorrect : zero" },
        { { "convert", "colour.png", "-o", "x.gif" }, 1, "vellumio-cli : " },
        { { "transform", "colour.png", "spin", "-o", "x.png" }, 1, "vellumio-cli : opération inconnue : spin" },
        { { "transform", "colour.png", "resize=100000x100000", "-o", "x.png" }, 1,
            "vellumio-cli : taille de redimensionnement refusée" },
    };
    for (const auto &c : cases) {
        // Names the arguments in any failure message, since the cases share the same checks.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        if (c.message.isEmpty())
            EXPECT_TRUE(r.out.startsWith("Utilisation : vellumio-cli COMMANDE")) << r.out.toStdString();
        else
            EXPECT_TRUE(r.err.startsWith(c.message)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("a.pdf"))) << "a failed topdf leaves no file";
    // colour.png has content, so a keep.png that had vanished would also fail this comparison.
    EXPECT_EQ(bytes(path("keep.png")), bytes(path("colour.png")));

    ASSERT_EQ(run({ "topdf", "colour.png", "-o", "doc.pdf" }).code, 0);
    // The number is well formed but past the end of a one-page document. For extract this is exit
    // code 1, whereas render answers 2 in the same situation.
    const CliRun beyond = run({ "extract", "doc.pdf", "2", "-o", "x.png" });
    EXPECT_EQ(beyond.code, 1);
    EXPECT_EQ(beyond.err, "vellumio-cli : la page 2 n'existe pas : le document en compte 1.\n");
}

TEST_F(Cli, DamagedImagesAreRefusedInFrenchWithNoLibraryTextOnTheTerminal)
{
    const QString corpus = QStringLiteral(VL_CORPUS_DIR "/images/");
    VL_NEED_CORPUS(QDir(corpus).exists()) << "no public test files at " << corpus.toStdString();
    QFile::copy(corpus + "pillow-Tests_images_hopper.jpg", path("hopper.jpg"));
    QFile cut(path("cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The first 3000 bytes keep the JPEG's beginning and lose its end, which gives an image that
    // can still be decoded in part.
    cut.write(bytes(path("hopper.jpg")).left(3000));
    // Closing writes out what QFile still buffers; the program is a reader of its own and must
    // find all 3000 bytes.
    cut.close();
    // The last two cases succeed with a notice: an incomplete JPEG is still converted, and convert
    // takes the first page of a TIFF and says so. The corpus files are given by full path because
    // the program runs in the temporary folder.
    const struct {
        QString file;
        int code;
        QString message;
    } cases[] = {
        { corpus + "contrib_testpngs_crashers_huge_tEXt_chunk.png", 2, "Image PNG illisible" },
        { corpus + "png-contrib_testpngs_badpal_test-palette-8.png", 2, "Image PNG illisible" },
        { corpus + "dct_bomb_c633d7a6.jpg", 2, "Image JPEG refusée" },
        { corpus + "tests_bad_bmp_Bad_unusual_extend_buffer_usage.bmp", 2, "Image BMP illisible" },
        { corpus + "pillow-Tests_images_crash-1152ec2d1a1a71395b6f2ce6721c38924d025bf3.tif", 2, "Image TIFF" },
        { path("cut.jpg"), 0, "L'image est incomplète : la fin du fichier manque." },
        { corpus + "Tests_images_g4-multi.tiff", 0, "contient 3 images ; seule la première est lue." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const CliRun r = run({ "convert", c.file, "-o", "out.png" });
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Text that a library printed straight to the terminal would lack the program's prefix, so
        // each line that is not empty is checked, not just the first.
        for (const QString &line : r.err.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith("vellumio-cli : ")) << line.toStdString();
        // The search respects case, which is why both spellings of the last word are listed.
        for (const char *english : { "libpng", "libtiff", "qt.gui", "Warning", "Error", "error" })
            EXPECT_FALSE(r.err.contains(QLatin1String(english))) << r.err.toStdString();
    }
}

// The names are listed by hand, so a new command is covered only once it is added here.
TEST_F(Cli, EveryCommandHasHelp)
{
    const CliRun all = run({ "--help" });
    ASSERT_EQ(all.code, 0);
    for (const char *name :
        { "topdf", "append", "info", "extract", "convert", "transform", "render", "devices", "scan" }) {
        SCOPED_TRACE(name);
        // The two spaces before and the one after make the search match an entry in the command
        // list, such as "  info ", rather than the same word inside a sentence.
        EXPECT_TRUE(all.out.contains(QStringLiteral("  %1 ").arg(QLatin1String(name))));
        const CliRun one = run({ name, "--help" });
        EXPECT_EQ(one.code, 0);
        EXPECT_TRUE(one.out.startsWith(QStringLiteral("Utilisation : vellumio-cli %1").arg(QLatin1String(name))));
    }
}

TEST_F(Cli, RenderGoesThroughTheConversionLibraryAt120Dpi)
{
    // A JPEG recording no resolution is taken at 96 dpi: 480 x 360 pixels make a 360 x 270 point page.
    QImage plain(480, 360, QImage::Format_RGB888);
    plain.fill(QColor(250, 250, 250));
    const Result<QByteArray> encoded = jpeg::encode(plain);
    ASSERT_TRUE(encoded);
    const QByteArray &jpegBytes = *encoded;
    QFile jpegFile(path("plain.jpg"));
    ASSERT_TRUE(jpegFile.open(QIODevice::WriteOnly));
    jpegFile.write(jpegBytes);
    jpegFile.close();

    // The two pages differ in size, so rendering page 2 by mistake from page 1 would show in the
    // dimensions.
    ASSERT_EQ(run({ "topdf", "plain.jpg", "colour.png", "-o", "two.pdf" }).code, 0);
    const CliRun info = run({ "info", "two.pdf" });
    EXPECT_TRUE(info.out.contains("page 360 x 270 points")) << info.out.toStdString();

    // Page 2 is 144 x 96 points: 240 x 160 pixels at 120 dpi, left half red.
    CliRun r = run({ "render", "two.pdf", "2", "-o", "p2.png" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage p2(path("p2.png"));
    EXPECT_EQ(p2.size(), QSize(240, 160));
    // 120 dpi is 4724.4 dots per metre, stored as a whole number; rounding after the conversion
    // back hides that loss.
    EXPECT_EQ(qRound(p2.dotsPerMeterX() * 0.0254), 120);
    EXPECT_GT(qRed(p2.pixel(20, 80)), 180);
    EXPECT_LT(qRed(p2.pixel(220, 80)), 60);

    // A page past the end gives code 2 and must leave no file, while page 0, which no document can
    // have, gives code 1 below.
    r = run({ "render", "two.pdf", "3", "-o", "p3.png" });
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("ne comprend que 2 pages")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("p3.png")));
    r = run({ "render", "colour.png", "1", "-o", "p.png" });
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(run({ "render", "two.pdf", "0", "-o", "p.png" }).code, 1);
}

// JPEG files go into the document byte for byte (grey, RGB, and CMYK from another program);
// other images are encoded as before. The CMYK page reads back with its colours.
TEST_F(Cli, TopdfCarriesJpegFilesUnchanged)
{
    QImage grey(160, 120, QImage::Format_Grayscale8);
    grey.fill(70);
    // At 200 dpi the 160 x 120 pixels measure 57.6 x 43.2 points, which info prints as 58 x 43.
    grey.setDotsPerMeterX(qRound(200 / 0.0254));
    grey.setDotsPerMeterY(qRound(200 / 0.0254));
    ASSERT_TRUE(grey.save(path("grey.jpg"), "JPEG", 90));
    QImage colour(path("colour.png"));
    ASSERT_TRUE(colour.save(path("colour.jpg"), "JPEG", 90));
    QProcess convert;
    // ImageMagick's convert command has to be on the path. waitForFinished is false when the
    // program cannot start, so the exit code is read only after a real run.
    convert.start(QStringLiteral("convert"),
        { path("colour.png"), QStringLiteral("-colorspace"), QStringLiteral("CMYK"), path("cmyk.jpg") });
    ASSERT_TRUE(convert.waitForFinished(30000) && convert.exitCode() == 0);

    const CliRun r = run({ "topdf", "grey.jpg", "colour.jpg", "cmyk.jpg", "grey.bmp", "-o", "doc.pdf" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray doc = bytes(path("doc.pdf"));
    // Looking for the file between the stream keywords proves that the stream holds exactly its
    // bytes, headers included, with nothing added on either side. The BMP is left out because it
    // has to be encoded.
    for (const char *name : { "grey.jpg", "colour.jpg", "cmyk.jpg" })
        EXPECT_TRUE(doc.contains("stream\r\n" + bytes(path(name)) + "\r\nendstream")) << name;

    const CliRun info = run({ "info", "doc.pdf" });
    EXPECT_EQ(info.out,
        "Fichier : doc.pdf\n"
        "Version PDF : 1.3\n"
        "Pages : 4\n"
        "Page 1 : image 160 x 120 pixels, /DeviceGray, 8 bits, filtre /DCTDecode, page 58 x 43 points\n"
        "Page 2 : image 300 x 200 pixels, /DeviceRGB, 8 bits, filtre /DCTDecode, page 144 x 96 points\n"
        "Page 3 : image 300 x 200 pixels, /DeviceCMYK, 8 bits, filtre /DCTDecode, page 144 x 96 points\n"
        "Page 4 : image 100 x 50 pixels, /DeviceGray, 8 bits, filtre /DCTDecode, page 75 x 38 points\n")
        << info.out.toStdString();

    ASSERT_EQ(run({ "extract", "doc.pdf", "3", "-o", "cmyk.png" }).code, 0);
    const QImage cmyk(path("cmyk.png"));
    ASSERT_EQ(cmyk.size(), QSize(300, 200));
    EXPECT_GT(qRed(cmyk.pixel(10, 100)), 180);
    EXPECT_LT(qRed(cmyk.pixel(290, 100)), 60);
    // The tolerance of 25 allows for the change to CMYK and back on top of the JPEG loss.
    EXPECT_NEAR(qBlue(cmyk.pixel(10, 100)), 90, 25);
    QProcess check;
    check.start(QStringLiteral("qpdf"), { QStringLiteral("--check"), path("doc.pdf") });
    ASSERT_TRUE(check.waitForFinished(30000));
    // qpdf ends with 0 only when it finds neither errors nor warnings.
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

// Each page of a TIFF file of several pages becomes a page of the document, in order, among the
// other files' pages; nothing is said about pages left out, as none is.
TEST_F(Cli, TopdfMakesAPageOfEveryTiffPage)
{
    // The sizes differ by one pixel from page to page, so a page that is swapped, repeated or
    // missing can be recognised in the listing.
    ASSERT_TRUE(testimg::writeMultiPageTiff(path("fax.tif"), { QSize(60, 80), QSize(61, 81), QSize(62, 82) }));
    const CliRun r = run({ "topdf", "grey.bmp", "fax.tif", "grey.bmp", "-o", "doc.pdf" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("5 page(s) écrite(s).")) << r.out.toStdString();

    const CliRun info = run({ "info", "doc.pdf" });
    const QStringList lines = info.out.split('\n', Qt::SkipEmptyParts);
    // Three heading lines and five pages make eight lines; without this the indexing up to
    // lines[7] could run past the end.
    ASSERT_GE(lines.size(), 8) << info.out.toStdString();
    EXPECT_EQ(lines[2], "Pages : 5");
    EXPECT_TRUE(lines[3].startsWith("Page 1 : image 100 x 50 pixels")) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith("Page 2 : image 60 x 80 pixels")) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].startsWith("Page 3 : image 61 x 81 pixels")) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].startsWith("Page 4 : image 62 x 82 pixels")) << lines[6].toStdString();
    EXPECT_TRUE(lines[7].startsWith("Page 5 : image 100 x 50 pixels")) << lines[7].toStdString();
    // The TIFF's pages keep their grey (40, 80, 120) through the JPEG encoding.
    for (int page = 2; page <= 4; ++page) {
        SCOPED_TRACE(page);
        const QString png = QStringLiteral("p%1.png").arg(page);
        ASSERT_EQ(run({ "extract", "doc.pdf", QString::number(page), "-o", png }).code, 0);
        const QImage extracted(path(png));
        // Document page 2 is the first TIFF page, so pages 2, 3 and 4 should give 40, 80 and 120.
        // The point (20, 20) lies inside even the smallest page, 60 x 80.
        EXPECT_NEAR(qGray(extracted.pixel(20, 20)), 40 * (page - 1), 3);
    }
}

// A WebP file is read by its content like the other images: convert writes its pixels (a
// lossless file, exactly), topdf makes a page of it.
TEST_F(Cli, ConvertAndTopdfReadWebp)
{
    // Green reaches 79 * 3 = 237 at the last row, so it stays within eight bits.
    QImage photo(120, 80, QImage::Format_RGB888);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            photo.setPixel(x, y, qRgb(x < 60 ? 220 : 20, y * 3, 90));
    uint8_t *encoded = nullptr;
    // The encoder is given the image's own line length, as QImage pads lines to four bytes; here
    // 120 * 3 = 360 needs no padding. It returns 0 on failure and otherwise allocates the output
    // itself.
    const size_t size
        = WebPEncodeLosslessRGB(photo.constBits(), photo.width(), photo.height(), int(photo.bytesPerLine()), &encoded);
    ASSERT_GT(size, 0u);
    QFile file(path("photo.webp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(encoded), qint64(size));
    file.close();
    // The buffer was allocated by libwebp and goes back through its own release function, once its
    // bytes are in the file.
    WebPFree(encoded);

    CliRun r = run({ "convert", "photo.webp", "-o", "photo.png" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // QImage's comparison also looks at the pixel format, and the PNG may load in another one, so
    // it is converted first.
    EXPECT_EQ(QImage(path("photo.png")).convertToFormat(QImage::Format_RGB888), photo);

    r = run({ "topdf", "photo.webp", "grey.bmp", "-o", "doc.pdf" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const CliRun info = run({ "info", "doc.pdf" });
    EXPECT_TRUE(info.out.contains("Pages : 2")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("Page 1 : image 120 x 80 pixels, /DeviceRGB")) << info.out.toStdString();
    ASSERT_EQ(run({ "extract", "doc.pdf", "1", "-o", "p1.png" }).code, 0);
    const QImage extracted(path("p1.png"));
    ASSERT_EQ(extracted.size(), QSize(120, 80));
    // Unlike the exact comparison after convert, this only tells the two halves apart.
    EXPECT_GT(qRed(extracted.pixel(10, 40)), 180);
    EXPECT_LT(qRed(extracted.pixel(110, 40)), 60);
}

/*
 * Checks saved PDF documents byte by byte: pages made in memory go through the writer into a
 * buffer, and objects, numbers and JPEG data are picked out of the result. saveOne and saveMany
 * fix the clock, since the creation date is part of the bytes, and imageData cuts out an image by
 * its object number. Object numbers differ between the two ways of saving: a single page has its
 * image in object 7, while several pages take four numbers each. Later tests hand files to outside
 * tools, save through the registry and carry ready-made JPEG files without encoding them again.
 */
#include "core/imaging/image_writer_registry.h"
#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"
#include "core/pdf/pdf_page_encoder.h"
#include "pdf_test_util.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <turbojpeg.h>

using namespace pdftest;

namespace {

QByteArray saveOne(const TDibGraphic &image)
{
    TPdfGraphic pdf(image);
    pdf.setClock(fixedTime);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    pdf.SaveToStream(buf);
    return buf.data();
}

QByteArray saveMany(const QList<TDibGraphic> &pages)
{
    TPdfGraphic pdf;
    pdf.setClock(fixedTime);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    // The writer asks for pages by number from 1, hence `no - 1`. Each answer is a heap copy, and
    // setting `free` leaves its deletion to the writer.
    pdf.MultiSaveToStream(buf, int(pages.size()), [&](int no, bool &free) {
        free = true;
        return new TDibGraphic(pages[no - 1]);
    });
    return buf.data();
}

// The JPEG bytes of the image object `number`.
QByteArray imageData(const QByteArray &doc, int number)
{
    // The line break in front keeps object 7 from being found inside "17 0 obj".
    const qsizetype obj = doc.indexOf("\r\n" + QByteArray::number(number) + " 0 obj\r\n");
    const qsizetype len = doc.indexOf("/Length ", obj);
    // The digits start 8 characters past the start of "/Length " and run to the line end: for
    // "/Length 51" the break is 10 characters on, and 10 - 8 leaves two digits.
    const int length = doc.mid(len + 8, doc.indexOf("\r\n", len) - len - 8).toInt();
    // The data is cut by the stated length, not by looking for "endstream", because JPEG bytes can
    // hold any sequence. A wrong /Length therefore shows up as a wrong image.
    const qsizetype start = doc.indexOf("stream\r\n", obj) + 8;
    return doc.mid(start, length);
}

} // namespace

// The whole single-page document, apart from the JPEG bytes and the cross-reference offsets,
// compared with the layout line by line.
TEST(PdfWriter, SinglePageLayoutIsExact)
{
    const TDibGraphic page = makePage(1000, 500, ifTrueColor, 100, 100);
    const QByteArray doc = saveOne(page);
    const Result<QByteArray> encoded = jpeg::encode(pdfpage::toEncodable(page.image(), false));
    ASSERT_TRUE(encoded);
    const QByteArray &jpeg = *encoded;
    ASSERT_EQ(imageData(doc, 7), jpeg) << "baseline quality 80 JPEG of the page";

    // The explicit 13 is 8 characters, 3 high bytes and the line break. Image object 7 comes
    // before contents object 6, and the contents length of 51 counts from "q" to the break after
    // "Q"; the further break before "endstream" is outside it.
    const QByteArray expected = QByteArray("%PDF-1.3\xFF\xFE\xFD\r\n", 13)
        + "1 0 obj\r\n<</Creator (TPdfGraphic)\r\n/CreationDate (D:20261214090503)\r\n"
          "/Producer (Envision Image Library)\r\n/Author ()\r\n/Title ()\r\n/Subject ()\r\n/Keywords ()\r\n"
          ">>\r\nendobj\r\n"
          "2 0 obj\r\n<</Type /Pages\r\n/Kids [\r\n3 0 R\r\n]\r\n/Count 1\r\n>>\r\nendobj\r\n"
          "3 0 obj\r\n<</Type /Page\r\n/Parent 2 0 R\r\n/Resources 4 0 R\r\n/Contents [6 0 R]\r\n"
          "/MediaBox [0 0 720 360]\r\n>>\r\nendobj\r\n"
          "4 0 obj\r\n<< /XObject << /Im7 7 0 R >>\r\n/Font << >>\r\n>>\r\nendobj\r\n"
          "7 0 obj\r\n<</Type /XObject\r\n/Subtype /Image\r\n/Name /Im7\r\n/Width 1000\r\n/Height 500\r\n"
          "/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB\r\n/Length "
        + QByteArray::number(jpeg.size()) + "\r\n/Filter /DCTDecode\r\n>>\r\nstream\r\n" + jpeg
        + "\r\nendstream\r\nendobj\r\n"
          "6 0 obj\r\n<</Length 51\r\n>>\r\nstream\r\nq\r\n1 0 0 1 0 0 cm\r\n720 0 0 360 0 0 cm\r\n/Im7 Do\r\n"
          "Q\r\n\r\nendstream\r\nendobj\r\n"
          "5 0 obj\r\n<</Type /Catalog\r\n/Pages 2 0 R\r\n/PageLayout /SinglePage\r\n/PageMode /UseNone\r\n"
          ">>\r\nendobj\r\n"
          "xref\r\n0 8\r\n";
    // Compared as text with the JPEG bytes taken out, so that a difference reads clearly.
    auto readable = [&](QByteArray d) { return d.replace(jpeg, "<JPEG>").toStdString(); };
    ASSERT_EQ(readable(doc.left(expected.size())), readable(expected));
    // The cross-reference table has 8 entries of 20 bytes, skipped here and left to checkXref.
    const QByteArray tail = doc.mid(expected.size() + 8 * 20);
    // `expected` ends with "xref", "0 8" and their breaks, 6 + 5 = 11 bytes, so its size less 11
    // is the offset of "xref".
    const QByteArray expectedTail = "trailer\r\n<<\r\n/Size 8\r\n/Root 5 0 R\r\n/Info 1 0 R\r\n>>\r\nstartxref\r\n"
        + QByteArray::number(expected.size() - 11) + "\r\n%%EOF\r\n";
    EXPECT_EQ(tail, expectedTail);
    EXPECT_EQ(checkXref(doc), QString());
}

struct GeometryCase {
    int width, height;
    quint16 xdpi, ydpi;
    QByteArray mediaBox;
};

TEST(PdfWriter, MediaBoxFromPixelsAndResolution)
{
    // Points are pixels * 72 / dpi, worked out for each axis: 1700 * 72 / 200 = 612 but 1100 * 72
    // / 100 = 792. For 2480 x 3508 at 300 dpi, 595.2 and 841.92 go to the nearest whole points,
    // 595 and 842.
    const GeometryCase cases[] = {
        { 1000, 500, 100, 100, "[0 0 720 360]" },
        { 1700, 1100, 200, 100, "[0 0 612 792]" }, // unequal resolutions: non-square page
        { 2480, 3508, 300, 300, "[0 0 595 842]" },
        { 5, 3, 144, 144, "[0 0 2 2]" }, // 2.5 -> 2 and 1.5 -> 2: halves to even
        { 7, 1, 144, 144, "[0 0 4 0]" }, // 3.5 -> 4, 0.5 -> 0
        { 9, 11, 144, 144, "[0 0 4 6]" }, // 4.5 -> 4, 5.5 -> 6
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.mediaBox.toStdString());
        const QByteArray doc = saveOne(makePage(c.width, c.height, ifGray256, c.xdpi, c.ydpi));
        EXPECT_EQ(valueAfter(doc, "/MediaBox "), c.mediaBox);
        // Drops the 5 characters "[0 0 " and the closing bracket, 6 in all: "[0 0 720 360]" leaves
        // "720 360", split into width and height.
        const QList<QByteArray> box = c.mediaBox.mid(5, c.mediaBox.size() - 6).split(' ');
        // An image in PDF fills a unit square, so this matrix has to scale it to the same rounded
        // size as the media box; otherwise the picture would not fill the page exactly.
        EXPECT_TRUE(doc.contains("\r\n" + box[0] + " 0 0 " + box[1] + " 0 0 cm\r\n")) << "second content matrix";
        EXPECT_EQ(valueAfter(doc, "/Width "), QByteArray::number(c.width));
        EXPECT_EQ(valueAfter(doc, "/Height "), QByteArray::number(c.height));
    }
}

TEST(PdfWriter, GreyOrRgbByPixelFormat)
{
    const struct {
        TImageFormat format;
        QByteArray colorSpace;
        int components;
    } cases[] = {
        { ifBlackWhite, "/DeviceGray", 1 },
        { ifGray16, "/DeviceGray", 1 },
        { ifGray256, "/DeviceGray", 1 },
        { ifColor16, "/DeviceRGB", 3 },
        { ifColor256, "/DeviceRGB", 3 },
        { ifTrueColor, "/DeviceRGB", 3 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(imageFormatName(c.format));
        const QByteArray doc = saveOne(makePage(64, 32, c.format, 96, 96));
        EXPECT_EQ(valueAfter(doc, "/ColorSpace "), c.colorSpace);
        EXPECT_EQ(valueAfter(doc, "/BitsPerComponent "), "8");
        EXPECT_EQ(valueAfter(doc, "/Filter "), "/DCTDecode");
        const Result<QImage> read = jpeg::decode(imageData(doc, 7));
        ASSERT_TRUE(read) << read.detail().toStdString();
        const QImage &decoded = *read;
        const Result<jpeg::Header> header = jpeg::readHeader(imageData(doc, 7));
        ASSERT_TRUE(header);
        // Read from the JPEG's own header, because a reader needs the number of components to
        // agree with /ColorSpace: 1 for grey, 3 for RGB.
        EXPECT_EQ(header->components, c.components);
        // The palette's meaning survives: the dark half stays darker than the light half.
        EXPECT_LT(qGray(decoded.pixel(8, 16)), qGray(decoded.pixel(56, 16)));
    }
    // A bilevel page: black is black and white is white in the grey JPEG.
    const Result<QImage> bilevel = jpeg::decode(imageData(saveOne(makePage(64, 32, ifBlackWhite, 96, 96)), 7));
    ASSERT_TRUE(bilevel) << bilevel.detail().toStdString();
    const QImage &bw = *bilevel;
    // JPEG is lossy, so black and white are allowed a few levels of drift.
    EXPECT_LT(qGray(bw.pixel(8, 16)), 10);
    EXPECT_GT(qGray(bw.pixel(56, 16)), 245);
}

TEST(PdfWriter, ThreePagesFollowTheNumberingScheme)
{
    // With several pages, objects 1 to 3 are information, page tree and catalog. Page n then takes
    // 4n for the page, 4n + 1 for its contents, 4n + 2 for its resources and 4n + 3 for its image,
    // so page 2 has 8, 9, 10 and 11.
    const QByteArray doc = saveMany({ makePage(40, 30, ifGray256, 72, 72), makePage(50, 20, ifTrueColor, 72, 72),
        makePage(10, 10, ifBlackWhite, 36, 36) });
    EXPECT_TRUE(doc.contains("/Kids [\r\n4 0 R\r\n8 0 R\r\n12 0 R\r\n]\r\n/Count 3\r\n"));
    EXPECT_TRUE(doc.contains("3 0 obj\r\n<</Type /Catalog\r\n/Pages 2 0 R\r\n"));
    // Three pages end at object 15, and /Size is one more because it counts entry 0.
    EXPECT_EQ(valueAfter(doc, "/Size "), "16");
    EXPECT_EQ(valueAfter(doc, "/Root "), "3 0 R");
    EXPECT_EQ(valueAfter(doc, "/Info "), "1 0 R");
    EXPECT_TRUE(doc.contains("8 0 obj\r\n<</Type /Page\r\n/Parent 2 0 R\r\n/Resources 10 0 R\r\n/Contents [9 0 R]\r\n"
                             "/MediaBox [0 0 50 20]\r\n"));
    EXPECT_TRUE(doc.contains("10 0 obj\r\n<< /XObject << /Im11 11 0 R >>\r\n"));
    EXPECT_TRUE(doc.contains("11 0 obj\r\n<</Type /XObject\r\n/Subtype /Image\r\n/Name /Im11\r\n/Width 50\r\n"));
    EXPECT_TRUE(doc.contains("/MediaBox [0 0 20 20]")) << "third page at 36 dpi";
    // Writing order: page, resources, contents, image for each page; the catalog last.
    EXPECT_LT(doc.indexOf("\r\n4 0 obj"), doc.indexOf("\r\n6 0 obj"));
    EXPECT_LT(doc.indexOf("\r\n6 0 obj"), doc.indexOf("\r\n5 0 obj"));
    EXPECT_LT(doc.indexOf("\r\n5 0 obj"), doc.indexOf("\r\n7 0 obj"));
    EXPECT_LT(doc.indexOf("\r\n15 0 obj"), doc.indexOf("\r\n3 0 obj"));
    EXPECT_EQ(checkXref(doc), QString());
    // The pipelined encoding gives the bytes of encoding each page alone.
    const Result<QByteArray> jpeg = jpeg::encode(makePage(50, 20, ifTrueColor, 72, 72).image());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(imageData(doc, 11), *jpeg);
}

TEST(PdfWriter, NoPageGivesAValidEmptyDocument)
{
    const QByteArray doc = saveMany({});
    EXPECT_TRUE(doc.contains("/Kids [\r\n]\r\n/Count 0\r\n"));
    // Information, page tree and catalog are still written: 3 objects plus entry 0.
    EXPECT_EQ(valueAfter(doc, "/Size "), "4");
    EXPECT_EQ(checkXref(doc), QString());
    EXPECT_TRUE(doc.endsWith("%%EOF\r\n"));
}

TEST(PdfWriter, FreeGraphicHandsOwnershipToTheWriter)
{
    for (const bool free : { true, false }) {
        SCOPED_TRACE(free ? "FreeGraphic true" : "FreeGraphic false");
        QList<TDibGraphic *> given;
        QList<QImage> probes;
        TPdfGraphic pdf;
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        pdf.MultiSaveToStream(buf, 3, [&](int no, bool &freeGraphic) {
            auto *g = new TDibGraphic(makePage(20 + no, 20, ifGray256, 96, 96));
            given.append(g);
            // A QImage copy shares its pixels and counts its holders, so the probe can tell later
            // whether the page is gone without touching the pointer in `given`.
            probes.append(g->image());
            freeGraphic = free;
            return g;
        });
        // Page 1's pixels are held by the probe alone once the writer destroyed its image.
        EXPECT_EQ(probes[0].isDetached(), free);
        EXPECT_EQ(pdf.Width(), 23) << "the object holds the last page";
        // Only pages the writer did not take over are deleted here; doing it after `true` would
        // free them twice.
        if (!free)
            qDeleteAll(given);
    }
}

TEST(PdfWriter, DocumentAfterOtherBytesKeepsItsOwnOffsets)
{
    const TDibGraphic page = makePage(30, 20, ifTrueColor, 96, 96);
    const QByteArray alone = saveOne(page);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    buf.write(QByteArray(100, 'x'));
    TPdfGraphic pdf(page);
    pdf.setClock(fixedTime);
    pdf.SaveToStream(buf);
    EXPECT_EQ(buf.data().left(100), QByteArray(100, 'x'));
    // Offsets count from where the document starts in the device. Counted from the start of the
    // buffer, they would be 100 higher and the bytes would differ.
    EXPECT_EQ(buf.data().mid(100), alone);
}

TEST(PdfWriter, PageWithoutResolutionOrPixelsIsAnError)
{
    EXPECT_THROW(saveOne(TDibGraphic()), EPdfError);
    // Points are pixels * 72 / dpi, so a resolution of zero gives no size and has to be refused.
    EXPECT_THROW(pdfpage::pointSize(100, 0), EPdfError);
}

TEST(PdfWriter, WrittenFilesPassQpdfAndPoppler)
{
    QTemporaryDir dir;
    const QString one = dir.filePath("one.pdf");
    const QString three = dir.filePath("three.pdf");
    writeFile(one, saveOne(makePage(200, 100, ifTrueColor, 100, 100)));
    QList<TDibGraphic> pages { makePage(60, 80, ifBlackWhite, 72, 72), makePage(100, 50, ifColor256, 72, 72),
        makePage(30, 30, ifGray16, 72, 72) };
    TPdfGraphic pdf;
    pdf.MultiSaveToFile(three, 3, [&](int no, bool &free) {
        // The pages belong to the list and were not allocated one by one, so the writer must not
        // delete them.
        free = false;
        return &pages[no - 1];
    });
    for (const QString &file : { one, three }) {
        SCOPED_TRACE(file.toStdString());
        QString out;
        // qpdf exits with a non-zero status for warnings as well as errors, so the file has to
        // pass without either.
        EXPECT_EQ(runTool("qpdf", { "--check", file }, &out), 0) << out.toStdString();
        EXPECT_EQ(runTool("pdfinfo", { file }, &out), 0) << out.toStdString();
        EXPECT_EQ(runTool("pdftoppm", { "-r", "10", "-png", file, dir.filePath("r") }, &out), 0) << out.toStdString();
    }
    QString info;
    runTool("pdfinfo", { three }, &info);
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3"))) << info.toStdString();
    runTool("pdfinfo", { one }, &info);
    // 200 * 72 / 100 = 144 and 100 * 72 / 100 = 72.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+144 x 72 pts"))) << info.toStdString();
}

TEST(PdfWriter, RegistryWritesPdfFilesByExtension)
{
    RegisterPdfImageWriter();
    QTemporaryDir dir;
    // The upper-case extension has to find the same writer as ".pdf".
    const QString path = dir.filePath("page.PDF");
    const Outcome saved = SaveImageToFile(makePage(40, 40, ifTrueColor, 96, 96), path);
    ASSERT_TRUE(saved) << saved.detail().toStdString();
    const QByteArray doc = readFile(path);
    EXPECT_TRUE(doc.startsWith("%PDF-1.3"));
    EXPECT_EQ(checkXref(doc), QString());
    // A failed save leaves nothing behind.
    EXPECT_FALSE(SaveImageToFile(TDibGraphic(), dir.filePath("empty.pdf")));
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.pdf")));
}

namespace {

// A 4-component JPEG from TurboJPEG (which marks it with an Adobe segment, samples inverted).
QByteArray cmykJpeg(int width, int height, const uchar cmyk[4])
{
    QByteArray samples(qsizetype(width) * height * 4, Qt::Uninitialized);
    // Ink is stored inverted: 0, 200, 200, 20 becomes 255, 55, 55, 235.
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char(255 - cmyk[i % 4]);
    tjhandle handle = tjInitCompress();
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // `out` starts as null and the flags are 0, so TurboJPEG allocates the buffer itself, and it
    // has to go back through tjFree. Without chroma subsampling and at quality 90 a flat colour
    // hardly changes.
    const int rc = tjCompress2(handle, reinterpret_cast<const unsigned char *>(samples.constData()), width, width * 4,
        height, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0);
    // Copies the bytes before the buffer is freed. A failed compression gives an empty array,
    // which then fails the callers' assertions.
    QByteArray jpeg = rc == 0 ? QByteArray(reinterpret_cast<const char *>(out), qsizetype(size)) : QByteArray();
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

// An Exif segment that records `orientation`, put right after the start marker.
QByteArray withOrientation(QByteArray jpeg, int orientation)
{
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) + char(orientation)
        + QByteArray("\0\0\0\0\0\0", 6);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written
    // high byte first.
    const int length = int(body.size()) + 2;
    jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body);
    return jpeg;
}

QByteArray encodeJpeg(const QImage &image, int dpi = 0, bool progressive = false)
{
    jpeg::EncodeOptions options;
    // With `dpi` left at 0 no resolution is asked for, the case in which the page size falls back
    // to 96 dpi.
    options.dotsPerInchX = options.dotsPerInchY = dpi;
    options.progressive = progressive;
    const Result<QByteArray> out = jpeg::encode(image, options);
    EXPECT_TRUE(out);
    return out ? *out : QByteArray();
}

} // namespace

// JPEG files that a PDF reader shows as their decoders do are carried as they are, with the page
// size of their JFIF resolution; any other is left to be decoded and encoded again.
TEST(PdfWriter, JpegFilesAreCarriedWhenThePdfShowsThemAsTheyAre)
{
    QImage grey(200, 100, QImage::Format_Grayscale8);
    grey.fill(90);
    QImage colour(200, 100, QImage::Format_RGB888);
    colour.fill(QColor(200, 40, 30));
    const uchar ink[4] = { 0, 200, 200, 20 };
    const QByteArray rgb = encodeJpeg(colour, 300);
    QByteArray perCentimetre = rgb; // JFIF unit 2 (dots per cm), 118 of them: 300 dpi
    // From the start of "JFIF" there are 5 bytes of name and 2 of version, so the unit is at 7 and
    // the two densities follow at 8 and 10, high byte first. 118 * 2.54 = 299.7 dpi, which gives
    // 48 x 24 points just as 300 does.
    const qsizetype jfif = perCentimetre.indexOf(QByteArray("JFIF\0", 5));
    perCentimetre[jfif + 7] = 2;
    perCentimetre[jfif + 8] = 0;
    perCentimetre[jfif + 9] = 118;
    perCentimetre[jfif + 10] = 0;
    perCentimetre[jfif + 11] = 118;
    QByteArray arithmetic = rgb;
    arithmetic[arithmetic.indexOf("\xFF\xC0")] = '\xFF';
    arithmetic[arithmetic.indexOf("\xFF\xC0") + 1] = '\xC9';
    QByteArray twelveBits = rgb;
    // The sample precision, normally 8, follows the two-byte marker and the two-byte length.
    twelveBits[twelveBits.indexOf("\xFF\xC0") + 4] = 12;
    QByteArray namedRgb = rgb; // components named R, G, B and no Adobe segment: RGB samples
    // The component list starts 10 bytes from the marker, behind length, precision, height, width
    // and count; each entry takes 3 bytes, hence 10, 13 and 16.
    const qsizetype sof = namedRgb.indexOf("\xFF\xC0");
    namedRgb[sof + 10] = 'R';
    namedRgb[sof + 13] = 'G';
    namedRgb[sof + 16] = 'B';

    // The point sizes come from 200 x 100 pixels: 200 * 72 / 96 = 150, at 150 dpi 96, at 300 dpi
    // 48. For refused files they are 0 and not compared.
    const struct {
        const char *name;
        QByteArray file;
        bool carried;
        bool grey, cmyk;
        int pointWidth, pointHeight;
    } cases[] = {
        { "grey, no resolution (96 dpi)", encodeJpeg(grey), true, true, false, 150, 75 },
        { "RGB at 300 dpi", rgb, true, false, false, 48, 24 },
        { "progressive", encodeJpeg(colour, 150, true), true, false, false, 96, 48 },
        { "dots per centimetre", perCentimetre, true, false, false, 48, 24 },
        { "CMYK", cmykJpeg(200, 100, ink), true, false, true, 150, 75 },
        { "orientation 1", withOrientation(rgb, 1), true, false, false, 48, 24 },
        { "orientation 6 (turned on reading)", withOrientation(rgb, 6), false, false, false, 0, 0 },
        { "cut short", rgb.left(rgb.size() - 40), false, false, false, 0, 0 },
        { "arithmetic coding", arithmetic, false, false, false, 0, 0 },
        { "12-bit samples", twelveBits, false, false, false, 0, 0 },
        { "RGB samples without Adobe segment", namedRgb, false, false, false, 0, 0 },
        { "not a JPEG", QByteArray("\x89PNG\r\n\x1A\n0000", 12), false, false, false, 0, 0 },
    };
    for (const auto &c : cases) {
        TPdfEncodedPage page;
        // An encoder that failed would give an empty file, which could be refused too and make the
        // `false` rows pass for the wrong reason.
        ASSERT_FALSE(c.file.isEmpty()) << c.name;
        EXPECT_EQ(pdfpage::carryJpeg(c.file, page), c.carried) << c.name;
        if (!c.carried) {
            EXPECT_TRUE(page.jpeg.isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(page.jpeg, c.file) << c.name;
        // Equal addresses show that both arrays share one buffer; constData is used because data()
        // would detach the page's copy.
        EXPECT_EQ(page.jpeg.constData(), c.file.constData()) << c.name << ": shared, not copied";
        EXPECT_EQ(QSize(page.pixelWidth, page.pixelHeight), QSize(200, 100)) << c.name;
        EXPECT_EQ(page.grey, c.grey) << c.name;
        EXPECT_EQ(page.cmyk, c.cmyk) << c.name;
        EXPECT_EQ(page.invertedCmyk, c.cmyk) << c.name << ": TurboJPEG marks CMYK with an Adobe segment";
        EXPECT_EQ(QSize(page.pointWidth, page.pointHeight), QSize(c.pointWidth, c.pointHeight)) << c.name;
    }
}

// A carried CMYK page: its dictionary says how to read the inverted samples, and the program's own
// reader shows the colour of the ink.
TEST(PdfWriter, CmykPageIsWrittenAndReadBack)
{
    const uchar ink[4] = { 0, 200, 200, 20 }; // a red
    TPdfEncodedPage page;
    const QByteArray file = cmykJpeg(64, 32, ink);
    ASSERT_TRUE(pdfpage::carryJpeg(file, page));
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // The first callable receives the page number and returns a job; running the job yields the
    // page. Nothing is encoded here: the job holds its own copy of the carried page.
    pdfwriting::writeDocument(
        buf, 1, [&](int) -> TPdfPageJob { return [page] { return page; }; }, fixedTime(), false);
    const QByteArray doc = buf.data();
    // /Decode turns each of the four samples round, so that a stored 255 means no ink.
    EXPECT_TRUE(doc.contains("/ColorSpace /DeviceCMYK\r\n/Decode [1 0 1 0 1 0 1 0]\r\n/Length "))
        << doc.left(900).constData();
    EXPECT_EQ(imageData(doc, 7), file);
    EXPECT_EQ(checkXref(doc), QString());

    // Writing left the position at the end, so it is moved back before the document is read from
    // the same buffer.
    buf.seek(0);
    TPdfGraphic read;
    read.SingleLoadFromStream(buf, 1);
    ASSERT_EQ(read.Width(), 64);
    const QRgb pixel = read.image().pixel(30, 15);
    // The expected colours are (255 - ink) * (255 - black) / 255: red 255 * 235 / 255 = 235, green
    // and blue 55 * 235 / 255 = 50. The margin of 6 allows for JPEG loss.
    EXPECT_NEAR(qRed(pixel), 235, 6);
    EXPECT_NEAR(qGreen(pixel), 50, 6);
    EXPECT_NEAR(qBlue(pixel), 50, 6);
}

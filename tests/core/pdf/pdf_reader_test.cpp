#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"
#include "core/pdf/pdf_image_decoder.h"
#include "core/pdf/pdf_parser.h"
#include "pdf_test_util.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pdftest;

namespace {

// Catalog, page tree and one page with an image object; `image` is the image's dictionary
// entries and `data` its stream.
QByteArray onePagePdf(
    const QByteArray &image, const QByteArray &data, const QByteArray &box = "[0 0 72 72]", qint64 length = -1)
{
    return buildPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources << /XObject << /Im1 4 0 R >> >> >>",
        "<< /Type /XObject /Subtype /Image " + image + " /Length "
            + QByteArray::number(length < 0 ? data.size() : length) + " >>\nstream\n" + data + "\nendstream" });
}

QString parseError(const QByteArray &doc)
{
    try {
        TPDFParser parser(doc);
        parser.parse();
        for (int i = 0; i < parser.pages().size(); ++i)
            pdfimage::decode(parser.pageImage(i), 1'000'000);
    } catch (const EPdfError &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(PdfReader, ErrorTextsOfDamagedFiles)
{
    const QByteArray good = onePagePdf("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "A");
    QByteArray badXref = good;
    badXref.replace("startxref\n" + valueAfter(good, "startxref\n"), "startxref\n12");
    const struct {
        const char *what;
        QByteArray doc;
        QString error;
    } cases[] = {
        { "no header", QByteArray(2000, ' ') + good, "Invalid PDF stream: header not found !" },
        { "EOF far from the end", good + QByteArray(1100, ' '), "Invalid PDF stream: EOF not found !" },
        { "no startxref", QByteArray(good).replace("startxref", "startxrex"),
            "Invalid PDF stream: XREF offset not found !" },
        { "startxref 0", good.left(good.indexOf("startxref")) + "startxref\n0\n%%EOF\n",
            "Invalid PDF stream: XREF offset not found !" },
        { "xref elsewhere", badXref, "Invalid PDF stream: \"xref\" not found !" },
        { "object offset 0",
            QByteArray(good).replace(good.mid(good.indexOf("0000000000 65535 f") + 20 * 2, 10), "0000000000"),
            "Invalid PDF stream: object offset 2 not valid !" },
        { "text-only page",
            buildPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "<< /Length 0 >>\nstream\n\nendstream" }),
            "Parameter not found !" },
        { "resources without a dictionary",
            buildPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /MediaBox [0 0 612 792] /Resources 4 0 R >>", "[/PDF /ImageC]" }),
            "Parameter is not a dictionary !" },
        { "image without stream",
            buildPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 4 0 R >> >> >>",
                "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /Length 1 >>" }),
            "Stream not found !" },
    };
    EXPECT_EQ(parseError(good), QString());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseError(c.doc), c.error);
    }
}

TEST(PdfReader, HostileFilesEndInAClearError)
{
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray page = "<< /Type /Page /MediaBox [0 0 72 72] /Resources << /XObject << /Im1 4 0 R >> >> >>";
    QByteArray prevLoop = onePagePdf("/Width 1 /Height 1 /BitsPerComponent 8", "A");
    const QByteArray xref = valueAfter(prevLoop, "startxref\n").trimmed();
    prevLoop.replace(">>\nstartxref", "/Prev " + xref + " >>\nstartxref");
    QList<QByteArray> deep { catalog };
    for (int i = 0; i < 200; ++i)
        deep.append("<< /Type /Pages /Kids [" + QByteArray::number(i + 3) + " 0 R] /Count 1 >>");
    deep.append(page);
    const struct {
        const char *what;
        QByteArray doc;
        QString error;
    } cases[] = {
        { "/Prev pointing at itself", prevLoop, "Invalid PDF stream: cross-reference loop at offset " + xref + " !" },
        { "page tree loop",
            buildPdf(
                { catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>" }),
            "Invalid PDF stream: page tree loop at object 2 !" },
        { "page tree 200 deep", buildPdf(deep), "Invalid PDF stream: page tree loop at object 66 !" },
        { "length beyond the file",
            onePagePdf("/Width 1 /Height 1 /BitsPerComponent 8", "A", "[0 0 72 72]", 99999999999),
            "Invalid PDF stream: stream length 99999999999 not valid !" },
        { "absurd width x height", onePagePdf("/Width 100000 /Height 100000 /BitsPerComponent 8", "A"),
            "Invalid PDF stream: image size 100000 x 100000 not valid !" },
        { "number overflow", onePagePdf("/Width 99999999999999 /Height 1 /BitsPerComponent 8", "A"),
            "Invalid PDF stream: number 99999999999999 out of range !" },
        { "flate bomb claim", onePagePdf("/Width 1000 /Height 1000 /BitsPerComponent 8 /Filter /FlateDecode", "xx"),
            "Invalid PDF stream: image data too short !" },
        { "short raw samples", onePagePdf("/Width 10 /Height 10 /BitsPerComponent 8", "A"),
            "Invalid PDF stream: image data too short !" },
        { "broken JPEG", onePagePdf("/Width 10 /Height 10 /BitsPerComponent 8 /Filter /DCTDecode", "\xFF\xD8garbage"),
            "Invalid PDF stream: JPEG image cannot be decoded" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString error = parseError(c.doc);
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    }
}

TEST(PdfReader, DecodesEachFilterWithThePdfMeaningOfSamples)
{
    QByteArray grey8(8 * 2, '\0');
    for (int i = 0; i < 16; ++i)
        grey8[i] = (i % 8) < 4 ? '\x00' : '\xF0'; // left half black
    const QByteArray bits1("\x0F\x0F", 2); // 8 x 2: left half 0 = black
    QByteArray rgb(2 * 1 * 3, '\0');
    rgb[0] = '\xFF'; // red, then black
    const QByteArray packbits = QByteArray("\xFD\x00\xFD\xF0", 4) + QByteArray("\xFD\x00\xFD\xF0", 4); // runs of 4
    const struct {
        const char *what;
        QByteArray dict;
        QByteArray data;
        int width;
        QRgb left, right;
    } cases[] = {
        { "raw grey", "/Width 8 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", grey8, 8, qRgb(0, 0, 0),
            qRgb(240, 240, 240) },
        { "flate grey", "/Width 8 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode",
            deflate(grey8), 8, qRgb(0, 0, 0), qRgb(240, 240, 240) },
        { "run length grey", "/Width 8 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /RunLengthDecode",
            packbits, 8, qRgb(0, 0, 0), qRgb(240, 240, 240) },
        { "raw 1 bit", "/Width 8 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", bits1, 8, qRgb(0, 0, 0),
            qRgb(255, 255, 255) },
        { "flate rgb", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/FlateDecode]",
            deflate(rgb), 2, qRgb(255, 0, 0), qRgb(0, 0, 0) },
        { "group 4", "/Width 8 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode",
            group4({ "####....", "####...." }), 8, qRgb(0, 0, 0), qRgb(255, 255, 255) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray doc = onePagePdf(c.dict, c.data);
        TPDFParser parser(doc);
        ASSERT_NO_THROW(parser.parse());
        TDibGraphic image;
        ASSERT_NO_THROW(image = pdfimage::decode(parser.pageImage(0)));
        EXPECT_EQ(image.Width(), c.width);
        EXPECT_EQ(image.image().pixel(0, image.Height() - 1), c.left);
        EXPECT_EQ(image.image().pixel(c.width - 1, image.Height() - 1), c.right);
    }
}

TEST(PdfReader, ReadsOwnFilesWithResolutionFromTheMediaBox)
{
    TPdfGraphic writer;
    QList<TDibGraphic> pages { makePage(2480, 350, ifTrueColor, 300, 300), makePage(100, 200, ifGray256, 50, 100) };
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    writer.MultiSaveToStream(buf, 2, [&](int no, bool &free) {
        free = false;
        return &pages[no - 1];
    });
    buf.seek(0);
    TPdfGraphic reader;
    EXPECT_EQ(reader.GetImageCount(buf), 2);
    buf.seek(0);
    reader.SingleLoadFromStream(buf, 2);
    EXPECT_EQ(reader.Width(), 100);
    EXPECT_EQ(reader.XDotsPerInch(), 50);
    EXPECT_EQ(reader.YDotsPerInch(), 100);
    EXPECT_EQ(reader.ImageFormat(), ifGray256);
    buf.seek(0);
    reader.SingleLoadFromStream(buf, 1);
    EXPECT_EQ(reader.Width(), 2480);
    EXPECT_EQ(reader.XDotsPerInch(), 300);
    EXPECT_EQ(reader.ImageFormat(), ifTrueColor);
    buf.seek(0);
    reader.SingleLoadFromStream(buf, 3); // beyond the last page: unchanged
    EXPECT_EQ(reader.Width(), 2480);

    TPDFParser parser(buf.data());
    parser.parse();
    EXPECT_DOUBLE_EQ(parser.version(), 1.3);
    EXPECT_EQ(parser.rootObject(), 3);
    EXPECT_EQ(parser.infoObject(), 1);
    EXPECT_EQ(parser.objects().size(), 12);
    EXPECT_DOUBLE_EQ(parser.pages()[0].x2, 595.0);
    EXPECT_DOUBLE_EQ(parser.pages()[1].y2, 144.0);
}

TEST(PdfReader, PageTreeVariants)
{
    const QByteArray image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /Length 1 >>\n"
                             "stream\nA\nendstream";
    const QByteArray page = "<< /Type /Page /Resources << /XObject << /Im1 5 0 R >> >> >>";
    // Names end at a delimiter: "/Kids[" and "/MediaBox[" are read; a box on a node is inherited.
    const QByteArray noSpaceDoc = buildPdf({ "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/MediaBox[-0 0 +.5 612.]/Resources<</XObject<</Im1 5 0 R>>>>>>", "null", image });
    TPDFParser noSpace(noSpaceDoc);
    noSpace.parse();
    ASSERT_EQ(noSpace.pages().size(), 1);
    EXPECT_EQ(noSpace.pages()[0].objectNumber, 3);
    EXPECT_EQ(noSpace.pageImage(0).width, 1);
    EXPECT_DOUBLE_EQ(noSpace.pages()[0].x2, 0.5);
    EXPECT_DOUBLE_EQ(noSpace.pages()[0].y2, 612.0);
    // A tree whose /Count says more pages than its kids hold is refused rather than read short.
    const QByteArray miscountedDoc = buildPdf(
        { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 3 >>", page, "null", image });
    TPDFParser miscounted(miscountedDoc);
    try {
        miscounted.parse();
        ADD_FAILURE() << "a tree counting 3 pages with 1 kid was read";
    } catch (const EPdfError &e) {
        EXPECT_EQ(e.message(), "Invalid PDF stream: the page tree counts 3 pages, 1 found !");
    }
    const QByteArray nested = buildPdf({ "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /MediaBox [0 0 612.4 -0] /Kids [4 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Page /MediaBox [0 0 100 200] /Resources << /XObject << /Im1 5 0 R >> >> >>",
        "<< /Type /Pages /Kids [6 0 R] /Count 1 >>", image, page });
    TPDFParser tree(nested);
    tree.parse();
    ASSERT_EQ(tree.pages().size(), 2);
    EXPECT_EQ(tree.pages()[0].objectNumber, 6);
    EXPECT_DOUBLE_EQ(tree.pages()[0].x2, 612.4);
    EXPECT_EQ(tree.pages()[1].objectNumber, 3);
    EXPECT_DOUBLE_EQ(tree.pages()[1].y2, 200.0);
}

TEST(PdfReader, IncrementalUpdateGivesTheNewestObjects)
{
    QByteArray doc = onePagePdf("/Width 1 /Height 1 /BitsPerComponent 8", "A");
    const QByteArray firstXref = valueAfter(doc, "startxref\n").trimmed();
    const qint64 updated = doc.size();
    doc += "3 0 obj\n<< /Type /Page /MediaBox [0 0 144 288] /Resources << /XObject << /Im1 4 0 R >> >> >>\nendobj\n";
    const qint64 xref = doc.size();
    doc += "xref\n0 1\n0000000000 65535 f \n3 1\n" + QByteArray::number(updated).rightJustified(10, '0')
        + " 00000 n \ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + firstXref + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    TPDFParser parser(doc);
    parser.parse();
    ASSERT_EQ(parser.pages().size(), 1);
    EXPECT_DOUBLE_EQ(parser.pages()[0].x2, 144.0);
    EXPECT_EQ(parser.rootObject(), 1);
}

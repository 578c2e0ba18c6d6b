/*
 * Builds small PDF documents as byte strings and checks what TPDFParser, pdfimage::decode and
 * TPdfGraphic make of them: pages and pixels for sound files, a given message for damaged ones.
 * onePagePdf wraps one image in a minimal file and objectStreamPdf packs objects into a
 * compressed-style file; a case then alters their result or passes them false values. parse() has
 * to run before pages() and pageImage() are used, and pageImage() supplies what decode() takes.
 * parseError runs that whole path and turns an EPdfError into text, so that a table of cases can
 * compare messages.
 */
#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"
#include "core/pdf/pdf_image_decoder.h"
#include "core/pdf/pdf_parser.h"
#include "pdf_test_util.h"

#include <QBuffer>
#include <QMap>
#include <QPair>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pdftest;

namespace {

// Catalog, page tree and one page with an image object; `image` is the image's dictionary
// entries and `data` its stream.
QByteArray onePagePdf(
    const QByteArray &image, const QByteArray &data, const QByteArray &box = "[0 0 72 72]", qint64 length = -1)
{
    // buildPdf numbers the list from 1, so the catalog is 1, the page tree 2, the page 3 and the
    // image 4; the references in the literals hold only in this order. A negative `length` stands
    // for the true size of `data`. Another value is written as given, so a case can claim a wrong
    // stream length while the cross-reference offsets stay right.
    return buildPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources << /XObject << /Im1 4 0 R >> >> >>",
        "<< /Type /XObject /Subtype /Image " + image + " /Length "
            + QByteArray::number(length < 0 ? data.size() : length) + " >>\nstream\n" + data + "\nendstream" });
}

// Empty text means that the file was parsed and the image of each page was decoded. Decoding is
// part of the check because a sound page tree can still lead to an image that fails. Only
// EPdfError becomes text; another exception type leaves the function and fails the calling test.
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
    // Offset 12 lies inside the first object: the header line takes 9 bytes, so "1 0 obj" starts
    // at 9 and byte 12 is the space before "obj". The parser therefore finds no "xref" keyword
    // there.
    QByteArray badXref = good;
    badXref.replace("startxref\n" + valueAfter(good, "startxref\n"), "startxref\n12");
    // Each case damages one thing. "startxrex" is as long as the word it replaces, so no byte
    // moves. For "object offset 0", a table entry takes 20 bytes, so 20 * 2 bytes after the start
    // of entry 0 lies the entry of object 2; its first 10 characters are the offset, which is
    // overwritten with zeros. The text-only page is a valid PDF, but its resources have no
    // /XObject entry to take an image from.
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
    // The undamaged file must pass first; otherwise the errors below could come from the common
    // base and not from the damage.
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
    // The new entry goes into the trailer, behind the objects and the table, so the recorded
    // offsets stay true. /Prev then names the very table that this trailer belongs to, and a
    // reader that follows it without remembering visited offsets would never end.
    prevLoop.replace(">>\nstartxref", "/Prev " + xref + " >>\nstartxref");
    // The catalog is object 1, and step i of the loop appends object i + 2 with object i + 3 as
    // its only kid. That gives a chain of 200 nodes, 2 to 201, with the page as object 202. No
    // object repeats, so a check for visited nodes alone would not stop here. The error expected
    // at object 66 shows the depth limit: 2 to 65 are 64 accepted levels, and 66 is one too many.
    QList<QByteArray> deep { catalog };
    for (int i = 0; i < 200; ++i)
        deep.append("<< /Type /Pages /Kids [" + QByteArray::number(i + 3) + " 0 R] /Count 1 >>");
    deep.append(page);
    // The false claims stand against tiny data: 10 x 10 samples of 8 bits need 100 bytes where one
    // is given, and 1000 x 1000 samples are claimed for two bytes that are no Flate stream.
    // 99999999999999 does not fit in 32 bits, so it must be refused as a number before it can wrap
    // round to a plausible width.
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
        // Only the beginning is compared, because the JPEG message may go on after the text given
        // in the table.
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    }
}

TEST(PdfReader, DecodesEachFilterWithThePdfMeaningOfSamples)
{
    // Two rows of 8 samples: columns 0 to 3 are 0x00 and columns 4 to 7 are 0xF0, which is the 240
    // expected on the right.
    QByteArray grey8(8 * 2, '\0');
    for (int i = 0; i < 16; ++i)
        grey8[i] = (i % 8) < 4 ? '\x00' : '\xF0'; // left half black
    const QByteArray bits1("\x0F\x0F", 2); // 8 x 2: left half 0 = black
    QByteArray rgb(2 * 1 * 3, '\0');
    rgb[0] = '\xFF'; // red, then black
    // In run length data a length byte above 128 repeats the next byte 257 - length times, so 0xFD
    // (253) gives 4 copies. Two runs fill one row of 8. The explicit size 4 is needed because the
    // literal contains a zero byte, where a plain C string would end.
    const QByteArray packbits = QByteArray("\xFD\x00\xFD\xF0", 4) + QByteArray("\xFD\x00\xFD\xF0", 4); // runs of 4
    // The grey cases share one picture, so the same two colours are expected whatever the filter.
    // In the 1 bit cases a 0 sample is black and a 1 sample is white, and the group 4 data has to
    // come out with that same meaning. The RGB case also gives /Filter as an array of one name.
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
        // The corners of the last row are read, so in the pictures of two rows a wrong row length
        // or a missing second row can show up.
        EXPECT_EQ(image.image().pixel(0, image.Height() - 1), c.left);
        EXPECT_EQ(image.image().pixel(c.width - 1, image.Height() - 1), c.right);
    }
}

TEST(PdfReader, ReadsOwnFilesWithResolutionFromTheMediaBox)
{
    TPdfGraphic writer;
    // The resolutions are chosen to test the way through the MediaBox, which is in points of 1/72
    // inch. 2480 pixels at 300 dpi are 595.2 points, stored as 595; going back, 2480 * 72 / 595 is
    // about 300.1 and must round to 300. The second page has different values for x and y, so
    // swapped axes are noticed.
    QList<TDibGraphic> pages { makePage(2480, 350, ifTrueColor, 300, 300), makePage(100, 200, ifGray256, 50, 100) };
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // Page numbers start at 1 here and in SingleLoadFromStream, while parser.pages() starts at 0.
    // The pages belong to the list, so `free` is set to false to keep the writer from deleting
    // them.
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
    // These values pin the layout the writer gives its file, including the object numbers. A
    // change to the order or number of the objects written shows up here even when the pages still
    // read well.
    EXPECT_DOUBLE_EQ(parser.version(), 1.3);
    EXPECT_EQ(parser.rootObject(), 3);
    EXPECT_EQ(parser.infoObject(), 1);
    EXPECT_EQ(parser.objects().size(), 12);
    EXPECT_DOUBLE_EQ(parser.pages()[0].x2, 595.0);
    // 200 pixels at 100 dpi are 2 inches, so 144 points.
    EXPECT_DOUBLE_EQ(parser.pages()[1].y2, 144.0);
}

TEST(PdfReader, PageTreeVariants)
{
    const QByteArray image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /Length 1 >>\n"
                             "stream\nA\nendstream";
    // This page has no /MediaBox, so it can only get one from a node above it. It names the image
    // as object 5, which is why shorter documents below put a "null" object in place 4.
    const QByteArray page = "<< /Type /Page /Resources << /XObject << /Im1 5 0 R >> >> >>";
    // Names end at a delimiter: "/Kids[" and "/MediaBox[" are read; a box on a node is inherited.
    const QByteArray noSpaceDoc = buildPdf({ "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/MediaBox[-0 0 +.5 612.]/Resources<</XObject<</Im1 5 0 R>>>>>>", "null", image });
    TPDFParser noSpace(noSpaceDoc);
    noSpace.parse();
    ASSERT_EQ(noSpace.pages().size(), 1);
    EXPECT_EQ(noSpace.pages()[0].objectNumber, 3);
    EXPECT_EQ(noSpace.pageImage(0).width, 1);
    // The box also tests the number forms that PDF allows: "-0", a plus sign, no digit before the
    // point (+.5) and none after it (612.).
    EXPECT_DOUBLE_EQ(noSpace.pages()[0].x2, 0.5);
    EXPECT_DOUBLE_EQ(noSpace.pages()[0].y2, 612.0);
    // A tree whose /Count says more pages than its kids hold is refused rather than read short.
    const QByteArray miscountedDoc = buildPdf(
        { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 3 >>", page, "null", image });
    TPDFParser miscounted(miscountedDoc);
    // The message itself is checked, hence the try block; reaching the line after parse() is the
    // failure.
    try {
        miscounted.parse();
        ADD_FAILURE() << "a tree counting 3 pages with 1 kid was read";
    } catch (const EPdfError &e) {
        EXPECT_EQ(e.message(), "Invalid PDF stream: the page tree counts 3 pages, 1 found !");
    }
    // The root lists object 4 before object 3, so page order must follow /Kids and not the object
    // numbers: page 6, reached through node 4, comes first. Page 6 takes its box from the root,
    // two levels up, because node 4 has none either. Page 3 has its own box, which wins over the
    // inherited one.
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
    // A second object 3 is appended and the first stays in the file, as in an incremental update.
    // Its offset was taken just before, since the new table must point at this copy.
    doc += "3 0 obj\n<< /Type /Page /MediaBox [0 0 144 288] /Resources << /XObject << /Im1 4 0 R >> >> >>\nendobj\n";
    const qint64 xref = doc.size();
    // The new table has two sections, one for entry 0 and one for object 3 alone. Objects 1, 2 and
    // 4 are found only by following /Prev to the first table. For object 3 the newer entry must
    // win, which gives the width 144 instead of 72.
    doc += "xref\n0 1\n0000000000 65535 f \n3 1\n" + QByteArray::number(updated).rightJustified(10, '0')
        + " 00000 n \ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + firstXref + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    TPDFParser parser(doc);
    parser.parse();
    ASSERT_EQ(parser.pages().size(), 1);
    EXPECT_DOUBLE_EQ(parser.pages()[0].x2, 144.0);
    EXPECT_EQ(parser.rootObject(), 1);
}

TEST(PdfReader, DecodesIndexedAndCmykImagesAndRefusesOtherSpaces)
{
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255),
               black = qRgb(0, 0, 0);
    const QByteArray rgbTable = "<FF0000 00FF00 0000FF FFFFFF>";
    // The same four colours as rgbTable, but as compressed bytes for the case that keeps its table
    // in a stream.
    const QByteArray flatTable = deflate(QByteArray::fromHex("FF000000FF000000FFFFFFFF"));
    // Each image is 4 x 1. Indexes are packed from the high bit down: 0x1B is 00 01 10 11, so 0,
    // 1, 2, 3, and 0x50 begins with 0, 1, 0, 1. In "index past the table" the highest index is 1,
    // so 2 and 3 are held at 1 and give green, although the table string has more colours. CMYK
    // ink is subtracted from 255: K = 0x80 gives 255 - 128 = 127 in all three channels.
    const struct {
        const char *what;
        QByteArray entries;
        QByteArray data;
        QByteArray paletteObject; // object 5, when the table is a stream
        QList<QRgb> pixels;
    } cases[] = {
        { "8 bits", "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 3 " + rgbTable + "]",
            QByteArray::fromHex("00010203"), {}, { red, green, blue, white } },
        { "4 bits", "/BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 3 " + rgbTable + "]",
            QByteArray::fromHex("0123"), {}, { red, green, blue, white } },
        { "2 bits", "/BitsPerComponent 2 /ColorSpace [/Indexed /DeviceRGB 3 " + rgbTable + "]",
            QByteArray::fromHex("1B"), {}, { red, green, blue, white } },
        { "1 bit over grey", "/BitsPerComponent 1 /ColorSpace [/Indexed /DeviceGray 1 <00FF>]",
            QByteArray::fromHex("50"), {}, { black, white, black, white } },
        { "index past the table", "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 " + rgbTable + "]",
            QByteArray::fromHex("00010203"), {}, { red, green, green, green } },
        { "table in a Flate stream",
            "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 3 5 0 R] /Filter /FlateDecode",
            deflate(QByteArray::fromHex("03020100")),
            "<< /Filter /FlateDecode /Length " + QByteArray::number(flatTable.size()) + " >>\nstream\n" + flatTable
                + "\nendstream",
            { white, blue, green, red } },
        { "over CMYK", "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceCMYK 1 <FF000000 00000080>]",
            QByteArray::fromHex("00010001"), {},
            { qRgb(0, 255, 255), qRgb(127, 127, 127), qRgb(0, 255, 255), qRgb(127, 127, 127) } },
        { "CMYK", "/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /FlateDecode",
            deflate(QByteArray::fromHex("FF000000 00FF0000 0000FF00 000000FF")), {},
            { qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 0), black } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> objects = { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4 1] /Resources << /XObject << /Im1 4 0 R >> >> >>",
            "<< /Type /XObject /Subtype /Image /Width 4 /Height 1 " + c.entries + " /Length "
                + QByteArray::number(c.data.size()) + " >>\nstream\n" + c.data + "\nendstream" };
        // The table stream must become object 5, the number its colour space refers to, so it goes
        // right behind the image.
        if (!c.paletteObject.isEmpty())
            objects.append(c.paletteObject);
        const QByteArray doc = buildPdf(objects);
        TPDFParser parser(doc);
        parser.parse();
        TDibGraphic image;
        // Catching the error here puts its message and the name of the case into the test report.
        try {
            image = pdfimage::decode(parser.pageImage(0));
        } catch (const EPdfError &e) {
            FAIL() << e.message().toStdString();
        }
        ASSERT_EQ(image.image().width(), 4);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.image().pixel(x, 0), c.pixels[x]) << "pixel " << x;
    }

    // Object 6, named as the tint function, does not exist in these files, so the refusal has to
    // come from the colour space itself. The last case hides the unsupported space as the base of
    // an indexed one.
    for (const QByteArray &space : { QByteArray("[/DeviceN [/Spot /Black] /DeviceCMYK 6 0 R]"),
             QByteArray("[/Separation /Spot /DeviceCMYK 6 0 R]"), QByteArray("[/Lab << /WhitePoint [1 1 1] >>]"),
             QByteArray("[/Indexed [/Lab << /WhitePoint [1 1 1] >>] 0 <000000>]") }) {
        SCOPED_TRACE(space.toStdString());
        const QString error = parseError(
            onePagePdf("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace " + space, QByteArray(4, '\0')));
        EXPECT_TRUE(error.startsWith("L'image de la page utilise l'espace de couleurs /")) << error.toStdString();
        // mid(2, 3) skips "[/" and takes three letters of the name, such as "Sep" or "Ind", so the
        // message must name the outer space of the array.
        EXPECT_TRUE(error.contains(space.mid(2, 3))) << error.toStdString();
    }
}

namespace {

// A file whose objects `packed` (number, body) are kept in one object stream, object `stream`,
// beside the plain objects `plain` (number, body); its cross-reference stream is unfiltered with
// fields of 1, 4 and 2 bytes. `streamDict` replaces the object stream's /Length entry; `padding`
// goes before the stream's header, which may start with white space; `flate` compresses it.
QByteArray objectStreamPdf(const QList<QPair<int, QByteArray>> &plain, const QList<QPair<int, QByteArray>> &packed,
    int stream, const QByteArray &streamDict = {}, const QByteArray &padding = {}, bool flate = false)
{
    // The file is written front to back, and each offset is noted just before its object is
    // appended. Type 1 rows hold a byte offset, type 2 rows the number of the object stream, with
    // the place inside that stream kept in `places`.
    QByteArray doc = "%PDF-1.5\n";
    QMap<int, QPair<int, qint64>> rows; // number -> (type, field 2)
    QMap<int, int> places; // number -> field 3
    for (const auto &[number, body] : plain) {
        rows[number] = { 1, doc.size() };
        doc += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // The header is a list of "number offset" pairs, with offsets counted from the first body. For
    // the catalog, tree and page below it reads "1 0 2 34 3 76 ", as the catalog takes 33 bytes
    // and a line end, and the tree 41 and a line end.
    QByteArray header, bodies;
    for (int i = 0; i < packed.size(); ++i) {
        header += QByteArray::number(packed[i].first) + " " + QByteArray::number(bodies.size()) + " ";
        bodies += packed[i].second + "\n";
        rows[packed[i].first] = { 2, stream };
        places[packed[i].first] = i;
    }
    QByteArray content = padding + header + bodies;
    if (flate)
        content = deflate(content);
    // /First counts the padding and the header before compression, because it is an offset into
    // the inflated content. /Length is the size after compression.
    rows[stream] = { 1, doc.size() };
    doc += QByteArray::number(stream) + " 0 obj\n<< /Type /ObjStm /N " + QByteArray::number(packed.size()) + " /First "
        + QByteArray::number(padding.size() + header.size()) + (flate ? " /Filter /FlateDecode " : " ")
        + (streamDict.isEmpty() ? "/Length " + QByteArray::number(content.size()) : streamDict) + " >>\nstream\n"
        + content + "\nendstream\nendobj\n";
    // The cross-reference stream takes the next free number and also lists itself. lastKey() is
    // the highest number used so far, so the object stream must have its row by now.
    const int xrefNumber = rows.lastKey() + 1;
    rows[xrefNumber] = { 1, doc.size() };
    QByteArray table;
    // One row of 7 bytes for each number from 0 on, high byte first; an offset of 300 becomes 00
    // 00 01 2C. Numbers without an object, and number 0, get type 0, which means free.
    for (int n = 0; n <= xrefNumber; ++n) {
        const auto row = rows.value(n, { 0, 0 });
        const qint64 second = row.second, third = places.value(n, 0);
        table += char(row.first);
        for (int b = 3; b >= 0; --b)
            table += char((second >> (8 * b)) & 0xFF);
        table += char((third >> 8) & 0xFF);
        table += char(third & 0xFF);
    }
    // This kind of file has no "xref" table and no trailer: startxref points at the stream object,
    // and /Root stands in its dictionary. The catalog must therefore be object 1.
    const qint64 xref = doc.size();
    doc += QByteArray::number(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(xrefNumber + 1)
        + " /W [1 4 2] /Root 1 0 R /Length " + QByteArray::number(table.size()) + " >>\nstream\n" + table
        + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return doc;
}
// These four bodies refer to each other as objects 1 to 4, so callers must give them those
// numbers.
const QByteArray kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray kTree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const QByteArray kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Resources << /XObject << /Im1 4 0 R "
                         ">> >> >>";
const QByteArray kImage = "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace "
                          "/DeviceGray /Length 2 >>\nstream\nAB\nendstream";

} // namespace

// Files of other producers keep their objects in object streams listed by cross-reference
// streams; the reader takes what it needs from them.
TEST(PdfReader, ReadsObjectsKeptInObjectStreams)
{
    // The image stays a plain object because a PDF stream may not be kept inside an object stream.
    const QByteArray doc = objectStreamPdf({ { 4, kImage } }, { { 1, kCatalog }, { 2, kTree }, { 3, kPage } }, 5);
    TPDFParser parser(doc);
    parser.parse();
    EXPECT_TRUE(parser.hasCrossReferenceStreams());
    ASSERT_EQ(parser.pages().size(), 1);
    EXPECT_DOUBLE_EQ(parser.pages()[0].x2, 144.0);
    const TPDFPageImage image = parser.pageImage(0);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.data, QByteArrayView("AB"));
    EXPECT_TRUE(parser.objectText(3).isEmpty()) << "a packed object has no text of its own";

    // The same document as another tool writes it: Flate streams, PNG predictors on the
    // cross-reference rows, the objects renumbered.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf")),
                  packed = dir.filePath(QStringLiteral("packed.pdf"));
    // 3 x 2 pixels of 3 bytes need exactly the 18 characters given.
    const QByteArray original = onePagePdf("/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
        QByteArray("0123456789abcdefgh"), "[0 0 300 200]");
    writeFile(plain, original);
    // The qpdf program must be installed: runTool gives -1 when it cannot be started, which fails
    // the test. An exit code for mere warnings fails it too.
    ASSERT_EQ(
        runTool(QStringLiteral("qpdf"),
            { QStringLiteral("--object-streams=generate"), QStringLiteral("--compress-streams=y"), plain, packed }),
        0);
    const QByteArray rewritten = readFile(packed);
    // Makes sure the tool really used both kinds of stream; otherwise the checks below would say
    // nothing about them.
    ASSERT_TRUE(rewritten.contains("/ObjStm") && rewritten.contains("/XRef"));
    TPDFParser byTool(rewritten);
    byTool.parse();
    ASSERT_EQ(byTool.pages().size(), 1);
    EXPECT_DOUBLE_EQ(byTool.pages()[0].x2, 300.0);
    // The pixels are compared with those of the original file read by the same decoder, since the
    // tool may store the samples differently.
    const TDibGraphic decoded = pdfimage::decode(byTool.pageImage(0), 1'000'000);
    TPDFParser first(original);
    first.parse();
    EXPECT_EQ(decoded.Width(), 3);
    EXPECT_EQ(decoded.image(), pdfimage::decode(first.pageImage(0), 1'000'000).image());
}

TEST(PdfReader, DamagedObjectStreamsEndInAClearError)
{
    // An object stream whose length is kept in the stream itself.
    const QByteArray selfLength = objectStreamPdf(
        { { 4, kImage } }, { { 1, kCatalog }, { 2, kTree }, { 3, kPage }, { 6, "40" } }, 5, "/Length 6 0 R");
    // A few kilobytes that inflate to more than one stream may hold.
    const QByteArray bomb = objectStreamPdf({ { 1, kCatalog }, { 4, kImage } }, { { 2, kTree }, { 3, kPage } }, 5, {},
        QByteArray(70 * 1024 * 1024, ' '), true);
    // The replaced texts have the same length as before, so all offsets stay true. With /N 2 the
    // third pair of the header, object 3, no longer counts. In the first case the length of stream
    // 5 is object 6, which lies in stream 5, so looking it up would go round in a circle. The last
    // one holds 70 MiB of spaces against a limit of 67108864 bytes, which is 64 MiB.
    const struct {
        const char *name;
        QByteArray doc;
        QString error;
    } cases[] = {
        { "length inside its own stream", selfLength,
            QStringLiteral("Invalid PDF stream: object stream 5 not valid !") },
        { "entry beyond the stream's objects",
            objectStreamPdf({ { 4, kImage } }, { { 1, kCatalog }, { 2, kTree }, { 3, kPage } }, 5)
                .replace("/N 3", "/N 2"),
            QStringLiteral("Invalid PDF stream: object 3 not found in object stream 5 !") },
        { "packed entry pointing at a plain object",
            objectStreamPdf({ { 4, kImage } }, { { 1, kCatalog }, { 2, kTree }, { 3, kPage } }, 5)
                .replace("/Type /ObjStm", "/Type /ObjStX"),
            QStringLiteral("Invalid PDF stream: object stream 5 not valid !") },
        { "more than one stream may hold once inflated", bomb,
            QStringLiteral("Invalid PDF stream: object stream 5 larger than 67108864 bytes !") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseError(c.doc), c.error);
    }
}

/*
 * Builds archival PDFs in memory from rendered text pages and checks them from several sides: raw
 * bytes, qpdf's object model, pdftoppm's pixels and the project's own reader. A page goes through
 * pdfpage::encodeSearchable(), which chooses between 1-bit group 4 data and a JPEG, and then
 * through archiveDocument(), which writes it with a fixed time. Comparisons are made on 8-bit grey
 * images, where pixels that were pure black or white must come back unchanged. The remaining tests
 * cover the threshold, the metadata, appending, and the notation of strings and dates.
 */
#include "core/pdf/pdf_archive_metadata.h"
#include "core/pdf/pdf_bilevel_image.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"
#include "core/pdf/pdf_page_encoder.h"
#include "core/pdf/pdf_text_layer.h"
#include "pdf_test_util.h"
#include "support/french_page.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

using namespace pdftest;

namespace {

// A French text page at `dpi` as an 8-bit grey image: black type, anti-aliased, on white.
QImage greyTextPage(int width, int height, int dpi)
{
    return testenv::renderFrenchPage(width, height, dpi).convertToFormat(QImage::Format_Grayscale8);
}

// The same page in black and white, with palette entry `blackIndex` the black one.
TDibGraphic blackWhitePage(int width, int height, int dpi, int blackIndex)
{
    QImage grey = greyTextPage(width, height, dpi);
    QImage mono(width, height, QImage::Format_Mono);
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    mono.setColorTable(blackIndex == 0 ? QList<QRgb> { black, white } : QList<QRgb> { white, black });
    // A pixel darker than 128 gets the index of black, the others the index of white. With
    // blackIndex 1 a dark pixel gives true == true, so 1; with blackIndex 0 it gives true ==
    // false, so 0, which is black in that colour table.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mono.setPixel(x, y, (grey.pixelColor(x, y).value() < 128) == (blackIndex == 1) ? 1 : 0);
    return TDibGraphic::fromImage(mono, quint16(dpi), quint16(dpi));
}

// A photograph: smooth shading with grain, as a scanner gives one.
void paintPhotograph(QImage &grey, const QRect &area)
{
    // The fixed seed gives the same grain in every run, so the encoder's choice cannot vary
    // between runs.
    QRandomGenerator random(7);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            // The shade rises from 40 at the left edge to just under 210 at the right, and the
            // grain moves it by up to 15 either way. In an area 300 wide, column 150 has shade 125
            // and ends between 110 and 140.
            const int shade = 40 + 170 * (x - area.left()) / area.width();
            line[x] = uchar(std::clamp(shade + int(random.bounded(31)) - 15, 0, 255));
        }
    }
}

// Returns the bytes of a document made of `pages`, in list order. The writer asks for a job by
// page number, from 1, and runs it to get the encoded page; each job captures its own copy. With
// title and time given, nothing here depends on when the test runs.
QByteArray archiveDocument(const QList<TPdfEncodedPage> &pages, const QString &title = QStringLiteral("lettre"))
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    pdfwriting::writeArchiveDocument(buffer, int(pages.size()),
        [&](int no) -> TPdfPageJob { return [page = pages[no - 1]] { return page; }; }, { title, fixedTime() });
    return buffer.data();
}

// Page `page` (from 1) of `file` rendered by pdftoppm to exactly `width` × `height` grey pixels.
QImage renderPage(const QString &file, int page, int width, int height)
{
    // With -singlefile pdftoppm adds only ".pgm" to the prefix and no page number, so the name of
    // the result is known beforehand.
    const QString prefix = file + QStringLiteral(".render");
    QString out;
    const QString number = QString::number(page);
    EXPECT_EQ(runTool(QStringLiteral("pdftoppm"),
                  { QStringLiteral("-gray"), QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                      QStringLiteral("-scale-to-x"), QString::number(width), QStringLiteral("-scale-to-y"),
                      QString::number(height), QStringLiteral("-singlefile"), file, prefix },
                  &out),
        0)
        << out.toStdString();
    QImage image(prefix + QStringLiteral(".pgm"));
    // The image is already in memory. Removing the file keeps a later failed run from picking up
    // this rendering as its own.
    QFile::remove(prefix + QStringLiteral(".pgm"));
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// How many pixels that are pure black or pure white in `expected` differ in `actual`.
qint64 blackWhiteDifferences(const QImage &expected, const QImage &actual)
{
    // A failed rendering gives a null image and ends here too; -1 can not be mistaken for the
    // expected 0.
    if (expected.size() != actual.size())
        return -1;
    qint64 differences = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const uchar *e = expected.constScanLine(y);
        const uchar *a = actual.constScanLine(y);
        // Grey pixels are left out, since a page stored in black and white has to turn them into
        // one or the other.
        for (int x = 0; x < expected.width(); ++x)
            differences += (e[x] == 0 || e[x] == 255) && e[x] != a[x];
    }
    return differences;
}

// Uses the encoder's own conversion to grey, so the expected pixels follow the same rules as the
// stored ones.
QImage greyOf(const TDibGraphic &page)
{
    return pdfpage::toEncodable(page.image(), true);
}

// Gives names with their slash, such as "/Metadata", and strings as UTF-8. Other objects are
// written out in PDF notation, so a missing key yields "null" and simply fails to match.
std::string stringOf(QPDFObjectHandle object)
{
    return object.isName() ? object.getName() : object.isString() ? object.getUTF8Value() : object.unparse();
}

// The simple text elements of an XMP packet, by qualified name ("xmp:CreateDate"); for rdf:Alt and
// rdf:Seq values the first item's text, under the enclosing property's name.
QMap<QString, QString> xmpProperties(const QByteArray &xmp, QString *error)
{
    QMap<QString, QString> properties;
    QXmlStreamReader reader(xmp);
    // Holds the open elements, outermost first. For a title this is x:xmpmeta, rdf:RDF,
    // rdf:Description, dc:title, rdf:Alt, rdf:li, and the text goes under path[3], dc:title. Text
    // of a later list item finds the name taken and is dropped.
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path.append(reader.qualifiedName().toString());
        } else if (reader.isEndElement()) {
            path.removeLast();
        } else if (reader.isCharacters() && !reader.isWhitespace() && path.size() >= 4) {
            // x:xmpmeta / rdf:RDF / rdf:Description / property [/ rdf:Alt / rdf:li]
            if (!properties.contains(path[3]))
                properties.insert(path[3], reader.text().toString());
        }
    }
    if (reader.hasError())
        *error = reader.errorString();
    return properties;
}

// "D:YYYYMMDDHHmmSS+HH'mm'" as "YYYY-MM-DDThh:mm:ss+hh:mm".
QString infoDateAsXmp(const std::string &date)
{
    const QString d = QString::fromStdString(date);
    // A full date has 23 characters: 2 for "D:", 14 digits and 7 for the offset. Another shape
    // returns a marked text that matches no XMP date and shows the value in the failure.
    if (d.size() != 23 || !d.startsWith(QLatin1String("D:")))
        return QStringLiteral("(not a full date: %1)").arg(d);
    // The pieces are cut by position: "D:20260102030405+01'00'" has its hour offset "+01" at 16
    // and its minutes "00" at 20, and becomes "2026-01-02T03:04:05+01:00".
    return QStringLiteral("%1-%2-%3T%4:%5:%6%7:%8")
        .arg(d.mid(2, 4), d.mid(6, 2), d.mid(8, 2), d.mid(10, 2), d.mid(12, 2), d.mid(14, 2), d.mid(16, 3),
            d.mid(20, 2));
}

} // namespace

// Black-and-white pages are stored as 1-bit group 4 masks and come back pixel for pixel, through
// a viewer's renderer and through this program's own reader, whichever palette entry is black and
// whatever the width's remainder in bytes.
TEST(PdfArchive, BlackAndWhitePageIsAGroup4ImageAndRendersBackIdentical)
{
    struct Case {
        int width, height, blackIndex;
    };
    // 1240 pixels fill 155 bytes exactly, while 1001 leave a single pixel in a 126th byte. The two
    // cases also swap the palette order.
    for (const Case c : { Case { 1240, 877, 1 }, Case { 1001, 700, 0 } }) {
        SCOPED_TRACE(c.width);
        const TDibGraphic page = blackWhitePage(c.width, c.height, 150, c.blackIndex);
        const TPdfEncodedPage encoded = pdfpage::encodeSearchable(page);
        ASSERT_TRUE(encoded.bilevel);
        // For a bilevel page the jpeg field carries the group 4 data. The first case needs 135,935
        // bytes unpacked, so it must stay below 33,983.
        EXPECT_LT(encoded.jpeg.size(), qsizetype(c.width) * c.height / 8 / 4) << "compressed well";
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bw.pdf"));
        writeFile(file, archiveDocument({ encoded }));

        QPDF pdf;
        pdf.processFile(file.toLocal8Bit().constData());
        QPDFObjectHandle image
            = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey("/Resources").getKey("/XObject");
        // The page has one image, taken by whatever name it has. The key set is a temporary that
        // lives until the end of this statement, long enough for c_str().
        image = image.getKey(image.getKeys().begin()->c_str());
        QPDFObjectHandle dict = image.getDict();
        EXPECT_EQ(stringOf(dict.getKey("/Filter")), "/CCITTFaxDecode");
        EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 1);
        EXPECT_TRUE(dict.getKey("/ImageMask").getBoolValue()) << "a stencil, painted black";
        // An image mask says only where to paint, so the PDF standard gives it no colour space.
        EXPECT_FALSE(dict.hasKey("/ColorSpace"));
        QPDFObjectHandle parms = dict.getKey("/DecodeParms");
        // A negative /K selects pure group 4 coding; /Columns and /Rows give the decoder the size
        // of the picture.
        EXPECT_EQ(parms.getKey("/K").getIntValue(), -1);
        EXPECT_EQ(parms.getKey("/Columns").getIntValue(), c.width);
        EXPECT_EQ(parms.getKey("/Rows").getIntValue(), c.height);

        const QImage expected = greyOf(page);
        // Rendering at the page's own pixel size avoids scaling, which would blend neighbouring
        // pixels and hide or create differences.
        EXPECT_EQ(blackWhiteDifferences(expected, renderPage(file, 1, c.width, c.height)), 0);

        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        TPdfGraphic read;
        read.SingleLoadFromStream(in, 1);
        EXPECT_EQ(blackWhiteDifferences(expected, greyOf(read)), 0) << "this program's reader";
        EXPECT_EQ(read.XDotsPerInch(), 150);
    }
}

// A grey scan is stored in black and white when it is black type on white, and kept a grey JPEG
// when part of it is a photograph or the whole of it is shaded.
TEST(PdfArchive, GreyPagesOfTextAloneBecomeBlackAndWhite)
{
    const int width = 1240, height = 1754, dpi = 150;
    QImage text = greyTextPage(width, height, dpi);
    QImage withPhotograph = text;
    paintPhotograph(withPhotograph, QRect(width / 2, height / 3, 300, 220)); // 5 × 3.7 cm
    QImage shaded(width, height, QImage::Format_Grayscale8);
    // One even mid-grey has no ink to separate from paper, so the page must stay a JPEG.
    shaded.fill(150);
    QImage blank(width, height, QImage::Format_Grayscale8);
    blank.fill(255);
    // Paper that is not quite white, and ink that is not quite black.
    QImage dull = text;
    // Squeezes the range 0 to 255 into 25 to 235: black becomes 25 and white 235.
    for (int y = 0; y < height; ++y) {
        uchar *line = dull.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar(25 + line[x] * 210 / 255);
    }
    struct Case {
        const char *name;
        QImage image;
        bool bilevel;
    };
    for (const Case &c : { Case { "text", text, true }, Case { "dull text", dull, true }, Case { "blank", blank, true },
             Case { "photograph", withPhotograph, false }, Case { "shaded", shaded, false } }) {
        SCOPED_TRACE(c.name);
        const TDibGraphic page = TDibGraphic::fromImage(c.image, dpi, dpi);
        // The case is only meaningful if the graphic is still an 8-bit grey page when it reaches
        // the encoder.
        ASSERT_EQ(page.ImageFormat(), ifGray256);
        const TPdfEncodedPage encoded = pdfpage::encodeSearchable(page);
        EXPECT_EQ(encoded.bilevel, c.bilevel);
        EXPECT_TRUE(encoded.grey);
        if (!c.bilevel) {
            EXPECT_TRUE(encoded.jpeg.startsWith("\xFF\xD8")) << "a JPEG";
            // What follows compares pixels exactly, which a lossy JPEG cannot satisfy.
            continue;
        }
        // The black and white pixels of the scan stay as they were.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("grey.pdf"));
        writeFile(file, archiveDocument({ encoded }));
        EXPECT_EQ(blackWhiteDifferences(c.image, renderPage(file, 1, width, height)), 0);
    }
    // The plain export keeps every grey page a grey JPEG.
    EXPECT_FALSE(pdfpage::encode(TDibGraphic::fromImage(text, dpi, dpi)).bilevel);
}

// The threshold falls between the ink and the paper.
TEST(PdfArchive, ThresholdSplitsInkFromPaper)
{
    // Paper of value 220 carries a bar of ink of value 40, covering columns 20 to 219 and rows 100
    // to 139.
    QImage page(256, 256, QImage::Format_Grayscale8);
    page.fill(220);
    for (int y = 100; y < 140; ++y)
        std::fill_n(page.scanLine(y) + 20, 200, uchar(40));
    const std::optional<int> threshold = pdfbilevel::textThreshold(page);
    ASSERT_TRUE(threshold);
    // The limits fit a rule where values below the threshold are ink: 41 still catches the ink,
    // and 220 still leaves the paper out.
    EXPECT_GT(*threshold, 40);
    EXPECT_LE(*threshold, 220);
    const QImage bits = pdfbilevel::thresholded(page, *threshold);
    // The first point lies in the bar and the second on the paper above it; index 1 stands for
    // ink.
    EXPECT_EQ(bits.pixelIndex(30, 120), 1);
    EXPECT_EQ(bits.pixelIndex(30, 20), 0);
    EXPECT_FALSE(pdfbilevel::textThreshold(page.convertToFormat(QImage::Format_RGB32))) << "grey images only";
}

// The archival document describes itself consistently: document information and XMP metadata
// agree, the output intent carries an sRGB profile, the trailer has an identifier and no
// encryption, fonts are embedded, and nothing refers outside the file.
TEST(PdfArchive, MetadataOutputIntentAndIdentifierAreConsistent)
{
    // The accent and the angle brackets and ampersand test both notations: a PDF text string on
    // one side, escaped XML on the other.
    const QString title = QStringLiteral("Relevé d'août <2026> & co");
    TPdfEncodedPage page = pdfpage::encodeSearchable(blackWhitePage(620, 877, 75, 1));
    // One recognised word gives the document a text layer, and with it the single font counted
    // further down.
    page.words = { TRecognizedWord { QStringLiteral("Relevé"), 60, 60, 200, 90 } };
    TPdfEncodedPage colour = pdfpage::encodeSearchable(
        TDibGraphic::fromImage(testenv::renderFrenchPage(620, 877, 75).convertToFormat(QImage::Format_RGB32), 75, 75));
    EXPECT_EQ(colour.jpeg,
        pdfpage::encode(TDibGraphic::fromImage(
                            testenv::renderFrenchPage(620, 877, 75).convertToFormat(QImage::Format_RGB32), 75, 75))
            .jpeg)
        << "colour pages as the plain export writes them";
    const QByteArray doc = archiveDocument({ page, colour }, title);
    EXPECT_EQ(checkXref(doc), QString());
    EXPECT_TRUE(doc.startsWith("%PDF-1.7\r\n%")) << "header";
    // The header line with its line end takes 10 bytes and the percent sign is at 10, so 11 to 14
    // are the four comment bytes. Values above 127 tell transfer programs that the content is
    // binary.
    for (int i = 11; i < 15; ++i)
        EXPECT_GT(uchar(doc[i]), 127) << "binary comment byte " << i;
    EXPECT_TRUE(doc.endsWith("%%EOF\r\n"));
    // The identifier has to follow from the content, title and time; a random one would break this
    // comparison.
    EXPECT_EQ(archiveDocument({ page, colour }, title), doc) << "repeatable";

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("archive.pdf"));
    writeFile(file, doc);
    QString out;
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), file }, &out), 0) << out.toStdString();

    QPDF pdf;
    pdf.processFile(file.toLocal8Bit().constData());
    EXPECT_FALSE(pdf.isEncrypted());
    QPDFObjectHandle trailer = pdf.getTrailer();
    EXPECT_FALSE(trailer.hasKey("/Encrypt"));
    QPDFObjectHandle id = trailer.getKey("/ID");
    ASSERT_TRUE(id.isArray());
    ASSERT_EQ(id.getArrayNItems(), 2);
    EXPECT_EQ(id.getArrayItem(0).getStringValue().size(), 16u);
    // Both halves are equal in a newly written document; by the PDF standard only the second
    // changes with later updates.
    EXPECT_EQ(id.getArrayItem(0).getStringValue(), id.getArrayItem(1).getStringValue());
    EXPECT_NE(archiveDocument({ page }, title), doc) << "another document, another identifier";

    // Document information and metadata.
    QPDFObjectHandle info = trailer.getKey("/Info");
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle metadata = root.getKey("/Metadata");
    ASSERT_TRUE(metadata.isStream());
    EXPECT_EQ(stringOf(metadata.getDict().getKey("/Type")), "/Metadata");
    EXPECT_EQ(stringOf(metadata.getDict().getKey("/Subtype")), "/XML");
    EXPECT_FALSE(metadata.getDict().hasKey("/Filter")) << "metadata readable without decoding";
    // The raw data can be read directly because the stream has no filter, as just checked.
    const std::shared_ptr<Buffer> xmpBuffer = metadata.getRawStreamData();
    const QByteArray xmp(reinterpret_cast<const char *>(xmpBuffer->getBuffer()), qsizetype(xmpBuffer->getSize()));
    EXPECT_TRUE(xmp.startsWith("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"));
    EXPECT_TRUE(xmp.endsWith("<?xpacket end=\"w\"?>"));
    QString xmlError;
    const QMap<QString, QString> xmpValues = xmpProperties(xmp, &xmlError);
    EXPECT_EQ(xmlError, QString());
    EXPECT_EQ(xmpValues.value(QStringLiteral("dc:title")), title);
    EXPECT_EQ(QString::fromStdString(info.getKey("/Title").getUTF8Value()), title);
    EXPECT_EQ(xmpValues.value(QStringLiteral("pdf:Producer")).toStdString(), stringOf(info.getKey("/Producer")));
    EXPECT_EQ(xmpValues.value(QStringLiteral("xmp:CreatorTool")).toStdString(), stringOf(info.getKey("/Creator")));
    // The two places write dates differently, so the information date is converted before the
    // comparison.
    EXPECT_EQ(xmpValues.value(QStringLiteral("xmp:CreateDate")), infoDateAsXmp(stringOf(info.getKey("/CreationDate"))));
    EXPECT_EQ(xmpValues.value(QStringLiteral("xmp:ModifyDate")), infoDateAsXmp(stringOf(info.getKey("/ModDate"))));
    // Agreement alone could hide the same error in both places, so the date is also compared with
    // the clock that was given.
    EXPECT_EQ(QDateTime::fromString(xmpValues.value(QStringLiteral("xmp:CreateDate")), Qt::ISODate), fixedTime());
    // Part 2 with conformance B declares the document as PDF/A-2b.
    EXPECT_EQ(xmpValues.value(QStringLiteral("pdfaid:part")), QStringLiteral("2"));
    EXPECT_EQ(xmpValues.value(QStringLiteral("pdfaid:conformance")), QStringLiteral("B"));
    // This is the opposite direction: each entry present must have text and be one of the five
    // compared above. A new information entry needs a metadata counterpart and a place in this
    // list.
    for (const std::string &key : info.getKeys()) {
        const QString value = QString::fromStdString(info.getKey(key).getUTF8Value());
        EXPECT_FALSE(value.isEmpty()) << key << ": an empty entry has no metadata to match";
        EXPECT_TRUE(
            key == "/Title" || key == "/Creator" || key == "/Producer" || key == "/CreationDate" || key == "/ModDate")
            << key << " has no counterpart in the metadata";
    }

    // Output intent.
    QPDFObjectHandle intents = root.getKey("/OutputIntents");
    ASSERT_TRUE(intents.isArray());
    ASSERT_EQ(intents.getArrayNItems(), 1);
    QPDFObjectHandle intent = intents.getArrayItem(0);
    EXPECT_EQ(stringOf(intent.getKey("/S")), "/GTS_PDFA1");
    EXPECT_EQ(stringOf(intent.getKey("/OutputConditionIdentifier")), pdfarchive::kOutputCondition);
    QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
    ASSERT_TRUE(profile.isStream());
    // Three components, because the profile describes RGB.
    EXPECT_EQ(profile.getDict().getKey("/N").getIntValue(), 3);
    // Asks qpdf to undo the stream's compression, so the bytes can be compared with the profile
    // itself.
    const std::shared_ptr<Buffer> profileBuffer = profile.getStreamData(qpdf_dl_generalized);
    const QByteArray icc(
        reinterpret_cast<const char *>(profileBuffer->getBuffer()), qsizetype(profileBuffer->getSize()));
    // An ICC header is 128 bytes long, and the fields read below all lie within it.
    ASSERT_GE(icc.size(), 128);
    EXPECT_EQ(icc, pdfarchive::srgbProfile());
    // The first four bytes give the profile's length, highest byte first: 0, 0, 2, 12 would mean 2
    // × 256 + 12 = 524.
    const quint32 declared = (quint32(uchar(icc[0])) << 24) | (quint32(uchar(icc[1])) << 16)
        | (quint32(uchar(icc[2])) << 8) | quint32(uchar(icc[3]));
    EXPECT_EQ(qsizetype(declared), icc.size());
    EXPECT_EQ(icc.mid(36, 4), QByteArray("acsp"));
    EXPECT_EQ(icc.mid(16, 4), QByteArray("RGB "));
    EXPECT_LE(uchar(icc[8]), 4) << "ICC version";

    // Every object: fonts embedded, colour spaces covered by the intent, nothing outside the file.
    int fonts = 0;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        // A stream keeps its entries in a dictionary of its own, so both kinds of object go
        // through the same checks; numbers, arrays and the like are skipped.
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
        if (!dict.isDictionary())
            continue;
        // These keys lead to outside files, actions, scripts or alternate images, none of which an
        // archival document may depend on.
        for (const char *key : { "/F", "/FFilter", "/FDecodeParms", "/URI", "/Launch", "/EmbeddedFiles", "/AA", "/JS",
                 "/OpenAction", "/Alternates", "/OPI" })
            EXPECT_FALSE(dict.hasKey(key)) << key << " in " << object.unparse();
        EXPECT_NE(stringOf(dict.getKey("/Type")), "/Filespec");
        // The entry may be absent, but where it is present it has to be false.
        if (dict.hasKey("/Interpolate")) {
            EXPECT_FALSE(dict.getKey("/Interpolate").getBoolValue());
        }
        if (dict.hasKey("/ColorSpace")) {
            const std::string space = stringOf(dict.getKey("/ColorSpace"));
            EXPECT_TRUE(space == "/DeviceGray" || space == "/DeviceRGB") << space;
        }
        if (stringOf(dict.getKey("/Type")) == "/FontDescriptor") {
            ++fonts;
            EXPECT_TRUE(dict.getKey("/FontFile2").isStream()) << "font program embedded";
        }
    }
    // Only the first page has a word, so one font descriptor is expected; zero would mean that the
    // embedding check above did not run.
    EXPECT_EQ(fonts, 1);

    // This program's reader takes the document as any other: both pages, the first in black and white.
    QBuffer in;
    in.setData(doc);
    in.open(QIODevice::ReadOnly);
    TPdfGraphic read;
    EXPECT_EQ(read.GetImageCount(in), 2);
    // Counting the images moved the position, so the load starts from the beginning again.
    in.seek(0);
    read.SingleLoadFromStream(in, 1);
    EXPECT_EQ(read.Width(), 620);
    EXPECT_EQ(read.ImageFormat(), ifBlackWhite);
}

// A page appended to an archival document joins it, and the document stays whole.
TEST(PdfArchive, AppendingToAnArchivalDocumentKeepsItsPages)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("archive.pdf"));
    // The document starts with one black-and-white page and gets a colour one, so the two kinds of
    // storage have to live side by side.
    writeFile(file, archiveDocument({ pdfpage::encodeSearchable(blackWhitePage(620, 877, 75, 1)) }));
    const Outcome appended = AppendImageToPdfFile(makePage(300, 400, ifTrueColor, 75, 75), file);
    ASSERT_TRUE(appended) << appended.detail().toStdString();
    QString out;
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), file }, &out), 0) << out.toStdString();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    TPdfGraphic read;
    EXPECT_EQ(read.GetImageCount(in), 2);
    in.seek(0);
    read.SingleLoadFromStream(in, 1);
    // Still black and white: the first page was carried over and not stored again as a grey or
    // colour JPEG.
    EXPECT_EQ(read.ImageFormat(), ifBlackWhite);
    EXPECT_EQ(read.Width(), 620);
}

// Text strings and dates of the document information.
TEST(PdfArchive, TextStringsAndDates)
{
    // Parentheses delimit a PDF string and the backslash escapes, so all three get a backslash in
    // front.
    EXPECT_EQ(pdfarchive::textString(QStringLiteral("a (b) \\")), QByteArray("(a \\(b\\) \\\\)"));
    // A character outside ASCII switches to hexadecimal UTF-16: the byte order mark FEFF, then
    // 00E9 for the accented letter.
    EXPECT_EQ(pdfarchive::textString(QStringLiteral("é")), QByteArray("<FEFF00E9>"));
    const QDateTime paris(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(3600));
    EXPECT_EQ(pdfarchive::pdfDate(paris), QByteArray("D:20260102030405+01'00'"));
    EXPECT_EQ(pdfarchive::xmpDate(paris), QStringLiteral("2026-01-02T03:04:05+01:00"));
    // The offset is minus 12,600 seconds, or 3 hours 30 minutes. The sign belongs in front of the
    // hours only; splitting the negative number carelessly would give negative minutes or round to
    // another hour.
    const QDateTime west(QDate(2026, 7, 8), QTime(23, 0, 0), QTimeZone(-(3 * 3600 + 1800)));
    EXPECT_EQ(pdfarchive::pdfDate(west), QByteArray("D:20260708230000-03'30'"));
    EXPECT_EQ(pdfarchive::xmpDate(west), QStringLiteral("2026-07-08T23:00:00-03:30"));
}

/*
 * Tests the invisible text layer of PDF pages from its parts up to finished files: the font
 * without outlines, the character codes, the placing of words, then whole documents. The placing
 * test turns the layer's operators back into boxes with placedTextWords and compares them with the
 * pixel boxes it started from. The document test writes the same pages with and without the layer
 * and runs qpdf, pdftotext and pdftoppm on the files, so it needs these programs installed.
 */
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"
#include "core/pdf/pdf_text_layer.h"
#include "pdf_test_util.h"

#include <QBuffer>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace pdftest;

namespace {

// Reads a big-endian number of up to four bytes. The cast to uchar matters: a plain char of 0x80
// or more may be negative and would set the higher bits of v.
quint32 be(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | uchar(b[at + i]);
    return v;
}

// Adds the range up as big-endian 32-bit words with wrap-around, as TrueType checksums are
// defined. A last word that is cut short is completed with zero bytes: 00 00 00 01 02 gives 1 +
// 0x02000000.
quint32 sum(const QByteArray &b, qsizetype from, qsizetype length)
{
    quint32 s = 0;
    for (qsizetype i = 0; i < length; i += 4) {
        quint32 w = 0;
        for (int k = 0; k < 4; ++k)
            w = (w << 8) | (i + k < length ? uchar(b[from + i + k]) : 0);
        s += w;
    }
    return s;
}

TDibGraphic greyPage(int width, int height, quint16 dpi)
{
    QImage img(width, height, QImage::Format_Grayscale8);
    img.fill(235);
    for (int y = height / 4; y < height / 2; ++y)
        std::fill_n(img.scanLine(y) + width / 8, width / 2, uchar(30));
    return TDibGraphic::fromImage(img, dpi, dpi);
}

// Page numbers start at 1. A job holds its own copy of its page, so it stays usable after the
// callback that made it has returned.
QByteArray writeDocument(const QList<TPdfEncodedPage> &pages, bool textLayer)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    pdfwriting::writeDocument(
        buffer, int(pages.size()), [&](int no) -> TPdfPageJob { return [page = pages[no - 1]] { return page; }; },
        fixedTime(), textLayer);
    return buffer.data();
}

} // namespace

// The font program is checked by the table directory's own rules and loaded by the system's font
// engine, which finds 65535 glyphs of the one width.
TEST(PdfTextLayer, GlyphlessFontIsAWellFormedTrueTypeFont)
{
    const QByteArray &font = pdftext::glyphlessFont();
    ASSERT_GE(font.size(), 12);
    EXPECT_EQ(be(font, 0, 4), 0x00010000u);
    const int tables = int(be(font, 4, 2));
    ASSERT_EQ(tables, 8);
    QByteArray previous;
    for (int i = 0; i < tables; ++i) {
        // The directory follows a 12-byte header; a record of 16 bytes holds tag, checksum, offset
        // and length, four bytes each.
        const qsizetype record = 12 + 16 * i;
        const QByteArray tag = font.mid(record, 4);
        const quint32 offset = be(font, record + 8, 4), length = be(font, record + 12, 4);
        EXPECT_LT(previous, tag) << "tables sorted by tag";
        previous = tag;
        // Stops the test on a bad range, because the sum below would read past the end of the
        // font.
        ASSERT_LE(qsizetype(offset + length), font.size()) << tag.constData();
        EXPECT_EQ(offset % 4, 0u) << tag.constData();
        quint32 expected = sum(font, offset, length);
        if (tag == "head")
            expected -= be(font, offset + 8, 4); // the adjustment is left out of the table's own sum
        EXPECT_EQ(be(font, record + 4, 4), expected) << tag.constData();
    }
    // The adjustment stored in head is chosen so that the whole font adds up to this constant.
    EXPECT_EQ(sum(font, 0, font.size()), 0xB1B0AFBAu) << "checksum adjustment";

    // At 100 pixels for 1000 units a pixel is 10 units: an ascent of 100 is the full em and an
    // advance of 50 is 500 units.
    const QRawFont raw(font, 100);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.unitsPerEm(), 1000);
    EXPECT_DOUBLE_EQ(raw.ascent(), 100);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(QList<quint32> { 0, 0xE9, 0x20AC, 65534 });
    ASSERT_EQ(advances.size(), 4);
    for (const QPointF &a : advances)
        EXPECT_NEAR(a.x(), 50, 0.05); // the engine works in 1/64 units
    EXPECT_TRUE(raw.pathForGlyph(0xE9).isEmpty()) << "no glyph has an outline";
}

TEST(PdfTextLayer, CodesAreUtf16UnitsAndOddCharactersAreReplaced)
{
    const struct {
        QString text;
        QByteArray codes;
    } cases[] = {
        { QStringLiteral("Été"), "<00C9007400E9>" },
        { QStringLiteral("l’œuvre"), "<006C201901530075007600720065>" },
        { QStringLiteral("(a)\\"), "<002800610029005C>" },
        { QString::fromUcs4(U"x\U0001D400y"), "<0078FFFD0079>" }, // outside the basic plane
        { QStringLiteral("a\tb"), "<0061FFFD0062>" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(pdftext::hexCodes(c.text), c.codes) << c.text.toStdString();
}

// Each word lands on its box: left edge, baseline on the bottom edge, height and width, in points
// of a 300 dpi page; words without text or with an empty box are left out.
TEST(PdfTextLayer, WordsArePlacedOnTheirBoxes)
{
    const TRecognizedWords words {
        { QStringLiteral("Comité"), 300, 400, 1010, 520 },
        { QStringLiteral("a"), 1100, 430, 1150, 520 },
        { QStringLiteral("vide"), 10, 10, 10, 50 },
        { QStringLiteral("  "), 10, 10, 80, 50 },
        { QStringLiteral("fin."), 2000, 3300, 2400, 3400 },
    };
    // An A4 page at 300 dpi: 2480 * 72 / 300 = 595.2 becomes 595 points and 841.92 becomes 842.
    // The scales below come from these whole points, so they differ slightly from 72 / 300.
    const int pw = 2480, ph = 3508, ptw = 595, pth = 842;
    const QByteArray content = pdftext::content(words, pw, ph, ptw, pth);
    ASSERT_TRUE(content.startsWith("BT\r\n3 Tr\r\n")) << content.constData();
    const QList<PlacedTextWord> placed = placedTextWords(content);
    ASSERT_EQ(placed.size(), 3);
    const int kept[] = { 0, 1, 4 };
    for (int i = 0; i < 3; ++i) {
        const TRecognizedWord &w = words[kept[i]];
        const double sx = double(ptw) / pw, sy = double(pth) / ph;
        const QByteArray hex = pdftext::hexCodes(w.text);
        EXPECT_EQ(placed[i].codes, QByteArray::fromHex(hex.mid(1, hex.size() - 2)));
        EXPECT_NEAR(placed[i].x0, w.left * sx, 0.006) << i;
        EXPECT_NEAR(placed[i].x1, w.right * sx, 0.05) << i;
        // Pixel rows count down from the top, PDF points up from the bottom, hence the
        // subtraction: the first word's bottom at 520 gives (3508 - 520) * 842 / 3508, about
        // 717.19 points.
        EXPECT_NEAR(placed[i].y0, (ph - w.bottom) * sy, 0.006) << i;
        EXPECT_NEAR(placed[i].y1, (ph - w.top) * sy, 0.01) << i;
    }
    // When no word is left the content is empty, without even the opening operators.
    EXPECT_TRUE(pdftext::content({ words[2], words[3] }, pw, ph, ptw, pth).isEmpty());
}

// A searchable document: qpdf finds nothing wrong, poppler gives the words back, and the pages
// look exactly like the image-only document's.
TEST(PdfTextLayer, SearchableDocumentPassesQpdfGivesItsTextAndLooksLikeTheImage)
{
    QTemporaryDir dir;
    QList<TPdfEncodedPage> pages;
    for (int i = 0; i < 2; ++i) {
        TPdfEncodedPage page = pdfpage::encode(greyPage(600, 800, 100));
        pages.append(page);
    }
    pages[0].words
        = { { QStringLiteral("Première"), 75, 200, 300, 240 }, { QStringLiteral("ligne"), 320, 200, 420, 240 },
              { QStringLiteral("à"), 440, 205, 460, 240 }, { QStringLiteral("lire"), 480, 200, 560, 240 } };
    pages[1].words
        = { { QStringLiteral("Deuxième"), 75, 600, 300, 650 }, { QStringLiteral("page"), 330, 600, 450, 650 } };
    const QByteArray searchable = writeDocument(pages, true);
    EXPECT_EQ(checkXref(searchable), QString());
    writeFile(dir.filePath(QStringLiteral("text.pdf")), searchable);
    // The copy keeps the same encoded images, so the two files can differ on screen through the
    // text layer alone.
    QList<TPdfEncodedPage> plainPages = pages;
    for (TPdfEncodedPage &p : plainPages)
        p.words.clear();
    writeFile(dir.filePath(QStringLiteral("plain.pdf")), writeDocument(plainPages, false));

    QString out;
    ASSERT_EQ(
        runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), dir.filePath(QStringLiteral("text.pdf")) }, &out),
        0)
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("No syntax or stream encoding errors"))) << out.toStdString();
    ASSERT_EQ(
        runTool(QStringLiteral("pdftotext"), { dir.filePath(QStringLiteral("text.pdf")), QStringLiteral("-") }, &out),
        0);
    // pdftotext ends a page with a form feed, so piece 0 is page 1 and piece 1 is page 2.
    const QStringList pageTexts = out.split(QLatin1Char('\f'));
    ASSERT_GE(pageTexts.size(), 2) << out.toStdString();
    EXPECT_EQ(pageTexts[0].trimmed(), QStringLiteral("Première ligne à lire"));
    EXPECT_EQ(pageTexts[1].trimmed(), QStringLiteral("Deuxième page"));

    for (const QString &name : { QStringLiteral("text"), QStringLiteral("plain") })
        ASSERT_EQ(runTool(QStringLiteral("pdftoppm"),
                      { QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"),
                          dir.filePath(name + QStringLiteral(".pdf")), dir.filePath(name) }),
            0);
    for (const QString &suffix : { QStringLiteral("-1.pgm"), QStringLiteral("-2.pgm") }) {
        const QImage text(dir.filePath(QStringLiteral("text") + suffix));
        // Two images that failed to load would compare equal, so a missing file must stop the test
        // here.
        ASSERT_FALSE(text.isNull());
        EXPECT_EQ(text, QImage(dir.filePath(QStringLiteral("plain") + suffix))) << "the text layer must not show";
    }
}

// Without a text layer the writer gives the image-only document, whatever words the pages hold.
TEST(PdfTextLayer, ImageOnlyDocumentIgnoresWords)
{
    TPdfEncodedPage page = pdfpage::encode(greyPage(60, 80, 100));
    // The fixed creation date lets the two writings be compared byte for byte.
    const QByteArray plain = writeDocument({ page }, false);
    page.words = { { QStringLiteral("mot"), 1, 1, 30, 10 } };
    EXPECT_EQ(writeDocument({ page }, false), plain);
    EXPECT_FALSE(plain.contains("/FTxt"));
}

/*
 * Appends an image page to existing PDFs and compares the document before and after, through the
 * project's own parser and through qpdf. Documents made by TPdfGraphic are checked for object
 * numbers and unchanged JPEG data; other documents must keep their bytes as a prefix, with the
 * page in an update after them. Failed appends must leave file and folder as they were. The
 * helpers write a document with a fixed clock, parse its bytes and list the folder, so a forgotten
 * temporary file shows up.
 */
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"
#include "core/pdf/pdf_parser.h"
#include "core/pdf/qpdf_append.h"
#include "pdf_test_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

using namespace pdftest;

namespace {

// Writes `pages` to `path` and returns the path so that the call can be nested. The callback gets
// page numbers from 1 and hands out pointers into `copy`; `free = false` tells the writer not to
// delete them, as the list still owns them. The fixed clock keeps the time of the run out of the
// document.
QString writePdf(const QString &path, const QList<TDibGraphic> &pages)
{
    QList<TDibGraphic> copy = pages;
    TPdfGraphic pdf;
    pdf.setClock(fixedTime);
    pdf.MultiSaveToFile(path, int(copy.size()), [&](int no, bool &free) {
        free = false;
        return &copy[no - 1];
    });
    return path;
}

TPDFParser parsed(const QByteArray &doc)
{
    TPDFParser parser(doc);
    parser.parse();
    return parser;
}

// Hidden files are listed too, so a temporary file whose name starts with a dot is not overlooked.
QStringList folderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(PdfAppend, KeepsPagesInOrderWithTheirSizesAndAddsTheNewPageLast)
{
    QTemporaryDir dir;
    const QString path = writePdf(dir.filePath("a.pdf"),
        { makePage(300, 200, ifTrueColor, 100, 100), makePage(170, 110, ifBlackWhite, 20, 10),
            makePage(50, 60, ifGray16, 72, 72) });
    const QByteArray before = readFile(path);
    const TPDFParser old = parsed(before);

    QList<int> percents;
    const Outcome appended
        = AppendImageToPdfFile(makePage(80, 40, ifColor256, 40, 40), path, [&](int p) { percents.append(p); });
    ASSERT_TRUE(appended) << appended.detail().toStdString();
    const QByteArray after = readFile(path);
    const TPDFParser now = parsed(after);
    ASSERT_EQ(now.pages().size(), 4);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each page takes four object numbers, starting at 4: the three old pages are objects 4, 8
        // and 12 and must keep these numbers.
        EXPECT_EQ(now.pages()[i].objectNumber, 4 + 4 * i);
        EXPECT_EQ(now.pages()[i].x2, old.pages()[i].x2);
        EXPECT_EQ(now.pages()[i].y2, old.pages()[i].y2);
        EXPECT_EQ(now.pageImage(i).data, old.pageImage(i).data) << "JPEG carried over byte for byte";
        EXPECT_EQ(now.pageImage(i).colorSpace, old.pageImage(i).colorSpace);
    }
    // 80 pixels at 40 dots per inch are 2 inches, which is 144 points.
    EXPECT_DOUBLE_EQ(now.pages()[3].x2, 144.0);
    EXPECT_EQ(now.pageImage(3).width, 80);
    EXPECT_EQ(now.pageImage(3).colorSpace, "/DeviceRGB");
    EXPECT_TRUE(after.contains("/Kids [\r\n4 0 R\r\n8 0 R\r\n12 0 R\r\n16 0 R\r\n]\r\n/Count 4\r\n"));
    // /Size is one more than the highest object number: the new page starts at 16 and its four
    // objects end at 19.
    EXPECT_EQ(valueAfter(after, "/Size "), "20");
    EXPECT_EQ(checkXref(after), QString());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    QString out;
    EXPECT_EQ(runTool("qpdf", { "--check", path }, &out), 0) << out.toStdString();
    EXPECT_EQ(runTool("pdftoppm", { "-r", "10", "-png", path, dir.filePath("r") }, &out), 0) << out.toStdString();
    // The rendered PNG images are in this folder as well, so only names containing ".pdf" are
    // counted.
    EXPECT_EQ(folderEntries(dir.path()).filter(".pdf").size(), 1) << "no temporary file left";
}

TEST(PdfAppend, TenAppendsKeepTheFirstPageBytes)
{
    QTemporaryDir dir;
    const QString path = writePdf(dir.filePath("b.pdf"),
        { makePage(120, 90, ifTrueColor, 96, 96), makePage(90, 120, ifGray256, 96, 96),
            makePage(64, 64, ifTrueColor, 96, 96) });
    // The bytes and the parser are temporaries that end with this statement, so toByteArray()
    // takes a copy to keep.
    const QByteArray firstPage = parsed(readFile(path)).pageImage(0).data.toByteArray();
    // The ten pages are 30 to 39 pixels wide. With the three first ones that makes 13 pages, and
    // the last, at index 12, is 39 wide. Comparing the first page's data after ten rounds would
    // reveal even one recompression.
    for (int i = 0; i < 10; ++i) {
        const Outcome appended = AppendImageToPdfFile(makePage(30 + i, 30, ifGray256, 96, 96), path);
        ASSERT_TRUE(appended) << appended.detail().toStdString();
    }
    const QByteArray doc = readFile(path);
    const TPDFParser parser = parsed(doc);
    ASSERT_EQ(parser.pages().size(), 13);
    EXPECT_EQ(parser.pageImage(0).data, firstPage);
    EXPECT_EQ(parser.pageImage(12).width, 39);
    EXPECT_EQ(checkXref(doc), QString());
}

TEST(PdfAppend, PagesThatAreNotJpegAreKeptAsTheyAre)
{
    // Scanner pages on a Letter page: 8-bit grey samples (Flate) and a group 4 bilevel page.
    QByteArray grey(16 * 8, '\0');
    // Both cases hold the same picture, 16 by 8 with its left half dark: as characters for
    // group4() and as grey samples for deflate().
    QStringList rows;
    for (int y = 0; y < 8; ++y) {
        rows.append(QStringLiteral("########........"));
        for (int x = 0; x < 16; ++x)
            grey[y * 16 + x] = x < 8 ? '\x00' : '\xFF';
    }
    const struct {
        const char *what;
        QByteArray entries;
        QByteArray data;
    } cases[] = {
        { "flate grey", "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode", deflate(grey) },
        { "group 4", "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode", group4(rows) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An object's number is its place in this list: 3 is the page, 4 the image, 5 the
        // resources and 6 the stream length. Resources and length are references, so the append
        // has to follow both to find the image and its data.
        const QByteArray scanner
            = buildPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R >>",
                "<< /Type /XObject /Subtype /Image /Width 16 /Height 8 " + c.entries + " /Length 6 0 R >>\nstream\n"
                    + c.data + "\nendstream",
                "<< /XObject << /Im1 4 0 R >> >>", QByteArray::number(c.data.size()) });
        QBuffer buf;
        buf.setData(scanner);
        buf.open(QIODevice::ReadWrite);
        // The graphic holds the page to add and the buffer the document it joins; after the call
        // the buffer contains both pages.
        TPdfGraphic pdf(makePage(10, 10, ifTrueColor, 72, 72));
        pdf.setClock(fixedTime);
        pdf.AppendToStream(buf);
        const TPDFParser parser = parsed(buf.data());
        ASSERT_EQ(parser.pages().size(), 2);
        EXPECT_DOUBLE_EQ(parser.pages()[0].x2, 612.0);
        EXPECT_DOUBLE_EQ(parser.pages()[0].y2, 792.0);
        const TPDFPageImage first = parser.pageImage(0);
        // "/Filter " is eight characters long and its value ends the entries, so the rest of the
        // string is the filter name, such as "/FlateDecode".
        EXPECT_EQ(first.filter, c.entries.mid(c.entries.indexOf("/Filter ") + 8));
        EXPECT_EQ(first.data, c.data) << "the page's image stream is kept byte for byte";
        const TPDFPageImage added = parser.pageImage(1);
        EXPECT_EQ(added.filter, "/DCTDecode");
        EXPECT_EQ(added.width, 10);
        // At 72 dots per inch a pixel is one point, so 10 pixels give 10 points.
        EXPECT_DOUBLE_EQ(parser.pages()[1].x2, 10.0);
    }
}

TEST(PdfAppend, FailedAppendLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = writePdf(dir.filePath("c.pdf"), { makePage(40, 40, ifTrueColor, 96, 96) });
    const QByteArray original = readFile(path);
    const QString damaged = dir.filePath("damaged.pdf");
    // Cutting off the last 300 bytes takes away the end-of-file marker, which is what the message
    // below complains of.
    writeFile(damaged, original.left(original.size() - 300));
    const QByteArray damagedBytes = readFile(damaged);

    // A graphic without pixels is a fault of the caller, so it is reported as Internal and not as
    // a problem with the file.
    const Outcome empty = AppendImageToPdfFile(TDibGraphic(), path);
    ASSERT_FALSE(empty) << "no pixels";
    EXPECT_EQ(empty.kind(), FailureKind::Internal) << empty.detail().toStdString();
    EXPECT_EQ(readFile(path), original);
    const Outcome unreadable = AppendImageToPdfFile(makePage(10, 10, ifGray256, 96, 96), damaged);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.kind(), FailureKind::Damaged);
    EXPECT_EQ(unreadable.detail(), "Le document PDF n'a pas pu être lu : Invalid PDF stream: EOF not found !");
    EXPECT_EQ(readFile(damaged), damagedBytes);

    const Outcome missing = AppendImageToPdfFile(makePage(10, 10, ifGray256, 96, 96), dir.filePath("missing.pdf"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.kind(), FailureKind::NotFound);
    EXPECT_TRUE(missing.detail().startsWith("Impossible d'ouvrir le fichier \"" + dir.filePath("missing.pdf")))
        << missing.detail().toStdString();
    // A failed append must not create the document it could not find.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.pdf")));

    EXPECT_EQ(folderEntries(dir.path()), QStringList({ "c.pdf", "damaged.pdf" }));

    // A folder the user may read but not write to (root writes anywhere: nothing to see then).
    if (geteuid() == 0)
        return;
    // The folder can be listed and entered, but no file can be created or renamed in it. Only the
    // folder changes; the document's own permissions stay as they were.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const Outcome refused = AppendImageToPdfFile(makePage(10, 10, ifGray256, 96, 96), path);
    // Write permission comes back before the assertions: a failing ASSERT leaves the test at once,
    // and the temporary folder could then not be emptied.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::AccessDenied);
    EXPECT_FALSE(refused.detail().isEmpty());
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(folderEntries(dir.path()), QStringList({ "c.pdf", "damaged.pdf" }));
}

// Found by the fuzzer: 531 bytes whose content stream declares a predictor row of half a
// gigabyte, which the checking library allocated twice before decoding anything.
TEST(PdfAppend, AbsurdPredictorRowIsRefusedBeforeAnythingIsAllocated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("predictor.pdf");
    // The append works on a copy, so the sample in the corpus folder stays as it is even if the
    // refusal fails.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VL_FUZZ_CORPUS "/oom-predictor-colors.pdf"), path));
    const QByteArray original = readFile(path);
    const Outcome refused = AppendImageToPdfFile(makePage(10, 10, ifGray256, 96, 96), path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::Damaged);
    // The kind alone would also fit other damage; the wording shows that the decoding parameters
    // were the reason.
    EXPECT_TRUE(refused.detail().contains("paramètres de décodage")) << refused.detail().toStdString();
    EXPECT_EQ(readFile(path), original);
}

TEST(PdfAppend, OtherPdfsKeepTheirBytesAndGetThePageInAnUpdate)
{
    // Text pages whose page tree gives every page a rotation and a crop box, in a tree of two
    // levels; the same with the kids in an array object of their own; the first one rewritten
    // with object streams and a cross-reference stream.
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const QByteArray text = "BT /F1 24 Tf 72 700 Td (Bonjour) Tj ET";
    const QByteArray stream = "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
    // These entries sit on the root of the page tree, where every page below inherits them. A new
    // page without its own values would be turned by 90 degrees and cropped to 300 by 300.
    const QByteArray inherited = "/Rotate 90 /CropBox [0 0 300 300] /MediaBox [0 0 612 792] "
                                 "/Resources << /Font << /F1 4 0 R >> >>";
    // Object 6 is a page directly under the root, while object 7 hangs below the inner node 3.
    // Together they make the root's /Count of 2.
    const QByteArray twoLevels = buildPdf(
        { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 " + inherited + " >>",
            "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 >>", font, stream,
            "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>", "<< /Type /Page /Parent 3 0 R /Contents 5 0 R >>" });
    QByteArray kidsObject
        = buildPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R /Count 1 " + inherited + " >>",
            "[6 0 R]", font, stream, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>" });
    // The update then cannot count on a line break between the old end marker and its own first
    // object.
    kidsObject.chop(1); // no line end after %%EOF

    QTemporaryDir dir;
    writeFile(dir.filePath("plain.pdf"), twoLevels);
    ASSERT_EQ(
        runTool("qpdf", { "--object-streams=generate", dir.filePath("plain.pdf"), dir.filePath("packed.pdf") }), 0);
    const QByteArray packed = readFile(dir.filePath("packed.pdf"));
    // Without this the object-streams case could pass without a cross-reference stream being
    // involved.
    ASSERT_TRUE(packed.contains("/XRef")) << "a cross-reference stream";

    const struct {
        const char *name;
        QByteArray document;
        int pages;
    } cases[] = { { "two-levels.pdf", twoLevels, 2 }, { "kids-object.pdf", kidsObject, 1 },
        { "object-streams.pdf", packed, 2 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        writeFile(path, c.document);
        QByteArray previous = c.document;
        // The second round appends to a document that already ends in an update, so it must build
        // on the first one; `previous` grows with each round.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            const Outcome appended = AppendImageToPdfFile(makePage(100, 50, ifTrueColor, 50, 50), path);
            ASSERT_TRUE(appended) << appended.detail().toStdString();
            const QByteArray now = readFile(path);
            EXPECT_TRUE(now.startsWith(previous)) << "the document's bytes are kept, the page comes after them";
            // A document with a cross-reference stream gets another stream in its update, and one
            // with a table gets a table.
            EXPECT_EQ(now.contains("/XRef"), c.document.contains("/XRef")) << "the same kind of cross-reference";
            previous = now;
            QString out;
            EXPECT_EQ(runTool("qpdf", { "--check", path }, &out), 0) << out.toStdString();

            QPDF pdf;
            pdf.processFile(QFile::encodeName(path).constData());
            const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
            ASSERT_EQ(int(pages.size()), c.pages + round);
            QPDFPageObjectHelper first = pages.front(), last = pages.back();
            EXPECT_EQ(first.getAttribute("/Rotate", false).getIntValue(), 90) << "old pages inherit as before";
            EXPECT_EQ(last.getAttribute("/Rotate", false).getIntValue(), 0) << "the new page is upright";
            // 100 by 50 pixels at 50 dots per inch are 2 by 1 inches, or 144 by 72 points.
            EXPECT_EQ(last.getAttribute("/MediaBox", false).unparse(), "[ 0 0 144 72 ]");
            EXPECT_EQ(last.getAttribute("/CropBox", false).unparse(), "[ 0 0 144 72 ]") << "not the inherited one";
            EXPECT_EQ(last.getImages().size(), 1u);
            // The new page hangs from the root node itself, also in the tree of two levels.
            EXPECT_EQ(last.getObjectHandle().getKey("/Parent").getObjGen(), pdf.getRoot().getKey("/Pages").getObjGen());
        }
        // Page 3 exists in each case: after two rounds the documents have 4, 3 and 4 pages.
        EXPECT_EQ(runTool("pdftoppm", { "-r", "10", "-png", "-f", "3", path, dir.filePath("r") }), 0);
    }
    // The five are plain.pdf, packed.pdf and the three case documents.
    EXPECT_EQ(folderEntries(dir.path()).filter(".pdf").size(), 5) << "no temporary file left";
}

TEST(PdfAppend, TheLibrarysPageCountIsOnlyThatOfADocumentReadWithoutRepair)
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    const QByteArray twoPages = buildPdf(
        { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page, page });
    const Result<int> counted = qpdfappend::pageCount(twoPages);
    ASSERT_TRUE(counted.ok()) << counted.detail().toStdString();
    EXPECT_EQ(*counted, 2);

    // Two kids under a /Count of 3: the count must be refused, not corrected.
    const QByteArray wrongCount = buildPdf(
        { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", page, page });
    QByteArray brokenXref = twoPages;
    // Every occurrence is replaced, so "startxref" becomes "startxre?" too. The length stays the
    // same, which leaves the object offsets right and only the table unreadable.
    brokenXref.replace("xref", "xre?");
    const struct {
        const char *name;
        QByteArray document;
    } cases[] = { { "not a PDF", "plain text" }, { "a /Count that is not the number of pages", wrongCount },
        { "a cross-reference table to rebuild", brokenXref } };
    for (const auto &c : cases) {
        const Result<int> refused = qpdfappend::pageCount(c.document);
        // The streamed text is evaluated only when the assertion fails, which is when `refused`
        // does hold a number to print.
        ASSERT_FALSE(refused.ok()) << c.name << ": " << *refused;
        EXPECT_EQ(refused.kind(), FailureKind::Damaged) << c.name << ": " << failureKindName(refused.kind());
        EXPECT_FALSE(refused.detail().isEmpty()) << c.name;
    }
}

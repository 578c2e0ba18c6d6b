// Pages drawn without the engine: which pages qualify, and that the picture is the engine's.

#include "page_tree_check.h"
#include "single_image_page.h"

#include "convlib/test_pdf_builder.h"
#include "convlib/test_pictures.h"
#include "support/required_parts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using vlcnv::render::drawSingleImagePage;
using vlcnv::render::findSingleImagePage;

using testpdf::jpegOf;
using testpdf::psnr;

// How a test page is made: its image, its content around the image, extra keys.
struct PageRecipe {
    // The recipes name these fields in designated initialisers, which C++ requires in the order of
    // declaration, so moving a field can break the table below.
    const char *name;
    // 8.5 x 11 inches at 150 dpi, which is more pixels than the 1020 x 1320 the page is drawn at.
    QSize imagePixels { 1275, 1650 };
    bool grey = false;
    // PDF draws an image in a unit square; this matrix stretches it over the whole 612 x 792 page.
    QByteArray content = "q\n612 0 0 792 0 0 cm\n/Im0 Do\nQ\n";
    QByteArray pageKeys = {}; // added to the page dictionary
    QByteArray imageKeys = {}; // added to the image dictionary
    QByteArray colourSpace = {}; // empty: the one of the image
    int cutJpegTo = 0; // keeps only this many bytes of the JPEG data
    // The expected result, not a setting: the page is built the same way whichever value it has.
    bool drawnHere = true; // found and drawn without the engine
};

// Builds a one-page document. The references between objects are fixed numbers that follow the
// order of the list: 3 is the page, 4 its content, 5 the photograph, 6 the font, and 7 a small
// grey image that recipes can refer to. A new object therefore belongs at the end.
QByteArray pdfOf(const PageRecipe &r)
{
    QByteArray jpeg = jpegOf(testpdf::photo(r.imagePixels, 7, r.grey));
    // The cut comes before /Length is written, so the PDF stays well formed and only the JPEG
    // inside it is short.
    if (r.cutJpegTo > 0)
        jpeg.truncate(r.cutJpegTo);
    // An explicit colour space replaces the one that fits the JPEG, which lets a recipe contradict
    // its own image data.
    const QByteArray space
        = !r.colourSpace.isEmpty() ? r.colourSpace : QByteArray(r.grey ? "/DeviceGray" : "/DeviceRGB");
    QVector<QByteArray> objects;
    // Joining with + binds tighter than <<, so each << adds one complete object however many
    // pieces it is made of.
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
            << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im0 "
               "5 0 R >> /Font << /F1 6 0 R >> >> "
            + r.pageKeys + " >>"
            << "<< /Length " + QByteArray::number(r.content.size()) + " >>\nstream\n" + r.content + "\nendstream"
            << "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(r.imagePixels.width()) + " /Height "
            + QByteArray::number(r.imagePixels.height()) + " /ColorSpace " + space
            + " /BitsPerComponent 8 /Filter /DCTDecode " + r.imageKeys + " /Length " + QByteArray::number(jpeg.size())
            + " >>\nstream\n" + jpeg + "\nendstream"
            << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
            << "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Length 64 >>\nstream\n"
            + QByteArray(64, '\x80') + "\nendstream";
    return testpdf::assemble(objects);
}

// The engine's picture of page `index`, laid on white as the helper gives it.
QImage engineRender(QPdfDocument &document, int index, QSize size)
{
    return testpdf::onWhite(document.render(index, size));
}

class SingleImagePageTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

// Each recipe is written, looked at as the helper does, and when it qualifies drawn and compared
// with the engine's own picture of it.
TEST_F(SingleImagePageTest, OnlyPagesThatAreOnePhotographAreDrawnAndTheyLookAsTheEngineDrawsThem)
{
    // Text mode 3 neither fills nor strokes, so this text can be searched but leaves the picture
    // unchanged. Mode 7 in the table paints nothing either, but adds the letters to the clipping
    // path and so affects what is drawn after it.
    const QByteArray invisibleText = "BT 3 Tr /F1 12 Tf 72 700 Td (texte reconnu) Tj ET\n";
    const auto no = false;
    // Most recipes change one thing about a page that qualifies. The matrix in two steps
    // multiplies out to the full page, 2 * 306 = 612 and 4 * 198 = 792. The 5100 x 6600 scan is
    // exactly five times the drawn size, while 300 x 388 would have to be enlarged and is left to
    // the engine. A state saved and never restored is accepted; one restored without having been
    // saved is not.
    const PageRecipe recipes[] = {
        { .name = "colour photo, the layout this program writes",
            .content = "q\r\n1 0 0 1 0 0 cm\r\n612 0 0 792 0 0 cm\r\n/Im0 Do\r\nQ\r\n" },
        { .name = "grey photo", .grey = true },
        { .name = "large scan, shrunk in the decoder", .imagePixels = { 5100, 6600 } },
        { .name = "image smaller than the page's pixels", .imagePixels = { 300, 388 }, .drawnHere = no },
        { .name = "searchable page: invisible text over the photo",
            .content = "q 612 0 0 792 0 0 cm /Im0 Do Q\n" + invisibleText },
        { .name = "matrix given in two steps", .content = "q 2 0 0 4 0 0 cm 306 0 0 198 0 0 cm /Im0 Do Q" },
        { .name = "colour and line state around the image",
            .content = "0 g 1 w q 0.5 0.5 0.5 rg 612 0 0 792 0 0 cm /Im0 Do Q" },
        { .name = "state left saved at the end", .content = "q q 612 0 0 792 0 0 cm /Im0 Do Q" },
        { .name = "visible text",
            .content = "q 612 0 0 792 0 0 cm /Im0 Do Q BT /F1 12 Tf 72 700 Td (visible) Tj ET",
            .drawnHere = no },
        { .name = "text that clips",
            .content = "BT 7 Tr /F1 12 Tf 72 700 Td (clip) Tj ET q 612 0 0 792 0 0 cm /Im0 Do Q",
            .drawnHere = no },
        { .name = "image over part of the page", .content = "q 306 0 0 396 0 0 cm /Im0 Do Q", .drawnHere = no },
        { .name = "image upside down", .content = "q 612 0 0 -792 0 792 cm /Im0 Do Q", .drawnHere = no },
        { .name = "clipped", .content = "0 0 300 300 re W n q 612 0 0 792 0 0 cm /Im0 Do Q", .drawnHere = no },
        { .name = "a rectangle beside it",
            .content = "q 612 0 0 792 0 0 cm /Im0 Do Q 0 0 10 10 re f",
            .drawnHere = no },
        { .name = "graphics state dictionary", .content = "/GS0 gs q 612 0 0 792 0 0 cm /Im0 Do Q", .drawnHere = no },
        { .name = "two images", .content = "q 612 0 0 792 0 0 cm /Im0 Do /Im0 Do Q", .drawnHere = no },
        { .name = "state restored once too often", .content = "q 612 0 0 792 0 0 cm /Im0 Do Q Q", .drawnHere = no },
        { .name = "rotated page", .pageKeys = "/Rotate 90", .drawnHere = no },
        { .name = "crop box", .pageKeys = "/CropBox [10 10 600 780]", .drawnHere = no },
        { .name = "annotation",
            .pageKeys = "/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] >>]",
            .drawnHere = no },
        { .name = "soft mask", .imageKeys = "/SMask 7 0 R", .drawnHere = no },
        { .name = "decode array", .imageKeys = "/Decode [1 0 1 0 1 0]", .drawnHere = no },
        { .name = "colour transform stated", .imageKeys = "/DecodeParms << /ColorTransform 0 >>", .drawnHere = no },
        { .name = "CMYK colour space", .colourSpace = "/DeviceCMYK", .drawnHere = no },
        { .name = "ICC colour space", .colourSpace = "[/ICCBased 7 0 R]", .drawnHere = no },
        { .name = "grey dictionary over colour data", .colourSpace = "/DeviceGray", .drawnHere = no },
        { .name = "truncated JPEG data", .cutJpegTo = 20000, .drawnHere = no },
    };
    const QSize size(1020, 1320); // US Letter at 120 dots per inch, as the library asks
    for (const PageRecipe &r : recipes) {
        SCOPED_TRACE(r.name);
        const QString file = dir.filePath(QStringLiteral("page.pdf"));
        ASSERT_TRUE(testpdf::writeBytes(file, pdfOf(r)));
        // The same file is read twice: the engine supplies the page size and the reference
        // picture, and qpdf supplies the structure that the look-up examines.
        QPdfDocument document;
        ASSERT_EQ(document.load(file), QPdfDocument::Error::None);
        const std::unique_ptr<QPDF> structure = vlcnv::render::readStructure(QFile::encodeName(file));
        ASSERT_TRUE(structure);
        const auto found = findSingleImagePage(*structure, 0, document.pagePointSize(0));
        // A page can be turned down by the look-up or, later, by the drawing. Both end in a null
        // image, so the check below does not tell which of them refused.
        const QImage drawn = found ? drawSingleImagePage(*found, size) : QImage();
        EXPECT_EQ(!drawn.isNull(), r.drawnHere);
        if (drawn.isNull())
            continue;
        EXPECT_EQ(drawn.size(), size);
        EXPECT_EQ(drawn.format(), QImage::Format_RGB32);
        // By the usual definition with a peak of 255, 38 dB means a typical difference of about 3
        // levels per sample: enough for different scaling, too little for a shifted or wrongly
        // coloured picture.
        const double match = psnr(drawn, engineRender(document, 0, size));
        EXPECT_GE(match, 38.0) << "against the engine's picture";
    }
}

// The page number reaches the right page, and a page outside the file finds nothing.
TEST_F(SingleImagePageTest, EachPageIsLookedAtByItself)
{
    const QByteArray jpeg = jpegOf(testpdf::photo(QSize(400, 500), 3));
    // Takes /Length from the data itself, so the contents below can be edited without counting
    // bytes.
    const auto stream = [](const QByteArray &keys, const QByteArray &data) {
        return "<< " + keys + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    QVector<QByteArray> objects;
    // The first page only fills a rectangle and the second shows the photograph, so mixing up the
    // two indexes changes both answers. The image is also named /P and has its filter in an array,
    // forms that the recipes above do not use.
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"
            << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 5 0 R >>"
            << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 6 0 R /Resources << /XObject << /P 7 0 "
               "R >> >> >>"
            << stream({}, "0 0 50 50 re f") << stream({}, "q 400 0 0 500 0 0 cm /P Do Q")
            << stream(
                   "/Type /XObject /Subtype /Image /Width 400 /Height 500 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                   "/Filter [/DCTDecode]",
                   jpeg);
    const QString file = dir.filePath(QStringLiteral("two.pdf"));
    ASSERT_TRUE(testpdf::writeBytes(file, testpdf::assemble(objects)));
    const std::unique_ptr<QPDF> structure = vlcnv::render::readStructure(QFile::encodeName(file));
    ASSERT_TRUE(structure);
    // Page indexes start at 0 here, unlike the page numbers given to the command line.
    EXPECT_FALSE(findSingleImagePage(*structure, 0, QSizeF(400, 500)));
    const auto second = findSingleImagePage(*structure, 1, QSizeF(400, 500));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width, 400);
    // The size passed in must agree with the page's own box: 500 x 400 against a box of 400 x 500
    // finds nothing.
    EXPECT_FALSE(findSingleImagePage(*structure, 1, QSizeF(500, 400))) << "the engine measures another page";
    // One past the last page and a negative index both come back empty rather than throwing or
    // reaching another page.
    EXPECT_FALSE(findSingleImagePage(*structure, 2, QSizeF(400, 500)));
    EXPECT_FALSE(findSingleImagePage(*structure, -1, QSizeF(400, 500)));
}

// Real files from other projects: whatever page qualifies is drawn as the engine draws it, and no
// file makes the look-up or the drawing fail in another way than finding nothing.
TEST_F(SingleImagePageTest, PublicFilesAreDrawnAsTheEngineDrawsThem)
{
    const QDir corpus(QStringLiteral(VL_CORPUS_DIR "/pdf"));
    VL_NEED_CORPUS(corpus.exists()) << "no test files at " VL_CORPUS_DIR;
    // Sorting by name keeps the order of files, and so of failures, the same from run to run.
    const QStringList files = corpus.entryList({ QStringLiteral("*.pdf") }, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    // Counts the pages that qualify by the engine's measure, including those whose drawing then
    // gives no image.
    int pagesDrawn = 0;
    int pagesLookedAt = 0;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString file = corpus.filePath(name);
        // The engine is given only the files whose pages it renders in reasonable time, as the
        // helper does.
        const std::unique_ptr<QPDF> structure = vlcnv::render::readStructure(QFile::encodeName(file));
        if (!structure || vlcnv::render::checkPageTree(*structure) != vlcnv::render::PageTree::Sound)
            continue;
        size_t pages = 0;
        try {
            // qpdf throws on some damaged files, and those are passed over. At most five pages per
            // file keep the running time in bounds.
            pages = std::min<size_t>(structure->getAllPages().size(), 5);
        } catch (const std::exception &) {
            continue;
        }
        // Loaded only when a page of this file first qualifies, then kept for its remaining pages,
        // so files without such a page never reach the engine.
        std::unique_ptr<QPdfDocument> document;
        for (int page = 0; page < int(pages); ++page) {
            ++pagesLookedAt;
            QPDFObjectHandle pageObject = structure->getAllPages()[size_t(page)];
            QPDFObjectHandle box = pageObject.getKey("/MediaBox");
            // A missing key comes back from qpdf as a null object, so a page that merely inherits
            // its box from the page tree is skipped here too.
            if (!box.isArray() || box.getArrayNItems() != 4 || !box.getArrayItem(2).isNumber()
                || !box.getArrayItem(3).isNumber())
                continue;
            // As the engine would measure it when the box starts at 0 0; any other box is looked
            // at again below with the engine's own measure.
            const QSizeF guess(box.getArrayItem(2).getNumericValue(), box.getArrayItem(3).getNumericValue());
            if (!findSingleImagePage(*structure, page, guess))
                continue;
            if (!document) {
                document = std::make_unique<QPdfDocument>();
                ASSERT_EQ(document->load(file), QPdfDocument::Error::None);
            }
            const QSizeF points = document->pagePointSize(page);
            // The engine's measure must confirm what the guess found; a page that qualified only
            // by the guess fails the test.
            const auto found = findSingleImagePage(*structure, page, points);
            ASSERT_TRUE(found) << "page " << page + 1;
            ++pagesDrawn;
            // Points are 1/72 inch, so a 612 x 792 page becomes 1020 x 1320 pixels at 120 dpi.
            const QSize size(qRound(points.width() * 120 / 72), qRound(points.height() * 120 / 72));
            const QImage drawn = drawSingleImagePage(*found, size);
            // A page may qualify by its structure and still be declined when its image data is
            // decoded; there is then no picture to compare.
            if (drawn.isNull())
                continue;
            // The limit is lower than for the generated pages: 35 dB is a typical difference of
            // about 4.5 levels.
            EXPECT_GE(psnr(drawn, engineRender(*document, page, size)), 35.0) << "page " << page + 1;
        }
    }
    // Guards against passing without having tested anything, as would happen if nearly all files
    // were skipped above. The number of pages drawn is only printed.
    EXPECT_GT(pagesLookedAt, 100);
    std::cout << pagesDrawn << " of " << pagesLookedAt << " public pages are one photograph\n";
}

} // namespace

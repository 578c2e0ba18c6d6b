#include "core/documents/document.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A page whose every pixel is different, so that any misplaced pixel shows.
TDibGraphic pattern(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar(x * 7);
            row[3 * x + 1] = uchar(y * 5);
            row[3 * x + 2] = uchar((x + y) * 3);
        }
    }
    return TDibGraphic::fromImage(img, 300, 300);
}

// An edit as the document window records it: the top-left quarter cut out, the page before it
// kept for the undo.
TEditStep cropStep(const TDibGraphic &before)
{
    TEditStep step;
    step.redo = [](const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &) -> Outcome {
        dest = source.copyRect(QRect(0, 0, source.Width() / 2, source.Height() / 2));
        return {};
    };
    step.before = std::make_shared<const TPageSnapshot>(TPageSnapshot::keep(before));
    return step;
}

// Runs an edit on the document as the window does: the result computed from the page, then
// handed over with its step.
void crop(Document &doc)
{
    TEditStep step = cropStep(doc.page());
    TDibGraphic dest = doc.takeEditBuffer();
    ASSERT_TRUE(step.redo(doc.page(), dest, {}).ok());
    doc.applyEdit(std::move(dest), std::move(step));
}

void undo(Document &doc)
{
    ASSERT_TRUE(doc.canUndo());
    TDibGraphic dest = doc.takeEditBuffer();
    ASSERT_TRUE(doc.history().undoStep().undoInto(doc.page(), dest, {}).ok());
    doc.applyUndo(std::move(dest));
}

void redo(Document &doc)
{
    ASSERT_TRUE(doc.canRedo());
    TDibGraphic dest = doc.takeEditBuffer();
    ASSERT_TRUE(doc.history().redoStep().redoInto(doc.page(), dest, {}).ok());
    doc.applyRedo(std::move(dest));
}

// The values modifiedChanged carried, in order.
QList<bool> carried(const QSignalSpy &spy)
{
    QList<bool> values;
    for (const QList<QVariant> &args : spy)
        values << args.at(0).toBool();
    return values;
}

} // namespace

TEST(Document, LoadingGivesTheSizeAndTheModifiedStateOfTheOrigin)
{
    const struct {
        const char *origin;
        QString fileName;
        bool modified;
    } cases[] = {
        { "scan", QString(), true },
        { "file", QStringLiteral("/tmp/page.png"), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.origin);
        Document doc;
        doc.setFileName(c.fileName);
        QSignalSpy page(&doc, &Document::pageChanged);
        QSignalSpy modified(&doc, &Document::modifiedChanged);
        doc.load(pattern(30, 20));
        EXPECT_EQ(page.count(), 1);
        EXPECT_EQ(modified.count(), 0) << "loading changes nothing of what was known";
        EXPECT_EQ(doc.size(), QSize(30, 20));
        EXPECT_EQ(doc.width(), 30);
        EXPECT_EQ(doc.height(), 20);
        EXPECT_EQ(doc.page().image(), pattern(30, 20).image());
        EXPECT_EQ(doc.isModified(), c.modified);
        EXPECT_FALSE(doc.wasSaved());
        EXPECT_FALSE(doc.canUndo());
        EXPECT_FALSE(doc.canRedo());
    }
}

TEST(Document, EditsUndoAndRedoMoveThroughTheHistoryOneSignalEach)
{
    const TDibGraphic original = pattern(40, 30);
    Document doc;
    doc.setFileName(QStringLiteral("/tmp/page.png"));
    doc.load(original);
    QSignalSpy page(&doc, &Document::pageChanged);
    QSignalSpy modified(&doc, &Document::modifiedChanged);

    crop(doc);
    EXPECT_EQ(doc.size(), QSize(20, 15)) << "the size follows the page";
    EXPECT_EQ(doc.page().image(), original.image().copy(0, 0, 20, 15));
    EXPECT_TRUE(doc.isModified());
    EXPECT_TRUE(doc.canUndo());
    EXPECT_FALSE(doc.canRedo());
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(carried(modified), QList<bool> { true });

    undo(doc);
    EXPECT_EQ(doc.size(), QSize(40, 30));
    EXPECT_EQ(doc.page().image(), original.image());
    EXPECT_FALSE(doc.isModified()) << "back at the file as it was read";
    EXPECT_FALSE(doc.canUndo());
    EXPECT_TRUE(doc.canRedo());
    EXPECT_EQ(page.count(), 2);
    EXPECT_EQ(carried(modified), (QList<bool> { true, false }));

    redo(doc);
    EXPECT_EQ(doc.page().image(), original.image().copy(0, 0, 20, 15));
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(page.count(), 3);
    EXPECT_EQ(carried(modified), (QList<bool> { true, false, true }));

    // A second edit keeps the modified state: no signal for it.
    crop(doc);
    EXPECT_EQ(doc.size(), QSize(10, 7));
    EXPECT_EQ(doc.history().undoCount(), 2);
    EXPECT_EQ(page.count(), 4);
    EXPECT_EQ(modified.count(), 3);

    // Undone once, then a new edit: the step undone is gone.
    undo(doc);
    EXPECT_TRUE(doc.canRedo());
    crop(doc);
    EXPECT_FALSE(doc.canRedo());
    EXPECT_EQ(doc.history().undoCount(), 2);

    // Nothing to step to: nothing changes, no signal.
    Document empty;
    QSignalSpy none(&empty, &Document::pageChanged);
    empty.applyUndo(pattern(2, 2));
    empty.applyRedo(pattern(2, 2));
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(empty.page().isNull());
}

TEST(Document, WritingSetsTheCleanPointWhereverTheHistoryStands)
{
    Document doc;
    doc.load(pattern(40, 30));
    EXPECT_TRUE(doc.isModified()) << "a scan never written";
    QSignalSpy modified(&doc, &Document::modifiedChanged);

    crop(doc);
    EXPECT_EQ(modified.count(), 0) << "still modified";
    doc.markWritten();
    EXPECT_TRUE(doc.wasSaved());
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(carried(modified), QList<bool> { false });

    // The clean point is the state written: away from it by an undo, back by the redo.
    undo(doc);
    EXPECT_TRUE(doc.isModified());
    redo(doc);
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(carried(modified), (QList<bool> { false, true, false }));

    // Written again where it stands: no change, no signal.
    doc.markWritten();
    EXPECT_EQ(modified.count(), 3);

    // Loading a page anew makes that page the clean state; the document stays saved.
    crop(doc);
    doc.load(pattern(8, 8));
    EXPECT_FALSE(doc.isModified());
    EXPECT_TRUE(doc.wasSaved());
    EXPECT_FALSE(doc.canUndo());
}

TEST(Document, AFileNameGivenOrTakenChangesTheModifiedState)
{
    Document doc;
    doc.load(pattern(4, 4));
    QSignalSpy file(&doc, &Document::fileNameChanged);
    QSignalSpy modified(&doc, &Document::modifiedChanged);
    doc.setFileName(QStringLiteral("/tmp/a.png"));
    doc.setFileName(QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(doc.fileName(), QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(file.count(), 1);
    EXPECT_EQ(carried(modified), QList<bool> { false });
    doc.setFileName(QString());
    EXPECT_EQ(file.count(), 2);
    EXPECT_EQ(carried(modified), (QList<bool> { false, true }));
}

TEST(Document, WordsHoldOnlyForThePixelsTheyWereReadFrom)
{
    const TRecognizedWords words { { QStringLiteral("Relevé"), 1, 2, 30, 12 } };
    Document doc;
    doc.load(pattern(40, 30));
    EXPECT_FALSE(doc.recognizedWords().has_value());

    // Read from other pixels (an earlier page): not kept.
    doc.setRecognizedWords(pattern(40, 30), words);
    EXPECT_FALSE(doc.recognizedWords().has_value());

    const TDibGraphic readFrom = doc.page();
    doc.setRecognizedWords(readFrom, words);
    ASSERT_TRUE(doc.recognizedWords().has_value());
    EXPECT_EQ(*doc.recognizedWords(), words);

    // Any change of the pixels drops them, and an undo to those pixels does not bring them back.
    crop(doc);
    EXPECT_FALSE(doc.recognizedWords().has_value());
    undo(doc);
    EXPECT_FALSE(doc.recognizedWords().has_value());
    doc.setRecognizedWords(doc.page(), words);
    doc.load(readFrom);
    EXPECT_FALSE(doc.recognizedWords().has_value()) << "a page loaded anew has no words";

    // Recognised, then the page replaced before the result came: stale at once.
    const TDibGraphic before = doc.page();
    crop(doc);
    doc.setRecognizedWords(before, words);
    EXPECT_FALSE(doc.recognizedWords().has_value());
}

TEST(Document, TheEditBufferIsThePageTheLastEditReplaced)
{
    Document doc;
    doc.load(pattern(40, 30));
    EXPECT_TRUE(doc.takeEditBuffer().isNull()) << "no edit yet";
    EXPECT_TRUE(doc.editBuffer().sharesPixelsWith(doc.page()));
    crop(doc);
    EXPECT_EQ(doc.editBuffer().Width(), 40) << "the page before the edit, for the next one to reuse";
    EXPECT_EQ(doc.width(), 20);
}

TEST(Document, TitlesAndTheDocumentNumber)
{
    Document doc;
    QSignalSpy titles(&doc, &Document::titleChanged);
    doc.setCaption(QStringLiteral("Ouverture d'une image..."));
    EXPECT_EQ(doc.tabText(), QStringLiteral("Ouverture d'une image...")) << "no tab text of its own yet";
    doc.setTitles(QStringLiteral("/tmp/courrier.png"), QStringLiteral("courrier.png"));
    doc.setTitles(QStringLiteral("/tmp/courrier.png"), QStringLiteral("courrier.png"));
    doc.setCaption(QStringLiteral("/home/marie/courrier.png"));
    EXPECT_EQ(doc.caption(), QStringLiteral("/home/marie/courrier.png"));
    EXPECT_EQ(doc.tabText(), QStringLiteral("courrier.png")) << "the tab keeps its text";
    EXPECT_EQ(titles.count(), 3);
    EXPECT_EQ(doc.number(), 0);

    const struct {
        const char *caption;
        int number;
    } cases[] = {
        { "(Document non enregistré n° 12)", 12 },
        { "(Document non enregistré n° 1)", 1 },
        { "Document non enregistré", 0 },
        { "n° x", 0 },
    };
    for (const auto &c : cases) {
        doc.setCaption(QString::fromUtf8(c.caption));
        EXPECT_EQ(doc.number(), c.number) << c.caption;
    }
}

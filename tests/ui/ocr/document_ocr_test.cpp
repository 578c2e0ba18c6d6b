#include "ui/ocr/document_ocr.h"

#include "core/common/desktop_shell.h"
#include "core/ocr/open_document_reader.h"
#include "core/ocr/open_document_text.h"
#include "core/settings/app_settings.h"
#include "support/french_page.h"
#include "support/scoped_env.h"
#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_window.h"
#include "ui/documents/image_view.h"
#include "ui/tools/text_viewer.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace {

using testenv::ScopedEnv;

// Records what is started instead of starting it; refuses when asked to.
class RecordingShell : public DesktopShell
{
public:
    bool refuse = false;
    QStringList started;
    bool openUrl(const QUrl &) override { return true; }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        // The document passed as second argument is copied during the call, so the test can read
        // it later whatever becomes of the original. `received` must hold the destination path
        // before the launch.
        if (!refuse && arguments.size() == 2)
            QFile::copy(arguments[1], received);
        return !refuse;
    }
    int execute(const QString &, const QStringList &, int) override { return 0; }
    QString received;
};

// What the viewer showed, read when it opens and then closed.
struct ViewerSeen {
    QString title, text;
    bool readOnly = false;
    bool refreshVisible = true;
};

struct DocumentOcr : ::testing::Test {
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed { &prompts };
    DocumentWorkspace workspace;
    QMainWindow main;
    QMdiArea *area = new QMdiArea;
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>();
    QTemporaryDir bin;
    std::optional<ViewerSeen> viewer;
    QTimer watcher;

    DocumentOcr()
    {
        area->setViewMode(QMdiArea::TabbedView);
        main.setCentralWidget(area);
        main.resize(1000, 800);
        main.show();
        workspace.setArea(area);
        AddOcrCommands(workspace.commands());
        // Reads and closes the text viewer as soon as it is up.
        watcher.setInterval(20);
        QObject::connect(&watcher, &QTimer::timeout, [this] {
            auto *v = qobject_cast<TextViewer *>(QApplication::activeModalWidget());
            if (!v)
                return;
            ViewerSeen seen;
            seen.title = v->windowTitle();
            seen.text = v->editor()->toPlainText();
            seen.readOnly = v->editor()->isReadOnly();
            seen.refreshVisible = v->findChild<QAction *>(QStringLiteral("PB_REFRESH"))->isVisible();
            viewer = seen;
            v->reject();
        });
        watcher.start();
    }
    ~DocumentOcr() override
    {
        for (DocumentWindow *w : workspace.OpenDocuments()) {
            w->setCloseConfirmed(true);
            w->close();
        }
    }
    DocumentWindow *open(const TDibGraphic &page)
    {
        DocumentWindow *w = nullptr;
        EXPECT_EQ(workspace.OpenBitmapDocument(
                      QStringLiteral("(Document non enregistré n° 1)"), page, false, false, false, &w),
            xxresOK);
        return w;
    }
    // Runs the OCR command of the window and waits for its end; its final result.
    TxxResult recognise(DocumentWindow *w, int *ticks = nullptr)
    {
        std::optional<TxxResult> result;
        QTimer ticker;
        int count = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++count; });
        ticker.start(50);
        EXPECT_EQ(RecognizeDocumentText(w, [&](TxxResult r) { result = r; }), xxresOK);
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000)) << "the OCR never ended";
        if (ticks)
            *ticks = count;
        return result.value_or(xxresERROR);
    }
    static TDibGraphic frenchPage() { return TDibGraphic::fromImage(testenv::renderFrenchPage(2480, 1400, 300)); }
    QStringList errorLines() const
    {
        QStringList lines;
        for (const QString &line : *settings->MyGeneralLogs())
            if (line.startsWith(QStringLiteral(" X ")))
                lines << line;
        return lines;
    }
};

} // namespace

TEST_F(DocumentOcr, WithoutWordProcessorTheViewerShowsTheText)
{
    ScopedEnv path("PATH", QFile::encodeName(bin.path()));
    DocumentWindow *w = open(frenchPage());
    ASSERT_TRUE(w);
    int ticks = 0;
    EXPECT_EQ(recognise(w, &ticks), xxresOK);
    // The window kept running its event loop while the engine worked.
    EXPECT_GE(ticks, 5);
    ASSERT_TRUE(viewer.has_value());
    EXPECT_EQ(viewer->title, QStringLiteral("Résultat de l'OCR du document"));
    EXPECT_TRUE(viewer->readOnly);
    EXPECT_FALSE(viewer->refreshVisible);
    for (const char *word : { "comité", "élèves", "forêt", "brûlée" })
        EXPECT_TRUE(viewer->text.contains(QString::fromUtf8(word))) << word << "\n" << viewer->text.toStdString();
    EXPECT_FALSE(viewer->text.contains(QLatin1Char('\r')));
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_TRUE(errorLines().isEmpty());
    // The words stay with the page, for a searchable export of it as it is.
    ASSERT_TRUE(w->document()->recognizedWords().has_value());
    const TRecognizedWords words = *w->document()->recognizedWords();
    QStringList texts;
    for (const TRecognizedWord &word : words)
        texts << word.text;
    EXPECT_TRUE(texts.join(u' ').contains(QStringLiteral("Le comité de lecture"))) << texts.join(u' ').toStdString();
    // The command is the window's OCR button.
    EXPECT_TRUE(w->findChild<QToolButton *>(QStringLiteral("PB_OCR"))->isEnabled());
}

TEST_F(DocumentOcr, BlankPageWarnsThatNoTextWasFound)
{
    TDibGraphic blank(1200, 900, ifTrueColor, 300, 300);
    blank.mutableImage().fill(Qt::white);
    DocumentWindow *w = open(blank);
    ASSERT_TRUE(w);
    EXPECT_EQ(recognise(w), xxresOK);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].kind, 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Aucun texte détecté !"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("La reconnaissance de caractères du document n'a trouvé aucun texte."));
    EXPECT_FALSE(viewer.has_value());
}

TEST_F(DocumentOcr, MissingLanguageDataShowsTheFailureAndLogsOneError)
{
    QTemporaryDir empty;
    ScopedEnv prefix("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
    DocumentWindow *w = open(frenchPage());
    ASSERT_TRUE(w);
    EXPECT_EQ(recognise(w), xxresERROR);
    ASSERT_EQ(prompts.tasks().size(), 1);
    const TxxTaskRequest &box = prompts.tasks()[0];
    EXPECT_EQ(box.kind, 2);
    EXPECT_EQ(box.instruction, QStringLiteral("Échec de l'OCR du document !"));
    EXPECT_EQ(box.content, QStringLiteral("La reconnaissance de caractères du document a échoué."));
    EXPECT_TRUE(box.detail.contains(QStringLiteral("fra.traineddata"))) << box.detail.toStdString();
    const QStringList errors = errorLines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral(" : Échec de l'analyse de l'OCR : \"%1\"").arg(box.detail)))
        << errors[0].toStdString();
    EXPECT_FALSE(viewer.has_value());
}

TEST_F(DocumentOcr, TextGoesToTheWordProcessor)
{
    QFile standIn(bin.filePath(QStringLiteral("soffice")));
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    standIn.write("#!/bin/sh\necho 'LibreOffice 7.4.7.2 40(Build:2)'\n");
    standIn.close();
    standIn.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ScopedEnv path("PATH", QFile::encodeName(bin.path()));
    auto shell = std::make_shared<RecordingShell>();
    shell->received = bin.filePath(QStringLiteral("received.ott"));
    setDesktopShell(shell);

    DocumentWindow *w = open(frenchPage());
    ASSERT_TRUE(w);
    EXPECT_EQ(recognise(w), xxresOK);
    ASSERT_EQ(shell->started.size(), 1);
    EXPECT_TRUE(shell->started[0].startsWith(standIn.fileName() + QStringLiteral(" -n ")))
        << shell->started[0].toStdString();
    QFile received(shell->received);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    QString error;
    const QString text = ReadOpenDocumentParagraphs(received.readAll(), &error);
    EXPECT_TRUE(text.contains(QStringLiteral("comité")) && text.contains(QStringLiteral("brûlée")))
        << text.toStdString();
    EXPECT_FALSE(viewer.has_value());
    EXPECT_TRUE(errorLines().isEmpty());

    // The word processor refuses: logged, and the viewer shows the text instead.
    shell->refuse = true;
    EXPECT_EQ(recognise(w), xxresOK);
    const QStringList errors = errorLines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(
        errors[0].contains(QStringLiteral(" : Impossible d'ouvrir le résultat de l'OCR dans Word 7.4.7.2 : \"")))
        << errors[0].toStdString();
    ASSERT_TRUE(viewer.has_value());
    EXPECT_EQ(viewer->title, QStringLiteral("Résultat de l'OCR du document"));
    setDesktopShell(nullptr);
}

TEST_F(DocumentOcr, CancelStopsTheEngineQuickly)
{
    ScopedEnv path("PATH", QFile::encodeName(bin.path()));
    DocumentWindow *w = open(TDibGraphic::fromImage(testenv::renderFrenchA4Page()));
    ASSERT_TRUE(w);
    std::optional<TxxResult> result;
    ASSERT_EQ(RecognizeDocumentText(w, [&](TxxResult r) { result = r; }), xxresOK);
    // Once the engine reads words (its progress moves), the window's cancel button stops it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return result.has_value() || (w->cancelButton()->isVisible() && w->progressPanel()->value() > 0); },
        60000));
    ASSERT_FALSE(result.has_value());
    const int progressAtCancel = w->progressPanel()->value();
    // Processor time of the process, which other programs sharing the machine do not inflate as
    // they do the wall clock: a stop at the next word costs milliseconds, the rest of the page
    // more than a second.
    const std::clock_t before = std::clock();
    w->cancelButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    const double seconds = double(std::clock() - before) / CLOCKS_PER_SEC;
    EXPECT_EQ(*result, xxresKO);
    EXPECT_LT(seconds, 0.5) << "cancelled at " << progressAtCancel << " %";
    EXPECT_FALSE(viewer.has_value());
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

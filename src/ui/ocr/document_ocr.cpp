/*
 * Recognises the text of a document page in the background and passes the result on.
 * RecognizeDocumentText shows a gauge, starts a document task and returns at once; a timer on the
 * window copies the progress to the gauge while the task fills a shared OcrRun. The completion
 * step stops the timer, closes the gauge, leaves the words with the document and calls handOver,
 * which tries Word first and falls back on the text viewer.
 */
#include "ui/ocr/document_ocr.h"

#include "core/common/app_environment.h"
#include "core/common/progress_gauge.h"
#include "core/ocr/text_recognition.h"
#include "core/ocr/word_processor.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shared_look.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_window.h"
#include "ui/tools/text_viewer.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// What the background run hands back.
struct OcrRun {
    // Atomic because the task writes it while the gauge's timer reads it; outside the task, the
    // plain fields below are read only at completion.
    std::atomic<int> progress { 0 };
    QString text;
    bool wordPresent = false;
    QString wordLabel;
    TRecognizedWords words;
};

// The word-processor connections stay alive until the program ends, as the documents they
// opened do.
class WordConnections : public QObject
{
public:
    explicit WordConnections(QObject *parent)
        : QObject(parent)
    {
    }
    TxxMsWord2010 &add()
    {
        // Held by pointer, so the reference returned stays valid when the vector grows with a
        // later recognition.
        m_connections.push_back(std::make_unique<TxxMsWord2010>());
        return *m_connections.back();
    }

private:
    std::vector<std::unique_ptr<TxxMsWord2010>> m_connections;
};

WordConnections &wordConnections()
{
    static QPointer<WordConnections> connections;
    if (!connections)
        connections = new WordConnections(QCoreApplication::instance());
    return *connections;
}

void addGeneralLog(TxxResult kind, const QString &text)
{
    if (AppEnvironment *general = appEnvironment())
        general->AddGeneralLog(kind, text);
}

void showInViewer(const QStringList &lines)
{
    ShowTextViewer(OcrResultViewerTitle(), &lines, QString(), false, true);
}

// Steps after a successful recognition, on the user-interface thread.
void handOver(const OcrRun &run)
{
    if (run.text.trimmed().isEmpty()) {
        ShowTaskMessage(tmkWarning, QStringLiteral("Aucun texte détecté !"),
            QStringLiteral("La reconnaissance de caractères du document n'a trouvé aucun texte."));
        return;
    }
    // "\r\n" is tried before "\n", so "a\r\nb" gives "a" and "b" with no stray carriage return.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n"));
    const QStringList lines = run.text.split(lineBreak);
    if (!run.wordPresent) {
        showInViewer(lines);
        return;
    }
    TxxMsWord2010 &word = wordConnections().add();
    if (const Outcome opened = word.NewDocumentWithText(QString(), run.text); !opened) {
        // Drops the first word of the label: "Word 2010" gives "2010", as the message already says
        // Word.
        const QString version = run.wordLabel.section(QLatin1Char(' '), 1);
        addGeneralLog(xxresERROR,
            QStringLiteral("Impossible d'ouvrir le résultat de l'OCR dans Word %1 : \"%2\"")
                .arg(version, opened.detail()));
        showInViewer(lines);
    }
}

} // namespace

QString OcrResultViewerTitle()
{
    return QStringLiteral("Résultat de l'OCR du document");
}

TxxResult RecognizeDocumentText(DocumentWindow *window, const TOcrDone &done)
{
    // The null test comes first so that the busy check gets a real window. A refusal still calls
    // done, before this method returns.
    if (!window || RefuseWhenDocumentBusy(window)) {
        if (done)
            done(xxresKO);
        return xxresKO;
    }
    TColor busyColor = sharedLook().GaugeDefaultColor;
    if (busyColor == clNone)
        busyColor = clBlue;

    std::shared_ptr<ProgressGauge> gauge = createProgressGauge();
    gauge->SetBusyColor(busyColor);
    gauge->Show(QStringLiteral("Reconnaître les caractères du document %1").arg(window->document()->caption()), true);
    gauge->Update(QStringLiteral("-"), QStringLiteral("Initialisation de la procédure"), QString(), 0);

    // Shared by the timer, the task and the completion step, so it lives until the last of them
    // lets go.
    auto run = std::make_shared<OcrRun>();
    // The gauge follows the engine from the user-interface thread.
    auto *ticker = new QTimer(window);
    ticker->setInterval(100);
    QObject::connect(ticker, &QTimer::timeout, ticker, [gauge, run] {
        gauge->Update(QStringLiteral("-"), QStringLiteral("Traitement en cours... Patience."), QString(),
            qint16(run->progress.load()));
    });
    ticker->start();

    // The same image is read by the engine and later given to setRecognizedWords, so the words are
    // filed with the page they came from.
    const TDibGraphic image = window->document()->page();
    // The timer is the window's child and may be destroyed with it before the task ends; the guard
    // then reads null.
    QPointer<QTimer> tickerGuard(ticker);
    StartDocumentTask(
        window,
        [image, run, busyColor](BackgroundTask::Control &control) -> Outcome {
            Result<OcrText> result = RunOcr(
                QString(), image, kOcrEngineTesseract, QStringLiteral("FRA"),
                [&control, run](bool &cancel, int value, int) {
                    run->progress = value;
                    // When report returns false, the engine is asked to stop through cancel.
                    if (!control.report(value))
                        cancel = true;
                },
                busyColor, 0, 100, true);
            if (!result)
                return result.failure();
            run->text = result->text;
            run->words = std::move(result->words);
            // Word is looked for only when there is text to give it; handOver returns on blank
            // text before it reads wordPresent.
            if (!run->text.trimmed().isEmpty()) {
                if (const Result<WordProcessorInfo> word = GetWordInfo()) {
                    run->wordPresent = true;
                    run->wordLabel = word->label;
                }
            }
            return {};
        },
        [gauge, run, tickerGuard, done, image, document = QPointer<Document>(window->document())](
            const Outcome &outcome) {
            if (tickerGuard) {
                tickerGuard->stop();
                tickerGuard->deleteLater();
            }
            gauge->Update(QStringLiteral("-"), QStringLiteral("Reconnaissance terminée."), QString(), 100);
            gauge->Close();
            // An error is shown and logged, success goes on to handOver, and any other result,
            // such as a stop by the user, ends silently. done hears of all three.
            const TxxResult result = outcome.legacyResult();
            if (result == xxresERROR) {
                ShowTaskMessage(tmkError, QStringLiteral("Échec de l'OCR du document !"),
                    QStringLiteral("La reconnaissance de caractères du document a échoué."), outcome.detail());
                addGeneralLog(xxresERROR, QStringLiteral("Échec de l'analyse de l'OCR : \"%1\"").arg(outcome.detail()));
            } else if (result == xxresOK) {
                // Kept for a searchable export of this page as it is.
                if (document)
                    document->setRecognizedWords(image, run->words);
                handOver(*run);
            }
            if (done)
                done(result);
        });
    return xxresOK;
}

void AddOcrCommands(DocumentWorkspace::Commands &commands)
{
    commands.ocr = [](DocumentWindow *window) {
        if (window)
            RecognizeDocumentText(window);
    };
}

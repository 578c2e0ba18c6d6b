/*
 * Joins the checked documents of a list into one PDF and reports the result. Prepare() fills the
 * list and must return 1 before the dialog is shown; the validate button then starts validate(),
 * which asks for a file name, gathers the pages into an output job and starts the writing. The job
 * reports progress through callbacks and ends in finish(), which on success stores the two check
 * box choices and closes the dialog. The selection, file name and last page reached are kept in
 * members because those callbacks use them.
 */
#include "ui/output/assemble_dialog.h"

#include "core/documents/document.h"
#include "core/output/output_files.h"
#include "core/output/page_assembly.h"
#include "core/settings/app_settings.h"
#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/open_file_on_desktop.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_formats.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kCannotAssemble = QStringLiteral("Impossible d'assembler les documents !");
const QString kAssembleError = QStringLiteral("Erreur durant l'assemblage !");

// Builds the numbering used in the log lines: 3 gives "3°".
QString ordinal(int n)
{
    return QStringLiteral("%1°").arg(n);
}

} // namespace

AssembleDialog::AssembleDialog(DocumentWorkspace &workspace, QWidget *parent)
    : TDocumentListDialog(workspace, QStringLiteral("VL20DCAT"), QStringLiteral("Concaténer les documents"),
        QSize(562, 359), true, parent)
{
    m_closeAfter
        = new QCheckBox(QStringLiteral("Fermer tous les documents assemblés à l'issue du traitement"), bottomPanel());
    m_closeAfter->setObjectName(QStringLiteral("CHK_CLOSEAFTERCONCAT"));
    m_closeAfter->setToolTip(QStringLiteral("Cochez afin de fermer automatiquement à l'issue de la validation les "
                                            "documents qui ont été assemblés"));
    m_openInViewer = new QCheckBox(QStringLiteral("Voir le document final après assemblage"), bottomPanel());
    m_openInViewer->setObjectName(QStringLiteral("CHK_OPENINVIEWER"));
    m_openInViewer->setToolTip(QStringLiteral(
        "Cochez afin d'ouvrir à l'issue de la validation le document assemblé dans votre visionneuse PDF"));
    auto *layout = new QVBoxLayout(bottomPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_closeAfter);
    layout->addWidget(m_openInViewer);

    // Closing with pending changes asks nothing.
    SetAskForCancel(false);
    connect(validateButton(), &QPushButton::clicked, this, &AssembleDialog::validate);
}

// Returns 1 when the dialog can be shown and 0 after telling the user why not. Call it once per
// dialog, since another call would add the documents and the toggle connections again.
int AssembleDialog::Prepare(const QList<Document *> &documents)
{
    for (Document *document : documents)
        if (document)
            addDocument(document);
    // Null entries were skipped above, so a list of two with one null counts as a single document
    // and is refused.
    if (pages()->count() < 2) {
        ShowTaskMessage(
            tmkError, kCannotAssemble, QStringLiteral("Il n'y a pas suffisament de documents à assembler."));
        return 0;
    }
    // Without settings both boxes keep their initial unchecked state.
    if (const AppSettings *general = appSettings()) {
        m_closeAfter->setChecked(general->ConcatAutoClose());
        m_openInViewer->setChecked(general->ConcatAutoOpen());
    }
    // Connected after the stored values are loaded, so that loading them does not mark the dialog
    // as modified.
    connect(m_closeAfter, &QCheckBox::toggled, this, [this] { MarkModified(); });
    connect(m_openInViewer, &QCheckBox::toggled, this, [this] { MarkModified(); });
    OnCheckValidity = [this](bool &valid) { checkValidity(valid); };
    SetFormCaption(QStringLiteral("Assembler les documents"), 1);
    return 1;
}

// Only ever lowers the flag: with two or more checked entries, valid is left as the caller set it.
void AssembleDialog::checkValidity(bool &valid)
{
    if (checkedCount() < 2) {
        ShowTaskMessage(tmkError, kCannotAssemble,
            QStringLiteral("Vous devez cocher au moins 2 documents à assembler avant de lancer le traitement."));
        valid = false;
    }
}

// Each way out after the wait cursor is set must go through end(), which closes the gauge,
// restores the cursor and emits runEnded. A path that skipped it would leave the override cursor
// in place.
void AssembleDialog::validate()
{
    // Tested before anything is changed, so a click during a run or a refused validation leaves no
    // cursor, gauge or job behind.
    if (isRunning() || !ValidateChanges())
        return;
    // The kinds of the save dialog's entries, in their order: the second writes the pages'
    // recognised text as an invisible layer.
    const OutputKind kinds[] = { OutputKind::Pdf, OutputKind::SearchablePdf };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Held as a pointer so that the lambdas below copy the address and all work on the same job.
    OutputJob *job = &newJob();
    const auto end = [this, job](TxxResult result) {
        job->closeGauge();
        QApplication::restoreOverrideCursor();
        Q_EMIT runEnded(result);
    };

    job->showGauge(windowTitle(), QStringLiteral("Initialisation en cours..."));
    job->log(QStringLiteral("Contrôle des documents"));
    job->updateGauge(QStringLiteral("Contrôle des documents..."), QString(), 0, QString());
    // The checked entries are fixed here; the log, the gathering and the closing of documents in
    // finish() all use this same list.
    m_selection = checkedEntries();
    for (const Entry &e : std::as_const(m_selection))
        job->log(QStringLiteral("Rajout de %1").arg(e.caption));
    job->updateGauge(QStringLiteral("Concaténation des documents..."), QStringLiteral("-"), 10, QStringLiteral("-"));

    const int n = int(m_selection.size());
    job->log(QStringLiteral("%1 documents à concaténer").arg(n));
    // The first 10 points of the gauge are used by the preparation, which leaves 90 to share among
    // the n documents.
    m_step = output::GaugeStep(90, n);

    QString defaultExtension = outputExtension(OutputKind::Pdf);
    QString fileName = QStringLiteral("Mon document assemblé") + outputExtension(OutputKind::Pdf);
    int filterIndex = 1;
    // The filters are joined in the order of kinds, and filterIndex counts from 1. Changing one
    // order without the other would write the wrong kind of file.
    if (AskSaveFileName(this, defaultExtension, outputSaveFilter(kinds[0]) + outputSaveFilter(kinds[1]), QString(),
            QStringLiteral("Exporter le document"), fileName, true, false, &filterIndex)
        != xxresOK) {
        // Nothing was written: no log either.
        job->log(QStringLiteral("Annulation durant l'enregistrement du nom du document"));
        end(xxresKO);
        return;
    }
    fileName = ApplySaveExtension(fileName, outputExtension(OutputKind::Pdf));
    m_fileName = fileName;
    job->log(QStringLiteral("Nom du document concaténé : %1").arg(fileName));

    // The pages as they are now, in list order; an entry whose document has gone is skipped.
    const OutputKind kind = kinds[filterIndex == 2 ? 1 : 0];
    job->gather(m_selection, kind);
    m_lastPage = 0;
    // Entries are numbered from 1. A missing one is only logged: with three entries and one
    // missing, the run goes on with the other two.
    for (int t = 1; t <= n; ++t)
        if (job->missing(t))
            job->log(QStringLiteral("Erreur A durant le traitement du %1 document").arg(ordinal(t)));
    // The run stops here only if no page at all was gathered; the log is written before end() is
    // called.
    if (job->pages().isEmpty()) {
        ShowTaskMessage(
            tmkError, kCannotAssemble, QStringLiteral("Aucun des documents sélectionnés n'est encore ouvert."));
        job->log(QStringLiteral("Aucun des documents sélectionnés n'est encore ouvert."));
        job->updateGauge(QStringLiteral("Traitement terminé."), QString(), 100, QString());
        ShowTaskMessage(tmkError, kAssembleError, QStringLiteral("Echec du traitement."));
        job->writeLog(QStringLiteral("concat.log"));
        end(xxresERROR);
        return;
    }

    // Captures end by value, so the callback stays usable after validate() has returned. finish()
    // runs first, while the gauge and the wait cursor are still in place.
    const auto finished = whileRunning([this, job, end](const Outcome &outcome) {
        finish(*job, outcome);
        end(OutputJob::resultOf(outcome));
    });
    if (outputNeedsOcr(kind)) {
        // The pages' text is recognised two pages at a time while the document is written; the
        // progress values are percentages of that work.
        job->log(QStringLiteral("Document avec texte : reconnaissance des caractères des pages"));
        job->writeOneFile(
            fileName,
            [this, job](int percent) {
                // Maps the percentage onto the part of the gauge left after preparation: 0 gives
                // 10, 50 gives 55 and 100 gives 100.
                job->updateGauge(QStringLiteral("Reconnaissance des caractères..."), m_fileName,
                    10 + percent * 90 / 100, QStringLiteral("%1 %").arg(percent));
            },
            finished);
        return;
    }
    // One pass over every page; the progress values are page numbers.
    job->writeOneFile(
        fileName, [this, job](int page) { updatePage(*job, page); }, finished);
}

// Takes a page position counted from 1 and ignores values outside the gathered pages, which
// protects the index below.
void AssembleDialog::updatePage(OutputJob &job, int page)
{
    if (page < 1 || page > job.pages().size())
        return;
    m_lastPage = page;
    // The gauge follows the number stored with the page, not the page's position. With a step of
    // 30, number 2 gives 30 * 2 + 10 = 70.
    const int t = job.pages()[page - 1].number;
    job.updateGauge(QStringLiteral("-"), t == 1 ? m_fileName : QStringLiteral("-"), m_step * t + 10,
        QStringLiteral("Page n° %1").arg(t));
}

// Handles success, cancellation and failure, and writes the log in each case. Only success closes
// the dialog; otherwise it stays open with its selection.
void AssembleDialog::finish(OutputJob &job, const Outcome &outcome)
{
    if (outcome.ok()) {
        for (const OutputJob::Page &page : job.pages())
            job.log(QStringLiteral("Ajout du %1 document").arg(ordinal(page.number)));
    }
    // The file at the chosen name is as it was before: the new one is complete or absent.
    job.recordEnd(outcome, m_lastPage <= 1 ? kCannotAssemble : kAssembleError);

    if (outcome.ok()) {
        SetModified(false);
        ShowTaskMessage(tmkInformation, QStringLiteral("Assemblage réussi !"), QStringLiteral("Traitement réussi."),
            QStringLiteral("Fichier généré : \"%1\".").arg(m_fileName));
        // Uses the entries recorded at the start of the run, not the boxes as they are checked
        // now.
        markSavedAndClose(m_selection, m_closeAfter->isChecked());
        if (m_openInViewer->isChecked())
            OpenFileOnDesktop(m_fileName);
        // The two choices are stored only after a successful run, so a cancelled or failed one
        // leaves the settings as they were.
        if (AppSettings *general = appSettings()) {
            general->SetConcatAutoClose(m_closeAfter->isChecked());
            general->SetConcatAutoOpen(m_openInViewer->isChecked());
            (void)general->SaveConcatProperties();
        }
        job.writeLog(QStringLiteral("concat.log"));
        done(QDialog::Accepted);
        return;
    }
    // Cancelling is the user's own choice and gets a status line, while a failure gets an error
    // message.
    if (outcome.cancelled())
        SetFormStatus(QStringLiteral("Traitement annulé : le fichier n'a pas été modifié."));
    else
        ShowTaskMessage(tmkError, kAssembleError, QStringLiteral("Echec du traitement."));
    job.writeLog(QStringLiteral("concat.log"));
}

// The dialog lives on the stack and exec() blocks until it closes; when Prepare() refuses, it is
// destroyed without being shown.
void AssembleDocumentsCommand(DocumentWorkspace &workspace, QWidget *mainWindow)
{
    AssembleDialog dialog(workspace, mainWindow);
    if (dialog.Prepare(workspace.documents()) == 1)
        dialog.exec();
}

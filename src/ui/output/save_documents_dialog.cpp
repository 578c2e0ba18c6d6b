/*
 * Saves each checked document into a file of its own, named from a folder, a generic name and a
 * counter. Prepare() has to run before the dialog is shown: it fills the list, loads the fields
 * from the settings and connects the change tracking. validate() then copies the field values,
 * gathers the pages and starts the write; the rest happens in its hand-over, which logs, reports,
 * stores the settings and closes. The settings, the next counter value among them, are stored only
 * after success, so a stopped or failed run can be repeated from the same number.
 */
#include "ui/output/save_documents_dialog.h"

#include "core/documents/document.h"
#include "core/output/output_files.h"
#include "core/output/page_assembly.h"
#include "core/settings/app_settings.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/prompts.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_formats.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

const QString kCannotSave = QStringLiteral("Impossible de sauvegarder les documents !");
const QString kSaveError = QStringLiteral("Erreur durant la sauvegarde !");

} // namespace

// The `false` leaves out the check-all and invert buttons. The up and down buttons remain, as the
// list order decides which number each file gets.
SaveDocumentsDialog::SaveDocumentsDialog(DocumentWorkspace &workspace, QWidget *parent)
    : TDocumentListDialog(workspace, QStringLiteral("VL20DSVB"), QStringLiteral("Sauvegarder les documents"),
        QSize(565, 390), false, parent)
{
    QWidget *panel = bottomPanel();
    auto *form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(4);

    m_folder = new QLineEdit(panel);
    m_folder->setObjectName(QStringLiteral("EF_SAVEFOLDER"));
    m_folder->setToolTip(QStringLiteral("Dossier où seront enregistrés les fichiers"));
    auto *browse = new QToolButton(panel);
    browse->setObjectName(QStringLiteral("PB_SAVEFOLDER"));
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browse->setToolTip(QStringLiteral("Choisir le dossier"));
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(2);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    form->addRow(QStringLiteral("Dossier :"), folderRow);

    m_name = new QLineEdit(panel);
    m_name->setObjectName(QStringLiteral("EF_SAVENAME"));
    m_name->setMaxLength(60);
    m_name->setToolTip(
        QStringLiteral("Nom utilisé pour les fichiers enregistrés. Un compteur sera rajouté à la suite du "
                       "nom ainsi que l'extension sélectionnée."));
    form->addRow(QStringLiteral("Nom générique :"), m_name);

    m_format = new QComboBox(panel);
    m_format->setObjectName(QStringLiteral("CB_SAVEFORMAT"));
    m_format->setToolTip(QStringLiteral("Format d'enregistrement des documents sélectionnés"));
    // Each item keeps its kind as data, so the other methods look formats up by kind and do not
    // depend on the order of the list.
    for (OutputKind kind : outputKinds())
        m_format->addItem(outputCaption(kind), int(kind));
    m_start = new QSpinBox(panel);
    m_start->setObjectName(QStringLiteral("EF_STARTCPT"));
    m_start->setRange(1, 99999);
    m_start->setSingleStep(1);
    m_start->setValue(1);
    auto *formatRow = new QHBoxLayout;
    formatRow->addWidget(m_format, 1);
    formatRow->addSpacing(12);
    auto *startLabel = new QLabel(QStringLiteral("Commencer à :"), panel);
    startLabel->setBuddy(m_start);
    formatRow->addWidget(startLabel);
    formatRow->addWidget(m_start);
    form->addRow(QStringLiteral("Format d'enregistrement :"), formatRow);

    m_closeAfter
        = new QCheckBox(QStringLiteral("Fermer tous les documents sauvegardés à l'issue du traitement"), panel);
    m_closeAfter->setObjectName(QStringLiteral("CHK_CLOSEAFTERSAVE"));
    m_closeAfter->setToolTip(QStringLiteral("Cochez afin de fermer automatiquement à l'issue de la validation les "
                                            "documents qui ont été sauvegardés"));
    form->addRow(m_closeAfter);

    connect(browse, &QToolButton::clicked, this, &SaveDocumentsDialog::chooseFolder);
    connect(validateButton(), &QPushButton::clicked, this, &SaveDocumentsDialog::validate);
}

bool SaveDocumentsDialog::Prepare(const QList<Document *> &documents)
{
    // Filled from the end: documents given as A, B, C are listed as C, B, A, and unless they are
    // moved C gets the lowest number. Null pointers are skipped and do not count towards the two
    // documents required.
    for (auto it = documents.crbegin(); it != documents.crend(); ++it)
        if (*it)
            addDocument(*it);
    if (pages()->count() < 2) {
        ShowTaskMessage(tmkError, kCannotSave, QStringLiteral("Il n'y a pas suffisament de documents à sauvegarder."));
        return false;
    }
    if (const AppSettings *general = appSettings()) {
        m_folder->setText(general->SaveBlocDirectory());
        m_name->setText(general->SaveBlocName());
        const std::optional<OutputKind> wanted = outputKindShownForSetting(general->DefaultSaveFormat());
        // A setting that matches no kind leaves the combo box without a selection; validate() has
        // a branch for that state.
        m_format->setCurrentIndex(wanted ? m_format->findData(int(*wanted)) : -1);
        m_start->setValue(general->SaveBlocCompteur());
        m_closeAfter->setChecked(general->SaveAutoClose());
    }
    // Connected only after the fields have been filled, otherwise loading the settings would
    // already mark the dialog as modified.
    connect(m_folder, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    connect(m_name, &QLineEdit::textEdited, this, [this] { MarkModified(); });
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { MarkModified(); });
    connect(m_start, &QSpinBox::valueChanged, this, [this] { MarkModified(); });
    connect(m_closeAfter, &QCheckBox::toggled, this, [this] { MarkModified(); });
    OnCheckValidity = [this](bool &valid) { checkValidity(valid); };
    SetFormCaption(QStringLiteral("Sauvegarder les documents"), 1);
    return true;
}

void SaveDocumentsDialog::chooseFolder()
{
    TxxFileRequest request;
    request.folder = true;
    request.owner = this;
    request.title = QStringLiteral("Dossier :");
    request.initialFolder = m_folder->text();
    request.keepCurrentFolder = true;
    const TxxFileAnswer answer = TxxPrompts::current().askFile(request);
    if (!answer.accepted || answer.path.isEmpty())
        return;
    // setText() does not emit textEdited, so the change has to be marked by hand.
    m_folder->setText(answer.path);
    MarkModified();
}

void SaveDocumentsDialog::checkValidity(bool &valid)
{
    // Counts boxes, not living documents: one closed since still counts while its item is checked,
    // and it is gather() that leaves it out.
    if (checkedCount() < 2) {
        ShowTaskMessage(tmkError, kCannotSave,
            QStringLiteral("Vous devez cocher au moins 2 documents à sauvegarder avant de lancer le traitement."));
        valid = false;
    }
}

void SaveDocumentsDialog::validate()
{
    // A validation during a run is ignored, since newJob() would destroy the job that is still
    // writing.
    if (isRunning() || !ValidateChanges())
        return;
    // Restored only in the hand-over below, so no path from here on may return without starting
    // the write.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Kept as a pointer so that the lambdas can copy it; the dialog owns the job, which lasts
    // until the next newJob().
    OutputJob *job = &newJob();
    job->showGauge(windowTitle(), QStringLiteral("Initialisation en cours..."));
    job->log(QStringLiteral("Contrôle des documents"));
    job->updateGauge(QStringLiteral("Contrôle des documents..."), QString(), 0, QString());
    // Taken once and copied into the hand-over, so the documents marked and closed at the end are
    // the ones chosen here.
    const QList<Entry> selection = checkedEntries();
    for (const Entry &e : selection)
        job->log(QStringLiteral("Rajout de %1").arg(e.caption));
    job->updateGauge(QStringLiteral("Sauvegarde des documents..."), QStringLiteral("-"), 5, QStringLiteral("-"));

    const int n = int(selection.size());
    job->log(QStringLiteral("%1 documents à sauvegarder").arg(n));
    // The gauge already stands at 5, which leaves 95 for the documents to share. With a step of
    // 19, document 2 shows 19 * 2 + 5 = 43.
    const int step = output::GaugeStep(95, n);
    const QString folder = output::WithTrailingDelimiter(m_folder->text());
    const QString name = m_name->text();
    // No format chosen: the files take the extension of none, as the list gives no kind.
    const QVariant chosen = m_format->currentData();
    const OutputKind kind = chosen.isValid() ? OutputKind(chosen.toInt()) : OutputKind::Pdf;
    const QString extension = chosen.isValid() ? outputExtension(kind) : QString();
    const QString savedFormat = chosen.isValid() ? outputSettingValue(kind) : QString();
    const qint64 start = qint64(std::floor(double(m_start->value())));

    // The pages as they are now; the files are written one after the other on a worker thread.
    job->gather(selection, kind);

    auto finish = [this, job, selection, n, folder, name, savedFormat, start](const Outcome &outcome) {
        // The log in selection order: each file written, each entry gone.
        const QList<OutputJob::Page> &pages = job->pages();
        // Walks the positions (l) and the gathered pages (j) side by side. With three documents
        // selected, the second closed and both files written, it logs a save, an error and a save.
        // The first page without a written file ends the walk, so nothing after a stop or failure
        // is logged as saved.
        int j = 0;
        for (int l = 1; l <= n; ++l) {
            if (j < pages.size() && pages[j].number == l) {
                if (j >= job->filesWritten())
                    break;
                job->log(QStringLiteral("Sauvegarde du %1° document : %2").arg(l).arg(job->fileNames()[j]));
                ++j;
            } else {
                job->log(QStringLiteral("Erreur A durant le traitement du %1° document").arg(l));
            }
        }
        job->recordEnd(outcome, kSaveError);
        const bool ok = outcome.ok();
        if (ok) {
            // Cleared before done() below, so the form no longer counts as changed when it closes.
            SetModified(false);
            ShowTaskMessage(
                tmkInformation, QStringLiteral("Sauvegarde réussie !"), QStringLiteral("Traitement réussi."));
            // The controls were disabled during the write, so the box still holds what the user
            // validated.
            markSavedAndClose(selection, m_closeAfter->isChecked());
            if (AppSettings *general = appSettings()) {
                general->SetSaveAutoClose(m_closeAfter->isChecked());
                general->SetSaveBlocDirectory(folder);
                general->SetSaveBlocName(name);
                general->SetDefaultSaveFormat(savedFormat);
                // Advances by the whole selection, gaps included: starting at 10 with three
                // selected stores 13, even when the second was closed and 11 was not used.
                general->SetSaveBlocCompteur(int(start + n));
                (void)general->SaveSaveProperties();
                (void)general->SaveProperties();
            }
        } else if (outcome.cancelled()) {
            SetFormStatus(QStringLiteral("Traitement annulé."));
        } else {
            // recordEnd() has already shown the cause; this second box tells that the run as a
            // whole failed. The dialog stays open with its values, as it does after a stop.
            ShowTaskMessage(tmkError, kSaveError, QStringLiteral("Echec du traitement."));
        }
        // Success, stop and failure all pass here, so the log is written, the gauge closed and the
        // cursor restored before the dialog may go.
        job->writeLog(QStringLiteral("save.log"));
        job->closeGauge();
        QApplication::restoreOverrideCursor();
        if (ok)
            done(QDialog::Accepted);
        Q_EMIT runEnded(OutputJob::resultOf(outcome));
    };

    job->writeFilePerPage(
        [folder, name, start, extension](const OutputJob::Page &page) {
            // The number follows the position in the selection: starting at 10, positions 1, 2 and
            // 3 give 10, 11 and 12. A closed document leaves its number unused instead of shifting
            // the later files.
            return output::SaveBlocFileName(folder, name, start + page.number - 1, extension);
        },
        [job, step](int number) {
            // The value is the position of the document about to be written, so the gauge runs one
            // step ahead of the files finished.
            job->updateGauge(
                QStringLiteral("-"), QStringLiteral("-"), step * number + 5, QStringLiteral("Page n° %1").arg(number));
        },
        whileRunning(finish));
}

void SaveDocumentsCommand(DocumentWorkspace &workspace, QWidget *parent)
{
    SaveDocumentsDialog dialog(workspace, parent);
    // When Prepare() refuses, it has already shown its error box, so the command just ends. The
    // dialog lives in this call, and exec() keeps it there until it is closed.
    if (dialog.Prepare(workspace.documents()))
        dialog.exec();
}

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

int AssembleDialog::Prepare(const QList<Document *> &documents)
{
    for (Document *document : documents)
        if (document)
            addDocument(document);
    if (pages()->count() < 2) {
        ShowTaskMessage(
            tmkError, kCannotAssemble, QStringLiteral("Il n'y a pas suffisament de documents à assembler."));
        return 0;
    }
    if (const AppSettings *general = appSettings()) {
        m_closeAfter->setChecked(general->ConcatAutoClose());
        m_openInViewer->setChecked(general->ConcatAutoOpen());
    }
    connect(m_closeAfter, &QCheckBox::toggled, this, [this] { MarkModified(); });
    connect(m_openInViewer, &QCheckBox::toggled, this, [this] { MarkModified(); });
    OnCheckValidity = [this](bool &valid) { checkValidity(valid); };
    SetFormCaption(QStringLiteral("Assembler les documents"), 1);
    return 1;
}

void AssembleDialog::checkValidity(bool &valid)
{
    if (checkedCount() < 2) {
        ShowTaskMessage(tmkError, kCannotAssemble,
            QStringLiteral("Vous devez cocher au moins 2 documents à assembler avant de lancer le traitement."));
        valid = false;
    }
}

void AssembleDialog::validate()
{
    if (isRunning() || !ValidateChanges())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto end = [this](TxxResult result) {
        CloseGauge();
        QApplication::restoreOverrideCursor();
        Q_EMIT runEnded(result);
    };

    ShowGauge(windowTitle(), QStringLiteral("Initialisation en cours..."), true);
    m_log = { QStringLiteral("Contrôle des documents") };
    UpdateGauge(QStringLiteral("Contrôle des documents..."), QString(), 0, QString());
    m_selection = checkedEntries();
    for (const Entry &e : std::as_const(m_selection))
        m_log << QStringLiteral("Rajout de %1").arg(e.caption);
    UpdateGauge(QStringLiteral("Concaténation des documents..."), QStringLiteral("-"), 10, QStringLiteral("-"));

    const int n = int(m_selection.size());
    m_log << QStringLiteral("%1 documents à concaténer").arg(n);
    m_step = output::GaugeStep(90, n);

    QString defaultExtension = QStringLiteral(".PDF");
    QString fileName = QStringLiteral("Mon document assemblé") + QStringLiteral(".PDF");
    // The second entry writes the pages' recognised text as an invisible layer.
    int filterIndex = 1;
    if (AskSaveFileName(this, defaultExtension,
            QStringLiteral("Documents PDF (*.PDF)|*.PDF|Documents PDF avec texte (*.PDF)|*.PDF|"), QString(),
            QStringLiteral("Exporter le document"), fileName, true, false, &filterIndex)
        != xxresOK) {
        // Nothing was written: no log either.
        m_log << QStringLiteral("Annulation durant l'enregistrement du nom du document");
        end(xxresKO);
        return;
    }
    fileName = ApplySaveExtension(fileName, QStringLiteral(".PDF"));
    m_fileName = fileName;
    m_log << QStringLiteral("Nom du document concaténé : %1").arg(fileName);

    // The pages as they are now, in list order; an entry whose document has gone is skipped.
    const bool searchable = filterIndex == 2;
    TConcatPageList pageList;
    QList<TSearchablePage> searchablePages;
    m_pageDocuments.clear();
    m_lastPage = 0;
    for (int t = 1; t <= n; ++t) {
        const Entry &e = m_selection[t - 1];
        if (!e.document) {
            m_log << QStringLiteral("Erreur A durant le traitement du %1 document").arg(ordinal(t));
            continue;
        }
        pageList.append({ e.caption, e.document->page() });
        // Words from an OCR run on the page as it is now are used again.
        if (searchable)
            searchablePages.append(TSearchablePage { e.document->page(), e.document->recognizedWords() });
        m_pageDocuments.append(t);
    }
    if (pageList.isEmpty()) {
        ShowTaskMessage(
            tmkError, kCannotAssemble, QStringLiteral("Aucun des documents sélectionnés n'est encore ouvert."));
        m_log << QStringLiteral("Aucun des documents sélectionnés n'est encore ouvert.");
        UpdateGauge(QStringLiteral("Traitement terminé."), QString(), 100, QString());
        ShowTaskMessage(tmkError, kAssembleError, QStringLiteral("Echec du traitement."));
        writeLog(QStringLiteral("concat.log"), m_log);
        end(xxresERROR);
        return;
    }

    if (searchable) {
        // The pages' text is recognised two pages at a time while the document is written; the
        // task's progress values are percentages of that work.
        m_log << QStringLiteral("Document avec texte : reconnaissance des caractères des pages");
        startRun(
            [searchablePages, fileName](BackgroundTask::Control &control, QString *error) {
                return WriteSearchablePdf(fileName, searchablePages, control.progress(), error);
            },
            [this](int percent) {
                UpdateGauge(QStringLiteral("Reconnaissance des caractères..."), m_fileName, 10 + percent * 90 / 100,
                    QStringLiteral("%1 %").arg(percent));
            },
            [this, end](const BackgroundTask::Outcome &outcome) {
                finish(outcome);
                end(outcome.cancelled ? xxresKO : outcome.result);
            });
        return;
    }

    // One pass over every page; the task's progress values are page numbers.
    startRun(
        [pageList, fileName](BackgroundTask::Control &control, QString *error) {
            return WritePagesToPdf(
                fileName, pageList, [&control](int page) { return control.report(page); }, error);
        },
        [this](int page) { updatePage(page); },
        [this, end](const BackgroundTask::Outcome &outcome) {
            finish(outcome);
            end(outcome.cancelled ? xxresKO : outcome.result);
        });
}

void AssembleDialog::updatePage(int page)
{
    if (page < 1 || page > m_pageDocuments.size())
        return;
    m_lastPage = page;
    const int t = m_pageDocuments[page - 1];
    UpdateGauge(QStringLiteral("-"), t == 1 ? m_fileName : QStringLiteral("-"), m_step * t + 10,
        QStringLiteral("Page n° %1").arg(t));
}

void AssembleDialog::finish(const BackgroundTask::Outcome &outcome)
{
    if (outcome.result == xxresOK) {
        for (int t = 1, p = 0; t <= m_selection.size(); ++t) {
            if (p < m_pageDocuments.size() && m_pageDocuments[p] == t) {
                m_log << QStringLiteral("Ajout du %1 document").arg(ordinal(t));
                ++p;
            }
        }
    } else if (outcome.cancelled) {
        m_log << QStringLiteral("Traitement interrompu par l'utilisateur");
    } else {
        // The file at the chosen name is as it was before: the new one is complete or absent.
        const bool atFirst = m_lastPage <= 1;
        ShowTaskMessage(tmkError, atFirst ? kCannotAssemble : kAssembleError, outcome.error);
        m_log << outcome.error;
    }
    UpdateGauge(QStringLiteral("Traitement terminé."), QString(), 100, QString());

    if (outcome.result == xxresOK) {
        SetModified(false);
        ShowTaskMessage(tmkInformation, QStringLiteral("Assemblage réussi !"), QStringLiteral("Traitement réussi."),
            QStringLiteral("Fichier généré : \"%1\".").arg(m_fileName));
        markSavedAndClose(m_selection, m_closeAfter->isChecked());
        if (m_openInViewer->isChecked())
            OpenFileOnDesktop(m_fileName);
        if (AppSettings *general = appSettings()) {
            general->SetConcatAutoClose(m_closeAfter->isChecked());
            general->SetConcatAutoOpen(m_openInViewer->isChecked());
            general->SaveConcatProperties();
        }
        writeLog(QStringLiteral("concat.log"), m_log);
        done(QDialog::Accepted);
        return;
    }
    if (outcome.cancelled)
        SetFormStatus(QStringLiteral("Traitement annulé : le fichier n'a pas été modifié."));
    else
        ShowTaskMessage(tmkError, kAssembleError, QStringLiteral("Echec du traitement."));
    writeLog(QStringLiteral("concat.log"), m_log);
}

void AssembleDocumentsCommand(DocumentWorkspace &workspace, QWidget *mainWindow)
{
    AssembleDialog dialog(workspace, mainWindow);
    if (dialog.Prepare(workspace.documents()) == 1)
        dialog.exec();
}

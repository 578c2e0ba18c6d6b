#include "ui/documents/document_recovery.h"

#include "core/documents/document.h"
#include "core/settings/app_settings.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"

#include <QLocale>

DocumentRecovery::DocumentRecovery(const QString &root, QObject *parent)
    : QObject(parent)
    , m_root(root)
{
    Result<std::unique_ptr<RecoveryFolder>> folder = RecoveryFolder::create(root);
    if (!folder) {
        m_problem = folder.detail();
        qWarning("%s", qPrintable(m_problem));
        return;
    }
    m_writer = std::make_unique<RecoveryWriter>(std::move(folder).value());
    connect(m_writer.get(), &RecoveryWriter::pageStored, this, [this](const QString &key, bool ok, const QString &e) {
        if (ok)
            return;
        // The document stays changed: its next change tries again.
        for (auto it = m_tracked.begin(); it != m_tracked.end(); ++it)
            if (it->key == key)
                it->changed = true;
        report(e);
    });
    connect(m_writer.get(), &RecoveryWriter::problem, this, &DocumentRecovery::report);
}

DocumentRecovery::~DocumentRecovery() = default;

void DocumentRecovery::report(const QString &text)
{
    qWarning("Copie de secours : %s", qPrintable(text));
    // Once per run: a full disk must not bury the user under messages.
    if (m_reported || !m_onProblem)
        return;
    m_reported = true;
    m_onProblem(
        QStringLiteral("La copie de secours d'un document non enregistré n'a pas pu être écrite : %1").arg(text));
}

bool DocumentRecovery::holdsUnwrittenPage(const Document *document)
{
    // Scanned or handed over and never written, or changed since it was last written or opened.
    return document->isModified();
}

void DocumentRecovery::connectChanges(Document *document)
{
    // The page changed (an edit, an undo or a redo): a copy while it differs from what was
    // written or opened, none once an undo has brought it back there.
    connect(document, &Document::pageChanged, this, [this, document] {
        if (holdsUnwrittenPage(document))
            documentChanged(document);
        else
            documentSaved(document);
    });
    // Written as it is (export, block save, assembly).
    connect(document, &Document::modifiedChanged, this, [this, document](bool modified) {
        if (!modified)
            documentSaved(document);
    });
}

void DocumentRecovery::watch(Document *document)
{
    if (!m_writer || !document)
        return;
    Tracked t;
    t.key = QStringLiteral("d%1").arg(m_nextOrder);
    t.order = m_nextOrder++;
    m_tracked.insert(document, t);
    connect(document, &QObject::destroyed, this, &DocumentRecovery::forget);
    connectChanges(document);
    if (m_adoptFrom) {
        // A reopened document: its copy moves over from the folder it came from.
        Tracked &tracked = m_tracked[document];
        tracked.changed = true;
        tracked.kept = true;
        m_adoptions.append({ m_adoptKey, describe(document) });
        return;
    }
    if (holdsUnwrittenPage(document))
        documentChanged(document);
}

bool DocumentRecovery::keepRemovedPage(const TDibGraphic &page, const QString &title)
{
    if (!m_writer || page.isNull())
        return false;
    RecoveryDocument d;
    d.key = QStringLiteral("r%1").arg(m_nextOrder);
    d.order = m_nextOrder++;
    d.title = title;
    d.tabText = title;
    m_writer->storePage(d, page);
    return true;
}

void DocumentRecovery::documentChanged(Document *document)
{
    auto it = m_tracked.find(document);
    if (it == m_tracked.end())
        return;
    it->changed = true;
    keepCopy(document);
}

RecoveryDocument DocumentRecovery::describe(Document *document) const
{
    const Tracked &t = m_tracked[document];
    RecoveryDocument d;
    d.key = t.key;
    d.order = t.order;
    d.title = document->caption();
    d.tabText = document->tabText();
    d.number = document->number();
    d.saved = document->wasSaved() || !document->fileName().isEmpty();
    return d;
}

void DocumentRecovery::keepCopy(Document *document)
{
    Tracked &t = m_tracked[document];
    t.kept = true;
    // The page as it is: its pixels are shared with the writer, not copied.
    m_writer->storePage(describe(document), document->page());
}

void DocumentRecovery::documentSaved(Document *document)
{
    auto it = m_tracked.find(document);
    if (it == m_tracked.end())
        return;
    it->changed = false;
    if (it->kept)
        m_writer->removeDocument(it->key);
    it->kept = false;
}

void DocumentRecovery::forget(QObject *document)
{
    const auto it = m_tracked.find(document);
    if (it == m_tracked.end())
        return;
    if (it->kept && m_writer)
        m_writer->removeDocument(it->key);
    m_tracked.erase(it);
}

Outcome DocumentRecovery::finish()
{
    if (!m_writer)
        return Done {};
    m_tracked.clear();
    Outcome finished = m_writer->finish();
    m_writer.reset();
    return finished;
}

void DocumentRecovery::offerAbandoned(DocumentWorkspace &workspace)
{
    if (!m_writer)
        return;
    auto folders = RecoveryFolder::claimAbandoned(m_root);
    for (auto &claimed : folders) {
        std::shared_ptr<RecoveryFolder> folder(std::move(claimed));
        const int count = int(folder->documents().size());
        const QLocale french(QLocale::French, QLocale::France);
        const QString when
            = QStringLiteral("le %1 à %2")
                  .arg(french.toString(folder->updated().toLocalTime().date(), QStringLiteral("dd/MM/yyyy")),
                      french.toString(folder->updated().toLocalTime().time(), QStringLiteral("HH:mm")));
        const QString documents = count == 1
            ? QStringLiteral("1 document non enregistré a été conservé")
            : QStringLiteral("%1 documents non enregistrés ont été conservés").arg(count);
        const int answer = AskYesNo(QStringLiteral("Récupérer les documents non enregistrés ?"),
            QStringLiteral(
                "Vellumio ne s'est pas fermé normalement (dernière copie %1).\n%2.\nVoulez-vous les rouvrir ?")
                .arg(when, documents),
            QString(), false);
        if (answer == xxIdYes) {
            reopen(workspace, folder);
            continue;
        }
        const int confirm = AskYesNo(QStringLiteral("Supprimer les documents récupérés ?"),
            count == 1
                ? QStringLiteral("Si vous choisissez Oui, le document non enregistré sera définitivement perdu.\n"
                                 "Voulez-vous continuer ?")
                : QStringLiteral("Si vous choisissez Oui, les %1 documents non enregistrés seront définitivement "
                                 "perdus.\nVoulez-vous continuer ?")
                      .arg(count),
            QString(), true);
        if (confirm == xxIdYes) {
            if (const Outcome removed = folder->removeAll(); !removed)
                ShowTaskMessage(tmkError, QStringLiteral("Suppression impossible !"),
                    QStringLiteral("Les documents récupérés n'ont pas pu être supprimés."), removed.detail());
        } else {
            // Kept on disk: offered again at the next start.
            folder->release();
        }
    }
}

bool DocumentRecovery::reopen(DocumentWorkspace &workspace, std::shared_ptr<RecoveryFolder> folder)
{
    QStringList failures;
    int highest = 0;
    for (const RecoveryDocument &d : folder->documents()) {
        const Result<TDibGraphic> read = folder->loadPage(d.key);
        if (!read) {
            failures << QStringLiteral("%1 : %2").arg(d.title, read.detail());
            continue;
        }
        const TDibGraphic &page = *read;
        m_adoptFrom = folder;
        m_adoptKey = d.key;
        DocumentWindow *window = nullptr;
        workspace.OpenBitmapDocument(d.title, page, false, false, false, &window);
        m_adoptFrom.reset();
        if (!window) {
            failures << d.title;
            continue;
        }
        // Copies kept by earlier versions hold the tab text with its modified-mark placeholder.
        QString tabText = d.tabText;
        tabText.remove(QStringLiteral("[*]"));
        if (!tabText.isEmpty() && tabText != d.title) {
            window->document()->setTitles(d.title, tabText);
            if (!m_adoptions.isEmpty())
                m_adoptions.last().second.tabText = tabText;
        }
        highest = qMax(highest, d.number);
    }
    // New scans carry numbers after the reopened ones.
    if (AppSettings *general = appSettings())
        general->ReserveDocumentNumbers(highest);
    // The copies move once every page is read: from here on the writer alone touches the old
    // folder, and removes it after the last move (or keeps it when a page could not be opened).
    for (const auto &[key, entry] : std::exchange(m_adoptions, {}))
        m_writer->adoptPage(folder, key, entry);
    if (!failures.isEmpty())
        ShowTaskMessage(tmkError, QStringLiteral("Récupération incomplète !"),
            QStringLiteral("Certains documents récupérés n'ont pas pu être rouverts."), failures.join(u'\n'));
    return failures.isEmpty();
}

#pragma once

#include "core/recovery/recovery_writer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Document;
class DocumentWorkspace;

// Keeps a copy of every document that holds a page not yet written anywhere in the program's
// recovery folder, and offers back at start-up the documents of a run that died. The workspace
// hands it each document it opens; from then on it follows the document's signals (its page and
// modified state). The copies themselves are written by a RecoveryWriter on its own thread.
class DocumentRecovery : public QObject
{
    Q_OBJECT
public:
    // `root`: where the recovery folders live (RecoveryFolder::defaultRoot() in the program).
    // Without a usable folder the object does nothing and `problem()` says why.
    explicit DocumentRecovery(const QString &root, QObject *parent = nullptr);
    ~DocumentRecovery() override;

    bool active() const { return bool(m_writer); }
    RecoveryWriter *writer() const { return m_writer.get(); }
    QString problem() const { return m_problem; }

    // Where problems with the copies go (a short French text); none: they are only logged.
    void setProblemHandler(std::function<void(const QString &)> handler) { m_onProblem = std::move(handler); }

    // A document was opened (not the photocopy's): it keeps a copy while it holds a page not yet
    // written, until it goes.
    void watch(Document *document);

    // A page a scan left out as blank: kept in the folder under `title`, beside the documents,
    // until the folder goes at the normal end of the program, so that a wrong guess loses
    // nothing (a run that dies offers it back with them). False without a folder.
    bool keepRemovedPage(const TDibGraphic &page, const QString &title);

    // At start-up: offers the documents of each run that died, newest first; reopens them in
    // `workspace` on Yes, deletes them after a second question on No.
    void offerAbandoned(DocumentWorkspace &workspace);

    // Normal end of the program: the folder goes.
    Outcome finish();

private:
    struct Tracked {
        QString key;
        int order = 0;
        bool changed = false; // holds a page not yet written anywhere
        bool kept = false; // a copy is in the folder (or on its way)
    };
    // The one place that decides which documents need a copy and learns of their changes.
    void connectChanges(Document *document);
    static bool holdsUnwrittenPage(const Document *document);
    void documentChanged(Document *document);
    // The document holds what was written or opened: its copy goes.
    void documentSaved(Document *document);
    void keepCopy(Document *document);
    void forget(QObject *document);
    RecoveryDocument describe(Document *document) const;
    void report(const QString &text);
    bool reopen(DocumentWorkspace &workspace, std::shared_ptr<RecoveryFolder> folder);

    std::unique_ptr<RecoveryWriter> m_writer;
    QString m_root;
    QString m_problem;
    std::function<void(const QString &)> m_onProblem;
    QHash<QObject *, Tracked> m_tracked;
    int m_nextOrder = 1;
    bool m_reported = false;
    // While reopening: the folder and document the next watched document comes from.
    std::shared_ptr<RecoveryFolder> m_adoptFrom;
    QString m_adoptKey;
    QList<QPair<QString, RecoveryDocument>> m_adoptions;
};

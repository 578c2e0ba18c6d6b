#pragma once

#include "core/recovery/recovery_writer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class DocumentWorkspace;
class DocumentWindow;

// Keeps a copy of every document that holds a page not yet written anywhere in the program's
// recovery folder, and offers back at start-up the documents of a run that died. The workspace
// hands it each window it creates and each document that gets written; the copies themselves are
// written by a RecoveryWriter on its own thread.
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

    // A document window was opened (not the photocopy's).
    void watch(DocumentWindow *window);
    // The document was written (export, block save, assemble): its copy goes.
    void documentSaved(DocumentWindow *window);

    // At start-up: offers the documents of each run that died, newest first; reopens them in
    // `workspace` on Yes, deletes them after a second question on No.
    void offerAbandoned(DocumentWorkspace &workspace);

    // Normal end of the program: the folder goes.
    bool finish(QString *error = nullptr);

private:
    struct Tracked {
        QString key;
        int order = 0;
        bool changed = false; // holds a page not yet written anywhere
        bool kept = false; // a copy is in the folder (or on its way)
    };
    // The one place that decides which documents need a copy and learns of their changes.
    void connectChanges(DocumentWindow *window);
    static bool holdsUnwrittenPage(const DocumentWindow *window);
    void documentChanged(DocumentWindow *window);
    void keepCopy(DocumentWindow *window);
    void forget(QObject *window);
    RecoveryDocument describe(DocumentWindow *window) const;
    void report(const QString &text);
    bool reopen(DocumentWorkspace &workspace, std::shared_ptr<RecoveryFolder> folder);

    std::unique_ptr<RecoveryWriter> m_writer;
    QString m_root;
    QString m_problem;
    std::function<void(const QString &)> m_onProblem;
    QHash<QObject *, Tracked> m_tracked;
    int m_nextOrder = 1;
    bool m_reported = false;
    // While reopening: the folder and document the next watched window comes from.
    std::shared_ptr<RecoveryFolder> m_adoptFrom;
    QString m_adoptKey;
    QList<QPair<QString, RecoveryDocument>> m_adoptions;
};

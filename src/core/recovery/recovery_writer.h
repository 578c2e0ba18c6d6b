#pragma once

#include "core/imaging/dib_graphic.h"
#include "core/recovery/recovery_folder.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Keeps a recovery folder up to date from a thread of its own, so that the user-interface thread
// only hands over pages (shared pixels, no copy) and never waits for a disk. Jobs run in the order
// they were given, except that a page waiting to be written is replaced by a newer page of the
// same document: only the newest image of a document is ever written.
class RecoveryWriter : public QObject
{
    Q_OBJECT
public:
    explicit RecoveryWriter(std::unique_ptr<RecoveryFolder> folder, QObject *parent = nullptr);
    // Stops after the job being written; jobs still waiting are dropped (the folder keeps what
    // was written).
    ~RecoveryWriter() override;

    QString folderPath() const { return m_path; }

    // Keeps `image` as document `entry.key`'s copy.
    void storePage(const RecoveryDocument &entry, const TDibGraphic &image);
    // New title, number, order or saved state of a document (kept or waiting to be).
    void updateDocument(const RecoveryDocument &entry);
    // Forgets a document and its copy (a page still waiting is dropped).
    void removeDocument(const QString &key);
    // Moves document `key` of `from` (a folder left by a program that died) into this folder as
    // `entry`; `from` is removed once none of its documents is left. The caller no longer touches
    // `from` after handing it over.
    void adoptPage(std::shared_ptr<RecoveryFolder> from, const QString &key, const RecoveryDocument &entry);

    // Waits until every job given so far has run. False after `ms` milliseconds.
    bool waitForIdle(int ms = 30000);

    // Normal end of the program: runs the jobs given so far, then removes the folder.
    Outcome finish();

    // Test seam: see RecoveryFolder::setSpaceLeftForTest. Applies to the jobs that follow.
    void setSpaceLeftForTest(qint64 bytes);

Q_SIGNALS:
    // A page copy was written (ok) or could not be (with the reason); sent to the writer's thread.
    void pageStored(const QString &key, bool ok, const QString &error);
    // Any other job that failed (index, removal), with its reason.
    void problem(const QString &error);

private:
    struct Job {
        enum Kind { Store, Update, Remove, Adopt, Space } kind = Store;
        RecoveryDocument entry;
        TDibGraphic image;
        std::shared_ptr<RecoveryFolder> from;
        QString key;
        qint64 space = -1;
    };
    void enqueue(Job job);
    void run();
    void runJob(Job &job);

    std::unique_ptr<RecoveryFolder> m_folder;
    QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

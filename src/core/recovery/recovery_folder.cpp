/*
 * Keeps page copies and their index on disk, so that a later run can reopen what a dead program
 * left. An object comes from create(), or from claimAbandoned(), which takes the lock before it
 * reads the index. A change is built on a copy of m_documents; writeIndex() writes that copy and
 * only then makes it the list in memory, so both agree after a failure too. Pages and index go
 * through writeAtomically() and share the test allowance m_spaceLeft. After release() or a
 * successful removeAll() the object has no path, lock or documents, and it refuses new pages.
 */
#include "core/recovery/recovery_folder.h"

#include "core/imaging/atomic_file.h"
#include "core/recovery/page_copy_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kIndexName = QStringLiteral("index.json");
const QString kPageSuffix = QStringLiteral(".vlpage");
// readIndex() refuses an index with any other number, and a missing one reads as 0, so raise it
// only when older indexes must no longer be read.
constexpr int kIndexFormat = 1;

// The next number of the counter that every program sharing `root` draws from when it writes an
// index, so that the folders can be put in the order of their last change whatever the clocks
// say (two writes in one millisecond, a clock set back). 0 when the counter cannot be used: that
// index then sorts as one written before the counter existed.
qint64 nextSequence(const QString &root)
{
    // Read, add one and replace happen under one lock, or two programs could draw the same number.
    // A missing or unreadable counter file counts as 0, so the first draw writes and returns 1;
    // with 41 in the file the result is 42.
    const QDir dir(root);
    // Not named *.lock: claimAbandoned() takes those for the locks of recovery folders.
    QLockFile lock(dir.filePath(QStringLiteral(".sequence-lock")));
    if (!lock.tryLock(10000))
        return 0;
    QFile in(dir.filePath(QStringLiteral(".sequence")));
    qint64 last = 0;
    if (in.open(QIODevice::ReadOnly))
        last = in.readAll().trimmed().toLongLong();
    in.close();
    QSaveFile out(in.fileName());
    const QByteArray next = QByteArray::number(last + 1);
    if (!out.open(QIODevice::WriteOnly) || out.write(next) != next.size() || !out.commit())
        return 0;
    return last + 1;
}

// Passes writes on to another device until the space left for the test seam runs out.
class SpaceLimitedDevice : public QIODevice
{
public:
    // Both arguments are references: the allowance belongs to the folder and runs down across
    // files. With 1000 bytes left, a page of 900 leaves 100 for the index that follows.
    SpaceLimitedDevice(QIODevice &target, qint64 &spaceLeft)
        : m_target(target)
        , m_spaceLeft(spaceLeft)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // With 100 bytes left, a write of 150 passes the first 100 to the target, as a filling
        // disk would, then fails; the allowance is now 0, so each later write of at least one byte
        // fails as well.
        if (m_spaceLeft >= 0 && size > m_spaceLeft) {
            m_target.write(data, m_spaceLeft);
            m_spaceLeft = 0;
            setErrorString(QStringLiteral("Plus d'espace disponible sur le périphérique"));
            return -1;
        }
        const qint64 written = m_target.write(data, size);
        if (written < 0)
            setErrorString(m_target.errorString());
        else if (m_spaceLeft >= 0)
            m_spaceLeft -= written;
        return written;
    }

private:
    QIODevice &m_target;
    qint64 &m_spaceLeft;
};

// Writes through `file`, through the space seam when it is set; commits when `write` succeeded.
Outcome writeAtomically(const QString &path, qint64 &spaceLeft, const std::function<Outcome(QIODevice &)> &write)
{
    AtomicFile file(path);
    if (Outcome opened = file.open(); !opened)
        return opened;
    Outcome written;
    if (spaceLeft >= 0) {
        SpaceLimitedDevice limited(*file.device(), spaceLeft);
        written = write(limited);
        if (!written && written.detail().isEmpty())
            written = fail(written.kind(), limited.errorString());
    } else {
        written = write(*file.device());
    }
    if (!written) {
        file.cancel();
        return written;
    }
    return file.commit();
}

// A page file name the index may name: a plain name of the folder, nothing that leads out of it.
bool isPageFileName(const QString &name)
{
    // Neither a slash nor a dot is allowed before the suffix, so "../x.vlpage" is refused and
    // "doc_1-3.vlpage" passes. newPageFileName() must keep within this pattern, or readIndex()
    // would skip the pages it named.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}\\.vlpage$"));
    return pattern.match(name).hasMatch();
}

QJsonObject toJson(const RecoveryDocument &d)
{
    return QJsonObject {
        { QStringLiteral("key"), d.key },
        { QStringLiteral("file"), d.file },
        { QStringLiteral("title"), d.title },
        { QStringLiteral("tab"), d.tabText },
        { QStringLiteral("number"), d.number },
        { QStringLiteral("order"), d.order },
        { QStringLiteral("width"), d.width },
        { QStringLiteral("height"), d.height },
        { QStringLiteral("xdpi"), int(d.xdpi) },
        { QStringLiteral("ydpi"), int(d.ydpi) },
        { QStringLiteral("saved"), d.saved },
        { QStringLiteral("written"), d.written.toUTC().toString(Qt::ISODateWithMs) },
    };
}

RecoveryDocument fromJson(const QJsonObject &o)
{
    RecoveryDocument d;
    d.key = o.value(QStringLiteral("key")).toString();
    d.file = o.value(QStringLiteral("file")).toString();
    d.title = o.value(QStringLiteral("title")).toString();
    d.tabText = o.value(QStringLiteral("tab")).toString();
    d.number = o.value(QStringLiteral("number")).toInt();
    d.order = o.value(QStringLiteral("order")).toInt();
    d.width = o.value(QStringLiteral("width")).toInt();
    d.height = o.value(QStringLiteral("height")).toInt();
    d.xdpi = quint16(o.value(QStringLiteral("xdpi")).toInt());
    d.ydpi = quint16(o.value(QStringLiteral("ydpi")).toInt());
    d.saved = o.value(QStringLiteral("saved")).toBool();
    d.written = QDateTime::fromString(o.value(QStringLiteral("written")).toString(), Qt::ISODateWithMs);
    return d;
}

// The lock is only prepared here; the caller must still take it. It lies beside the folder, not
// inside, so it stays held while removeAll() deletes the folder's content.
std::unique_ptr<QLockFile> makeLock(const QString &folder)
{
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral(".lock"));
    // Only a dead owner frees a lock: a program may run for weeks.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

RecoveryFolder::RecoveryFolder(QString path, std::unique_ptr<QLockFile> lock)
    : m_path(std::move(path))
    , m_lock(std::move(lock))
{
}

// Defined here because the header only declares QLockFile, and unique_ptr needs the whole type to
// delete it. A lock still held is freed by QLockFile's own destructor; the folder stays on disk.
RecoveryFolder::~RecoveryFolder() = default;

QString RecoveryFolder::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery");
}

Result<std::unique_ptr<RecoveryFolder>> RecoveryFolder::create(const QString &root)
{
    if (!QDir().mkpath(root))
        return fail(FailureKind::AccessDenied,
            QStringLiteral("Impossible de créer le dossier de récupération \"%1\".").arg(root));
    // On Unix only the owner can enter the root, which also closes the run folders below it,
    // whatever their own mode.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Attempts differ by the last part of the name only: stamp-4242-0, then stamp-4242-1 for
    // process 4242. After 100 names that are locked or already present the call gives up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1-%2-%3").arg(stamp).arg(QCoreApplication::applicationPid()).arg(attempt);
        const QString path = QDir(root).filePath(name);
        // The lock comes first: a folder is never seen without its owner's lock.
        std::unique_ptr<QLockFile> lock = makeLock(path);
        if (!lock->tryLock(0) || QFileInfo::exists(path))
            continue;
        if (!QDir().mkdir(path))
            return fail(FailureKind::AccessDenied,
                QStringLiteral("Impossible de créer le dossier de récupération \"%1\".").arg(path));
        std::unique_ptr<RecoveryFolder> folder(new RecoveryFolder(path, std::move(lock)));
        if (Outcome written = folder->writeIndex({}); !written) {
            (void)folder->removeAll();
            return fail(FailureKind::WriteFailed, written.detail());
        }
        return folder;
    }
    return fail(FailureKind::Unavailable,
        QStringLiteral("Impossible de verrouiller un dossier de récupération dans \"%1\".").arg(root));
}

std::vector<std::unique_ptr<RecoveryFolder>> RecoveryFolder::claimAbandoned(const QString &root)
{
    std::vector<std::unique_ptr<RecoveryFolder>> found;
    const QDir dir(root);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        std::unique_ptr<QLockFile> lock = makeLock(path);
        if (!lock->tryLock(0))
            continue; // its program is running
        std::unique_ptr<RecoveryFolder> folder(new RecoveryFolder(path, std::move(lock)));
        if (!folder->readIndex() || folder->m_documents.isEmpty()) {
            (void)folder->removeAll();
            continue;
        }
        found.push_back(std::move(folder));
    }
    // Locks left without their folder (a program that died while removing it).
    for (const QString &name : dir.entryList({ QStringLiteral("*.lock") }, QDir::Files | QDir::Hidden)) {
        const QString folder = dir.filePath(name.chopped(5));
        if (QFileInfo::exists(folder))
            continue;
        std::unique_ptr<QLockFile> lock = makeLock(folder);
        // Taking a dead program's lock and letting it go deletes the file. A live program that has
        // locked but not yet made its folder in create() keeps its lock, since tryLock() fails.
        if (lock->tryLock(0))
            lock->unlock();
    }
    // Sequence 42 comes before 41 whatever their times say; the time decides only between equal
    // numbers, such as two indexes at 0.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        if (a->m_sequence != b->m_sequence)
            return a->m_sequence > b->m_sequence;
        return a->m_updated > b->m_updated;
    });
    return found;
}

QList<RecoveryDocument> RecoveryFolder::documents() const
{
    QList<RecoveryDocument> sorted = m_documents;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.order < b.order; });
    return sorted;
}

// The pointer leads into m_documents, so it is void after any call that replaces the list, such as
// writeIndex().
const RecoveryDocument *RecoveryFolder::document(const QString &key) const
{
    for (const RecoveryDocument &d : m_documents)
        if (d.key == key)
            return &d;
    return nullptr;
}

Outcome RecoveryFolder::readIndex()
{
    QFile file(QDir(m_path).filePath(kIndexName));
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.exists() ? FailureKind::AccessDenied : FailureKind::NotFound,
            QStringLiteral("Impossible de lire l'index de récupération : %1").arg(file.errorString()));
    QJsonParseError parse;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parse);
    const QJsonObject root = json.object();
    if (parse.error != QJsonParseError::NoError || root.value(QStringLiteral("format")).toInt() != kIndexFormat)
        return fail(FailureKind::Damaged, QStringLiteral("L'index de récupération est illisible."));
    m_updated = QDateTime::fromString(root.value(QStringLiteral("updated")).toString(), Qt::ISODateWithMs);
    if (!m_updated.isValid())
        m_updated = QFileInfo(file).lastModified();
    // Absent from the indexes written before the counter: 0, older than any that has it.
    m_sequence = root.value(QStringLiteral("sequence")).toInteger();
    m_documents.clear();
    for (const auto &v : root.value(QStringLiteral("documents")).toArray()) {
        RecoveryDocument d = fromJson(v.toObject());
        // document() looks at the entries accepted so far, so the first of two with the same key
        // wins. A bad entry is skipped alone and the others stay usable.
        if (d.key.isEmpty() || document(d.key) || !isPageFileName(d.file)
            || !QFileInfo::exists(QDir(m_path).filePath(d.file)))
            continue;
        m_documents.append(d);
    }
    return Done {};
}

Outcome RecoveryFolder::writeIndex(const QList<RecoveryDocument> &documents)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Drawn before the write: if that fails the number is lost, which does no harm because only
    // the order of the numbers counts, not the gaps.
    const qint64 sequence = nextSequence(QFileInfo(m_path).path());
    QJsonArray list;
    for (const RecoveryDocument &d : documents)
        list.append(toJson(d));
    const QJsonObject root {
        { QStringLiteral("format"), kIndexFormat },
        { QStringLiteral("application"), QCoreApplication::applicationName() },
        { QStringLiteral("updated"), now.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("sequence"), sequence },
        { QStringLiteral("documents"), list },
    };
    const QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Indented);
    const Outcome written
        = writeAtomically(QDir(m_path).filePath(kIndexName), m_spaceLeft, [&data](QIODevice &device) -> Outcome {
              if (device.write(data) != data.size())
                  return fail(FailureKind::WriteFailed);
              return Done {};
          });
    if (!written) {
        if (!written.detail().startsWith(QStringLiteral("Impossible")))
            return fail(written.kind(),
                QStringLiteral("Impossible d'écrire l'index de récupération : %1").arg(written.detail()));
        return written;
    }
    // Reached only once the new index is in place, so a failed call leaves the old list, time and
    // sequence. Callers rely on this and need not undo anything in memory.
    m_documents = documents;
    m_updated = now;
    m_sequence = sequence;
    return Done {};
}

// Keys "a b" and "a_b" both become "a_b"; the counter keeps their files apart. The part before the
// suffix has at most 40 + 1 + 20 digits = 61 characters, within the 64 that isPageFileName()
// allows. A claimed folder counts from 1 again, hence the test for files already there.
QString RecoveryFolder::newPageFileName(const QString &key)
{
    QString safeKey = key;
    safeKey.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    QString name;
    do
        name = QStringLiteral("%1-%2%3").arg(safeKey.left(40)).arg(++m_generation).arg(kPageSuffix);
    while (QFileInfo::exists(QDir(m_path).filePath(name)));
    return name;
}

Outcome RecoveryFolder::writePageFile(const QString &fileName, const TDibGraphic &image)
{
    return writeAtomically(QDir(m_path).filePath(fileName), m_spaceLeft,
        [&](QIODevice &device) { return pagecopy::write(image, device); });
}

void RecoveryFolder::removeFile(const QString &fileName)
{
    if (!fileName.isEmpty())
        QFile::remove(QDir(m_path).filePath(fileName));
}

Outcome RecoveryFolder::storePage(const RecoveryDocument &entry, const TDibGraphic &image)
{
    if (!m_lock || entry.key.isEmpty() || image.isNull())
        return fail(FailureKind::Internal, QStringLiteral("Copie de secours impossible : document ou dossier absent."));
    // A fresh name each time, so the copy the index still names is not overwritten: with
    // "a-1.vlpage" listed, the new page goes to "a-2.vlpage", the index turns to it, and
    // "a-1.vlpage" is removed last.
    const QString fileName = newPageFileName(entry.key);
    if (Outcome written = writePageFile(fileName, image); !written)
        return fail(FailureKind::WriteFailed, written.detail());
    RecoveryDocument stored = entry;
    stored.file = fileName;
    stored.width = image.Width();
    stored.height = image.Height();
    stored.xdpi = image.XDotsPerInch();
    stored.ydpi = image.YDotsPerInch();
    stored.written = QDateTime::currentDateTime();
    QList<RecoveryDocument> next = m_documents;
    QString previous;
    auto it = std::find_if(next.begin(), next.end(), [&](const auto &d) { return d.key == entry.key; });
    if (it != next.end()) {
        previous = it->file;
        *it = stored;
    } else {
        next.append(stored);
    }
    // The index on disk still names the previous copy, so only the new file is removed.
    if (Outcome written = writeIndex(next); !written) {
        removeFile(fileName);
        return fail(FailureKind::WriteFailed, written.detail());
    }
    removeFile(previous);
    return Done {};
}

Outcome RecoveryFolder::updateDocument(const RecoveryDocument &entry)
{
    QList<RecoveryDocument> next = m_documents;
    auto it = std::find_if(next.begin(), next.end(), [&](const auto &d) { return d.key == entry.key; });
    if (it == next.end())
        return Done {};
    // These fields describe the file on disk, so whatever `entry` holds in them is ignored; taking
    // its file name could cut the document off from its copy.
    const QString file = it->file;
    const QDateTime written = it->written;
    const int width = it->width, height = it->height;
    const quint16 xdpi = it->xdpi, ydpi = it->ydpi;
    *it = entry;
    it->file = file;
    it->written = written;
    it->width = width;
    it->height = height;
    it->xdpi = xdpi;
    it->ydpi = ydpi;
    if (Outcome written = writeIndex(next); !written)
        return fail(FailureKind::WriteFailed, written.detail());
    return Done {};
}

Outcome RecoveryFolder::adoptPage(RecoveryFolder &from, const QString &key, const RecoveryDocument &entry)
{
    // `source` points into the list of `from`, another folder, so writeIndex() on this one leaves
    // it valid.
    const RecoveryDocument *source = from.document(key);
    if (!source || !m_lock)
        return fail(FailureKind::NotFound, QStringLiteral("Copie de secours introuvable."));
    const QString fileName = newPageFileName(entry.key);
    const QString target = QDir(m_path).filePath(fileName);
    const QString origin = QDir(from.m_path).filePath(source->file);
    // Both folders share one parent: a rename moves the copy without writing it again.
    if (!QFile::rename(origin, target)) {
        const Result<TDibGraphic> image = from.loadPage(key);
        if (!image)
            return image.failure();
        if (Outcome written = writePageFile(fileName, *image); !written)
            return fail(FailureKind::WriteFailed, written.detail());
    }
    RecoveryDocument stored = entry;
    stored.file = fileName;
    stored.width = source->width;
    stored.height = source->height;
    stored.xdpi = source->xdpi;
    stored.ydpi = source->ydpi;
    stored.written = source->written;
    QList<RecoveryDocument> next = m_documents;
    auto it = std::find_if(next.begin(), next.end(), [&](const auto &d) { return d.key == entry.key; });
    QString previous;
    if (it != next.end()) {
        previous = it->file;
        *it = stored;
    } else {
        next.append(stored);
    }
    if (Outcome written = writeIndex(next); !written) {
        // Back where it came from, so that the other folder's index stays whole.
        if (!QFile::exists(origin))
            QFile::rename(target, origin);
        // Once the file is renamed back there is nothing left under this name; after a copy, this
        // deletes the second file and the original remains.
        removeFile(fileName);
        return fail(FailureKind::WriteFailed, written.detail());
    }
    removeFile(previous);
    // `source` must not be used from here on. RecoveryWriter removes `from` when this list becomes
    // empty.
    from.m_documents.removeIf([&](const RecoveryDocument &d) { return d.key == key; });
    return Done {};
}

Outcome RecoveryFolder::removeDocument(const QString &key)
{
    const RecoveryDocument *d = document(key);
    if (!d)
        return Done {};
    // Copied now, because writeIndex() replaces the list that `d` points into.
    const QString file = d->file;
    QList<RecoveryDocument> next = m_documents;
    next.removeIf([&](const RecoveryDocument &x) { return x.key == key; });
    // Index first, file second: a stop in between leaves a file that no entry names, not an entry
    // without its page.
    if (Outcome written = writeIndex(next); !written)
        return fail(FailureKind::WriteFailed, written.detail());
    removeFile(file);
    return Done {};
}

Result<TDibGraphic> RecoveryFolder::loadPage(const QString &key) const
{
    const RecoveryDocument *d = document(key);
    if (!d)
        return fail(FailureKind::NotFound, QStringLiteral("Copie de secours introuvable."));
    QFile file(QDir(m_path).filePath(d->file));
    if (!file.open(QIODevice::ReadOnly))
        return fail(FailureKind::AccessDenied,
            QStringLiteral("Impossible de lire la copie de secours : %1").arg(file.errorString()));
    return pagecopy::read(file);
}

Outcome RecoveryFolder::removeAll()
{
    // release() leaves an empty path, and QDir takes an empty path for the working directory:
    // without this test a second call would delete that directory.
    if (m_path.isEmpty())
        return Done {};
    // The lock is still held while the files go, so no other program claims a half-removed folder.
    // If the removal fails, the object keeps its path and lock.
    if (!QDir(m_path).removeRecursively())
        return fail(FailureKind::WriteFailed,
            QStringLiteral("Impossible de supprimer le dossier de récupération \"%1\".").arg(m_path));
    m_documents.clear();
    release();
    return Done {};
}

// Clearing the path and lock turns the object off: storePage() and adoptPage() then fail, and the
// calls that look up a key find none.
void RecoveryFolder::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_path.clear();
    m_documents.clear();
}

/*
 * Drives one conversion's exchange with a helper process: find or start a helper, name the file,
 * ask for a page's size, then receive its pixels. Members::step records what the helper waits for,
 * so open(), pageSize() and render() must come in that order, and the destructor knows how to
 * release the helper. Starting the helper, reading from it and writing to it are charged to one
 * time budget; when an exchange breaks, the helper is dropped and the caller gets a French
 * sentence. A helper still in step at the end goes into a slot guarded by a mutex, where a later
 * conversion finds it.
 */
#include "render_process.h"

#include "install_layout.h"

#include "child_process_platform.h"
#include "page_render_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QPdfDocument>

#include <cstring>
#include <memory>

namespace vlcnv {
namespace {

using namespace render;

// The sentences appended to this go on after the colon, hence their lower-case start.
const QString kUnreadable = QStringLiteral("Le document PDF n'a pas pu être lu : ");

QMutex g_limitsLock;
RenderLimits g_limits;

// Whole mebibytes, any remainder dropped: the default cap of 1536 * 1024 * 1024 bytes gives
// "1536".
QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

// Returns a copy taken under the lock, so a conversion keeps the limits it began with even if
// setRenderLimits() runs meanwhile.
RenderLimits renderLimits()
{
    QMutexLocker lock(&g_limitsLock);
    return g_limits;
}

void setRenderLimits(const RenderLimits &limits)
{
    QMutexLocker lock(&g_limitsLock);
    g_limits = limits;
}

QString helperFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("vellumio-pdf-render.exe");
#else
    return QStringLiteral("vellumio-pdf-render");
#endif
}

QStringList helperCandidates()
{
    QStringList candidates;
    const QString own = platform::moduleFolder();
    if (!own.isEmpty()) {
        candidates << QDir(own).filePath(helperFileName());
        // An installed tree keeps its helper programs in libexec/vellumio.
        candidates << QDir::cleanPath(own + QStringLiteral("/" VL_LIBEXEC_DIR_FROM_LIBDIR "/") + helperFileName());
    }
    // applicationDirPath() needs an application object, which a host program that does not use Qt
    // may not have.
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(helperFileName());
    // The first of two equal paths stays, so the search order is unchanged.
    candidates.removeDuplicates();
    return candidates;
}

namespace {

// A started helper and what it was started with.
struct Helper {
    platform::ChildProcess child;
    // Compared in open() with what the new conversion asks for: the memory cap is given to the
    // process at its start, so a helper started under another cap is not reused.
    QString program;
    qint64 memoryBytes = 0;
};

// The helper kept from one conversion to the next.
class KeptHelper
{
public:
    // Leaves the slot empty: a conversion on another thread then finds nothing here and starts a
    // helper of its own.
    std::unique_ptr<Helper> take()
    {
        QMutexLocker lock(&m_lock);
        return std::move(m_helper);
    }
    // Keeps `helper` unless one is kept already; gives back what it did not keep.
    std::unique_ptr<Helper> keep(std::unique_ptr<Helper> helper)
    {
        QMutexLocker lock(&m_lock);
        // Handing the helper back lets the caller destroy it after the lock is released, so other
        // threads do not wait for a process to end.
        if (m_helper)
            return helper;
        m_helper = std::move(helper);
        return nullptr;
    }
    qint64 processId()
    {
        QMutexLocker lock(&m_lock);
        return m_helper ? m_helper->child.processId() : 0;
    }

private:
    QMutex m_lock;
    std::unique_ptr<Helper> m_helper;
};

// Ended with the library (at the process's exit, or when the library is unloaded).
KeptHelper &keptHelper()
{
    static KeptHelper kept;
    return kept;
}

} // namespace

qint64 keptHelperProcessId()
{
    return keptHelper().processId();
}

void endKeptHelper()
{
    // Ended outside the lock.
    const std::unique_ptr<Helper> helper = keptHelper().take();
}

struct RenderProcess::Members {
    // The deadline becomes nanoseconds in 64 bits, as 10000 ms is 10,000,000,000 ns and would
    // overflow an int. A negative deadline counts as 0.
    explicit Members(const RenderLimits &limits)
        : limits(limits)
        , budgetNs(qint64(qMax(0, limits.deadlineMs)) * 1000000)
    {
    }
    RenderLimits limits;
    std::unique_ptr<Helper> helper;
    qint64 budgetNs; // waiting time left before the deadline
    bool timedOut = false;
    // Where the exchange with the helper stands.
    enum class Step { Waiting, Opened, Sized } step = Step::Waiting;
    int pageNo = 0;
};

RenderProcess::RenderProcess(const RenderLimits &limits)
    : m(std::make_unique<Members>(limits))
{
}

RenderProcess::~RenderProcess()
{
    // No helper is left when none was started or when stop() has dropped it after a failure.
    if (!m->helper)
        return;
    // The helper waits for a page, or for a size, of the file: a 0 tells it the file is done with.
    QString error;
    // In step Opened the helper reads one number, the page; in step Sized it reads two, width and
    // height. Sending the wrong count would shift the next conversion's request in the stream.
    const qint32 none[2] = { 0, 0 };
    if ((m->step == Members::Step::Opened && !write(none, sizeof(qint32), error))
        || (m->step == Members::Step::Sized && !write(none, sizeof none, error)))
        return;
    // Ended here, outside the lock, when another conversion's helper was kept meanwhile.
    const std::unique_ptr<Helper> notKept = keptHelper().keep(std::move(m->helper));
}

// Back in Waiting without a helper, pageSize() and render() refuse to go on and the destructor has
// nothing to keep.
void RenderProcess::stop()
{
    m->helper.reset();
    m->step = Members::Step::Waiting;
}

QString RenderProcess::stoppedText() const
{
    if (m->timedOut) {
        // Three significant digits with the French decimal comma: 10000 ms reads "10", 2500 ms
        // reads "2,5".
        const QString seconds = QLocale(QLocale::French).toString(m->limits.deadlineMs / 1000.0, 'g', 3);
        return kUnreadable
            + QStringLiteral("son traitement a dépassé %1 secondes et a été arrêté. Le fichier est sans doute "
                             "endommagé.")
                  .arg(seconds);
    }
    return kUnreadable
        + QStringLiteral("le moteur de rendu s'est arrêté brutalement (fichier endommagé, ou plus de %1 Mo de mémoire "
                         "demandés).")
              .arg(megabytes(m->limits.memoryBytes));
}

bool RenderProcess::readExactly(void *data, qint64 size, QString &error)
{
    // A missing helper counts as ended, so a call made after stop() fails like any other broken
    // exchange.
    const platform::ChildProcess::Io io
        = m->helper ? m->helper->child.read(data, size, m->budgetNs) : platform::ChildProcess::Io::Ended;
    if (io == platform::ChildProcess::Io::Done)
        return true;
    // Set before stoppedText(), which chooses between its two sentences by this flag.
    m->timedOut = io == platform::ChildProcess::Io::TimedOut;
    stop();
    error = stoppedText();
    return false;
}

bool RenderProcess::write(const void *data, qint64 size, QString &error)
{
    const platform::ChildProcess::Io io
        = m->helper ? m->helper->child.write(data, size, m->budgetNs) : platform::ChildProcess::Io::Ended;
    if (io == platform::ChildProcess::Io::Done)
        return true;
    m->timedOut = io == platform::ChildProcess::Io::TimedOut;
    stop();
    error = stoppedText();
    return false;
}

bool RenderProcess::startHelper(const QString &program, QString &error)
{
    auto helper = std::make_unique<Helper>();
    helper->program = program;
    helper->memoryBytes = m->limits.memoryBytes;
    QElapsedTimer waited;
    waited.start();
    const bool started = helper->child.start(program, m->limits.memoryBytes);
    // start() is not given the budget, so the time it took is deducted here.
    m->budgetNs -= waited.nsecsElapsed();
    if (!started) {
        error = kUnreadable + QStringLiteral("le programme de rendu %1 n'a pas pu être lancé.").arg(program);
        return false;
    }
    m->helper = std::move(helper);
    return true;
}

// Sends the magic number, the name's length in bytes and the name, then reads a status and a
// value. The value's meaning depends on the status: the page count on success, a
// QPdfDocument::Error when loading failed.
bool RenderProcess::request(
    const QString &fileName, qint32 &status, qint32 &value, bool &endedBeforeAnswer, QString &error)
{
    const QByteArray name = fileName.toUtf8();
    endedBeforeAnswer = false;
    if (!send(kRequestMagic, error) || !send(qint32(name.size()), error) || !write(name.constData(), name.size(), error)
        || !read(status, error)) {
        // Stays false after a timeout, so that open() does not run a slow file a second time, and
        // also when the status came but the value did not.
        endedBeforeAnswer = !m->timedOut;
        return false;
    }
    return read(value, error);
}

bool RenderProcess::open(const QString &fileName, int &pageCount, QString &error)
{
    QString program = m->limits.helperPath;
    if (program.isEmpty()) {
        for (const QString &candidate : helperCandidates()) {
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable()) {
                program = candidate;
                break;
            }
        }
    }
    if (program.isEmpty()) {
        error = kUnreadable
            + QStringLiteral("le programme de rendu %1 est introuvable. Réinstallez Vellumio.").arg(helperFileName());
        return false;
    }

    // Taken out of the slot at once, so no other thread can use the same helper during this
    // exchange.
    std::unique_ptr<Helper> kept = keptHelper().take();
    if (kept && (kept->program != program || kept->memoryBytes != m->limits.memoryBytes || kept->child.hasEnded()))
        kept.reset();
    const bool reused = kept != nullptr;
    m->helper = std::move(kept);
    if (!m->helper && !startHelper(program, error))
        return false;

    qint32 status = 0, value = 0;
    bool endedBeforeAnswer = false;
    if (!request(fileName, status, value, endedBeforeAnswer, error)) {
        // A kept helper that ended since its last conversion (killed, or ended with a thread of
        // the library's process) is replaced once. A file that crashes the engine as it loads
        // crashes the new helper too, and fails then.
        if (!reused || !endedBeforeAnswer)
            return false;
        // The failed request has already dropped the old helper. The time it spent stays deducted,
        // so both attempts together share one deadline.
        error.clear();
        if (!startHelper(program, error) || !request(fileName, status, value, endedBeforeAnswer, error))
            return false;
    }
    if (status == kStatusLoadFailed) {
        // The helper has dropped the file and waits for the next one.
        switch (QPdfDocument::Error(value)) {
        case QPdfDocument::Error::FileNotFound:
            error = kUnreadable + QStringLiteral("le fichier n'a pas pu être ouvert.");
            break;
        case QPdfDocument::Error::InvalidFileFormat:
            error = kUnreadable + QStringLiteral("le fichier n'est pas un document PDF valide ou il est endommagé.");
            break;
        case QPdfDocument::Error::IncorrectPassword:
            error = kUnreadable + QStringLiteral("il est protégé par un mot de passe.");
            break;
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            error = kUnreadable + QStringLiteral("son mode de protection n'est pas pris en charge.");
            break;
        default:
            error = kUnreadable + QStringLiteral("erreur inconnue au chargement.");
            break;
        }
        return false;
    }
    // As after a load failure, the helper already waits for the next file: step is still Waiting
    // and the destructor keeps it without sending anything.
    if (status == kStatusPageTreeLoops) {
        error = kUnreadable
            + QStringLiteral("son arbre de pages boucle sur lui-même sans mener à aucune page. Le fichier est "
                             "endommagé.");
        return false;
    }
    // After an unexpected answer nobody knows what the helper will send next, so it cannot be
    // kept.
    if (status != kStatusOk || value < 0) {
        stop();
        error = stoppedText();
        return false;
    }
    m->step = Members::Step::Opened;
    pageCount = value;
    return true;
}

bool RenderProcess::pageSize(int pageNo, QSizeF &points, bool &badPage, QString &error)
{
    badPage = false;
    if (m->step != Members::Step::Opened || pageNo == 0) {
        // 0 would tell the helper the file is done with.
        badPage = pageNo == 0;
        error = stoppedText();
        return false;
    }
    qint32 status = 0;
    if (!send(qint32(pageNo), error) || !read(status, error))
        return false;
    if (status == kStatusBadPage) {
        // The helper waits for the next file.
        m->step = Members::Step::Waiting;
        badPage = true;
        return false;
    }
    double width = 0, height = 0;
    if (status != kStatusOk) {
        stop();
        error = stoppedText();
        return false;
    }
    if (!read(width, error) || !read(height, error))
        return false;
    // From here the helper waits for a width and a height.
    m->step = Members::Step::Sized;
    m->pageNo = pageNo;
    points = QSizeF(width, height);
    return true;
}

bool RenderProcess::render(int width, int height, uchar *pixels, qsizetype bytesPerLine, QString &error)
{
    // A width or height of 0 would tell the helper the file is done with, so it is refused here.
    // The step does not change, and the destructor then sends the two zeros.
    if (m->step != Members::Step::Sized || width <= 0 || height <= 0) {
        error = QStringLiteral("Le rendu de la page %1 a échoué").arg(m->pageNo);
        return false;
    }
    qint32 status = 0;
    if (!send(qint32(width), error) || !send(qint32(height), error) || !read(status, error))
        return false;
    if (status != kStatusOk) {
        // The engine failed or ran out of memory: a new helper for the next conversion.
        stop();
        error = status == kStatusOutOfMemory
            ? QStringLiteral("Mémoire insuffisante pour convertir la page (plus de %1 Mo)")
                  .arg(megabytes(m->limits.memoryBytes))
            : QStringLiteral("Le rendu de la page %1 a échoué").arg(m->pageNo);
        return false;
    }
    const qint64 lineBytes = qint64(width) * 4;
    // Lines without padding arrive in a single read. Otherwise each line is read to its own place
    // and the padding bytes after it are left untouched.
    if (bytesPerLine == lineBytes) {
        if (!readExactly(pixels, lineBytes * height, error))
            return false;
    } else {
        for (int y = 0; y < height; ++y)
            if (!readExactly(pixels + qsizetype(y) * bytesPerLine, lineBytes, error))
                return false;
    }
    // The helper is back at the start of a request: another page needs open() again, which finds
    // the file still loaded if it has not changed.
    m->step = Members::Step::Waiting;
    return true;
}

} // namespace vlcnv

/*
 * Talks to the helper over its standard input and output in raw binary values. A conversion calls
 * open(), pageSize() and render() in that order; each sends a request, reads a status, then reads
 * what goes with that status. These bytes pass through write() and readExactly(), which block in
 * waitForHelper() and draw on one time budget kept in Members. Failures after the start kill the
 * helper, and stoppedText() words those that have no sentence of their own.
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
#include <QProcess>

#include <cstring>

namespace vlcnv {
namespace {

using namespace render;

const QString kUnreadable = QStringLiteral("Le document PDF n'a pas pu être lu : ");

// Guards g_limits. Readers get a copy and each RenderProcess keeps its own, so a later
// setRenderLimits() does not change a conversion under way.
QMutex g_limitsLock;
RenderLimits g_limits;

// Whole megabytes, rounded down: the default cap of 1610612736 bytes gives 1536.
QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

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
    // will not have made.
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(helperFileName());
    // Keeps the first of equal paths, as when the library and the program share a folder.
    candidates.removeDuplicates();
    return candidates;
}

struct RenderProcess::Members {
    explicit Members(const RenderLimits &limits)
        : limits(limits)
        , cap(limits.memoryBytes)
    {
    }
    RenderLimits limits;
    // Declared before process, so it is destroyed after it.
    platform::ChildMemoryCap cap;
    QProcess process;
    // Added up over open(), pageSize() and render() without a reset, so a slow load leaves less
    // time for rendering.
    qint64 spentMs = 0; // time spent waiting for the helper
    bool timedOut = false;
    int pageNo = 0;
};

RenderProcess::RenderProcess(const RenderLimits &limits)
    : m(std::make_unique<Members>(limits))
{
}

RenderProcess::~RenderProcess()
{
    stop();
}

// Kills the helper outright, since it may be stuck in a loop, then waits up to 2 seconds for it to
// end. Does nothing when no helper runs, so error paths may call it again.
void RenderProcess::stop()
{
    if (m->process.state() != QProcess::NotRunning) {
        m->process.kill();
        m->process.waitForFinished(2000);
    }
}

QString RenderProcess::stoppedText() const
{
    if (m->timedOut) {
        // Three significant digits with a French decimal comma: 10000 ms gives "10", 2500 ms gives
        // "2,5".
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
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        // Buffered bytes are used up before waitForHelper() looks at the process state, so an
        // answer sent just before the helper ended is still read.
        if (m->process.bytesAvailable() == 0) {
            if (!waitForHelper(Waiting::ToRead, error))
                return false;
            continue;
        }
        const qint64 got = m->process.read(bytes, size);
        if (got < 0) {
            stop();
            error = stoppedText();
            return false;
        }
        // A pipe may deliver less than was asked: 4 bytes can come as 1, then 3.
        bytes += got;
        size -= got;
    }
    return true;
}

bool RenderProcess::write(const void *data, qint64 size, QString &error)
{
    if (m->process.write(static_cast<const char *>(data), size) != size) {
        stop();
        error = stoppedText();
        return false;
    }
    // QProcess::write() just queues the bytes; with no event loop running, they leave during these
    // waits.
    while (m->process.bytesToWrite() > 0)
        if (!waitForHelper(Waiting::ToWrite, error))
            return false;
    return true;
}

// True means "look again", not that bytes have moved: the callers loop on their own condition.
// With a deadline of 10000 ms and 9990 spent, the wait lasts about 10 ms at most; if nothing
// comes, the next call finds no time left and fails.
bool RenderProcess::waitForHelper(Waiting waiting, QString &error)
{
    const qint64 left = m->limits.deadlineMs - m->spentMs;
    if (left <= 0 || m->process.state() == QProcess::NotRunning) {
        // Worked out before stop(), which changes the state. A helper that ended by itself is not
        // reported as a timeout, even with the budget used up.
        m->timedOut = left <= 0 && m->process.state() != QProcess::NotRunning;
        stop();
        error = stoppedText();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    if (waiting == Waiting::ToRead)
        m->process.waitForReadyRead(int(left));
    else
        m->process.waitForBytesWritten(int(left));
    m->spentMs += waited.elapsed();
    return true;
}

bool RenderProcess::open(const QString &fileName, int &pageCount, QString &error)
{
    // A path set in the limits is taken as it is, without the file checks made on the candidates.
    QString helper = m->limits.helperPath;
    if (helper.isEmpty()) {
        for (const QString &candidate : helperCandidates()) {
            const QFileInfo info(candidate);
            if (info.isFile() && info.isExecutable()) {
                helper = candidate;
                break;
            }
        }
    }
    if (helper.isEmpty()) {
        error = kUnreadable
            + QStringLiteral("le programme de rendu %1 est introuvable. Réinstallez Vellumio.").arg(helperFileName());
        return false;
    }

    m->process.setProgram(helper);
    m->process.setArguments({});
    // The engine's own warnings are not for the user.
    m->process.setStandardErrorFile(QProcess::nullDevice());
    // prepare() comes before the start and attach() after it, when there is a process to hold. The
    // file name is sent once both are done, so the helper does not load the document before then.
    m->cap.prepare(m->process);
    QElapsedTimer waited;
    waited.start();
    m->process.start(QIODevice::ReadWrite);
    // At least 1 ms, because a negative value would make QProcess wait without limit.
    const bool started = m->process.waitForStarted(qMax(1, m->limits.deadlineMs));
    m->spentMs += waited.elapsed();
    if (!started || !m->cap.attach(m->process)) {
        stop();
        error = kUnreadable + QStringLiteral("le programme de rendu %1 n'a pas pu être lancé.").arg(helper);
        return false;
    }

    const QByteArray name = fileName.toUtf8();
    qint32 status = 0, value = 0;
    // The request is the magic, the name's length and its UTF-8 bytes. The length counts bytes,
    // not characters: "é.pdf" sends 6. The answer is a status and a value, whose meaning depends
    // on the status: a page count on success, a QPdfDocument::Error on a failed load.
    if (!send(kRequestMagic, error) || !send(qint32(name.size()), error) || !write(name.constData(), name.size(), error)
        || !read(status, error) || !read(value, error))
        return false;
    if (status == kStatusLoadFailed) {
        stop();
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
    if (status == kStatusPageTreeLoops) {
        stop();
        error = kUnreadable
            + QStringLiteral("son arbre de pages boucle sur lui-même sans mener à aucune page. Le fichier est "
                             "endommagé.");
        return false;
    }
    // An unknown status or a negative count means the answer cannot be used. A count of 0 passes
    // and is left to the caller.
    if (status != kStatusOk || value < 0) {
        stop();
        error = stoppedText();
        return false;
    }
    pageCount = value;
    return true;
}

bool RenderProcess::pageSize(int pageNo, QSizeF &points, bool &badPage, QString &error)
{
    badPage = false;
    qint32 status = 0;
    if (!send(qint32(pageNo), error) || !read(status, error))
        return false;
    if (status == kStatusBadPage) {
        // No sentence is set here: badPage tells the caller to word this case itself.
        stop();
        badPage = true;
        return false;
    }
    double width = 0, height = 0;
    if (status != kStatusOk || !read(width, error) || !read(height, error)) {
        // A failed read has already filled error and stopped the helper; an unexpected status has
        // done neither. This test tells them apart, so error must be empty on entry.
        if (error.isEmpty()) {
            stop();
            error = stoppedText();
        }
        return false;
    }
    // Kept for the failure message in render(), which is not given the page number.
    m->pageNo = pageNo;
    points = QSizeF(width, height);
    return true;
}

bool RenderProcess::render(int width, int height, uchar *pixels, qsizetype bytesPerLine, QString &error)
{
    qint32 status = 0;
    if (!send(qint32(width), error) || !send(qint32(height), error) || !read(status, error))
        return false;
    if (status != kStatusOk) {
        stop();
        error = status == kStatusOutOfMemory
            ? QStringLiteral("Mémoire insuffisante pour convertir la page (plus de %1 Mo)")
                  .arg(megabytes(m->limits.memoryBytes))
            : QStringLiteral("Le rendu de la page %1 a échoué").arg(m->pageNo);
        return false;
    }
    for (int y = 0; y < height; ++y)
        if (!readExactly(pixels + qsizetype(y) * bytesPerLine, qint64(width) * 4, error))
            return false;
    // The helper serves one page; a further pageSize() or render() on this object would fail.
    stop();
    return true;
}

} // namespace vlcnv

#include "child_process_platform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ; // NOLINT(readability-redundant-declaration): not declared by every system header

namespace vlcnv::platform {
namespace {

// Ends the helper once the other end of its input is closed. It asks poll() for no data event, so
// that the requests it reads in the meantime do not wake it.
void *watchInput(void *)
{
    pollfd input { 0, POLLRDHUP, 0 };
    for (;;) {
        const int ready = ::poll(&input, 1, -1);
        if (ready > 0 && (input.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0)
            ::_exit(0);
        if (ready < 0 && errno != EINTR)
            return nullptr;
    }
}

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}

} // namespace

QString moduleFolder()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void *>(&moduleFolder), &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

void useBinaryStandardStreams()
{
    // POSIX streams carry bytes as they are.
}

void endWhenInputCloses()
{
    // The library keeps one helper for many pages and may start it from any of its threads, so
    // PR_SET_PDEATHSIG (which fires when the starting thread ends) cannot tie it to the library's
    // process; the end of its input does. A small stack: the process runs under an address-space cap.
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return;
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread {};
    if (::pthread_create(&thread, &attributes, &watchInput, nullptr) == 0)
        ::pthread_detach(thread);
    ::pthread_attr_destroy(&attributes);
}

QByteArray fileIdentity(const QString &fileName)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return QByteArray();
    const qint64 fields[]
        = { qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
              qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec) };
    return QByteArray(reinterpret_cast<const char *>(fields), qsizetype(sizeof fields));
}

struct ChildProcess::Handles {
    pid_t pid = -1;
    int socket = -1; // both standard streams of the child: a stream socket, so that a write to
                     // an ended child fails with EPIPE instead of raising SIGPIPE here

    // Waits for `events` on the socket within the budget; Done when it is worth trying again.
    Io wait(short events, qint64 &budgetNs) const
    {
        if (budgetNs <= 0)
            return Io::TimedOut;
        pollfd fd { socket, events, 0 };
        QElapsedTimer clock;
        clock.start();
        const qint64 timeoutMs = std::min<qint64>((budgetNs + 999999) / 1000000, INT_MAX);
        const int ready = ::poll(&fd, 1, int(timeoutMs));
        budgetNs -= clock.nsecsElapsed();
        if (ready == 0) {
            budgetNs = 0;
            return Io::TimedOut;
        }
        if (ready < 0 && errno != EINTR)
            return Io::Ended;
        return Io::Done;
    }
};

ChildProcess::ChildProcess()
    : m(std::make_unique<Handles>())
{
}

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start(const QString &program, qint64 memoryBytes)
{
    kill();
    // Everything the child needs is made before fork: between fork and exec it makes system calls only.
    QByteArray path = QFile::encodeName(program);
    std::vector<std::string> environment;
    for (char **entry = environ; entry && *entry; ++entry)
        if (memoryBytes <= 0 || std::strncmp(*entry, "MALLOC_ARENA_MAX=", 17) != 0)
            environment.emplace_back(*entry);
    if (memoryBytes > 0) {
        // The C library reserves 64 MB of address space (not memory) for the allocator of each
        // thread that contends for it: under an address-space cap, the engine's few drawing
        // threads would use the cap up before a page is drawn, depending on their timing.
        environment.emplace_back("MALLOC_ARENA_MAX=2");
    }
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char *argv[] = { path.data(), nullptr };
    const rlim_t cap = memoryBytes > 0 ? rlim_t(memoryBytes) : RLIM_INFINITY;

    int ends[2] = { -1, -1 };
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    int execStatus[2] = { -1, -1 };
    if (::pipe2(execStatus, O_CLOEXEC) != 0) {
        closeDescriptor(ends[0]);
        closeDescriptor(ends[1]);
        return false;
    }
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // A page's pixels cross in fewer wake-ups (the system may grant less).
    const int bufferBytes = 1 << 20;
    ::setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ends[1], 0);
        ::dup2(ends[1], 1);
        if (devNull >= 0) // the engine's own warnings are not for the user
            ::dup2(devNull, 2);
        ::fcntl(0, F_SETFD, 0);
        ::fcntl(1, F_SETFD, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (cap != RLIM_INFINITY) {
            const rlimit limit { cap, cap };
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(argv[0], argv, envp.data());
        const int reason = errno;
        [[maybe_unused]] const ssize_t told = ::write(execStatus[1], &reason, sizeof reason);
        ::_exit(127);
    }
    closeDescriptor(ends[1]);
    closeDescriptor(execStatus[1]);
    closeDescriptor(devNull);
    if (pid < 0) {
        closeDescriptor(ends[0]);
        closeDescriptor(execStatus[0]);
        return false;
    }
    // The status pipe closes at exec, or brings the reason exec failed.
    int reason = 0;
    ssize_t got = 0;
    do
        got = ::read(execStatus[0], &reason, sizeof reason);
    while (got < 0 && errno == EINTR);
    closeDescriptor(execStatus[0]);
    if (got != 0) {
        reap(pid);
        closeDescriptor(ends[0]);
        return false;
    }
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    m->pid = pid;
    m->socket = ends[0];
    return true;
}

qint64 ChildProcess::processId() const
{
    return m->pid > 0 ? qint64(m->pid) : 0;
}

bool ChildProcess::hasEnded()
{
    if (m->pid <= 0)
        return true;
    int status = 0;
    const pid_t got = ::waitpid(m->pid, &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR))
        return false;
    // Reaped here, or no longer this process's child to reap.
    m->pid = -1;
    closeDescriptor(m->socket);
    return true;
}

void ChildProcess::kill()
{
    closeDescriptor(m->socket);
    if (m->pid > 0) {
        ::kill(m->pid, SIGKILL);
        reap(m->pid);
        m->pid = -1;
    }
}

ChildProcess::Io ChildProcess::write(const void *data, qint64 size, qint64 &budgetNs)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        if (m->socket < 0)
            return Io::Ended;
        const ssize_t put = ::send(m->socket, bytes, size_t(size), MSG_NOSIGNAL);
        if (put > 0) {
            bytes += put;
            size -= put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return Io::Ended;
        if (const Io waited = m->wait(POLLOUT, budgetNs); waited != Io::Done)
            return waited;
    }
    return Io::Done;
}

ChildProcess::Io ChildProcess::read(void *data, qint64 size, qint64 &budgetNs)
{
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        if (m->socket < 0)
            return Io::Ended;
        const ssize_t got = ::recv(m->socket, bytes, size_t(size), 0);
        if (got > 0) {
            bytes += got;
            size -= got;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return Io::Ended;
        if (const Io waited = m->wait(POLLIN, budgetNs); waited != Io::Done)
            return waited;
    }
    return Io::Done;
}

} // namespace vlcnv::platform

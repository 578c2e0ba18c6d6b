#include "child_process_platform.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <dlfcn.h>
#include <sys/resource.h>

#if defined(__linux__)
#include <csignal>
#include <sys/prctl.h>
#endif

namespace vlcnv::platform {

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

ChildMemoryCap::ChildMemoryCap(qint64 bytes)
    : m_bytes(bytes)
{
}

ChildMemoryCap::~ChildMemoryCap() = default;

void ChildMemoryCap::prepare(QProcess &process)
{
    const rlim_t bytes = m_bytes > 0 ? rlim_t(m_bytes) : RLIM_INFINITY;
    if (bytes != RLIM_INFINITY) {
        // The C library reserves 64 MB of address space (not memory) for the allocator of each
        // thread that contends for it: under an address-space cap, the engine's few drawing
        // threads would use the cap up before a page is drawn, depending on their timing.
        QProcessEnvironment environment = process.processEnvironment();
        if (environment.isEmpty())
            environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
        process.setProcessEnvironment(environment);
    }
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([bytes] {
        if (bytes != RLIM_INFINITY) {
            const rlimit limit { bytes, bytes };
            ::setrlimit(RLIMIT_AS, &limit);
        }
#if defined(__linux__)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    });
}

bool ChildMemoryCap::attach(QProcess &)
{
    return true;
}

} // namespace vlcnv::platform

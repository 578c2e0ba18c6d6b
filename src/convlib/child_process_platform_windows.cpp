#include "child_process_platform.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <qt_windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iterator>

namespace vlcnv::platform {

QString moduleFolder()
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&moduleFolder), &module))
        return QString();
    wchar_t path[32768];
    const DWORD length = ::GetModuleFileNameW(module, path, DWORD(std::size(path)));
    if (length == 0 || length >= std::size(path))
        return QString();
    return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path, int(length)))).absolutePath();
}

void useBinaryStandardStreams()
{
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

ChildMemoryCap::ChildMemoryCap(qint64 bytes)
    : m_bytes(bytes)
{
}

ChildMemoryCap::~ChildMemoryCap()
{
    // The job kills its process when its last handle closes.
    if (m_job)
        ::CloseHandle(static_cast<HANDLE>(m_job));
}

void ChildMemoryCap::prepare(QProcess &) { }

bool ChildMemoryCap::attach(QProcess &process)
{
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return false;
    m_job = job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (m_bytes > 0) {
        info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        info.ProcessMemoryLimit = SIZE_T(m_bytes);
    }
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info))
        return false;
    HANDLE child = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (!child)
        return false;
    const bool assigned = ::AssignProcessToJobObject(job, child) != 0;
    ::CloseHandle(child);
    return assigned;
}

} // namespace vlcnv::platform

#endif

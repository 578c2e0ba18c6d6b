/*
 * Starts a helper program as a Windows child process and exchanges bytes with its standard input
 * and output, with waits bounded by a time budget. start() makes two pipes, an event and a job
 * object, creates the process suspended, puts it in the job and only then lets it run. write() and
 * read() cut their data into pieces and pass them to Handles::transfer(), which does the
 * overlapped work. The state of a child sits in Handles, and kill() returns it to empty, whether
 * called on a restart, a failure, an ended process or destruction.
 */
#include "child_process_platform.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <qt_windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iterator>

namespace vlcnv::platform {
namespace {

// Resets the caller's variable to null, so closing the same handle twice does no harm. Both null
// and INVALID_HANDLE_VALUE are skipped, because Windows calls differ in which of the two they
// return on failure.
void closeHandle(HANDLE &handle)
{
    if (handle && handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    handle = nullptr;
}

// The helper's end is a named pipe opened for overlapped use, so that a wait can be bounded.
bool makePipe(HANDLE &ours, HANDLE &theirs, bool theirsReads)
{
    // Process id and serial together keep names apart: the first two pipes of process 1234 end in
    // 1234-0 and 1234-1.
    static std::atomic<unsigned> serial { 0 };
    const QString name = QStringLiteral("\\\\.\\pipe\\vellumio-pdf-render-%1-%2")
                             .arg(::GetCurrentProcessId())
                             .arg(serial.fetch_add(1));
    const DWORD bufferBytes = 1 << 20;
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if a pipe of this name already exists,
    // rather than joining it.
    ours = ::CreateNamedPipeW(reinterpret_cast<LPCWSTR>(name.utf16()),
        (theirsReads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED
            | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, bufferBytes, bufferBytes, 0, nullptr);
    if (ours == INVALID_HANDLE_VALUE) {
        ours = nullptr;
        return false;
    }
    // Only the child's end is inheritable. Ours is created with default attributes, so the child
    // cannot hold a copy of it.
    SECURITY_ATTRIBUTES inherited { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    // Opened without FILE_FLAG_OVERLAPPED, since the child uses this end for plain blocking
    // standard input or output.
    theirs = ::CreateFileW(reinterpret_cast<LPCWSTR>(name.utf16()), theirsReads ? GENERIC_READ : GENERIC_WRITE, 0,
        &inherited, OPEN_EXISTING, 0, nullptr);
    if (theirs == INVALID_HANDLE_VALUE) {
        theirs = nullptr;
        closeHandle(ours);
        return false;
    }
    return true;
}

} // namespace

// Finds the module that holds this very function, so inside a DLL it gives the DLL's folder and
// not the program's. An empty string means the path could not be had.
QString moduleFolder()
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&moduleFolder), &module))
        return QString();
    wchar_t path[32768];
    const DWORD length = ::GetModuleFileNameW(module, path, DWORD(std::size(path)));
    // On a buffer that is too small the call returns the buffer size, so a length equal to it
    // means a cut path.
    if (length == 0 || length >= std::size(path))
        return QString();
    return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path, int(length)))).absolutePath();
}

// Text mode would turn each 0x0A byte into two bytes on output and take 0x1A as the end of input,
// which would spoil raw numbers and pixels.
void useBinaryStandardStreams()
{
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

void endWhenInputCloses()
{
    // The library's job object ends the helper with the library's process
    // (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE), whatever the helper is doing.
}

// The result is 28 bytes, seven 32-bit values: volume, file index, size and last write time. It is
// meant to be compared, not read; an empty result means the file could not be opened or queried.
QByteArray fileIdentity(const QString &fileName)
{
    // Access 0 asks for attributes only, and the share flags leave others free to read, write or
    // delete the file meanwhile.
    const HANDLE file = ::CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(fileName).utf16()), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArray();
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!known)
        return QByteArray();
    const quint32 fields[] = { info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.nFileSizeHigh,
        info.nFileSizeLow, info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime };
    return QByteArray(reinterpret_cast<const char *>(fields), qsizetype(sizeof fields));
}

struct ChildProcess::Handles {
    HANDLE process = nullptr;
    HANDLE job = nullptr; // kills the process when its last handle closes
    HANDLE toChild = nullptr;
    HANDLE fromChild = nullptr;
    // Shared by the transfers in both directions, so only one transfer may be under way at a time.
    HANDLE event = nullptr;
    qint64 id = 0;

    // One overlapped transfer of at most `size` bytes, waited for within the budget.
    Io transfer(bool writing, void *data, DWORD size, DWORD &moved, qint64 &budgetNs)
    {
        moved = 0;
        // This lives on the stack while the system may still write to it, so each path below
        // returns only once the operation has finished or its cancellation has been waited for.
        OVERLAPPED overlapped {};
        overlapped.hEvent = event;
        ::ResetEvent(event);
        HANDLE pipe = writing ? toChild : fromChild;
        const BOOL done = writing ? ::WriteFile(pipe, data, size, nullptr, &overlapped)
                                  : ::ReadFile(pipe, data, size, nullptr, &overlapped);
        if (!done && ::GetLastError() != ERROR_IO_PENDING)
            return Io::Ended;
        // A transfer that completes at once skips this block and costs no budget, so it succeeds
        // even with nothing left.
        if (!done) {
            if (budgetNs <= 0) {
                ::CancelIoEx(pipe, &overlapped);
                ::GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
                // Bytes may have moved before the cancellation took hold. They count as Done, or
                // the stream would lose its place.
                return moved > 0 ? Io::Done : Io::TimedOut;
            }
            QElapsedTimer clock;
            clock.start();
            // Rounded up to whole milliseconds, so 1 ns still waits 1 ms and 1,500,000 ns waits 2
            // ms. The cap stays below INFINITE, which would wait without end.
            const qint64 timeoutMs = std::min<qint64>((budgetNs + 999999) / 1000000, INFINITE - 1);
            const DWORD waited = ::WaitForSingleObject(event, DWORD(timeoutMs));
            budgetNs -= clock.nsecsElapsed();
            if (waited != WAIT_OBJECT_0) {
                ::CancelIoEx(pipe, &overlapped);
                ::GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
                if (moved > 0)
                    return Io::Done;
                budgetNs = 0;
                return Io::TimedOut;
            }
        }
        // The operation has finished by now, so no wait is asked for. A failed or empty transfer
        // means the other end is gone.
        if (!::GetOverlappedResult(pipe, &overlapped, &moved, FALSE) || moved == 0)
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

// Any earlier child is killed first, so the object can be started again. On failure everything
// made so far is released.
bool ChildProcess::start(const QString &program, qint64 memoryBytes)
{
    kill();
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!makePipe(m->toChild, childInput, true) || !makePipe(m->fromChild, childOutput, false)) {
        // Null if the first makePipe() failed, open if the second did; closeHandle() copes with
        // both.
        closeHandle(childInput);
        kill();
        return false;
    }
    m->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m->job = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // Zero or a negative value means no memory limit.
    if (memoryBytes > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = SIZE_T(memoryBytes);
    }
    if (!m->event || !m->job
        || !::SetInformationJobObject(m->job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        // The child's pipe ends are locals that kill() does not know, so they are closed here.
        closeHandle(childInput);
        closeHandle(childOutput);
        kill();
        return false;
    }

    // Only the two pipe ends are handed down; the engine's own warnings go nowhere.
    HANDLE handed[] = { childInput, childOutput };
    // The first call is expected to fail; it only reports how many bytes the list needs.
    SIZE_T listBytes = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
    QByteArray listStorage(qsizetype(listBytes), Qt::Uninitialized);
    auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listStorage.data());
    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childInput;
    startup.StartupInfo.hStdOutput = childOutput;
    startup.StartupInfo.hStdError = nullptr;
    // Handle inheritance is switched on below, which alone would pass every inheritable handle of
    // this process. The list narrows that to the two pipe ends.
    bool started = ::InitializeProcThreadAttributeList(list, 1, 0, &listBytes)
        && ::UpdateProcThreadAttribute(
            list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed, sizeof handed, nullptr, nullptr);
    startup.lpAttributeList = list;
    // Quoted so that a path with spaces stays one argument, and kept in a variable because
    // CreateProcessW may write to the command line.
    QString commandLine = QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
    PROCESS_INFORMATION info {};
    if (started)
        started = ::CreateProcessW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(program).utf16()),
                      reinterpret_cast<LPWSTR>(commandLine.data()), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                      &startup.StartupInfo, &info)
            != 0;
    ::DeleteProcThreadAttributeList(list);
    // Our copies must go once the child has its own. If we kept the writing end of its output
    // open, a read would not notice that the child had died.
    closeHandle(childInput);
    closeHandle(childOutput);
    if (!started) {
        kill();
        return false;
    }
    // From here on kill() is responsible for the process handle.
    m->process = info.hProcess;
    m->id = qint64(info.dwProcessId);
    // Placed in the job before it runs a single instruction.
    if (!::AssignProcessToJobObject(m->job, info.hProcess)) {
        ::TerminateProcess(info.hProcess, 1);
        ::CloseHandle(info.hThread);
        kill();
        return false;
    }
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    return true;
}

qint64 ChildProcess::processId() const
{
    return m->process ? m->id : 0;
}

// More than a query: once the process is found ended, kill() closes the pipes too, and output not
// yet read is lost.
bool ChildProcess::hasEnded()
{
    if (!m->process)
        return true;
    if (::WaitForSingleObject(m->process, 0) == WAIT_TIMEOUT)
        return false;
    kill();
    return true;
}

// Can be called in any state, as null handles are skipped. Termination is asynchronous, hence the
// wait, which gives up after two seconds.
void ChildProcess::kill()
{
    if (m->process) {
        ::TerminateProcess(m->process, 1);
        ::WaitForSingleObject(m->process, 2000);
    }
    closeHandle(m->process);
    closeHandle(m->job);
    closeHandle(m->toChild);
    closeHandle(m->fromChild);
    closeHandle(m->event);
    m->id = 0;
}

// Done means all bytes went out. After any other result some may already have been sent, and the
// count is not reported.
ChildProcess::Io ChildProcess::write(const void *data, qint64 size, qint64 &budgetNs)
{
    auto *bytes = static_cast<char *>(const_cast<void *>(data));
    while (size > 0) {
        if (!m->process)
            return Io::Ended;
        DWORD moved = 0;
        // Pieces hold at most 1 MiB, so 3,000,000 bytes take at least three transfers. They all
        // draw on the same budget.
        const Io io = m->transfer(true, bytes, DWORD(std::min<qint64>(size, 1 << 20)), moved, budgetNs);
        if (io != Io::Done)
            return io;
        bytes += moved;
        size -= moved;
    }
    return Io::Done;
}

// Done means exactly `size` bytes arrived, however many pieces they came in; a size of 0 is Done
// at once.
ChildProcess::Io ChildProcess::read(void *data, qint64 size, qint64 &budgetNs)
{
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        if (!m->process)
            return Io::Ended;
        DWORD moved = 0;
        const Io io = m->transfer(false, bytes, DWORD(std::min<qint64>(size, 1 << 20)), moved, budgetNs);
        if (io != Io::Done)
            return io;
        bytes += moved;
        size -= moved;
    }
    return Io::Done;
}

} // namespace vlcnv::platform

#endif

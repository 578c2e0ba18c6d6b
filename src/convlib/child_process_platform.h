#pragma once

// What starting and confining the rendering helper needs from the system. One implementation
// per system: child_process_platform_posix.cpp, child_process_platform_windows.cpp.

#include <QString>

class QProcess;

namespace vlcnv::platform {

// The folder of the file this code was loaded from: the vlcnv library, or the program that
// holds the code. Empty when the system cannot tell.
QString moduleFolder();

// Puts the process's standard input and output in binary mode (no line-end translation).
void useBinaryStandardStreams();

// A cap on the memory of one child process and a tie to its parent: past the cap its
// allocations fail, and it dies with the parent. Call prepare() before QProcess::start() and
// attach() once it has started; the object must outlive the child.
class ChildMemoryCap
{
public:
    explicit ChildMemoryCap(qint64 bytes);
    // Not trivial on every system: the Windows one closes the job that holds the child.
    ~ChildMemoryCap(); // NOLINT(performance-trivially-destructible)
    ChildMemoryCap(const ChildMemoryCap &) = delete;
    ChildMemoryCap &operator=(const ChildMemoryCap &) = delete;

    void prepare(QProcess &process);
    // False when the cap could not be set on the started child.
    bool attach(QProcess &process);

private:
    qint64 m_bytes;
    void *m_job = nullptr;
};

} // namespace vlcnv::platform

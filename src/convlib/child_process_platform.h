#pragma once

// What starting, confining and talking to the rendering helper needs from the system. One
// implementation per system: child_process_platform_posix.cpp, child_process_platform_windows.cpp.

#include <QByteArray>
#include <QString>

#include <memory>

namespace vlcnv::platform {

// The folder of the file this code was loaded from: the vlcnv library, or the program that
// holds the code. Empty when the system cannot tell.
QString moduleFolder();

// In the helper: puts the standard input and output in binary mode (no line-end translation).
void useBinaryStandardStreams();

// In the helper: ends the process as soon as the library's end of its standard input closes,
// whatever the process is doing at the time (the library's process ended, or gave it up).
void endWhenInputCloses();

// In the helper: a few bytes that change whenever the file named `fileName` is written or
// replaced; empty when the system cannot tell.
QByteArray fileIdentity(const QString &fileName);

// A helper process the library started, with its standard input and output connected to this
// process, capped in memory and tied to it: it ends when this process ends, and when this object
// ends it. Not thread-safe: one thread at a time uses it.
class ChildProcess
{
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts `program` with no arguments, allowed `memoryBytes` of memory (0: no cap). False when
    // it could not be started (nothing is left running then).
    bool start(const QString &program, qint64 memoryBytes);
    qint64 processId() const;
    // True once the process has ended (or was never started); an ended process is reaped here.
    bool hasEnded();
    // Ends the process at once and reaps it.
    void kill();

    enum class Io {
        Done, // every byte was moved
        TimedOut, // the budget ran out first
        Ended, // the process closed its end, or has ended
    };
    // Writes or reads exactly `size` bytes, waiting for the process at most `budgetNs`
    // nanoseconds in all; the time spent waiting is taken off `budgetNs`.
    Io write(const void *data, qint64 size, qint64 &budgetNs);
    Io read(void *data, qint64 size, qint64 &budgetNs);

private:
    struct Handles;
    std::unique_ptr<Handles> m;
};

} // namespace vlcnv::platform

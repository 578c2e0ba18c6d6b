#pragma once

// The library's side of the rendering helper (vellumio-pdf-render): a helper process stopped past
// a deadline and held under a memory cap, so that a file that loops, swells or crashes the PDF
// engine costs the caller a clear error and nothing more.
//
// The process keeps one helper from one conversion to the next: the first conversion starts it,
// the next ones reuse it (and the file it has open, when they read the same file), and a
// conversion that finds it stopped past the deadline, crashed, refused for memory or ended starts
// a new one. A conversion that runs while another thread's holds the kept helper starts a helper
// of its own, ended afterwards unless none is kept by then.
//
// The calls block the calling thread (never longer than the deadline, counting only the time
// spent waiting for the helper) and run no event loop.

#include <QSizeF>
#include <QString>

#include <memory>

namespace vlcnv {

struct RenderLimits {
    // Time the helper may take over its work for one conversion, in milliseconds.
    int deadlineMs = 10000;
    // Address space the helper may use, in bytes.
    qint64 memoryBytes = qint64(1536) * 1024 * 1024;
    // The helper program; empty: the one installed beside the library (helperCandidates()).
    QString helperPath;
};

// The limits in use, and a way to change them (tests).
RenderLimits renderLimits();
void setRenderLimits(const RenderLimits &limits);

// The helper's file name on this system, and where the library looks for it, in order: the
// library's own folder, the install tree's libexec/vellumio, and the program's folder.
QString helperFileName();
QStringList helperCandidates();

// The process id of the helper kept for the next conversion, 0 when none (tests, benchmarks).
qint64 keptHelperProcessId();
// Ends the helper kept for the next conversion, so that the next one starts its own (benchmarks).
void endKeptHelper();

// One conversion's exchange with a helper.
class RenderProcess
{
public:
    explicit RenderProcess(const RenderLimits &limits = renderLimits());
    // Gives a sound helper back for the next conversion, first telling it the file is done with
    // when the exchange stopped halfway (a cancelled prompt, a page refused here).
    ~RenderProcess();
    RenderProcess(const RenderProcess &) = delete;
    RenderProcess &operator=(const RenderProcess &) = delete;

    // Each step returns false with a French sentence in `error`, after which the helper is gone,
    // unless told otherwise.

    // Has a helper load `fileName`, starting one when none is kept; gives its page count. A
    // file the engine refuses leaves the helper for the next conversion.
    bool open(const QString &fileName, int &pageCount, QString &error);
    // Size in points of page `pageNo` (from 1, page rotation applied); `badPage` tells a page
    // the document does not have (the helper is kept then) from other failures.
    bool pageSize(int pageNo, QSizeF &points, bool &badPage, QString &error);
    // Renders the page chosen by pageSize() at `width` x `height` into `pixels` (RGB32, white
    // paper, `bytesPerLine` bytes a line).
    bool render(int width, int height, uchar *pixels, qsizetype bytesPerLine, QString &error);

private:
    bool startHelper(const QString &program, QString &error);
    bool request(const QString &fileName, qint32 &status, qint32 &value, bool &endedBeforeAnswer, QString &error);
    bool write(const void *data, qint64 size, QString &error);
    bool readExactly(void *data, qint64 size, QString &error);
    template <typename T> bool read(T &value, QString &error) { return readExactly(&value, sizeof value, error); }
    template <typename T> bool send(const T &value, QString &error) { return write(&value, sizeof value, error); }
    QString stoppedText() const;
    void stop();

    struct Members;
    std::unique_ptr<Members> m;
};

} // namespace vlcnv

#pragma once

// The library's side of the rendering helper (vellumio-pdf-render): one helper process per
// conversion, stopped past a deadline and held under a memory cap, so that a file that loops,
// swells or crashes the PDF engine costs the caller a clear error and nothing more.
//
// The calls block the calling thread (never longer than the deadline, counting only the time
// spent waiting for the helper) and run no event loop.

#include <QSizeF>
#include <QString>

#include <memory>

class QProcess;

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

class RenderProcess
{
public:
    explicit RenderProcess(const RenderLimits &limits = renderLimits());
    ~RenderProcess();
    RenderProcess(const RenderProcess &) = delete;
    RenderProcess &operator=(const RenderProcess &) = delete;

    // Each step returns false with a French sentence in `error`, after which the process is gone.

    // Starts the helper and has it load `fileName`; gives its page count.
    bool open(const QString &fileName, int &pageCount, QString &error);
    // Size in points of page `pageNo` (from 1, page rotation applied); `badPage` tells a page
    // the document does not have from other failures.
    bool pageSize(int pageNo, QSizeF &points, bool &badPage, QString &error);
    // Renders the page chosen by pageSize() at `width` x `height` into `pixels` (RGB32, white
    // paper, `bytesPerLine` bytes a line).
    bool render(int width, int height, uchar *pixels, qsizetype bytesPerLine, QString &error);

private:
    bool readExactly(void *data, qint64 size, QString &error);
    bool write(const void *data, qint64 size, QString &error);
    // Waits for the helper to take or give bytes within what is left of the deadline; false, with
    // the helper stopped, once the deadline has passed or the helper has ended.
    enum class Waiting { ToRead, ToWrite };
    bool waitForHelper(Waiting waiting, QString &error);
    template <typename T> bool read(T &value, QString &error) { return readExactly(&value, sizeof value, error); }
    template <typename T> bool send(const T &value, QString &error) { return write(&value, sizeof value, error); }
    QString stoppedText() const;
    void stop();

    struct Members;
    std::unique_ptr<Members> m;
};

} // namespace vlcnv

#pragma once

#include "core/common/result.h"
#include "core/scanning/line_chunker.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Layout of one frame of raw scanner data. Samples of 16 bits are in the machine's byte order;
// 1-bit grey pixels are 1 for black, most significant bit first.
enum class RawFrameKind { Gray, Rgb, Red, Green, Blue };

struct RawFrameLayout {
    RawFrameKind kind = RawFrameKind::Gray;
    int depth = 8; // bits per sample: 1, 8 or 16
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = -1; // -1 while the height is not known (hand-held devices)
    bool lastFrame = true;

    // Bytes a line needs at least; 0 when the layout is impossible.
    int minimumBytesPerLine() const;
};

// Builds one page image from the frames of a scan, fed in chunks of any size:
// 1-bit grey gives Format_Mono (palette black, white), grey gives Format_Grayscale8, colour
// (one RGB frame or three single-colour frames) gives Format_RGB888. 16-bit samples keep their
// high byte. Lines are converted as soon as they are complete, so a page of known height is
// filled in place without holding its raw data.
class RawPageAssembler
{
public:
    // Starts a frame. The first frame fixes the page size; the red, green and blue frames of a
    // three-pass scan must agree with it. Unsupported for a layout that cannot be read, Damaged
    // for a frame that does not agree with the page, OutOfMemory when the page cannot be had.
    Outcome beginFrame(const RawFrameLayout &layout);
    // Adds raw bytes of the current frame.
    void feed(const uchar *data, qsizetype size);
    // Ends the current frame. A frame of known height that stopped early keeps the lines it
    // received and the rest stays white.
    void endFrame();

    int linesDone() const { return m_line; }
    // The finished page; a null image when no frame gave a line.
    QImage takeImage();
    void reset();

private:
    void storeLine(const uchar *src);
    bool ensureHeight(int lines);

    RawFrameLayout m_layout;
    QImage m_image;
    LineChunker m_chunker;
    int m_line = 0; // lines of the current frame stored so far
    int m_height = 0; // lines of the page so far (grows with an unknown height)
    bool m_colorPage = false;
};

/*
 * Turns the raw bytes of scanner frames into one page image. beginFrame checks a layout and
 * allocates or reuses the page, feed cuts the bytes into lines, and storeLine converts each line
 * into the row numbered m_line. Red, green and blue passes share m_image, each filling its own
 * channel, so m_line restarts with each frame while the image stays. takeImage hands the page over
 * and resets everything for the next one.
 */
#include "core/scanning/raw_page_assembler.h"

#include <QtEndian>

#include <cstring>

namespace {

// High byte of a 16-bit sample stored in the machine's byte order.
inline uchar high8(const uchar *p)
{
    // The source may lie at an odd address, so the bytes are copied rather than read through a
    // quint16 pointer. A sample of 0x12AB gives 0x12 on either byte order.
    quint16 v;
    std::memcpy(&v, p, 2);
    return uchar(v >> 8);
}

} // namespace

// Rounds the bits of a line up to whole bytes: 10 grey pixels at depth 1 need (10 + 7) / 8 = 2
// bytes. beginFrame takes the 0 as a refusal.
int RawFrameLayout::minimumBytesPerLine() const
{
    if (pixelsPerLine <= 0 || (depth != 1 && depth != 8 && depth != 16))
        return 0;
    const int samples = kind == RawFrameKind::Rgb ? 3 : 1;
    return (pixelsPerLine * samples * depth + 7) / 8;
}

void RawPageAssembler::reset()
{
    m_image = QImage();
    m_chunker.clear();
    m_line = 0;
    m_height = 0;
    m_colorPage = false;
}

Outcome RawPageAssembler::beginFrame(const RawFrameLayout &layout)
{
    const int minimum = layout.minimumBytesPerLine();
    if (minimum == 0 || layout.bytesPerLine < minimum || layout.lines == 0 || layout.lines < -1)
        return fail(FailureKind::Unsupported,
            QStringLiteral(
                "Format d'image du scanneur non pris en charge (profondeur %1, %2 pixels, %3 octets par ligne).")
                .arg(layout.depth)
                .arg(layout.pixelsPerLine)
                .arg(layout.bytesPerLine));
    // A null image marks the first frame of a page; with an image present, only another
    // single-colour pass of the same width is accepted.
    const bool singleColor
        = layout.kind == RawFrameKind::Red || layout.kind == RawFrameKind::Green || layout.kind == RawFrameKind::Blue;
    if (!m_image.isNull()) {
        // A later frame of a three-pass colour scan.
        if (!singleColor || !m_colorPage || layout.pixelsPerLine != m_image.width())
            return fail(FailureKind::Damaged, QStringLiteral("Les trames successives de la page ne concordent pas."));
    } else {
        m_colorPage = layout.kind != RawFrameKind::Gray;
        QImage::Format format = QImage::Format_RGB888;
        if (!m_colorPage)
            format = layout.depth == 1 ? QImage::Format_Mono : QImage::Format_Grayscale8;
        // With no announced height the page starts at 64 rows, and ensureHeight enlarges it as
        // lines come in.
        const int height = layout.lines > 0 ? layout.lines : 64;
        m_image = QImage(layout.pixelsPerLine, height, format);
        if (m_image.isNull())
            return fail(FailureKind::OutOfMemory,
                QStringLiteral("Mémoire insuffisante pour une page de %1 × %2 pixels.")
                    .arg(layout.pixelsPerLine)
                    .arg(height));
        if (format == QImage::Format_Mono)
            m_image.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
        // On a 24-bit image the integer is a whole pixel value, not a byte to repeat, so 0xFF
        // would not be white there; hence the second fill for RGB. For Format_Mono, 1 is the
        // palette index of white.
        m_image.fill(format == QImage::Format_Mono ? 1 : 0xFF);
        if (format == QImage::Format_RGB888)
            m_image.fill(Qt::white);
        m_height = layout.lines > 0 ? layout.lines : 0;
    }
    m_layout = layout;
    m_line = 0;
    m_chunker.clear();
    return {};
}

bool RawPageAssembler::ensureHeight(int lines)
{
    if (lines <= m_image.height())
        return true;
    int grown = m_image.height();
    // Doubling keeps the number of copies low: the 65th line takes 64 rows to 128, and a 300-line
    // page ends up with 512.
    while (grown < lines)
        grown *= 2;
    QImage bigger = m_image.copy(0, 0, m_image.width(), grown);
    if (bigger.isNull())
        return false;
    m_image = bigger;
    return true;
}

void RawPageAssembler::feed(const uchar *data, qsizetype size)
{
    if (m_image.isNull() || size <= 0)
        return;
    m_chunker.feed(data, size, m_layout.bytesPerLine, [this](const uchar *line) { storeLine(line); });
}

void RawPageAssembler::storeLine(const uchar *src)
{
    if (m_layout.lines > 0 && m_line >= m_layout.lines)
        return; // a device sending more than it announced: the extra lines are dropped
    if (m_layout.lines < 0) {
        if (!ensureHeight(m_line + 1))
            return;
        // The maximum matters because a later colour pass counts from 0 again and must not shrink
        // the page.
        m_height = std::max(m_height, m_line + 1);
    }
    uchar *dst = m_image.scanLine(m_line);
    const int width = m_layout.pixelsPerLine;
    const int depth = m_layout.depth;
    switch (m_layout.kind) {
    case RawFrameKind::Gray:
        if (depth == 1) {
            // Scanner: 1 = black. Image: index 0 = black.
            const int bytes = (width + 7) / 8;
            for (int i = 0; i < bytes; ++i)
                dst[i] = uchar(~src[i]);
        } else if (depth == 8) {
            std::memcpy(dst, src, size_t(width));
        } else {
            for (int x = 0; x < width; ++x)
                dst[x] = high8(src + 2 * x);
        }
        break;
    case RawFrameKind::Rgb:
        if (depth == 8) {
            std::memcpy(dst, src, size_t(width) * 3);
        } else if (depth == 16) {
            for (int i = 0; i < width * 3; ++i)
                dst[i] = high8(src + 2 * i);
        } else {
            for (int i = 0; i < width * 3; ++i)
                dst[i] = (src[i >> 3] & (0x80 >> (i & 7))) ? 0xFF : 0x00;
        }
        break;
    case RawFrameKind::Red:
    case RawFrameKind::Green:
    case RawFrameKind::Blue: {
        const int channel = m_layout.kind == RawFrameKind::Red ? 0 : m_layout.kind == RawFrameKind::Green ? 1 : 2;
        for (int x = 0; x < width; ++x) {
            uchar v;
            if (depth == 8)
                v = src[x];
            else if (depth == 16)
                v = high8(src + 2 * x);
            else
                v = (src[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0x00;
            // Only one byte in three is written, leaving the other passes' values alone: green at
            // x = 4 goes to byte 13.
            dst[3 * x + channel] = v;
        }
        break;
    }
    }
    ++m_line;
}

void RawPageAssembler::endFrame()
{
    m_chunker.clear();
}

QImage RawPageAssembler::takeImage()
{
    QImage out;
    if (!m_image.isNull() && m_height > 0) {
        // Rows allocated by doubling but not reached are cut off, so 300 lines in a 512-row image
        // come out as 300.
        out = m_height == m_image.height() ? m_image : m_image.copy(0, 0, m_image.width(), m_height);
    }
    reset();
    return out;
}

/*
 * Turns raw scanner lines into a PNM file and reads such a file back. open writes the header and
 * sizes the row buffer, feed sends bytes through the line chunker to writeLine, and finish
 * completes the header and closes the file, so they are called in that order. feed returns
 * nothing: a failed write is remembered in m_failed and comes out of finish. readPnmFrame undoes
 * the byte order of 16-bit samples but not the widening of 1-bit colour.
 */
#include "core/scanning/pnm_frame_file.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

Outcome PnmFrameWriter::open(const QString &path, const RawFrameLayout &layout)
{
    m_layout = layout;
    m_chunker.clear();
    m_lines = 0;
    m_failed = false;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QFileInfo(path).absoluteDir().exists() ? FailureKind::AccessDenied : FailureKind::NotFound,
            QStringLiteral("Impossible de créer le fichier temporaire \"%1\" : %2").arg(path, m_file.errorString()));
    const bool rgb = layout.kind == RawFrameKind::Rgb;
    const char *magic = rgb ? "P6" : (layout.depth == 1 ? "P4" : "P5");
    QByteArray header = QByteArray(magic) + '\n' + QByteArray::number(layout.pixelsPerLine) + ' ';
    // Byte offset of the height field, for finish to seek to: in a colour frame 2480 pixels wide,
    // "P6", a newline and "2480 " put it at 8.
    m_heightPos = header.size();
    // The height is written in a fixed-width field so that it can be filled in at the end.
    header += QByteArray::number(std::max(layout.lines, 0)).rightJustified(10, ' ') + '\n';
    // P4 has no maximum value in its header; 1-bit colour goes into a P6 file, so it does need
    // one.
    if (!(layout.depth == 1 && !rgb))
        header += (layout.depth == 16 ? "65535" : "255") + QByteArray("\n");
    if (m_file.write(header) != header.size())
        return fail(FailureKind::WriteFailed, m_file.errorString());
    const int samples = rgb ? 3 : 1;
    // Size of a row in the file, without raw padding: 100 pixels take 13 bytes in 1-bit grey ((100
    // + 7) / 8), 300 in 1-bit colour and 600 in 16-bit colour.
    const int rowBytes = layout.depth == 1 ? (rgb ? layout.pixelsPerLine * 3 : (layout.pixelsPerLine + 7) / 8)
                                           : layout.pixelsPerLine * samples * (layout.depth / 8);
    m_row.resize(rowBytes);
    return Done {};
}

void PnmFrameWriter::feed(const uchar *data, qsizetype size)
{
    m_chunker.feed(data, size, m_layout.bytesPerLine, [this](const uchar *line) { writeLine(line); });
}

void PnmFrameWriter::writeLine(const uchar *src)
{
    // Lines beyond a known height are ignored, so the file does not hold more rows than its header
    // announces.
    if (m_failed || (m_layout.lines > 0 && m_lines >= m_layout.lines))
        return;
    uchar *row = reinterpret_cast<uchar *>(m_row.data());
    const bool rgb = m_layout.kind == RawFrameKind::Rgb;
    if (m_layout.depth == 16) {
        const int samples = m_row.size() / 2;
        for (int i = 0; i < samples; ++i) {
            // Copied through a variable because `src` need not be aligned for a 16-bit read.
            quint16 v;
            std::memcpy(&v, src + 2 * i, 2);
            qToBigEndian(v, row + 2 * i);
        }
    } else if (m_layout.depth == 1 && rgb) {
        // `i` counts samples, packed with the first in the highest bit: sample 10 is in byte 1
        // under mask 0x20.
        for (int i = 0; i < m_row.size(); ++i)
            row[i] = (src[i >> 3] & (0x80 >> (i & 7))) ? 0xFF : 0x00;
    } else {
        std::memcpy(row, src, size_t(m_row.size()));
    }
    if (m_file.write(m_row) != m_row.size())
        m_failed = true;
    ++m_lines;
}

Outcome PnmFrameWriter::finish()
{
    // Ten characters hold any int line count, so the field is overwritten in place and the pixels
    // stay where they are.
    if (!m_failed && m_layout.lines < 0) {
        m_file.seek(m_heightPos);
        const QByteArray height = QByteArray::number(m_lines).rightJustified(10, ' ');
        m_failed = m_file.write(height) != height.size();
    }
    if (m_failed) {
        // Built before close, which clears the file's error text.
        const Failure failure = fail(FailureKind::WriteFailed,
            QStringLiteral("Écriture du fichier temporaire \"%1\" impossible : %2")
                .arg(m_file.fileName(), m_file.errorString()));
        m_file.close();
        return failure;
    }
    m_file.close();
    return Done {};
}

namespace {

// Next whitespace-separated header number; comments ("#" to end of line) are skipped.
bool nextNumber(const QByteArray &bytes, qsizetype &pos, qint64 &value)
{
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c == '#') {
            while (pos < bytes.size() && bytes[pos] != '\n')
                ++pos;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++pos;
        } else {
            break;
        }
    }
    const qsizetype start = pos;
    value = 0;
    // At most ten digits are read, so the value cannot overflow; the caller checks its range.
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && pos - start < 10)
        value = value * 10 + (bytes[pos++] - '0');
    return pos > start;
}

} // namespace

Outcome readPnmFrame(const QString &path, RawFrameLayout &layout, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.exists() ? FailureKind::AccessDenied : FailureKind::NotFound,
            QStringLiteral("Impossible de relire le fichier temporaire \"%1\" : %2").arg(path, file.errorString()));
    const QByteArray head = file.peek(256);
    const auto bad = [&] {
        return fail(FailureKind::Damaged,
            QStringLiteral("Le fichier temporaire \"%1\" n'est pas une image lisible.").arg(path));
    };
    if (head.size() < 3 || head[0] != 'P' || (head[1] != '4' && head[1] != '5' && head[1] != '6'))
        return bad();
    const char kind = head[1];
    qsizetype pos = 2;
    // maxval stays 1 for P4, which has none, and so passes the range check below.
    qint64 width = 0, height = 0, maxval = 1;
    if (!nextNumber(head, pos, width) || !nextNumber(head, pos, height))
        return bad();
    if (kind != '4' && !nextNumber(head, pos, maxval))
        return bad();
    if (width <= 0 || height <= 0 || width > 1'000'000 || height > 1'000'000 || maxval <= 0 || maxval > 65535)
        return bad();
    ++pos; // the single whitespace before the pixels
    layout.kind = kind == '6' ? RawFrameKind::Rgb : RawFrameKind::Gray;
    // A frame written as 1-bit colour comes back with depth 8, since its samples were stored as
    // whole bytes.
    layout.depth = kind == '4' ? 1 : (maxval > 255 ? 16 : 8);
    layout.pixelsPerLine = int(width);
    layout.lines = int(height);
    layout.bytesPerLine = layout.minimumBytesPerLine();
    const qint64 expected = qint64(layout.bytesPerLine) * height;
    file.seek(pos);
    data = file.read(expected);
    // A file with too few rows fails here, when `layout` has already been changed; bytes after the
    // last row are ignored.
    if (data.size() != expected)
        return bad();
    if (layout.depth == 16) {
        auto *p = reinterpret_cast<uchar *>(data.data());
        for (qint64 i = 0; i + 1 < expected; i += 2) {
            const quint16 v = qFromBigEndian<quint16>(p + i);
            std::memcpy(p + i, &v, 2);
        }
    }
    return Done {};
}

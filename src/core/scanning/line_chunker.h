#pragma once

#include <QByteArray>

#include <algorithm>

// Cuts a stream of bytes into whole lines of a fixed length, however the reads split it: each
// complete line is handed over at once, the start of a line cut between two reads is kept until
// the rest arrives.
class LineChunker
{
public:
    void clear() { m_partial.clear(); }

    // Hands every whole line of `data` (after the kept start of a line) to `line(const uchar *)`.
    template <class LineFn> void feed(const uchar *data, qsizetype size, qsizetype bytesPerLine, LineFn &&line)
    {
        if (size <= 0 || bytesPerLine <= 0)
            return;
        if (!m_partial.isEmpty()) {
            const qsizetype take = std::min(bytesPerLine - m_partial.size(), size);
            m_partial.append(reinterpret_cast<const char *>(data), take);
            data += take;
            size -= take;
            if (m_partial.size() < bytesPerLine)
                return;
            line(reinterpret_cast<const uchar *>(m_partial.constData()));
            m_partial.clear();
        }
        while (size >= bytesPerLine) {
            line(data);
            data += bytesPerLine;
            size -= bytesPerLine;
        }
        if (size > 0)
            m_partial.append(reinterpret_cast<const char *>(data), size);
    }

private:
    QByteArray m_partial; // the start of a line cut between two reads
};

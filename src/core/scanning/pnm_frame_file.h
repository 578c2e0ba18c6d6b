#pragma once

#include "core/common/result.h"
#include "core/scanning/line_chunker.h"

#include "core/scanning/raw_page_assembler.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes the raw lines of one scanner frame into a PNM file (P4 for 1-bit grey, P5 for grey and
// single-colour frames, P6 for colour), as they arrive. Padding at the end of each raw line is
// dropped, 16-bit samples are stored big-endian as the format wants, and 1-bit colour is stored
// as 0/255 bytes. A frame of unknown height gets its height written when it is finished. Failures
// carry a French sentence naming the file.
class PnmFrameWriter
{
public:
    // Creates the file and writes the header: NotFound when its folder is missing, AccessDenied
    // when the file cannot be made, WriteFailed when the header cannot be written.
    Outcome open(const QString &path, const RawFrameLayout &layout);
    void feed(const uchar *data, qsizetype size);
    // Writes the final height and closes the file: WriteFailed when a line or the height could not
    // be written.
    Outcome finish();

private:
    void writeLine(const uchar *src);

    QFile m_file;
    RawFrameLayout m_layout;
    LineChunker m_chunker;
    QByteArray m_row;
    qint64 m_heightPos = 0;
    int m_lines = 0;
    bool m_failed = false;
};

// Reads a PNM file written by PnmFrameWriter back into raw frame lines in the scanner's layout:
// `layout` gets its kind (Gray or Rgb; a caller restoring a single-colour frame sets it again),
// depth, pixels, lines and bytes per line, `data` the lines (16-bit samples in the machine's
// byte order). Fails with NotFound or AccessDenied when the file cannot be opened, Damaged when it
// is not such a file or is cut short; the detail is a French sentence naming the file.
Outcome readPnmFrame(const QString &path, RawFrameLayout &layout, QByteArray &data);

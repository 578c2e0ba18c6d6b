/*
 * Builds small PDF inputs for tests and takes PDF output apart again to verify it. On the input
 * side, page patterns, hand-made documents and compressed streams are made from plain values; on
 * the output side, cross-reference offsets, text placement and packed data are read back. The
 * functions keep no state between calls, so they can be used in any order. buildPdf ends its lines
 * with LF while checkXref accepts only CRLF, so the two are not a matching pair.
 */
#include "pdf_test_util.h"

#include "core/pdf/pdf_text_layer.h"
#include "core/pdf/pdf_tokenizer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

namespace pdftest {

QDateTime fixedTime()
{
    return QDateTime(QDate(2026, 12, 14), QTime(9, 5, 3));
}

TDibGraphic makePage(int width, int height, TImageFormat format, quint16 xdpi, quint16 ydpi)
{
    TDibGraphic g(width, height, format, xdpi, ydpi);
    QImage &img = g.mutableImage();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division gives the middle column of an odd width to the light half: at width
            // 5, columns 0 and 1 are dark.
            const bool dark = x < width / 2;
            switch (format) {
            case ifBlackWhite:
                img.setPixel(x, y, dark ? 0 : 1); // palette: 0 black, 1 white
                break;
            case ifGray16:
                img.setPixel(x, y, dark ? 2 : 14);
                break;
            case ifColor16:
            case ifColor256:
                img.setPixel(x, y, dark ? 1 : 2);
                break;
            case ifGray256:
                img.scanLine(y)[x] = dark ? 30 : 220;
                break;
            case ifTrueColor: {
                uchar *p = img.scanLine(y) + 3 * x;
                p[0] = dark ? 200 : 20;
                p[1] = dark ? 40 : 180;
                // The third byte rises from 0 in the top row to 255 in the bottom one, so a
                // vertical flip shows as well; with height 3 the middle row gets 127. qMax avoids
                // a division by zero for a one-row image.
                p[2] = uchar(y * 255 / qMax(1, height - 1));
                break;
            }
            }
        }
    }
    return g;
}

QByteArray buildPdf(const QList<QByteArray> &objects, const QByteArray &trailer)
{
    QByteArray doc = "%PDF-1.4\n";
    QList<qint64> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset must be taken before the object is appended. The header is 9 bytes long, so
        // object 1 is listed at 0000000009.
        offsets.append(doc.size());
        doc += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qint64 xref = doc.size();
    doc += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Ten digits plus the ten bytes after them make the fixed 20-byte entry that readers rely on
    // to index the table.
    for (qint64 o : offsets)
        doc += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // Size counts the free entry 0 too, hence one more than the number of objects.
    doc += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " " + trailer + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return doc;
}

QByteArray valueAfter(const QByteArray &text, const QByteArray &key)
{
    // The first occurrence wins, so the key must be specific enough not to match earlier text. A
    // missing key and an empty value both give an empty result.
    const qsizetype p = text.indexOf(key);
    if (p < 0)
        return {};
    qsizetype e = p + key.size();
    while (e < text.size() && text[e] != '\r' && text[e] != '\n')
        ++e;
    return text.mid(p + key.size(), e - p - key.size());
}

QString checkXref(const QByteArray &doc)
{
    // Searching from the end finds the last startxref, the one that counts when a file has
    // several. The 11 added below is the length of this marker with its CRLF.
    const qsizetype sx = doc.lastIndexOf("startxref\r\n");
    if (sx < 0)
        return QStringLiteral("no startxref");
    const qint64 xref = doc.mid(sx + 11, doc.indexOf("\r\n", sx + 11) - sx - 11).toLongLong();
    if (doc.mid(xref, 6) != "xref\r\n")
        return QStringLiteral("startxref %1 does not point at xref").arg(xref);
    qsizetype p = xref + 6;
    const qsizetype lineEnd = doc.indexOf("\r\n", p);
    const QList<QByteArray> head = doc.mid(p, lineEnd - p).split(' ');
    // The subsection line reads "0 17" for 16 objects, and the second number includes entry 0. The
    // entry index serves as the object number, so the table has to be one section starting at 0.
    const int count = head.value(1).toInt();
    p = lineEnd + 2;
    for (int n = 0; n < count; ++n, p += 20) {
        const QByteArray line = doc.mid(p, 20);
        if (line.size() != 20 || !line.endsWith("\r\n"))
            return QStringLiteral("entry %1 is not 20 bytes").arg(n);
        if (n == 0) {
            if (line != "0000000000 65535 f\r\n")
                return QStringLiteral("bad free-list head");
            continue;
        }
        const qint64 offset = line.left(10).toLongLong();
        const QByteArray expected = QByteArray::number(n) + " 0 obj\r\n";
        if (doc.mid(offset, expected.size()) != expected)
            return QStringLiteral("object %1 is not at offset %2").arg(n).arg(offset);
    }
    if (doc.mid(p, 9) != "trailer\r\n")
        return QStringLiteral("no trailer after the table");
    return {};
}

int runTool(const QString &program, const QStringList &args, QString *output)
{
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(program, args);
    if (!proc.waitForStarted(10000))
        return -1;
    proc.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(proc.readAll());
    // A crash gives -1 as well, the same as a failed start.
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

QList<PlacedTextWord> placedTextWords(const QByteArray &content)
{
    QList<PlacedTextWord> out;
    TPdfTokenizer tokens(content);
    // Operands pile up here until an operator uses them. A name clears the list, so in "/F 10 Tf"
    // only the 10 is left and the single-number test holds.
    QList<double> numbers;
    double size = 0, scale = 100, x = 0, y = 0;
    QByteArray codes;
    bool invisible = false;
    for (TPdfToken t = tokens.next(); t.kind != TPdfToken::End; t = tokens.next()) {
        if (t.kind == TPdfToken::Number) {
            numbers.append(t.number);
            continue;
        }
        if (t.kind == TPdfToken::HexString || t.kind == TPdfToken::String) {
            codes = t.text;
            continue;
        }
        if (t.kind == TPdfToken::Keyword) {
            if (t.text == "Tr" && numbers.size() == 1) {
                invisible = numbers[0] == 3;
            } else if (t.text == "Tf" && numbers.size() == 1) {
                size = numbers[0];
            } else if (t.text == "Tz" && numbers.size() == 1) {
                scale = numbers[0];
            } else if (t.text == "Tm" && numbers.size() == 6) {
                // Only the translation of the matrix is used; scaling or rotation in its first
                // four numbers doesn't affect the box.
                x = numbers[4];
                y = numbers[5];
            } else if (t.text == "Tj") {
                EXPECT_TRUE(invisible) << "text drawn before 3 Tr";
                // Two bytes make one glyph, glyph widths are in thousandths of the font size, and
                // Tz is a percentage. Four code bytes at size 10 and scale 50 give 2 * kGlyphWidth
                // / 1000 * 10 * 0.5 points. The position doesn't advance afterwards, so each word
                // needs its own Tm.
                const double width = double(codes.size()) / 2 * pdftext::kGlyphWidth / 1000.0 * size * scale / 100.0;
                out.append({ codes, x, y, x + width, y + size });
            }
        }
        numbers.clear();
    }
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

QByteArray deflate(const QByteArray &raw)
{
    // compressBound gives the worst-case size, so the buffer can't be too small; compress then
    // replaces size with the real length, to which the buffer is cut.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
        uLong(raw.size()));
    out.resize(qsizetype(size));
    return out;
}

QByteArray inflate(const QByteArray &packed)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray out;
    char chunk[65536];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    z.avail_in = uInt(packed.size());
    int status = Z_OK;
    // All input is supplied up front, and each pass empties one chunk of output: 100000 bytes come
    // out as 65536 and then 34464. Truncated input ends the loop with an error status once no
    // progress is possible, and the partial output is dropped.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        // The leading :: selects zlib's function; without it the name would resolve to this
        // function itself.
        status = ::inflate(&z, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

// CCITT group 4 data of a bilevel image given as rows of '#' (black) and '.' (white).
QByteArray group4(const QStringList &rows)
{
    // libtiff does the encoding through a temporary file, which is deleted on return. At least one
    // row is needed, and no row may be shorter than the first, which sets the width.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("g4.tif"));
    const int w = int(rows[0].size());
    TIFF *out = TIFFOpen(path.constData(), "w");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, int(rows.size()));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // One strip holds the whole image, so reading strip 0 later returns all the data.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, int(rows.size()));
    for (int y = 0; y < rows.size(); ++y) {
        QByteArray line((w + 7) / 8, '\0');
        // Pixels are packed from the high bit down, and a set bit is black under MINISWHITE. For x
        // = 9 this sets 0x40 in byte 1.
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == '#')
                line[x / 8] = char(line[x / 8] | (0x80 >> (x % 8)));
        TIFFWriteScanline(out, line.data(), uint32_t(y), 0);
    }
    // Closing writes out the strip and the directory, so it must come before the file is reopened.
    TIFFClose(out);
    TIFF *in = TIFFOpen(path.constData(), "r");
    QByteArray raw(qsizetype(TIFFRawStripSize(in, 0)), '\0');
    // The raw read skips decoding and yields the group 4 bytes as stored.
    TIFFReadRawStrip(in, 0, raw.data(), raw.size());
    TIFFClose(in);
    return raw;
}

} // namespace pdftest

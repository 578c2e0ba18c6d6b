#include "core/pdf/pdf_text_layer.h"

#include "core/pdf/pdf_error.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace pdftext {
namespace {

constexpr int kGlyphCount = 65535; // the most a TrueType font holds

// Big-endian writers for the font tables.
void u16(QByteArray &out, quint32 v)
{
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

void u32(QByteArray &out, quint32 v)
{
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
}

quint32 checksum(const QByteArray &table)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < table.size() ? uchar(table[i + k]) : 0);
        sum += word;
    }
    return sum;
}

QByteArray headTable()
{
    QByteArray t;
    u32(t, 0x00010000); // version
    u32(t, 0x00010000); // font revision
    u32(t, 0); // checksum adjustment, set once the whole font is known
    u32(t, 0x5F0F3CF5); // magic number
    u16(t, 0x000B); // baseline at y = 0, left side bearing at x = 0, integer scaling
    u16(t, 1000); // units per em
    for (int i = 0; i < 4; ++i)
        u32(t, 0); // created, modified
    u16(t, 0); // xMin
    u16(t, 0); // yMin
    u16(t, kGlyphWidth); // xMax
    u16(t, 1000); // yMax
    u16(t, 0); // mac style
    u16(t, 3); // lowest readable size
    u16(t, 2); // direction hint
    u16(t, 0); // short offsets in loca
    u16(t, 0); // glyph data format
    return t;
}

QByteArray hheaTable()
{
    QByteArray t;
    u32(t, 0x00010000);
    u16(t, 1000); // ascender
    u16(t, 0); // descender
    u16(t, 0); // line gap
    u16(t, kGlyphWidth); // advance width max
    u16(t, 0); // min left side bearing
    u16(t, 0); // min right side bearing
    u16(t, kGlyphWidth); // x max extent
    u16(t, 1); // caret slope rise
    u16(t, 0); // caret slope run
    u16(t, 0); // caret offset
    for (int i = 0; i < 4; ++i)
        u16(t, 0); // reserved
    u16(t, 0); // metric data format
    u16(t, 1); // one advance width serves every glyph
    return t;
}

QByteArray maxpTable()
{
    QByteArray t;
    u32(t, 0x00010000);
    u16(t, kGlyphCount);
    for (int i = 0; i < 4; ++i)
        u16(t, 0); // points and contours, simple and composite
    u16(t, 2); // zones
    for (int i = 0; i < 8; ++i)
        u16(t, 0); // twilight points, storage, functions, instructions, stack, sizes, components
    return t;
}

QByteArray hmtxTable()
{
    QByteArray t;
    u16(t, kGlyphWidth);
    u16(t, 0);
    t.append(qsizetype(kGlyphCount - 1) * 2, '\0'); // left side bearings of the other glyphs
    return t;
}

QByteArray locaTable()
{
    return QByteArray(qsizetype(kGlyphCount + 1) * 2, '\0'); // every glyph empty
}

QByteArray glyfTable()
{
    return QByteArray(4, '\0'); // no outline data; kept non-empty for readers that refuse a void table
}

QByteArray postTable()
{
    QByteArray t;
    u32(t, 0x00030000); // no glyph names
    u32(t, 0); // italic angle
    u16(t, quint16(-100)); // underline position
    u16(t, 50); // underline thickness
    u32(t, 1); // fixed pitch
    for (int i = 0; i < 4; ++i)
        u32(t, 0);
    return t;
}

QByteArray cmapTable()
{
    // One Windows Unicode subtable with only the closing segment: the PDF reaches glyphs by number.
    QByteArray t;
    u16(t, 0);
    u16(t, 1);
    u16(t, 3);
    u16(t, 1);
    u32(t, 12);
    u16(t, 4); // format
    u16(t, 24); // length
    u16(t, 0); // language
    u16(t, 2); // segment count × 2
    u16(t, 2); // search range
    u16(t, 0); // entry selector
    u16(t, 0); // range shift
    u16(t, 0xFFFF); // end code
    u16(t, 0); // pad
    u16(t, 0xFFFF); // start code
    u16(t, 1); // delta
    u16(t, 0); // range offset
    return t;
}

QByteArray buildFont()
{
    struct Table {
        const char *tag;
        QByteArray data;
    };
    // Sorted by tag, as the table directory must be.
    std::array<Table, 8> tables { { { "cmap", cmapTable() }, { "glyf", glyfTable() }, { "head", headTable() },
        { "hhea", hheaTable() }, { "hmtx", hmtxTable() }, { "loca", locaTable() }, { "maxp", maxpTable() },
        { "post", postTable() } } };
    const int n = int(tables.size());
    int power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray font;
    u32(font, 0x00010000);
    u16(font, n);
    u16(font, power * 16);
    u16(font, log2);
    u16(font, n * 16 - power * 16);
    quint32 offset = 12 + 16 * n;
    for (const Table &table : tables) {
        font.append(table.tag, 4);
        u32(font, checksum(table.data));
        u32(font, offset);
        u32(font, quint32(table.data.size()));
        offset += (quint32(table.data.size()) + 3) & ~3u;
    }
    qsizetype headOffset = 0;
    for (const Table &table : tables) {
        if (qstrcmp(table.tag, "head") == 0)
            headOffset = font.size();
        font += table.data;
        font.append((4 - table.data.size() % 4) % 4, '\0');
    }
    const quint32 adjustment = 0xB1B0AFBA - checksum(font);
    for (int k = 0; k < 4; ++k)
        font[headOffset + 8 + k] = char((adjustment >> (24 - 8 * k)) & 0xFF);
    return font;
}

QByteArray buildToUnicode()
{
    QByteArray t = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                   "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                   "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Ranges may only vary in their last byte: one range for each first byte, surrogates left out.
    QList<int> highs;
    for (int high = 0; high < 256; ++high) {
        if (high < 0xD8 || high > 0xDF)
            highs.append(high);
    }
    for (qsizetype from = 0; from < highs.size(); from += 100) {
        const qsizetype count = std::min<qsizetype>(100, highs.size() - from);
        t += QByteArray::number(count) + " beginbfrange\n";
        for (qsizetype i = from; i < from + count; ++i) {
            const QByteArray h = QByteArray::number(highs[i], 16).toUpper().rightJustified(2, '0');
            t += "<" + h + "00> <" + h + "FF> <" + h + "00>\n";
        }
        t += "endbfrange\n";
    }
    t += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return t;
}

// A length in points with at most two decimals, as the content stream writes it.
QByteArray number(double v)
{
    QByteArray s = QByteArray::number(v, 'f', 2);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    if (s == "-0")
        s = "0";
    return s;
}

} // namespace

const QByteArray &glyphlessFont()
{
    static const QByteArray font = buildFont();
    return font;
}

const QByteArray &identityToUnicode()
{
    static const QByteArray cmap = buildToUnicode();
    return cmap;
}

QByteArray hexCodes(const QString &text)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(2 + 4 * text.size());
    out += '<';
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t unit = text[i].unicode();
        if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
                ++i; // one replacement for the pair
            unit = 0xFFFD;
        } else if (unit < 0x20 || unit == 0xFFFF || (unit >= 0x7F && unit < 0xA0)) {
            unit = 0xFFFD;
        }
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(unit >> shift) & 0xF];
    }
    out += '>';
    return out;
}

QByteArray content(const TRecognizedWords &words, int pixelWidth, int pixelHeight, int pointWidth, int pointHeight)
{
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return {};
    const double sx = double(pointWidth) / pixelWidth;
    const double sy = double(pointHeight) / pixelHeight;
    QByteArray out;
    for (const TRecognizedWord &word : words) {
        const QString text = word.text.trimmed();
        if (text.isEmpty() || word.right <= word.left || word.bottom <= word.top)
            continue;
        const QByteArray codes = hexCodes(text);
        const qsizetype glyphs = (codes.size() - 2) / 4;
        const double size = (word.bottom - word.top) * sy;
        const double width = (word.right - word.left) * sx;
        const double natural = double(glyphs) * kGlyphWidth / 1000.0 * size;
        if (out.isEmpty())
            out = QByteArray("BT\r\n3 Tr\r\n");
        out += QByteArray(kFontResource) + " " + number(size) + " Tf\r\n" + number(100.0 * width / natural) + " Tz\r\n"
            + "1 0 0 1 " + number(word.left * sx) + " " + number((pixelHeight - word.bottom) * sy) + " Tm\r\n" + codes
            + " Tj\r\n";
    }
    if (!out.isEmpty())
        out += "ET\r\n";
    return out;
}

QByteArray deflate(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
            uLong(data.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        throw EPdfError(QStringLiteral("Compression error"));
    out.resize(qsizetype(size));
    return out;
}

} // namespace pdftext

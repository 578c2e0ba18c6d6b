#include "core/pdf/pdf_parser.h"

#include "core/pdf/pdf_error.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qsizetype kWindow = 1024; // header and "%%EOF" are looked for in this many bytes
constexpr int kMaxXrefSections = 1000; // /Prev chain length
constexpr int kMaxTreeDepth = 64; // page tree nesting
constexpr int kMaxPages = 1'000'000;

[[noreturn]] void fail(const QString &text)
{
    throw EPdfError(text);
}

[[noreturn]] void failParameterNotFound()
{
    fail(QStringLiteral("Parameter not found !"));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// Reads the run of decimal digits starting at `pos`; false when there is none or it overflows.
bool readDigits(QByteArrayView text, qsizetype &pos, qint64 &value)
{
    if (pos >= text.size() || !isDigit(text[pos]))
        return false;
    qint64 v = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        if (v > (std::numeric_limits<qint64>::max() - 9) / 10)
            return false;
        v = v * 10 + (text[pos] - '0');
        ++pos;
    }
    value = v;
    return true;
}

// The next run of decimal digits at or after `pos`.
bool nextInteger(QByteArrayView text, qsizetype &pos, qint64 &value)
{
    while (pos < text.size() && !isDigit(text[pos]))
        ++pos;
    return readDigits(text, pos, value);
}

int toInt(qint64 v)
{
    if (v > std::numeric_limits<int>::max())
        fail(QStringLiteral("Invalid PDF stream: number %1 out of range !").arg(v));
    return int(v);
}

// The next run of decimal digits after `key`; throws "Parameter not found !" when the key or the
// number is absent.
qint64 integerAfter(QByteArrayView text, QByteArrayView key)
{
    qsizetype p = text.indexOf(key);
    if (p < 0)
        failParameterNotFound();
    p += key.size();
    qint64 v = 0;
    if (!nextInteger(text, p, v))
        failParameterNotFound();
    return v;
}

// The first integer between `key` and the following " R"; -1 when absent.
int referenceAfter(QByteArrayView text, QByteArrayView key)
{
    qsizetype p = text.indexOf(key);
    if (p < 0)
        return -1;
    p += key.size();
    const qsizetype end = text.indexOf(" R", p);
    if (end < 0)
        return -1;
    qint64 v = 0;
    if (!nextInteger(text.first(end), p, v))
        return -1;
    return v > std::numeric_limits<int>::max() ? -1 : int(v);
}

// A real number (sign and fraction allowed) at or after `pos`, within `end`.
bool nextNumber(QByteArrayView text, qsizetype &pos, qsizetype end, double &value)
{
    while (pos < end && !(isDigit(text[pos]) || text[pos] == '-' || text[pos] == '+' || text[pos] == '.'))
        ++pos;
    if (pos >= end)
        return false;
    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+') {
        negative = text[pos] == '-';
        ++pos;
    }
    double v = 0;
    bool any = false;
    while (pos < end && isDigit(text[pos])) {
        v = v * 10 + (text[pos] - '0');
        any = true;
        ++pos;
    }
    if (pos < end && text[pos] == '.') {
        ++pos;
        double scale = 0.1;
        while (pos < end && isDigit(text[pos])) {
            v += (text[pos] - '0') * scale;
            scale /= 10;
            any = true;
            ++pos;
        }
    }
    if (!any || !std::isfinite(v))
        return false;
    value = negative ? -v : v;
    return true;
}

// Reads "/MediaBox [x1 y1 x2 y2]" into box; false when the object has none.
bool readMediaBox(QByteArrayView text, double box[4])
{
    qsizetype p = text.indexOf("/MediaBox [");
    if (p < 0)
        return false;
    p += 11;
    const qsizetype end = text.indexOf(']', p);
    if (end < 0)
        return false;
    double v[4] = { 0, 0, 0, 0 };
    for (double &x : v) {
        if (!nextNumber(text, p, end, x))
            break;
    }
    for (int i = 0; i < 4; ++i)
        box[i] = v[i];
    return true;
}

// The token after `key`: spaces skipped, up to a space, CR, LF or a delimiter.
QByteArray tokenAfter(QByteArrayView text, QByteArrayView key)
{
    qsizetype p = text.indexOf(key);
    if (p < 0)
        return {};
    p += key.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    const qsizetype start = p;
    if (p < text.size() && text[p] == '/')
        ++p;
    while (p < text.size() && !isSpace(text[p]) && text[p] != '/' && text[p] != '>' && text[p] != '[' && text[p] != '<'
        && text[p] != '(')
        ++p;
    return text.sliced(start, p - start).toByteArray();
}

// The dictionary that follows `from` in `text`: from its first "<<" to the matching ">>",
// counting every "<" as +1 and every ">" as -1 from an initial 2.
QByteArrayView dictionaryFrom(QByteArrayView text, qsizetype from)
{
    const qsizetype open = text.indexOf("<<", from);
    if (open < 0)
        fail(QStringLiteral("Parameter is not a dictionary !"));
    int depth = 2;
    qsizetype p = open + 2;
    while (p < text.size() && depth > 0) {
        if (text[p] == '<')
            ++depth;
        else if (text[p] == '>')
            --depth;
        ++p;
    }
    if (depth != 0)
        fail(QStringLiteral("Parameter is not a dictionary !"));
    return text.sliced(open, p - open);
}

// The dictionary part of an object text: everything before its "stream" keyword.
QByteArrayView dictionaryPart(QByteArrayView objectText)
{
    const qsizetype s = objectText.indexOf("stream");
    return s < 0 ? objectText : objectText.first(s);
}

} // namespace

bool TPDFPageImage::isRgb() const
{
    return colorSpace.compare("/DeviceRGB", Qt::CaseInsensitive) == 0;
}

TPDFParser::TPDFParser(QByteArrayView data)
    : m_data(data)
{
}

void TPDFParser::parse()
{
    m_objects.clear();
    m_pages.clear();
    m_xrefSeen.clear();
    m_nodesSeen.clear();
    m_offsetByNumber.clear();
    m_root = m_info = -1;
    readHeader();
    readStartXref();
    readXrefSection(m_startXref, 0);
    for (const TPDFObject &o : std::as_const(m_objects)) {
        if (!m_offsetByNumber.contains(o.number))
            m_offsetByNumber.insert(o.number, o.offset);
    }

    const int pageTree = referenceAfter(objectText(m_root), "/Pages ");
    if (pageTree < 0)
        failParameterNotFound();
    double box[4] = { 0, 0, 0, 0 };
    readPageNode(pageTree, box, 0);
}

void TPDFParser::readHeader()
{
    const QByteArrayView head = m_data.first(qMin(kWindow, m_data.size()));
    const qsizetype p = head.indexOf("%PDF-");
    if (p < 0)
        fail(QStringLiteral("Invalid PDF stream: header not found !"));
    m_version = 0;
    if (p + 7 < m_data.size() && isDigit(m_data[p + 5]) && m_data[p + 6] == '.' && isDigit(m_data[p + 7]))
        m_version = (m_data[p + 5] - '0') + (m_data[p + 7] - '0') / 10.0;
}

void TPDFParser::readStartXref()
{
    const qsizetype tailStart = qMax<qsizetype>(0, m_data.size() - kWindow);
    const QByteArrayView tail = m_data.sliced(tailStart);
    // The last "%%EOF": after a small incremental update the first one of the window would
    // still be the original file's, and the update would be ignored.
    const qsizetype eof = tail.lastIndexOf("%%EOF");
    if (eof < 0)
        fail(QStringLiteral("Invalid PDF stream: EOF not found !"));
    const qsizetype sx = tail.first(eof).lastIndexOf("startxref");
    if (sx < 0)
        fail(QStringLiteral("Invalid PDF stream: XREF offset not found !"));
    qsizetype p = sx + 9;
    if (p < eof && (tail[p] == '\r' || tail[p] == '\n'))
        ++p;
    const QByteArrayView value = tail.sliced(p, eof - p).trimmed();
    qsizetype q = 0;
    qint64 v = 0;
    if (!readDigits(value, q, v) || q != value.size() || v == 0)
        fail(QStringLiteral("Invalid PDF stream: XREF offset not found !"));
    m_startXref = v;
}

void TPDFParser::readXrefSection(qint64 offset, int depth)
{
    const QString notFound = QStringLiteral("Invalid PDF stream: \"xref\" not found !");
    if (offset < 0 || offset + 4 > m_data.size() || m_data.sliced(offset, 4) != QByteArrayView("xref"))
        fail(notFound);
    if (depth >= kMaxXrefSections || m_xrefSeen.contains(offset))
        fail(QStringLiteral("Invalid PDF stream: cross-reference loop at offset %1 !").arg(offset));
    m_xrefSeen.insert(offset);

    const qsizetype size = m_data.size();
    qsizetype p = offset + 4;
    for (int i = 0; i < 2 && p < size && (m_data[p] == '\r' || m_data[p] == '\n'); ++i)
        ++p;

    const QByteArrayView trailerKey("trailer");
    for (;;) {
        while (p < size && isSpace(m_data[p]))
            ++p;
        if (p >= size)
            fail(notFound);
        if (m_data.sliced(p).startsWith(trailerKey))
            break;
        qint64 first = 0, count = 0;
        if (!readDigits(m_data, p, first))
            fail(notFound);
        while (p < size && (m_data[p] == ' ' || m_data[p] == '\t'))
            ++p;
        if (!readDigits(m_data, p, count))
            fail(notFound);
        // Each entry takes at least 18 bytes: a count beyond what is left is a lie.
        if (count > (size - p) / 18 + 1 || first > std::numeric_limits<int>::max() - count)
            fail(notFound);
        while (p < size && m_data[p] != '\n' && m_data[p] != '\r')
            ++p;
        if (p < size && m_data[p] == '\r')
            ++p;
        if (p < size && m_data[p] == '\n')
            ++p;
        for (qint64 k = 0; k < count; ++k) {
            const qsizetype lineEnd = m_data.indexOf('\n', p);
            if (lineEnd < 0)
                fail(notFound);
            QByteArrayView line = m_data.sliced(p, lineEnd - p);
            if (line.endsWith('\r'))
                line.chop(1);
            p = lineEnd + 1;
            TPDFObject o;
            o.number = int(first + k);
            qsizetype q = 0;
            qint64 v = 0;
            if (line.size() < 10 || !readDigits(line.first(10), q, v))
                fail(notFound);
            o.offset = v;
            if (line.size() >= 16) {
                q = 0;
                if (readDigits(line.sliced(11, 5), q, v))
                    o.generation = int(v);
            }
            o.free = line.size() >= 18 && line[17] == 'f';
            // Sections that overlap each other could otherwise multiply the entries.
            if (m_objects.size() > size / 18 + 16)
                fail(notFound);
            m_objects.append(o);
        }
    }
    p += trailerKey.size();
    while (p < size && (m_data[p] == '\r' || m_data[p] == '\n'))
        ++p;
    const qsizetype close = m_data.indexOf(">>", p);
    if (close < 0)
        fail(QStringLiteral("Invalid PDF stream: trailer not found !"));
    const QByteArrayView trailer = m_data.sliced(p, close - p);

    const qsizetype prev = trailer.indexOf("/Prev ");
    if (prev >= 0) {
        qsizetype q = prev + 6;
        qint64 older = 0;
        if (nextInteger(trailer, q, older))
            readXrefSection(older, depth + 1);
    }
    // The newest trailer's values win: this section is newer than the one read above.
    const int root = referenceAfter(trailer, "/Root ");
    if (root >= 0)
        m_root = root;
    const int info = referenceAfter(trailer, "/Info ");
    if (info >= 0)
        m_info = info;
}

QByteArrayView TPDFParser::objectText(int number) const
{
    const auto it = m_offsetByNumber.constFind(number);
    if (it == m_offsetByNumber.cend())
        return {};
    const qint64 offset = it.value();
    if (offset <= 0 || offset >= m_data.size())
        fail(QStringLiteral("Invalid PDF stream: object offset %1 not valid !").arg(number));
    if (!m_endobjScanned) {
        for (qsizetype p = m_data.indexOf("endobj"); p >= 0; p = m_data.indexOf("endobj", p + 6))
            m_endobjPositions.append(p);
        m_endobjScanned = true;
    }
    const auto next = std::lower_bound(m_endobjPositions.cbegin(), m_endobjPositions.cend(), qsizetype(offset));
    if (next == m_endobjPositions.cend())
        fail(QStringLiteral("Invalid PDF stream: object offset %1 not valid !").arg(number));
    return m_data.sliced(offset, *next + 6 - offset);
}

void TPDFParser::readPageNode(int number, double box[4], int depth)
{
    if (depth >= kMaxTreeDepth || m_nodesSeen.contains(number))
        fail(QStringLiteral("Invalid PDF stream: page tree loop at object %1 !").arg(number));
    m_nodesSeen.insert(number);

    const QByteArrayView node = dictionaryPart(objectText(number));
    // A node without a box of its own passes its parent's down.
    double nodeBox[4] = { box[0], box[1], box[2], box[3] };
    readMediaBox(node, nodeBox);

    qsizetype p = node.indexOf("/Kids [");
    if (p < 0)
        return;
    p += 7;
    const qsizetype end = node.indexOf(']', p);
    if (end < 0)
        return;
    const QByteArrayView kids = node.sliced(p, end - p);
    qsizetype from = 0;
    for (;;) {
        const qsizetype r = kids.indexOf(" R", from);
        if (r < 0)
            break;
        qsizetype q = from;
        qint64 kid = 0;
        const bool ok = nextInteger(kids.first(r), q, kid);
        from = r + 2;
        if (!ok || kid > std::numeric_limits<int>::max())
            continue;
        const QByteArrayView kidText = dictionaryPart(objectText(int(kid)));
        if (kidText.contains("/Pages")) {
            readPageNode(int(kid), nodeBox, depth + 1);
        } else {
            if (m_pages.size() >= kMaxPages)
                fail(QStringLiteral("Invalid PDF stream: too many pages !"));
            TPDFPage page;
            page.objectNumber = int(kid);
            double pageBox[4] = { nodeBox[0], nodeBox[1], nodeBox[2], nodeBox[3] };
            readMediaBox(kidText, pageBox);
            page.x1 = pageBox[0];
            page.y1 = pageBox[1];
            page.x2 = pageBox[2];
            page.y2 = pageBox[3];
            m_pages.append(page);
        }
    }
}

qint64 TPDFParser::integerObjectValue(int number) const
{
    const QByteArrayView text = objectText(number);
    qsizetype p = text.indexOf("obj");
    if (p < 0)
        failParameterNotFound();
    p += 3;
    qint64 v = 0;
    if (!nextInteger(text, p, v))
        failParameterNotFound();
    return v;
}

TPDFPageImage TPDFParser::pageImage(int index) const
{
    if (index < 0 || index >= m_pages.size())
        fail(QStringLiteral("Invalid PDF stream: page %1 not found !").arg(index + 1));
    const QByteArrayView page = dictionaryPart(objectText(m_pages[index].objectNumber));

    // Resources: an inline dictionary or a reference to one.
    qsizetype r = page.indexOf("/Resources");
    if (r < 0)
        failParameterNotFound();
    r += 10;
    qsizetype q = r;
    while (q < page.size() && isSpace(page[q]))
        ++q;
    QByteArrayView resources;
    if (page.sliced(q).startsWith("<<")) {
        resources = dictionaryFrom(page, q);
    } else {
        const qsizetype rEnd = page.indexOf('R', q);
        qint64 ref = 0;
        if (rEnd < 0 || !nextInteger(page.first(rEnd), q, ref))
            failParameterNotFound();
        const QByteArrayView resText = objectText(toInt(ref));
        const qsizetype obj = resText.indexOf("obj");
        if (obj < 0)
            failParameterNotFound();
        resources = dictionaryFrom(resText, obj + 3);
    }

    // The first image of /XObject << /Imn n 0 R >>.
    const qsizetype x = resources.indexOf("/XObject");
    if (x < 0)
        failParameterNotFound();
    QByteArrayView xobjects = dictionaryFrom(resources, x + 8);
    while (!xobjects.isEmpty() && (xobjects.front() == '<' || isSpace(xobjects.front())))
        xobjects = xobjects.sliced(1);
    while (!xobjects.isEmpty() && (xobjects.back() == '>' || isSpace(xobjects.back())))
        xobjects.chop(1);
    const qsizetype sp = xobjects.indexOf(' ');
    if (sp < 0)
        failParameterNotFound();
    qsizetype np = sp + 1;
    while (np < xobjects.size() && isSpace(xobjects[np]))
        ++np;
    qint64 imageNumber = 0;
    if (!readDigits(xobjects, np, imageNumber))
        failParameterNotFound();

    TPDFPageImage image;
    image.objectNumber = toInt(imageNumber);
    const QByteArrayView imageText = objectText(image.objectNumber);
    if (imageText.isEmpty())
        failParameterNotFound();
    const QByteArrayView dict = dictionaryPart(imageText);
    image.width = toInt(integerAfter(dict, "/Width"));
    image.height = toInt(integerAfter(dict, "/Height"));
    image.bitsPerComponent = toInt(integerAfter(dict, "/BitsPerComponent"));
    image.colorSpace = tokenAfter(dict, "/ColorSpace");
    const qsizetype f = dict.indexOf("/Filter");
    if (f >= 0) {
        qsizetype p = f + 7;
        while (p < dict.size() && isSpace(dict[p]))
            ++p;
        if (p < dict.size() && dict[p] == '[') {
            const qsizetype close = dict.indexOf(']', p);
            if (close < 0)
                failParameterNotFound();
            image.filter = dict.sliced(p + 1, close - p - 1).trimmed().toByteArray();
        } else {
            image.filter = tokenAfter(dict, "/Filter");
        }
    }
    if (image.width <= 0 || image.height <= 0 || qint64(image.width) * image.height > m_maxPixels)
        fail(QStringLiteral("Invalid PDF stream: image size %1 x %2 not valid !").arg(image.width).arg(image.height));

    // Stream data: after "stream" and its line end, /Length bytes.
    const qsizetype s = imageText.indexOf("stream");
    if (s < 0)
        fail(QStringLiteral("Stream not found !"));
    qsizetype start = (imageText.data() - m_data.data()) + s + 6;
    if (start < m_data.size() && m_data[start] == '\r')
        ++start;
    if (start < m_data.size() && m_data[start] == '\n')
        ++start;
    qint64 length = 0;
    {
        qsizetype l = dict.indexOf("/Length");
        if (l < 0)
            failParameterNotFound();
        l += 7;
        qint64 first = 0;
        if (!nextInteger(dict, l, first))
            failParameterNotFound();
        // "/Length n 0 R" is a reference to an object holding the value.
        qsizetype k = l;
        while (k < dict.size() && isSpace(dict[k]))
            ++k;
        qint64 gen = 0;
        qsizetype g = k;
        if (readDigits(dict, g, gen)) {
            while (g < dict.size() && isSpace(dict[g]))
                ++g;
            if (g < dict.size() && dict[g] == 'R')
                length = integerObjectValue(toInt(first));
            else
                length = first;
        } else {
            length = first;
        }
    }
    if (length < 0 || length > m_data.size() - start)
        fail(QStringLiteral("Invalid PDF stream: stream length %1 not valid !").arg(length));
    image.data = m_data.sliced(start, length);
    return image;
}

#include "core/pdf/pdf_parser.h"

#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_tokenizer.h"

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

// The integer `v` as an int, or the "out of range" error.
int checkedInt(double v)
{
    if (!(v >= 0 && v <= std::numeric_limits<int>::max()))
        fail(QStringLiteral("Invalid PDF stream: number %1 out of range !").arg(qint64(std::clamp(v, -9e18, 9e18))));
    return int(v);
}

// Reads the four numbers of a box array into `box`; false when `value` is not such an array.
bool readBox(const TPdfValue &value, double box[4])
{
    if (!value.isArray() || value.items.size() != 4)
        return false;
    for (const TPdfValue &v : value.items) {
        if (v.type != TPdfValue::Number)
            return false;
    }
    for (int i = 0; i < 4; ++i)
        box[i] = value.items[size_t(i)].number;
    return true;
}

[[noreturn]] void failXrefNotFound()
{
    fail(QStringLiteral("Invalid PDF stream: \"xref\" not found !"));
}

// One entry line of a cross-reference section, "oooooooooo ggggg n": the object's offset, its
// generation and whether it is free.
TPDFObject parseXrefEntry(QByteArrayView line, int number)
{
    TPDFObject o;
    o.number = number;
    qsizetype q = 0;
    qint64 v = 0;
    if (line.size() < 10 || !readDigits(line.first(10), q, v))
        failXrefNotFound();
    o.offset = v;
    if (line.size() >= 16) {
        q = 0;
        if (readDigits(line.sliced(11, 5), q, v))
            o.generation = int(v);
    }
    o.free = line.size() >= 18 && line[17] == 'f';
    return o;
}

// The trailer dictionary that starts at `pos` (just after the "trailer" keyword).
TPdfValue readTrailer(QByteArrayView data, qsizetype pos)
{
    TPdfTokenizer tokens(data, pos);
    TPdfValue trailer;
    try {
        trailer = pdfsyntax::parseValue(tokens);
    } catch (const EPdfError &) {
        fail(QStringLiteral("Invalid PDF stream: trailer not found !"));
    }
    if (!trailer.isDictionary())
        fail(QStringLiteral("Invalid PDF stream: trailer not found !"));
    return trailer;
}

} // namespace

int TPDFPageImage::components() const
{
    if (colorSpace.isEmpty() || colorSpace == "/DeviceGray" || colorSpace == "/CalGray"
        || colorSpace.compare("/DeviceGray", Qt::CaseInsensitive) == 0)
        return 1;
    if (colorSpace.compare("/DeviceRGB", Qt::CaseInsensitive) == 0 || colorSpace == "/CalRGB")
        return 3;
    // [/ICCBased stream]: the stream's /N says how many components each sample has.
    if (colorSpace == "/ICCBased" && colorSpaceParts.size() == 2) {
        const TPdfValue *n = colorSpaceParts[1].find("N");
        if (n && n->isInteger() && (n->number == 1 || n->number == 3))
            return int(n->number);
    }
    return 0;
}

bool TPDFPageImage::isRgb() const
{
    return components() == 3;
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
    m_treeCount = -1;
    m_trailer = TPdfValue();
    readHeader();
    readStartXref();
    readXrefSection(m_startXref, 0);
    for (const TPDFObject &o : std::as_const(m_objects)) {
        if (!m_offsetByNumber.contains(o.number))
            m_offsetByNumber.insert(o.number, o.offset);
    }

    const TPdfValue root = object(m_root);
    const TPdfValue *pagesRef = root.find("Pages");
    if (!root.isDictionary() || !pagesRef || !pagesRef->isReference())
        failParameterNotFound();
    double box[4] = { 0, 0, 0, 0 };
    const TPdfValue tree = object(pagesRef->objectNumber);
    if (!tree.isDictionary())
        failParameterNotFound();
    const qint64 counted = readPageNode(pagesRef->objectNumber, tree, box, 0);
    const TPdfValue count = resolve(tree.find("Count") ? *tree.find("Count") : TPdfValue());
    m_treeCount = count.isInteger() ? qint64(count.number) : -1;
    // Pages the reader did not see are pages an append would lose.
    if (m_treeCount >= 0 && m_treeCount != counted)
        fail(QStringLiteral("Invalid PDF stream: the page tree counts %1 pages, %2 found !")
                 .arg(m_treeCount)
                 .arg(counted));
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
    if (offset < 0 || offset + 4 > m_data.size() || m_data.sliced(offset, 4) != QByteArrayView("xref"))
        failXrefNotFound();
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
            failXrefNotFound();
        if (m_data.sliced(p).startsWith(trailerKey))
            break;
        p = readXrefSubsection(p);
    }
    const TPdfValue trailer = readTrailer(m_data, p + trailerKey.size());

    if (const TPdfValue *prev = trailer.find("Prev"); prev && prev->isInteger())
        readXrefSection(qint64(prev->number), depth + 1);
    // The newest trailer's values win: this section is newer than the one read above.
    if (const TPdfValue *root = trailer.find("Root"); root && root->isReference())
        m_root = root->objectNumber;
    if (const TPdfValue *info = trailer.find("Info"); info && info->isReference())
        m_info = info->objectNumber;
    if (depth == 0)
        m_trailer = trailer;
}

qsizetype TPDFParser::readXrefSubsection(qsizetype p)
{
    const qsizetype size = m_data.size();
    qint64 first = 0, count = 0;
    if (!readDigits(m_data, p, first))
        failXrefNotFound();
    while (p < size && (m_data[p] == ' ' || m_data[p] == '\t'))
        ++p;
    if (!readDigits(m_data, p, count))
        failXrefNotFound();
    // Each entry takes at least 18 bytes: a count beyond what is left is a lie.
    if (count > (size - p) / 18 + 1 || first > std::numeric_limits<int>::max() - count)
        failXrefNotFound();
    while (p < size && m_data[p] != '\n' && m_data[p] != '\r')
        ++p;
    if (p < size && m_data[p] == '\r')
        ++p;
    if (p < size && m_data[p] == '\n')
        ++p;
    for (qint64 k = 0; k < count; ++k) {
        const qsizetype lineEnd = m_data.indexOf('\n', p);
        if (lineEnd < 0)
            failXrefNotFound();
        QByteArrayView line = m_data.sliced(p, lineEnd - p);
        if (line.endsWith('\r'))
            line.chop(1);
        p = lineEnd + 1;
        const TPDFObject o = parseXrefEntry(line, int(first + k));
        // Sections that overlap each other could otherwise multiply the entries.
        if (m_objects.size() > size / 18 + 16)
            failXrefNotFound();
        m_objects.append(o);
    }
    return p;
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

TPdfValue TPDFParser::object(int number, qsizetype *streamData) const
{
    if (streamData)
        *streamData = -1;
    const auto it = m_offsetByNumber.constFind(number);
    if (it == m_offsetByNumber.cend())
        return {};
    const qint64 offset = it.value();
    if (offset <= 0 || offset >= m_data.size())
        fail(QStringLiteral("Invalid PDF stream: object offset %1 not valid !").arg(number));
    TPdfTokenizer tokens(m_data, offset);
    return pdfsyntax::parseIndirectObject(tokens, number, streamData);
}

TPdfValue TPDFParser::resolve(const TPdfValue &value) const
{
    TPdfValue v = value;
    // A chain of references to references is legal but short in practice; a loop is not.
    for (int hops = 0; v.isReference(); ++hops) {
        if (hops >= 32)
            fail(QStringLiteral("Invalid PDF stream: reference loop at object %1 !").arg(v.objectNumber));
        v = object(v.objectNumber);
    }
    return v;
}

qint64 TPDFParser::integerValue(const TPdfValue &value) const
{
    const TPdfValue v = resolve(value);
    if (!v.isInteger())
        failParameterNotFound();
    return qint64(std::clamp(v.number, -9e18, 9e18));
}

QByteArrayView TPDFParser::streamBytes(const TPdfValue &dictionary, qsizetype start) const
{
    if (start < 0)
        fail(QStringLiteral("Stream not found !"));
    const TPdfValue *lengthEntry = dictionary.find("Length");
    if (!lengthEntry)
        failParameterNotFound();
    const qint64 length = integerValue(*lengthEntry);
    if (length < 0 || length > m_data.size() - start)
        fail(QStringLiteral("Invalid PDF stream: stream length %1 not valid !").arg(length));
    return m_data.sliced(start, length);
}

QByteArrayView TPDFParser::streamData(int number) const
{
    qsizetype start = -1;
    const TPdfValue dict = object(number, &start);
    return streamBytes(dict, start);
}

qint64 TPDFParser::readPageNode(int number, const TPdfValue &node, double box[4], int depth)
{
    if (depth >= kMaxTreeDepth || m_nodesSeen.contains(number))
        fail(QStringLiteral("Invalid PDF stream: page tree loop at object %1 !").arg(number));
    m_nodesSeen.insert(number);

    // A node without a box of its own passes its parent's down.
    double nodeBox[4] = { box[0], box[1], box[2], box[3] };
    if (const TPdfValue *b = node.find("MediaBox"))
        readBox(resolve(*b), nodeBox);

    const TPdfValue *kidsEntry = node.find("Kids");
    if (!kidsEntry)
        return 0;
    const TPdfValue kids = resolve(*kidsEntry);
    if (!kids.isArray())
        fail(QStringLiteral("Invalid PDF stream: the page tree node %1 has no kids array !").arg(number));
    qint64 found = 0;
    for (const TPdfValue &kid : kids.items) {
        if (!kid.isReference())
            fail(QStringLiteral("Invalid PDF stream: the page tree node %1 has no kids array !").arg(number));
        const TPdfValue kidDict = object(kid.objectNumber);
        if (!kidDict.isDictionary())
            fail(QStringLiteral("Invalid PDF stream: page tree object %1 not valid !").arg(kid.objectNumber));
        const TPdfValue *type = kidDict.find("Type");
        const bool isNode = type ? type->isName("Pages") : kidDict.contains("Kids");
        if (isNode) {
            found += readPageNode(kid.objectNumber, kidDict, nodeBox, depth + 1);
        } else {
            if (m_pages.size() >= kMaxPages)
                fail(QStringLiteral("Invalid PDF stream: too many pages !"));
            TPDFPage page;
            page.objectNumber = kid.objectNumber;
            double pageBox[4] = { nodeBox[0], nodeBox[1], nodeBox[2], nodeBox[3] };
            if (const TPdfValue *b = kidDict.find("MediaBox"))
                readBox(resolve(*b), pageBox);
            page.x1 = pageBox[0];
            page.y1 = pageBox[1];
            page.x2 = pageBox[2];
            page.y2 = pageBox[3];
            m_pages.append(page);
            ++found;
        }
    }
    return found;
}

TPDFPageImage TPDFParser::pageImage(int index) const
{
    if (index < 0 || index >= m_pages.size())
        fail(QStringLiteral("Invalid PDF stream: page %1 not found !").arg(index + 1));
    const TPdfValue resources = pageResources(index);

    TPDFPageImage image;
    qsizetype start = -1;
    const TPdfValue dict = firstImage(resources, image.objectNumber, start);

    auto required = [&](QByteArrayView key) {
        const TPdfValue *v = dict.find(key);
        if (!v)
            failParameterNotFound();
        const TPdfValue r = resolve(*v);
        if (r.type != TPdfValue::Number)
            failParameterNotFound();
        return checkedInt(r.number);
    };
    image.width = required("Width");
    image.height = required("Height");
    const TPdfValue *mask = dict.find("ImageMask");
    if (mask && mask->type == TPdfValue::Boolean && mask->number != 0)
        image.bitsPerComponent = 1; // a stencil mask has one bit and no colour space
    else
        image.bitsPerComponent = required("BitsPerComponent");

    if (const TPdfValue *cs = dict.find("ColorSpace"))
        readColorSpace(resolve(*cs), image);
    if (const TPdfValue *f = dict.find("Filter"))
        image.filter = filterNames(resolve(*f));
    if (const TPdfValue *parms = dict.find("DecodeParms"))
        image.decodeParms = resolve(*parms);
    if (const TPdfValue *decode = dict.find("Decode"))
        image.decode = resolve(*decode);
    if (image.width <= 0 || image.height <= 0 || qint64(image.width) * image.height > m_maxPixels)
        fail(QStringLiteral("Invalid PDF stream: image size %1 x %2 not valid !").arg(image.width).arg(image.height));

    image.data = streamBytes(dict, start);
    return image;
}

// The page's own resources, or those inherited from the nearest node that has some.
TPdfValue TPDFParser::pageResources(int index) const
{
    TPdfValue node = object(m_pages[index].objectNumber);
    const TPdfValue *resourcesEntry = node.find("Resources");
    for (int up = 0; !resourcesEntry && up < kMaxTreeDepth; ++up) {
        const TPdfValue *parent = node.find("Parent");
        if (!parent || !parent->isReference())
            break;
        node = object(parent->objectNumber);
        resourcesEntry = node.find("Resources");
    }
    if (!resourcesEntry)
        failParameterNotFound();
    TPdfValue resources = resolve(*resourcesEntry);
    if (!resources.isDictionary())
        fail(QStringLiteral("Parameter is not a dictionary !"));
    return resources;
}

// The dictionary of the first image of /XObject << /Im1 n 0 R ... >>, with its object number
// and the offset of its stream bytes.
TPdfValue TPDFParser::firstImage(const TPdfValue &resources, int &objectNumber, qsizetype &start) const
{
    const TPdfValue *xobjectEntry = resources.find("XObject");
    if (!xobjectEntry)
        failParameterNotFound();
    const TPdfValue xobjects = resolve(*xobjectEntry);
    if (!xobjects.isDictionary())
        fail(QStringLiteral("Parameter is not a dictionary !"));
    TPdfValue dict;
    for (const auto &[name, ref] : xobjects.entries) {
        if (!ref.isReference())
            continue;
        qsizetype s = -1;
        TPdfValue candidate = object(ref.objectNumber, &s);
        const TPdfValue *subtype = candidate.find("Subtype");
        if (subtype && subtype->isName("Image")) {
            objectNumber = ref.objectNumber;
            dict = std::move(candidate);
            start = s;
            break;
        }
    }
    if (!dict.isDictionary())
        failParameterNotFound();
    return dict;
}

// The colour space as its family name ("/DeviceRGB", "/Indexed", ...); the parts of an array
// form are kept for the decoder.
void TPDFParser::readColorSpace(const TPdfValue &space, TPDFPageImage &image) const
{
    if (space.type == TPdfValue::Name) {
        image.colorSpace = "/" + space.text;
    } else if (space.isArray() && !space.items.empty() && space.items.front().type == TPdfValue::Name) {
        image.colorSpace = "/" + space.items.front().text;
        for (const TPdfValue &part : space.items)
            image.colorSpaceParts.push_back(resolve(part));
        if (image.colorSpace == "/Indexed" && space.items.size() == 4)
            readIndexedLookup(space.items[3], image);
    }
}

// The lookup table of an indexed space: a string, or a stream of its own.
void TPDFParser::readIndexedLookup(const TPdfValue &lookup, TPDFPageImage &image) const
{
    if (lookup.type == TPdfValue::String) {
        image.palette = lookup.text;
    } else if (lookup.isReference()) {
        const TPdfValue table = object(lookup.objectNumber);
        if (const TPdfValue *f = table.find("Filter"); f && resolve(*f).type == TPdfValue::Name)
            image.paletteFilter = "/" + resolve(*f).text;
        else if (f)
            image.paletteFilter = "(array)";
        try {
            const QByteArrayView bytes = streamData(lookup.objectNumber);
            image.palette = bytes.first(std::min<qsizetype>(bytes.size(), 1 << 20)).toByteArray();
        } catch (const EPdfError &) {
            image.palette.clear(); // no table: the decoder refuses the image
        }
    }
}

// "/FlateDecode" for a single filter, the names of a filter array joined by spaces ("/A /B").
QByteArray TPDFParser::filterNames(const TPdfValue &filter) const
{
    if (filter.type == TPdfValue::Name)
        return "/" + filter.text;
    QByteArray names;
    if (filter.isArray()) {
        QList<QByteArray> parts;
        for (const TPdfValue &part : filter.items)
            parts.append("/" + resolve(part).text);
        names = parts.join(' ');
    }
    return names;
}

/*
 * Reads the structure of a PDF held in memory and finds the first image among a page's resources.
 * parse has to run first: it follows "startxref" to the newest cross-reference section and on to
 * older ones, gathers their entries in m_objects, builds two lookup maps from them and walks the
 * page tree into m_pages. After that, object finds a value through the maps, either at a file
 * offset or inside an inflated object stream, and pageImage builds on it. Image data is handed out
 * still encoded. Input that breaks the rules ends in an EPdfError.
 */
#include "core/pdf/pdf_parser.h"

#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_tokenizer.h"

#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qsizetype kWindow = 1024; // header and "%%EOF" are looked for in this many bytes
// Each /Prev step is a nested call of readXrefSection, so this bounds the call stack too.
constexpr int kMaxXrefSections = 1000; // /Prev chain length
// Also the number of /Parent steps pageResources climbs, which ends a loop of parents.
constexpr int kMaxTreeDepth = 64; // page tree nesting
constexpr int kMaxPages = 1'000'000;
constexpr int kMaxObjectEntries = 8'000'000; // entries of all cross-reference streams
constexpr qint64 kMaxXrefStreamBytes = 64LL * 1024 * 1024; // one inflated cross-reference stream
constexpr qint64 kMaxObjectStreamBytes = 64LL * 1024 * 1024; // one inflated object stream
// Twice the limit of one inflated stream, so two of the largest fit together.
constexpr qint64 kMaxObjectStreamCache = 128LL * 1024 * 1024; // inflated object streams kept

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
        // (max - 9) / 10 is the largest value that can still take another digit, whichever it is.
        // On failure `value` is unchanged, but `pos` may already have moved past some digits.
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
    // The clamp keeps a huge number within qint64 for the message. A fraction is accepted and cut
    // off, so 99.9 becomes 99.
    if (!(v >= 0 && v <= std::numeric_limits<int>::max()))
        fail(QStringLiteral("Invalid PDF stream: number %1 out of range !").arg(qint64(std::clamp(v, -9e18, 9e18))));
    return int(v);
}

// Reads the four numbers of a box array into `box`; false when `value` is not such an array.
bool readBox(const TPdfValue &value, double box[4])
{
    if (!value.isArray() || value.items.size() != 4)
        return false;
    // The items are checked before the first one is stored, so a bad array leaves `box` as it was.
    // readPageNode counts on this to keep the inherited box.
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
    // The columns are fixed: in "0000000017 00000 n" the offset fills 0 to 9, the generation 11 to
    // 15, and the letter stands at 17. A line that stops after the offset is accepted with the
    // default generation and counts as in use.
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
    // A syntax error inside the dictionary is reported as a missing trailer instead of with the
    // value parser's own message.
    try {
        trailer = pdfsyntax::parseValue(tokens);
    } catch (const EPdfError &) {
        fail(QStringLiteral("Invalid PDF stream: trailer not found !"));
    }
    if (!trailer.isDictionary())
        fail(QStringLiteral("Invalid PDF stream: trailer not found !"));
    return trailer;
}

// `data` inflated with zlib; refused when it is not zlib data or would exceed `limit` bytes.
QByteArray inflateLimited(QByteArrayView data, qint64 limit, const QString &what)
{
    QByteArray out;
    // Zeroed fields make zlib use its default memory functions.
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        fail(QStringLiteral("Invalid PDF stream: %1 cannot be decoded !").arg(what));
    // The cast only suits zlib's non-const field; inflate reads the input and does not write to
    // it.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(qMin<qint64>(data.size(), std::numeric_limits<uInt>::max()));
    int rc = Z_OK;
    while (rc == Z_OK) {
        const qint64 done = out.size();
        // The buffer starts with 64 KiB and then doubles, 64 to 128 to 256 KiB, until a step
        // reaches 16 MiB. Small streams stay cheap and large ones need few reallocations.
        const qint64 step = qBound<qint64>(64 * 1024, done, 16LL * 1024 * 1024);
        // Gets here with a full buffer only when inflate has not yet reported the end. zlib's
        // state is released first, because fail throws.
        if (done >= limit) {
            inflateEnd(&z);
            fail(QStringLiteral("Invalid PDF stream: %1 larger than %2 bytes !").arg(what).arg(limit));
        }
        out.resize(qMin(done + step, limit));
        z.next_out = reinterpret_cast<Bytef *>(out.data() + done);
        z.avail_out = uInt(out.size() - done);
        rc = inflate(&z, Z_NO_FLUSH);
        // Cuts the buffer back to the bytes really written, as the next turn takes its size as the
        // place to go on from.
        out.resize(out.size() - qsizetype(z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break; // the data ends without an end mark: what came out is kept
    }
    inflateEnd(&z);
    // Z_BUF_ERROR passes because it stands for data that stopped early. Other codes, such as a
    // data error or a request for a preset dictionary, are refused.
    if (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK)
        fail(QStringLiteral("Invalid PDF stream: %1 cannot be decoded !").arg(what));
    return out;
}

// The single filter and its parameters of a stream: none, or FlateDecode (alone or as a one-item
// array). Anything else is refused.
QByteArray undoFlate(const TPdfValue &dict, QByteArrayView raw, qint64 limit, const QString &what)
{
    const TPdfValue *filter = dict.find("Filter");
    const TPdfValue *filterName = filter;
    // `filter` says whether there is an entry and `filterName` whether it is one usable name. An
    // empty or longer array leaves the name null and is refused, while a missing entry returns the
    // bytes as they are.
    if (filter && filter->isArray())
        filterName = filter->items.size() == 1 ? &filter->items.front() : nullptr;
    if (!filter)
        return raw.toByteArray();
    if (!filterName || !filterName->isName("FlateDecode"))
        fail(QStringLiteral("Invalid PDF stream: %1 filter not supported !").arg(what));
    // Refuses oversized input before any inflating. With the limits used here this also keeps the
    // size within zlib's 32-bit input counter.
    if (raw.size() > limit)
        fail(QStringLiteral("Invalid PDF stream: %1 larger than %2 bytes !").arg(what).arg(limit));
    return inflateLimited(raw, limit, what);
}

// The parameters of a stream's only filter, or Null.
TPdfValue decodeParameters(const TPdfValue &dict)
{
    const TPdfValue *parms = dict.find("DecodeParms");
    // The parameters run parallel to the filter array, so an array counts only when it has exactly
    // one item, as undoFlate demands of the filters.
    if (parms && parms->isArray())
        return parms->items.size() == 1 ? parms->items.front() : TPdfValue();
    return parms ? *parms : TPdfValue();
}

// Undoes the PNG predictors (rows of one filter byte then `columns` bytes, one byte a sample) in
// place of `rows`; refuses anything else than no predictor or PNG ones.
QByteArray undoPredictor(const TPdfValue &parms, QByteArray rows, int columns)
{
    const TPdfValue *predictor = parms.isDictionary() ? parms.find("Predictor") : nullptr;
    if (!predictor || (predictor->isInteger() && predictor->number == 1))
        return rows;
    const auto number = [&parms](const char *key, int fallback) {
        const TPdfValue *v = parms.find(key);
        return v && v->isInteger() ? v->number : double(fallback);
    };
    // Values 10 to 15 are treated alike because each row names its own filter in its first byte.
    if (!predictor->isInteger() || predictor->number < 10 || predictor->number > 15 || number("Columns", 1) != columns
        || number("Colors", 1) != 1 || number("BitsPerComponent", 8) != 8)
        fail(QStringLiteral("Invalid PDF stream: cross-reference predictor not supported !"));
    // With 4 columns a row takes 5 bytes, so 52 bytes give 10 rows and the 2 bytes left over are
    // dropped.
    const qsizetype stride = qsizetype(columns) + 1;
    const qsizetype count = rows.size() / stride;
    QByteArray out(count * columns, '\0');
    auto *o = reinterpret_cast<uchar *>(out.data());
    const auto *in = reinterpret_cast<const uchar *>(rows.constData());
    for (qsizetype r = 0; r < count; ++r) {
        const uchar type = in[r * stride];
        const uchar *src = in + r * stride + 1;
        uchar *row = o + r * columns;
        const uchar *up = r > 0 ? row - columns : nullptr;
        for (int c = 0; c < columns; ++c) {
            // Left, above and above-left are taken from the output, which already holds rebuilt
            // bytes; the encoded input would give wrong sums. Neighbours outside the image count
            // as 0.
            const int a = c > 0 ? row[c - 1] : 0;
            const int b = up ? up[c] : 0;
            const int d = up && c > 0 ? up[c - 1] : 0;
            int add = 0;
            switch (type) {
            case 0:
                break;
            case 1:
                add = a;
                break;
            case 2:
                add = b;
                break;
            case 3:
                add = (a + b) / 2;
                break;
            case 4: {
                // The Paeth filter picks the neighbour nearest to a + b - d, with ties going to
                // left, then above. With a = 10, b = 20 and d = 15 the estimate is 15 and the
                // distances are 5, 5 and 0, so d is added.
                const int p = a + b - d, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - d);
                add = pa <= pb && pa <= pc ? a : pb <= pc ? b : d;
                break;
            }
            default:
                fail(QStringLiteral("Invalid PDF stream: cross-reference predictor not supported !"));
            }
            // The sum wraps at 256 by design of the filters: 250 + 10 gives 4.
            row[c] = uchar(src[c] + add);
        }
    }
    return out;
}

} // namespace

// Samples per pixel, or 0 for a colour space not handled here, such as "/Indexed". An empty name
// counts as one component, which covers stencil masks that have no colour space.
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
    // Clearing everything first lets parse run again on the same object. The "endobj" positions
    // are left alone because they depend on m_data only.
    m_objects.clear();
    m_pages.clear();
    m_xrefSeen.clear();
    m_nodesSeen.clear();
    m_offsetByNumber.clear();
    m_compressedByNumber.clear();
    m_objectStreams.clear();
    m_objectStreamBytes = 0;
    m_xrefStreams = false;
    m_root = m_info = -1;
    m_treeCount = -1;
    m_trailer = TPdfValue();
    readHeader();
    readStartXref();
    readXrefSection(m_startXref, 0);
    // m_objects runs from the newest section to the oldest, so the first entry of a number wins.
    // If an update rewrote object 7, its new offset comes first and the old one is skipped. A
    // number ends up in one of the two maps, not in both.
    for (const TPDFObject &o : std::as_const(m_objects)) {
        if (m_offsetByNumber.contains(o.number) || m_compressedByNumber.contains(o.number))
            continue;
        if (o.stream > 0)
            m_compressedByNumber.insert(o.number, { o.stream, o.index });
        else
            m_offsetByNumber.insert(o.number, o.offset);
    }
    // The objects of an encrypted file's object streams cannot be read without its key.
    if (m_xrefStreams && isEncrypted())
        fail(QStringLiteral("Invalid PDF stream: encrypted document !"));

    // Without a /Root reference m_root is still -1, object returns an empty value, and the check
    // below reports it.
    const TPdfValue root = object(m_root);
    const TPdfValue *pagesRef = root.find("Pages");
    if (!root.isDictionary() || !pagesRef || !pagesRef->isReference())
        failParameterNotFound();
    // These zeros reach a page when neither it nor a node above it has a usable /MediaBox.
    double box[4] = { 0, 0, 0, 0 };
    const TPdfValue tree = object(pagesRef->objectNumber);
    if (!tree.isDictionary())
        failParameterNotFound();
    const qint64 counted = readPageNode(pagesRef->objectNumber, tree, box, 0);
    const TPdfValue count = resolve(tree.find("Count") ? *tree.find("Count") : TPdfValue());
    // A /Count that is missing or not an integer gives -1, which skips the comparison below.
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
    // The header need not be at byte 0, but offsets are still counted from the start of the data
    // and not from the header.
    const qsizetype p = head.indexOf("%PDF-");
    if (p < 0)
        fail(QStringLiteral("Invalid PDF stream: header not found !"));
    m_version = 0;
    // "%PDF-1.7" gives 1 + 7 / 10.0 = 1.7. A header without this digit, point, digit form leaves
    // the version 0 and is no error.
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
    // Searches backwards from the end mark, so the nearest "startxref" before it counts and an
    // older one in the window is passed over.
    const qsizetype sx = tail.first(eof).lastIndexOf("startxref");
    if (sx < 0)
        fail(QStringLiteral("Invalid PDF stream: XREF offset not found !"));
    qsizetype p = sx + 9;
    if (p < eof && (tail[p] == '\r' || tail[p] == '\n'))
        ++p;
    const QByteArrayView value = tail.sliced(p, eof - p).trimmed();
    qsizetype q = 0;
    qint64 v = 0;
    // The text between the keyword and the end mark must be one number and nothing more: "1234" is
    // taken, "1234 5" is refused.
    if (!readDigits(value, q, v) || q != value.size() || v == 0)
        fail(QStringLiteral("Invalid PDF stream: XREF offset not found !"));
    m_startXref = v;
}

// Adds this section's entries and then those of the sections it points back to. The resulting
// newest-to-oldest order of m_objects is what parse relies on to choose between duplicates.
void TPDFParser::readXrefSection(qint64 offset, int depth)
{
    if (offset < 0 || offset + 4 > m_data.size())
        failXrefNotFound();
    if (depth >= kMaxXrefSections || m_xrefSeen.contains(offset))
        fail(QStringLiteral("Invalid PDF stream: cross-reference loop at offset %1 !").arg(offset));
    // Without the keyword the offset should lead to a cross-reference stream, so one chain can mix
    // both kinds.
    if (m_data.sliced(offset, 4) != QByteArrayView("xref")) {
        readXrefStream(offset, depth, true);
        return;
    }
    // Marked before anything is read, so a /Prev that leads back here is caught.
    m_xrefSeen.insert(offset);

    const qsizetype size = m_data.size();
    qsizetype p = offset + 4;
    for (int i = 0; i < 2 && p < size && (m_data[p] == '\r' || m_data[p] == '\n'); ++i)
        ++p;

    const QByteArrayView trailerKey("trailer");
    // Each turn reads one subsection, and readXrefSubsection returns where the next begins.
    // Anything but a digit or "trailer" at that place fails there.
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
    // A file written for readers of both kinds lists its compressed objects in a stream beside
    // the table; the table's own entries come first.
    if (const TPdfValue *stream = trailer.find("XRefStm"); stream && stream->isInteger()) {
        const qint64 at = qint64(stream->number);
        if (at >= 0 && at < m_data.size() && !m_xrefSeen.contains(at))
            readXrefStream(at, depth, false);
    }

    if (const TPdfValue *prev = trailer.find("Prev"); prev && prev->isInteger())
        readXrefSection(qint64(prev->number), depth + 1);
    // Has to come after the recursion: older trailers set m_root and m_info first, and this newer
    // one then overwrites them. An entry that this trailer lacks keeps the older value.
    takeTrailer(trailer, depth);
}

void TPDFParser::takeTrailer(const TPdfValue &trailer, int depth)
{
    // The newest trailer's values win: this section is newer than the ones read before it.
    if (const TPdfValue *root = trailer.find("Root"); root && root->isReference())
        m_root = root->objectNumber;
    if (const TPdfValue *info = trailer.find("Info"); info && info->isReference())
        m_info = info->objectNumber;
    // Depth 0 is the section "startxref" names, so m_trailer holds the newest trailer only.
    if (depth == 0)
        m_trailer = trailer;
}

// With `followPrev` false only the entries are added, because the table that named this stream
// supplies the trailer and the /Prev link itself.
TPdfValue TPDFParser::readXrefStream(qint64 offset, int depth, bool followPrev)
{
    m_xrefSeen.insert(offset);
    // The object number is not known beforehand but parseIndirectObject takes it as an argument,
    // so one tokenizer reads it and a second starts again at the same offset.
    TPdfTokenizer peek(m_data, offset);
    const TPdfToken n = peek.next();
    if (n.kind != TPdfToken::Number || !n.integer || n.number < 0 || n.number > std::numeric_limits<int>::max())
        failXrefNotFound();
    TPdfTokenizer tokens(m_data, offset);
    qsizetype start = -1;
    TPdfValue dict;
    try {
        dict = pdfsyntax::parseIndirectObject(tokens, int(n.number), &start);
    } catch (const EPdfError &) {
        failXrefNotFound();
    }
    const TPdfValue *type = dict.find("Type");
    if (!dict.isDictionary() || start < 0 || !type || !type->isName("XRef"))
        failXrefNotFound();
    m_xrefStreams = true;

    // The stream's own length is direct: nothing can be looked up before its entries are known.
    const TPdfValue *length = dict.find("Length");
    if (!length || !length->isInteger() || length->number < 0 || length->number > double(m_data.size() - start))
        fail(QStringLiteral("Invalid PDF stream: cross-reference stream length not valid !"));
    const QString what = QStringLiteral("cross-reference stream");
    QByteArray rows = undoFlate(dict, m_data.sliced(start, qsizetype(length->number)), kMaxXrefStreamBytes, what);

    const TPdfValue *w = dict.find("W");
    if (!w || !w->isArray() || w->items.size() != 3)
        failXrefNotFound();
    int widths[3] = { 0, 0, 0 };
    for (int i = 0; i < 3; ++i) {
        const TPdfValue &v = w->items[size_t(i)];
        // At most 8 bytes, so a field fits the 64 bits it is gathered in below.
        if (!v.isInteger() || v.number < 0 || v.number > 8)
            failXrefNotFound();
        widths[i] = int(v.number);
    }
    const int rowSize = widths[0] + widths[1] + widths[2];
    // An empty row would make the row count further down a division by zero.
    if (rowSize == 0)
        failXrefNotFound();
    // The predictor works on whole entries, so its column count has to equal the size of one row.
    rows = undoPredictor(decodeParameters(dict), std::move(rows), rowSize);

    const TPdfValue *size = dict.find("Size");
    if (!size || !size->isInteger() || size->number < 0 || size->number > kMaxObjectEntries)
        failXrefNotFound();
    std::vector<qint64> index;
    if (const TPdfValue *ranges = dict.find("Index")) {
        if (!ranges->isArray() || ranges->items.size() % 2 != 0)
            failXrefNotFound();
        // The numbers are pairs of first object and count: [0 1 20 3] describes objects 0, 20, 21
        // and 22. Without /Index the stream covers 0 up to /Size - 1.
        for (const TPdfValue &v : ranges->items) {
            if (!v.isInteger() || v.number < 0 || v.number > std::numeric_limits<int>::max())
                failXrefNotFound();
            index.push_back(qint64(v.number));
        }
    } else {
        index = { 0, qint64(size->number) };
    }

    const auto *bytes = reinterpret_cast<const uchar *>(rows.constData());
    const qsizetype available = rows.size() / rowSize;
    qsizetype row = 0;
    // Reads one big-endian field of the current row. With widths 1, 2, 1 the row 01 02 9A 00 gives
    // 1, then 0x029A = 666, then 0. A width of 0 means the field is left out and yields the
    // fallback; values above the qint64 range are capped.
    const auto field = [&](int which, qint64 fallback) {
        if (widths[which] == 0)
            return fallback;
        const uchar *at = bytes + row * rowSize + (which > 0 ? widths[0] : 0) + (which > 1 ? widths[1] : 0);
        quint64 v = 0;
        for (int i = 0; i < widths[which]; ++i)
            v = (v << 8) | at[i];
        return qint64(std::min<quint64>(v, quint64(std::numeric_limits<qint64>::max())));
    };
    for (size_t r = 0; r + 1 < index.size(); r += 2) {
        const qint64 first = index[r], count = index[r + 1];
        // Checked before the loop, so a false count can neither read past the rows nor overflow an
        // object number. `row` carries on across ranges, since the rows of all pairs follow one
        // another.
        if (count > available - row || first + count > std::numeric_limits<int>::max()
            || m_objects.size() + count > kMaxObjectEntries)
            failXrefNotFound();
        for (qint64 k = 0; k < count; ++k, ++row) {
            TPDFObject o;
            o.number = int(first + k);
            // Type 0 is a free entry, 1 an object at a file offset and 2 an object inside an
            // object stream. A missing type field means 1.
            switch (field(0, 1)) {
            case 0:
                o.free = true;
                break;
            case 1:
                o.offset = field(1, 0);
                o.generation = int(std::min<qint64>(field(2, 0), 65535));
                break;
            case 2: {
                // Here the second field is the number of the object stream and the third the place
                // within it. Stream number 0 is refused because parse reads a positive o.stream as
                // the sign of a compressed object.
                const qint64 stream = field(1, 0), place = field(2, 0);
                if (stream <= 0 || stream > std::numeric_limits<int>::max() || place > std::numeric_limits<int>::max())
                    failXrefNotFound();
                o.stream = int(stream);
                o.index = int(place);
                break;
            }
            default:
                continue; // a type this reader does not know refers to nothing
            }
            m_objects.append(o);
        }
    }

    if (followPrev) {
        if (const TPdfValue *prev = dict.find("Prev"); prev && prev->isInteger())
            readXrefSection(qint64(prev->number), depth + 1);
        // Comes after the older sections for the same reason as in readXrefSection; the stream's
        // dictionary doubles as the trailer.
        takeTrailer(dict, depth);
    }
    return dict;
}

// Reads one "first count" line and its entries, and returns the position after the last of them.
// "5 3" is followed by the lines of objects 5, 6 and 7.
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
    // Ignores the rest of the header line and accepts CR, LF or both as its end.
    while (p < size && m_data[p] != '\n' && m_data[p] != '\r')
        ++p;
    if (p < size && m_data[p] == '\r')
        ++p;
    if (p < size && m_data[p] == '\n')
        ++p;
    for (qint64 k = 0; k < count; ++k) {
        // Entries are split at the line feed instead of every 20 bytes, so files with shorter line
        // ends can be read too.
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

// The raw bytes of an object from its offset through its "endobj", as a view into m_data. The
// result is empty for a number without a file offset, which includes objects kept in object
// streams.
QByteArrayView TPDFParser::objectText(int number) const
{
    const auto it = m_offsetByNumber.constFind(number);
    if (it == m_offsetByNumber.cend())
        return {};
    const qint64 offset = it.value();
    if (offset <= 0 || offset >= m_data.size())
        fail(QStringLiteral("Invalid PDF stream: object offset %1 not valid !").arg(number));
    // The whole file is searched once, at the first call, and the positions are kept. This const
    // method therefore changes shared state, as objectStream does, so calls from several threads
    // need a lock around them.
    if (!m_endobjScanned) {
        for (qsizetype p = m_data.indexOf("endobj"); p >= 0; p = m_data.indexOf("endobj", p + 6))
            m_endobjPositions.append(p);
        m_endobjScanned = true;
    }
    // The forward search left the positions in rising order, as lower_bound needs. It finds the
    // first "endobj" at or after the offset, and the 6 added below is the length of that word.
    const auto next = std::lower_bound(m_endobjPositions.cbegin(), m_endobjPositions.cend(), qsizetype(offset));
    if (next == m_endobjPositions.cend())
        fail(QStringLiteral("Invalid PDF stream: object offset %1 not valid !").arg(number));
    return m_data.sliced(offset, *next + 6 - offset);
}

// An unknown number gives an empty value and no error, whereas a bad offset throws. `streamData`
// is set to -1 first and stays so for compressed objects, which cannot have a stream; streamBytes
// treats -1 as a missing stream.
TPdfValue TPDFParser::object(int number, qsizetype *streamData) const
{
    if (streamData)
        *streamData = -1;
    if (const auto c = m_compressedByNumber.constFind(number); c != m_compressedByNumber.cend())
        return compressedObject(number, c->first, c->second);
    const auto it = m_offsetByNumber.constFind(number);
    if (it == m_offsetByNumber.cend())
        return {};
    const qint64 offset = it.value();
    if (offset <= 0 || offset >= m_data.size())
        fail(QStringLiteral("Invalid PDF stream: object offset %1 not valid !").arg(number));
    TPdfTokenizer tokens(m_data, offset);
    return pdfsyntax::parseIndirectObject(tokens, number, streamData);
}

// Inflates an object stream once and keeps it for later lookups. The reference is good only until
// the next call, as that may empty the cache.
const TPDFParser::ObjectStream &TPDFParser::objectStream(int number) const
{
    if (const auto it = m_objectStreams.constFind(number); it != m_objectStreams.cend())
        return **it;
    // An object stream may not lie inside another one. The second test catches a stream that needs
    // itself while loading, for example when its /Length is an object stored in that same stream.
    if (m_compressedByNumber.contains(number) || m_objectStreamsLoading.contains(number))
        fail(QStringLiteral("Invalid PDF stream: object stream %1 not valid !").arg(number));
    m_objectStreamsLoading.insert(number);
    // Takes the number out of the set on return and on exceptions alike; otherwise one failed load
    // would make later attempts look like loops.
    struct Done {
        QSet<int> &loading;
        int number;
        ~Done() { loading.remove(number); }
    } done { m_objectStreamsLoading, number };

    qsizetype start = -1;
    const TPdfValue dict = object(number, &start);
    const TPdfValue *type = dict.find("Type");
    const TPdfValue *count = dict.find("N");
    const TPdfValue *first = dict.find("First");
    if (!type || !type->isName("ObjStm") || !count || !count->isInteger() || !first || !first->isInteger())
        fail(QStringLiteral("Invalid PDF stream: object stream %1 not valid !").arg(number));
    auto stream = std::make_shared<ObjectStream>();
    // Reading the length may follow a reference and so load another object stream. This one is not
    // in the cache yet, so a clearing there does it no harm.
    stream->bytes = undoFlate(
        dict, streamBytes(dict, start), kMaxObjectStreamBytes, QStringLiteral("object stream %1").arg(number));
    const qint64 firstOffset = qint64(first->number), n = qint64(count->number);
    // Each pair of the header takes at least four bytes.
    if (firstOffset < 0 || firstOffset > stream->bytes.size() || n < 0 || n > firstOffset / 4 + 1)
        fail(QStringLiteral("Invalid PDF stream: object stream %1 not valid !").arg(number));
    // The tokenizer sees the header only, so a count that is too high fails on a missing number
    // instead of reading on into the objects.
    TPdfTokenizer header(QByteArrayView(stream->bytes).first(firstOffset));
    stream->objects.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i) {
        const TPdfToken objectNumber = header.next();
        const TPdfToken offset = header.next();
        if (objectNumber.kind != TPdfToken::Number || !objectNumber.integer || objectNumber.number < 0
            || objectNumber.number > std::numeric_limits<int>::max() || offset.kind != TPdfToken::Number
            || !offset.integer || offset.number < 0 || offset.number >= double(stream->bytes.size() - firstOffset))
            fail(QStringLiteral("Invalid PDF stream: object stream %1 not valid !").arg(number));
        const int objectNo = int(objectNumber.number);
        // Offsets count from /First: with /First 20, the pair "12 35" puts object 12 at byte 55.
        const qsizetype at = qsizetype(firstOffset + qint64(offset.number));
        stream->objects.emplace_back(objectNo, at);
        // When the header lists a number twice, the first place is kept.
        if (!stream->offsetByNumber.contains(objectNo))
            stream->offsetByNumber.insert(objectNo, at);
    }
    // Streams read earlier are dropped rather than letting the kept ones grow without end.
    if (m_objectStreamBytes + stream->bytes.size() > kMaxObjectStreamCache) {
        m_objectStreams.clear();
        m_objectStreamBytes = 0;
    }
    m_objectStreamBytes += stream->bytes.size();
    return **m_objectStreams.insert(number, std::move(stream));
}

TPdfValue TPDFParser::compressedObject(int number, int stream, int index) const
{
    const ObjectStream &found = objectStream(stream);
    // The place the cross-reference gives is only a hint: some writers number it otherwise, and
    // the stream's own header says where each object is.
    qsizetype at = -1;
    if (index >= 0 && size_t(index) < found.objects.size() && found.objects[size_t(index)].first == number)
        at = found.objects[size_t(index)].second;
    else
        at = found.offsetByNumber.value(number, -1);
    if (at < 0)
        fail(QStringLiteral("Invalid PDF stream: object %1 not found in object stream %2 !").arg(number).arg(stream));
    // Objects in a stream are bare values without "obj" and "endobj", hence parseValue and not
    // parseIndirectObject.
    TPdfTokenizer tokens(found.bytes, at);
    return pdfsyntax::parseValue(tokens);
}

// Follows references until a direct value appears; a value that is direct already comes back as a
// copy. A reference to an unknown object ends as an empty value, so callers test the type.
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
    // The clamp keeps the conversion defined, since a double beyond the qint64 range has no valid
    // result.
    return qint64(std::clamp(v.number, -9e18, 9e18));
}

// Returns a view of the stream's bytes in m_data, still encoded. The length may be a reference, so
// this needs the lookup maps and cannot serve the cross-reference streams they are built from.
QByteArrayView TPDFParser::streamBytes(const TPdfValue &dictionary, qsizetype start) const
{
    if (start < 0)
        fail(QStringLiteral("Stream not found !"));
    const TPdfValue *lengthEntry = dictionary.find("Length");
    if (!lengthEntry)
        failParameterNotFound();
    const qint64 length = integerValue(*lengthEntry);
    // Compared with what is left after `start`, so no sum can overflow.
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

// Walks the tree depth first and appends pages in reading order, so an index into m_pages is the
// page's place in the document. Returns the number of pages below this node, which parse compares
// with the /Count of the root.
qint64 TPDFParser::readPageNode(int number, const TPdfValue &node, double box[4], int depth)
{
    // Only inner nodes are remembered. A page object listed twice is no loop and counts as two
    // pages.
    if (depth >= kMaxTreeDepth || m_nodesSeen.contains(number))
        fail(QStringLiteral("Invalid PDF stream: page tree loop at object %1 !").arg(number));
    m_nodesSeen.insert(number);

    // A node without a box of its own passes its parent's down.
    double nodeBox[4] = { box[0], box[1], box[2], box[3] };
    // Goes into a local copy, so siblings still see the parent's box. An unusable array leaves the
    // inherited values in place.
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
        // /Type decides when present; without it, having /Kids makes the object a node.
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
            // The corners are stored as written and not sorted.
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

// `index` counts from 0, while the error message counts from 1. The data returned is a view into
// m_data that no filter has been applied to; the fields beside it say how to decode it.
TPDFPageImage TPDFParser::pageImage(int index) const
{
    if (index < 0 || index >= m_pages.size())
        fail(QStringLiteral("Invalid PDF stream: page %1 not found !").arg(index + 1));
    const TPdfValue resources = pageResources(index);

    TPDFPageImage image;
    qsizetype start = -1;
    const TPdfValue dict = firstImage(resources, image.objectNumber, start);

    // The entry may be a reference and must end in a number from 0 to the int limit; a missing one
    // is an error.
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
    // The product is taken in 64 bits, where two ints always fit. The test precedes any use of the
    // size, so a decoder can allocate from it.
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
    // Climbs from the page towards the root and stops at the first node with resources. These
    // replace those further up and are not merged with them.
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
    // An image is a stream and so has to be an indirect object, which is why direct entries are
    // skipped. XObjects of other subtypes, such as forms, are passed over.
    for (const auto &[name, ref] : xobjects.entries) {
        if (!ref.isReference())
            continue;
        // Kept apart from `start` until the candidate proves to be an image, so a rejected one
        // leaves nothing behind.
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
        // Part 0 is the family name, so the parts keep the positions they have in the file. Each
        // is resolved one level; references inside a part remain.
        for (const TPdfValue &part : space.items)
            image.colorSpaceParts.push_back(resolve(part));
        // The form is [/Indexed base highest lookup]. The lookup goes on unresolved, because
        // reading a stream takes its object number.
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
        // The table is kept as stored and only the filter's name is noted. An array of filters is
        // not spelled out but marked "(array)".
        if (const TPdfValue *f = table.find("Filter"); f && resolve(*f).type == TPdfValue::Name)
            image.paletteFilter = "/" + resolve(*f).text;
        else if (f)
            image.paletteFilter = "(array)";
        try {
            const QByteArrayView bytes = streamData(lookup.objectNumber);
            // Copies at most 1 << 20 = 1048576 stored bytes, so a wrong reference to a huge stream
            // costs little memory.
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
        // The order of the array is kept, as it is the order of decoding: [/FlateDecode
        // /DCTDecode] gives "/FlateDecode /DCTDecode". A value that is neither a name nor an array
        // gives an empty result.
        QList<QByteArray> parts;
        for (const TPdfValue &part : filter.items)
            parts.append("/" + resolve(part).text);
        names = parts.join(' ');
    }
    return names;
}

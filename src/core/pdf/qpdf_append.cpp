#include "core/pdf/qpdf_append.h"

#include "core/pdf/pdf_document_writer.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_page_encoder.h"

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace qpdfappend {
namespace {

// Marked noreturn because callers go on as if the refused case were gone: lastXref() slices right
// after its test, with no else.
[[noreturn]] void refuse(const QString &text)
{
    throw EPdfError(text, EPdfError::ForUser);
}

QString unreadable(const std::exception &e)
{
    return QStringLiteral("Le document PDF n'a pas pu être lu : %1").arg(QString::fromLocal8Bit(e.what()));
}

QString damaged(const QString &detail)
{
    return QStringLiteral("Le document PDF est endommagé (%1) : il n'a pas été modifié.").arg(detail);
}

// The document followed by the update, read in place: the library checks the result without a
// copy of the whole file being made.
class JoinedInput : public InputSource
{
public:
    // Holds views only, so the bytes of both parts must stay alive and unmoved as long as the QPDF
    // object that reads through this source.
    JoinedInput(QByteArrayView head, QByteArrayView tail)
        : m_head(head)
        , m_tail(tail)
        , m_size(head.size() + tail.size())
    {
    }

    // Returns the offset of the first line-end byte and leaves the position after the whole run of
    // them. In "ab\r\n\ncd", read from 0, it returns 2 and leaves the position at 5. Without a
    // line end both are the size.
    qpdf_offset_t findAndSkipNextEOL() override
    {
        qpdf_offset_t p = m_pos;
        while (p < m_size && !isEol(at(p)))
            ++p;
        if (p >= m_size) {
            m_pos = m_size;
            return m_size;
        }
        const qpdf_offset_t eol = p;
        for (++p; p < m_size && isEol(at(p)); ++p) { }
        m_pos = p;
        return eol;
    }
    std::string const &getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_pos; }
    void seek(qpdf_offset_t offset, int whence) override
    {
        // SEEK_SET is the remaining case, with base 0. A position past the end is accepted, and
        // read() then gives 0 bytes.
        const qpdf_offset_t base = whence == SEEK_END ? m_size : whence == SEEK_CUR ? m_pos : 0;
        if (base + offset < 0)
            throw std::runtime_error(m_name + ": position before the start of the file");
        m_pos = base + offset;
    }
    void rewind() override { m_pos = 0; }
    size_t read(char *buffer, size_t length) override
    {
        // InputSource reports this member as the offset of the last read, so it has to be set
        // before the position moves.
        last_offset = std::min(m_pos, m_size);
        size_t done = 0;
        // Each pass copies from one part only, so a read across the seam takes two. With a head of
        // 100 bytes, 20 bytes from position 90 come as 10 from the head and 10 from offset 0 of
        // the tail.
        while (done < length && m_pos < m_size) {
            const bool inHead = m_pos < m_head.size();
            const QByteArrayView part = inHead ? m_head : m_tail;
            const qpdf_offset_t from = inHead ? m_pos : m_pos - m_head.size();
            const size_t n = std::min(length - done, size_t(part.size() - from));
            std::memcpy(buffer + done, part.data() + from, n);
            done += n;
            m_pos += qpdf_offset_t(n);
        }
        return done;
    }
    // The character can be ignored: the source is read-only memory, so stepping back gives the
    // same byte again.
    void unreadCh(char) override
    {
        if (m_pos > 0)
            --m_pos;
    }

private:
    static bool isEol(char c) { return c == '\r' || c == '\n'; }
    char at(qpdf_offset_t p) const { return p < m_head.size() ? m_head[p] : m_tail[p - m_head.size()]; }

    QByteArrayView m_head;
    QByteArrayView m_tail;
    qpdf_offset_t m_size;
    qpdf_offset_t m_pos = 0;
    std::string m_name = "result";
};

// Both views must outlive the returned object, which reads its objects from them when they are
// first needed.
std::unique_ptr<QPDF> open(QByteArrayView head, QByteArrayView tail, const char *description)
{
    auto pdf = std::make_unique<QPDF>();
    // Keeps warnings off the error output. They are still collected, and the callers rely on that
    // to notice a file that qpdf had to repair.
    pdf->setSuppressWarnings(true);
    if (tail.isEmpty())
        pdf->processMemoryFile(description, head.data(), size_t(head.size()));
    else
        pdf->processInputSource(std::make_shared<JoinedInput>(head, tail));
    return pdf;
}

// The /Count of the root of the page tree, or -1.
long long treeCount(QPDF &pdf)
{
    QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle count = pages.isDictionary() ? pages.getKey("/Count") : QPDFObjectHandle::newNull();
    return count.isInteger() ? count.getIntValue() : -1;
}

// Reads every content stream and throws away what it finds: a stream the library cannot decode
// or parse is a damaged page.
class ContentChecker : public QPDFObjectHandle::ParserCallbacks
{
public:
    void handleObject(QPDFObjectHandle) override { }
    void handleEOF() override { }
};

// A predictor row the library would allocate before decoding a byte: absurd parameters in a few
// hundred bytes of file would cost gigabytes.
bool hugePredictorRows(QPDFObjectHandle stream)
{
    if (!stream.isStream())
        return false;
    QPDFObjectHandle parms = stream.getDict().getKey("/DecodeParms");
    std::vector<QPDFObjectHandle> list;
    // The parameters are one dictionary, or an array with an entry for each filter. Entries that
    // are not dictionaries, such as null for a filter without parameters, are skipped below.
    if (parms.isArray())
        list = parms.getArrayAsVector();
    else
        list.push_back(parms);
    const auto value = [](QPDFObjectHandle dict, const char *key, long long fallback) {
        QPDFObjectHandle v = dict.getKey(key);
        return v.isInteger() ? v.getIntValue() : fallback;
    };
    constexpr long long kMaxRowBytes = 64LL * 1024 * 1024;
    for (QPDFObjectHandle &d : list) {
        // A predictor below 2 means none, so no row is set up and the other values do not matter.
        if (!d.isDictionary() || value(d, "/Predictor", 1) < 2)
            continue;
        const long long colors = value(d, "/Colors", 1);
        const long long columns = value(d, "/Columns", 1);
        const long long bits = value(d, "/BitsPerComponent", 8);
        // Dividing the limit avoids a product that could overflow with a huge /Columns. With 3
        // colors of 8 bits the limit is 536870912 / 24 = 22369621 columns. Colors and bits are
        // bounded first, so the divisor lies between 1 and 512.
        if (colors < 1 || colors > 32 || bits < 1 || bits > 16 || columns < 1
            || columns > kMaxRowBytes * 8 / (colors * bits))
            return true;
    }
    return false;
}

bool hugePredictorRowsInContents(QPDFPageObjectHelper &page)
{
    // A page without /Contents gives null here, which is no stream and so passes.
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    if (contents.isArray()) {
        for (QPDFObjectHandle &part : contents.getArrayAsVector()) {
            if (hugePredictorRows(part))
                return true;
        }
        return false;
    }
    return hugePredictorRows(contents);
}

// Turns the first warning into a refusal. It sees only what has been read so far, so it has to run
// after the objects and contents have been loaded.
void refuseDamaged(QPDF &pdf)
{
    if (!pdf.anyWarnings())
        return;
    const std::vector<QPDFExc> warnings = pdf.getWarnings();
    refuse(damaged(warnings.empty() ? QString() : QString::fromLocal8Bit(warnings.front().what())));
}

QByteArray num(long long v)
{
    return QByteArray::number(v);
}

QByteArray text(QPDFObjectHandle object)
{
    // An indirect object unparses to its reference, such as "5 0 R", not to its contents, so
    // copied values keep pointing at the existing objects.
    return QByteArray::fromStdString(object.unparse());
}

// Where the document's last cross-reference section starts, as its final "startxref" says.
qpdf_offset_t lastXref(QByteArrayView document)
{
    // Only the last 1024 bytes are searched, and the last match wins, since a document updated
    // before holds one "startxref" for each section.
    const QByteArrayView end = document.last(std::min<qsizetype>(document.size(), 1024));
    const qsizetype at = end.lastIndexOf(QByteArrayView("startxref"));
    if (at < 0)
        refuse(damaged(QStringLiteral("startxref not found")));
    QByteArrayView rest = end.sliced(at + 9).trimmed();
    qsizetype digits = 0;
    // Eighteen digits always fit in 64 bits. With no digit at all the conversion fails and the
    // document is refused.
    while (digits < rest.size() && digits < 18 && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    bool ok = false;
    const qint64 offset = rest.first(digits).toLongLong(&ok);
    // The offset must lie inside the document, as buildUpdate() slices there.
    if (!ok || offset >= document.size())
        refuse(damaged(QStringLiteral("startxref")));
    return offset;
}

// One object of the update: its number, generation and offset in the new file.
struct Written {
    int number;
    int generation;
    qint64 offset;
};

// The cross-reference stream of the update: entries of type 1, offsets on as few bytes as they
// need, generations on two.
QByteArray xrefStreamRows(const std::vector<Written> &objects)
{
    qint64 largest = 0;
    for (const Written &w : objects)
        largest = std::max(largest, w.offset);
    // An offset of 70000 is 0x11170 and needs 3 bytes, so each row has 1 + 3 + 2 = 6: 01, 01 11
    // 70, 00 00. High bytes come first.
    int width = 1;
    while (width < 8 && (largest >> (8 * width)) != 0)
        ++width;
    QByteArray rows;
    for (const Written &w : objects) {
        rows.append('\1');
        for (int i = width - 1; i >= 0; --i)
            rows.append(char((w.offset >> (8 * i)) & 0xFF));
        rows.append(char((w.generation >> 8) & 0xFF));
        rows.append(char(w.generation & 0xFF));
    }
    // The text starts in the middle of a dictionary: the caller has opened it and written its
    // other keys, and this closes the dictionary and the object.
    return "/W [1 " + num(width) + " 2]\r\n/Length " + num(rows.size()) + "\r\n>>\r\nstream\r\n" + rows
        + "\r\nendstream\r\nendobj\r\n";
}

// The /Index of a cross-reference stream, or the subsection headers of a table: runs of
// consecutive numbers.
std::vector<std::pair<int, int>> runs(const std::vector<Written> &objects)
{
    // Keeps the given order and merges only neighbours. Objects 3, 20, 21, 22, 23 give (3,1) and
    // (20,4); objects 9 to 13 give the single run (9,5).
    std::vector<std::pair<int, int>> r;
    for (const Written &w : objects) {
        if (!r.empty() && r.back().first + r.back().second == w.number)
            ++r.back().second;
        else
            r.emplace_back(w.number, 1);
    }
    return r;
}

// The update that adds `page` after `document`, read by `pdf`.
QByteArray buildUpdate(QPDF &pdf, QByteArrayView document, const TPdfEncodedPage &page)
{
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    // The root is replaced by writing it again under its own number, which works only if it is an
    // indirect object.
    if (!root.isIndirect() || !root.isDictionary() || !root.getKey("/Kids").isArray())
        refuse(damaged(QStringLiteral("page tree")));
    const qpdf_offset_t previous = lastXref(document);
    QByteArrayView at = document.sliced(previous);
    while (!at.isEmpty() && (at.front() == ' ' || at.front() == '\r' || at.front() == '\n' || at.front() == '\t'))
        at = at.sliced(1);
    // The new section takes the form of the last one: a table where that starts with "xref",
    // otherwise a cross-reference stream.
    const bool table = at.startsWith("xref");

    long long first = trailer.getKey("/Size").isInteger() ? trailer.getKey("/Size").getIntValue() : 0;
    // New numbers start above both /Size and the object count, so they replace no existing object
    // even when /Size is too low. With /Size 12 and 11 objects the page is 12, its contents 13,
    // resources 14 and image 15. The ceiling is tested before the values are narrowed to int.
    first = std::max(first, (long long)pdf.getObjectCount() + 1);
    if (first + 5 > 8'000'000)
        refuse(damaged(QStringLiteral("/Size")));
    const int pageObject = int(first), contents = pageObject + 1, resources = pageObject + 2, image = pageObject + 3;
    const int xrefObject = pageObject + 4; // a cross-reference stream only
    const int rootNumber = root.getObjGen().getObj();
    const int rootGeneration = root.getObjGen().getGen();
    const QByteArray rootRef = num(rootNumber) + " " + num(rootGeneration) + " R";

    QByteArray update;
    update.reserve(page.jpeg.size() + 4096);
    // An object must not start on the document's last line. The added bytes belong to the update,
    // so the offsets below count them.
    if (!document.endsWith('\n') && !document.endsWith('\r'))
        update += "\r\n";
    std::vector<Written> objects;
    auto begin = [&](int number, int generation) {
        // The offset is taken before the header is appended, because a cross-reference entry
        // points at the object's number. Objects must therefore be written in the order they are
        // begun, each finished before the next.
        objects.push_back({ number, generation, document.size() + update.size() });
        update += num(number) + " " + num(generation) + " obj\r\n";
    };

    // The root of the page tree with the new page as its last kid.
    begin(rootNumber, rootGeneration);
    update += "<<";
    for (const std::string &key : root.getKeys()) {
        if (key != "/Kids" && key != "/Count")
            update += text(QPDFObjectHandle::newName(key)) + " " + text(root.getKey(key)) + "\r\n";
    }
    // The kids are copied as references, whether pages or whole subtrees. Only the root's own
    // /Count changes, because the new page hangs directly from it.
    QPDFObjectHandle kids = root.getKey("/Kids");
    update += "/Kids [";
    for (int i = 0; i < kids.getArrayNItems(); ++i)
        update += text(kids.getArrayItem(i)) + " ";
    update += num(pageObject) + " 0 R]\r\n/Count " + num(treeCount(pdf) + 1) + "\r\n>>\r\nendobj\r\n";

    // The page states every attribute it could otherwise inherit from the root.
    const QByteArray box = "[0 0 " + num(page.pointWidth) + " " + num(page.pointHeight) + "]";
    begin(pageObject, 0);
    update += "<</Type /Page\r\n/Parent " + rootRef + "\r\n/Resources " + num(resources) + " 0 R\r\n/Contents ["
        + num(contents) + " 0 R]\r\n/MediaBox " + box + "\r\n";
    if (root.hasKey("/CropBox"))
        update += "/CropBox " + box + "\r\n";
    if (root.hasKey("/Rotate"))
        update += "/Rotate 0\r\n";
    update += ">>\r\nendobj\r\n";

    const QByteArray content = TPdfDocumentWriter::pageContent(image, page.pointWidth, page.pointHeight);
    begin(contents, 0);
    update += "<</Length " + num(content.size()) + "\r\n>>\r\nstream\r\n" + content + "\r\nendstream\r\nendobj\r\n";

    begin(resources, 0);
    // The image number serves both as object number and as the end of the resource name: image 15
    // is listed as /Im15.
    update += "<< /XObject << /Im" + num(image) + " " + num(image) + " 0 R >>\r\n>>\r\nendobj\r\n";

    begin(image, 0);
    update += TPdfDocumentWriter::imageDictionary(image, page.pixelWidth, page.pixelHeight, page.grey, page.jpeg.size())
        + "\r\nstream\r\n" + page.jpeg + "\r\nendstream\r\nendobj\r\n";

    // What the new cross-reference section carries over from the last one.
    QByteArray carried = "/Root " + text(trailer.getKey("/Root")) + "\r\n";
    for (const char *key : { "/Info", "/ID" }) {
        if (trailer.hasKey(key))
            carried += QByteArray(key) + " " + text(trailer.getKey(key)) + "\r\n";
    }
    // /Prev leads a reader to the earlier sections, where every object not written here is still
    // found.
    carried += "/Prev " + num(previous) + "\r\n";

    // Taken before either form is written. For a stream it equals the offset that begin() records
    // for the xref object.
    const qint64 xref = document.size() + update.size();
    if (table) {
        update += "xref\r\n";
        // Runs through `objects` in step with the runs, which hold the same objects in the same
        // order.
        size_t next = 0;
        for (const auto &[from, count] : runs(objects)) {
            update += num(from) + " " + num(count) + "\r\n";
            for (int i = 0; i < count; ++i, ++next) {
                char line[32];
                // A table entry has to be exactly 20 bytes, line end included, as readers find
                // entries by multiplication: 10 digits, a space, 5 digits, a space, "n", CR and
                // LF.
                std::snprintf(line, sizeof line, "%010lld %05d n\r\n", static_cast<long long>(objects[next].offset),
                    objects[next].generation);
                update += line;
            }
        }
        // /Size is one more than the highest number in use. A table leaves xrefObject unused, so
        // that number itself is the size; the stream form below uses it and needs one more.
        update += "trailer\r\n<</Size " + num(xrefObject) + "\r\n" + carried + ">>\r\n";
    } else {
        // Begun before the runs and rows are made, so that the stream's own entry is among them.
        begin(xrefObject, 0);
        QByteArray index;
        for (const auto &[from, count] : runs(objects))
            index += (index.isEmpty() ? "" : " ") + num(from) + " " + num(count);
        update += "<</Type /XRef\r\n/Size " + num(xrefObject + 1) + "\r\n/Index [" + index + "]\r\n" + carried
            + xrefStreamRows(objects);
    }
    update += "startxref\r\n" + num(xref) + "\r\n%%EOF\r\n";
    return update;
}

} // namespace

// Returns the bytes to put after `document`, or throws. `pagesBefore` may be null and is set only
// when the update has passed every check.
QByteArray pageUpdate(QByteArrayView document, const TPdfEncodedPage &page, int *pagesBefore)
{
    std::unique_ptr<QPDF> pdf;
    try {
        pdf = open(document, {}, "document");
    } catch (const QPDFExc &e) {
        // QPDFExc is caught ahead of its base std::exception, because only it carries the code
        // that tells a password from damage.
        if (e.getErrorCode() == qpdf_e_password)
            refuse(QStringLiteral("Le document PDF est protégé par un mot de passe : la page n'a pas été ajoutée."));
        refuse(unreadable(e));
    } catch (const std::exception &e) {
        refuse(unreadable(e));
    }
    // A file with an empty user password opens without an error and is still encrypted, so this
    // test is needed besides the one above.
    if (pdf->isEncrypted())
        refuse(
            QStringLiteral("Le document PDF est protégé (chiffré) : la page n'a pas été ajoutée, pour ne pas retirer "
                           "sa protection."));

    QByteArray update;
    std::vector<QPDFObjGen> pages;
    try {
        for (QPDFPageObjectHelper p : QPDFPageDocumentHelper(*pdf).getAllPages()) {
            // The object identities are kept for the comparison with the result, after this
            // reading has been released.
            pages.push_back(p.getObjectHandle().getObjGen());
            ContentChecker checker;
            // Has to come before parseContents(), which decodes the streams and would make the
            // allocation.
            if (hugePredictorRowsInContents(p))
                refuse(damaged(QStringLiteral("paramètres de décodage d'un flux de contenu démesurés")));
            try {
                p.parseContents(&checker);
            } catch (const std::exception &e) {
                refuse(damaged(QString::fromLocal8Bit(e.what())));
            }
        }
        // Every object once: a damaged one (a stream whose length is wrong, an object not where
        // the cross-reference table says) makes the library warn.
        for (QPDFObjectHandle object : pdf->getAllObjects())
            object.getTypeCode();
        refuseDamaged(*pdf);
        const long long counted = treeCount(*pdf);
        if (counted != (long long)pages.size())
            refuse(QStringLiteral("Le document PDF n'a pas été modifié : son arbre des pages annonce %1 pages et en "
                                  "contient %2.")
                       .arg(counted)
                       .arg(pages.size()));
        update = buildUpdate(*pdf, document, page);
    } catch (const EPdfError &) {
        throw;
    } catch (const std::exception &e) {
        refuse(unreadable(e));
    }

    // The library keeps every object it has read, which for a document of many small objects is
    // far more than the file: the first reading is let go before the result is read back, so the
    // two are never held at once.
    pdf.reset();

    // The document with its update must hold the same pages, then one more.
    const int before = int(pages.size());
    try {
        std::unique_ptr<QPDF> check = open(document, update, "result");
        const std::vector<QPDFPageObjectHelper> now = QPDFPageDocumentHelper(*check).getAllPages();
        const long long got = (long long)now.size();
        bool same = got == before + 1 && treeCount(*check) == got && !check->anyWarnings();
        // The first test makes `now` one longer than `pages`, and the loop stops once `same` is
        // false, so the indexes stay in range. With 3 pages before, `now` must hold 4, and its
        // first 3 must be the same objects in the same order.
        for (int i = 0; same && i < before; ++i)
            same = now[size_t(i)].getObjectHandle().getObjGen() == pages[size_t(i)];
        if (!same)
            refuse(QStringLiteral("Le document PDF n'a pas été modifié : l'ajout aurait donné %1 pages au lieu de %2.")
                       .arg(got)
                       .arg(before + 1));
    } catch (const EPdfError &) {
        throw;
    } catch (const std::exception &e) {
        refuse(QStringLiteral("Le document PDF n'a pas été modifié : le résultat ne se relit pas (%1).")
                   .arg(QString::fromLocal8Bit(e.what())));
    }
    if (pagesBefore)
        *pagesBefore = before;
    return update;
}

Result<int> pageCount(QByteArrayView document)
{
    try {
        std::unique_ptr<QPDF> pdf = open(document, {}, "document");
        const int pages = int(QPDFPageDocumentHelper(*pdf).getAllPages().size());
        // A count the library had to guess while repairing the file is no count.
        if (pdf->anyWarnings() || treeCount(*pdf) != pages) {
            const std::vector<QPDFExc> warnings = pdf->getWarnings();
            return fail(FailureKind::Damaged,
                warnings.empty() ? QStringLiteral("page tree") : QString::fromLocal8Bit(warnings.front().what()));
        }
        return pages;
    } catch (const std::exception &e) {
        return fail(FailureKind::Damaged, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace qpdfappend

/*
 * Writes a PDF front to back on a QIODevice, never seeking. Every byte passes through put, which
 * counts it; beginObject stores that count as the object's offset, and writeXref turns the stored
 * offsets into the cross-reference table. A caller writes a header first, then every object number
 * from 1 up to the size given, in any order, and last the trailer that suits the header. The
 * existence of m_hash marks an archival document: it collects the digest for the identifier and
 * makes content streams compressed.
 */
#include "core/pdf/pdf_document_writer.h"

#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_text_layer.h"

namespace {

const QByteArray kCrLf("\r\n");

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

} // namespace

// The count includes entry 0, so a document of 10 objects needs 11. Offsets start from zero here
// whatever the position of the stream, so the document may follow other data in it.
TPdfDocumentWriter::TPdfDocumentWriter(QIODevice &out, int objectCount)
    : m_out(out)
    , m_base(out.pos())
    , m_offsets(objectCount, -1)
{
}

// A device may take only part of the data, so the rest is offered again until all of it is
// written.
void TPdfDocumentWriter::put(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_out.write(data + done, size - done);
        // Zero counts as failure too, otherwise a device that accepts nothing would keep this loop
        // running forever.
        if (n <= 0) {
            const QString reason = m_out.errorString();
            throw EPdfError(QStringLiteral("Stream write error: %1").arg(reason));
        }
        done += n;
    }
    // Count and digest advance only once the whole block is out. Both must see the same bytes as
    // the device, so nothing may write to it directly in between.
    m_written += size;
    if (m_hash)
        m_hash->addData(QByteArrayView(data, size));
}

void TPdfDocumentWriter::put(const QByteArray &bytes)
{
    put(bytes.constData(), bytes.size());
}

// Must come right before the object's first byte is put, since the bytes written so far are taken
// as its offset.
void TPdfDocumentWriter::beginObject(int number)
{
    // Number 0 is the head of the free list in the cross-reference table and never a real object.
    if (number <= 0 || number >= m_offsets.size())
        throw EPdfError(QStringLiteral("Object number %1 out of range").arg(number));
    m_offsets[number] = m_written;
}

// A bare CR inside a literal string would be read back as a line feed, hence its escape. The text
// a(b) becomes a\(b\); other bytes, line feeds among them, pass unchanged.
QByteArray TPdfDocumentWriter::escapeString(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

void TPdfDocumentWriter::writeHeader()
{
    // An array of characters rather than a string literal, so that sizeof gives the 13 bytes
    // without a terminating zero.
    static const char header[] = { '%', 'P', 'D', 'F', '-', '1', '.', '3', '\xFF', '\xFE', '\xFD', '\r', '\n' };
    put(header, sizeof header);
}

void TPdfDocumentWriter::writeArchiveHeader()
{
    // Created before the header is put, so the digest covers the document from its first byte.
    // This also switches writeContentStream to compression and is what writeArchiveXrefAndTrailer
    // requires.
    m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
    static const char header[]
        = { '%', 'P', 'D', 'F', '-', '1', '.', '7', '\r', '\n', '%', '\xE2', '\xE3', '\xCF', '\xD3', '\r', '\n' };
    put(header, sizeof header);
}

// textString brings its own string delimiters, whereas the creator and producer constants are put
// between parentheses unescaped, so they must not hold unbalanced parentheses or backslashes.
void TPdfDocumentWriter::writeArchiveInfo(int number, const TPdfArchiveDescription &description)
{
    beginObject(number);
    const QByteArray date = pdfarchive::textString(QString::fromLatin1(pdfarchive::pdfDate(description.creation)));
    put(num(number) + " 0 obj\r\n<</Title " + pdfarchive::textString(description.title) + "\r\n/Creator ("
        + pdfarchive::kCreator + ")\r\n/Producer (" + pdfarchive::kProducer + ")\r\n/CreationDate " + date
        + "\r\n/ModDate " + date + "\r\n>>\r\nendobj\r\n");
}

void TPdfDocumentWriter::writeMetadata(int number, const QByteArray &xmp)
{
    writeStream(number, "/Type /Metadata\r\n/Subtype /XML\r\n", xmp);
}

void TPdfDocumentWriter::writeOutputProfile(int number)
{
    // Static, so the profile is compressed once per run and reused by later documents.
    static const QByteArray packed = pdftext::deflate(pdfarchive::srgbProfile());
    writeStream(number, "/N 3\r\n/Filter /FlateDecode\r\n", packed);
}

// Holds references only: `metadata` and `profile` must be the numbers given to writeMetadata and
// writeOutputProfile, which may run before or after this.
void TPdfDocumentWriter::writeArchiveCatalog(int number, int pages, int metadata, int profile)
{
    beginObject(number);
    put(num(number) + " 0 obj\r\n<</Type /Catalog\r\n/Pages " + num(pages) + " 0 R\r\n/Metadata " + num(metadata)
        + " 0 R\r\n/OutputIntents [<</Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier ("
        + pdfarchive::kOutputCondition + ") /Info (" + pdfarchive::kOutputCondition + ") /DestOutputProfile "
        + num(profile)
        + " 0 R>>]\r\n/Lang (fr-FR)\r\n/PageLayout /SinglePage\r\n/PageMode /UseNone\r\n>>\r\nendobj\r\n");
}

void TPdfDocumentWriter::writeInfo(int number, const QDateTime &creation)
{
    beginObject(number);
    // The date carries no time zone: 5 March 2024 at 14:07:09 gives D:20240305140709.
    const QByteArray date = "D:" + creation.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    put(num(number)
        + " 0 obj\r\n<<"
          "/Creator (TPdfGraphic)\r\n"
          "/CreationDate ("
        + escapeString(date)
        + ")\r\n"
          "/Producer (Envision Image Library)\r\n"
          "/Author ()\r\n/Title ()\r\n/Subject ()\r\n/Keywords ()\r\n"
          ">>\r\nendobj\r\n");
}

// The order of `kids` is the order of the pages. The tree is flat, so the number of kids is also
// the page count.
void TPdfDocumentWriter::writePageTree(int number, const QList<int> &kids)
{
    beginObject(number);
    QByteArray t = num(number) + " 0 obj\r\n<</Type /Pages\r\n/Kids [\r\n";
    for (int k : kids)
        t += num(k) + " 0 R\r\n";
    t += "]\r\n/Count " + num(kids.size()) + "\r\n>>\r\nendobj\r\n";
    put(t);
}

void TPdfDocumentWriter::writePage(int number, int parent, int resources, int contents, int pointWidth, int pointHeight)
{
    beginObject(number);
    put(num(number) + " 0 obj\r\n<</Type /Page\r\n/Parent " + num(parent) + " 0 R\r\n/Resources " + num(resources)
        + " 0 R\r\n/Contents [" + num(contents) + " 0 R]\r\n/MediaBox [0 0 " + num(pointWidth) + " " + num(pointHeight)
        + "]\r\n>>\r\nendobj\r\n");
}

// The resource name is built from the image's object number: image 7 is listed as /Im7. The
// content stream must be made with the same number or it will not find its image.
void TPdfDocumentWriter::writeResources(int number, int image, int font)
{
    beginObject(number);
    const QByteArray fonts
        = font > 0 ? "<< " + QByteArray(pdftext::kFontResource) + " " + num(font) + " 0 R >>" : "<< >>";
    put(num(number) + " 0 obj\r\n<< /XObject << /Im" + num(image) + " " + num(image) + " 0 R >>\r\n/Font " + fonts
        + "\r\n>>\r\nendobj\r\n");
}

// Paints with pageContent, so it suits images that have colours of their own, not stencil masks.
void TPdfDocumentWriter::writeContents(int number, int image, int pointWidth, int pointHeight, const QByteArray &text)
{
    writeContentStream(number, pageContent(image, pointWidth, pointHeight) + text);
}

void TPdfDocumentWriter::writeContentStream(int number, const QByteArray &content)
{
    if (m_hash) {
        // Archival documents are the ones mailed: their text layers are compressed.
        writeStream(number, "/Filter /FlateDecode\r\n", pdftext::deflate(content));
        return;
    }
    // /Length counts the content alone; the CR LF before endstream is not part of it.
    beginObject(number);
    put(num(number) + " 0 obj\r\n<</Length " + num(content.size()) + "\r\n>>\r\nstream\r\n" + content
        + "\r\nendstream\r\nendobj\r\n");
}

void TPdfDocumentWriter::writeImage(
    int number, int pixelWidth, int pixelHeight, bool grey, const char *data, qint64 size)
{
    beginObject(number);
    put(num(number) + " 0 obj\r\n" + imageDictionary(number, pixelWidth, pixelHeight, grey, size) + "\r\nstream\r\n");
    // The image data goes out as a block of its own, which avoids copying it into a string with
    // the dictionary.
    put(data, size);
    put("\r\nendstream\r\nendobj\r\n");
}

void TPdfDocumentWriter::writeImage(int number, const TPdfEncodedPage &page)
{
    beginObject(number);
    put(num(number) + " 0 obj\r\n" + imageDictionary(number, page) + "\r\nstream\r\n");
    // For a bilevel page the `jpeg` member holds the group 4 data, and the dictionary written
    // above names the matching filter.
    put(page.jpeg.constData(), page.jpeg.size());
    put("\r\nendstream\r\nendobj\r\n");
}

// /Length is appended straight after `dictionaryEntries`, so these must end with a line end. It is
// the size as stored, after any compression, so callers pass data already packed.
void TPdfDocumentWriter::writeStream(int number, const QByteArray &dictionaryEntries, const QByteArray &data)
{
    beginObject(number);
    put(num(number) + " 0 obj\r\n<<" + dictionaryEntries + "/Length " + num(data.size()) + "\r\n>>\r\nstream\r\n");
    put(data);
    put("\r\nendstream\r\nendobj\r\n");
}

// Takes five consecutive numbers, 10 to 14 when `first` is 10, all of which the object count must
// include. The Type0 font leads to the descendant font, that one to the descriptor, and the
// descriptor to the font program.
void TPdfDocumentWriter::writeTextFont(int first)
{
    const int descendant = first + 1, descriptor = first + 2, program = first + 3, toUnicode = first + 4;
    beginObject(first);
    put(num(first)
        + " 0 obj\r\n<</Type /Font\r\n/Subtype /Type0\r\n/BaseFont /GlyphLessFont\r\n/Encoding /Identity-H\r\n"
          "/DescendantFonts ["
        + num(descendant) + " 0 R]\r\n/ToUnicode " + num(toUnicode) + " 0 R\r\n>>\r\nendobj\r\n");
    // There is no /W array, so the default width /DW applies to every glyph.
    beginObject(descendant);
    put(num(descendant)
        + " 0 obj\r\n<</Type /Font\r\n/Subtype /CIDFontType2\r\n/BaseFont /GlyphLessFont\r\n"
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\r\n/FontDescriptor "
        + num(descriptor) + " 0 R\r\n/DW " + num(pdftext::kGlyphWidth)
        + "\r\n/CIDToGIDMap /Identity\r\n>>\r\nendobj\r\n");
    beginObject(descriptor);
    put(num(descriptor) + " 0 obj\r\n<</Type /FontDescriptor\r\n/FontName /GlyphLessFont\r\n/Flags 5\r\n/FontBBox [0 0 "
        + num(pdftext::kGlyphWidth)
        + " 1000]\r\n/ItalicAngle 0\r\n/Ascent 1000\r\n/Descent 0\r\n/CapHeight 1000\r\n/StemV 80\r\n/FontFile2 "
        + num(program) + " 0 R\r\n>>\r\nendobj\r\n");
    const QByteArray &font = pdftext::glyphlessFont();
    static const QByteArray packedFont = pdftext::deflate(font);
    static const QByteArray packedCMap = pdftext::deflate(pdftext::identityToUnicode());
    // /Length1 is the size of the font before compression, while the /Length that writeStream adds
    // is the packed size.
    writeStream(program, "/Length1 " + num(font.size()) + "\r\n/Filter /FlateDecode\r\n", packedFont);
    writeStream(toUnicode, "/Filter /FlateDecode\r\n", packedCMap);
}

// An image fills the unit square, so the matrix scales it to the page: 595 0 0 842 covers 595 by
// 842 points. q and Q confine that scaling, so text operators appended afterwards start from plain
// page coordinates.
QByteArray TPdfDocumentWriter::pageContent(int image, int pointWidth, int pointHeight)
{
    return "q\r\n1 0 0 1 0 0 cm\r\n" + num(pointWidth) + " 0 0 " + num(pointHeight) + " 0 0 cm\r\n/Im" + num(image)
        + " Do\r\nQ\r\n";
}

// A stencil mask has no colour of its own and takes the current fill colour, set to black here and
// restored by Q.
QByteArray TPdfDocumentWriter::stencilContent(int image, int pointWidth, int pointHeight)
{
    return "q\r\n0 g\r\n" + num(pointWidth) + " 0 0 " + num(pointHeight) + " 0 0 cm\r\n/Im" + num(image)
        + " Do\r\nQ\r\n";
}

QByteArray TPdfDocumentWriter::imageDictionary(int number, int pixelWidth, int pixelHeight, bool grey, qint64 size)
{
    return imageDictionary(number, pixelWidth, pixelHeight, QByteArray(grey ? "/DeviceGray" : "/DeviceRGB"), size);
}

QByteArray TPdfDocumentWriter::imageDictionary(int number, const TPdfEncodedPage &page)
{
    // Tested first, so the grey and CMYK flags do not matter for a bilevel page. /Columns has to
    // be given, because the filter assumes 1728 without it and would break the rows in the wrong
    // places.
    if (page.bilevel)
        return "<</Type /XObject\r\n/Subtype /Image\r\n/Name /Im" + num(number) + "\r\n/Width " + num(page.pixelWidth)
            + "\r\n/Height " + num(page.pixelHeight) + "\r\n/ImageMask true\r\n/BitsPerComponent 1\r\n/Length "
            + num(page.jpeg.size()) + "\r\n/Filter /CCITTFaxDecode\r\n/DecodeParms << /K -1 /Columns "
            + num(page.pixelWidth) + " /Rows " + num(page.pixelHeight) + " /BlackIs1 false >>\r\n>>";
    if (!page.cmyk)
        return imageDictionary(number, page.pixelWidth, page.pixelHeight, page.grey, page.jpeg.size());
    return imageDictionary(number, page.pixelWidth, page.pixelHeight,
        QByteArray(page.invertedCmyk ? "/DeviceCMYK\r\n/Decode [1 0 1 0 1 0 1 0]" : "/DeviceCMYK"), page.jpeg.size());
}

// `colorSpace` is inserted as it stands, which lets the CMYK case add its /Decode entry behind the
// name. Depth and filter are fixed, so this form is for JPEG data with 8 bits per component.
QByteArray TPdfDocumentWriter::imageDictionary(
    int number, int pixelWidth, int pixelHeight, const QByteArray &colorSpace, qint64 size)
{
    return "<</Type /XObject\r\n/Subtype /Image\r\n/Name /Im" + num(number) + "\r\n/Width " + num(pixelWidth)
        + "\r\n/Height " + num(pixelHeight) + "\r\n/BitsPerComponent 8\r\n/ColorSpace " + colorSpace + "\r\n/Length "
        + num(size) + "\r\n/Filter /DCTDecode\r\n>>";
}

void TPdfDocumentWriter::writeCatalog(int number, int pages)
{
    beginObject(number);
    put(num(number) + " 0 obj\r\n<</Type /Catalog\r\n/Pages " + num(pages)
        + " 0 R\r\n/PageLayout /SinglePage\r\n/PageMode /UseNone\r\n>>\r\nendobj\r\n");
}

// The objects refer to each other by number, so the five numbers must be those used in the page
// tree and the font. Their file order need not follow the numbering.
void TPdfDocumentWriter::writePageObjects(
    int page, int parent, int contents, int resources, int image, const TPdfEncodedPage &encoded, int font)
{
    const QByteArray text = font > 0 ? pdftext::content(encoded.words, encoded.pixelWidth, encoded.pixelHeight,
                                encoded.pointWidth, encoded.pointHeight)
                                     : QByteArray();
    writePage(page, parent, resources, contents, encoded.pointWidth, encoded.pointHeight);
    // A page whose text layer came out empty does not list the font, even if the document has one.
    writeResources(resources, image, text.isEmpty() ? 0 : font);
    // Has to make the same choice as imageDictionary: a mask is painted with the fill colour,
    // other images with their own.
    writeContentStream(contents,
        (encoded.bilevel ? stencilContent(image, encoded.pointWidth, encoded.pointHeight)
                         : pageContent(image, encoded.pointWidth, encoded.pointHeight))
            + text);
    writeImage(image, encoded);
}

void TPdfDocumentWriter::writeXrefAndTrailer(int root, int info)
{
    writeXref({}, root, info);
}

void TPdfDocumentWriter::writeArchiveXrefAndTrailer(int root, int info)
{
    // Only writeArchiveHeader creates the hash; without it there is no digest to make an
    // identifier from.
    if (!m_hash)
        throw EPdfError(QStringLiteral("The archival document was begun without its header"));
    // Taken before the table is written, because the trailer contains the digest and so cannot be
    // part of it.
    const QByteArray id = "<" + m_hash->result().toHex().toUpper() + ">";
    writeXref("/ID [" + id + " " + id + "]\r\n", root, info);
}

void TPdfDocumentWriter::writeXref(const QByteArray &trailerExtra, int root, int info)
{
    // Read before anything of the table is put, so this is the offset of the word xref that
    // startxref must give.
    const qint64 xref = m_written;
    const int size = int(m_offsets.size());
    QByteArray t;
    t.reserve(64 + 20 * size);
    t += "xref\r\n0 " + num(size) + "\r\n0000000000 65535 f\r\n";
    char line[32];
    for (int i = 1; i < size; ++i) {
        // A reserved number that was never written stops the document here. The table is still
        // only in memory, so none of it has reached the device.
        if (m_offsets[i] < 0)
            throw EPdfError(QStringLiteral("Object %1 was never written").arg(i));
        // Each entry has to be exactly 20 bytes, since readers compute its place from the object
        // number. Offset 1234 gives 0000001234 00000 n and CR LF.
        std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(m_offsets[i]));
        t += line;
    }
    t += "trailer\r\n<<\r\n/Size " + num(size) + "\r\n/Root " + num(root) + " 0 R\r\n/Info " + num(info) + " 0 R\r\n"
        + trailerExtra + ">>\r\nstartxref\r\n" + num(xref) + "\r\n%%EOF\r\n";
    put(t);
}

#include "core/pdf/pdf_document_writer.h"

#include "core/pdf/pdf_error.h"

namespace {

const QByteArray kCrLf("\r\n");

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

} // namespace

TPdfDocumentWriter::TPdfDocumentWriter(QIODevice &out, int objectCount)
    : m_out(out)
    , m_base(out.pos())
    , m_offsets(objectCount, -1)
{
}

void TPdfDocumentWriter::put(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_out.write(data + done, size - done);
        if (n <= 0) {
            const QString reason = m_out.errorString();
            throw EPdfError(QStringLiteral("Stream write error: %1").arg(reason));
        }
        done += n;
    }
    m_written += size;
}

void TPdfDocumentWriter::put(const QByteArray &bytes)
{
    put(bytes.constData(), bytes.size());
}

void TPdfDocumentWriter::beginObject(int number)
{
    if (number <= 0 || number >= m_offsets.size())
        throw EPdfError(QStringLiteral("Object number %1 out of range").arg(number));
    m_offsets[number] = m_written;
}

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
    static const char header[] = { '%', 'P', 'D', 'F', '-', '1', '.', '3', '\xFF', '\xFE', '\xFD', '\r', '\n' };
    put(header, sizeof header);
}

void TPdfDocumentWriter::writeInfo(int number, const QDateTime &creation)
{
    beginObject(number);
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

void TPdfDocumentWriter::writeResources(int number, int image)
{
    beginObject(number);
    put(num(number) + " 0 obj\r\n<< /XObject << /Im" + num(image) + " " + num(image)
        + " 0 R >>\r\n/Font << >>\r\n>>\r\nendobj\r\n");
}

void TPdfDocumentWriter::writeContents(int number, int image, int pointWidth, int pointHeight)
{
    beginObject(number);
    const QByteArray content = pageContent(image, pointWidth, pointHeight);
    put(num(number) + " 0 obj\r\n<</Length " + num(content.size()) + "\r\n>>\r\nstream\r\n" + content
        + "\r\nendstream\r\nendobj\r\n");
}

void TPdfDocumentWriter::writeImage(
    int number, int pixelWidth, int pixelHeight, bool grey, const char *data, qint64 size)
{
    beginObject(number);
    put(num(number) + " 0 obj\r\n" + imageDictionary(number, pixelWidth, pixelHeight, grey, size) + "\r\nstream\r\n");
    put(data, size);
    put("\r\nendstream\r\nendobj\r\n");
}

QByteArray TPdfDocumentWriter::pageContent(int image, int pointWidth, int pointHeight)
{
    return "q\r\n1 0 0 1 0 0 cm\r\n" + num(pointWidth) + " 0 0 " + num(pointHeight) + " 0 0 cm\r\n/Im" + num(image)
        + " Do\r\nQ\r\n";
}

QByteArray TPdfDocumentWriter::imageDictionary(int number, int pixelWidth, int pixelHeight, bool grey, qint64 size)
{
    return "<</Type /XObject\r\n/Subtype /Image\r\n/Name /Im" + num(number) + "\r\n/Width " + num(pixelWidth)
        + "\r\n/Height " + num(pixelHeight) + "\r\n/BitsPerComponent 8\r\n/ColorSpace "
        + (grey ? "/DeviceGray" : "/DeviceRGB") + "\r\n/Length " + num(size) + "\r\n/Filter /DCTDecode\r\n>>";
}

void TPdfDocumentWriter::writeCatalog(int number, int pages)
{
    beginObject(number);
    put(num(number) + " 0 obj\r\n<</Type /Catalog\r\n/Pages " + num(pages)
        + " 0 R\r\n/PageLayout /SinglePage\r\n/PageMode /UseNone\r\n>>\r\nendobj\r\n");
}

void TPdfDocumentWriter::writePageObjects(
    int page, int parent, int contents, int resources, int image, const TPdfEncodedPage &encoded)
{
    writePage(page, parent, resources, contents, encoded.pointWidth, encoded.pointHeight);
    writeResources(resources, image);
    writeContents(contents, image, encoded.pointWidth, encoded.pointHeight);
    writeImage(
        image, encoded.pixelWidth, encoded.pixelHeight, encoded.grey, encoded.jpeg.constData(), encoded.jpeg.size());
}

void TPdfDocumentWriter::writeXrefAndTrailer(int root, int info)
{
    const qint64 xref = m_written;
    const int size = int(m_offsets.size());
    QByteArray t;
    t.reserve(64 + 20 * size);
    t += "xref\r\n0 " + num(size) + "\r\n0000000000 65535 f\r\n";
    char line[32];
    for (int i = 1; i < size; ++i) {
        if (m_offsets[i] < 0)
            throw EPdfError(QStringLiteral("Object %1 was never written").arg(i));
        std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(m_offsets[i]));
        t += line;
    }
    t += "trailer\r\n<<\r\n/Size " + num(size) + "\r\n/Root " + num(root) + " 0 R\r\n/Info " + num(info)
        + " 0 R\r\n>>\r\nstartxref\r\n" + num(xref) + "\r\n%%EOF\r\n";
    put(t);
}

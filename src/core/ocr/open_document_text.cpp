/*
 * Builds an OpenDocument text file from plain text and saves it. The text is cut into lines, each
 * line becomes an escaped XML paragraph, and the resulting content goes with a media type and a
 * manifest into a ZIP archive assembled in memory. The archive grows in two buffers side by side,
 * entries and directory, which are joined once all entries are in. Saving goes through a temporary
 * file, so a failed write leaves an existing document as it was.
 */
#include "core/ocr/open_document_text.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <zlib.h>

namespace {

// ZIP numbers are stored low byte first whatever the machine: 0x1234 is written as 34 12.
void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

// The low half goes first, so the signature 0x04034b50 comes out as the bytes 50 4b 03 04, which
// begin with "PK".
void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

// A ZIP archive whose entries are stored, not compressed (as the "mimetype" entry must be).
class StoredZip
{
public:
    // Writes each entry twice: header and data into the body, and a matching record into the
    // directory. The CRC, sizes and name must agree in both. Sizes and offsets are 32-bit fields
    // and name lengths 16-bit, so the archive has to stay below 4 GB.
    void add(const QByteArray &name, const QByteArray &data)
    {
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        // Taken before anything is appended, since the directory must point at the start of this
        // entry's local header.
        const quint32 offset = quint32(m_body.size());
        // Local header: version 1.0, no flags, stored, fixed time 1980-01-01.
        put32(m_body, 0x04034b50);
        put16(m_body, 10);
        put16(m_body, 0);
        put16(m_body, 0);
        put16(m_body, 0);
        // A ZIP date holds the day in bits 0 to 4, the month in bits 5 to 8 and the years since
        // 1980 above: 0x21 is 1 * 32 + 1, day 1 of month 1.
        put16(m_body, 0x21);
        put32(m_body, crc);
        // Compressed size, then plain size; they are equal because the data is stored as it is.
        put32(m_body, quint32(data.size()));
        put32(m_body, quint32(data.size()));
        put16(m_body, quint16(name.size()));
        put16(m_body, 0);
        m_body.append(name).append(data);

        put32(m_directory, 0x02014b50);
        put16(m_directory, 20);
        put16(m_directory, 10);
        put16(m_directory, 0);
        put16(m_directory, 0);
        put16(m_directory, 0);
        put16(m_directory, 0x21);
        put32(m_directory, crc);
        put32(m_directory, quint32(data.size()));
        put32(m_directory, quint32(data.size()));
        put16(m_directory, quint16(name.size()));
        put16(m_directory, 0);
        put16(m_directory, 0);
        put16(m_directory, 0);
        put16(m_directory, 0);
        put32(m_directory, 0);
        put32(m_directory, offset);
        m_directory.append(name);
        ++m_count;
    }

    // Works on a copy of the body, so the object itself is not changed. The directory follows the
    // last entry directly, which is why the size of the body serves as the directory's offset in
    // the end record.
    QByteArray finish() const
    {
        QByteArray out = m_body;
        out.append(m_directory);
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, quint16(m_count));
        put16(out, quint16(m_count));
        put32(out, quint32(m_directory.size()));
        put32(out, quint32(m_body.size()));
        put16(out, 0);
        return out;
    }

private:
    QByteArray m_body, m_directory;
    int m_count = 0;
};

QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        // Surrogates pass this test one by one, so characters beyond the 16-bit range stay whole.
        // Tabs never get here, because paragraph() turns them into elements first.
        default:
            // XML cannot carry the other control characters.
            if (c.unicode() >= 0x20 && c.unicode() != 0xfffe && c.unicode() != 0xffff)
                out += c;
        }
    }
    return out;
}

// One paragraph. A single blank between two other characters stays literal; any other run of
// blanks is written as <text:s/> so the word processor does not collapse or drop it.
QString paragraph(const QString &line)
{
    QString out = QStringLiteral("<text:p>");
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\t')) {
            out += QStringLiteral("<text:tab/>");
            ++i;
        } else if (c == QLatin1Char(' ')) {
            int j = i;
            while (j < n && line.at(j) == QLatin1Char(' '))
                ++j;
            const int run = j - i;
            // Blanks at either end of the line or next to a tab do not count as between. "a b"
            // keeps its blank, "a  b" gets an element with a count of 2, and " a" one with a count
            // of 1.
            const bool between
                = i > 0 && j < n && line.at(i - 1) != QLatin1Char('\t') && line.at(j) != QLatin1Char('\t');
            if (run == 1 && between)
                out += QLatin1Char(' ');
            else
                out += QStringLiteral("<text:s text:c=\"%1\"/>").arg(run);
            i = j;
        } else {
            int j = i;
            while (j < n && line.at(j) != QLatin1Char(' ') && line.at(j) != QLatin1Char('\t'))
                ++j;
            out += escaped(QStringView(line).mid(i, j - i));
            i = j;
        }
    }
    out += QStringLiteral("</text:p>");
    return out;
}

} // namespace

QByteArray MakeOpenDocumentText(const QString &text, bool asTemplate)
{
    // "\r\n" has to come before "\r" in the pattern, otherwise a Windows line end would count as
    // two breaks.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    // A final line break ends the last line instead of opening a new one: "a\nb\n" gives two
    // paragraphs. Only one empty line is dropped, and an empty text still gives one empty
    // paragraph.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();

    QString body;
    for (const QString &line : lines)
        body += paragraph(line);

    const QByteArray mime = asTemplate ? QByteArrayLiteral("application/vnd.oasis.opendocument.text-template")
                                       : QByteArrayLiteral("application/vnd.oasis.opendocument.text");
    const QByteArray content = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                 "<office:document-content "
                                                 "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                                 "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                                                 "office:version=\"1.2\"><office:body><office:text>")
        + body.toUtf8() + QByteArrayLiteral("</office:text></office:body></office:document-content>\n");
    const QByteArray manifest
        = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<manifest:manifest "
                            "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                            "manifest:version=\"1.2\">\n"
                            " <manifest:file-entry manifest:full-path=\"/\" "
                            "manifest:version=\"1.2\" manifest:media-type=\"")
        + mime
        + QByteArrayLiteral("\"/>\n"
                            " <manifest:file-entry manifest:full-path=\"content.xml\" "
                            "manifest:media-type=\"text/xml\"/>\n"
                            "</manifest:manifest>\n");

    StoredZip zip;
    // The format wants "mimetype" as the first entry, uncompressed, so that the type can be read
    // at a fixed place near the start of the file.
    zip.add(QByteArrayLiteral("mimetype"), mime);
    zip.add(QByteArrayLiteral("META-INF/manifest.xml"), manifest);
    zip.add(QByteArrayLiteral("content.xml"), content);
    return zip.finish();
}

Outcome WriteOpenDocumentText(const QString &path, const QString &text, bool asTemplate)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(FailureKind::AccessDenied,
            QStringLiteral("Impossible de créer le fichier « %1 » : %2").arg(path, file.errorString()));
    // The result of write needs no test here: QSaveFile remembers a write error, and commit() then
    // fails and leaves the target file untouched.
    file.write(MakeOpenDocumentText(text, asTemplate));
    if (!file.commit())
        return fail(FailureKind::WriteFailed,
            QStringLiteral("Impossible d'écrire le fichier « %1 » : %2").arg(path, file.errorString()));
    return Done {};
}

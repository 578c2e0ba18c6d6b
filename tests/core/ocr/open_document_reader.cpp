/*
 * Reads text back out of an OpenDocument file so that tests can check what was written. It walks
 * the ZIP entries from the start of the bytes to find content.xml, then streams through the XML
 * and collects paragraphs and headings as lines.
 */
#include "open_document_reader.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace {

// Reads n bytes at the given offset as a little-endian number, highest byte first: 50 4B 03 04
// gives 0x04034b50.
quint32 le(const QByteArray &b, qsizetype at, int n)
{
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

} // namespace

QString ReadOpenDocumentParagraphs(const QByteArray &file, QString *error)
{
    QByteArray content;
    // Each entry starts with a fixed 30-byte local header bearing this signature. The central
    // directory after the last entry has another one, which ends the loop.
    for (qsizetype at = 0; at + 30 <= file.size() && le(file, at, 4) == 0x04034b50;) {
        const quint32 method = le(file, at + 8, 2);
        const quint32 size = le(file, at + 18, 4);
        const quint32 nameLength = le(file, at + 26, 2), extra = le(file, at + 28, 2);
        const QByteArray name = file.mid(at + 30, nameLength);
        const qsizetype data = at + 30 + nameLength + extra;
        if (name == "content.xml") {
            if (method != 0) {
                *error = QStringLiteral("content.xml is compressed");
                return QString();
            }
            content = file.mid(data, size);
        }
        // The entry's data are skipped by their stored size, which leads to the next header.
        at = data + size;
    }
    if (content.isEmpty()) {
        *error = QStringLiteral("no content.xml");
        return QString();
    }
    QXmlStreamReader xml(content);
    QStringList paragraphs;
    QString current;
    bool inParagraph = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // name() leaves out the namespace prefix, so text:p is compared as "p"; the attribute
            // below is looked up with its prefix.
            const QStringView name = xml.name();
            if (name == QLatin1String("p") || name == QLatin1String("h")) {
                inParagraph = true;
                current.clear();
            } else if (name == QLatin1String("s")) {
                const QString count = xml.attributes().value(QStringLiteral("text:c")).toString();
                // Without a count the element stands for a single blank.
                current += QString(count.isEmpty() ? 1 : count.toInt(), QLatin1Char(' '));
            } else if (name == QLatin1String("tab")) {
                current += QLatin1Char('\t');
            } else if (name == QLatin1String("line-break")) {
                current += QStringLiteral("\r\n");
            }
        } else if (xml.isEndElement() && (xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h"))) {
            paragraphs << current;
            inParagraph = false;
        } else if (xml.isCharacters() && inParagraph) {
            // Character data between paragraphs, such as indentation, are not part of the text.
            current += xml.text();
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return QString();
    }
    return paragraphs.join(QStringLiteral("\r\n"));
}

/*
 * Builds the texts and bytes with which an archival PDF describes itself: dates, text strings, the
 * XMP packet and the colour profile. Both date forms take their offset from offsetParts, so the
 * same time yields the same offset in each. Titles need a different escaping in each place:
 * textString follows PDF string syntax, xmlEscaped that of XML. The functions keep no state apart
 * from the profile, which is set up once.
 */
#include "core/pdf/pdf_archive_metadata.h"

#include <QTimeZone>

namespace pdfarchive {
namespace {

// The offset from UTC as "+hh", "mm" (sign included in the hours).
std::pair<QString, QString> offsetParts(const QDateTime &time)
{
    // The sign is taken from the whole offset and the division done on its absolute value. For
    // -1800 seconds that gives "-00" and "30"; dividing the signed value into hours would lose the
    // minus.
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    const QString hours = QStringLiteral("%1%2").arg(offset < 0 ? '-' : '+').arg(minutes / 60, 2, 10, QLatin1Char('0'));
    return { hours, QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')) };
}

QString xmlEscaped(const QString &text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    // XML 1.0 forbids most control characters even as references.
    for (QChar &c : out) {
        // Replaced one for one with U+FFFD, because a single forbidden character would make the
        // whole packet malformed XML.
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = QChar(0xFFFD);
    }
    return out;
}

const unsigned char kSrgbProfileBytes[] = {
#include "srgb_profile_bytes.inc"
};

} // namespace

QByteArray pdfDate(const QDateTime &time)
{
    const auto [hours, minutes] = offsetParts(time);
    return "D:" + time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + hours.toLatin1() + "'"
        + minutes.toLatin1() + "'";
}

QString xmpDate(const QDateTime &time)
{
    const auto [hours, minutes] = offsetParts(time);
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + hours + QLatin1Char(':') + minutes;
}

QByteArray textString(const QString &text)
{
    bool ascii = true;
    // One character outside 0x20..0x7E, a tab or line break included, sends the whole text to the
    // hex form. An empty text stays ASCII and gives "()".
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) {
        QByteArray out = "(";
        for (char c : text.toLatin1()) {
            // Parentheses delimit a literal string and the backslash escapes, so each gets a
            // backslash: a(b becomes (a\(b).
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + ")";
    }
    static const char digits[] = "0123456789ABCDEF";
    // Each UTF-16 unit becomes four hex digits, highest first, so "é" (0x00E9) gives <FEFF00E9>. A
    // character beyond 0xFFFF goes out as its two surrogates, which is what UTF-16BE expects.
    QByteArray out = "<FEFF";
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(unit >> shift) & 0xF];
    }
    return out + ">";
}

QByteArray xmpPacket(const TPdfArchiveDescription &description)
{
    const QString date = xmpDate(description.creation);
    // All the values go into one arg call, which fills the places in a single pass: a title
    // containing "%2" stays as typed. Only the title is escaped, so the creator and producer
    // constants must stay free of XML markup.
    const QString xml
        = QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                         "  <rdf:Description rdf:about=\"\"\n"
                         "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
                         "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
                         "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
                         "    xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
                         "   <dc:format>application/pdf</dc:format>\n"
                         "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
                         "   <xmp:CreatorTool>%2</xmp:CreatorTool>\n"
                         "   <xmp:CreateDate>%3</xmp:CreateDate>\n"
                         "   <xmp:ModifyDate>%3</xmp:ModifyDate>\n"
                         "   <xmp:MetadataDate>%3</xmp:MetadataDate>\n"
                         "   <pdf:Producer>%4</pdf:Producer>\n"
                         "   <pdfaid:part>2</pdfaid:part>\n"
                         "   <pdfaid:conformance>B</pdfaid:conformance>\n"
                         "  </rdf:Description>\n"
                         " </rdf:RDF>\n"
                         "</x:xmpmeta>\n"
                         "<?xpacket end=\"w\"?>")
              .arg(xmlEscaped(description.title), QLatin1String(kCreator), date, QLatin1String(kProducer));
    return xml.toUtf8();
}

const QByteArray &srgbProfile()
{
    // fromRawData copies nothing; the array has static storage, so the pointer stays valid for as
    // long as the program runs.
    static const QByteArray profile = QByteArray::fromRawData(
        reinterpret_cast<const char *>(kSrgbProfileBytes), qsizetype(sizeof kSrgbProfileBytes));
    return profile;
}

} // namespace pdfarchive

#pragma once

// What an archival PDF document says about itself: the document information and the XMP
// metadata stream that repeats it, and the sRGB profile of its output intent.

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The description of an archival document.
struct TPdfArchiveDescription {
    QString title;
    QDateTime creation; // also the modification date: the document is written once
};

namespace pdfarchive {

// The text the documents give as their creator and producer.
inline constexpr char kCreator[] = "TPdfGraphic";
inline constexpr char kProducer[] = "Envision Image Library";

// A date as the document information writes it: "D:YYYYMMDDHHmmSS+HH'mm'" in the time's own offset
// from UTC.
QByteArray pdfDate(const QDateTime &time);

// The same date as XMP writes it: "YYYY-MM-DDThh:mm:ss+hh:mm".
QString xmpDate(const QDateTime &time);

// A PDF text string object: a literal string when `text` is printable ASCII, otherwise UTF-16BE
// with its byte order mark, as a hex string.
QByteArray textString(const QString &text);

// The XMP packet (UTF-8, unfiltered) of the document: its title, creator tool, producer, creation,
// modification and metadata dates, and its conformance to the second archival PDF level B.
QByteArray xmpPacket(const TPdfArchiveDescription &description);

// The ICC profile of the sRGB colour space (three components), as the output intent carries it.
const QByteArray &srgbProfile();

// The identifier the output intent gives to the profile's condition.
inline constexpr char kOutputCondition[] = "sRGB IEC61966-2.1";

} // namespace pdfarchive

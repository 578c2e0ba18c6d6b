#pragma once

#include <QByteArray>
#include <QString>

// The paragraphs of an OpenDocument text file's "content.xml" (entries stored, as our writer
// makes them), joined by CR LF; blank runs, tabs and line breaks read back as characters.
// Empty with `error` set when the archive or the XML cannot be read.
QString ReadOpenDocumentParagraphs(const QByteArray &file, QString *error);

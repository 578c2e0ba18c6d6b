#pragma once

#include "core/pdf/pdf_page_encoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>

// Writes the objects of an image-only PDF 1.3 document in the fixed layout of this program's
// files: CR LF line ends, "<<" directly followed by the first entry, offsets counted from the
// document's first byte (the stream position when the writer was made), and a cross-reference
// table of 20-byte lines. Errors while writing throw EPdfError.
class TPdfDocumentWriter
{
public:
    // `objectCount` is the trailer's /Size (entry 0 included).
    TPdfDocumentWriter(QIODevice &out, int objectCount);

    void writeHeader();
    void writeInfo(int number, const QDateTime &creation);
    void writePageTree(int number, const QList<int> &kids);
    void writePage(int number, int parent, int resources, int contents, int pointWidth, int pointHeight);
    // `font` (when not 0) is the object of the text layer's font, listed as /FTxt.
    void writeResources(int number, int image, int font = 0);
    // `text` (text-layer operators) follows the image painting when not empty.
    void writeContents(int number, int image, int pointWidth, int pointHeight, const QByteArray &text = {});
    // The image dictionary and its stream; `data` is the JPEG bytes (DCTDecode).
    void writeImage(int number, int pixelWidth, int pixelHeight, bool grey, const char *data, qint64 size);
    // The same for an encoded page of any colour space (grey, RGB, CMYK).
    void writeImage(int number, const TPdfEncodedPage &page);
    // The text layer's font: pdftext::kFontObjectCount objects numbered from `first`, the Type0
    // font (the one pages refer to) first.
    void writeTextFont(int first);
    void writeCatalog(int number, int pages);
    void writeXrefAndTrailer(int root, int info);

    // Writes the four objects of one page (page, resources, contents, image) in that order. A page
    // with recognised words gets their invisible text layer when `font` (see writeTextFont) is not 0.
    void writePageObjects(
        int page, int parent, int contents, int resources, int image, const TPdfEncodedPage &encoded, int font = 0);

    // The content stream that paints image /Im<image> over a page of that size, and the dictionary
    // of a JPEG image object: the texts every page of this program is written with.
    static QByteArray pageContent(int image, int pointWidth, int pointHeight);
    static QByteArray imageDictionary(int number, int pixelWidth, int pixelHeight, bool grey, qint64 size);
    // The same for an encoded page: CMYK pages get /DeviceCMYK, and a /Decode array that inverts
    // the samples when the JPEG holds them inverted.
    static QByteArray imageDictionary(int number, const TPdfEncodedPage &page);

    // Escapes a PDF literal string: CR becomes "\r"; "(", ")" and "\" get a backslash.
    static QByteArray escapeString(const QByteArray &text);

private:
    static QByteArray imageDictionary(
        int number, int pixelWidth, int pixelHeight, const QByteArray &colorSpace, qint64 size);
    void writeStream(int number, const QByteArray &dictionaryEntries, const QByteArray &data);
    void beginObject(int number);
    void put(const QByteArray &bytes);
    void put(const char *data, qint64 size);

    QIODevice &m_out;
    qint64 m_base = 0;
    qint64 m_written = 0;
    QList<qint64> m_offsets; // by object number; -1 until written
};

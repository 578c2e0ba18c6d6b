#pragma once

#include "core/pdf/pdf_archive_metadata.h"
#include "core/pdf/pdf_page_encoder.h"

#include <QCryptographicHash>

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>

#include <memory>

// Writes the objects of an image-only PDF 1.3 document in the fixed layout of this program's
// files: CR LF line ends, "<<" directly followed by the first entry, offsets counted from the
// document's first byte (the stream position when the writer was made), and a cross-reference
// table of 20-byte lines. Errors while writing throw EPdfError.
//
// The archival documents (the searchable ones) use the same objects with a PDF 1.7 header whose
// second line is a binary comment, document information that repeats their XMP metadata stream,
// an sRGB output intent and a trailer with a document identifier.
class TPdfDocumentWriter
{
public:
    // `objectCount` is the trailer's /Size (entry 0 included).
    TPdfDocumentWriter(QIODevice &out, int objectCount);

    void writeHeader();
    // "%PDF-1.7" and a comment line of four bytes above 127. From here on the bytes written are
    // hashed for the document identifier.
    void writeArchiveHeader();
    // /Title, /Creator, /Producer, /CreationDate and /ModDate, each as the XMP packet gives it.
    void writeArchiveInfo(int number, const TPdfArchiveDescription &description);
    // The unfiltered XML metadata stream of the catalog.
    void writeMetadata(int number, const QByteArray &xmp);
    // The sRGB ICC profile stream (/N 3) the output intent refers to.
    void writeOutputProfile(int number);
    // The catalog of an archival document: its metadata, its sRGB output intent and French as the
    // language of its text.
    void writeArchiveCatalog(int number, int pages, int metadata, int profile);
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
    // The same with an /ID of two equal strings, the MD5 digest of every byte written before the
    // cross-reference table (see writeArchiveHeader).
    void writeArchiveXrefAndTrailer(int root, int info);

    // Writes the four objects of one page (page, resources, contents, image) in that order. A page
    // with recognised words gets their invisible text layer when `font` (see writeTextFont) is not 0.
    void writePageObjects(
        int page, int parent, int contents, int resources, int image, const TPdfEncodedPage &encoded, int font = 0);

    // The content stream that paints image /Im<image> over a page of that size, and the dictionary
    // of a JPEG image object: the texts every page of this program is written with.
    static QByteArray pageContent(int image, int pointWidth, int pointHeight);
    static QByteArray imageDictionary(int number, int pixelWidth, int pixelHeight, bool grey, qint64 size);
    // The content stream of a bilevel page: image /Im<image>, a stencil mask, painted in black
    // over the white page.
    static QByteArray stencilContent(int image, int pointWidth, int pointHeight);
    // The same for an encoded page: CMYK pages get /DeviceCMYK, and a /Decode array that inverts
    // the samples when the JPEG holds them inverted. A bilevel page is a stencil mask
    // (/ImageMask) in /CCITTFaxDecode (group 4, /K -1, black pixels 0, so they are the ones
    // painted): viewers draw a mask pixel for pixel, where they smooth a 1-bit grey image.
    static QByteArray imageDictionary(int number, const TPdfEncodedPage &page);

    // Escapes a PDF literal string: CR becomes "\r"; "(", ")" and "\" get a backslash.
    static QByteArray escapeString(const QByteArray &text);

private:
    static QByteArray imageDictionary(
        int number, int pixelWidth, int pixelHeight, const QByteArray &colorSpace, qint64 size);
    void writeStream(int number, const QByteArray &dictionaryEntries, const QByteArray &data);
    void writeContentStream(int number, const QByteArray &content);
    void writeXref(const QByteArray &trailerExtra, int root, int info);
    void beginObject(int number);
    void put(const QByteArray &bytes);
    void put(const char *data, qint64 size);

    QIODevice &m_out;
    qint64 m_base = 0;
    qint64 m_written = 0;
    QList<qint64> m_offsets; // by object number; -1 until written
    std::unique_ptr<QCryptographicHash> m_hash; // of the bytes written, for archival documents
};

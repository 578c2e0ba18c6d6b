#pragma once

#include "core/pdf/pdf_object.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <utility>
#include <vector>

// One entry of a cross-reference section. An object kept in an object stream has the stream's
// number in `stream` (0 otherwise) and its place among the stream's objects in `index`.
struct TPDFObject {
    int number = 0;
    qint64 offset = 0;
    int generation = 0;
    bool free = false;
    int stream = 0;
    int index = 0;
};

// One page of the page tree with its media box (zeros when neither the page nor its nodes
// give one).
struct TPDFPage {
    int objectNumber = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The first image of a page, as found in the file (nothing decoded).
struct TPDFPageImage {
    int objectNumber = 0;
    int width = 0;
    int height = 0;
    int bitsPerComponent = 0;
    QByteArray colorSpace; // the colour space family ("/DeviceRGB", "/Indexed", ...), may be empty
    QByteArray filter; // "/FlateDecode", or the names of a filter array ("/A /B"); may be empty
    std::vector<TPdfValue> colorSpaceParts; // an array colour space, references followed
    TPdfValue decodeParms; // /DecodeParms, Null when absent
    TPdfValue decode; // /Decode, Null when absent
    QByteArrayView data; // the stream bytes (/Length of them), inside the parsed buffer
    // [/Indexed base hival lookup]: the lookup table as found in the file (a string's bytes, or a
    // stream's bytes still filtered by `paletteFilter`).
    QByteArray palette;
    QByteArray paletteFilter;
    // Components of a sample in the colour space: 1 (grey, or none given), 3 (RGB), or 0 for a
    // space the decoder does not read (CMYK, Indexed, DeviceN, Separation, Lab, ...).
    int components() const;
    bool isRgb() const;
    int bitsPerPixel() const { return isRgb() ? 3 * bitsPerComponent : bitsPerComponent; }
};

// A reader for image-only PDF files (this program's own files and similar scanner output):
// header, cross-reference tables and streams with their /Prev chain, the page tree and the first
// image of each page. Objects are read with the PDF tokenizer, so any spacing the syntax allows is
// understood. Objects kept in object streams are read one at a time when asked for: the stream is
// inflated once (within a size limit) and only the object wanted is parsed, so a file of many
// thousands of small objects costs little more than its inflated stream. The bytes are not
// copied: `data` must outlive the parser. Every offset, length and count read from the file is
// checked against the data, and loops in the /Prev chain or the page tree are refused, so a hostile
// file ends in EPdfError.
class TPDFParser
{
public:
    // Largest image the reader accepts, in pixels.
    static constexpr qint64 DefaultMaxPixels = 400'000'000;

    explicit TPDFParser(QByteArrayView data);

    // Reads the header, the cross-reference sections and the page tree. Throws EPdfError.
    void parse();

    double version() const { return m_version; }
    qint64 startXref() const { return m_startXref; }
    const QList<TPDFObject> &objects() const { return m_objects; }
    int rootObject() const { return m_root; }
    int infoObject() const { return m_info; }
    const QList<TPDFPage> &pages() const { return m_pages; }
    // The /Count of the page tree's root node (-1 when it has none). parse() refuses a tree whose
    // pages do not add up to it.
    qint64 pageTreeCount() const { return m_treeCount; }
    // The newest trailer's dictionary; it holds /Encrypt for an encrypted file.
    const TPdfValue &trailer() const { return m_trailer; }
    bool isEncrypted() const { return m_trailer.contains("Encrypt"); }
    // Whether a cross-reference stream was read (the file may then keep objects in object
    // streams, which have no text of their own in the data).
    bool hasCrossReferenceStreams() const { return m_xrefStreams; }

    // Object `number` parsed; Null for an unknown number. `streamData` gets the offset in the data
    // of its stream bytes, or -1. Throws EPdfError.
    TPdfValue object(int number, qsizetype *streamData = nullptr) const;
    // `value` with references followed (Null when a reference leads nowhere). Throws EPdfError.
    TPdfValue resolve(const TPdfValue &value) const;
    // The raw (still filtered) bytes of stream object `number`. Throws EPdfError.
    QByteArrayView streamData(int number) const;
    // The dictionary of page `index`.
    TPdfValue pageDictionary(int index) const { return object(m_pages.at(index).objectNumber); }

    // The text of an object: from its offset up to and including the next "endobj". Empty for an
    // unknown number and for an object kept in an object stream. Throws when its entry has offset 0 or one outside the
    // data.
    QByteArrayView objectText(int number) const;

    // Locates the first image of page `index` (0-based) and its stream data. Throws EPdfError.
    TPDFPageImage pageImage(int index) const;

    void setMaxPixels(qint64 pixels) { m_maxPixels = pixels; }
    qint64 maxPixels() const { return m_maxPixels; }

private:
    void readHeader();
    void readStartXref();
    void readXrefSection(qint64 offset, int depth);
    // A cross-reference stream at `offset`: its entries, then (for a section of the /Prev chain)
    // the older sections it points to. Returns its dictionary.
    TPdfValue readXrefStream(qint64 offset, int depth, bool followPrev);
    void takeTrailer(const TPdfValue &trailer, int depth);
    // An object of an object stream, and the stream itself, inflated and indexed once.
    struct ObjectStream {
        QByteArray bytes;
        std::vector<std::pair<int, qsizetype>> objects; // number and offset in `bytes`
        QHash<int, qsizetype> offsetByNumber; // the first offset of each number
    };
    TPdfValue compressedObject(int number, int stream, int index) const;
    const ObjectStream &objectStream(int number) const;
    // Reads the subsection whose "first count" line starts at `p`; returns where the next begins.
    qsizetype readXrefSubsection(qsizetype p);
    qint64 readPageNode(int number, const TPdfValue &node, double box[4], int depth);
    qint64 integerValue(const TPdfValue &value) const;
    QByteArrayView streamBytes(const TPdfValue &dictionary, qsizetype start) const;
    // Steps of pageImage().
    TPdfValue pageResources(int index) const;
    TPdfValue firstImage(const TPdfValue &resources, int &objectNumber, qsizetype &start) const;
    void readColorSpace(const TPdfValue &space, TPDFPageImage &image) const;
    void readIndexedLookup(const TPdfValue &lookup, TPDFPageImage &image) const;
    QByteArray filterNames(const TPdfValue &filter) const;

    QByteArrayView m_data;
    double m_version = 0;
    qint64 m_startXref = 0;
    QList<TPDFObject> m_objects;
    int m_root = -1;
    int m_info = -1;
    QList<TPDFPage> m_pages;
    qint64 m_treeCount = -1;
    TPdfValue m_trailer;
    QSet<qint64> m_xrefSeen;
    QSet<int> m_nodesSeen;
    QHash<int, qint64> m_offsetByNumber; // first entry of each number (newest section)
    QHash<int, std::pair<int, int>> m_compressedByNumber; // object stream and index, likewise
    bool m_xrefStreams = false;
    mutable QHash<int, std::shared_ptr<const ObjectStream>> m_objectStreams;
    mutable qint64 m_objectStreamBytes = 0; // inflated bytes kept in m_objectStreams
    mutable QSet<int> m_objectStreamsLoading; // a /Length that leads back into its own stream
    mutable QList<qsizetype> m_endobjPositions; // every "endobj" of the data, found once
    mutable bool m_endobjScanned = false;
    qint64 m_maxPixels = DefaultMaxPixels;
};

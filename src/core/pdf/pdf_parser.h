#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>

// One entry of a cross-reference section.
struct TPDFObject {
    int number = 0;
    qint64 offset = 0;
    int generation = 0;
    bool free = false;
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
    QByteArray colorSpace; // the token after /ColorSpace ("/DeviceRGB", ...), may be empty
    QByteArray filter; // the token after /Filter, or the inside of its array; may be empty
    QByteArrayView data; // the stream bytes (/Length of them), inside the parsed buffer
    bool isRgb() const;
    int bitsPerPixel() const { return isRgb() ? 3 * bitsPerComponent : bitsPerComponent; }
};

// A minimal reader for image-only PDF files written with plain syntax (this program's own files
// and similar scanner output): header, cross-reference tables with their /Prev chain, the page
// tree and the first image of each page. The bytes are not copied: `data` must outlive the
// parser. Every offset, length and count read from the file is checked against the data, and
// loops in the /Prev chain or the page tree are refused, so a hostile file ends in EPdfError.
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

    // The text of an object: from its offset up to and including the next "endobj". Empty for an
    // unknown number. Throws when its entry has offset 0 or one outside the data.
    QByteArrayView objectText(int number) const;

    // Locates the first image of page `index` (0-based) and its stream data. Throws EPdfError.
    TPDFPageImage pageImage(int index) const;

    void setMaxPixels(qint64 pixels) { m_maxPixels = pixels; }
    qint64 maxPixels() const { return m_maxPixels; }

private:
    void readHeader();
    void readStartXref();
    void readXrefSection(qint64 offset, int depth);
    void readPageNode(int number, double box[4], int depth);
    qint64 integerObjectValue(int number) const;

    QByteArrayView m_data;
    double m_version = 0;
    qint64 m_startXref = 0;
    QList<TPDFObject> m_objects;
    int m_root = -1;
    int m_info = -1;
    QList<TPDFPage> m_pages;
    QSet<qint64> m_xrefSeen;
    QSet<int> m_nodesSeen;
    QHash<int, qint64> m_offsetByNumber; // first entry of each number (newest section)
    mutable QList<qsizetype> m_endobjPositions; // every "endobj" of the data, found once
    mutable bool m_endobjScanned = false;
    qint64 m_maxPixels = DefaultMaxPixels;
};

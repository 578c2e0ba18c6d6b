// PBM, PGM and PPM files, plain (P1-P3) and raw (P4-P6), read here.

#include "core/imaging/image_reader.h"

#include <cstring>

namespace imagefile::detail {
namespace {

// A cursor over the file's bytes. It keeps a reference, so the array must outlive it.
class Scanner
{
public:
    explicit Scanner(const QByteArray &data)
        : m_data(data)
    {
    }
    qint64 pos() const { return m_pos; }
    void skipBlanks()
    {
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            // The line end that closes a comment is left in place and taken as a blank on the next
            // turn.
            if (c == '#') {
                while (m_pos < m_data.size() && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
                    ++m_pos;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++m_pos;
            } else {
                return;
            }
        }
    }
    // A decimal number after blanks and comments; false when there is none or it is too large.
    bool number(qint64 &value, qint64 max)
    {
        skipBlanks();
        value = 0;
        const qint64 start = m_pos;
        while (m_pos < m_data.size() && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
            value = value * 10 + (m_data[m_pos] - '0');
            // Testing after each digit stops a long run of digits before it can overflow: with a
            // limit of 65535, "70000" fails at its fifth digit.
            if (value > max)
                return false;
            ++m_pos;
        }
        return m_pos > start;
    }
    // One bit of a plain PBM: the digits 0 and 1 need no blank between them.
    bool bit(int &value)
    {
        skipBlanks();
        if (m_pos >= m_data.size() || (m_data[m_pos] != '0' && m_data[m_pos] != '1'))
            return false;
        value = m_data[m_pos++] - '0';
        return true;
    }
    // Moves without a bounds check, so the caller compares pos() with the data size.
    void skip(qint64 n) { m_pos += n; }

private:
    const QByteArray &m_data;
    qint64 m_pos = 0;
};

Failure refuse(FailureKind kind, const QString &why)
{
    return fail(kind, QStringLiteral("Image PBM/PGM/PPM illisible : %1").arg(why));
}

} // namespace

// Checks the header and the amount of data before allocating the image, then fills it row by row.
// Raw bitmap rows are copied whole, plain bitmaps are read digit by digit, and grey or colour
// samples are scaled to 0..255.
Result<Page> readPnm(const QByteArray &data, const Limits &limits)
{
    if (data.size() < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6')
        return refuse(FailureKind::Damaged, QStringLiteral("son en-tête est invalide."));
    // 1 to 3 are the plain bitmap, grey and colour kinds; 4 to 6 are the same three in raw form.
    const int kind = data[1] - '0';
    const bool plain = kind <= 3;
    const bool bitmap = kind == 1 || kind == 4;
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    Scanner in(data);
    in.skip(2);
    qint64 width = 0, height = 0, maxval = 1;
    // Order matters, as each call moves the cursor. Bitmaps have no maximum value in their header
    // and keep 1. Sides of at most 1,000,000 keep the products below within 64 bits.
    if (!in.number(width, 1'000'000) || !in.number(height, 1'000'000) || (!bitmap && !in.number(maxval, 65535)))
        return refuse(FailureKind::Damaged, QStringLiteral("son en-tête est invalide."));
    // number() accepts 0, and a zero maxval would make the scaling below divide by zero.
    if (width <= 0 || height <= 0 || maxval <= 0)
        return refuse(
            FailureKind::Damaged, QStringLiteral("ses dimensions (%1 x %2) sont invalides.").arg(width).arg(height));
    if (width * height > limits.maxPixels)
        return refuse(FailureKind::TooLarge,
            QStringLiteral("ses dimensions (%1 x %2 pixels) dépassent la taille admise.").arg(width).arg(height));
    const int bytesPerSample = maxval > 255 ? 2 : 1;
    // A bitmap row is padded to whole bytes: 10 pixels take 2. Ten RGB pixels with two-byte
    // samples take 60.
    const qint64 rowBytes = bitmap ? (width + 7) / 8 : width * channels * bytesPerSample;
    // Plain files take at least one character a sample, raw ones exactly their row bytes.
    const qint64 needed = plain ? width * height * channels : rowBytes * height;
    // This lower bound ignores the header, but turns away a file that is far too short before any
    // image is allocated.
    if (needed > data.size())
        return refuse(FailureKind::Damaged, QStringLiteral("le fichier est incomplet."));
    if (!plain) {
        // One blank ends the header of a raw file.
        if (in.pos() >= data.size())
            return refuse(FailureKind::Damaged, QStringLiteral("le fichier est incomplet."));
        // Just one byte is skipped, because the first pixel byte may itself have the value of a
        // blank.
        in.skip(1);
        // Now the header is counted too, which keeps the raw reads below inside the data.
        if (in.pos() + rowBytes * height > data.size())
            return refuse(FailureKind::Damaged, QStringLiteral("le fichier est incomplet."));
    }

    Page page;
    QImage &image = page.image;
    image = QImage(int(width), int(height),
        bitmap              ? QImage::Format_Mono
            : channels == 1 ? QImage::Format_Grayscale8
                            : QImage::Format_RGB888);
    if (image.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante."));
    if (bitmap)
        image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) }); // 1 is black
    // Rounds to nearest: 500 of 1000 gives (127500 + 500) / 1000 = 128. Samples above maxval are
    // held to it, so the result fits a byte.
    const auto scale = [maxval](qint64 v) { return uchar((qMin(v, maxval) * 255 + maxval / 2) / maxval); };
    const auto *raw = reinterpret_cast<const uchar *>(data.constData()) + in.pos();
    for (qint64 y = 0; y < height; ++y) {
        uchar *d = image.scanLine(int(y));
        if (bitmap && !plain) {
            // Both sides pack the leftmost pixel in the highest bit. Only rowBytes are copied,
            // since QImage pads its rows to four bytes.
            std::memcpy(d, raw + y * rowBytes, size_t(rowBytes));
            continue;
        }
        if (bitmap) {
            // A new QImage has undefined pixels, and the loop below only sets the 1 bits.
            std::memset(d, 0, size_t(image.bytesPerLine()));
            for (qint64 x = 0; x < width; ++x) {
                int b = 0;
                if (!in.bit(b))
                    return refuse(FailureKind::Damaged, QStringLiteral("le fichier est incomplet."));
                // Pixel 10 goes to byte 1 with mask 0x80 >> 2 = 0x20.
                if (b)
                    d[x >> 3] |= uchar(0x80 >> (x & 7));
            }
            continue;
        }
        for (qint64 i = 0; i < width * channels; ++i) {
            qint64 v = 0;
            if (plain) {
                // The limit is the format's largest sample, not maxval; scale() brings down what
                // lies between.
                if (!in.number(v, 65535))
                    return refuse(FailureKind::Damaged, QStringLiteral("le fichier est incomplet ou endommagé."));
            } else if (bytesPerSample == 2) {
                // The high byte comes first: 0x01 0x2C is 300.
                const uchar *s = raw + y * rowBytes + 2 * i;
                v = (qint64(s[0]) << 8) | s[1];
            } else {
                v = raw[y * rowBytes + i];
            }
            d[i] = scale(v);
        }
    }
    return page;
}

} // namespace imagefile::detail

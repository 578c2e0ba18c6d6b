// GIF files through giflib: the first frame, laid at its place on the logical screen.

#include "core/imaging/image_reader.h"

#include "core/imaging/dib_graphic.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>

namespace imagefile::detail {
namespace {

// The read position giflib gets back through UserData. It borrows the bytes, so both it and the
// QByteArray must outlive the GifFileType: the two functions that open a GIF declare it before
// their GifPtr, which is therefore destroyed first.
struct GifSource {
    const QByteArray *data = nullptr;
    qint64 pos = 0;
};

// Serves giflib from memory. Near the end it returns fewer bytes than asked, which giflib takes as
// a read error: with 10 bytes left and 255 asked it copies 10, and the next call copies 0. The
// lower bound of 0 keeps memcpy from getting a negative length.
int readData(GifFileType *gif, GifByteType *buffer, int length)
{
    auto *src = static_cast<GifSource *>(gif->UserData);
    const qint64 n = qMax<qint64>(0, qMin<qint64>(length, src->data->size() - src->pos));
    std::memcpy(buffer, src->data->constData() + src->pos, size_t(n));
    src->pos += n;
    return int(n);
}

// unique_ptr calls its deleter for non-null pointers alone, so a failed open needs no separate
// case.
struct GifCloser {
    void operator()(GifFileType *gif) const
    {
        int code = 0;
        DGifCloseFile(gif, &code);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// The source is filled before DGifOpen because that call already reads the header through
// readData. On failure the pointer is null and `code` holds giflib's reason.
GifPtr open(const QByteArray &data, GifSource &src, int *code)
{
    src.data = &data;
    return GifPtr(DGifOpen(&src, &readData, code));
}

Failure refuse(FailureKind kind, const QString &why)
{
    return fail(kind, QStringLiteral("Image GIF illisible : %1").arg(why));
}

// Skips the data of an extension or an image's compressed blocks.
bool skipExtension(GifFileType *gif, GifByteType *block)
{
    // giflib sets `block` to null at the empty block that ends the chain. An extension without
    // data starts with null and succeeds at once.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

} // namespace

// Walks the records without decoding pixels. Damage ends the walk and keeps the count reached so
// far, so a file cut in its third frame still reports the frames whose descriptors were read.
int gifFrameCount(const QByteArray &data, int atMost)
{
    GifSource src;
    int code = 0;
    GifPtr gif = open(data, src, &code);
    if (!gif)
        return 1;
    int frames = 0;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (frames < atMost && DGifGetRecordType(gif.get(), &type) != GIF_ERROR && type != TERMINATE_RECORD_TYPE) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                break;
            ++frames;
            int codeSize = 0;
            GifByteType *block = nullptr;
            // DGifGetCode hands out the compressed blocks as they are. They must be drained to the
            // last one, or the next DGifGetRecordType would take image data for a record type.
            if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR)
                break;
            while (block) {
                if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR)
                    return qMax(1, frames);
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            int ext = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif.get(), &ext, &block) == GIF_ERROR || !skipExtension(gif.get(), block))
                break;
        }
    }
    return qMax(1, frames);
}

// Walks the records up to the first image, remembering the transparent index on the way, then
// checks sizes, decodes the rows and builds the colour table. The pixel limit is tested before the
// page is allocated.
Result<Page> readGif(const QByteArray &data, const Limits &limits)
{
    GifSource src;
    int code = 0;
    GifPtr gif = open(data, src, &code);
    if (!gif) {
        logLibraryMessage(QStringLiteral("giflib"), QString::fromUtf8(GifErrorString(code)));
        return refuse(FailureKind::Damaged, QStringLiteral("son en-tête est invalide."));
    }
    // Held in 64 bits because width times height can pass an int: 65535 x 65535 is 4,294,836,225.
    const qint64 canvasW = gif->SWidth, canvasH = gif->SHeight;
    int transparent = -1;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (true) {
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            return refuse(FailureKind::Damaged, QStringLiteral("le fichier ne contient aucune image."));
        if (type == EXTENSION_RECORD_TYPE) {
            int ext = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif.get(), &ext, &block) == GIF_ERROR)
                return refuse(FailureKind::Damaged, QStringLiteral("le fichier est endommagé."));
            // block[0] is the length of the data that follows it, and a graphics control block
            // needs 4 bytes. A later control block before the image replaces the index of an
            // earlier one.
            if (ext == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            if (!skipExtension(gif.get(), block))
                return refuse(FailureKind::Damaged, QStringLiteral("le fichier est endommagé."));
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
        return refuse(FailureKind::Damaged, QStringLiteral("le fichier est endommagé."));
    const GifImageDesc &desc = gif->Image;
    // A logical screen smaller than the frame (or none) takes the frame's size.
    const qint64 width = qMax<qint64>(canvasW, qint64(desc.Left) + desc.Width);
    // A frame 60 rows high at top 10 on a screen of 50 rows gives 70. As the page reaches the
    // frame's right and bottom edges, readLine stays within the image.
    const qint64 height = qMax<qint64>(canvasH, qint64(desc.Top) + desc.Height);
    if (width <= 0 || height <= 0 || desc.Width <= 0 || desc.Height <= 0)
        return refuse(FailureKind::Damaged, QStringLiteral("ses dimensions sont invalides."));
    if (width * height > limits.maxPixels)
        return refuse(FailureKind::TooLarge,
            QStringLiteral("ses dimensions (%1 x %2 pixels) dépassent la taille admise.").arg(width).arg(height));
    // The frame's own palette goes before the one shared by the whole file.
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map)
        return refuse(FailureKind::Unsupported, QStringLiteral("il n'a pas de palette."));

    // The page keeps the palette. Outside the first frame the screen shows the transparent
    // colour when the frame has one, else the palette's first colour.
    QImage image(int(width), int(height), QImage::Format_Indexed8);
    if (image.isNull())
        return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante."));
    image.fill(uint(transparent >= 0 ? transparent : 0));
    // Decodes the next row of the stream straight into its place on the page. The stream has no
    // row numbers, so calls must follow the order in which the file stores the rows.
    auto readLine = [&](int y) -> bool {
        return DGifGetLine(gif.get(), image.scanLine(desc.Top + y) + desc.Left, desc.Width) != GIF_ERROR;
    };
    bool complete = true;
    // Interlaced rows come in four passes. For 10 rows: 0 and 8, then 4, then 2 and 6, then 1, 3,
    // 5, 7 and 9.
    if (desc.Interlace) {
        static const int start[4] = { 0, 4, 2, 1 };
        static const int step[4] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4 && complete; ++pass)
            for (int y = start[pass]; y < desc.Height && complete; y += step[pass])
                complete = readLine(y);
    } else {
        for (int y = 0; y < desc.Height && complete; ++y)
            complete = readLine(y);
    }
    if (!complete) {
        logLibraryMessage(QStringLiteral("giflib"), QString::fromUtf8(GifErrorString(gif->Error)));
        return refuse(FailureKind::Damaged, QStringLiteral("le fichier est incomplet ou endommagé."));
    }

    // The transparent colour lies on white; an index past the palette shows the grey of its
    // number, as other readers show it.
    int used = 0;
    // Finds the largest index present, the fill around the frame included. Once 255 is found no
    // larger one can exist, so the scan stops.
    for (int y = 0; y < image.height() && used < 255; ++y) {
        const uchar *s = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            used = qMax(used, int(s[x]));
    }
    QList<QRgb> table;
    // The table covers every index in use. A palette of 4 colours with a pixel of index 6 gets 7
    // entries, the last three being greys 4, 5 and 6.
    for (int index = 0; index < qMax(map->ColorCount, used + 1); ++index) {
        if (index == transparent)
            table.append(qRgb(255, 255, 255));
        else if (index < map->ColorCount)
            table.append(qRgb(map->Colors[index].Red, map->Colors[index].Green, map->Colors[index].Blue));
        else
            table.append(qRgb(index, index, index));
    }
    image.setColorTable(table);
    Page page;
    // Two greys make a bilevel page.
    if (table.size() == 2 && isGreyPalette(table)) {
        // A table of two entries means no pixel is above 1, so keeping the lowest bit of each
        // index loses nothing.
        QImage bilevel(image.width(), image.height(), QImage::Format_Mono);
        if (bilevel.isNull())
            return refuse(FailureKind::OutOfMemory, QStringLiteral("mémoire insuffisante."));
        bilevel.setColorTable(table);
        for (int y = 0; y < image.height(); ++y) {
            const uchar *s = image.constScanLine(y);
            uchar *d = bilevel.scanLine(y);
            // The bits are added with OR, so the row must start at zero. Pixel 10 goes to byte 1,
            // shifted left by 5.
            std::memset(d, 0, size_t(bilevel.bytesPerLine()));
            for (int x = 0; x < image.width(); ++x)
                d[x >> 3] |= uchar((s[x] & 1) << (7 - (x & 7)));
        }
        image = bilevel;
    }
    page.image = std::move(image);
    return page;
}

} // namespace imagefile::detail

// Every reader keeps the kind of page its file holds (black and white, greys, palette, colour):
// one table over each format and each kind it can store, with the files made here. For each
// file the table checks the page read (kind and pixels), the colour space of its page in
// `vellumio-cli topdf` and the depth of the BMP `vellumio-cli convert` writes from it.
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_reader.h"
#include "support/cli_run.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// An odd width, so that rows of packed samples end inside a byte.
constexpr int kWidth = 37;
// The page of 37 x 23 must keep at least seven rows for the 256-colour picture: its index runs on
// from row to row, and 255 is first reached at x = 33 of row 6 (33 + 37 * 6).
constexpr int kHeight = 23;

// Equal channels, opaque: qRgb sets the alpha to 255.
QRgb grey(int v)
{
    return qRgb(v, v, v);
}

// A colour laid on white by its opacity, as the readers do.
int onWhite(int value, int alpha)
{
    // Blends in integers, with 127 added so that the division rounds to the nearest value. Alpha
    // 255 gives the value back unchanged and alpha 0 gives 255. Black at alpha 128 gives (0 + 255
    // * 127 + 127) / 255 = 127.
    return (value * alpha + 255 * (255 - alpha) + 127) / 255;
}

// These are the ways a file stores its samples, which are finer than the page formats they end up
// as: Grey2 and Grey4 are both expected as 16 greys, and Grey8, Grey16 and GreyAlpha as 256 greys.
enum class Kind {
    Bilevel, // 1 bit, 1 is white (black where the format says 1 is black)
    Grey2,
    Grey4,
    Grey8,
    Grey16,
    GreyAlpha,
    GreyPalette2, // a palette of black and white in 1 bit
    Palette2, // two colours in 1 bit
    Palette16, // 16 colours in 4 bits
    Palette256,
    Rgb,
    Rgba,
    Rgb16,
};

// What a file of one kind shows: its samples at the file's depth and the colour each pixel
// has once read. Grey kinds carry their ramp as a palette for the formats that store greys as
// palette entries (BMP, GIF).
struct Picture {
    int width = kWidth;
    int height = kHeight;
    Kind kind = Kind::Rgb;
    int channels = 1; // samples a pixel; a palette index counts one
    int depth = 8; // bits a sample
    // This, and not a filled palette, says that a PNG or TIFF is written with palette entries:
    // grey kinds up to 8 bits without alpha have a ramp in `palette` too. The BMP writer goes by
    // the palette instead.
    bool indexed = false; // samples are indices into `palette`
    bool grey = false;
    QList<QRgb> palette;
    // Takes a channel below `channels` and must return a value that fits in `depth` bits, since
    // packedRow does not mask it when packing several samples into a byte.
    std::function<unsigned(int x, int y, int c)> sample;
    // The expected colour after reading, with alpha already laid on white. It is a function of its
    // own: replacing `sample` later does not change it.
    std::function<QRgb(int x, int y)> colour;
};

// The multipliers are odd, so within 256 entries no channel repeats a value and no two entries are
// alike. Entry 0 is (20, 40, 60) and entry 1 is (87, 171, 89), so an index that is off by one
// shows clearly.
QRgb paletteColour(int i)
{
    return qRgb((i * 67 + 20) % 256, (i * 131 + 40) % 256, (i * 29 + 60) % 256);
}

// The low byte of 16-bit samples: the readers keep the high one.
unsigned lowByte(int x, int y)
{
    // Varies from pixel to pixel, so that a reader taking the wrong half of the sample gets other
    // colours. At (1, 0) it is 37, where the grey picture has 7 in the high byte.
    return unsigned(x * 37 + y * 11) & 0xFFu;
}

// Makes the synthetic picture of one kind: the switch sets the layout and the sample function, and
// a colour function where the sample is not directly the colour. Kinds that leave the colour unset
// get a general one at the end. The lambdas hold copies of what they need, so the Picture can be
// copied and kept after this returns.
Picture picture(Kind kind, bool clearOrOpaqueAlpha = false)
{
    Picture p;
    p.kind = kind;
    // Shifts the ramp by three levels from one row to the next, so neighbouring rows differ. With
    // 4 levels, pixel (5, 2) gets (5 + 6) % 4 = 3.
    const auto level = [](int x, int y, int levels) { return unsigned((x + 3 * y) % levels); };
    const auto grey8 = [](int x, int y) { return unsigned((x * 7 + y * 3) % 256); };
    // Red depends on x alone and green on y alone, so swapped channels or swapped axes change the
    // picture. Blue depends on both.
    const auto rgb = [](int x, int y, int c) {
        return unsigned(c == 0 ? (x * 6) % 256 : c == 1 ? (y * 11) % 256 : (x * y + 40) % 256);
    };
    // Runs through the opacities, or with the flag is pushed to 0 below 128 and to 255 from there
    // on.
    const auto alpha = [clearOrOpaqueAlpha](int x, int y) {
        const int a = (x * 7 + y * 5) % 256;
        return clearOrOpaqueAlpha ? (a < 128 ? 0 : 255) : a;
    };
    // Spreads the levels evenly from black to white: 4 levels give 0, 85, 170 and 255, and 16
    // levels go in steps of 17. It divides by levels - 1, so it needs at least two.
    const auto ramp = [](int levels) {
        QList<QRgb> table;
        for (int i = 0; i < levels; ++i)
            table.append(grey(255 * i / (levels - 1)));
        return table;
    };
    switch (kind) {
    case Kind::Bilevel:
    case Kind::GreyPalette2:
    case Kind::Palette2:
        // The three one-bit kinds share the same pattern of bits. What differs is whether the file
        // stores a palette and whether its two entries are black and white or real colours.
        p.depth = 1;
        p.grey = kind == Kind::Bilevel;
        p.indexed = kind != Kind::Bilevel;
        p.palette = kind == Kind::Palette2 ? QList<QRgb> { qRgb(200, 30, 30), qRgb(20, 40, 190) } : ramp(2);
        // Cells two pixels wide and three rows high. Pixel (0, 1) falls in the first cell and has
        // sample 0, the black that serves as the transparent colour in the PNG files.
        p.sample = [](int x, int y, int) { return unsigned((x / 2 + y / 3) % 2); };
        break;
    case Kind::Grey2:
    case Kind::Grey4:
        p.depth = kind == Kind::Grey2 ? 2 : 4;
        p.grey = true;
        p.palette = ramp(1 << p.depth);
        // The number of levels is computed when the lambda is made and kept inside it, so the
        // lambda does not refer to the local Picture.
        p.sample = [level, levels = 1 << p.depth](int x, int y, int) { return level(x, y, levels); };
        break;
    case Kind::Grey8:
        p.grey = true;
        p.palette = ramp(256);
        p.sample = [grey8](int x, int y, int) { return grey8(x, y); };
        break;
    case Kind::Grey16:
        p.depth = 16;
        p.grey = true;
        // The grey goes into the high byte: at (1, 0) the sample is 7 * 256 + 37 = 1829, and the
        // colour expected below is 7.
        p.sample = [grey8](int x, int y, int) { return (grey8(x, y) << 8) | lowByte(x, y); };
        p.colour = [grey8](int x, int y) { return grey(int(grey8(x, y))); };
        break;
    case Kind::GreyAlpha:
        p.channels = 2;
        p.grey = true;
        p.sample = [grey8, alpha](int x, int y, int c) { return c == 0 ? grey8(x, y) : unsigned(alpha(x, y)); };
        // The page has no alpha, so the expected grey is the blend with white and not the stored
        // sample.
        p.colour = [grey8, alpha](int x, int y) { return grey(onWhite(int(grey8(x, y)), alpha(x, y))); };
        break;
    case Kind::Palette16:
    case Kind::Palette256:
        p.depth = kind == Kind::Palette16 ? 4 : 8;
        p.indexed = true;
        for (int i = 0; i < (1 << p.depth); ++i)
            p.palette.append(paletteColour(i));
        // Every index of the 256 appears once in the 851 pixels at least.
        p.sample = [level, kind](int x, int y, int) {
            // The 256-colour index counts pixels in reading order, row 1 starting at 37, and wraps
            // after 255; the 16-colour one uses the shifted ramp.
            return kind == Kind::Palette16 ? level(x, y, 16) : unsigned((x + kWidth * y) % 256);
        };
        break;
    case Kind::Rgb:
        p.channels = 3;
        p.sample = rgb;
        break;
    case Kind::Rgba:
        p.channels = 4;
        p.sample = [rgb, alpha](int x, int y, int c) { return c < 3 ? rgb(x, y, c) : unsigned(alpha(x, y)); };
        p.colour = [rgb, alpha](int x, int y) {
            const int a = alpha(x, y);
            // Each channel is blended on its own with the pixel's one alpha. At (0, 0) the alpha
            // is 0, so white is expected whatever the samples are.
            return qRgb(onWhite(int(rgb(x, y, 0)), a), onWhite(int(rgb(x, y, 1)), a), onWhite(int(rgb(x, y, 2)), a));
        };
        break;
    case Kind::Rgb16:
        p.channels = 3;
        p.depth = 16;
        p.sample = [rgb](int x, int y, int c) { return (rgb(x, y, c) << 8) | lowByte(x, y); };
        p.colour = [rgb](int x, int y) { return qRgb(int(rgb(x, y, 0)), int(rgb(x, y, 1)), int(rgb(x, y, 2))); };
        break;
    }
    // Covers the kinds without a colour of their own. Those with a palette, greys up to 8 bits
    // included, look their sample up in it; plain RGB is the one left for the three-channel
    // return. The lambda captures a copy of p taken before the assignment, so it needs nothing
    // from this call once it returns.
    if (!p.colour) {
        p.colour = [p](int x, int y) {
            if (!p.palette.isEmpty())
                return p.palette[int(p.sample(x, y, 0))];
            return qRgb(int(p.sample(x, y, 0)), int(p.sample(x, y, 1)), int(p.sample(x, y, 2)));
        };
    }
    return p;
}

// Row y as a file stores it: samples below 8 bits packed from the high bit of each byte,
// 16-bit samples high byte first or in the machine's order.
QByteArray packedRow(const Picture &p, int y, bool highByteFirst)
{
    // Counts samples, not pixels: below, i / channels is the x position and i % channels the
    // channel, which interleaves the channels.
    const int n = p.width * p.channels;
    QByteArray row;
    if (p.depth < 8) {
        // Rounds up to whole bytes and clears them, as the samples are put in with OR and the
        // unused last bits must be 0. 37 pixels take 5 bytes at 1 bit, 10 at 2 bits and 19 at 4
        // bits.
        row.fill('\0', (n * p.depth + 7) / 8);
        for (int i = 0; i < n; ++i) {
            const int bit = i * p.depth;
            const unsigned v = p.sample(i / p.channels, y, i % p.channels);
            // The shift puts the first sample in the highest bits. At 4 bits, sample 0 is shifted
            // by 4 and sample 1 by 8 - 4 - 4 = 0; at 2 bits, sample 1 is shifted by 4.
            row[bit / 8] = char(uchar(row[bit / 8]) | uchar(v << (8 - p.depth - bit % 8)));
        }
        return row;
    }
    for (int i = 0; i < n; ++i) {
        const unsigned v = p.sample(i / p.channels, y, i % p.channels);
        if (p.depth == 8) {
            row.append(char(v));
        } else if (highByteFirst) {
            row.append(char(v >> 8)).append(char(v & 0xFF));
        } else {
            // Copies the two bytes as they lie in memory, giving the machine's order. The TIFF
            // writer asks for this because libtiff takes 16-bit samples as native integers.
            const quint16 sample = quint16(v);
            row.append(reinterpret_cast<const char *>(&sample), 2);
        }
    }
    return row;
}

// A short write counts as a failure, just as a file that cannot be opened does.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Transparency a PNG file may add: alpha for palette entries, or one transparent colour
// (that of pixel (0, 1), black in the bilevel picture) for the others.
unsigned entryAlpha(int index)
{
    // Entries 0 to 4 get 0, 85, 170, 255 and 84, so clear, partial and opaque entries all occur
    // early in a palette. In a two-colour palette, entry 0 is clear and entry 1 partly so.
    return unsigned(index * 85) % 256;
}

// Works out the colour a reader should show for a file written with transparency. A palette entry
// is blended with white by its alpha. In the other pictures, a pixel that equals the key in all
// its channels becomes white and any other keeps its colour.
QRgb transparentColour(const Picture &p, int x, int y)
{
    if (p.indexed) {
        const QRgb c = p.palette[int(p.sample(x, y, 0))];
        const int a = int(entryAlpha(int(p.sample(x, y, 0))));
        return qRgb(onWhite(qRed(c), a), onWhite(qGreen(c), a), onWhite(qBlue(c), a));
    }
    // Compares the samples at full depth: a 16-bit pixel that shares the key's high byte but not
    // its low byte stays visible.
    for (int c = 0; c < p.channels; ++c)
        if (p.sample(x, y, c) != p.sample(0, 1, c))
            return p.colour(x, y);
    return qRgb(255, 255, 255);
}

// The case table fills this by position, as in { true, false }, so the order of the two members
// must stay.
struct PngOptions {
    bool interlaced = false;
    bool transparency = false;
};

// The palette test comes first: an indexed picture also has one channel and would otherwise end up
// as grey at the last line.
int pngColourType(const Picture &p)
{
    if (p.indexed)
        return PNG_COLOR_TYPE_PALETTE;
    if (p.channels == 2)
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    if (p.channels == 3)
        return PNG_COLOR_TYPE_RGB;
    return p.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY;
}

// Writes the picture with libpng from rows packed beforehand. The tRNS chunk is filled from
// `alphas` for a palette and from `key` for the rest, the same two sources that transparentColour
// uses for the expected pixels.
bool writePng(const QString &path, const Picture &p, const PngOptions &options)
{
    // `packed` owns the bytes and `rows` points into them. The pointers are taken in a second
    // loop, once all rows are in place, and `packed` must not change until the image is written.
    std::vector<QByteArray> packed;
    std::vector<png_bytep> rows;
    packed.reserve(size_t(p.height));
    rows.reserve(size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        packed.push_back(packedRow(p, y, true));
    for (QByteArray &row : packed)
        rows.push_back(reinterpret_cast<png_bytep>(row.data()));
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    // Runs for indexed pictures alone, so the ramp that a grey picture carries is not written as a
    // PNG palette.
    for (int i = 0; p.indexed && i < p.palette.size(); ++i) {
        palette.push_back(
            png_color { png_byte(qRed(p.palette[i])), png_byte(qGreen(p.palette[i])), png_byte(qBlue(p.palette[i])) });
        alphas.push_back(png_byte(entryAlpha(i)));
    }
    // One-channel pictures use the grey field and RGB ones the three colour fields; sample 0 fills
    // both grey and red, so no branch is needed for them. The values keep the file's full depth.
    png_color_16 key {};
    key.gray = png_uint_16(p.sample(0, 1, 0));
    key.red = key.gray;
    if (p.channels >= 3) {
        key.green = png_uint_16(p.sample(0, 1, 1));
        key.blue = png_uint_16(p.sample(0, 1, 2));
    }
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back here, where both
    // structures and the file are released. The vectors are built above this point, so a jump
    // skips no destructor and the return still frees them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // libpng needs the header fields before the rest, and the palette before the transparency that
    // refers to its entries; png_write_info then writes them out ahead of the pixels.
    png_set_IHDR(png, info, p.width, p.height, p.depth, pngColourType(p),
        options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (p.indexed)
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (options.transparency && p.indexed)
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    else if (options.transparency)
        png_set_tRNS(png, info, nullptr, 0, &key);
    png_write_info(png, info);
    // Takes the whole image at once, which lets libpng make the seven passes itself when the file
    // is interlaced.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes what is still buffered, so its result also tells whether the last bytes could
    // be written.
    return std::fclose(file) == 0;
}

// BMP fields are little-endian. The bytes must already exist, as this overwrites them and does not
// make the array longer.
void put16(QByteArray &b, int at, unsigned v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A bottom-up BMP: palette kinds (and greys, as a palette of greys) in their own depth, RGB in
// 24 bits (16 with `fiveBitsAChannel`), RGBA in 32 bits with an alpha mask.
bool bmpFile(const QString &path, const Picture &p, bool fiveBitsAChannel)
{
    const bool alpha = p.channels == 4;
    // Any picture with a palette is stored at its own depth, which is how the greys get in.
    // Without one, alpha asks for 32 bits and the flag chooses between 16 and 24.
    const int bits = !p.palette.isEmpty() ? p.depth : alpha ? 32 : fiveBitsAChannel ? 16 : 24;
    // 40 bytes is the plain info header. The 108-byte one has room for the alpha mask, which the
    // 32-bit picture needs.
    const int headerSize = alpha ? 108 : 40;
    QByteArray header(headerSize, '\0');
    put32(header, 0, quint32(headerSize));
    // The positive height declares the rows as bottom-up, which the descending loop over y below
    // has to match.
    put32(header, 4, p.width);
    put32(header, 8, p.height);
    put16(header, 12, 1);
    put16(header, 14, unsigned(bits));
    // Compression 3 says that the channel masks apply; 0 means plain pixels, and in 16 bits that
    // is five bits a channel.
    put32(header, 16, alpha ? 3 : 0);
    put32(header, 32, quint32(p.palette.size()));
    if (alpha) {
        // The masks describe the bytes B, G, R, A, as written below, read as one little-endian
        // number: blue lowest and alpha highest.
        put32(header, 40, 0x00FF0000);
        put32(header, 44, 0x0000FF00);
        put32(header, 48, 0x000000FF);
        put32(header, 52, 0xFF000000);
    }
    for (QRgb c : p.palette)
        header.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    QByteArray pixels;
    for (int y = p.height - 1; y >= 0; --y) {
        QByteArray row;
        if (!p.palette.isEmpty()) {
            row = packedRow(p, y, true);
        } else {
            for (int x = 0; x < p.width; ++x) {
                const unsigned r = p.sample(x, y, 0), g = p.sample(x, y, 1), b = p.sample(x, y, 2);
                if (fiveBitsAChannel) {
                    // Drops the low three bits of each channel and leaves the top bit 0. A red of
                    // 215 becomes 26, which stands for about 208 to 215; the case for this file
                    // therefore allows a larger difference.
                    const unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                    row.append(char(v & 0xFF)).append(char(v >> 8));
                } else {
                    row.append(char(b)).append(char(g)).append(char(r));
                    if (alpha)
                        row.append(char(p.sample(x, y, 3)));
                }
            }
        }
        // Each row is filled up to a multiple of four bytes: 37 pixels of 24 bits take 111 bytes
        // and get one more, and the bilevel row grows from 5 to 8.
        while (row.size() % 4)
            row.append('\0');
        pixels += row;
    }
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // The first field is the size of the whole file, the second the offset of the pixels. `header`
    // already includes the palette here, so the bilevel file has its pixels at 14 + 40 + 8 = 62.
    put32(file, 2, quint32(14 + header.size() + pixels.size()));
    put32(file, 10, quint32(14 + header.size()));
    return writeBytes(path, file + header + pixels);
}

// Fixes the flag, so that the function has the plain two-argument form which other() takes as a
// pointer. writeBmp16 does the same with the flag set.
bool writeBmp(const QString &path, const Picture &p)
{
    return bmpFile(path, p, false);
}

bool writeBmp16(const QString &path, const Picture &p)
{
    return bmpFile(path, p, true);
}

// A GIF of the picture's palette (greys as a palette of greys).
bool writeGif(const QString &path, const Picture &p)
{
    // giflib makes a colour map only for a power of two; the pictures sent here have 2, 16 or 256
    // entries.
    std::vector<GifColorType> colours;
    for (QRgb c : p.palette)
        colours.push_back(GifColorType { GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c)) });
    int code = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &code);
    if (!gif)
        return false;
    ColorMapObject *map = GifMakeMapObject(int(colours.size()), colours.data());
    // The screen with its global map goes before the image, whose null map means that the global
    // one is used. The chain stops at the first step that fails, and the line loop is then
    // skipped.
    bool ok = map && EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK
        && EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(p.width);
    for (int y = 0; ok && y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x)
            line[size_t(x)] = GifPixelType(p.sample(x, y, 0));
        ok = EGifPutLine(gif, line.data(), p.width) == GIF_OK;
    }
    // giflib copied the map for its own use, so this one still has to be freed here, on success or
    // failure.
    GifFreeMapObject(map);
    // The close stands before `ok` so that it runs even after an earlier failure; the other way
    // round, the && would skip it and leak the handle.
    return EGifCloseFile(gif, &code) == GIF_OK && ok;
}

// A strip TIFF: greys as black-is-zero, palettes with a colour map, RGB and RGBA (alpha not
// premultiplied).
bool writeTiff(const QString &path, const Picture &p)
{
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.depth);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.channels);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // As many rows as the image has, so the whole picture lies in one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
    std::vector<uint16_t> map[3];
    if (p.indexed) {
        for (QRgb c : p.palette) {
            // TIFF colour maps have 16 bits a channel. Multiplying by 257 repeats the byte in both
            // halves: 255 becomes 65535 and 200 becomes 51400, whose high byte is 200 again.
            map[0].push_back(uint16_t(qRed(c) * 257));
            map[1].push_back(uint16_t(qGreen(c) * 257));
            map[2].push_back(uint16_t(qBlue(c) * 257));
        }
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    } else {
        // Reached by pictures that are not indexed, so the black-and-white palette picture keeps
        // its colour map although its entries are greys.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    }
    if (p.channels == 4) {
        // Declares the fourth sample as alpha that has not been multiplied into the colours, which
        // is how the sample function delivers them.
        const uint16_t extra[] = { EXTRASAMPLE_UNASSALPHA };
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    bool ok = true;
    for (int y = 0; ok && y < p.height; ++y) {
        QByteArray row = packedRow(p, y, false);
        // libtiff returns -1 for a row it cannot write; the loop then ends, and the file is still
        // closed below.
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// PBM (1 is black), PGM and PPM of 8 or 16 bits.
bool writePnm(const QString &path, const Picture &p)
{
    QByteArray file;
    if (p.depth == 1) {
        Picture inverted = p;
        // Captures the original picture and not the inverted one, so the function does not end up
        // calling itself. The subtraction turns 1 into 0 and 0 into 1.
        inverted.sample = [p](int x, int y, int c) { return 1u - p.sample(x, y, c); };
        file = QByteArray("P4\n") + QByteArray::number(p.width) + ' ' + QByteArray::number(p.height) + '\n';
        for (int y = 0; y < p.height; ++y)
            file += packedRow(inverted, y, true);
        return writeBytes(path, file);
    }
    // P5 is one channel and P6 three, with the largest sample value after the size. Above 255 the
    // format stores two bytes a sample, high byte first, hence the flag passed to packedRow. The
    // bilevel header above has no such value.
    file = QByteArray(p.channels == 1 ? "P5\n" : "P6\n") + QByteArray::number(p.width) + ' '
        + QByteArray::number(p.height) + (p.depth == 16 ? "\n65535\n" : "\n255\n");
    for (int y = 0; y < p.height; ++y)
        file += packedRow(p, y, true);
    return writeBytes(path, file);
}

// Starts from the expected colours rather than the samples, as QImage takes whole pixels. The grey
// format of the image is what makes the file a one-component JPEG.
bool writeJpeg(const QString &path, const Picture &p)
{
    QImage image(p.width, p.height, p.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            image.setPixel(x, y, p.colour(x, y));
    return image.save(path, "JPEG", 95);
}

// The three things checked for a file: the format of the page read, the colour space that `info`
// prints for its PDF page, and the depth of the BMP converted from it.
struct Expected {
    TImageFormat kind;
    const char *colourSpace;
    int bmpBits;
};

const Expected kBilevel { ifBlackWhite, "/DeviceGray", 1 };
const Expected kGrey16 { ifGray16, "/DeviceGray", 4 };
const Expected kGrey256 { ifGray256, "/DeviceGray", 8 };
// Also the result for palettes of two real colours: a 1-bit file of red and blue is expected as a
// 16-colour page and a 4-bit BMP, since the 1-bit format is kept for black and white.
const Expected kColour16 { ifColor16, "/DeviceRGB", 4 };
const Expected kColour256 { ifColor256, "/DeviceRGB", 8 };
const Expected kTrueColour { ifTrueColor, "/DeviceRGB", 24 };

// One row of the table: a file name, what is expected of it, the function that makes the file and
// the colours its page should show.
struct Case {
    QString file;
    Expected expected;
    std::function<bool(const QString &path)> write;
    std::function<QRgb(int x, int y)> colour;
    int tolerance = 1; // largest difference of a sample; -1: the pixels are not compared
};

// Both functions keep their own copies of the picture and the options, so the case stays valid
// after this returns. The expected colours follow the transparency option; interlacing does not
// change them.
Case png(const QString &name, Kind kind, Expected expected, PngOptions options = {})
{
    const Picture p = picture(kind);
    return { QStringLiteral("png-%1.png").arg(name), expected,
        [p, options](const QString &path) { return writePng(path, p, options); },
        [p, options](int x, int y) { return options.transparency ? transparentColour(p, x, y) : p.colour(x, y); } };
}

// Builds a case for the formats whose writers take no options. The expected colours are those of
// the picture itself.
Case other(const QString &file, Kind kind, Expected expected, bool (*write)(const QString &, const Picture &))
{
    const Picture p = picture(kind);
    return { file, expected, [p, write](const QString &path) { return write(path, p); }, p.colour };
}

// The order of the table matters: the files are turned into one PDF in this order, and page i is
// compared with case i. The names must differ, as all files share a folder.
std::vector<Case> everyReaderAndKind()
{
    std::vector<Case> cases {
        other(QStringLiteral("bmp-bilevel.bmp"), Kind::Bilevel, kBilevel, &writeBmp),
        other(QStringLiteral("bmp-2colours.bmp"), Kind::Palette2, kColour16, &writeBmp),
        other(QStringLiteral("bmp-grey4.bmp"), Kind::Grey4, kGrey16, &writeBmp),
        other(QStringLiteral("bmp-grey8.bmp"), Kind::Grey8, kGrey256, &writeBmp),
        other(QStringLiteral("bmp-palette16.bmp"), Kind::Palette16, kColour16, &writeBmp),
        other(QStringLiteral("bmp-palette256.bmp"), Kind::Palette256, kColour256, &writeBmp),
        other(QStringLiteral("bmp-rgb.bmp"), Kind::Rgb, kTrueColour, &writeBmp),
        other(QStringLiteral("bmp-rgba.bmp"), Kind::Rgba, kTrueColour, &writeBmp),
        other(QStringLiteral("bmp-16bits.bmp"), Kind::Rgb, kTrueColour, &writeBmp16),

        other(QStringLiteral("gif-bilevel.gif"), Kind::GreyPalette2, kBilevel, &writeGif),
        other(QStringLiteral("gif-2colours.gif"), Kind::Palette2, kColour16, &writeGif),
        other(QStringLiteral("gif-grey4.gif"), Kind::Grey4, kGrey16, &writeGif),
        other(QStringLiteral("gif-grey8.gif"), Kind::Grey8, kGrey256, &writeGif),
        other(QStringLiteral("gif-palette16.gif"), Kind::Palette16, kColour16, &writeGif),
        other(QStringLiteral("gif-palette256.gif"), Kind::Palette256, kColour256, &writeGif),

        other(QStringLiteral("jpeg-grey8.jpg"), Kind::Grey8, kGrey256, &writeJpeg),
        other(QStringLiteral("jpeg-rgb.jpg"), Kind::Rgb, kTrueColour, &writeJpeg),

        png(QStringLiteral("bilevel"), Kind::Bilevel, kBilevel),
        png(QStringLiteral("bilevel-interlaced"), Kind::Bilevel, kBilevel, { true, false }),
        png(QStringLiteral("bilevel-transparent"), Kind::Bilevel, kBilevel, { false, true }),
        png(QStringLiteral("grey2"), Kind::Grey2, kGrey16),
        png(QStringLiteral("grey4"), Kind::Grey4, kGrey16),
        png(QStringLiteral("grey4-transparent"), Kind::Grey4, kGrey16, { false, true }),
        png(QStringLiteral("grey8"), Kind::Grey8, kGrey256),
        png(QStringLiteral("grey8-interlaced"), Kind::Grey8, kGrey256, { true, false }),
        png(QStringLiteral("grey8-transparent"), Kind::Grey8, kGrey256, { false, true }),
        png(QStringLiteral("grey16"), Kind::Grey16, kGrey256),
        png(QStringLiteral("grey16-interlaced-transparent"), Kind::Grey16, kGrey256, { true, true }),
        png(QStringLiteral("grey-alpha"), Kind::GreyAlpha, kGrey256),
        png(QStringLiteral("grey-palette2"), Kind::GreyPalette2, kBilevel),
        png(QStringLiteral("palette2"), Kind::Palette2, kColour16),
        png(QStringLiteral("palette16"), Kind::Palette16, kColour16),
        png(QStringLiteral("palette16-interlaced-transparent"), Kind::Palette16, kColour16, { true, true }),
        png(QStringLiteral("palette256"), Kind::Palette256, kColour256),
        png(QStringLiteral("rgb"), Kind::Rgb, kTrueColour),
        png(QStringLiteral("rgb-transparent"), Kind::Rgb, kTrueColour, { false, true }),
        png(QStringLiteral("rgba"), Kind::Rgba, kTrueColour),
        png(QStringLiteral("rgba-interlaced"), Kind::Rgba, kTrueColour, { true, false }),
        png(QStringLiteral("rgb16"), Kind::Rgb16, kTrueColour),
        png(QStringLiteral("rgb16-transparent"), Kind::Rgb16, kTrueColour, { false, true }),

        other(QStringLiteral("pnm-bilevel.pbm"), Kind::Bilevel, kBilevel, &writePnm),
        other(QStringLiteral("pnm-grey8.pgm"), Kind::Grey8, kGrey256, &writePnm),
        other(QStringLiteral("pnm-grey16.pgm"), Kind::Grey16, kGrey256, &writePnm),
        other(QStringLiteral("pnm-rgb.ppm"), Kind::Rgb, kTrueColour, &writePnm),
        other(QStringLiteral("pnm-rgb16.ppm"), Kind::Rgb16, kTrueColour, &writePnm),

        other(QStringLiteral("tiff-bilevel.tif"), Kind::Bilevel, kBilevel, &writeTiff),
        other(QStringLiteral("tiff-grey-palette2.tif"), Kind::GreyPalette2, kBilevel, &writeTiff),
        other(QStringLiteral("tiff-2colours.tif"), Kind::Palette2, kColour16, &writeTiff),
        other(QStringLiteral("tiff-grey4.tif"), Kind::Grey4, kGrey16, &writeTiff),
        other(QStringLiteral("tiff-grey8.tif"), Kind::Grey8, kGrey256, &writeTiff),
        other(QStringLiteral("tiff-grey16.tif"), Kind::Grey16, kGrey256, &writeTiff),
        other(QStringLiteral("tiff-palette16.tif"), Kind::Palette16, kColour16, &writeTiff),
        other(QStringLiteral("tiff-palette256.tif"), Kind::Palette256, kColour256, &writeTiff),
        other(QStringLiteral("tiff-rgb.tif"), Kind::Rgb, kTrueColour, &writeTiff),
        other(QStringLiteral("tiff-rgb16.tif"), Kind::Rgb16, kTrueColour, &writeTiff),
    };
    // Alpha that is only clear or opaque: libtiff hands partial alpha premultiplied, which the
    // TIFF reader's own tests look after.
    const Picture rgba = picture(Kind::Rgba, true);
    // Added by hand because other() has no way to ask for the clear-or-opaque alpha.
    cases.push_back({ QStringLiteral("tiff-rgba.tif"), kTrueColour,
        [rgba](const QString &path) { return writeTiff(path, rgba); }, rgba.colour });
    // Sets the exceptions by file name. All other cases keep the tolerance of 1, which leaves room
    // for a blend rounded differently.
    for (Case &c : cases) {
        if (c.file.endsWith(QLatin1String(".jpg")))
            c.tolerance = -1; // JPEG is lossy: its pixels are compared with Pillow's in the corpus test
        else if (c.file.startsWith(QLatin1String("bmp-16bits")))
            c.tolerance = 8; // five bits a channel
    }
    return cases;
}

// Runs the program in the given folder, so the tests can pass bare file names and find the outputs
// there.
CliRun cli(const QStringList &args, const QString &folder)
{
    return runCli(QStringLiteral(VL_CLI_PATH), args, folder);
}

// Bits a pixel of a BMP file, 0 when it cannot be read.
int bmpBits(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The depth is at bytes 28 and 29: the 14-byte file header, then offset 14 of the info header,
    // where bmpFile puts it as well. Thirty bytes are just enough, and a shorter file gives 0.
    const QByteArray header = f.read(30);
    return header.size() == 30 ? uchar(header[28]) | (uchar(header[29]) << 8) : 0;
}

// The colour space of each page of a PDF, as `vellumio-cli info` describes it.
QStringList pageColourSpaces(const QString &pdf, const QString &folder)
{
    QStringList spaces;
    // Keeps the lines that begin with "Page " and takes the second of their fields separated by ",
    // ". A line such as "Page 1: a, /DeviceGray, b" gives "/DeviceGray". A run that prints no such
    // line gives an empty list, which the callers' comparisons catch.
    const CliRun info = cli({ QStringLiteral("info"), pdf }, folder);
    for (const QString &line : info.out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Page ")))
            spaces.append(line.section(QStringLiteral(", "), 1, 1));
    return spaces;
}

} // namespace

TEST(PageKinds, EveryReaderKeepsTheKindOfEachPageItsFormatHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // All files are made before any is read, since the topdf run at the end needs the full set in
    // one folder.
    const std::vector<Case> cases = everyReaderAndKind();
    QStringList files;
    for (const Case &c : cases) {
        ASSERT_TRUE(c.write(dir.filePath(c.file))) << c.file.toStdString();
        files.append(c.file);
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = dir.filePath(c.file);
        const Result<imagefile::Page> page = imagefile::readFile(path, 0);
        ASSERT_TRUE(page) << page.detail().toStdString();
        // The page as the program holds it (the command-line tool and the document windows).
        const TDibGraphic image = TDibGraphic::fromImage(page->image);
        EXPECT_STREQ(imageFormatName(image.ImageFormat()), imageFormatName(c.expected.kind));
        // Asserted, as the loops below go by the constants and not by the size of the image.
        ASSERT_EQ(image.image().size(), QSize(kWidth, kHeight));
        int worst = 0;
        QPoint where;
        // A negative tolerance ends the loop before the first row. `worst` then stays 0 and the
        // check after it passes, because its limit is raised to 0.
        for (int y = 0; c.tolerance >= 0 && y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const QRgb got = image.image().pixel(x, y);
                const QRgb want = c.colour(x, y);
                // The largest difference among the three channels; alpha is not looked at. Only
                // the worst pixel is kept, to give one message for the file instead of one a
                // pixel.
                const int d = qMax(qMax(std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want))),
                    std::abs(qBlue(got) - qBlue(want)));
                if (d > worst) {
                    worst = d;
                    where = QPoint(x, y);
                }
            }
        }
        EXPECT_LE(worst, qMax(c.tolerance, 0)) << "at " << where.x() << "," << where.y();

        const QString bmp = c.file + QStringLiteral(".bmp");
        // The output name keeps the full input name, as in "png-rgb.png.bmp", so no two cases
        // write to the same file.
        const CliRun convert = cli({ QStringLiteral("convert"), c.file, QStringLiteral("-o"), bmp }, dir.path());
        ASSERT_EQ(convert.code, 0) << convert.err.toStdString();
        EXPECT_EQ(bmpBits(dir.filePath(bmp)), c.expected.bmpBits);
    }

    const CliRun topdf = cli(QStringList { QStringLiteral("topdf") } + files
            + QStringList { QStringLiteral("-o"), QStringLiteral("all.pdf") },
        dir.path());
    ASSERT_EQ(topdf.code, 0) << topdf.err.toStdString();
    const QStringList spaces = pageColourSpaces(QStringLiteral("all.pdf"), dir.path());
    // Must hold before the loop, which takes page i for case i; a missing page would shift all
    // those after it.
    ASSERT_EQ(spaces.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(spaces[qsizetype(i)].toStdString(), cases[i].expected.colourSpace) << cases[i].file.toStdString();
}

// A grey page and a black-and-white page read from PNG files are grey pages of the document;
// despeckling the black-and-white one follows the bilevel rule, as for the same page in a BMP.
TEST(PageKinds, GreyAndBlackAndWhitePngsMakeGreyDocumentPagesAndDespeckleAsBilevel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writePng(dir.filePath(QStringLiteral("grey.png")), picture(Kind::Grey8), {}));
    // Blocks of "text" on white, sprinkled with isolated dots of both colours.
    Picture specks = picture(Kind::Bilevel);
    // The writers go by the size in the picture, not by the constants, so enlarging it here is
    // enough.
    specks.width = 300;
    specks.height = 200;
    // Replaces the samples only. The `colour` made earlier still follows the old pattern, which
    // does no harm here: the PNG and BMP writers read the samples.
    specks.sample = [](int x, int y, int) {
        // A hash of the coordinates in wrapping unsigned arithmetic puts the dots in the same
        // places on each run, about one pixel in 97.
        const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
        // Cells of 20 x 15 pixels; one in three along a row, moving one cell with each row of
        // cells, holds a block 14 pixels wide.
        const bool text = (x / 20 + y / 15) % 3 == 0 && x % 20 < 14;
        const bool speck = hash % 97 == 0;
        // A dot inverts its surroundings: background without a dot gives 1 (white), a dot on it 0,
        // text 0, and a dot in the text 1.
        return unsigned(text == speck); // 1 is white
    };
    ASSERT_TRUE(writePng(dir.filePath(QStringLiteral("bw.png")), specks, {}));
    ASSERT_TRUE(writeBmp(dir.filePath(QStringLiteral("bw.bmp")), specks));

    const CliRun topdf = cli({ "topdf", "grey.png", "bw.png", "-o", "doc.pdf" }, dir.path());
    ASSERT_EQ(topdf.code, 0) << topdf.err.toStdString();
    EXPECT_EQ(pageColourSpaces(QStringLiteral("doc.pdf"), dir.path()).join(QLatin1Char(' ')).toStdString(),
        "/DeviceGray /DeviceGray");

    for (const char *name : { "bw.png", "bw.bmp" }) {
        const CliRun r
            = cli({ "transform", name, "despeckle", "-o", QString::fromLatin1(name) + ".out.png" }, dir.path());
        ASSERT_EQ(r.code, 0) << name << ": " << r.err.toStdString();
    }
    // All three images are brought to RGB888, so they can be compared whatever format the files
    // were saved in.
    const QImage fromPng
        = QImage(dir.filePath(QStringLiteral("bw.png.out.png"))).convertToFormat(QImage::Format_RGB888);
    const QImage fromBmp
        = QImage(dir.filePath(QStringLiteral("bw.bmp.out.png"))).convertToFormat(QImage::Format_RGB888);
    const QImage before = QImage(dir.filePath(QStringLiteral("bw.png"))).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(fromPng.size(), QSize(300, 200));
    // Without this, two untouched pages would also agree with each other, and the comparison below
    // would pass with despeckling doing nothing.
    EXPECT_NE(fromBmp, before) << "despeckle removed no dot";
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            differing += fromPng.pixel(x, y) != fromBmp.pixel(x, y);
    // Both files were written from the same samples, so any pixel that differs comes from the
    // reader's kind of page and not from the picture.
    EXPECT_EQ(differing, 0);
}

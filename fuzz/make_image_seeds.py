#!/usr/bin/python3
"""Writes the hand-made seeds of the image readers' corpora (small files of every layout the
readers take): BMP of 1 to 32 bits with run lengths, deltas and bit fields; PNG of every colour
type with transparency, 16 bits and interlacing; GIF with a frame smaller than its screen,
interlaced; TIFF in strips and tiles, several compressions and pages; progressive and CMYK JPEG;
WebP lossy and lossless, with alpha, animated.
Needs Pillow (/usr/bin/python3 on Debian). Run from anywhere; files go to corpus/<target>/."""
import io
import os
import struct

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def out(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def picture(mode, size=(13, 7)):
    im = Image.new("RGB", size)
    im.putdata([((x * 37) % 256, (y * 53) % 256, (x * y * 11) % 256) for y in range(size[1]) for x in range(size[0])])
    if mode == "I;16":
        return im.convert("L").convert("I").point(lambda v: v * 257).convert("I;16")
    return im.convert(mode)


def translucent(size):
    im = picture("RGBA", size)
    im.putalpha(Image.linear_gradient("L").resize(size))
    return im


def saved(im, fmt, **options):
    buf = io.BytesIO()
    im.save(buf, fmt, **options)
    return buf.getvalue()


def bmp(header, pixels, palette=b""):
    info = header + palette
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def info(width, height, bits, compression, colours=0, size=40):
    h = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, 0, 2835, 2835, colours, 0)
    return h + b"\0" * (size - 40)


def main():
    # BMP
    for mode in ("1", "P", "L", "RGB"):
        out("bmp_reader_fuzzer", "plain_%s.bmp" % mode, saved(picture(mode), "BMP"))
    grey_palette = b"".join(bytes((i, i, i, 0)) for i in range(16))
    rle8 = b"\x03\x05\x00\x02\x02\x01\x00\x04\x01\x02\x03\x04\x00\x00\x02\x07\x00\x01"
    out("bmp_reader_fuzzer", "rle8_delta.bmp", bmp(info(8, 4, 8, 1, 16), rle8, grey_palette))
    rle4 = b"\x05\x12\x00\x03\x34\x50\x00\x00\x04\x67\x00\x01"
    out("bmp_reader_fuzzer", "rle4_odd_absolute.bmp", bmp(info(8, 3, 4, 2, 16), rle4, grey_palette))
    masks = struct.pack("<IIII", 0x7C00, 0x03E0, 0x001F, 0x8000)
    v5 = bytearray(info(3, 2, 16, 3, size=124))
    v5[40:56] = masks
    out("bmp_reader_fuzzer", "v5_rgba5551.bmp", bmp(bytes(v5), struct.pack("<8H", 0xFC00, 0x83E0, 0x001F, 0, 0xFFFF, 0x7FFF, 0, 0)))
    masks32 = struct.pack("<III", 0xFF000000, 0x00FF0000, 0x0000FF00)
    out("bmp_reader_fuzzer", "bitfields32.bmp", bmp(info(2, 2, 32, 3) + masks32, bytes(range(16))))
    core = struct.pack("<IHHHH", 12, 4, 2, 1, 8)
    out("bmp_reader_fuzzer", "os2_core.bmp", bmp(core, bytes(8), bytes(range(48))))
    # PNG
    out("png_reader_fuzzer", "palette_trns.png", saved(picture("P"), "PNG", transparency=3))
    out("png_reader_fuzzer", "grey_trns.png", saved(picture("L"), "PNG", transparency=40))
    out("png_reader_fuzzer", "rgba.png", saved(picture("RGBA"), "PNG"))
    out("png_reader_fuzzer", "grey16.png", saved(picture("I"), "PNG"))
    out("png_reader_fuzzer", "bilevel.png", saved(picture("1"), "PNG"))
    out("png_reader_fuzzer", "interlaced.png", saved(picture("RGB"), "PNG", interlace=1))
    frames = [picture("RGBA"), picture("RGBA").rotate(90)]
    out("png_reader_fuzzer", "animated.png", saved(frames[0], "PNG", save_all=True, append_images=frames[1:]))
    # GIF
    out("gif_reader_fuzzer", "frame.gif", saved(picture("P"), "GIF"))
    out("gif_reader_fuzzer", "interlaced.gif", saved(picture("P", (20, 20)), "GIF", interlace=True))
    out("gif_reader_fuzzer", "transparent.gif", saved(picture("P"), "GIF", transparency=2))
    animation = [picture("P"), picture("P").transpose(Image.FLIP_LEFT_RIGHT)]
    out("gif_reader_fuzzer", "animated.gif", saved(animation[0], "GIF", save_all=True, append_images=animation[1:]))
    # TIFF
    for mode, compression in (("1", "group4"), ("1", "group3"), ("L", "tiff_lzw"), ("RGB", "jpeg"),
                              ("RGB", "tiff_adobe_deflate"), ("CMYK", "packbits"), ("I;16", "raw"), ("L", "tiff_deflate"), ("RGBA", "raw")):
        out("tiff_reader_fuzzer", "%s_%s.tif" % (mode.replace(";", ""), compression),
            saved(picture(mode, (32, 16)), "TIFF", compression=compression))
    out("tiff_reader_fuzzer", "tiled.tif", saved(picture("RGB", (40, 40)), "TIFF", tile=(16, 16)))
    pages = [picture("L"), picture("RGB"), picture("1")]
    out("tiff_reader_fuzzer", "three_pages.tif", saved(pages[0], "TIFF", save_all=True, append_images=pages[1:]))
    # JPEG
    out("jpeg_reader_fuzzer", "baseline.jpg", saved(picture("RGB", (40, 24)), "JPEG"))
    out("jpeg_reader_fuzzer", "progressive.jpg", saved(picture("RGB", (40, 24)), "JPEG", progressive=True))
    out("jpeg_reader_fuzzer", "grey.jpg", saved(picture("L", (40, 24)), "JPEG"))
    out("jpeg_reader_fuzzer", "cmyk.jpg", saved(picture("CMYK", (40, 24)), "JPEG"))
    full = saved(picture("RGB", (64, 64)), "JPEG", progressive=True)
    out("jpeg_reader_fuzzer", "truncated.jpg", full[: len(full) * 2 // 3])
    # WebP
    out("webp_reader_fuzzer", "lossy.webp", saved(picture("RGB", (40, 24)), "WEBP", quality=80))
    out("webp_reader_fuzzer", "lossy_alpha.webp", saved(translucent((40, 24)), "WEBP", quality=80))
    out("webp_reader_fuzzer", "lossless.webp", saved(picture("RGB", (40, 24)), "WEBP", lossless=True))
    out("webp_reader_fuzzer", "lossless_alpha.webp", saved(translucent((40, 24)), "WEBP", lossless=True))
    moving = [translucent((24, 16)), translucent((24, 16)).rotate(180)]
    out("webp_reader_fuzzer", "animated.webp",
        saved(moving[0], "WEBP", save_all=True, append_images=moving[1:], lossless=True))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Decodes images with Pillow, the reference the image readers are compared with.

Usage: pillow_reference.py OUT_DIR FILE...
For each FILE writes OUT_DIR/<name>.ppm (8-bit RGB, the first frame, transparency composed
onto white, samples of more than 8 bits scaled to 8) or OUT_DIR/<name>.err with Pillow's
reason when it refuses the file.

Grey PNGs of 1, 2 or 4 bits with a transparent grey also go through ImageMagick: Pillow 9.4
compares the transparent value with the samples after widening them to 8 bits, so no pixel is
transparent. Run-length BMPs go through ImageMagick too: Pillow 9.4 reads the two bytes of a delta as
four and drops the last pixel of odd absolute runs in RLE4, so its pixels are wrong there.
"""
import os
import struct
import subprocess
import sys
import warnings

from PIL import Image

warnings.simplefilter("ignore")


def wider_than_8_bits(im):
    """Largest sample value of an I/I;16 image's bit depth (TIFF tag 258), else 65535."""
    bits = None
    tags = getattr(im, "tag_v2", None)
    if tags is not None and 258 in tags:
        value = tags[258]
        bits = value[0] if isinstance(value, tuple) else value
    return (1 << bits) - 1 if bits and bits < 16 else 65535


def to_rgb(im):
    transparency = im.info.get("transparency")
    if im.mode in ("I", "I;16", "I;16B", "I;16L", "I;16N"):
        top = wider_than_8_bits(im)
        im = im.convert("I")
        if isinstance(transparency, int):
            mask = Image.new("L", im.size)
            mask.putdata([255 if v == transparency else 0 for v in im.getdata()])
        else:
            mask = None
        grey = im.point(lambda v: v * (255.0 / top) + 0.5).convert("L")
        rgb = grey.convert("RGB")
        if mask is not None:
            rgb.paste((255, 255, 255), (0, 0), mask)
        return rgb
    if im.mode in ("RGBA", "LA", "PA", "RGBa", "La") or (
        im.mode in ("P", "L", "RGB", "1") and transparency is not None
    ):
        rgba = im.convert("RGBA")
        paper = Image.new("RGBA", im.size, (255, 255, 255, 255))
        return Image.alpha_composite(paper, rgba).convert("RGB")
    return im.convert("RGB")


def is_rle_bmp(path):
    with open(path, "rb") as f:
        head = f.read(34)
    return len(head) == 34 and head[:2] == b"BM" and struct.unpack("<I", head[30:34])[0] in (1, 2)


def magick_rgb(path, out):
    subprocess.run(["convert", path, "-background", "white", "-flatten", "-depth", "8", out],
                   check=True, capture_output=True)


def is_low_grey_png_with_transparency(path):
    with open(path, "rb") as f:
        data = f.read()
    return (data[:8] == b"\x89PNG\r\n\x1a\n" and data[25] == 0 and data[24] < 8
            and b"tRNS" in data[: data.find(b"IDAT")])


def main():
    out_dir = sys.argv[1]
    # Pillow refuses past twice this: past 100 million pixels, the readers' own limit (a forged
    # JPEG of 195 million pixels takes Pillow minutes).
    Image.MAX_IMAGE_PIXELS = 50_000_000
    for path in sys.argv[2:]:
        name = os.path.basename(path)
        try:
            if is_rle_bmp(path) or is_low_grey_png_with_transparency(path):
                magick_rgb(path, os.path.join(out_dir, name + ".ppm"))
                continue
            with Image.open(path) as im:
                im.load()
                rgb = to_rgb(im)
            rgb.save(os.path.join(out_dir, name + ".ppm"))
        except Exception as e:  # any refusal is an outcome
            with open(os.path.join(out_dir, name + ".err"), "w") as f:
                f.write(f"{type(e).__name__}: {e}\n")


if __name__ == "__main__":
    main()

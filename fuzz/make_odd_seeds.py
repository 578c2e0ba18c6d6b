#!/usr/bin/env python3
"""Writes the hand-made seeds of the PDF reader's corpus (odd but plausible files):
Flate, run-length, raw 1-bit and CCITT group 4 images, an incremental update, a nested page
tree, a /Length given by reference, a kids array without its space, a text-only page, and
files whose /Prev chain or page tree loops. Run from this folder; the files go to
corpus/pdf_reader_fuzzer/."""
import os
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "pdf_reader_fuzzer")


def build(objects, trailer=b"/Root 1 0 R", prev_loop=False):
    doc = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(doc))
        doc += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(doc)
    doc += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        doc += b"%010d 00000 n \n" % o
    if prev_loop:
        trailer += b" /Prev %d" % xref
    doc += b"trailer\n<< /Size %d " % (len(objects) + 1) + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return doc


CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
PAGES = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
PAGE = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /XObject << /Im1 4 0 R >> >> >>"


def image(entries, data):
    return (b"<< /Type /XObject /Subtype /Image " + entries + b" /Length %d >>\nstream\n" % len(data)
            + data + b"\nendstream")


def one_page(entries, data):
    return build([CATALOG, PAGES, PAGE, image(entries, data)])


def group4_of_blank(width, height):
    # Group 4 codes of an all-white page: one vertical-0 code (a single 1 bit) per row, then EOFB.
    bits = "1" * height + "000000000001" * 2
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def main():
    os.makedirs(OUT, exist_ok=True)
    grey = bytes((0 if x < 8 else 255) for _ in range(8) for x in range(16))
    seeds = {
        "flate_grey.pdf": one_page(b"/Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode",
                                   zlib.compress(grey)),
        "flate_rgb_array.pdf": one_page(b"/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/FlateDecode]",
                                        zlib.compress(bytes(range(24)))),
        "runlength_grey.pdf": one_page(b"/Width 8 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /RunLengthDecode",
                                       b"\xfd\x00\xfd\xf0\xfd\x00\xfd\xf0\x80"),
        "raw_1bit.pdf": one_page(b"/Width 16 /Height 4 /BitsPerComponent 1 /ColorSpace /DeviceGray", b"\x0f\xf0" * 4),
        "raw_4bit.pdf": one_page(b"/Width 4 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceGray", b"\x01\x23\x45\x67"),
        "ccitt_g4_blank.pdf": one_page(b"/Width 32 /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode",
                                       group4_of_blank(32, 16)),
        "length_reference.pdf": build([CATALOG, PAGES, PAGE,
                                       b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                       b"/Length 5 0 R >>\nstream\nABCD\nendstream", b"4"]),
        "nested_tree.pdf": build([CATALOG,
                                  b"<< /Type /Pages /MediaBox [0 0 612.5 792] /Kids [4 0 R 3 0 R] /Count 2 >>",
                                  b"<< /Type /Page /Resources 6 0 R >>",
                                  b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  image(b"/Width 1 /Height 1 /BitsPerComponent 8", b"A"),
                                  b"<< /XObject << /Im5 5 0 R >> >>"]),
        "kids_without_space.pdf": build([CATALOG, b"<< /Type /Pages /Kids[3 0 R] /Count 1 >>", PAGE,
                                         image(b"/Width 1 /Height 1 /BitsPerComponent 8", b"A")]),
        "text_only.pdf": build([CATALOG, PAGES,
                                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
                                b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                b"<< /Length 37 >>\nstream\nBT /F1 12 Tf 72 712 Td (Bonjour) Tj ET\nendstream"]),
        "tree_loop.pdf": build([CATALOG, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                b"<< /Type /Pages /Kids [2 0 R] /Count 1 >>"]),
    }
    seeds["prev_loop.pdf"] = build([CATALOG, PAGES, PAGE, image(b"/Width 1 /Height 1 /BitsPerComponent 8", b"A")],
                                   prev_loop=True)
    base = one_page(b"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", b"A")
    first_xref = int(base.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    update_at = len(base)
    update = b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 288] /Resources << /XObject << /Im1 4 0 R >> >> >>\nendobj\n"
    xref = update_at + len(update)
    seeds["incremental_update.pdf"] = (base + update + b"xref\n0 1\n0000000000 65535 f \n3 1\n%010d 00000 n \n" % update_at
                                       + b"trailer\n<< /Size 5 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (first_xref, xref))
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the seeds of the PDF picture targets: image streams for pdf_picture (dictionary line,
object-4 line, data) and the picture fixtures for pdf_images_bytes. Run from anywhere."""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "tests", "fixtures", "pdf")


def png_rows(rows):
    return b"".join(b"\x02" + r for r in rows)  # PNG "Up" rows


pictures = {
    "gray": (b"/Width 2 /Height 2 /ColorSpace /DeviceGray", b"<< >>", b"\x00\x40\x80\xff"),
    "cmyk": (b"/Width 1 /Height 1 /ColorSpace /DeviceCMYK", b"<< >>", b"\x80\x80\x80\x80"),
    "rgb16": (b"/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16", b"<< >>", b"\x12\x34\x56\x78\x9a\xbc"),
    "mask": (b"/Width 10 /Height 1 /ImageMask true /Decode [1 0]", b"<< >>", b"\xa5\x40"),
    "indexed_stream": (b"/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 4 0 R] /BitsPerComponent 4",
                       b"<< /Length 6 >>\nstream\n\xff\x00\x00\x00\xff\x00\nendstream", b"\x10"),
    "indexed_cycle": (b"/Width 1 /Height 1 /ColorSpace 4 0 R", b"[/Indexed 4 0 R 0 <00>]", b"\x00"),
    "separation": (b"/Width 2 /Height 1 /ColorSpace [/Separation /S /DeviceCMYK 4 0 R]", b"<< >>", b"\xff\x00"),
    "devicen": (b"/Width 1 /Height 1 /ColorSpace [/DeviceN [/A /B /C] /DeviceCMYK 4 0 R]", b"<< >>", b"\x10\x20\x30"),
    "icc2": (b"/Width 1 /Height 1 /ColorSpace [/ICCBased 4 0 R]", b"<< /N 2 /Length 0 >>\nstream\n\nendstream", b"\x00\x00"),
    "smask": (b"/Width 4 /Height 2 /ColorSpace /DeviceGray /SMask 4 0 R",
              b"<< /Width 2 /Height 1 /Length 2 >>\nstream\n\x00\xff\nendstream", b"\x40" * 8),
    "flate_predictor": (b"/Width 2 /Height 2 /ColorSpace /DeviceGray /Filter /FlateDecode "
                        b"/DecodeParms << /Predictor 12 /Columns 2 >>", b"<< >>",
                        zlib.compress(png_rows([b"\x01\x02", b"\x03\x04"]))),
    "lzw_hex": (b"/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter [/AHx /LZW]", b"<< >>", b"800B6050>"),
    "dct_flate": (b"/Width 1 /Height 1 /Filter [/FlateDecode /DCTDecode]", b"<< >>", zlib.compress(b"\xff\xd8jpeg")),
    "jpx": (b"/Width 1 /Height 1 /Filter /JPXDecode", b"<< >>", b"\x00\x00\x00\x0cjP  "),
    "large": (b"/Width 20000 /Height 6000 /ColorSpace /DeviceGray", b"<< >>", b"\x00"),
}
os.makedirs(os.path.join(HERE, "..", "corpus", "pdf_picture"), exist_ok=True)
for name, (d, other, data) in pictures.items():
    with open(os.path.join(HERE, "..", "corpus", "pdf_picture", name), "wb") as f:
        f.write(d + b"\n" + other.replace(b"\n", b" ") + b"\n" + data)

os.makedirs(os.path.join(HERE, "..", "corpus", "pdf_images_bytes"), exist_ok=True)
for name in ("pictures.pdf", "scan_flate.pdf", "scan_ccitt.pdf", "transparent.pdf"):
    with open(os.path.join(FIXTURES, name), "rb") as src:
        data = src.read()
    with open(os.path.join(HERE, "..", "corpus", "pdf_images_bytes", name), "wb") as f:
        f.write(data)

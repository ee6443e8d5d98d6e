#!/bin/sh
# Makes the pandoc books of the EPUB tests from book.md and a tiny picture: an EPUB3 book (nav and
# NCX) and an EPUB2 book (NCX only), then the ebooklib books. Run from this directory; needs pandoc,
# python3 and ebooklib.
set -e
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
raw = b"".join(b"\x00" + bytes([200, 30, 30] * 4) for _ in range(4))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open("red.png", "wb").write(png)
PY
pandoc book.md -o pandoc3.epub --resource-path=. --metadata date=2020-01-01
pandoc book.md -t epub2 -o pandoc2.epub --resource-path=. --metadata date=2020-01-01
rm red.png
python3 make_ebooklib.py  # the ebooklib books (needs ebooklib from PyPI)

#!/usr/bin/env python3
"""Writes the EPUB fuzz seeds: the pandoc books, small exact packages and truncated copies for
epub_bytes; container, package document, nav and chapter joined by two NUL bytes for epub_parts.
Run from the repository root."""
import os
import sys

HERE = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from support import epub_builder as b  # noqa: E402

OUT = os.path.join(HERE, "..", "corpus")
FIXTURES = os.path.join(HERE, "..", "..", "tests", "fixtures", "epub")


def write(target, name, data):
    os.makedirs(os.path.join(OUT, target), exist_ok=True)
    with open(os.path.join(OUT, target, name), "wb") as f:
        f.write(data)


books = {
    "plain": b.book(),
    "pictures": b.book(images=[("a.png", b.png(seed=1)), ("img/a.png", b.png(seed=2))]),
    "root_opf": b.book(opf_path="content.opf"),
    "ncx": b.book(
        nav=None,
        extra=[("OEBPS/toc.ncx", '<ncx><navMap><navPoint><navLabel><text>A</text></navLabel>'
                '<content src="ch1.xhtml"/><navPoint><navLabel><text>B</text></navLabel>'
                '<content src="ch2.xhtml"/></navPoint></navPoint></navMap></ncx>')],
    ),
    "crc": b.book(chapter_opts={"ch1.xhtml": {"flip_crc": True}}),
}
for name in ("pandoc3.epub", "pandoc2.epub"):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        books[name.split(".")[0]] = f.read()
for name, data in books.items():
    write("epub_bytes", name, data)
write("epub_bytes", "plain_truncated", books["plain"][: len(books["plain"]) // 2])

parts = [
    b.CONTAINER.format(path="OEBPS/content.opf"),
    b.opf([("nav", "nav.xhtml", "application/xhtml+xml", "nav"), ("c1", "ch1.xhtml", "application/xhtml+xml")],
          ["c1"], '<dc:title>T &amp; J</dc:title><dc:creator>A</dc:creator>'),
    b.NAV,
    b.chapter("<h1>One</h1><p>Text of the chapter.</p><table><tr><td>a</td></tr></table>"),
]
write("epub_parts", "plain", "\0\0".join(parts).encode("utf-8"))

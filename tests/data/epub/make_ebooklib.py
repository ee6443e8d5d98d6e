"""Makes the ebooklib books of the EPUB tests. Run from this directory; needs ebooklib (PyPI).

ebooklib.epub: nested table-of-contents sections (nested NCX navPoints and nav lists), a chapter
marked linear="no", a dangling itemref, two creators that differ only in case, and two manifest
items sharing one id (the later one is what the id names). ebooklib_ncx.epub: the same book
without its nav document, so the table of contents comes from the NCX alone.

ebooklib_covernav.epub: no nav document; instead the cover picture's item carries the properties
"cover-image nav", next to a proper NCX.
"""
import struct
import zlib

from ebooklib import epub


def png():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes([30, 90, 200] * 2) for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def chapter(uid, file_name, title, text):
    item = epub.EpubHtml(uid=uid, file_name=file_name, title=title, lang="en")
    item.content = f"<html><body><h1>{title}</h1><p>{text}</p></body></html>"
    return item


def base_book(identifier, title):
    book = epub.EpubBook()
    book.set_identifier(identifier)
    book.set_title(title)
    book.set_language("en")
    return book


def nested(with_nav, out):
    book = base_book("ebooklib-nested", "Nested Sections")
    book.add_author("Ann Lee")
    book.add_author("ann lee")
    c1 = chapter("c1", "chap1.xhtml", "Opening", "The opening words of the book.")
    c2 = chapter("c2", "chap2.xhtml", "Aside", "An aside read only on request.")
    c3 = chapter("c3", "chap3.xhtml", "Shadowed", "This item loses its id to the next one.")
    c3b = chapter("c3", "chap3b.xhtml", "Closing", "The closing words of the book.")
    for item in (c1, c2, c3, c3b):
        book.add_item(item)
    book.toc = [
        (epub.Section("Part One", href="chap1.xhtml"),
         [epub.Link("chap1.xhtml", "Opening", "t1"),
          (epub.Section("Inner", href="chap2.xhtml"), [epub.Link("chap2.xhtml", "Aside", "t2")])]),
        epub.Link("chap3b.xhtml", "Closing", "t3"),
    ]
    book.add_item(epub.EpubNcx())
    if with_nav:
        book.add_item(epub.EpubNav())
    book.spine = (["nav"] if with_nav else []) + ["c1", (c2, "no"), "ghost", "c3"]
    epub.write_epub(out, book)


def cover_nav():
    book = base_book("ebooklib-covernav", "Cover Nav")
    book.add_author("Ann Lee")
    c1 = chapter("c1", "chap1.xhtml", "Only", "The only chapter.")
    book.add_item(c1)
    cover = epub.EpubItem(uid="cover", file_name="cover.png", media_type="image/png", content=png())
    cover.properties = ["cover-image", "nav"]
    book.add_item(cover)
    book.toc = [epub.Link("chap1.xhtml", "Only", "t1")]
    book.add_item(epub.EpubNcx())
    book.spine = ["c1"]
    epub.write_epub("ebooklib_covernav.epub", book)


if __name__ == "__main__":
    nested(True, "ebooklib.epub")
    nested(False, "ebooklib_ncx.epub")
    cover_nav()

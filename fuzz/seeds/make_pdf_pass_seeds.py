"""Writes the seed corpora of the pdf_lines and pdf_links fuzz targets (fuzz/corpus/pdf_lines,
fuzz/corpus/pdf_links): pages of glyph records and rules, and link annotations as writers put them.

Usage: python3 fuzz/seeds/make_pdf_pass_seeds.py
"""

import os
import struct

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus")

# Indexes into the target's alphabet.
LATIN = {"a": 0, "b": 1, "e": 2, "T": 3, "1": 4, "7": 5, ".": 6, " ": 10, "-": 11, "*": 12}
HEBREW, ARABIC, ARABIC_DIGIT, COMBINING, CJK = 13, 16, 19, 20, 25
BOLD, ITALIC, LINK, NEW_RUN, CODE, RULE = 8, 16, 32, 64, 1, 128


def glyph(x, y, letter, size=10.0, flags=0, gap=0xFF, second=None):
    """One glyph record: flags, x and y in quarter points, advance, size, word gap, two code bytes."""
    code = letter if isinstance(letter, int) else LATIN[letter]
    extra = 0 if second is None else 1 | (second << 1)
    advance = 16  # half the size
    return struct.pack("<BhhBBBBB", flags, int(x * 4), int(y * 4), advance, int(size * 4), gap, code, extra)


def code_glyph(x, y, first, second, size=10.0, flags=0):
    return struct.pack("<BhhBBBBB", flags | CODE, int(x * 4), int(y * 4), 16, int(size * 4), 0xFF, first, second)


def rule(x, y, length, horizontal):
    return struct.pack("<BhhHBBB", RULE | (1 if horizontal else 0), int(x * 4), int(y * 4), int(length * 4), 0, 0, 0)


def word(x, y, text, size=10.0, flags=0):
    out = b""
    for i, ch in enumerate(text):
        out += glyph(x + i * size / 2, y, ch, size, flags | (NEW_RUN if i == 0 else 0))
    return out


def page_lines():
    body = b""
    body += word(72, 720, "Tea.", 18, BOLD)  # a heading
    for row in range(4):
        body += word(72, 690 - row * 12, "a be 17. ab", 10)
    body += word(72, 620, "* a", 10)  # a list item
    return b"\x00\x00" + body


def page_columns():
    body = b""
    for row in range(6):
        body += word(72, 700 - row * 12, "ab be", 10)
        body += word(330, 700 - row * 12, "Te 71", 10)
    return b"\x00\x00" + body


def page_overprint():
    body = word(72, 700, "Tea", 12, BOLD)
    body += word(72.3, 700, "Tea", 12, BOLD)  # the same drawn again a little aside
    body += word(72, 680, "ab", 10)
    return b"\x00\x00" + body


def page_bidi():
    body = b""
    for i in range(5):
        body += glyph(300 - i * 6, 700, HEBREW + i % 3, 12, NEW_RUN if i == 0 else 0)
    body += glyph(260, 700, LATIN[" "], 12)
    for i in range(4):
        body += glyph(250 - i * 6, 700, ARABIC + i % 3, 12)
    body += glyph(200, 700, ARABIC_DIGIT, 12)
    body += glyph(194, 700, COMBINING, 12)
    body += word(72, 680, "ab 1", 10)
    return b"\x00\x00" + body


def page_ruled():
    body = b""
    for y in (700, 680, 660):
        body += rule(70, y, 200, True)
    for x in (70, 170, 270):
        body += rule(x, 660, 40, False)
    body += word(75, 685, "ab", 10) + word(175, 685, "be", 10)
    body += word(75, 665, "17", 10) + word(175, 665, "Te", 10)
    return b"\x00\x00" + body


def page_cjk(cmap, collection=0):
    body = b""
    for i in range(8):
        body += code_glyph(72 + i * 10, 700, 0x30 + i, 0x42 + i, 10, NEW_RUN if i == 0 else 0)
    body += word(72, 680, "ab", 10)
    return bytes([cmap, collection]) + body


def page_vertical():
    body = b""
    for i in range(4):
        body += glyph(72, 700 - i * 10, CJK + i % 3, 10, 2 | (NEW_RUN if i == 0 else 0))
    body += word(72, 600, "ab", 10, LINK)
    return b"\x00\x00" + body


LINKS = {
    "uri_link": b"<< /Type /Annot /Subtype /Link /Rect [72 700 144 712] /Border [0 0 0] "
                b"/A << /S /URI /URI (https://example.com/a) >> >>",
    "hex_uri": b"<</Subtype/Link/Rect[72.5 700 144 712.25]/A<</S/URI/URI<68747470733A2F2F782E6F7267>>>>>",
    "goto_link": b"<< /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R /XYZ 0 792 0] >>",
    "widget": b"<< /Subtype /Widget /Rect [1 2 3 4] /FT /Tx /T (name) >>",
    "nested_action": b"<< /Subtype /Link /A << /S /URI /URI (a(b)c) /Next << /S /URI /URI (x) >> >> "
                     b"/Rect [ -1 +2 3. .4 ] >>\nendobj",
    "annots_array": b"[12 0 R 13 0 R\n14 0 R]",
    "page_with_annots": b"<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R] /Contents 5 0 R >>",
    "object_body": b"12 0 obj\n<< /Subtype /Link /Rect [0 0 1 1] /A << /URI (u) >> >>\nendobj",
    "comment_and_names": b"<< % a comment\n/Subtype /Link#20 /Rect [1 2 3 4 5] /A << /URI (a\\)b) >> >>",
    "action_reference": b"<< /Type /Annot /Subtype /Link /Rect [20 20 24 22.5] /Border [0 0 0] /A 6 0 R >>",
    "uri_action": b"<< /S /URI /URI (https://example.com/item/0) >>",
}


def main():
    out = os.path.join(CORPUS, "pdf_lines")
    os.makedirs(out, exist_ok=True)
    pages = {"lines": page_lines(), "columns": page_columns(), "overprint": page_overprint(),
             "bidi": page_bidi(), "ruled": page_ruled(), "vertical": page_vertical(),
             "cjk_identity": page_cjk(0, 0), "cjk_sjis": page_cjk(1), "cjk_gbk": page_cjk(4),
             "cjk_big5": page_cjk(8), "cjk_uhc": page_cjk(10), "cjk_ucs2": page_cjk(12),
             "cjk_utf16": page_cjk(13)}
    for name, data in pages.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    out = os.path.join(CORPUS, "pdf_links")
    os.makedirs(out, exist_ok=True)
    for name, data in LINKS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

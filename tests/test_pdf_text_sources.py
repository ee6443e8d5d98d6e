"""PDF text that a font's map alone does not give: marked content's /ActualText, Type3 glyph names
that are the codes, a ToUnicode written as the name Identity-H; emphasis that covers whole words;
a page of tens of thousands of links read in bounded memory."""
import importlib.util
import os
import re
import subprocess
import sys
import zlib

import pytest

from py_brevora import _native
from support import pdf_writer

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "pdf")


def fixture(name):
    return os.path.join(FIXTURES, name)


def flat(text):
    return " ".join(text.split())


def every_route(name):
    """The page's text as Markdown, as chunks and as a stream, each flattened."""
    path = fixture(name)
    return {
        "markdown": flat(_native.pdf_to_markdown(path)),
        "chunks": flat(" ".join(c["content"] for c in _native.chunk_pdf(path)["chunks"])),
        "stream": flat(" ".join(c["content"] for c in _native.stream_pdf_chunks(path, "default", 3, 1, 3, 15))),
    }


ACTUAL_TEXT_LINES = [
    "Our final offer stands.",  # a ligature whose map says X
    "The flow of water.",  # a ligature with no text at all
    "Total due 2,450 today.",  # digits mapped to U+0000, the text in UTF-16
    "A first café visit.",  # spans named in the resources' Properties, PDFDocEncoding
    "An office chair.",  # a span inside a span: the outer text once
    "Cash flow 1,250 3,400",  # figures in a Type3 font without text
    "Plain text after the spans.",
]


@pytest.mark.parametrize("route", ["markdown", "chunks", "stream"])
def test_actual_text_stands_for_the_glyphs_it_covers(route):
    text = every_route("actual_text.pdf")[route]
    for line in ACTUAL_TEXT_LINES:
        assert line in text, (line, text)
    for wrong in ("Xnal", "Our nal", "Xrst", "cafX", "ffiice", "officece", "The ow"):
        assert wrong not in text, (wrong, text)


def test_actual_text_keeps_its_place_among_the_lines():
    md = _native.pdf_to_markdown(fixture("actual_text.pdf"))
    found = [md.find(line) for line in ACTUAL_TEXT_LINES]
    assert all(at >= 0 for at in found) and found == sorted(found), md


TYPE3_LINES = [
    "Premium annual",  # /80
    "Cash flow",  # /c80
    "Gross margin",  # /g80
    "Net income",  # /cid80
    "Total assets",  # /uni0050
    "Long term",  # /u0050
    "Hex names",  # /G50, every name of the font so
]


@pytest.mark.parametrize("line", TYPE3_LINES)
def test_type3_glyph_names_that_are_codes_read_as_their_codes(line):
    assert line in every_route("type3_names.pdf")["markdown"]


def test_type3_hex_pair_names_among_others_say_nothing():
    # G41 beside a name of another shape may name a glyph, not the code 0x41.
    text = every_route("type3_names.pdf")["markdown"]
    assert text.endswith("Hex names"), text


@pytest.mark.parametrize("route", ["markdown", "chunks", "stream"])
def test_a_blank_drawn_between_runs_parts_their_words(route):
    # A footnote's raised letter, a blank drawn on its own (a tab behind /ActualText, or a space),
    # then the note's text starting within the blank's width: the letter is a word of its own. A
    # blank drawn between two halves of a word that touch parts nothing.
    text = every_route("footnote_blanks.pdf")[route]
    for words in ["a Evaluate the level again", "b Repeat the scan", "Evergreen hedges"]:
        assert words in text, text


@pytest.mark.parametrize("route", ["markdown", "chunks", "stream"])
def test_a_raised_mark_opening_a_line_parts_from_its_text(route):
    # TeX sets a footnote's number raised and small against the note's text, with no gap: the
    # number is a word of its own. A superscript after a word, a line opened by a number of the
    # text's own size, a mass number before an element's symbol and a fraction stay as drawn.
    text = every_route("footnote_blanks.pdf")[route]
    for words in ["1 http://example.org/notes/first", "12 See the second volume", "mc2 by the formula",
                  "3rd place", "131I doses", "1/3 of the days"]:
        assert words in text, text


@pytest.mark.parametrize("route", ["markdown", "chunks", "stream"])
def test_identity_named_to_unicode_reads_codes_as_utf16(route):
    text = every_route("identity_names.pdf")[route]
    assert "Invoice for Zürich" in text and "Total € 1.250" in text, text


def test_emphasis_covers_whole_words():
    md = _native.pdf_to_markdown(fixture("mixed_weight.pdf"))
    assert not re.search(r"(?<=\w)\*+(?=\w)", md), md
    paragraphs = md.split("\n\n")
    title = next(p for p in paragraphs if "Quantification" in p)
    # Bold but for its first letter, the line reads bold whole, and the regular line after it
    # stays a paragraph of its own.
    assert "Quantification of risk" in title and "regular line" not in title, md
    assert "**" in title or title.startswith("#"), md
    body = next(p for p in paragraphs if "CARLOS" in p)
    assert "CARLOS built it with **iText** and a common tool." in body, md
    assert "Set in **èeštinou** by a fallback." in md, md


def test_emphasis_in_chunks_keeps_words_whole():
    text = flat(" ".join(c["content"] for c in _native.chunk_pdf(fixture("mixed_weight.pdf"))["chunks"]))
    for word in ("Quantification", "CARLOS", "iText", "common", "èeštinou"):
        assert word in text.replace("*", ""), text
    assert not re.search(r"(?<=\w)\*+(?=\w)", text), text


def many_links(count, **stream):
    spec = importlib.util.spec_from_file_location("make_text_source_fixtures",
                                                  fixture("make_text_source_fixtures.py"))
    module = importlib.util.module_from_spec(spec)
    sys.path.insert(0, FIXTURES)  # it imports the shared object writer beside it
    try:
        spec.loader.exec_module(module)
    finally:
        sys.path.remove(FIXTURES)
    return module.many_links(count, **stream)


MEASURE = r"""
import sys
from py_brevora import _native

def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024

level = status("VmRSS")
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak starts again from here
result = _native.chunk_pdf(sys.argv[1])
text = " ".join(c["content"] for c in result["chunks"])
print(status("VmHWM") - level, "example.com/item/" in text or "many links" in text)
"""


def test_a_page_of_32768_links_in_one_object_stream_reads_in_bounded_memory(tmp_path):
    data = many_links(32768)
    path = tmp_path / "links.pdf"
    path.write_bytes(data)
    done = subprocess.run([sys.executable, "-c", MEASURE, str(path)], capture_output=True, text=True,
                          timeout=600, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    grown, read = done.stdout.split()
    assert read == "True", done.stdout
    # The address sanitizer's allocator keeps freed memory in its quarantine and adds bookkeeping of
    # its own: under it only the outcome is checked.
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        assert int(grown) <= 20 * len(data), (int(grown) / len(data), len(data))


@pytest.mark.parametrize("filters, encode", [
    (b"/Filter [/FlateDecode]", zlib.compress),
    (b"/Filter /FlateDecode /DecodeParms << /Predictor 1 >>", zlib.compress),
    (b"/Filter [/ASCIIHexDecode /FlateDecode]", lambda data: zlib.compress(data).hex().encode() + b">"),
    (b"", lambda data: data),
])
def test_links_read_from_an_object_stream_whatever_its_filters(filters, encode):
    # The links of an object stream are read in place whatever its filter chain: each reads as the
    # stream with a lone Flate filter does.
    expected = _native.get_markdown_from_bytes(many_links(3, over_text=True), "links.pdf")
    assert "(https://example.com/item/" in expected, expected
    got = _native.get_markdown_from_bytes(many_links(3, filters=filters, encode=encode, over_text=True), "links.pdf")
    assert got == expected


def markdown_of_content(content):
    return _native.get_markdown_from_bytes(pdf_writer.text_pdf([content]), "made.pdf")


@pytest.mark.parametrize("content, expected, absent", [
    # Spans that cover no glyph have no place for their text; a stray EMC closes nothing.
    ("EMC EMC /Span << /ActualText (ghost) >> BDC EMC BT /F1 12 Tf 72 700 Td (Shown) Tj ET EMC",
     "Shown", "ghost"),
    # Ten thousand spans deep, each with its text: the outermost alone stands for the glyph.
    ("BT /F1 12 Tf 72 700 Td " + "/Span << /ActualText (Deep) >> BDC " * 10000 + "(x) Tj " + "EMC " * 10000
     + "( end) Tj ET", "Deep end", "DeepDeep"),
    # A span left open at the end of the content still gives its text.
    ("BT /F1 12 Tf 72 700 Td /Span << /ActualText (Open) >> BDC (y) Tj ET", "Open", "y"),
    # An empty /ActualText says the glyphs read as nothing.
    ("BT /F1 12 Tf 72 700 Td (Kept) Tj /Span << /ActualText () >> BDC ( dropped) Tj EMC ET", "Kept", "dropped"),
])
def test_hostile_marked_content_reads_safely(content, expected, absent):
    md = flat(markdown_of_content(content))
    assert expected in md and absent not in md, md


def test_actual_text_is_cut_to_a_bound():
    long_text = "Long " * 20000  # 100 KB for one glyph
    md = markdown_of_content("BT /F1 12 Tf 72 700 Td /Span << /ActualText (%s) >> BDC (z) Tj EMC ET" % long_text)
    assert 0 < md.count("Long") <= 16 * 1024 // 5 + 1, md.count("Long")

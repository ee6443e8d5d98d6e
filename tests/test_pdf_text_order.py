"""Text drawn out of the ordinary way reads in order and once: right-to-left lines, negative font
sizes, bold made by overprinting, blanks that form software draws over its labels, and Type3 fonts
with a glyph space of their own. The fixtures and the script that writes them are in
fixtures/pdf (make_fixtures.sh, make_text_order_fixtures.py)."""

import os

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


def markdown(name):
    return _native.pdf_to_markdown(os.path.join(FIXTURES, name + ".pdf"))


@pytest.mark.parametrize("name", ["right_to_left", "negative_size", "overprint", "form_blanks", "type3"])
def test_markdown_matches_the_reviewed_text(name):
    with open(os.path.join(FIXTURES, name + ".md"), encoding="utf-8") as f:
        assert markdown(name) == f.read()


@pytest.mark.parametrize("name, present, absent", [
    # LibreOffice places right-to-left glyphs as they are seen: each sentence reads in order, with
    # its numbers, its Latin name and its brackets the right way round.
    ("right_to_left",
     ["שלום עולם, זהו מסמך לבדיקה.", "בשנת 2024 נמדדו 15 דגימות (מים ואדמה) לפי תקן ISO 5667 בשלושה אתרים.",
      "مرحبا بالعالم، هذا نص عربي للاختبار.", "في عام 2024 جمعنا 15 عينة من النهر."],
     ["םולש", "ملاعلاب", ")המדאו"]),
    # Size -12 under a turned matrix: upright lines, one after another, not a letter per line.
    ("negative_size",
     ["Negative sizes still read from left to right, one line after another, word by word. Tax forms filed."],
     [". d e"]),
    # The title drawn twice 0.3 pt apart reads once; the body drawn once is untouched.
    ("overprint", ["# Municipal Report", "Bookkeeping, coffee and the cellar door"], ["MM", "uu"]),
    # A field's blank drawn over "address" and "States" parts neither word.
    ("form_blanks", ["Give address outside the United States to which"], ["add ress", "S tates"]),
])
def test_text_reads_in_order_and_once(name, present, absent):
    md = markdown(name)
    for text in present:
        assert text in md
    for text in absent:
        assert text not in md


def test_type3_fonts_read_alike_whatever_their_glyph_space():
    # The same three lines in a font of the usual thousandth and in one of its own ([1 0 0 -1 0 0]
    # at size 1 under a 0.12 matrix): each is one paragraph of whole words, neither a heading
    # nor a table.
    usual, own = markdown("type3").split("\n\n")
    assert usual == own
    assert own.startswith("lines of words set in a font of its own words of lines")
    assert "|" not in own and "#" not in own


def test_overprinted_bold_in_every_route():
    # The doubled title stays single and bold in the chunks and the stream as in the Markdown.
    path = os.path.join(FIXTURES, "overprint.pdf")
    chunks = _native.chunk_pdf(path)["chunks"]
    assert chunks[0]["content"].startswith("Municipal Report")
    streamed = "".join(c["content"] for c in _native.stream_pdf_chunks(path, "default", 0, 0, 0, 0))
    assert "MMuu" not in streamed and "Municipal Report" in streamed

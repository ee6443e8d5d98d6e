"""Fonts whose text only their program or Adobe's code maps can tell: composite TrueType fonts with
Identity-H and no ToUnicode map, CJK fonts on predefined CMaps, composite fonts on CMaps of their own,
symbolic TrueType fonts without an encoding and vertical writing (fixtures made by
fixtures/pdf/make_font_fixtures.py), and Arabic set by Chromium's PDF printer (persian.pdf, printed
from persian.html by fixtures/pdf/make_fixtures.sh)."""

import os
import re

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


def fixture(name):
    return os.path.join(FIXTURES, name)


def test_embedded_truetype_identity_reads_through_its_own_cmap_and_glyph_names():
    md = _native.pdf_to_markdown(fixture("truetype_identity.pdf"))
    # F1 through the program's cmap (codes are glyph indexes), F2 through a CIDToGIDMap stream to a
    # program without a cmap, whose post table names the glyphs.
    assert md == "Embedded TrueType, Identity encoded. Größe, café and naïve cost 42 €. Glyph names decide here: ÆØÅ æøå."
    # Once refused as a scan: every mode reads it now.
    chunks = _native.chunk_pdf(fixture("truetype_identity.pdf"))["chunks"]
    assert "Größe" in "".join(c["content"] for c in chunks)


@pytest.mark.parametrize(
    "line",
    [
        "日本語のテキストです。",  # UniJIS-UCS2-H: the codes are UTF-16
        "漢字とかな ABC",  # 90ms-RKSJ-H: Shift-JIS, one-byte letters and a word space
        "简体中文的文本",  # GBK-EUC-H
        "繁體中文",  # ETen-B5-V: a vertical CMap reads as its horizontal one
        "한국어 문서",  # Identity-H over Adobe-Korea1 CIDs
    ],
)
def test_cjk_fonts_on_predefined_cmaps_read_through_the_collections(line):
    md = _native.pdf_to_markdown(fixture("cjk_predefined.pdf"))
    assert line in md.split("\n\n")


def test_cjk_text_reaches_the_chunks_and_the_stream():
    path = fixture("cjk_predefined.pdf")
    chunked = "".join(c["content"] for c in _native.chunk_pdf(path)["chunks"])
    streamed = "".join(c["content"] for c in _native.stream_pdf_chunks(path, "default", 0, 0, 0, 0))
    for text in (chunked, streamed):
        assert "漢字とかな" in text and "한국어" in text


def all_text(path):
    """The text of every mode's reading of the file: Markdown, chunks and the chunk stream."""
    md = _native.pdf_to_markdown(path)
    chunked = "".join(c["content"] for c in _native.chunk_pdf(path)["chunks"])
    streamed = "".join(c["content"] for c in _native.stream_pdf_chunks(path, "default", 0, 0, 0, 0))
    return md, chunked, streamed


@pytest.mark.parametrize(
    "name, lines",
    [
        # One-byte codes given out in order of use, and a CMap mixing one- and two-byte codes.
        ("byte_cmap.pdf", ["Lorem ipsum dolor sit amet, consectetur adipiscing elit. Sed do eiusmod tempor incididunt.",
                           "Größe, café and naïve: 12 €."]),
        # Codes read through a (3,0), a (1,0) and a (3,1) subtable, and a font not embedded.
        ("symbolic_truetype.pdf", ["Gutschein über 25 € für Müller", "Allgäu Käferhofen 10", "Grüße aus Zürich",
                                   "Straße 7, Öhringen"]),
    ],
)
def test_fonts_with_their_own_code_maps_read_in_every_mode(name, lines):
    md, chunked, streamed = all_text(fixture(name))
    for line in lines:
        assert line in md
    words = " ".join(lines).split()
    for text in (chunked, streamed):
        assert all(w in text for w in words)


def test_vertical_writing_reads_top_to_bottom_and_columns_right_to_left():
    md = _native.pdf_to_markdown(fixture("vertical_cjk.pdf"))
    first, second = md.split("\n\n---\n\n")
    order = ["あのイーハトーヴォの", "すきとおった風", "夏でも底に冷たさを"]
    assert [first.index(c) for c in order] == sorted(first.index(c) for c in order)
    # Nine columns of a bold face: nine paragraphs in order, no heading made of single characters.
    columns = ["雨ニモマケズ", "風ニモマケズ", "雪ニモ夏ノ暑サニモマケヌ", "丈夫ナカラダヲモチ", "慾ハナク",
               "決シテ瞋ラズ", "イツモシヅカニワラッテヰル", "一日ニ玄米四合ト", "味噌ト少シノ野菜ヲタベ"]
    assert [p.strip("*") for p in second.split("\n\n")] == columns


def test_arabic_presentation_forms_read_as_letters():
    forms = re.compile("[\ufb50-\ufdff\ufe70-\ufeff]")
    for text in all_text(fixture("persian.pdf")):
        assert not forms.search(text)
        for word in ("کتابخانه", "برگردانم", "دوستان", "امروز", "بفرستید"):
            assert word in text

"""PDF paragraphs broken at the foot of a page: one that carries on mid-sentence at the top of the
next page reads whole, with the page's separator after it, while a paragraph that opens a page with
a capital stays one of its own. The fixture and the script that makes it are in
fixtures/pdf (make_two_column_fixtures.py)."""

import os

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")

RIVERS = ["Severn", "Thames", "Trent", "Wye", "Tees", "Ouse"]
PROSE = ("The {r} gauge reports the water level every fifteen minutes to the county office. Each reading "
         "is stored with the time it was taken and the battery voltage of the station, so that a failing "
         "battery shows up before the readings stop. A volunteer visits the station once a month to clean "
         "the sensor and check the housing for damage.")
PATH = os.path.join(FIXTURES, "frames_pages.pdf")


def blocks(text):
    return [b.strip() for b in text.split("\n\n") if b.strip()]


@pytest.fixture(scope="module")
def markdown():
    return _native.pdf_to_markdown(PATH)


def test_paragraphs_broken_at_page_ends_read_whole(markdown):
    # A5 pages of two frames: Trent runs out of the first page, Ouse out of the second, each
    # mid-sentence; every paragraph is one block (the third page holds nothing else).
    paragraphs = [b for b in blocks(markdown) if b != "---"]
    assert paragraphs == [PROSE.format(r=r) for r in RIVERS]


def test_the_page_separator_follows_the_paragraph_carried_on(markdown):
    pages = markdown.split("\n\n---\n\n")
    assert [blocks(p) for p in pages] == [[PROSE.format(r=r) for r in RIVERS[:3]],
                                          [PROSE.format(r=r) for r in RIVERS[3:]]]


def test_the_stream_hands_out_every_page_once():
    # The stream reads a page ahead to carry a paragraph back: its chunks are those of the whole
    # document, and each paragraph stands once in them.
    streamed = [c["content"] for c in _native.stream_pdf_chunks(PATH, "default", 3, 1, 3, 15)]
    assert streamed == [c["content"] for c in _native.chunk_pdf(PATH)["chunks"]]
    text = " ".join(" ".join(c.split()) for c in streamed)
    assert [text.count(PROSE.format(r=r)) for r in RIVERS] == [1] * len(RIVERS)


def test_a_running_head_in_lower_case_is_no_paragraph_carried_on():
    # The same pages under a head in lower case, a line alone at each page's top: the head stays a
    # block of its own on every page and the paragraph broken before it is left as it stands.
    md = _native.pdf_to_markdown(os.path.join(FIXTURES, "frames_pages_headed.pdf"))
    pages = [blocks(p) for p in md.split("\n\n---\n\n")]
    assert [p[0] for p in pages] == ["gauge notes for the county office"] * 3
    assert pages[0][1:3] == [PROSE.format(r=r) for r in RIVERS[:2]]
    assert pages[0][3].endswith("A volunteer") and pages[1][1].startswith("visits the station")

"""PDF paragraphs, wrapped headings and hyphen lists on pages made by real producers: a paragraph
ends where a new block starts (spacing, an indent, a marker, a change of size or weight), never
because a line is short; a heading wrapped over lines is one heading; lines typed with "- " are a
list."""

import importlib.util
import os

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


def _texts():
    """The paragraphs the fixture script set, read from the script itself."""
    spec = importlib.util.spec_from_file_location("make_paragraph_fixtures",
                                                  os.path.join(FIXTURES, "make_paragraph_fixtures.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


_SCRIPT = _texts()
FIRST, SECOND, THIRD = _SCRIPT.PARAGRAPH, _SCRIPT.SECOND, _SCRIPT.THIRD


def markdown(name):
    return _native.pdf_to_markdown(os.path.join(FIXTURES, name))


def blocks(md):
    return [" ".join(b.split()) for b in md.split("\n\n")]


@pytest.mark.parametrize(
    "name, want",
    [
        # Ragged right: its lines end short everywhere. The two paragraphs after it are set with no
        # space between them and no indent; the short last line is their only parting.
        ("ragged_a6.pdf", [FIRST, SECOND, THIRD]),
        # Justified: one of its lines holds a single long word, which stops short of the edge.
        ("justified_a6.pdf", [FIRST]),
    ],
)
def test_paragraph_is_one_block_wherever_its_lines_end(name, want):
    assert blocks(markdown(name)) == want


def test_sentences_do_not_stop_at_a_line_end():
    chunks = _native.chunk_pdf_sentence(os.path.join(FIXTURES, "ragged_a6.pdf"), 1)["chunks"]
    sentences = [" ".join(c["content"].split()) for c in chunks]
    # The second sentence, which the ragged lines break after "It is" and again after "created and".
    assert FIRST[FIRST.index("It is normally"):] in sentences, sentences


@pytest.mark.parametrize(
    "name, headings",
    [
        # ReportLab's Heading1 wraps after its first word on A6.
        ("wrapped_heading_reportlab.pdf", ["# General structure of a text page object"]),
        # WeasyPrint: an h1 wrapped over two lines, and an h2 set bold at body size over two lines.
        ("wrapped_heading_weasyprint.pdf",
         ["# General structure of a TextPage", "## How the blocks and the lines of one page are ordered for reading"]),
    ],
)
def test_wrapped_heading_is_one_heading(name, headings):
    md = markdown(name)
    assert [l for l in md.split("\n") if l.startswith("#")] == headings, md
    # The text under each heading stays a paragraph of its own, in one piece.
    assert FIRST[:60] in md and "**" not in md
    sections = {c["metadata"].get("section_heading") for c in _native.chunk_pdf(os.path.join(FIXTURES, name))["chunks"]}
    assert {h.lstrip("# ") for h in headings} <= sections, sections


def test_hyphen_list_is_a_list():
    md = markdown("hyphen_list.pdf")
    assert blocks(md) == [
        "Shopping list for the week:",
        "- apples from the market",
        "- bread and butter",
        "- fresh milk",
        "Everything else waits for the next trip into town.",
        r"\- 2 -",  # a page number between dashes is no item
    ], md
    chunks = _native.chunk_pdf(os.path.join(FIXTURES, "hyphen_list.pdf"))["chunks"]
    items = [c["content"] for c in chunks if c["content_type"] == "bullet_list"]
    assert items == ["apples from the market", "bread and butter", "fresh milk"], chunks


def test_wrapped_list_items_stay_whole():
    # WeasyPrint, ragged right on a narrow page: each item's later lines stand under its words, not
    # its marker, and the line above them stops wherever the next word did not fit.
    assert blocks(markdown("wrapped_items.pdf")) == (
        ["Follow these steps in order:"] + ["%d. %s" % (n, t) for n, t in enumerate(_SCRIPT.ITEMS, 1)] +
        ["Stop at the first step that fails."] + ["- " + t for t in _SCRIPT.BULLETS] +
        ["Both show up in the tool's log."])
    chunks = _native.chunk_pdf(os.path.join(FIXTURES, "wrapped_items.pdf"))["chunks"]
    items = [c["content"] for c in chunks if c["content_type"] == "bullet_list"]
    assert items == _SCRIPT.ITEMS + _SCRIPT.BULLETS, chunks

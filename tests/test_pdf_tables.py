"""Table cells in PDFs: a spreadsheet printed without borders reads as the columns a reader sees,
a ruled table of close figures keeps each figure in its frame, and prose drawn word by word stays
prose."""

import os
import sys

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")
sys.path.insert(0, FIXTURES)

from make_table_fixtures import CAPTIONS, FIGURES, PROSE, sheet_rows  # noqa: E402


def fixture(name):
    return os.path.join(FIXTURES, name)


def table_rows(md):
    """The cells of each row of the Markdown's pipe tables, delimiter rows left out."""
    return [[c.strip() for c in line.strip()[1:-1].split("|")]
            for line in md.split("\n") if line.startswith("|") and not line.startswith("|---")]


def test_borderless_sheet_reads_column_by_column():
    # Calc's print of a sheet without borders: the header's one-word and two-word cells, the
    # right-aligned figures and the comment set a space or two after the revenue are each a cell.
    md = _native.pdf_to_markdown(fixture("sales_sheet.pdf"))
    want = sheet_rows("sales", 30)
    assert table_rows(md) == want
    assert md.count("\n|---|---|---|---|---|---|\n") == 1
    # The table mode hands the same rows on.
    tables = [c["content"] for c in _native.chunk_pdf(fixture("sales_sheet.pdf"))["chunks"]
              if c["content_type"] == "table"]
    assert any("| North | Oak table | 3 | 4.50 | 13.50 | Delivered on time |" in t for t in tables)


def test_ruled_figures_stay_in_their_frames():
    # Narrow framed columns of right-aligned figures, each a rule's width from its neighbour, with
    # one column set unframed beside the grid: the names on its left, then the last on its right.
    md = _native.pdf_to_markdown(fixture("ruled_figures.pdf"))
    table = "\n".join(["| " + " | ".join(FIGURES[0]) + " |", "|" + "---|" * 7]
                      + ["| " + " | ".join(row) + " |" for row in FIGURES[1:]])
    assert md.split("\n\n") == [CAPTIONS[0][0], table, CAPTIONS[0][1], CAPTIONS[1][0], table, CAPTIONS[1][1]]


def test_prose_drawn_word_by_word_stays_prose():
    # Each word a string of its own: the justified lines' stretched word gaps, several spaces wide
    # on a short line, are word spacing, never cells.
    md = _native.pdf_to_markdown(fixture("word_runs.pdf"))
    assert "|" not in md
    assert md.startswith(PROSE + "\n\n") and " ".join(md.split()) == PROSE + " " + PROSE
    assert not [c for c in _native.chunk_pdf(fixture("word_runs.pdf"))["chunks"] if c["content_type"] == "table"]

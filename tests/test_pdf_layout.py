"""PDF page layout on real exports: columns of running text read one after the other, and a
spreadsheet's padded cells kept apart."""

import os
import re

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


def fixture(name):
    return os.path.join(FIXTURES, name)


def test_ragged_columns_read_column_by_column():
    # Three columns of 9 pt ragged-right text on one baseline grid (LibreOffice Writer).
    md = _native.pdf_to_markdown(fixture("columns.pdf"))
    assert "|" not in md
    assert md.startswith("# Filing instructions\n\n")
    flat = " ".join(md.split())
    for sentence in [
        "Who must file. You must file this return if you were engaged in a trade or business in the country",
        "file is not an extension of time to pay the tax you owe.",
        "Keeping records. Keep the records that support an item of income or a deduction until the period",
    ]:
        assert sentence in flat
    # Paragraph order runs down the first column, then the second, then the third.
    starts = [flat.index(p) for p in ["Who must file.", "When to file.", "Where to file.", "Extension of time.",
                                      "Amended return.", "Rounding off.", "Signing the return.", "Keeping records."]]
    assert starts == sorted(starts)
    chunks = _native.chunk_pdf(fixture("columns.pdf"))["chunks"]
    assert not [c for c in chunks if c["content_type"] == "table"]


def test_padded_cells_stay_apart():
    # Each cell drawn on its own with twenty trailing blanks reaching over the next cell.
    md = _native.pdf_to_markdown(fixture("padded_cells.pdf"))
    assert md == (
        "| Invoice date | Due date | Amount |\n"
        "|---|---|---|\n"
        "| 06/22/2015 | 03/25/2016 | 1,250.00 |\n"
        "| 07/01/2015 | 04/02/2016 | 980.50 |\n"
        "| 08/15/2015 | 05/20/2016 | 2,004.75 |"
    )
    assert not re.search(r"\d \d", md)


def test_ruled_table_cells_hold_their_lines():
    # A Word table with all borders whose cells hold two or three lines (LibreOffice's export):
    # each cell reads its own lines in order, one row per ruled row.
    md = _native.pdf_to_markdown(fixture("ruled_cells.pdf"))
    rows = [
        "| (%d,0) first line cell %d0 second line | (%d,1) first line cell %d1 second line cell %d1 third line "
        "| (%d,2) first line cell %d2 second line |" % ((r,) * 7)
        for r in range(3)
    ]
    assert md == (
        "Inspection results for the spring survey.\n\n"
        + rows[0] + "\n|---|---|---|\n" + rows[1] + "\n" + rows[2]
        + "\n\nThe survey closed in May."
    )


def test_wrapped_cell_keeps_its_neighbours_number():
    # A bordered Writer table: the description wraps over three lines beside a narrow quantity
    # column, whose number stays in its own cell.
    md = _native.pdf_to_markdown(fixture("wrapped_cell.pdf"))
    assert md == (
        "Items moved to the barn in April.\n\n"
        "| Description | Qty |\n"
        "|---|---|\n"
        "| Oak chairs from the kitchen | 4 |\n"
        "| Firewood stacked behind the old farmhouse near the well | 12 |\n"
        "| Garden tools | 7 |\n\n"
        "Everything was counted twice."
    )
    table = [c for c in _native.chunk_pdf(fixture("wrapped_cell.pdf"))["chunks"] if c["content_type"] == "table"]
    assert len(table) == 1 and "| 12 |" in table[0]["content"]


def test_ruled_table_in_a_column_stays_in_it():
    # Two columns of running text; a table drawn with stroked rules part-way down the right one
    # is read there, between the right column's paragraphs.
    md = _native.pdf_to_markdown(fixture("ruled_columns.pdf"))
    table = "| Item | Count |\n|---|---|\n| Apples | 12 |\n| Pears | 7 |"
    assert table in md
    order = [md.index(s) for s in ["Left column line 01", "Left column line 21", "Right column text 09", table,
                                   "Right column text 10"]]
    assert order == sorted(order)


def test_text_at_an_angle_reads_along_its_baseline():
    # A stamp turned 45 degrees between two body lines (reportlab), and a watermark set glyph by
    # glyph at 30 degrees under a paragraph: each reads whole and in order, apart from the body.
    for name, body, slanted in [
        ("stamp.pdf", ["The first body line of the memo stays on its own line.",
                       "The second body line follows the stamp on the page."], "CONFIDENTIAL DRAFT"),
        ("watermark.pdf", ["A paragraph of body text is set over the watermark in the usual way, line under line,"],
         "Lorem ipsum dolor sit amet"),
    ]:
        md = _native.pdf_to_markdown(fixture(name))
        pieces = md.split("\n\n")
        assert [p for p in pieces if p.strip("*") == slanted], (name, md)
        assert "#" not in md
        order = [md.index(s) for s in body]
        assert order == sorted(order)
        for line in body:
            assert slanted not in line and line in " ".join(md.split())
        text = " ".join(c["content"] for c in _native.chunk_pdf(fixture(name))["chunks"])
        assert slanted in text


def test_ruled_tables_keep_every_cell():
    # A ruled table printed sideways on a portrait page, its rules read turned with its text; and
    # close narrow columns of figures ruled across and between the columns but not down the sides.
    for name, expected in [
        ("sideways_table.pdf",
         "Costs by month.\n\n"
         "| Item | Jan | Feb | Mar | Total |\n|---|---|---|---|---|\n"
         "| Rent | 100 | 90 | 95 | 285 |\n| Power | 111 | 93 | 102 | 306 |\n"
         "| Water | 122 | 96 | 109 | 327 |\n| Phone | 133 | 99 | 116 | 348 |"),
        ("open_sides.pdf",
         "|  | mpg | cyl | disp | hp | drat |\n|---|---|---|---|---|---|\n"
         "| Mazda RX4 | 21.0 | 6 | 160.0 | 110 | 3.90 |\n| Datsun 710 | 22.8 | 4 | 108.0 | 93 | 3.85 |\n"
         "| Valiant | 18.1 | 6 | 225.0 | 105 | 2.76 |"),
    ]:
        assert _native.pdf_to_markdown(fixture(name)) == expected, name


def test_stacked_header_rows_stay_in_their_table():
    # A table without rules whose rows are padded further apart than a blank line, under a header
    # of two stacked rows (years over the columns they span, then the column names): one table.
    md = _native.pdf_to_markdown(fixture("stacked_header.pdf"))
    assert "**" not in md
    assert md.count("\n|---|") == 1
    lines = md.split("\n")
    assert lines[0] == "Sales and costs by region." and lines[-1] == "Figures in thousands."
    header = [c.strip() for c in lines[2].strip("|").split("|")]
    assert [c for c in header if c] == ["2019", "2020"]
    assert lines[4:10] == [
        "| Region | Sales | Costs | Sales | Costs |",
        "| North | 100 | 80 | 110 | 85 |",
        "| South | 107 | 83 | 115 | 86 |",
        "| East | 114 | 86 | 120 | 87 |",
        "| West | 121 | 89 | 125 | 88 |",
        "",
    ]


def test_justified_columns_with_narrow_gutters_read_as_prose():
    # Three justified columns of notices, the gutters (6 pt at 9 pt type) narrower than the gap
    # that parts columns elsewhere: each column is read in turn, as paragraphs, never as a table.
    # Each bold notice line is a heading over its own paragraphs.
    md = _native.pdf_to_markdown(fixture("gazette.pdf"))
    assert "|" not in md
    heads = [p for p in md.split("\n\n") if "NOTICE" in p]
    assert heads == ["# NOTICE %d" % k for k in range(1, 13)]
    assert not [c for c in _native.chunk_pdf(fixture("gazette.pdf"))["chunks"] if c["content_type"] == "table"]


def test_figure_set_close_after_a_wrapping_cell_keeps_its_column():
    # A Writer table without borders: the description wraps, and its first line runs so close to
    # the quantity beside it that no wide gap parts them; the quantity stays in its own column.
    md = _native.pdf_to_markdown(fixture("close_figures.pdf"))
    assert md == (
        "Fruit bought at the market.\n\n"
        "| Description | Qty | Price |\n|---|---|---|\n"
        "| Pears picked last week | 4 | 2.10 |\n"
        "| Apples from the orchard on the hill behind the old farmhouse | 12 | 3.50 |\n"
        "| Plums | 7 | 1.80 |\n\n"
        "Prices are per kilogram."
    )


def test_columns_of_figures_on_shared_lines_stay_one_table():
    # Six unruled columns of right-aligned numbers, each reaching its right edge as a justified
    # column does: set on the same lines, they are one table's columns, read row by row.
    md = _native.pdf_to_markdown(fixture("figure_columns.pdf"))
    rows = ["| %d | %d | %d | %d | %d | %d |" % (1 + r, 100 + r, 200 + r, 13 + r, 112 + r, 212 + r) for r in range(12)]
    assert md == "\n".join([rows[0], "|---|---|---|---|---|---|"] + rows[1:])

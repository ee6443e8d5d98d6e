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

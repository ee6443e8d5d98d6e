"""Excel 5.0/95 workbooks: BIFF5 records in a compound file's "Book" stream, 8-bit text in the
workbook's code page (fixtures by tests/fixtures/xlsx/make_xls_biff5.py), and hostile BIFF5
streams."""
import struct

import pytest

from py_brevora import _native

from support import xls_writer as xw
from support.doc_writer import compound_file

from test_xlsx import by_sheet, contents, fixture, rows

MODES = ["default", "page_aware", "row", "semantic", "sheet", "sliding_window", "table"]


def test_cells_read_as_other_readers_read_them():
    chunks = rows(fixture("excel95.xls"))
    assert sorted({c["metadata"]["sheet_name"] for c in chunks}) == ["Städte", "Zweite"]
    # python-calamine and xlrd give the same values (calamine shows the #DIV/0! error as empty).
    assert contents(by_sheet(chunks, "Städte")) == [
        "Name: Zürich | Einwohner: 421878 | Fläche: 87.88 | Column 4: ",
        "Name: Köln | Einwohner: 1083498 | Fläche: 405.02 | Column 4: ",
        "Name: Málaga | Einwohner: 578460 | Fläche: 398.25 | Column 4: ",
        "Name: Ångström € | Einwohner: -7 | Fläche:  | Column 4: ",
        "Name: 5 | Einwohner: 0.09 | Fläche: 1999-12-31 | Column 4: ",
        "Name: true | Einwohner: #DIV/0! | Fläche: 42.5 | Column 4: café!",
    ]
    assert contents(by_sheet(chunks, "Zweite")) == ["ÿ ß œ:  | Column 2: 3.25"]


def test_code_page_decides_the_letters():
    assert contents(rows(fixture("excel95_cyrillic.xls"))) == ["Город: Москва | Число: 12.5"]
    md = _native.xlsx_to_markdown(fixture("excel95_cyrillic.xls"))
    assert "Лист" in md and "Москва" in md


@pytest.mark.parametrize("mode", MODES)
def test_every_mode_and_markdown_run(mode):
    data = open(fixture("excel95.xls"), "rb").read()
    chunks = _native.get_chunks_from_bytes(data, "b.xls", mode, 3, 1, 3, 15)["chunks"]
    text = "\n".join(c["content"] for c in chunks)
    assert "Zürich" in text and "Ångström €" in text and "café!" in text
    md = _native.get_markdown_from_bytes(data, "b.xls")
    for word in ("Städte", "Zürich", "1083498", "1999-12-31", "ÿ ß œ"):
        assert word in md


# ---- Hostile streams ---------------------------------------------------------------------------

def bof5(dt):
    return xw.rec(xw.BOF, struct.pack("<HHHH", 0x0500, dt, 0, 0))


def book(cells, name=b"S", globals_records=b""):
    """One sheet of `cells` in a BIFF5 Book stream."""
    def glob(off):
        return (bof5(0x0005) + globals_records +
                xw.rec(xw.BOUNDSHEET, struct.pack("<IBBB", off, 0, 0, len(name)) + name) + xw.rec(xw.EOF))
    return compound_file({"Book": glob(len(glob(0))) + bof5(0x0010) + cells + xw.rec(xw.EOF)})


def chunks_of(data):
    return _native.get_chunks_from_bytes(data, "h.xls", "row", 3, 1, 1, 15)["chunks"]


def label(row, col, raw, count=None):
    return xw.cell(xw.LABEL, row, col, struct.pack("<H", len(raw) if count is None else count) + raw)


@pytest.mark.parametrize("cells, message", [
    (label(0, 0, b"abc", count=40), "the string at offset"),                      # length past the record
    (xw.rec(xw.LABEL, struct.pack("<HHHB", 0, 0, 0, 1)), "the string at offset"),  # count itself cut
    (xw.cell(xw.FORMULA, 0, 0, bytes([0] * 6 + [0xFF, 0xFF]) + b"\0" * 8) + xw.rec(xw.STRING, b"\x09\x00ab"),
     "the string at offset"),
    (xw.cell(xw.LABELSST, 0, 0, struct.pack("<I", 0)), "shared string index 0"),  # no SST in BIFF5
])
def test_hostile_sheet_records_fail_cleanly(cells, message):
    with pytest.raises(RuntimeError) as e:
        chunks_of(book(cells))
    assert str(e.value).startswith("Failed to read sheet 'S': Xls error: " + message)


@pytest.mark.parametrize("streams, message", [
    ({"Book": xw.rec(0x0409, b"\0" * 6)}, "workbooks older than Excel 5.0 (BIFF2 to BIFF4) are not supported"),
    ({"Book": xw.rec(0x0209, b"\0" * 6)}, "workbooks older than Excel 5.0 (BIFF2 to BIFF4) are not supported"),
    ({"Book": xw.bof(0x0005, 0x0400) + xw.rec(xw.EOF)},
     "the BOF record names version 0x0400, neither BIFF5 (0x0500) nor BIFF8 (0x0600)"),
    ({"Book": xw.rec(xw.BOF, b"\0\5")}, "the BOF record at offset 0 is too short"),
    ({"Book": bof5(0x0005) + xw.rec(xw.BOUNDSHEET, struct.pack("<IBBB", 0, 0, 0, 9) + b"ab")},
     "BOUNDSHEET record: the string at offset"),
    ({"Book": bof5(0x0005) + xw.rec(xw.BOUNDSHEET, b"\0" * 6)}, "BOUNDSHEET record at offset 12 is too short"),
])
def test_hostile_workbooks_fail_cleanly(streams, message):
    with pytest.raises(RuntimeError) as e:
        _native.get_markdown_from_bytes(compound_file(streams), "h.xls")
    assert str(e.value).startswith("Failed to open workbook: Xls error: " + message)


def test_cut_format_falls_back_to_general_and_text_reads_on_across_continue():
    bad_format = xw.rec(xw.FORMAT, struct.pack("<HB", 164, 30) + b"yyyy")
    xf = xw.rec(xw.XF, struct.pack("<HH", 0, 164) + b"\0" * 12)
    raw = "Grüße".encode("cp1252")
    cells = (xw.cell(xw.NUMBER, 0, 0, struct.pack("<d", 36525.0), xf=0) +
             xw.cell(xw.LABEL, 1, 0, struct.pack("<H", len(raw)) + raw[:2]) + xw.rec(xw.CONTINUE, raw[2:]))
    got = contents(chunks_of(book(cells, globals_records=bad_format + xf)))
    assert got == ["Column 1: 36525", "Column 1: Grüße"]


def test_empty_book_and_sheet_names_in_the_code_page():
    cyr = xw.rec(0x0042, struct.pack("<H", 1251))
    data = book(xw.cell(xw.NUMBER, 0, 0, struct.pack("<d", 1.0)), name="Лист".encode("cp1251"), globals_records=cyr)
    assert chunks_of(data)[0]["metadata"]["sheet_name"] == "Лист"
    assert _native.get_markdown_from_bytes(compound_file({"Book": bof5(0x0005) + xw.rec(xw.EOF)}), "e.xls") == ""

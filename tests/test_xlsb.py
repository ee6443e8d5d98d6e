"""Binary OOXML workbooks (.xlsb) written by tests/support/xlsb_writer.py and read back by pyxlsb: every
cell record, shared strings, date styles, the 1904 flag, the xlsx twin's rows and Markdown, and
hostile records."""
import io
import struct
import zipfile

import pytest

from py_brevora import _native

from support import xlsb_writer as xb
from support import xlsx_package as pkg


def chunks(data, ext="xlsb", n=1):
    return _native.get_chunks_from_bytes(data, "b." + ext, "row", 3, 1, n, 15)["chunks"]


def md(data, ext="xlsb"):
    return _native.get_markdown_from_bytes(data, "b." + ext)


def open_error(data, ext="xlsb"):
    with pytest.raises(RuntimeError) as e:
        md(data, ext)
    return str(e.value)


STRINGS = ["Name", "Value", "shared text", "é€ wide"]


def every_cell_sheet():
    s = 0  # style: 0 general, 1 custom date (yyyy-mm-dd), 2 built-in date (m/d/yyyy)
    cells = [
        (0, 0, "isst", 0), (0, 1, "isst", 1),
        (1, 0, "st", "rk int"), (1, 1, "rk", xb.rk_int(42)),
        (2, 0, "st", "rk int/100"), (2, 1, "rk", xb.rk_int(123) | 1),
        (3, 0, "st", "rk float"), (3, 1, "rk", xb.rk_float(0.5)),
        (4, 0, "st", "real"), (4, 1, "real", 1 / 3),
        (5, 0, "st", "bool"), (5, 1, "bool", 1),
        (6, 0, "st", "error"), (6, 1, "error", 0x07),
        (7, 0, "st", "shared"), (7, 1, "isst", 2),
        (8, 0, "st", "wide"), (8, 1, "isst", 3),
        (9, 0, "st", "formula text"), (9, 1, "fstr", "ab"),
        (10, 0, "st", "formula number"), (10, 1, "fnum", 2.5),
        (11, 0, "st", "formula bool"), (11, 1, "fbool", 0),
        (12, 0, "st", "formula error"), (12, 1, "ferr", 0x2A),
        (13, 0, "st", "date"), (13, 1, "real", 45306.5, 1),
        (14, 0, "st", "builtin date"), (14, 1, "rk", xb.rk_int(45306), 2),
        (15, 0, "st", "blank"), (15, 1, "blank", 0),
    ]
    return cells


EXPECTED = [
    "Name: rk int | Value: 42", "Name: rk int/100 | Value: 1.23", "Name: rk float | Value: 0.5",
    "Name: real | Value: 0.333333333333333", "Name: bool | Value: true", "Name: error | Value: #DIV/0!",
    "Name: shared | Value: shared text", "Name: wide | Value: é€ wide", "Name: formula text | Value: ab",
    "Name: formula number | Value: 2.5", "Name: formula bool | Value: false",
    "Name: formula error | Value: #N/A", "Name: date | Value: 2024-01-15 12:00:00",
    "Name: builtin date | Value: 2024-01-15", "Name: blank | Value: ",
]


def book(**kw):
    return xb.xlsb([("Cells", xb.sheet_bin(every_cell_sheet())), ("Chart", None),
                    ("Second", xb.sheet_bin([(2, 3, "st", "x")]))], STRINGS, **kw)


def test_every_cell_record():
    got = chunks(book())
    assert [c["content"] for c in got if c["metadata"]["sheet_name"] == "Cells"] == EXPECTED
    second = [c for c in got if c["metadata"]["sheet_name"] == "Second"]
    assert second[0]["metadata"]["sheet_index"] == 1 and second[0]["metadata"]["row_index"] == 2


def test_pyxlsb_reads_the_same_values():
    pyxlsb = pytest.importorskip("pyxlsb")
    with pyxlsb.open_workbook(io.BytesIO(book())) as wb:
        assert wb.sheets == ["Cells", "Chart", "Second"]
        with wb.get_sheet("Cells") as sheet:
            values = [[c.v for c in row] for row in sheet.rows()]
    # pyxlsb leaves inline-text cells (BrtCellSt) out; every other record reads alike.
    assert values[0] == ["Name", "Value"]
    assert [row[1] for row in values[1:]] == [42, pytest.approx(1.23), 0.5, pytest.approx(1 / 3), True, "0x7",
                                              "shared text", "é€ wide", "ab", 2.5, False, "0x2a", 45306.5, 45306,
                                              None]


def test_1904_dates():
    got = chunks(book(date1904=True))
    assert [c["content"] for c in got][12] == "Name: date | Value: 2028-01-16 12:00:00"


def test_xlsx_twin_gives_the_same_rows_and_markdown():
    # The same cells as an OOXML workbook.
    def c(ref, v):
        if isinstance(v, str):
            return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, v)
        return '<c r="%s"><v>%r</v></c>' % (ref, v)
    sheet = "".join('<row r="%d">%s%s</row>' % (i + 1, c("A%d" % (i + 1), a), c("B%d" % (i + 1), b))
                    for i, (a, b) in enumerate([("Name", "Qty"), ("item0", 0), ("item1", 1.5), ("ü | bar", 7)]))
    xlsx = pkg.xlsx([("First", pkg.sheet_xml(sheet))])
    bcells = []
    for i, (a, b) in enumerate([("Name", "Qty"), ("item0", 0), ("item1", 1.5), ("ü | bar", 7)]):
        bcells.append((i, 0, "st", a))
        bcells.append((i, 1, "st", b) if isinstance(b, str) else (i, 1, "real", float(b)))
    xlsb = xb.xlsb([("First", xb.sheet_bin(bcells))])
    for n in [1, 2]:
        assert _native.get_chunks_from_bytes(xlsb, "b.xlsb", "row", 3, 1, n, 15)["chunks"] == \
            _native.get_chunks_from_bytes(xlsx, "b.xlsx", "row", 3, 1, n, 15)["chunks"]
    assert md(xlsb) == md(xlsx, "xlsx")
    # Detection reads the binary workbook whatever its name says.
    assert md(xlsb, "xlsx") == md(xlsx, "xlsx")


def test_path_entry_points(tmp_path):
    p = tmp_path / "book.xlsb"
    p.write_bytes(book())
    got = _native.chunk_xlsx_row(str(p), 1, True, ["Second", "Cells"], True)["chunks"]
    assert got[0]["metadata"]["sheet_name"] == "Second" and len(got) == 1 + len(EXPECTED)
    assert _native.xlsx_to_markdown(str(p)).startswith("## Cells\n\n| Name | Value |")
    # Chart sheets are left out of the sheet list.
    with pytest.raises(ValueError, match="^Sheet 'Chart' not found$"):
        _native.chunk_xlsx_row(str(p), 1, True, ["Chart"], True)


def raw_record(t, body):
    return xb.varint_type(t) + xb.varint_size(len(body)) + body


@pytest.mark.parametrize("raw, message", [
    # A size varint of five bytes.
    (xb.varint_type(0) + b"\x80\x80\x80\x80\x01", "record at offset 0 has a size of more than four bytes"),
    # A type varint of three bytes.
    (b"\x80\x80\x01\x00", "record at offset 0 has a type of more than two bytes"),
    # A size of 2^28 - 1 in a small part.
    (xb.varint_type(5) + b"\xff\xff\xff\x7f" + b"\0" * 20, "record 5 at offset 0 runs past the end of the part (268435455 bytes declared)"),
    # A shared string index past the table.
    (raw_record(7, struct.pack("<III", 0, 0, 9)), "shared string index 9 at offset 0 is out of range (the table holds 4)"),
    # Row 2^32 - 1.
    (raw_record(0, struct.pack("<IIHHBI", 0xFFFFFFFF, 0, 0, 0, 0, 0)), "row 4294967296 at offset 0 lies beyond row 1048576"),
    # A column past XFD.
    (raw_record(5, struct.pack("<IId", 16384, 0, 1.0)), "the cell at offset 0 lies beyond XFD1048576 (column 16385)"),
    # A string count larger than its record.
    (raw_record(6, struct.pack("<III", 0, 0, 1000) + b"a\0"), "record 6 at offset 0 is too short for its fields"),
])
def test_hostile_sheet_records(raw, message):
    prefix = xb.record(xb.BEGIN_SHEET) + xb.record(xb.BEGIN_DATA)
    data = xb.xlsb([("Bad", prefix + raw), ("Good", xb.sheet_bin([(0, 0, "real", 7.0)]))], STRINGS)
    got = chunks(data)
    assert [c["content"] for c in got] == ["Column 1: 7"] and got[0]["metadata"]["skipped_sheets"] == ["Bad"]
    one = xb.xlsb([("Bad", prefix + raw)], STRINGS)
    err = open_error(one)
    offset = len(prefix)
    assert err.startswith("Failed to read sheet 'Bad': Xlsb error: xl/worksheets/sheet1.bin: " +
                          message.replace("offset 0", "offset %d" % offset)), err


def test_workbook_level_failures():
    assert open_error(b"PK\3\4 not really a zip").startswith("Failed to open workbook: Xlsb error: not a ZIP package")
    no_book = pkg.xlsx([("S", pkg.sheet_xml(""))])
    assert md(no_book) == ""  # an OOXML workbook named .xlsb still opens by detection
    cut = xb.xlsb([("S", xb.sheet_bin([]))])
    buf = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(cut)) as src, zipfile.ZipFile(buf, "w") as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "xl/workbook.bin":
                data = data + xb.varint_type(156) + b"\x20" + b"\0" * 8 + struct.pack("<I", 500)
            dst.writestr(info.filename, data)
    err = open_error(buf.getvalue())
    assert err.startswith("Failed to open workbook: Xlsb error: xl/workbook.bin: record 156 at offset"), err


def test_damaged_shared_strings_fail_each_sheet_that_reads_them():
    data = xb.xlsb([("S", xb.sheet_bin([(0, 0, "real", 1.0)]))], STRINGS)
    buf = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as src, zipfile.ZipFile(buf, "w") as dst:
        for info in src.infolist():
            body = src.read(info.filename)
            if info.filename == "xl/sharedStrings.bin":
                body = body[:-6]
            dst.writestr(info.filename, body)
    err = open_error(buf.getvalue())
    assert err.startswith("Failed to read sheet 'S': Xlsb error: xl/sharedStrings.bin:"), err


def test_time_cells_print_as_their_format_shows():
    # As times.xlsx (test_xlsx.py): built-in h:mm:ss (21) and [h]:mm:ss (46), custom h:mm AM/PM and
    # a date-time, in the 1904 system too, which moves dates only.
    styles = xb.styles_bin(formats=((164, "h:mm AM/PM"), (165, "yyyy-mm-dd hh:mm:ss")),
                           xf_formats=(0, 21, 46, 164, 165))
    sheet = xb.sheet_bin([
        (0, 0, "isst", 0), (0, 1, "isst", 1),
        (1, 0, "st", "time"), (1, 1, "real", 36610 / 86400, 1),
        (2, 0, "st", "duration"), (2, 1, "real", (255 * 3600 + 610) / 86400, 2),
        (3, 0, "st", "afternoon"), (3, 1, "real", 22 / 24 + 10 / 1440, 3),
        (4, 0, "st", "date time"), (4, 1, "real", 40461 + 36610 / 86400, 4),
    ])
    for date1904, day in ((False, "2010-10-10"), (True, "2014-10-11")):
        data = xb.xlsb([("Times", sheet)], STRINGS, date1904=date1904, styles=styles)
        assert [c["content"] for c in chunks(data)] == [
            "Name: time | Value: 10:10:10", "Name: duration | Value: 255:10:10",
            "Name: afternoon | Value: 22:10:00", "Name: date time | Value: %s 10:10:10" % day]

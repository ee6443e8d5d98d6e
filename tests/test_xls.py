"""Excel 97-2003 workbooks: the .xls twins of the OOXML fixtures (LibreOffice), exact records
(xlwt), the bytes routes, and hostile Workbook streams (tests/support/xls_writer.py)."""
import struct

import pytest

from py_brevora import _native

from support import xls_writer as xw
from support.doc_writer import compound_file

from test_xlsx import by_sheet, contents, fixture, rows


def keyed(chunks):
    return {c["metadata"]["sheet_name"] + str(c["metadata"]["row_index"]): c for c in chunks}


# ---- Twins of the OOXML fixtures ------------------------------------------------------------------

# LibreOffice's export writes the cached text of the one string formula (=CONCATENATE("a","b"),
# row "formula text") as the number 0 with no STRING record, so that cell differs; nothing else.
CONVERSION = {"kinds": {"Kinds5": "Name: formula text | Value: 0 | Note: "}}


@pytest.mark.parametrize("name", ["kinds", "two_sheets", "date1904"])
def test_twins_give_the_xlsx_rows_and_markdown(name):
    x = rows(fixture(name + ".xlsx"))
    b = rows(fixture(name + ".xls"))
    assert [c["metadata"] for c in b] == [c["metadata"] for c in x]
    differ = {k: c["content"] for k, c in keyed(b).items() if c["content"] != keyed(x)[k]["content"]}
    assert differ == CONVERSION.get(name, {})
    for n, headers, skip in [(2, True, True), (3, False, False)]:
        got = rows(fixture(name + ".xls"), n, headers, (), skip)
        want = rows(fixture(name + ".xlsx"), n, headers, (), skip)
        assert [c["metadata"] for c in got] == [c["metadata"] for c in want]
        if not differ:
            assert got == want
    md_x = _native.xlsx_to_markdown(fixture(name + ".xlsx"))
    md_b = _native.xlsx_to_markdown(fixture(name + ".xls"))
    assert md_b == (md_x.replace("| formula text | ab |", "| formula text | 0 |") if differ else md_x)


def test_twin_sheet_selection_and_errors():
    assert rows(fixture("two_sheets.xls"), 10, True, ["Second", "First", "Second"]) == \
        rows(fixture("two_sheets.xlsx"), 10, True, ["Second", "First", "Second"])
    # LibreOffice exports the chart sheet as a worksheet holding the chart: listed, without cells.
    assert rows(fixture("kinds.xls"), sheets=["Chart"]) == []
    with pytest.raises(ValueError, match="^Sheet 'Missing' not found$"):
        rows(fixture("kinds.xls"), sheets=["Missing"])


def test_bytes_routes():
    data = open(fixture("two_sheets.xls"), "rb").read()
    expected = rows(fixture("two_sheets.xls"))
    for name in ["book.xls", "BOOK.XLS"]:
        assert _native.get_chunks_from_bytes(data, name, "default", 3, 1, 3, 15)["chunks"] == expected
    assert _native.get_markdown_from_bytes(data, "b.xls") == _native.xlsx_to_markdown(fixture("two_sheets.xlsx"))
    pics = _native.get_chunks_with_images_from_bytes(data, "b.xls", "default", 3, 1, 3, 15)
    assert pics[1] == [] and pics[0] == expected
    # Detection, not the extension, picks the reader.
    assert _native.get_chunks_from_bytes(data, "b.xlsx", "row", 3, 1, 3, 15)["chunks"] == expected


# ---- Exact records (xlwt) -----------------------------------------------------------------------

LONG_ASCII = "".join("%05d," % i for i in range(1600))
LONG_WIDE = "\u00e9\u20ac" * 3000


def test_every_record_kind():
    chunks = rows(fixture("records.xls"))
    got = {c["content"].split(" | ")[0][len("Name: "):]: c["content"].split(" | Value: ", 1)[1]
           for c in by_sheet(chunks, "Numbers")}
    assert got == {
        "rk int": "42", "rk int/100": "1.23", "rk float": "0.5", "rk float/100": got["rk float/100"],
        "rk negative": "-7", "number": "0.333333333333333", "big": "123456789012", "bool": "true",
        "date": "2024-01-15 12:00:00",
        "error #NULL!": "#NULL!", "error #DIV/0!": "#DIV/0!", "error #VALUE!": "#VALUE!", "error #REF!": "#REF!",
        "error #NAME?": "#NAME?", "error #NUM!": "#NUM!", "error #N/A": "#N/A",
        "long ascii": LONG_ASCII, "long wide": LONG_WIDE, "rich": "bold plain",
    }
    assert float(got["rk float/100"]) == pytest.approx(1.5e-05, rel=1e-6)
    hidden = by_sheet(chunks, "Hidden")
    assert hidden and hidden[0]["metadata"]["sheet_index"] == 1


def test_1904_flag():
    a = keyed(rows(fixture("records.xls")))["Numbers9"]["content"]
    b = keyed(rows(fixture("records1904.xls")))["Numbers9"]["content"]
    assert a == "Name: date | Value: 2024-01-15 12:00:00"
    assert b == a  # xlwt stores the serial of the workbook's own system


def test_olefile_lists_and_reads_the_same_stream():
    olefile = pytest.importorskip("olefile")
    with olefile.OleFileIO(fixture("kinds.xls")) as ole:
        assert ole.exists("Workbook")
        stream = ole.openstream("Workbook").read()
    # The stream on its own, in a compound file of our writer, reads the same.
    again = compound_file({"Workbook": stream})
    got = _native.get_chunks_from_bytes(again, "k.xls", "row", 3, 1, 3, 15)["chunks"]
    assert got == rows(fixture("kinds.xls"))


# ---- Hostile streams ---------------------------------------------------------------------------

def open_error(data, ext="xls"):
    with pytest.raises(RuntimeError) as e:
        _native.get_markdown_from_bytes(data, "h." + ext)
    return str(e.value)


def good_sheet():
    return xw.cell(xw.NUMBER, 0, 0, struct.pack("<d", 7.0))


def chunks_of(data):
    return _native.get_chunks_from_bytes(data, "h.xls", "row", 3, 1, 1, 15)["chunks"]


@pytest.mark.parametrize("streams, message", [
    ({"Other": b"x" * 10}, "Failed to open workbook: Xls error: no Workbook stream in the compound file"),
    ({"Workbook": xw.bof(0x0005, 0x0400) + xw.rec(xw.EOF)},
     "Failed to open workbook: Xls error: the BOF record names version 0x0400, neither BIFF5 (0x0500) nor BIFF8 (0x0600)"),
    ({"Workbook": xw.rec(0x0409, b"\0" * 6)},
     "Failed to open workbook: Xls error: workbooks older than Excel 5.0 (BIFF2 to BIFF4) are not supported"),
    ({"Workbook": xw.bof(0x0005) + xw.rec(xw.FILEPASS, b"\1\0" + b"\0" * 52) + xw.rec(xw.EOF)},
     "Failed to open workbook: Xls error: workbook is encrypted"),
    ({"EncryptionInfo": b"\4\0\4\0" + b"\0" * 60, "EncryptedPackage": b"\0" * 64},
     "Failed to open workbook: Xlsx error: workbook is encrypted (password protected)"),
    ({"Workbook": xw.bof(0x0005) + xw.sst(["a", "b", "c"], count=2 ** 31) + xw.rec(xw.EOF)},
     "Failed to open workbook: Xls error: SST record at offset 20 counts 2147483648 strings"),
    # A record whose length runs past the stream (padded with zeros to 4,096 bytes).
    ({"Workbook": xw.bof(0x0005) + b"\x85\x00\xff\xff" + b"\0" * 8000},
     "Failed to open workbook: Xls error: record 0x0085 at offset 20 runs past the end of the stream"),
])
def test_hostile_workbooks_fail_cleanly(streams, message):
    data = compound_file(streams)
    ext = "xlsx" if "EncryptionInfo" in streams else "xls"
    assert open_error(data, ext).startswith(message)


TOO_OLD = "Failed to open workbook: Xls error: workbooks older than Excel 5.0 (BIFF2 to BIFF4) are not supported"


@pytest.mark.parametrize("data, message", [
    # Excel 2 to 4 saved the record stream itself, not a compound file: the refusal says why.
    (xw.rec(0x0009, b"\0\0\x10\0\0\0") + xw.rec(xw.EOF), TOO_OLD),
    (xw.rec(0x0209, b"\0\0\x10\0\0\0") + xw.rec(xw.EOF), TOO_OLD),
    (xw.rec(0x0409, b"\0\0\x10\0\0\0") + xw.rec(xw.EOF), TOO_OLD),
    # A later BOF without its compound file is no old workbook.
    (xw.rec(xw.BOF, b"\0\x06\x05\0") + b"\0" * 600, "Failed to open workbook: Xls error: not a compound file (bad signature)"),
])
def test_bare_record_streams_are_refused_by_what_they_are(data, message):
    assert open_error(data) == message


def test_encrypted_package_named_xls_or_detected():
    data = compound_file({"EncryptionInfo": b"\4\0\4\0" + b"\0" * 60, "EncryptedPackage": b"\0" * 64})
    assert open_error(data, "xls") == "Failed to open workbook: Xlsx error: workbook is encrypted (password protected)"
    assert open_error(data, "xlsb") == "Failed to open workbook: Xlsb error: workbook is encrypted (password protected)"
    assert open_error(data, "xlsm") == "Failed to open workbook: Xlsx error: workbook is encrypted (password protected)"


def test_sst_string_cut_inside_continue_and_split_strings():
    # "abcdef" split after "abc": the CONTINUE starts with a fresh flag byte (here two-byte chars).
    body = struct.pack("<IIHB", 1, 1, 6, 0) + b"abc"
    cont = b"\x01" + "déf".encode("utf-16-le")
    ok = xw.bof(0x0005) + xw.rec(xw.SST, body) + xw.rec(xw.CONTINUE, cont)
    sheet = xw.cell(xw.LABELSST, 0, 0, struct.pack("<I", 0))

    def book(glob):
        stream = xw.workbook_stream([("S", sheet)], glob[len(xw.bof(0x0005)):])
        return compound_file({"Workbook": stream})

    assert _native.get_markdown_from_bytes(book(ok), "a.xls") == "## S\n\n| abcdéf |"
    cut = xw.bof(0x0005) + xw.rec(xw.SST, body) + xw.rec(xw.CONTINUE, b"\x01" + "d".encode("utf-16-le"))
    assert "is cut inside the SST record and its CONTINUE records" in open_error(book(cut))


def test_one_byte_strings_read_as_latin1_within_and_across_records():
    # One-byte characters are Latin-1: read whole within a record, and on across a CONTINUE
    # whichever width it goes on in; LABEL cells and sheet names the same.
    body = struct.pack("<II", 3, 3) + xw.ustr("café|crème") + xw.ustr("") + struct.pack("<HB", 6, 0) + b"na\xefv"
    narrow_on = xw.rec(xw.CONTINUE, b"\x00" + b"e\xa0")
    wide_on = xw.rec(xw.CONTINUE, b"\x01" + "e\u20ac".encode("utf-16-le"))
    cells = (xw.cell(xw.LABELSST, 0, 0, struct.pack("<I", 0)) + xw.cell(xw.LABELSST, 0, 1, struct.pack("<I", 1))
             + xw.cell(xw.LABELSST, 0, 2, struct.pack("<I", 2)) + xw.cell(xw.LABEL, 0, 3, xw.ustr("\xbfs\xed?")))
    for cont, tail in ((narrow_on, "e\u00a0"), (wide_on, "e\u20ac")):
        stream = xw.workbook_stream([("H\xe9", cells)], xw.rec(xw.SST, body) + cont)
        md = _native.get_markdown_from_bytes(compound_file({"Workbook": stream}), "a.xls")
        assert md == "## H\u00e9\n\n| caf\u00e9\\|cr\u00e8me |  | na\u00efv%s | \u00bfs\u00ed? |" % tail


@pytest.mark.parametrize("cells, message", [
    (xw.rec(xw.MULRK, struct.pack("<HHHIH", 0, 5, 0, 2, 2)), "MULRK record at offset {} has its column range reversed (5 to 2)"),
    (xw.rec(xw.MULRK, struct.pack("<HHHIH", 0, 1, 0, 2, 9)), "MULRK record at offset {} counts 9 cells"),
    (xw.cell(xw.LABELSST, 0, 0, struct.pack("<I", 3)), "shared string index 3 at offset {} is out of range (the table holds 0)"),
    (xw.cell(xw.NUMBER, 0, 20000, struct.pack("<d", 1)), "the cell at offset {} lies beyond XFD1048576 (column 20001)"),
    (xw.rec(xw.NUMBER, b"\0" * 6), "NUMBER record at offset {} is too short (6 bytes)"),
])
def test_hostile_sheet_records_skip_the_sheet(cells, message):
    two = compound_file({"Workbook": xw.workbook_stream([("Bad", cells), ("Good", good_sheet())])})
    got = chunks_of(two)
    assert contents(got) == ["Column 1: 7"] and got[0]["metadata"]["skipped_sheets"] == ["Bad"]
    one = xw.workbook_stream([("Bad", cells)])
    offset = len(one) - 4 - len(cells)  # the records sit between the sheet's BOF and EOF
    with pytest.raises(RuntimeError) as e:
        _native.get_chunks_from_bytes(compound_file({"Workbook": one}), "h.xls", "row", 3, 1, 1, 15)
    assert str(e.value).startswith("Failed to read sheet 'Bad': Xls error: " + message.format(offset))


def test_boundsheet_offsets_outside_the_stream_or_off_a_bof_skip_the_sheet():
    sheets = [("Far", good_sheet()), ("Mid", good_sheet()), ("Good", good_sheet())]
    size = len(xw.workbook_stream(sheets))
    good_at = size - len(xw.bof(0x0010) + good_sheet() + xw.rec(xw.EOF))
    stream = xw.workbook_stream(sheets, offsets=[10 ** 9, 8, good_at])
    got = chunks_of(compound_file({"Workbook": stream}))
    assert contents(got) == ["Column 1: 7"] and got[0]["metadata"]["skipped_sheets"] == ["Far", "Mid"]


def test_formula_strings_and_cached_results():
    def formula(row, result):
        return xw.cell(xw.FORMULA, row, 0, result + struct.pack("<HI", 0, 0) + b"\0\0")
    cells = (formula(0, struct.pack("<d", 2.5))
             + formula(1, bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF])) + xw.rec(0x04BC, b"\0" * 10)
             + xw.rec(xw.STRING, xw.ustr("from STRING"))
             + formula(2, bytes([1, 0, 1, 0, 0, 0, 0xFF, 0xFF]))
             + formula(3, bytes([2, 0, 0x2A, 0, 0, 0, 0xFF, 0xFF]))
             + formula(4, bytes([3, 0, 0, 0, 0, 0, 0xFF, 0xFF]))
             # A STRING with no FORMULA before it is ignored.
             + xw.rec(xw.STRING, xw.ustr("stray")))
    data = compound_file({"Workbook": xw.workbook_stream([("F", cells)])})
    assert _native.get_markdown_from_bytes(data, "f.xls") == \
        "## F\n\n| 2.5 |\n| --- |\n| from STRING |\n| true |\n| #N/A |"


def test_dialog_sheets_are_left_out_of_the_sheet_list():
    dialog = xw.rec(0x0081, struct.pack("<H", 0x0010)) + good_sheet()  # WSBOOL with fDialog
    data = compound_file({"Workbook": xw.workbook_stream([("Dlg", dialog), ("S", good_sheet())])})
    assert _native.get_markdown_from_bytes(data, "d.xls") == "## S\n\n| 7 |"

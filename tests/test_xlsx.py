"""Spreadsheets: row chunks and Markdown of xlsx-family and ods workbooks, from a path and from
bytes, on the committed fixtures (tests/fixtures/xlsx, made by make_fixtures.py)."""
import os
import shutil

import pytest

from py_brevora import _native

from support import xlsx_package as pkg

DATA = os.path.join(os.path.dirname(__file__), "fixtures", "xlsx")


def fixture(name):
    return os.path.join(DATA, name)


def rows(path, n=1, headers=True, sheets=(), skip=True):
    return _native.chunk_xlsx_row(path, n, headers, list(sheets), skip)["chunks"]


def contents(chunks):
    return [c["content"] for c in chunks]


def by_sheet(chunks, name):
    return [c for c in chunks if c["metadata"]["sheet_name"] == name]


# ---- Fixtures: cell kinds, formats, layouts -------------------------------------------------------

def test_every_cell_kind_prints_as_its_text():
    kinds = by_sheet(rows(fixture("kinds.xlsx")), "Kinds")
    assert contents(kinds) == [
        "Name: text | Value: plain | with bar | Note: line one\nline two",
        "Name: integer | Value: 42 | Note: ",
        "Name: float | Value: 0.3 | Note: ",
        "Name: bool | Value: true | Note: ",
        "Name: formula text | Value: ab | Note: ",
        "Name: error | Value: #DIV/0! | Note: ",
        "Name: negative | Value: -2.5 | Note: ",
        "Name: third | Value: 0.333333333333333 | Note: ",
    ]
    meta = kinds[0]["metadata"]
    assert list(meta) == ["sheet_name", "sheet_index", "row_index", "header_row", "col_count", "rows_per_chunk",
                          "actual_row_count", "chunk_index", "skipped_sheets"]
    assert meta["header_row"] == ["Name", "Value", "Note"]
    assert meta["row_index"] == 1 and meta["col_count"] == 3 and meta["skipped_sheets"] == []


def test_date_formats_against_number_formats():
    dates = by_sheet(rows(fixture("kinds.xlsx")), "Dates")
    assert contents(dates) == [
        "Format: yyyy-mm-dd | Value: 2024-01-15 12:00:00",
        "Format: m/d/yy | Value: 2024-01-15 12:00:00",
        "Format: d-mmm-yy | Value: 2024-01-15 12:00:00",
        "Format: h:mm | Value: 13:30:00",
        "Format: [h]:mm:ss | Value: 30:00:00",
        "Format: money | Value: 45306.5",
        "Format: percent | Value: 0.25",
        "Format: red | Value: 45306",
        "Format: locale | Value: 45306.25",
        "Format: quoted | Value: 12",
    ]


def test_1904_dates():
    chunks = rows(fixture("date1904.xlsx"))
    assert contents(chunks) == ["When: 1904-01-01 00:00:00 | Serial: 0", "When: 2024-01-15 12:00:00 | Serial: 7"]


def test_data_from_c5_keeps_sheet_row_numbers_and_empty_rows():
    offset = by_sheet(rows(fixture("kinds.xlsx")), "Offset")
    assert [c["metadata"]["row_index"] for c in offset] == [5, 7]
    assert contents(offset) == ["City: Oslo | Count: 3", "City: Rome | Count: 5"]
    kept = by_sheet(rows(fixture("kinds.xlsx"), skip=False), "Offset")
    assert contents(kept) == ["City: Oslo | Count: 3", "City:  | Count: ", "City: Rome | Count: 5"]


def test_hidden_sheets_listed_chart_sheets_dropped():
    chunks = rows(fixture("kinds.xlsx"))
    assert sorted({c["metadata"]["sheet_name"] for c in chunks}) == ["Dates", "Hidden", "Kinds", "Offset"]
    hidden = by_sheet(chunks, "Hidden")
    assert hidden[0]["metadata"]["sheet_index"] == 3
    with pytest.raises(ValueError, match="^Sheet 'Chart' not found$"):
        rows(fixture("kinds.xlsx"), sheets=["Chart"])


@pytest.mark.parametrize("name", ["two_sheets.xlsx", "two_sheets.xlsm", "two_sheets.xltx", "two_sheets.xltm",
                                  "two_sheets.ods"])
def test_every_kind_gives_the_same_rows(name):
    chunks = _native.chunk_xlsx_row(fixture(name), 2, True, [], True)["chunks"]
    first = by_sheet(chunks, "First")
    assert [c["metadata"]["actual_row_count"] for c in first] == [2, 2, 1]
    assert [c["metadata"]["chunk_index"] for c in first] == [0, 1, 2]
    assert [c["metadata"]["row_index"] for c in first] == [1, 3, 5]
    assert first[0]["content"] == "Name: item0 | Qty: 0\nName: item1 | Qty: 1"
    second = by_sheet(chunks, "Second")
    assert second[0]["metadata"]["chunk_index"] == 0 and second[0]["metadata"]["sheet_index"] == 1


def test_ods_twin_matches_dates_too():
    x = {c["metadata"]["sheet_name"] + str(c["metadata"]["row_index"]): c["content"]
         for c in rows(fixture("kinds.xlsx"))}
    o = {c["metadata"]["sheet_name"] + str(c["metadata"]["row_index"]): c["content"]
         for c in rows(fixture("kinds.ods"))}
    # Dates, times and durations print in the workbook form; LibreOffice converts a boolean cell
    # to the number 1 under the formula TRUE().
    differ = {k for k in x if x[k] != o.get(k)}
    assert differ == {"Kinds4"}
    assert o["Kinds4"] == "Name: bool | Value: 1 | Note: "
    assert o["Dates1"] == "Format: yyyy-mm-dd | Value: 2024-01-15 12:00:00"
    assert o["Dates4"] == "Format: h:mm | Value: 13:30:00"
    assert o["Dates5"] == "Format: [h]:mm:ss | Value: 30:00:00"


def test_text_bool_and_integer_cells_equal_openpyxl():
    openpyxl = pytest.importorskip("openpyxl")
    for name in ["kinds.xlsx", "two_sheets.xlsx"]:
        wb = openpyxl.load_workbook(fixture(name), data_only=True)
        md = _native.xlsx_to_markdown(fixture(name))
        for ws in wb.worksheets:
            for row in ws.iter_rows(values_only=True):
                for v in row:
                    if isinstance(v, bool):
                        assert ("true" if v else "false") in md
                    elif isinstance(v, int):
                        assert " %d |" % v in md
                    elif isinstance(v, str) and not v.startswith("#"):
                        assert v.replace("|", "\\|").replace("\n", " ") in md


def test_values_lines_and_single_header_row():
    chunks = rows(fixture("two_sheets.xlsx"), headers=False, sheets=["Second"])
    assert contents(chunks) == ["North | 12", "South | East | 7"]
    assert chunks[0]["metadata"]["header_row"] == ["Region", "Total"]
    data = pkg.xlsx([("Only", pkg.sheet_xml('<row r="3"><c r="B3" t="inlineStr"><is><t>Name</t></is></c>'
                                            '<c r="C3" t="inlineStr"><is><t>Qty</t></is></c></row>'))])
    got = _native.get_chunks_from_bytes(data, "a.xlsx", "row", 3, 1, 3, 15)["chunks"]
    assert [(c["content"], c["metadata"]["row_index"]) for c in got] == [("Name: Name | Qty: Qty", 2)]


def test_sheet_selection_repeats_and_order():
    chunks = rows(fixture("two_sheets.xlsx"), n=10, sheets=["Second", "First", "Second"])
    assert [c["metadata"]["sheet_name"] for c in chunks] == ["Second", "First", "Second"]
    assert [c["metadata"]["sheet_index"] for c in chunks] == [1, 0, 1]


# ---- Markdown -----------------------------------------------------------------------------------

def test_markdown_of_a_workbook():
    md = _native.xlsx_to_markdown(fixture("two_sheets.xlsx"))
    sections = md.split("\n\n---\n\n")
    assert len(sections) == 2
    assert sections[1] == ("## Second\n\n| Region | Total |\n| --- | --- |\n| North | 12 |\n| South \\| East | 7 |")
    kinds = _native.xlsx_to_markdown(fixture("kinds.xlsx"))
    assert "| text | plain \\| with bar | line one line two |" in kinds
    assert "## Chart" not in kinds
    assert "## Offset\n\n| City | Count |\n| --- | --- |\n| Oslo | 3 |\n|  |  |\n| Rome | 5 |" in kinds


@pytest.mark.parametrize("rows_xml, expected", [
    # one row: no separator, header or not
    ('<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>', "## S\n\n| 1 | 2 |"),
    ('<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c></row>', "## S\n\n| a |"),
    # two rows of numbers: the first row, the separator, the second
    ('<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>', "## S\n\n| 1 |\n| --- |\n| 2 |"),
    # rows shorter than the longest are filled
    ('<row r="2"><c r="A2" t="inlineStr"><is><t>h</t></is></c><c r="B2" t="inlineStr"><is><t>i</t></is></c></row>'
     '<row r="3"><c r="A3"><v>5</v></c></row>', "## S\n\n| h | i |\n| --- | --- |\n| 5 |  |"),
])
def test_markdown_tables(rows_xml, expected):
    data = pkg.xlsx([("S", pkg.sheet_xml(rows_xml))])
    assert _native.get_markdown_from_bytes(data, "s.xlsx") == expected


def test_markdown_of_empty_workbook_is_empty_and_unreadable_sheets_are_left_out():
    data = pkg.xlsx([("Empty", pkg.sheet_xml("")), ("Bad", "<worksheet><sheetData><row><c t=\"s\"><v>9</v></c>"),
                     ("Good", pkg.sheet_xml('<row><c><v>1</v></c></row>'))])
    assert _native.get_markdown_from_bytes(data, "a.xlsx") == "## Good\n\n| 1 |"
    assert _native.get_markdown_from_bytes(pkg.xlsx([("E", pkg.sheet_xml(""))]), "a.xlsx") == ""


# ---- Arguments and entry points ------------------------------------------------------------------

def test_argument_types(tmp_path):
    path = fixture("two_sheets.xlsx")
    with pytest.raises(TypeError, match="sheet_names"):
        _native.chunk_xlsx_row(path, 1, True, "First", True)
    assert _native.chunk_xlsx_row(path, 1, True, ("First",), True)["chunks"]
    with pytest.raises(TypeError, match="include_headers"):
        _native.chunk_xlsx_row(path, 1, 1, [], True)
    with pytest.raises(TypeError, match="skip_empty_rows"):
        _native.chunk_xlsx_row(path, 1, True, [], None)
    with pytest.raises(TypeError, match="sheet_names"):
        _native.chunk_xlsx_row(path, 1, True, {"First"}, True)
    with pytest.raises(TypeError, match="sheet_names"):
        _native.chunk_xlsx_row(path, 1, True, [1], True)
    with pytest.raises(OverflowError):
        _native.chunk_xlsx_row(str(tmp_path / "missing.xlsx"), -1, True, [], True)
    with pytest.raises(ValueError, match="^rows_per_chunk must be greater than 0$"):
        _native.chunk_xlsx_row(path, 0, True, [], True)
    with pytest.raises(TypeError):
        _native.chunk_xlsx_row(path, 1, True, [])
    kw = _native.chunk_xlsx_row(file_path=path, rows_per_chunk=1, include_headers=True, sheet_names=[],
                                skip_empty_rows=True)
    assert kw["chunks"] and isinstance(kw["native_ms"], float)
    # The docstring is the signature line, which Python moves to __text_signature__.
    assert _native.chunk_xlsx_row.__text_signature__ == \
        "(file_path, rows_per_chunk, include_headers, sheet_names, skip_empty_rows)"



class _ClaimedLength:
    """Two sheet names behind a __len__ that claims `n`: Python's list() reads the two."""

    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n

    def __getitem__(self, i):
        if i < 2:
            return ("First", "Second")[i]
        raise IndexError(i)


@pytest.mark.parametrize("claimed", [2**62, 10**9, 0, 2])
def test_sheet_names_are_read_as_list_reads_them(claimed):
    path = fixture("two_sheets.xlsx")
    expected = _native.chunk_xlsx_row(path, 1, True, ["First", "Second"], True)["chunks"]
    assert _native.chunk_xlsx_row(path, 1, True, _ClaimedLength(claimed), True)["chunks"] == expected

def test_numpy_booleans_are_accepted():
    np = pytest.importorskip("numpy")
    got = _native.chunk_xlsx_row(fixture("two_sheets.xlsx"), 1, np.bool_(False), [], np.bool_(True))
    assert got["chunks"][0]["content"] == "item0 | 0"


def test_paths(tmp_path):
    with pytest.raises(ValueError, match=r"^Expected a spreadsheet file \(\.xlsx, \.xls, \.xlsm, \.xlsb, \.ods, "
                                         r"\.xltx, \.xltm\), got: a\.csv$"):
        _native.chunk_xlsx_row("a.csv", 1, True, [], True)
    with pytest.raises(OSError):
        _native.xlsx_to_markdown(str(tmp_path / "missing.xlsx"))
    upper = tmp_path / "BOOK.XLSX"
    shutil.copy(fixture("two_sheets.xlsx"), upper)
    assert rows(str(upper))
    # A file named only ".xlsx" has no extension: detection alone opens it.
    bare = tmp_path / ".xlsx"
    shutil.copy(fixture("two_sheets.xlsx"), bare)
    assert rows(str(bare)) == rows(fixture("two_sheets.xlsx"))
    assert "## First" in _native.xlsx_to_markdown(str(bare))


def test_bytes_routes():
    data = open(fixture("two_sheets.xlsx"), "rb").read()
    for ext in ["xlsx", "xlsm", "xltx", "xltm"]:
        got = _native.get_chunks_from_bytes(data, "book." + ext.upper(), "default", 3, 1, 3, 15)["chunks"]
        assert got == rows(fixture("two_sheets.xlsx"))
    five = _native.get_chunks_from_bytes(data, "b.xlsx", "row", 3, 1, 5, 15)["chunks"]
    assert [c["metadata"]["actual_row_count"] for c in five] == [5, 2]
    assert _native.get_markdown_from_bytes(data, "b.xlsx") == _native.xlsx_to_markdown(fixture("two_sheets.xlsx"))
    ods = open(fixture("two_sheets.ods"), "rb").read()
    assert _native.get_markdown_from_bytes(ods, "b.ods") == _native.xlsx_to_markdown(fixture("two_sheets.xlsx"))
    pics = _native.get_chunks_with_images_from_bytes(data, "b.xlsx", "default", 3, 1, 3, 15)
    assert pics[1] == [] and pics[0] == rows(fixture("two_sheets.xlsx"))
    md, images = _native.get_markdown_with_images_from_bytes(data, "b.xlsx")
    assert images == [] and md.startswith("## First")
    with pytest.raises(ValueError, match="^paragraphs_per_page must be greater than 0$"):
        _native.get_chunks_from_bytes(data, "b.xlsx", "page_aware", 3, 1, 3, 0)
    sheet = _native.get_chunks_from_bytes(data, "b.xlsx", "sheet", 3, 1, 3, 15)["chunks"]
    assert sheet == _native.chunk_xlsx_sheet(fixture("two_sheets.xlsx"), True, [], True, 2000)["chunks"]
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        _native.get_chunks_from_bytes(data, "b.xlsx", "sliding_window", 3, 3, 3, 15)
    with pytest.raises(ValueError, match=r"^mode must be one of \[default, page_aware, row, semantic, sheet, "
                                         r"sliding_window, table\] for XLSX, got: 'Row'$"):
        _native.get_chunks_from_bytes(data, "b.xlsx", "Row", 3, 1, 3, 15)


# ---- Packages from other writers: part names ------------------------------------------------------

PARTS_MARKDOWN = "## Parts\n\n| Name | Qty |\n| --- | --- |\n| Bolt | 4 |\n| Nut | 10 |"


@pytest.mark.parametrize("name", ["recased.xlsx", "lower_case.xlsx", "backslash.xlsx"])
def test_part_names_resolve_without_case_and_with_backslashes(name):
    # Entry names differ from the relationships' only in case, or use "\" between folders
    # (make_part_name_fixtures.py): each part is still found, by every reader of the package.
    path = fixture(name)
    assert _native.xlsx_to_markdown(path) == PARTS_MARKDOWN
    assert contents(rows(path)) == ["Name: Bolt | Qty: 4", "Name: Nut | Qty: 10"]
    table = _native.chunk_xlsx_table(path, True, [], True, 2000)["chunks"]
    assert contents(table) == ["Name: Bolt | Qty: 4\nName: Nut | Qty: 10"]
    page = _native.get_chunks_from_bytes(open(path, "rb").read(), name, "page_aware", 3, 1, 3, 15)["chunks"]
    assert "Bolt" in page[0]["content"] and page[0]["metadata"]["sheet_name"] == "Parts"


def test_an_exact_part_name_wins_over_a_recased_one():
    sst = '<sst %s><si><t>%s</t></si></sst>'
    data = pkg.xlsx([("S", pkg.sheet_xml('<row r="1"><c r="A1" t="s"><v>0</v></c></row>'))],
                    shared=sst % (pkg.NS, "exact"), extra_entries={"xl/SHAREDSTRINGS.xml": sst % (pkg.NS, "recased")})
    assert _native.get_markdown_from_bytes(data, "b.xlsx") == "## S\n\n| exact |"


# ---- Time cells -------------------------------------------------------------------------------------

# As times.xlsx, times.xls and times.ods give them (make_time_fixtures.py: LibreOffice from one
# source): a time-of-day format prints the time, an elapsed-hours format the hours.
TIME_ROWS = [
    "Kind: time | Value: 10:10:10",
    "Kind: duration | Value: 255:10:10",
    "Kind: afternoon | Value: 22:10:00",
    "Kind: minutes | Value: 00:10:10",
    "Kind: fraction | Value: 10:10:10.250",
    "Kind: date time | Value: 2010-10-10 10:10:10",
    "Kind: date | Value: 2010-10-10",
]


@pytest.mark.parametrize("name", ["times.xlsx", "times.xls", "times.ods"])
def test_time_cells_print_as_their_format_shows(name):
    assert contents(rows(fixture(name))) == TIME_ROWS


@pytest.mark.parametrize("code, serial, text", [
    ("hh:mm:ss", 0.5, "12:00:00"),            # a time format shows the time of day alone,
    ("hh:mm:ss", 40461.5, "2010-10-10 12:00:00"),  # but a day the value holds is kept
    ("h:mm AM/PM", 0.75, "18:00:00"),
    ("[h]:mm:ss", 1.5, "36:00:00"),           # elapsed hours run past a day
    ("[mm]:ss", 1 / 24, "01:00:00"),
    ("[h]:mm", -0.0625, "-01:30:00"),
    ("mm:ss.0", 0.5 + 0.25 / 86400, "12:00:00.250"),
    ("m/d/yy h:mm", 40461.5, "2010-10-10 12:00:00"),
    ("mmm", 40461.5, "2010-10-10 12:00:00"),  # "m" alone is the month: a date, its time kept
])
def test_time_and_elapsed_formats(code, serial, text):
    styles = pkg.styles_xml({164: code}, [0, 164])
    sheet = pkg.sheet_xml('<row r="1"><c r="A1" t="s"><v>0</v></c></row>'
                          '<row r="2"><c r="A2" s="1"><v>%r</v></c></row>' % serial)
    for date1904 in (False, True):
        data = pkg.xlsx([("S", sheet)], shared=["<t>When</t>"], styles=styles, date1904=date1904)
        got = contents(_native.get_chunks_from_bytes(data, "b.xlsx", "row", 3, 1, 1, 15)["chunks"])
        if date1904 and text.startswith("2010"):
            text = "2014-10-11 12:00:00"  # the 1904 system moves dates, not times or durations
        assert got == ["When: " + text], date1904


def test_rich_text_runs_join_as_the_writers_wrote_them(tmp_path):
    # Runs of one cell in real writers' shared strings (XlsxWriter) and inline strings (openpyxl),
    # and an OpenDocument cell's spans: "Regular" + "Bold" reads "RegularBold", as the workbook shows it.
    xlsxwriter = pytest.importorskip("xlsxwriter")
    openpyxl = pytest.importorskip("openpyxl")
    from openpyxl.cell.rich_text import CellRichText, TextBlock
    from openpyxl.cell.text import InlineFont

    shared = tmp_path / "shared.xlsx"
    wb = xlsxwriter.Workbook(str(shared))
    ws = wb.add_worksheet("S")
    bold = wb.add_format({"bold": True})
    ws.write_rich_string(0, 0, "Regular", bold, "Bold")
    ws.write_rich_string(1, 0, bold, "Bo", "ld", bold, " and after")
    wb.close()
    inline = tmp_path / "inline.xlsx"
    wb = openpyxl.Workbook()
    wb.active.title = "S"
    wb.active["A1"] = CellRichText("Regular", TextBlock(InlineFont(b=True), "Bold"))
    wb.active["A2"] = CellRichText(TextBlock(InlineFont(b=True), "Bo"), "ld", TextBlock(InlineFont(i=True), " and after"))
    wb.save(str(inline))
    cell = '<table:table-row><table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell></table:table-row>'
    ods = pkg.ods('<table:table table:name="S">%s%s</table:table>' % (
        cell % 'Regular<text:span text:style-name="T1">Bold</text:span>',
        cell % '<text:span text:style-name="T1">Bo</text:span>ld<text:span text:style-name="T2"> and after</text:span>'))
    for data, name in ((shared.read_bytes(), "r.xlsx"), (inline.read_bytes(), "r.xlsx"), (ods, "r.ods")):
        chunks = _native.get_chunks_from_bytes(data, name, "row", 3, 1, 1, 15)["chunks"]
        assert contents(chunks) == ["RegularBold: Bold and after"], name

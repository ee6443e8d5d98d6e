"""Spreadsheet modes beyond rows: sheet, table, semantic, sliding-window and page-aware chunks,
and the stream over every mode, on the committed fixtures (tests/fixtures/xlsx/make_fixtures.py) and
on hand-built packages for exact edge cases."""
import os
import random
import threading
import time

import pytest

from py_brevora import _native

from support import xlsx_package as pkg

DATA = os.path.join(os.path.dirname(__file__), "fixtures", "xlsx")


def fixture(name):
    return os.path.join(DATA, name)


def write(tmp_path, data, name="book.xlsx"):
    p = tmp_path / name
    p.write_bytes(data)
    return str(p)


def contents(chunks):
    return [c["content"] for c in chunks]


def meta(chunks, key):
    return [c["metadata"][key] for c in chunks]


def sheet(path, headers=True, sheets=(), skip=True, max_chars=2000):
    return _native.chunk_xlsx_sheet(path, headers, list(sheets), skip, max_chars)["chunks"]


def table(path, headers=True, sheets=(), skip=True, max_chars=2000):
    return _native.chunk_xlsx_table(path, headers, list(sheets), skip, max_chars)["chunks"]


def semantic(path, n=2, headers=True, sheets=(), skip=True):
    return _native.chunk_xlsx_semantic(path, n, headers, list(sheets), skip)["chunks"]


def windows(path, size=3, overlap=1, headers=True, sheets=(), skip=True):
    return _native.chunk_xlsx_sliding_window(path, size, overlap, headers, list(sheets), skip)["chunks"]


def page(path, headers=True, sheets=(), skip=True, max_chars=2000):
    return _native.chunk_xlsx_page_aware(path, headers, list(sheets), skip, max_chars)["chunks"]


def stream(path, mode, rows=1, size=3, overlap=1, headers=True, sheets=(), skip=True, max_chars=2000):
    return _native.stream_xlsx_chunks(path, mode, rows, size, overlap, headers, list(sheets), skip, max_chars)


# ---- Sheet mode -----------------------------------------------------------------------------------

def test_sheet_mode_names_tables_and_counts_across_sheets():
    got = sheet(fixture("modes.xlsx"))
    assert meta(got, "sheet_name") == ["Orders", "Sales", "Offset"]
    orders = got[0]
    assert list(orders["metadata"]) == ["sheet_name", "sheet_index", "row_count", "col_count", "header_row",
                                        "has_named_tables", "named_tables", "chunk_index", "is_split",
                                        "split_part", "skipped_sheets"]
    assert orders["content_type"] == "sheet"
    assert orders["metadata"]["named_tables"] == ["Orders", "Totals"]
    assert orders["metadata"]["has_named_tables"] is True
    assert orders["content"].splitlines()[0] == "Id: 1 | Item: Bolt | Qty: 4 | Column 4:  | Label: all | Sum: 15"
    assert got[1]["metadata"]["named_tables"] == [] and got[1]["metadata"]["has_named_tables"] is False
    assert got[2]["metadata"]["named_tables"] == ["Cities"]
    assert meta(got, "chunk_index") == [0, 1, 2]
    assert meta(got, "split_part") == [None, None, None]


def test_sheet_mode_splits_only_past_the_limit(tmp_path):
    line = "x" * 590
    data = pkg.xlsx([("S", pkg.grid_xml([["Head"]] + [[line]] * 3))])
    path = write(tmp_path, data)
    one = sheet(path, max_chars=2000)
    assert len(one) == 1 and one[0]["metadata"]["row_count"] == 3 and one[0]["metadata"]["is_split"] is False
    three = sheet(path, max_chars=1000)
    assert meta(three, "split_part") == [0, 1, 2] and meta(three, "is_split") == [True] * 3
    # One line longer than the limit stays whole.
    assert contents(sheet(path, max_chars=10))[0] == "Head: " + line


def test_sheet_mode_header_only_and_empty_sheets(tmp_path):
    data = pkg.xlsx([("H", pkg.grid_xml([["Name", "Qty"]])), ("E", pkg.sheet_xml(""))])
    got = sheet(write(tmp_path, data))
    # The header row alone is written as values, also with include_headers.
    assert contents(got) == ["Name | Qty"]
    assert got[0]["metadata"]["row_count"] == 1 and got[0]["metadata"]["skipped_sheets"] == []


# ---- Table mode -----------------------------------------------------------------------------------

def test_table_parts_in_relationship_order():
    got = table(fixture("modes.xlsx"), sheets=["Orders", "Offset"])
    assert contents(got) == ["Id: 1 | Item: Bolt | Qty: 4\nId: 2 | Item: Nut | Qty: 10\nId: 3 | Item: Gear | Qty: 1",
                             "Label: all | Sum: 15", "City: Oslo | Count: 3\nCity: Rome | Count: 5"]
    m = got[0]["metadata"]
    assert list(m) == ["sheet_name", "sheet_index", "table_name", "is_named_table", "header_row", "start_row",
                       "end_row", "start_col", "end_col", "row_count", "col_count", "chunk_index", "is_split",
                       "split_part", "skipped_sheets"]
    assert got[0]["content_type"] == "table_region"
    assert meta(got, "table_name") == ["Orders", "Totals", "Cities"]
    assert meta(got, "chunk_index") == [0, 1, 0]
    assert [(c["metadata"]["start_row"], c["metadata"]["end_row"], c["metadata"]["start_col"],
             c["metadata"]["end_col"]) for c in got] == [(1, 3, 0, 2), (1, 1, 4, 5), (5, 6, 2, 3)]


def test_blocks_of_rows_without_table_parts_and_ods_named_ranges():
    xlsx = table(fixture("modes.xlsx"), sheets=["Sales"])
    assert meta(xlsx, "table_name") == [None] and meta(xlsx, "is_named_table") == [False]
    assert xlsx[0]["metadata"]["header_row"] == ["Region", "Amount", "Note"]
    ods = table(fixture("modes.ods"), sheets=["Sales"])
    # The block is covered by Regions (A1:C6) and by the reserved print range, which names nothing.
    assert meta(ods, "table_name") == ["Regions"] and meta(ods, "is_named_table") == [True]
    assert contents(ods) == contents(xlsx)


REL_TABLE = "table"


def tables_book(parts, rows=None, sheet_rels=None):
    """One sheet with the table parts given as {path: xml}; the sheet's relationships point at them."""
    rows = rows or [["Id", "Name", "Qty"], [1, "a", 2], [2, "b", 3], [None], ["x", "y"]]
    entries = dict(parts)
    rels = sheet_rels or [(REL_TABLE, "../" + p[3:]) for p in parts]
    entries["xl/worksheets/_rels/sheet1.xml.rels"] = pkg.sheet_rels(rels)
    return pkg.xlsx([("S", pkg.grid_xml(rows))], extra_entries=entries)


@pytest.mark.parametrize("part,expected", [
    # No reference, an unreadable one, and a binary part: no table, so blocks of rows are used.
    (pkg.table_part(None, name="T", columns=["Id"]), [None, None]),
    (pkg.table_part("A1:ZZZZ", name="T", columns=["Id"]), [None, None]),
    # Only displayName names the table; neither attribute still makes a named table.
    (pkg.table_part("A1:C3", display="Disp", columns=["Id", "Name", "Qty"]), ["Disp"]),
    (pkg.table_part("A1:C3", columns=["Id", "Name", "Qty"]), [None]),
])
def test_table_part_cases(tmp_path, part, expected):
    got = table(write(tmp_path, tables_book({"xl/tables/table1.xml": part})))
    assert meta(got, "table_name") == expected


def test_table_part_errors_and_binary_parts(tmp_path):
    bad = write(tmp_path, tables_book({"xl/tables/table1.xml": "<a></b><table name='T' ref='A1:B2'/>"}))
    with pytest.raises(RuntimeError, match="^Failed to parse table XML: "):
        table(bad)
    with pytest.raises(RuntimeError, match="^Failed to parse table XML: "):
        sheet(bad)
    # The name lookup reads a part only up to its first table element.
    late = write(tmp_path, tables_book({"xl/tables/table1.xml": "<table name='T' ref='A1:C3'><a></b>"}), "late.xlsx")
    assert sheet(late)[0]["metadata"]["named_tables"] == ["T"]
    with pytest.raises(RuntimeError, match="^Failed to parse table XML: "):
        table(late)
    # A binary table part is never handed to the XML reader: no table, no name, no error.
    binary = write(tmp_path, tables_book({"xl/tables/table1.bin": "\x00\x01garbage"}), "bin.xlsx")
    assert meta(table(binary), "table_name") == [None, None]
    assert sheet(binary)[0]["metadata"]["named_tables"] == []


def test_unnamed_table_column_keeps_its_place(tmp_path):
    part = pkg.table_part("A1:C3", name="T", columns=["Id", None, "Qty"])
    got = table(write(tmp_path, tables_book({"xl/tables/table1.xml": part})))
    assert got[0]["metadata"]["header_row"] == ["Id", "Column 2", "Qty"]
    assert got[0]["content"].splitlines()[0] == "Id: 1 | Column 2: a | Qty: 2"


def test_table_column_names_fill_and_trim(tmp_path):
    wide = pkg.table_part("A1:C3", name="W", columns=["Id", "Name"])
    narrow = pkg.table_part("A1:A3", name="N", columns=["Id", "Name"])
    got = table(write(tmp_path, tables_book({"xl/tables/table1.xml": wide, "xl/tables/table2.xml": narrow})))
    assert [c["metadata"]["header_row"] for c in got] == [["Id", "Name", "Column 3"], ["Id"]]
    assert got[1]["content"] == "Id: 1\nId: 2"


def test_table_targets_and_header_only_range(tmp_path):
    # Absolute, dotted and relative targets reach the same part; a range of only the header row
    # gives that row as its one data row.
    header_only = pkg.table_part("A1:C1", name="H")
    data = tables_book({"xl/tables/t.xml": header_only},
                       sheet_rels=[(REL_TABLE, "/xl/tables/t.xml"), (REL_TABLE, "../tables/./t.xml"),
                                   ("hyperlink", "../tables/t.xml"), (REL_TABLE, "")])
    got = table(write(tmp_path, data))
    assert contents(got) == ["Id: Id | Name: Name | Qty: Qty"] * 2
    assert got[0]["metadata"]["start_row"] == got[0]["metadata"]["end_row"] == 0


def test_table_grouping_by_bytes(tmp_path):
    # A first row of numbers is no header: every row is data. Lines of 5, 6, 6 and 5 bytes.
    rows = [[1, 2], ["aa", "b"], ["cc", "d"], ["e", "f"]]
    got = table(write(tmp_path, pkg.xlsx([("S", pkg.grid_xml(rows))])), headers=False, max_chars=13)
    assert contents(got) == ["1 | 2\naa | b", "cc | d\ne | f"]
    assert meta(got, "row_count") == [2, 2] and meta(got, "split_part") == [0, 1]
    assert got[0]["metadata"]["header_row"] == ["Column 1", "Column 2"]


def test_whole_sheet_table_reference_meets_the_text_budget(tmp_path):
    # A table over the whole sheet writes 16,384 columns for each of the grid's rows.
    rows = [["h"]] + [[i] for i in range(5000)]
    data = tables_book({"xl/tables/table1.xml": pkg.table_part("A1:XFD1048576", name="All")}, rows=rows)
    with pytest.raises(RuntimeError, match="^Output would exceed the budget of"):
        table(write(tmp_path, data))


ODS_ROWS = [["Name", "Qty"], ["a", 1], ["b", 2]]


@pytest.mark.parametrize("ranges,expected_name,names", [
    # Corners in reverse order span the same rectangle.
    ('<table:named-range table:name="Back" table:cell-range-address="$S.$B$3:.$A$1"/>', "Back", ["Back"]),
    # Reserved names never name a region, yet the sheet mode lists them.
    ('<table:named-range table:name="Print_Area" table:cell-range-address="$S.$A$1:.$B$3"/>'
     '<table:named-range table:name="_hidden" table:cell-range-address="$S.$A$1:.$B$3"/>', None,
     ["Print_Area", "_hidden"]),
    # A base-cell-address only range names no region but is listed for its sheet.
    ('<table:named-range table:name="Base" table:base-cell-address="$S.$A$1"/>', None, ["Base"]),
    # The first covering range in document order wins.
    ('<table:named-range table:name="One" table:cell-range-address="$S.$A$1:.$C$9"/>'
     '<table:named-range table:name="Two" table:cell-range-address="$S.$A$1:.$B$3"/>', "One", ["One", "Two"]),
    # A range that does not cover the whole block names nothing.
    ('<table:named-range table:name="Part" table:cell-range-address="$S.$A$1:.$A$3"/>', None, ["Part"]),
])
def test_ods_named_ranges(tmp_path, ranges, expected_name, names):
    content = pkg.ods_table("S", ODS_ROWS) + "<table:named-expressions>%s</table:named-expressions>" % ranges
    path = write(tmp_path, pkg.ods(content), "b.ods")
    assert meta(table(path), "table_name") == [expected_name]
    assert sheet(path)[0]["metadata"]["named_tables"] == names


def test_ods_ranges_lie_on_their_cell_range_sheet():
    # LibreOffice writes each range's base cell (here on Orders) before its cell range (on Sales).
    got = sheet(fixture("modes.ods"))
    assert [(c["metadata"]["sheet_name"], c["metadata"]["named_tables"]) for c in got] == [
        ("Orders", []), ("Sales", ["_xlnm.Print_Area", "Regions"]), ("Offset", [])]


def test_ods_quoted_sheet_names_with_dots(tmp_path):
    content = (pkg.ods_table("My.Sheet", ODS_ROWS) + pkg.ods_table("Other", ODS_ROWS) +
               "<table:named-expressions>"
               "<table:named-range table:name=\"Dotted\" table:cell-range-address=\"$'My.Sheet'.$A$1:.$B$3\"/>"
               "<table:named-range table:name=\"Quote\" table:cell-range-address=\"$'Other''s'.$A$1:.$B$3\"/>"
               "</table:named-expressions>")
    path = write(tmp_path, pkg.ods(content), "b.ods")
    assert meta(table(path), "table_name") == ["Dotted", None]
    assert [c["metadata"]["named_tables"] for c in sheet(path)] == [["Dotted"], []]


# ---- Semantic mode --------------------------------------------------------------------------------

def test_semantic_groups_by_category_column():
    got = semantic(fixture("modes.xlsx"), sheets=["Sales"])
    assert contents(got) == [
        "Region: North | Amount: 10 | Note: n1\nRegion: North | Amount: 30 | Note: n3\n"
        "Region: North | Amount: 40 | Note: n4",
        "Region: South | Amount: 20 | Note: n2\nRegion: South | Amount: 50 | Note: n5"]
    m = got[0]["metadata"]
    assert list(m) == ["sheet_name", "sheet_index", "category_column", "category_value", "used_fallback",
                       "low_grouping_quality", "avg_group_size", "start_row", "end_row", "actual_row_count",
                       "header_row", "col_count", "group_index", "chunk_index", "skipped_sheets"]
    assert got[0]["content_type"] == "semantic_group"
    assert (m["category_column"], m["category_value"], m["avg_group_size"], m["low_grouping_quality"]) == \
        (0, "North", 2.5, False)
    assert (m["start_row"], m["end_row"]) == (1, 4)
    assert meta(got, "group_index") == [0, 1]


def test_semantic_runs_count_characters_not_bytes():
    got = semantic(fixture("cyrillic.xlsx"))
    # Lines of 717 characters (1,417 bytes): two fit in 1,500 characters, three do not.
    assert meta(got, "actual_row_count") == [2, 2]
    assert meta(got, "group_index") == [0, 0] and meta(got, "category_value") == ["A", "A"]


def test_semantic_fallback_and_quality(tmp_path):
    distinct = [["Id", "Name"]] + [[i, "n%d" % i] for i in range(7)]
    pairs = [["K", "V"]] + [["g%d" % (i // 2), i] for i in range(9)]  # groups of 2, 2, 2, 2 and 1
    data = pkg.xlsx([("D", pkg.grid_xml(distinct)), ("P", pkg.grid_xml(pairs))])
    got = semantic(write(tmp_path, data), n=3)
    d = [c for c in got if c["metadata"]["sheet_name"] == "D"]
    assert meta(d, "actual_row_count") == [3, 3, 1] and meta(d, "group_index") == [0, 1, 2]
    assert d[0]["metadata"]["used_fallback"] is True and d[0]["metadata"]["category_column"] is None
    assert d[0]["metadata"]["avg_group_size"] == 0.0
    p = [c for c in got if c["metadata"]["sheet_name"] == "P"]
    assert p[0]["metadata"]["avg_group_size"] == 1.8 and p[0]["metadata"]["low_grouping_quality"] is True
    assert p[0]["metadata"]["group_index"] == 0 and meta(got, "chunk_index") == list(range(len(got)))


def test_semantic_sorts_every_row_by_its_category_text(tmp_path):
    rows = [["Kind", "N"], ["b", 1], [None, 2], ["a", 3], ["b", 4], [5, 5], [" ", 6]]
    got = semantic(write(tmp_path, pkg.xlsx([("S", pkg.grid_xml(rows))])))
    # Empty first, then " ", "5", "a", "b" by bytes; rows of one text keep sheet order.
    assert meta(got, "category_value") == ["", " ", "5", "a", "b"]
    assert got[-1]["content"] == "Kind: b | N: 1\nKind: b | N: 4"


def test_semantic_many_distinct_texts_and_one_repeat(tmp_path):
    n = 5000
    rows = [["Key", "Other"]] + [["k%d" % i, "same" if i < 2 else "o%d" % i] for i in range(n)]
    got = semantic(write(tmp_path, pkg.xlsx([("S", pkg.grid_xml(rows))])))
    # Only the Other column repeats a text, so it groups: n - 1 groups.
    assert got[0]["metadata"]["category_column"] == 1
    assert len({c["metadata"]["group_index"] for c in got}) == n - 1


# ---- Sliding windows ------------------------------------------------------------------------------

def test_windows_overlap_and_restart_per_sheet():
    got = windows(fixture("two_sheets.xlsx"), size=3, overlap=1)
    assert [(c["metadata"]["sheet_name"], c["metadata"]["start_row"], c["metadata"]["end_row"]) for c in got] == [
        ("First", 1, 3), ("First", 3, 5), ("First", 5, 5), ("Second", 1, 2)]
    assert meta(got, "window_index") == [0, 1, 2, 0] and meta(got, "chunk_index") == [0, 1, 2, 3]
    assert list(got[0]["metadata"]) == ["sheet_name", "sheet_index", "window_size", "overlap", "actual_row_count",
                                        "window_index", "start_row", "end_row", "header_row", "col_count",
                                        "chunk_index", "skipped_sheets"]
    assert got[0]["content_type"] == "row_window"


def test_windows_of_the_largest_size(tmp_path):
    big = 2 ** 64 - 1
    path = fixture("two_sheets.xlsx")
    got = windows(path, size=big, overlap=big - 1)
    assert meta(got, "actual_row_count") == [5, 4, 3, 2, 1, 2, 1]
    assert meta(got, "window_size") == [big] * 7
    assert [c for c in stream(path, "sliding_window", size=big, overlap=big - 1)] == got
    assert windows(path, size=big, overlap=0) == [c for c in stream(path, "sliding_window", size=big, overlap=0)]
    assert len(windows(path, size=big, overlap=0)) == 2


def test_windows_over_many_rows_meet_the_text_budget(tmp_path):
    rows = [["Name"]] + [["x" * 50] for _ in range(20000)]
    path = write(tmp_path, pkg.xlsx([("S", pkg.grid_xml(rows))]))
    # Every window repeats nearly every row: quadratic text fails clearly in the batch mode, and
    # in the stream, which counts all it would hand out, at the call.
    with pytest.raises(RuntimeError, match="^Output would exceed the budget of"):
        windows(path, size=2 ** 64 - 1, overlap=2 ** 64 - 2)
    with pytest.raises(RuntimeError, match="^Output would exceed the budget of"):
        stream(path, "sliding_window", size=2 ** 64 - 1, overlap=2 ** 64 - 2)
    # One window of every row fits, in both.
    first = next(stream(path, "sliding_window", size=2 ** 64 - 1, overlap=0))
    assert first["metadata"]["actual_row_count"] == 20000


# ---- Page-aware mode ------------------------------------------------------------------------------

def test_print_area_and_used_range():
    got = page(fixture("modes.xlsx"))
    sales = [c for c in got if c["metadata"]["sheet_name"] == "Sales"]
    assert contents(sales) == ["Region: North | Amount: 10\nRegion: South | Amount: 20\nRegion: North | Amount: 30"]
    m = sales[0]["metadata"]
    assert list(m) == ["sheet_name", "sheet_index", "has_print_area", "print_area_ref", "start_row", "end_row",
                       "start_col", "end_col", "row_count", "col_count", "header_row", "region_index",
                       "chunk_index", "is_split", "split_part", "skipped_sheets"]
    assert (m["has_print_area"], m["print_area_ref"], m["start_row"], m["end_row"], m["col_count"]) == \
        (True, "A1:B4", 0, 3, 2)
    orders = [c for c in got if c["metadata"]["sheet_name"] == "Orders"][0]["metadata"]
    assert (orders["has_print_area"], orders["print_area_ref"], orders["end_row"], orders["end_col"]) == \
        (False, None, 6, 5)
    assert got[0]["content_type"] == "sheet_region"
    assert meta(got, "chunk_index") == list(range(len(got)))


def test_print_areas_after_a_chart_sheet():
    got = page(fixture("chart_first.xlsx"))
    # localSheetId counts the chart sheet, so each area lands on its own worksheet.
    assert [(c["metadata"]["sheet_name"], c["metadata"]["print_area_ref"]) for c in got] == [
        ("Data", "A1:B3"), ("Other", "A3:B4")]
    # Other's area starts below its header: its first row (text, number) is no header.
    assert contents(got) == ["Name: row1 | Value: 1\nName: row2 | Value: 2",
                             "Column 1: k2 | Column 2: 20\nColumn 1: k3 | Column 2: 30"]


def areas_book(defined, rows=None, row0=2, col0=2, names=("S",)):
    rows = rows or [["H1", "H2"], ["a", 1], ["b", 2]]
    sheets = [(n, pkg.grid_xml(rows, row0, col0)) for n in names]
    return pkg.xlsx(sheets, workbook_xml=pkg.workbook_xml(names, defined))


def pa(ref, sheet_id="0"):
    return '<definedName name="_xlnm.Print_Area" localSheetId="%s">%s</definedName>' % (sheet_id, ref)


@pytest.mark.parametrize("defined,expected", [
    # Grid: C3:D5 (header H1, H2; rows a 1, b 2).
    (pa("S!$C$3:$D$5"), [("C3:D5", "H1: a | H2: 1\nH1: b | H2: 2")]),
    # Reaching below the data: clipped to the grid's last row.
    (pa("S!$C$3:$D$40"), [("C3:D40", "H1: a | H2: 1\nH1: b | H2: 2")]),
    # Starting above the data: only grid rows are written, the reference stays the area's own.
    (pa("S!$C$1:$D$4"), [("C1:D4", "H1: a | H2: 1")]),
    # Left of the data: the area's own columns, empty where the grid has none.
    (pa("S!$A$3:$D$5"), [("A3:D5", "Column 1:  | Column 2:  | H1: a | H2: 1\nColumn 1:  | Column 2:  | H1: b | H2: 2")]),
    # Right of the data: nothing but empty cells, and empty rows are skipped.
    (pa("S!$F$3:$G$5"), []),
    # Entirely above or below: no record, and the sheet is not cut by its used range instead.
    (pa("S!$C$1:$D$2"), []),
    (pa("S!$C$9:$D$12"), []),
    # Two areas in one name, a whole-column piece dropped, a single cell dropped.
    (pa("S!$C$3:$C$4,S!$A:$D,S!$C$3,'S'!$D$3:$D$5"), [("C3:C4", "H1: a"), ("D3:D5", "H2: 1\nH2: 2")]),
    # localSheetId forms: "+0" names sheet 0; "-1", 2^64 and past the sheet list name none.
    (pa("S!$C$3:$C$4", "+0"), [("C3:C4", "H1: a")]),
    (pa("S!$C$3:$C$4", "-1"), None),
    (pa("S!$C$3:$C$4", str(2 ** 64)), None),
    (pa("S!$C$3:$C$4", "7"), None),
    # A reference in the text, and an area straddling the grid's corner: its first filled row is
    # the header.
    (pa("S!$B$4:$C$9".replace("!", "&#33;")), [("B4:C9", "Column 1:  | a: b")]),
])
def test_print_area_positions(tmp_path, defined, expected):
    got = page(write(tmp_path, areas_book(defined)))
    if expected is None:  # no area applies: the used range
        assert meta(got, "has_print_area") == [False]
        return
    assert [(c["metadata"]["print_area_ref"], c["content"]) for c in got] == expected
    assert meta(got, "region_index") == list(range(len(got)))


def test_print_area_keeps_the_areas_bounds(tmp_path):
    got = page(write(tmp_path, areas_book(pa("S!$A$1:$D$4"))), skip=False)
    m = got[0]["metadata"]
    assert (m["start_row"], m["end_row"], m["start_col"], m["end_col"], m["col_count"]) == (0, 3, 0, 3, 4)
    assert m["header_row"] == ["Column 1", "Column 2", "H1", "H2"]


def test_many_print_area_pieces(tmp_path):
    pieces = ",".join("S!$C$4:$C$4" for _ in range(10000))
    got = page(write(tmp_path, areas_book(pa(pieces))))
    assert len(got) == 10000 and got[-1]["metadata"]["region_index"] == 9999


def test_page_aware_errors(tmp_path):
    broken = pkg.replace_entry(areas_book(pa("S!$C$3:$D$5")), "xl/workbook.xml", b"<workbook><definedNames><definedName></workbook>")
    with pytest.raises(RuntimeError, match="^Failed to parse workbook XML: "):
        page(write(tmp_path, broken))
    # Other formats are cut by their used range.
    ods = page(fixture("modes.ods"), sheets=["Sales"])
    assert meta(ods, "has_print_area") == [False]


# ---- Errors shared by the modes -------------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda p: sheet(p, sheets=["Nope"]),
    lambda p: table(p, sheets=["Nope"]),
    lambda p: semantic(p, sheets=["Nope"]),
    lambda p: windows(p, sheets=["Nope"]),
    lambda p: page(p, sheets=["Nope"]),
    lambda p: stream(p, "table", sheets=["Nope"]),
    lambda p: stream(p, "row", sheets=["Nope"]),
])
def test_missing_sheet_is_a_value_error(call):
    with pytest.raises(ValueError, match="^Sheet 'Nope' not found$"):
        call(fixture("modes.xlsx"))


def test_parameter_checks():
    path = fixture("two_sheets.xlsx")
    with pytest.raises(ValueError, match="^max_chunk_chars must be greater than 0$"):
        sheet(path, max_chars=0)
    with pytest.raises(ValueError, match="^rows_per_chunk must be greater than 0$"):
        semantic(path, n=0)
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        windows(path, size=3, overlap=3)
    with pytest.raises(ValueError, match="^window_size must be greater than 0$"):
        windows(path, size=0, overlap=0)
    assert _native.chunk_xlsx_table(path, True, [], True, 1)["chunks"]


def test_modes_from_bytes_route_like_the_path_functions():
    with open(fixture("modes.xlsx"), "rb") as f:
        data = f.read()
    assert _native.get_chunks_from_bytes(data, "m.xlsx", "table", 3, 1, 3, 15)["chunks"] == \
        table(fixture("modes.xlsx"))
    assert _native.get_chunks_from_bytes(data, "m.xlsx", "page_aware", 3, 1, 3, 15)["chunks"] == \
        page(fixture("modes.xlsx"))
    assert _native.get_chunks_from_bytes(data, "m.xlsx", "semantic", 3, 1, 4, 15)["chunks"] == \
        semantic(fixture("modes.xlsx"), n=4)
    assert _native.get_chunks_from_bytes(data, "m.xlsx", "sliding_window", 4, 2, 3, 15)["chunks"] == \
        windows(fixture("modes.xlsx"), size=4, overlap=2)


# ---- The stream -----------------------------------------------------------------------------------

def test_stream_buffered_modes_equal_their_batch_modes():
    path = fixture("modes.xlsx")
    assert list(stream(path, "sheet")) == sheet(path)
    assert list(stream(path, "table")) == table(path)
    assert list(stream(path, "semantic", rows=2)) == semantic(path, n=2)
    assert list(stream(path, "page_aware")) == page(path)


def test_stream_checks_each_mode_at_the_call(tmp_path):
    path = fixture("two_sheets.xlsx")
    with pytest.raises(ValueError, match="^rows_per_chunk must be greater than 0$"):
        stream(path, "default", rows=0)
    assert list(stream(path, "row", max_chars=0))
    assert list(stream(path, "sheet", rows=0))
    with pytest.raises(ValueError, match="^max_chunk_chars must be greater than 0$"):
        stream(path, "sheet", max_chars=0)
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        stream(path, "sliding_window", size=2, overlap=2)
    with pytest.raises(ValueError, match="^Unknown XLSX streaming mode: Row$"):
        stream(path, "Row")
    with pytest.raises(OSError):
        stream(str(tmp_path / "missing.xlsx"), "row")
    with pytest.raises(ValueError, match="^Expected a spreadsheet file"):
        stream(str(tmp_path / "book.txt"), "row")
    with pytest.raises(RuntimeError, match="^Failed to open workbook: "):
        stream(write(tmp_path, b"not a workbook"), "row")


def test_stream_rows_restart_per_sheet_and_end_for_good():
    it = stream(fixture("two_sheets.xlsx"), "row", rows=2)
    got = list(it)
    assert meta(got, "chunk_index") == [0, 1, 2, 0] and meta(got, "actual_row_count") == [2, 2, 1, 2]
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)


def random_grid(rng):
    rows = []
    for _ in range(rng.randint(0, 12)):
        rows.append([rng.choice([None, None, "a", "b|c", "Ж", 1, 2.5, -3]) for _ in range(rng.randint(0, 4))])
    if rows and rng.random() < 0.7:
        rows[0] = ["H%d" % i for i in range(rng.randint(1, 4))]
    return rows


def test_streams_equal_the_batch_row_and_window_modes(tmp_path):
    rng = random.Random(7)
    for case in range(40):
        sheets = [("S%d" % i, pkg.grid_xml(random_grid(rng), rng.randint(0, 3), rng.randint(0, 2)))
                  for i in range(rng.randint(1, 3))]
        path = write(tmp_path, pkg.xlsx(sheets), "g%d.xlsx" % case)
        headers, skip = rng.random() < 0.5, rng.random() < 0.5
        n = rng.randint(1, 4)
        size = rng.randint(1, 5)
        overlap = rng.randint(0, size - 1)
        batch_rows = _native.chunk_xlsx_row(path, n, headers, [], skip)["chunks"]
        assert list(stream(path, "row", rows=n, headers=headers, skip=skip)) == batch_rows
        batch_windows = windows(path, size=size, overlap=overlap, headers=headers, skip=skip)
        assert list(stream(path, "sliding_window", size=size, overlap=overlap, headers=headers, skip=skip)) == \
            batch_windows
        for a, b in zip(stream(path, "sliding_window", size=size, overlap=overlap, headers=headers, skip=skip),
                        batch_windows):
            assert list(a["metadata"]) == list(b["metadata"])


def test_skipped_sheets_reach_every_stream_chunk(tmp_path):
    good = pkg.grid_xml([["A"], [1]])
    data = pkg.xlsx([("Good", good), ("Bad", good)])
    data = pkg.flip_crc(data, "xl/worksheets/sheet2.xml")
    path = write(tmp_path, data)
    for mode in ["row", "sliding_window", "sheet", "table", "semantic", "page_aware"]:
        got = list(stream(path, mode))
        assert got and all(c["metadata"]["skipped_sheets"] == ["Bad"] for c in got), mode


# ---- The iterator class ---------------------------------------------------------------------------

def test_iterator_class():
    it = stream(fixture("two_sheets.xlsx"), "row")
    cls = type(it)
    assert cls.__name__ == "XlsxStreamIterator" and cls is _native.XlsxStreamIterator
    assert "engine" not in cls.__doc__  # the stub's text (tests/test_stubs.py), no internals
    assert iter(it) is it
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert not hasattr(it, "__dict__")
    names = _native.__all__
    start = names.index("chunk_xlsx_row")
    assert names[start:start + 7] == ["chunk_xlsx_row", "chunk_xlsx_semantic", "chunk_xlsx_table",
                                      "chunk_xlsx_sheet", "chunk_xlsx_page_aware", "chunk_xlsx_sliding_window",
                                      "stream_xlsx_chunks"]
    assert "XlsxStreamIterator" in names and names.index("XlsxStreamIterator") > names.index("xlsx_to_markdown")


def test_iterator_steps_from_threads(tmp_path):
    rows = [["N"]] + [[i] for i in range(3000)]
    it = stream(write(tmp_path, pkg.xlsx([("S", pkg.grid_xml(rows))])), "row")
    seen, errors = [], []

    def pull():
        while True:
            try:
                seen.append(next(it)["metadata"]["row_index"])
            except StopIteration:
                return
            except RuntimeError as e:
                errors.append(str(e))
                # Give the thread inside its step the interpreter: spinning on refusals for the whole
                # switch interval made each of the 3,000 steps cost milliseconds under the sanitizers.
                time.sleep(0)

    threads = [threading.Thread(target=pull) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted(seen) == list(range(1, 3001))
    assert set(errors) <= {"Already borrowed"}


def test_python_argument_rules():
    path = fixture("two_sheets.xlsx")
    with pytest.raises(TypeError, match="sheet_names"):
        _native.chunk_xlsx_sheet(path, True, "First", True, 10)
    assert _native.chunk_xlsx_sheet(path, True, ("First",), True, 10)["chunks"]
    with pytest.raises(TypeError, match="include_headers"):
        _native.chunk_xlsx_table(path, 1, [], True, 10)
    with pytest.raises(OverflowError):
        _native.chunk_xlsx_semantic(path, -1, True, [], True)
    with pytest.raises(OverflowError):
        _native.stream_xlsx_chunks(path, "row", 1, 2 ** 64, 1, True, [], True, 10)
    r = _native.chunk_xlsx_page_aware(path, True, ["First"], True, 10)
    assert list(r) == ["chunks", "native_ms"]

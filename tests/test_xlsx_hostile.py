"""Hostile and damaged workbooks: each row is a clear error or a documented skip, never a crash."""
import io
import os
import random
import zipfile

import pytest

from py_brevora import _native

from support import repeated_parts
from support import xlsx_package as pkg

DATA = os.path.join(os.path.dirname(__file__), "fixtures", "xlsx")
TWO = open(os.path.join(DATA, "two_sheets.xlsx"), "rb").read()
TWO_ODS = open(os.path.join(DATA, "two_sheets.ods"), "rb").read()


def chunks(data, ext="xlsx"):
    return _native.get_chunks_from_bytes(data, "f." + ext, "row", 3, 1, 3, 15)["chunks"]


def markdown(data, ext="xlsx"):
    return _native.get_markdown_from_bytes(data, "f." + ext)


def inline(ref, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, text)


def one_sheet(rows_xml, **kw):
    return pkg.xlsx([("S", pkg.sheet_xml(rows_xml, kw.pop("dimension", None)))], **kw)


RANDOM = bytes(random.Random(7).getrandbits(8) for _ in range(4096))


@pytest.mark.parametrize("ext, prefix", [("xlsx", "Xlsx"), ("xlsm", "Xlsx"), ("xltx", "Xlsx"), ("xltm", "Xlsx"),
                                         ("xlsb", "Xlsb"), ("xls", "Xls"), ("ods", "Ods")])
def test_random_bytes_name_the_extension_reader(ext, prefix):
    for data in (RANDOM, b""):
        with pytest.raises(RuntimeError, match="^Failed to open workbook: %s error: " % prefix):
            chunks(data, ext)
        with pytest.raises(RuntimeError, match="^Failed to open workbook: %s error: " % prefix):
            markdown(data, ext)


def cut(data, fraction):
    return data[:int(len(data) * fraction)]


def sheet1_cut_between_tags():
    xml = pkg.sheet_xml('<row r="1">%s</row><row r="2">%s</row>' % (inline("A1", "a"), inline("A2", "b")))
    return pkg.xlsx([("S", xml[:xml.index('<row r="2">')])])


def sheet1_cut_inside_tag():
    xml = pkg.sheet_xml('<row r="1">%s</row><row r="2">%s</row>' % (inline("A1", "a"), inline("A2", "b")))
    return pkg.xlsx([("S", xml[:xml.index('<row r="2">') + 5])])


def bomb_sheet():
    """A sheet part whose 1.1 GiB of trailing white space deflates to about a megabyte."""
    return repeated_parts.filled(pkg.xlsx([("S", pkg.sheet_xml('<row r="1"><c r="A1"><v>1</v></c></row>') + "@")]),
                                 "xl/worksheets/sheet1.xml", b" ", 1126 << 20)


# (what, data, extension, expected): expected is a list of contents, or an error regex.
CASES = [
    ("zip cut at 50%", cut(TWO, 0.5), "xlsx", r"^Failed to open workbook: Xlsx error: "),
    ("zip cut at 90%", cut(TWO, 0.9), "xlsx", r"^Failed to open workbook: Xlsx error: "),
    ("ods cut at 50%", cut(TWO_ODS, 0.5), "ods", r"^Failed to open workbook: Ods error: "),
    ("dimension claims the whole sheet", one_sheet('<row r="1"><c r="A1"><v>1</v></c></row>',
                                                   dimension="A1:XFD1048576"), "xlsx", ["Column 1: 1"]),
    ("style-only far cell", one_sheet('<row r="1"><c r="A1"><v>1</v></c></row>'
                                      '<row r="1048576"><c r="XFD1048576" s="0"/></row>'), "xlsx", ["Column 1: 1"]),
    ("shared string index out of range", one_sheet('<row r="1"><c r="A1" t="s"><v>5</v></c></row>', shared=["a"]),
     "xlsx", r"^Failed to read sheet 'S': Xlsx error: xl/worksheets/sheet1\.xml: shared string index 5 is out of "
             r"range \(the table holds 1\)$"),
    ("count of 2^32-1", one_sheet('<row r="1"><c r="A1" t="s"><v>0</v></c></row>',
                                  shared='<sst count="4294967295" uniqueCount="4294967295"><si><t>x</t></si></sst>'),
     "xlsx", ["x: x"]),
    ("cell beyond XFD", one_sheet('<row r="1"><c r="XFE1"><v>1</v></c></row>'), "xlsx",
     r"^Failed to read sheet 'S': Xlsx error: xl/worksheets/sheet1\.xml: cell XFE1 lies beyond XFD1048576$"),
    ("row beyond 1048576", one_sheet('<row r="1048577"><c><v>1</v></c></row>'), "xlsx",
     r"^Failed to read sheet 'S': Xlsx error: .*row 1048577 lies beyond"),
    ("sheet cut between tags", sheet1_cut_between_tags(), "xlsx", ["a: a"]),
    ("sheet cut inside a tag", sheet1_cut_inside_tag(), "xlsx", r"^Failed to read sheet 'S': Xlsx error: "),
    ("odt renamed ods", pkg.ods("", mimetype="application/vnd.oasis.opendocument.text"), "ods",
     r"^Failed to open workbook: Ods error: mimetype is 'application/vnd\.oasis\.opendocument\.text', not"),
    ("ods without mimetype", pkg.ods('<table:table table:name="T"><table:table-row><table:table-cell '
                                     'office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell>'
                                     '</table:table-row></table:table>', mimetype=None), "ods", ["Column 1: 3"]),
    ("ods repeat bomb", pkg.ods('<table:table table:name="T"><table:table-row table:number-rows-repeated="1048576">'
                                '<table:table-cell table:number-columns-repeated="16384" office:value-type="float" '
                                'office:value="1"/></table:table-row></table:table>'), "ods",
     r"^Failed to read sheet 'T': Ods error: table 'T': sheet holds more than 67108864 cells$"),
    ("ods repeats past the sheet", pkg.ods('<table:table table:name="T"><table:table-row '
                                           'table:number-rows-repeated="99999999999999999999999">'
                                           '<table:table-cell table:number-columns-repeated="99999999999999"/>'
                                           '</table:table-row><table:table-row><table:table-cell office:value-type='
                                           '"string"><text:p>late</text:p></table:table-cell></table:table-row>'
                                           '</table:table>'), "ods", []),
    ("ods empty repeats are not expanded", pkg.ods(
        '<table:table table:name="T"><table:table-row table:number-rows-repeated="1000000"><table:table-cell '
        'table:number-columns-repeated="16000"/></table:table-row><table:table-row><table:table-cell '
        'office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row></table:table>'),
     "ods", ["x: x"]),
    ("sheet element followed by a tab", pkg.xlsx(
        [("S", pkg.sheet_xml('<row><c><v>1</v></c></row>'))],
        extra_sheet_xml='<sheet\tname="C" sheetId="9" r:id="rIdC"/>',
        extra_entries={"xl/chartsheets/sheet1.xml": '<chartsheet xmlns="x"/>'},
        rels_xml='<Relationships><Relationship Id="rId1" Type="http://x/worksheet" Target="worksheets/sheet1.xml"/>'
                 '<Relationship Id="rIdC" Type="http://x/chartsheet" Target="chartsheets/sheet1.xml"/>'
                 '</Relationships>'), "xlsx", ["Column 1: 1"]),
]


@pytest.mark.parametrize("what, data, ext, expected", CASES, ids=[c[0] for c in CASES])
def test_hostile_inputs(what, data, ext, expected):
    if isinstance(expected, str):
        with pytest.raises(RuntimeError, match=expected):
            chunks(data, ext)
    else:
        assert [c["content"] for c in chunks(data, ext)] == expected


def test_tab_sheet_is_listed_and_its_read_fails(tmp_path):
    data = CASES[-1][1]
    got = chunks(data)
    assert got[0]["metadata"]["skipped_sheets"] == ["C"]
    path = tmp_path / "tab.xlsx"
    path.write_bytes(data)
    with pytest.raises(RuntimeError, match=r"^Failed to read sheet 'C': Xlsx error: xl/chartsheets/sheet1\.xml is a "
                                           r"chartsheet, not a worksheet$"):
        _native.chunk_xlsx_row(str(path), 1, True, ["C"], True)


def test_two_real_far_cells(tmp_path):
    data = one_sheet('<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>2</v></c></row>')
    # Rows skip the empty ones between: two lines of 16,384 columns.
    got = chunks(data)
    assert [c["metadata"]["row_index"] for c in got] == [0, 1048575]
    assert got[1]["content"].endswith("Column 16384: 2") and got[0]["metadata"]["col_count"] == 16384
    # The table writes every row between them: 48 GiB, refused before any is written.
    with pytest.raises(RuntimeError, match=r"^Output would exceed the budget of 268435456 bytes$"):
        markdown(data)
    path = tmp_path / "far.xlsx"
    path.write_bytes(data)
    with pytest.raises(RuntimeError, match=r"^Output would exceed the budget of 268435456 bytes$"):
        _native.chunk_xlsx_row(str(path), 1000, True, [], False)


def test_flipped_crc_skips_that_sheet():
    data = pkg.flip_crc(TWO, "xl/worksheets/sheet2.xml")
    got = chunks(data)
    assert {c["metadata"]["sheet_name"] for c in got} == {"First"}
    assert all(c["metadata"]["skipped_sheets"] == ["Second"] for c in got)
    assert markdown(data).startswith("## First")
    both = pkg.flip_crc(data, "xl/worksheets/sheet1.xml")
    with pytest.raises(RuntimeError, match="^Failed to read sheet 'First': Xlsx error: "):
        chunks(both)


def test_zip_bomb_sheet_fails_on_the_budget():
    data = bomb_sheet()
    assert len(data) < (4 << 20)
    with pytest.raises(RuntimeError, match="^Failed to read sheet 'S': Xlsx error: .*decompression budget"):
        chunks(data)


def test_a_big_shared_string_used_by_many_cells_meets_the_text_budget():
    big = "x" * (100 << 20)
    cells = "".join('<row r="%d"><c r="A%d" t="s"><v>0</v></c></row>' % (r, r) for r in range(1, 100001))
    data = one_sheet(cells, shared=["<t>%s</t>" % big])
    assert len(data) < (4 << 20)
    with pytest.raises(RuntimeError, match=r"^Output would exceed the budget of 268435456 bytes$"):
        chunks(data)
    with pytest.raises(RuntimeError, match=r"^Output would exceed the budget of 268435456 bytes$"):
        markdown(data)


def test_random_damage_never_crashes():
    rng = random.Random(11)
    for base, ext in ((TWO, "xlsx"), (TWO_ODS, "ods")):
        for _ in range(150):
            buf = bytearray(base)
            for _ in range(rng.randint(1, 8)):
                buf[rng.randrange(len(buf))] = rng.randrange(256)
            for fn in (chunks, markdown):
                try:
                    fn(bytes(buf), ext)
                except (RuntimeError, ValueError):
                    pass

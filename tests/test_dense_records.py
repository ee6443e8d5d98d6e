"""Short records in bulk: Markdown table lines at the size where the writer changes its way of
writing them, and chunks of record-dense JSON that keep their record ranges."""

import json

import pytest

from py_brevora import _native

ROOM = 16 << 10  # the bytes a Markdown table line is gathered in before it joins the text


def table_line(cells):
    return "| " + " | ".join(c.replace("|", "\\|") for c in cells) + " |"


# Lines whose longest escaped form is just under, at and just over the room: bars double in
# size when escaped, so a line of n bars may need 2n bytes; a plain cell beside them moves the
# line across the bound without bars.
@pytest.mark.parametrize("bars", [ROOM // 2 - 12, ROOM // 2 - 9, ROOM // 2 - 8, ROOM // 2 - 6, ROOM // 2])
@pytest.mark.parametrize("tail", ["", "x", "a|b" * 3, "y" * 40])
def test_markdown_lines_around_the_room(bars, tail):
    cells = ["|" * bars, tail, "z|"]
    data = ("h1,h2,h3\n" + ",".join(cells) + "\nlast\n").encode()
    expected = "\n".join([table_line(["h1", "h2", "h3"]), table_line(["---"] * 3), table_line(cells),
                          table_line(["last", "", ""])])
    assert _native.csv_to_markdown_from_bytes(data) == expected


def test_markdown_of_many_short_rows_with_padding():
    # Ragged narrow rows: every line is padded to the widest, and bars in cells are escaped.
    rows = [[f"r{i}", "a|b" if i % 7 == 0 else str(i)] + (["extra"] if i % 5 == 0 else []) for i in range(2000)]
    data = ("\n".join(";".join(r) for r in rows) + "\n").encode()
    width = 3
    lines = [table_line(rows[0] + [""] * (width - len(rows[0]))), table_line(["---"] * width)]
    lines += [table_line(r + [""] * (width - len(r))) for r in rows[1:]]
    assert _native.csv_to_markdown_from_bytes(data, delimiter=ord(";")) == "\n".join(lines)


# Rows whose cells lie side by side in the line, a delimiter apart, or do not (quoted, with their
# quotes doubled, empty), with bars inside cells, in quotes and as the delimiter itself.
@pytest.mark.parametrize(
    "data, delimiter, rows",
    [
        (b"a,b\nx|y,z\n", ",", [["a", "b"], ["x|y", "z"]]),
        (b"a,b\n\"x|y\",z|\n", ",", [["a", "b"], ["x|y", "z|"]]),
        (b'a,b\n"say ""|""",|\n', ",", [["a", "b"], ['say "|"', "|"]]),
        (b"a,b,c\n,,|\n|,,\n", ",", [["a", "b", "c"], ["", "", "|"], ["|", "", ""]]),
        (b"a|b\nx|y\n", "|", [["a", "b"], ["x", "y"]]),
        (b'a|b\n"x|y"|z\n', "|", [["a", "b"], ["x|y", "z"]]),
    ],
    ids=["plain", "quoted", "doubled quotes", "empty cells", "bar delimiter", "bar delimiter quoted"],
)
def test_markdown_escapes_bars_however_cells_lie(data, delimiter, rows):
    # The first row may be taken for names or for data: the rows after it are lines of their own.
    out = _native.csv_to_markdown_from_bytes(data, delimiter=ord(delimiter))
    assert out.endswith("\n" + "\n".join(table_line(r) for r in rows[1:]))


@pytest.mark.parametrize(
    "records",
    [
        [[f"w{i}", f"v{i}", i] for i in range(3000)],  # a record a chunk, in order
        [{"k": i, "nested": {"a": [1, 2, {"b": i}]}} for i in range(300)],  # records of several blocks
        [{"text": "word " * (400 + i)} for i in range(20)],  # records cut into several chunks
    ],
    ids=["short arrays", "nested objects", "long texts"],
)
def test_json_record_ranges_follow_the_records(records, write_file):
    path = write_file("d.json", json.dumps(records))
    chunks = _native.chunk_json(path)["chunks"]
    ranges = [c["metadata"]["record_range"] for c in chunks]
    # Each chunk lies within the records it names, in document order, and together they cover
    # every record from the first to the last.
    assert all(first <= last for first, last in ranges)
    assert ranges == sorted(ranges)
    assert ranges[0][0] == 0 and ranges[-1][1] == len(records) - 1
    covered = set()
    for first, last in ranges:
        covered.update(range(first, last + 1))
    assert covered == set(range(len(records)))
    if isinstance(records[0], list):
        assert ranges == [[i, i] for i in range(len(records))]

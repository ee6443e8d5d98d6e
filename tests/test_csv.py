"""CSV and TSV: row groups, row windows, Markdown tables, by path and from bytes."""

import csv
import io
import os
import threading

import pytest

from py_brevora import _native

DATA = os.path.join(os.path.dirname(__file__), "fixtures", "csv")


def rows_of(result):
    return [c for c in result["chunks"]]


def chunks_from(data, mode="row", rows=1, window=3, overlap=1, headers=True, **kw):
    return _native.chunk_csv_from_bytes(data, mode, rows, window, overlap, headers, **kw)["chunks"]


# Expected texts built from csv.reader's cells (the oracle), the way our builders render them.
def oracle_records(text, delimiter=","):
    records = list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))
    return [r for r in records if any(c.strip() for c in r)]


def kv_line(names, row):
    n = max(len(names), len(row))
    pairs = []
    for i in range(n):
        key = names[i] if i < len(names) and names[i].strip() else f"Column {i + 1}"
        pairs.append(f"{key}: {row[i] if i < len(row) else ''}")
    return " | ".join(pairs)


def md_table(names, rows):
    width = len(names)
    esc = lambda c: c.replace("|", "\\|")  # noqa: E731
    lines = ["| " + " | ".join(esc(n) for n in names) + " |", "| " + " | ".join(["---"] * width) + " |"]
    for r in rows:
        r = r + [""] * (width - len(r))
        lines.append("| " + " | ".join(esc(c) for c in r) + " |")
    return "\n".join(lines)


# ---------------------------------------------------------------- fixtures written by csv itself

CELLS = [
    ["name", "note", "amount"],
    ["Ann", "likes, commas", "12"],
    ["Bob", 'says "hi"', "7"],
    ["Cy", "two\nlines", "31"],
    ["Dee", "tab\there; semi | pipe", "5"],
    ["Eve", "", "100"],
]


@pytest.mark.parametrize("dialect", ["excel", "excel-tab", "unix"])
@pytest.mark.parametrize("quoting", [csv.QUOTE_ALL, csv.QUOTE_MINIMAL])
def test_csv_module_dialects_round_trip(dialect, quoting, write_file):
    buf = io.StringIO(newline="")
    csv.writer(buf, dialect=dialect, quoting=quoting).writerows(CELLS)
    text = buf.getvalue()
    delim = csv.get_dialect(dialect).delimiter
    path = write_file("t.tsv" if delim == "\t" else "t.csv", text)
    expected = oracle_records(text, delim)
    assert expected == CELLS
    names, body = expected[0], expected[1:]

    chunks = _native.chunk_csv(path, "row", 2, 3, 1, True, delimiter=ord(delim))["chunks"]
    assert [c["content"] for c in chunks] == [
        "\n".join(kv_line(names, r) for r in body[i : i + 2]) for i in range(0, len(body), 2)
    ]
    assert all(c["metadata"]["has_header"] and c["metadata"]["header_row"] == names for c in chunks)
    bare = _native.chunk_csv(path, "row", 10, 3, 1, False, delimiter=ord(delim))["chunks"]
    assert bare[0]["content"] == "\n".join(" | ".join(r) for r in body)
    assert _native.csv_to_markdown(path, delimiter=ord(delim)) == md_table(names, body)


# ---------------------------------------------------------------- row mode and windows

def test_row_groups_and_metadata_in_key_order():
    data = b"name,age\nAnn,31\nBob,27\nCy,4\nDan,5\nEve,6\n"
    chunks = chunks_from(data, rows=2)
    assert [c["content_type"] for c in chunks] == ["row_group"] * 3
    assert [(c["metadata"]["row_start"], c["metadata"]["row_end"]) for c in chunks] == [(1, 2), (3, 4), (5, 5)]
    assert chunks[0]["content"] == "name: Ann | age: 31\nname: Bob | age: 27"
    assert list(chunks[0]["metadata"].items()) == [
        ("row_start", 1),
        ("row_end", 2),
        ("row_count", 2),
        ("col_count", 2),
        ("header_row", ["name", "age"]),
        ("has_header", True),
        ("delimiter_detected", ","),
        ("encoding", "utf-8"),
        ("chunk_index", 0),
    ]
    assert [c["metadata"]["chunk_index"] for c in chunks] == [0, 1, 2]
    assert chunks_from(data, rows=2, headers=False)[0]["content"] == "Ann | 31\nBob | 27"


def test_short_and_long_rows_and_growing_names():
    data = b"name,age\nAnn,31\nBob,27\nCy\nDan,4,x\nEd,5\n"
    chunks = chunks_from(data, rows=2)
    # The run's widest row extends the names for every row of the run.
    assert chunks[1]["content"] == "name: Cy | age:  | Column 3: \nname: Dan | age: 4 | Column 3: x"
    # The names grow from the chunk with the wide row on and never shrink again.
    assert [c["metadata"]["col_count"] for c in chunks] == [2, 3, 3]
    assert chunks[0]["metadata"]["header_row"] == ["name", "age"]
    assert chunks[2]["content"] == "name: Ed | age: 5 | Column 3: "
    assert chunks_from(b"id,name\n1,x\n")[0]["content"] == "id: 1 | name: x"


def test_windows():
    five = b"key,v\na,1\nb,2\nc,3\nd,4\ne,5\n"
    w = chunks_from(five, "sliding_window", window=3, overlap=1)
    assert [c["content_type"] for c in w] == ["row_window"] * 3
    assert [(c["metadata"]["row_start"], c["metadata"]["row_end"]) for c in w] == [(1, 3), (3, 5), (5, 5)]
    assert list(w[0]["metadata"]) == [
        "window_index", "window_size", "overlap", "row_start", "row_end", "actual_row_count",
        "header_row", "has_header", "col_count", "delimiter_detected", "encoding", "chunk_index",
    ]
    two = b"key,v\na,1\nb,2\n"
    one = chunks_from(two, "sliding_window", window=3, overlap=1)
    assert [c["metadata"]["actual_row_count"] for c in one] == [2]
    steps = chunks_from(two, "sliding_window", window=3, overlap=2)
    assert [(c["metadata"]["row_start"], c["metadata"]["row_end"]) for c in steps] == [(1, 2), (2, 2)]
    assert steps[1]["content"] == "key: b | v: 2"
    # Without overlap each window starts where the one before ended, also where the rows fill the
    # windows exactly.
    four = b"key,v\na,1\nb,2\nc,3\nd,4\n"
    for data, window, spans in [
        (five, 1, [(1, 1), (2, 2), (3, 3), (4, 4), (5, 5)]),
        (five, 2, [(1, 2), (3, 4), (5, 5)]),
        (five, 5, [(1, 5)]),
        (four, 2, [(1, 2), (3, 4)]),
    ]:
        got = chunks_from(data, "sliding_window", window=window, overlap=0)
        assert [(c["metadata"]["row_start"], c["metadata"]["row_end"]) for c in got] == spans, window


def test_header_only_empty_and_blank_inputs():
    only = chunks_from(b"name,age\n")
    assert [c["content"] for c in only] == ["Column 1: name | Column 2: age"]
    assert only[0]["metadata"]["has_header"] is False
    for blank in [b"", b"\n\n  \r\n\t\n"]:
        assert chunks_from(blank) == []
        assert _native.csv_to_markdown_from_bytes(blank) == ""
    # Kept, the blank record outvotes nothing: "a" and "b" are longer than its trimmed cells.
    assert chunks_from(b"a,b\n , \n\n", rows=5, skip_empty_rows=False)[0]["content"] == "a:   | b:  "
    assert chunks_from(b"a,b\n , \n", rows=5)[0]["content"] == "Column 1: a | Column 2: b"


def test_modes_names_and_checks_order():
    data = b"n,v\na,1\nb,2\n"
    row = chunks_from(data, "row", rows=1)
    assert chunks_from(data, "default") == row
    assert chunks_from(data, "page_aware") == row
    cases = [
        (("Row", 1, 3, 1), "mode must be 'row', 'default', 'sliding_window', or 'page_aware' for CSV"),
        (("bogus", 0, 0, 0), "mode must be 'row', 'default', 'sliding_window', or 'page_aware' for CSV"),
        (("row", 0, 0, 0), "rows_per_chunk must be greater than 0"),
        (("sliding_window", 0, 3, 1), "rows_per_chunk must be greater than 0"),
        (("row", 1, 0, 0), "window_size must be greater than 0"),
        (("row", 1, 3, 3), "overlap must be less than window_size"),
    ]
    for (mode, rows, window, overlap), message in cases:
        with pytest.raises(ValueError) as info:
            _native.chunk_csv_from_bytes(data, mode, rows, window, overlap, True)
        assert str(info.value) == message


def test_paths(write_file, tmp_path):
    tsv = write_file("data.TSV", "a,b\tc\nd,e\tf\n")
    # The extension admits the file; the delimiter is still detected (a tie goes to the comma).
    chunk = _native.chunk_csv(tsv, "row", 5, 3, 1, False)["chunks"][0]
    assert chunk["content"] == "a | b\tc\nd | e\tf"
    assert _native.chunk_csv(tsv, "row", 5, 3, 1, False, delimiter=9)["chunks"][0]["metadata"]["delimiter_detected"] == "\t"
    with pytest.raises(ValueError, match=r"^Expected \.csv or \.tsv file path, got: data\.txt$"):
        _native.chunk_csv("data.txt", "row", 1, 3, 1, True)
    missing = str(tmp_path / "missing.csv")
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        _native.chunk_csv(missing, "row", 1, 3, 3, True)
    with pytest.raises(OSError):
        _native.chunk_csv(missing, "row", 1, 3, 1, True)
    with pytest.raises(OSError):
        _native.stream_csv_chunks(missing, "row", 1, 3, 1, True)
    with pytest.raises(OSError) as info:
        _native.csv_to_markdown(missing)
    assert str(info.value) == f"CSV file not found: {missing}"
    # The Markdown path form accepts any extension.
    assert _native.csv_to_markdown(write_file("t.dat", "a;b\nc;d\n")) == "| Column 1 | Column 2 |\n| --- | --- |\n| a | b |\n| c | d |"


def test_delimiter_and_encoding_metadata():
    data = "x;y\n1;2\n".encode()
    assert chunks_from(data)[0]["metadata"]["delimiter_detected"] == ";"
    assert chunks_from(data, delimiter=59, encoding="UTF-8")[0]["metadata"]["encoding"] == "utf-8"
    assert chunks_from(b"a\xe9b\n", delimiter=0xE9, encoding="latin-1")[0]["metadata"]["delimiter_detected"] == "\u00e9"


# ---------------------------------------------------------------- Markdown tables

@pytest.mark.parametrize(
    "data, kwargs, expected",
    [
        (b"name,age\nAnn,31\nBob,27", {}, "| name | age |\n| --- | --- |\n| Ann | 31 |\n| Bob | 27 |"),
        (b"a,b\nc,d\n", {}, "| Column 1 | Column 2 |\n| --- | --- |\n| a | b |\n| c | d |"),
        (b"name,age\nAnn,31\nBob\n", {}, "| name | age |\n| --- | --- |\n| Ann | 31 |\n| Bob |  |"),
        (b"name,v\nx|y,1\nz,2\n", {}, "| name | v |\n| --- | --- |\n| x\\|y | 1 |\n| z | 2 |"),
        (b"name,age\n", {}, "| Column 1 | Column 2 |\n| --- | --- |\n| name | age |"),
        (b"name,age\n , \n\nAnn,31\nBob,27\n", {}, "| name | age |\n| --- | --- |\n| Ann | 31 |\n| Bob | 27 |"),
        (b"# only a comment\n\n#another\n", {}, ""),
        (b"# c\n", {"delimiter": 44}, "| Column 1 |\n| --- |\n| # c |"),
        (b'name,note\nAnn,"two\nlines"\nBob,x\n', {}, "| name | note |\n| --- | --- |\n| Ann | two\nlines |\n| Bob | x |"),
        # Wider rows keep their cells; shorter ones are padded to the widest.
        (b"key,v\nA,1\nB,2,extra\n", {}, "| key | v | Column 3 |\n| --- | --- | --- |\n| A | 1 |  |\n| B | 2 | extra |"),
    ],
)
def test_markdown_tables(data, kwargs, expected):
    assert _native.csv_to_markdown_from_bytes(data, **kwargs) == expected


@pytest.mark.parametrize("rows", [30, 40_000])
@pytest.mark.parametrize(
    "tail, width",
    [(b"", 2), (b"last,1,2,3\n", 4), (b"short\n", 2)],
    ids=["even", "widened by the last row", "short last row"],
)
def test_markdown_of_long_tables(rows, tail, width):
    # A row that widens the table after many others changes the header and every row before it.
    body = [[f"r{i}", str(i)] for i in range(rows)] + [c.split(",") for c in tail.decode().split()]
    data = b"name,v\n" + b"".join(b"r%d,%d\n" % (i, i) for i in range(rows)) + tail
    names = ["name", "v"] + [f"Column {k}" for k in range(3, width + 1)]
    lines = [names, ["---"] * width] + [r + [""] * (width - len(r)) for r in body]
    assert _native.csv_to_markdown_from_bytes(data) == "\n".join("| " + " | ".join(r) + " |" for r in lines)


@pytest.mark.parametrize(
    "cells",
    [
        # One cell far longer than a line is written in one piece, bars spread through it.
        [("ab|" * 20_000)[:50_001]],
        # Bars at both sides of each 8 KiB mark, and a wide row of many short cells after a long one.
        ["x" * 8191 + "|" + "y" * 8191 + "||" + "z" * 16_383 + "|", "|"] + ["c|" * (i % 7) for i in range(3000)],
        # Many wide cells of bars only: the escaped line is twice the input.
        ["|" * (4000 + i) for i in range(12)],
    ],
    ids=["one long cell", "bars at the marks", "bars only"],
)
def test_markdown_of_long_lines(cells):
    # A line longer than the writer keeps at hand is written in parts, a cell longer than it in
    # slices; the bars of each must be escaped wherever the parts meet.
    names = [f"c{i}" for i in range(len(cells))]
    data = (",".join(names) + "\n" + ",".join(cells) + "\nlast\n").encode()
    row = lambda r: "| " + " | ".join(c.replace("|", "\\|") for c in r) + " |"  # noqa: E731
    expected = [row(names), row(["---"] * len(names)), row(cells), row(["last"] + [""] * (len(names) - 1))]
    assert _native.csv_to_markdown_from_bytes(data) == "\n".join(expected)


def test_markdown_errors():
    with pytest.raises(RuntimeError, match="^Unsupported encoding: utf8$"):
        _native.csv_to_markdown_from_bytes(b"a", encoding="UTF8")
    with pytest.raises(RuntimeError, match="^Failed to read CSV header: invalid UTF-8 in field 2 of record 1 \\(line 1\\)$"):
        _native.csv_to_markdown_from_bytes("a\u00e9b".encode(), delimiter=0xC3)


# ---------------------------------------------------------------- Python surface

def test_signatures_order_and_stream(write_file):
    names = list(_native.__all__)
    four = ["chunk_csv", "chunk_csv_sliding_window", "csv_to_markdown", "stream_csv_chunks"]
    assert names[names.index("chunk_csv") : names.index("chunk_csv") + 4] == four
    # First among the formats built so far: before HTML.
    assert names.index("stream_csv_chunks") < names.index("chunk_html")
    assert _native.chunk_csv.__text_signature__ == (
        "(file_path, mode, rows_per_chunk, window_size, overlap, include_headers, "
        'delimiter=None, encoding="utf-8", skip_empty_rows=True)'
    )
    assert _native.chunk_csv_sliding_window.__text_signature__ == (
        '(file_path, window_size, overlap, include_headers, delimiter=None, encoding="utf-8", skip_empty_rows=True)'
    )
    assert _native.csv_to_markdown.__text_signature__ == '(file_path, delimiter=None, encoding="utf-8")'
    assert _native.chunk_csv.__doc__.startswith("Chunks ")

    path = write_file("t.csv", "key,v\na,1\nb,2\nc,3\nd,4\ne,5\n")
    full = _native.chunk_csv(path, "sliding_window", 2, 3, 1, True)["chunks"]
    assert _native.chunk_csv_sliding_window(path, 3, 1, True)["chunks"] == full
    stream = _native.stream_csv_chunks(path, "row", 2, 3, 1, True)
    assert type(stream).__name__ == "ChunkStreamIterator"
    assert list(stream) == _native.chunk_csv(path, "row", 2, 3, 1, True)["chunks"]
    assert next(stream, None) is None


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda p: _native.chunk_csv_sliding_window(p, 3, 3, True), ValueError, "overlap must be less than window_size"),
        (lambda p: _native.chunk_csv_sliding_window(p, 0, 0, True), ValueError, "window_size must be greater than 0"),
        (lambda p: _native.chunk_csv(p, "row", 1, 0, 0, True), ValueError, "window_size must be greater than 0"),
        (lambda p: _native.chunk_csv(p, "row", 1, 3, 1, True, delimiter=","), TypeError, None),
        (lambda p: _native.chunk_csv(p, "row", 1, 3, 1, True, delimiter=256), OverflowError, None),
        (lambda p: _native.chunk_csv(p, "row", -1, 3, 1, True), OverflowError, None),
        (lambda p: _native.chunk_csv(p, "row", 1, 3, 1, True, encoding=None), TypeError, None),
        (lambda p: _native.chunk_csv(p, "row", 1, 3, 1, True, skip_empty_rows=None), TypeError, None),
        (lambda p: _native.chunk_csv(p, "row", 1, 3, 1), TypeError, None),
        (lambda p: _native.csv_to_markdown(p, 59, "utf-8", 1), TypeError, None),
        (lambda p: _native.chunk_csv(p, "row", 1, 3, 1, True), RuntimeError,
         "Failed to decode CSV bytes as utf-8 without replacement"),
        (lambda p: _native.csv_to_markdown(p, encoding="cp1252"), RuntimeError, "Unsupported encoding: cp1252"),
    ],
)
def test_argument_and_decoding_errors(call, exc, message, write_file):
    path = write_file("bad.csv", b"caf\xe9,x\n1,2\n")
    with pytest.raises(exc) as info:
        call(path)
    if message is not None:
        assert str(info.value) == message


def test_defaults_and_semicolons(write_file):
    path = write_file("t.csv", b"a;b\n1;2\n")
    assert _native.chunk_csv(path, "row", 2, 3, 1, True)["chunks"] == _native.chunk_csv(
        path, "row", 2, 3, 1, True, None, "utf-8", True
    )["chunks"]
    assert _native.chunk_csv(path, "row", 2, 3, 1, True, delimiter=59)["chunks"][0]["metadata"]["col_count"] == 2
    latin = write_file("l.csv", b"caf\xe9,x\n1,2\n")
    assert _native.chunk_csv(latin, "row", 2, 3, 1, False, encoding="auto")["chunks"][0]["metadata"]["header_row"][
        0
    ].startswith("caf")


def test_threads_share_nothing(write_file):
    path = write_file("t.csv", "k,v\n" + "".join(f"r{i},{i}\n" for i in range(2000)))
    want = _native.chunk_csv(path, "row", 7, 3, 1, True)["chunks"]
    got = []

    def work():
        got.append(_native.chunk_csv(path, "row", 7, 3, 1, True)["chunks"])

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(g == want for g in got)


# ---------------------------------------------------------------- bytes routes

def test_dispatch_routes():
    tsv = b"a,1\tb\nc,2\td\n"
    plain = _native.get_chunks_from_bytes(tsv, "x.tsv", "default", 3, 1, 0, 15)["chunks"]
    assert [c["content"] for c in plain] == ["Column 1: a,1 | Column 2: b", "Column 1: c,2 | Column 2: d"]
    assert plain[0]["metadata"]["encoding"] == "auto"
    csvb = b"a;1\nc;2\n"
    detected = _native.get_chunks_from_bytes(csvb, "X.CSV", "default", 3, 1, 3, 15)["chunks"]
    assert detected[0]["metadata"]["delimiter_detected"] == ";"
    assert detected[0]["metadata"]["row_count"] == 2
    with pytest.raises(ValueError, match="^rows_per_chunk must be greater than 0$"):
        _native.get_chunks_from_bytes(csvb, "x.csv", "page_aware", 3, 1, 3, 0)
    assert len(_native.get_chunks_from_bytes(csvb, "x.csv", "page_aware", 3, 1, 3, 1)["chunks"]) == 2
    with pytest.raises(ValueError, match="^mode must be"):
        _native.get_chunks_from_bytes(csvb, "x.csv", "Default", 3, 1, 3, 15)
    assert _native.get_markdown_from_bytes(tsv, "x.tsv") == "| Column 1 | Column 2 |\n| --- | --- |\n| a,1 | b |\n| c,2 | d |"
    assert _native.get_markdown_from_bytes(b"caf\xe9;x\n", "x.csv").startswith("| Column 1 | Column 2 |")
    chunks, pictures = _native.get_chunks_with_images_from_bytes(tsv, "x.tsv", "default", 3, 1, 0, 15)
    assert (chunks, pictures) == (plain, [])
    assert _native.get_markdown_with_images_from_bytes(tsv, "x.tsv") == (_native.get_markdown_from_bytes(tsv, "x.tsv"), [])


def test_bytes_functions_take_every_option():
    data = b"a;b\r\n1;2\r\n"
    default = _native.chunk_csv_from_bytes(data, "row", 2, 3, 1, True)
    assert default["chunks"][0]["metadata"]["encoding"] == "utf-8"
    assert _native.chunk_csv_from_bytes(data, "row", 2, 3, 1, True, 59, "UTF-8-BOM", False)["chunks"][0]["metadata"][
        "encoding"
    ] == "utf-8-bom"
    assert _native.csv_to_markdown_from_bytes(data, 59, "utf-8") == "| a | b |\n| --- | --- |\n| 1 | 2 |"
    with pytest.raises(TypeError):
        _native.csv_to_markdown_from_bytes(bytearray(data))


# ---------------------------------------------------------------- real tables

def real_tables():
    names = sorted(n for n in os.listdir(DATA) if n.endswith((".csv", ".tab")))
    return [n for n in names if os.path.getsize(os.path.join(DATA, n)) < 200_000]


@pytest.mark.parametrize("name", real_tables())
def test_real_tables_against_csv_reader(name):
    path = os.path.join(DATA, name)
    raw = open(path, "rb").read()
    delim = "\t" if name.endswith(".tab") else ","
    records = oracle_records(raw.decode("utf-8"), delim)
    chunks = _native.chunk_csv_from_bytes(raw, "row", 20, 3, 1, False, delimiter=ord(delim))["chunks"]
    has_header = chunks[0]["metadata"]["has_header"]
    body = records[1:] if has_header else records
    got = "\n".join(c["content"] for c in chunks)
    assert got == "\n".join(" | ".join(r) for r in body)
    md = _native.csv_to_markdown_from_bytes(raw, delimiter=ord(delim))
    assert md.count("\n") + 1 == len(body) + 2
    if name.startswith("statsmodels"):
        assert has_header


def test_tab_files_with_comment_lines_by_path():
    # A .tab name is no CSV path, but the Markdown path form reads any file; "#" lines are records.
    path = os.path.join(DATA, "tzdata_zone1970.tab")
    md = _native.csv_to_markdown(path, delimiter=9)
    assert md.splitlines()[2].startswith("| #")


OUI = "/usr/share/ieee-data/oui.csv"


@pytest.mark.skipif(not os.path.exists(OUI), reason="ieee-data is not installed")
def test_large_public_table_with_quoted_commas_and_line_breaks():
    raw = open(OUI, "rb").read()
    records = oracle_records(raw.decode("utf-8"))
    chunks = _native.chunk_csv_from_bytes(raw, "row", 1, 3, 1, True)["chunks"]
    assert chunks[0]["metadata"]["has_header"] is True
    assert chunks[0]["metadata"]["header_row"] == records[0]
    assert len(chunks) == len(records) - 1
    for chunk, row in zip(chunks, records[1:]):
        assert chunk["content"] == kv_line(records[0], row)

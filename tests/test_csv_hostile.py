"""Hostile and odd CSV input held in memory: each gives its pinned result or a clear error."""

import re

import pytest

from py_brevora import _native

U64_MAX = 2**64 - 1
BUDGET = "Output would exceed the budget of 268435456 bytes"


def rows(data, rows_per_chunk=1, headers=False, **kw):
    return _native.chunk_csv_from_bytes(data, "row", rows_per_chunk, 3, 1, headers, **kw)["chunks"]


def windows(data, window, overlap, headers=False, **kw):
    return _native.chunk_csv_from_bytes(data, "sliding_window", 1, window, overlap, headers, **kw)["chunks"]


def md(data, **kw):
    return _native.csv_to_markdown_from_bytes(data, **kw)


def contents(chunks):
    return [c["content"] for c in chunks]


def ragged():
    head = b"name,score\n" + b"".join(b"n%d,%d\n" % (i, i) for i in range(1, 19))
    return head + b"wide,1,2,3,4\n" + b"n20,20\n" + b"x,1,2,3,4,5,6\n"


UNTERMINATED = b'name,v\n"open,1\n' + b"".join(b"r%d,%d\n" % (i, i) for i in range(3, 100_001))
BOM = b"\xef\xbb\xbf"
UTF16 = "name,v\nAnn,1\n".encode("utf-16-le")
SIXTEEN_K_BOMB = b",".join(b"abcdefghijklmnop"[i % 16 : i % 16 + 1] for i in range(16384)) + b"\n" + b"x\n" * 1_000_000

# (description, call, expected): expected is a callable check of the result, or (exception, regex).
CASES = [
    ("ragged rows before and after row 20", lambda: rows(ragged(), 5, True),
     lambda r: [c["metadata"]["col_count"] for c in r] == [2, 2, 2, 5, 7] and "name: wide | score: 1 | Column 3: 2 | Column 4: 3 | Column 5: 4" in r[3]["content"].splitlines()),
    ("ragged rows in Markdown", lambda: md(ragged()),
     lambda t: t.splitlines()[1] == "| --- | --- | --- | --- | --- | --- | --- |" and t.splitlines()[-1] == "| x | 1 | 2 | 3 | 4 | 5 | 6 |"),
    ("unterminated quote in row 2 of 100,000", lambda: rows(UNTERMINATED, 10, True),
     lambda r: len(r) == 1 and r[0]["metadata"]["row_count"] == 1 and r[0]["content"].endswith("r100000,100000\n | v: ")),
    ("unterminated quote, Markdown", lambda: md(UNTERMINATED), lambda t: t.count("\n") == 2 + 99_999),
    ("text after a closing quote joins the cell", lambda: contents(rows(b'"ab"cd,e\n"x"y"z,w\n', 5)),
     lambda r: r == ['abcd | e\nxy"z | w']),
    ("mixed CR, LF and CR LF", lambda: contents(rows(b"a,b\rc,d\ne,f\r\ng,h", 9)),
     lambda r: r == ["a | b\nc | d\ne | f\ng | h"]),
    ("NUL bytes in cells", lambda: contents(rows(b"a\x00b,c\n", 1)), lambda r: r == ["a\x00b | c"]),
    ("NUL delimiter", lambda: contents(rows(b"a\x00b\nc\x00d\n", 5, delimiter=0)), lambda r: r == ["a | b\nc | d"]),
    ("lone surrogate in UTF-16 with a mark", lambda: rows(b"\xff\xfe" + "a,b\n".encode("utf-16-le") + b"\x00\xd8"),
     (RuntimeError, "^Failed to decode CSV bytes as utf-8 without replacement$")),
    ("lone surrogate under auto is replaced", lambda: contents(rows(b"\xff\xfe" + "a,b\n".encode("utf-16-le") + b"\x00\xd8", encoding="auto")),
     lambda r: r[0] == "a | b" and "\ufffd" in r[1]),
    ("UTF-16 without a mark under auto", lambda: contents(rows(UTF16, 5, True, encoding="auto")),
     lambda r: r == ["name: Ann | v: 1"]),
    ("UTF-16 with a mark under every name", lambda: {contents(rows(b"\xff\xfe" + UTF16, 5, True, encoding=e))[0]
                                                     for e in ["auto", "utf-8", "utf-8-bom", "latin-1", "windows-1252"]},
     lambda r: r == {"name: Ann | v: 1"}),
    ("big-endian UTF-16 with a mark", lambda: contents(rows(b"\xfe\xff" + "name,v\nAnn,1\n".encode("utf-16-be"), 5, True)),
     lambda r: r == ["name: Ann | v: 1"]),
    ("bytes 0x80 to 0x9F under latin-1", lambda: contents(rows(bytes(range(0x80, 0xA0)) + b",x\n", encoding="latin-1")),
     lambda r: r == [bytes(range(0x80, 0xA0)).decode("cp1252", errors="surrogateescape").replace("\udc81", "\x81").replace("\udc8d", "\x8d").replace("\udc8f", "\x8f").replace("\udc90", "\x90").replace("\udc9d", "\x9d") + " | x"]),
    ("invalid UTF-8 under utf-8", lambda: rows(b"a,\xc3(\n"), (RuntimeError, "^Failed to decode CSV bytes as utf-8 without replacement$")),
    ("invalid UTF-8 under auto", lambda: len(rows(b"a,\xc3(\n", encoding="auto")), lambda n: n == 1),
    ("unknown encoding name", lambda: md(b"a", encoding="utf-16"), (RuntimeError, "^Unsupported encoding: utf-16$")),
    ("rows_per_chunk 2^64-1", lambda: rows(b"name,v\na,1\nb,2\n", U64_MAX, True),
     lambda r: len(r) == 1 and r[0]["metadata"]["row_end"] == 2),
    ("window_size 2^64-1", lambda: windows(b"name,v\na,1\nb,2\n", U64_MAX, 0),
     lambda r: len(r) == 1 and r[0]["metadata"]["window_size"] == U64_MAX and r[0]["metadata"]["actual_row_count"] == 2),
    ("window_size 2^64-1, overlap 2^64-2", lambda: windows(b"name,v\na,1\nb,2\nc,3\n", U64_MAX, U64_MAX - 1),
     lambda r: [c["metadata"]["actual_row_count"] for c in r] == [3, 2, 1]),
    ("a 20,000-name header", lambda: rows(b",".join(b"n%d" % i for i in range(20000)) + b"\n" + b"1\n", 1, True),
     lambda r: r[0]["metadata"]["col_count"] == 20000 and r[0]["content"].endswith("n19999: ")),
    ("a 20,000-name header in Markdown: a separator per name", lambda: md(b",".join(b"n%d" % i for i in range(20000)) + b"\n1,2\n"),
     lambda t: t.splitlines()[1].count("---") == 20000 and t.splitlines()[2].count(" | ") == 16383),
    ("padding bomb: 16,384 names over a million rows, Markdown", lambda: md(SIXTEEN_K_BOMB), (RuntimeError, f"^{BUDGET}$")),
    ("padding bomb, name-value rows", lambda: rows(SIXTEEN_K_BOMB, 1, True), (RuntimeError, f"^{BUDGET}$")),
    ("window bomb: every row repeated", lambda: windows(b"v\n" + (b"x" * 999 + b"\n") * 4000, 4000, 3999),
     (RuntimeError, f"^{BUDGET}$")),
]


@pytest.mark.parametrize("what, call, expected", CASES, ids=[c[0] for c in CASES])
def test_hostile_inputs(what, call, expected):
    if isinstance(expected, tuple):
        exc, pattern = expected
        with pytest.raises(exc) as info:
            call()
        assert re.search(pattern, str(info.value)), str(info.value)
    else:
        assert expected(call())


@pytest.mark.parametrize("name", ["auto", "utf-8", "UTF-8-BOM", "latin-1", "windows-1252"])
def test_encoding_names_with_one_and_two_utf8_marks(name):
    data = "name,v\nZoë,1\n".encode()
    one = contents(rows(BOM + data, 5, True, encoding=name))
    two = contents(rows(BOM + BOM + data, 5, True, encoding=name))
    strips_first = name.lower() in ("auto", "utf-8-bom")
    assert one == ["name: Zoë | v: 1"]
    # A second mark is removed only by the names that strip one before sniffing.
    assert (two == one) == strips_first
    if not strips_first:
        assert rows(BOM + BOM + data, 5, True, encoding=name)[0]["metadata"]["header_row"][0] == "\ufeffname"


@pytest.mark.parametrize("delim", range(0x80, 0x100))
def test_high_delimiter_bytes_over_utf8_text(delim):
    data = "name,v\nZoë,ü\nÅsa,é\n".encode()
    try:
        chunks = rows(data, 5, delimiter=delim)
    except RuntimeError as e:
        assert re.match(r"^Failed to read CSV (header|row): invalid UTF-8 in field \d+ of record \d+ \(line \d+\)$", str(e))
    else:
        assert chunks and bytes([delim]) not in data
        assert all(c["metadata"]["delimiter_detected"] == chr(delim) for c in chunks)


def test_a_64_megabyte_line():
    one_cell = b"x" * (64 << 20)
    r = rows(one_cell)
    assert len(r) == 1 and len(r[0]["content"]) == 64 << 20
    many = b"a," * (2 << 20) + b"a\n"  # about 4 million cells, 8 MB of commas and letters
    many = many * 8  # 8 such lines: 64 MB
    chunks = rows(many[: len(many) // 8], 1)
    assert chunks[0]["content"].count(" | ") == 2 << 20
    table = md(many[: len(many) // 8])
    assert table.splitlines()[1].count("---") == (2 << 20) + 1

"""A long table's row groups are converted a batch at a time as they are read: the list a caller
gets is the one the whole table gives, whichever function made it, and a failure part-way through
leaves nothing behind."""

import csv
import io

import pytest

from py_brevora import _native

# Long lines with one non-ASCII cell every 97 rows: a few hundred KB of row-group text per batch,
# so that the table crosses many of them.
NAMES = ["case", "paragraph level", "resolved level", "levels", "reordered"]


def long_table(rows, huge_at=None):
    out = io.StringIO(newline="")
    w = csv.writer(out, delimiter=";")
    w.writerow(NAMES)
    for i in range(rows):
        text = f"05D0 {i:04X} 0028 0029" if i % 97 else f"ünïcödé {i} \u05d0\u05d1"
        if i == huge_at:  # a cell of megabytes, quoted: its group comes after the file is let go
            text = 'a "quoted" line\n' * 150_000
        w.writerow([text, i % 3, i % 2, "x " * (i % 7), f"{i} {i + 1}"])
    return out.getvalue().encode("utf-8")


def expected_groups(data, per_chunk):
    limit = csv.field_size_limit(1 << 30)
    try:
        reader = list(csv.reader(io.StringIO(data.decode("utf-8"), newline=""), delimiter=";"))
    finally:
        csv.field_size_limit(limit)
    rows = reader[1:]
    return [
        "\n".join(" | ".join(f"{n}: {v}" for n, v in zip(NAMES, row)) for row in rows[start : start + per_chunk])
        for start in range(0, len(rows), per_chunk)
    ]


@pytest.mark.parametrize(
    "rows, per_chunk, huge_at", [(20_000, 50, None), (20_000, 1, None), (4_999, 7, None), (3, 50, None), (20_000, 20, 9_000)]
)
def test_every_function_hands_back_the_whole_tables_groups(write_file, rows, per_chunk, huge_at):
    data = long_table(rows, huge_at)
    path = write_file("long.csv", data)
    by_path = _native.chunk_csv(path, "row", per_chunk, 3, 1, True, ord(";"))["chunks"]
    by_bytes = _native.chunk_csv_from_bytes(data, "row", per_chunk, 3, 1, True, ord(";"))["chunks"]
    streamed = list(_native.stream_csv_chunks(path, "row", per_chunk, 3, 1, True, ord(";")))
    generic = _native.get_chunks_from_bytes(data.replace(b";", b","), "long.csv", "page_aware", 3, 1, 3, per_chunk)
    assert by_path == by_bytes == streamed
    assert [c["content"] for c in by_path] == expected_groups(data, per_chunk)
    assert [c["content"] for c in generic["chunks"]] == [t.replace(";", ",") for t in expected_groups(data, per_chunk)]
    meta = [c["metadata"] for c in by_path]
    assert [m["chunk_index"] for m in meta] == list(range(len(meta)))
    assert [m["row_start"] for m in meta] == list(range(1, rows + 1, per_chunk))
    assert meta[-1]["row_end"] == rows
    # Each chunk's mutable values are its own, however many batches the table took.
    assert len({id(m["header_row"]) for m in meta}) == len(meta)
    meta[0]["header_row"].append("changed")
    assert all(m["header_row"] == NAMES for m in meta[1:])


def test_failure_after_many_batches_raises_and_keeps_nothing():
    # 16,384 named columns over one-cell rows: each row group is long, and the output budget runs
    # out thousands of groups in, long after the first batches were converted.
    names = b",".join(b"name%d" % i for i in range(16384))
    data = names + b"\n" + b"x\n" * 200_000
    with pytest.raises(RuntimeError, match="^Output would exceed the budget of 268435456 bytes$"):
        _native.chunk_csv_from_bytes(data, "row", 1, 3, 1, True)
    # The call after it is whole.
    assert len(_native.chunk_csv_from_bytes(data[: len(names) + 41], "row", 1, 3, 1, True)["chunks"]) == 20

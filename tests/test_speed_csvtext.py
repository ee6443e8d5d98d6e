"""Large tables and texts read from their paths give what their bytes give."""

import py_brevora as p
import pytest


def large_table(tmp_path, name="big.csv"):
    # Past the size from which a file is mapped rather than copied, with a multi-byte name and a
    # quoted cell holding the delimiter and a line break.
    rows = ["id;name;note"] + [f'{i};Zoë {i};"a;b\nline {i}"' for i in range(20000)]
    data = ("\n".join(rows) + "\n").encode()
    assert len(data) > 512 << 10
    path = tmp_path / name
    path.write_bytes(data)
    return str(path), data


@pytest.mark.parametrize("mode", ["row", "default", "page_aware"])
def test_large_table_path_matches_bytes(tmp_path, mode):
    path, data = large_table(tmp_path)
    semicolon = ord(";")
    from_path = p.chunk_csv(path, mode, 50, 10, 2, True, semicolon)
    from_bytes = p.chunk_csv_from_bytes(data, mode, 50, 10, 2, True, semicolon)
    assert from_path["chunks"] == from_bytes["chunks"]
    assert len(from_path["chunks"]) > 100
    assert p.csv_to_markdown(path, semicolon) == p.csv_to_markdown_from_bytes(data, semicolon)

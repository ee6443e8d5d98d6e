"""HTML: pages that name no character encoding, in the legacy encodings still found on the web."""

import os
import re

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "html")

# Pages that name no encoding, in legacy encodings (see make_undeclared.sh).
UNDECLARED = [
    ("undeclared_gb18030.html", "gb18030"),
    ("undeclared_big5.html", "big5"),
    ("undeclared_euc_kr.html", "euc-kr"),
    ("undeclared_iso_8859_2.html", "iso-8859-2"),
]


@pytest.mark.parametrize("name,codec", UNDECLARED, ids=[u[1] for u in UNDECLARED])
def test_undeclared_legacy_encodings_are_detected(name, codec):
    path = os.path.join(FIXTURES, name)
    with open(path, "rb") as f:
        page = f.read().decode(codec)
    want = re.findall(r"<(?:h1|p)>(.*?)</(?:h1|p)>", page)
    assert len(want) >= 3
    chunks = _native.chunk_html(path)["chunks"]
    text = "\n".join(c["content"] for c in chunks)
    for paragraph in want:
        assert paragraph in text
    md = _native.html_to_markdown(path)
    assert all(p in md for p in want)

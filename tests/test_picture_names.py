"""Every picture name handed out can be saved as a file in a folder of the caller's choosing."""

import base64
import json
import re

import pytest

from support import epub_builder as eb
from support import msg_fixtures as mf
from support.eml_fixtures import PNG
from py_brevora import _native

UNSAFE = re.compile(r"[/\\\x00-\x1f\x7f\x80-\x9f]")


def assert_safe(name):
    assert not UNSAFE.search(name), repr(name)
    assert name not in ("", ".", ".."), repr(name)
    assert len(name.encode()) <= 255, (len(name.encode()), name[:40])


def raw_eml(*names):
    """A message whose PNG attachments carry these names as RFC 2231 encoded file names."""
    parts = [
        "From: a@example.com\r\nSubject: Pictures\r\nMIME-Version: 1.0\r\n"
        'Content-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nSee.\r\n'
    ]
    for name in names:
        encoded = "".join(chr(b) if chr(b).isascii() and (chr(b).isalnum() or chr(b) in "._-") else "%%%02X" % b
                          for b in name.encode())
        parts.append(
            "--b\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
            f"Content-Disposition: attachment; filename*=utf-8''{encoded}\r\n\r\n"
            + base64.b64encode(PNG).decode() + "\r\n"
        )
    parts.append("--b--\r\n")
    return "".join(parts).encode()


def msg_with(*names):
    m = mf.Message().string(0x0037, "Pictures")
    for name in names:
        m.attachment(name, PNG, mime="image/png")
    return m.bytes()


def notebook_with(attachment, mime):
    cell = {"cell_type": "markdown", "source": f"![](attachment:{attachment})",
            "attachments": {attachment: {mime: base64.b64encode(PNG).decode()}}}
    return json.dumps({"cells": [cell], "nbformat": 4, "nbformat_minor": 5, "metadata": {}}).encode()


def epub_with(*names):
    chapter = eb.chapter("<p>Some text.</p>")
    return eb.book(chapters=[("ch1.xhtml", chapter)], images=[(n, eb.png(seed=i)) for i, n in enumerate(names)])


LONG = "a" * 5000 + ".png"
LONG_TOO = "a" * 5000 + "b.png"  # differs from LONG only past the cut

# (file name, document bytes, hostile names inside it)
CASES = {
    "eml control characters": ("x.eml", raw_eml("line\nbreak.png", "nul\x00.png", "tab\t\x7f\u0085.png")),
    "eml long names": ("x.eml", raw_eml(LONG, LONG_TOO)),
    "eml dots": ("x.eml", raw_eml("..", ".")),
    "mbox": ("x.mbox", b"From a@b Sat Jan  1 00:00:00 2000\n" + raw_eml(LONG, "cr\r.png").replace(b"\r\n", b"\n")),
    "msg": ("x.msg", msg_with("nul\x00name.png", "line\nbreak.png", LONG, LONG_TOO)),
    "ipynb backslashes": ("x.ipynb", notebook_with("a.png", "image/png\\..\\..\\evil")),
    "ipynb control characters": ("x.ipynb", notebook_with("a\x01\x02.png", "image/png")),
    "ipynb long name": ("x.ipynb", notebook_with(LONG, "image/png")),
    "epub backslashes": ("x.epub", epub_with("img\\..\\..\\evil0.png", "pic\x05.png")),
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_picture_names_are_plain_file_names(case):
    file_name, data = CASES[case]
    markdown, images = _native.get_markdown_with_images_from_bytes(data, file_name)
    chunks, chunk_images = _native.get_chunks_with_images_from_bytes(data, file_name, "default", 3, 1, 3, 15)
    names = [n for n, _ in images]
    assert names and names == [n for n, _ in chunk_images], names
    for name in names:
        assert_safe(name)
    # Names a document refers to in its text are the names handed out.
    if file_name == "x.ipynb":
        assert f"]({names[0]})" in markdown
    if file_name == "x.epub":
        assert {c["metadata"]["image_name"] for c in chunks if c["content_type"] == "image"} == set(names)


def test_long_names_keep_their_extension_and_stay_apart():
    _, images = _native.get_markdown_with_images_from_bytes(raw_eml(LONG, LONG_TOO), "x.eml")
    first, second = (n for n, _ in images)
    assert first != second
    for name in (first, second):
        assert len(name.encode()) == 255 and name.endswith(".png") and name.startswith("aaaa")
        assert re.search(r"_[0-9a-f]{16}\.png$", name)


@pytest.mark.parametrize("name", ["chart.png", "résumé photo (1).jpeg", "x" * 251 + ".png"])
def test_safe_names_are_kept_as_they_are(name):
    _, images = _native.get_markdown_with_images_from_bytes(raw_eml(name), "x.eml")
    assert [n for n, _ in images] == [name]

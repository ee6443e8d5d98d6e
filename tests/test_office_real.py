"""What reading real office files and mail showed to come out garbled, read right: formulas whose
one-letter scripts stand before a letter, limits under an operator's name, accents in OpenDocument
formulas, and a mail body labelled GB2312 whose bytes are UTF-8."""

import os
import re

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def fixture(*parts):
    with open(os.path.join(FIXTURES, *parts), "rb") as f:
        return f.read()


def unescaped(text):
    """The Markdown's text as a reader sees it: backslash escapes of punctuation resolved."""
    return re.sub(r"\\([!-/:-@\[-`{-~])", r"\1", text)


# A bare one-letter script followed by a letter would read as a longer script ("^nx_i" as "^(nx)").
# A limit's operator name stays a word, and a barred letter reads as the letter in both formats.
SCRIPTS_APART = ["x=1/n∑_(i=1)^n x_i", "∏_(k=1)^m y_k", "x_i y_j", "lim_(n→∞)a_n"]
SCRIPTS_RUN_TOGETHER = ["^nx", "^my", "x_iy", "(lim)", "x^‾"]


@pytest.mark.parametrize("name", ["docx/sums_pandoc.docx", "odf/sums_pandoc.odt"])
def test_one_letter_scripts_stay_apart_from_what_follows(name):
    data = fixture(*name.split("/"))
    content = " ".join(c["content"] for c in _native.get_chunks_from_bytes(data, name, "default", 3, 1, 3, 15)["chunks"])
    for text in (unescaped(_native.get_markdown_from_bytes(data, name)), unescaped(content)):
        for formula in SCRIPTS_APART:
            assert formula in text
        for garbled in SCRIPTS_RUN_TOGETHER:
            assert garbled not in text


MISLABELLED_BODY = "你好！我公司可提供各类发票，点数优惠，均可查询验证后付款。\n电话：010-12345678 王经理（微信同号）"


def test_utf8_body_labelled_gb2312_reads_as_written():
    # GBK reads these UTF-8 bytes as other Chinese characters with a U+FFFD only here and there.
    data = fixture("eml", "gb2312_utf8_body.eml")
    text = _native.get_markdown_from_bytes(data, "m.eml")
    assert text.startswith("# 代开发票") and MISLABELLED_BODY in text and "\ufffd" not in text
    chunks = _native.get_chunks_from_bytes(data, "m.eml", "default", 3, 1, 3, 15)["chunks"]
    assert "你好！我公司" in " ".join(c["content"] for c in chunks)
    mbox = b"From sales@example.com Sun May 13 12:32:22 2018\n" + data.replace(b"\r\n", b"\n")
    assert MISLABELLED_BODY in _native.get_markdown_from_bytes(mbox + b"\n" + mbox, "m.mbox")


@pytest.mark.parametrize("body, expected", [
    # Real GB2312 with one stray byte is no UTF-8: its own decoding stands, the stray byte marked.
    ("你好，世界。".encode("gb2312") + b"\xff" + "再见。".encode("gb2312"), "你好，世界。\ufffd"),
    # Nothing wrong in the declared charset: bytes that happen to be UTF-8 are not looked at.
    ("世界".encode("gb2312"), "世界"),
])
def test_gb2312_body_that_is_gb2312_keeps_its_charset(body, expected):
    head = b'Subject: s\r\nContent-Type: text/plain; charset="GB2312"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n'
    assert expected in _native.get_markdown_from_bytes(head + body + b"\r\n", "m.eml")

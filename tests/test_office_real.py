"""What reading real office files showed to come out garbled, read right: formulas whose one-letter
scripts stand before a letter, limits under an operator's name, and accents in OpenDocument formulas."""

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

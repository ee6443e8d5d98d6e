"""Code set in a monospaced face in PDFs from real producers comes back as a fenced code block:
its lines and indents kept, the prose around it neither merged into it nor promoted to headings."""

import html
import os
import re

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


def fixture(name):
    return os.path.join(FIXTURES, name)


def squeezed(line):
    """A code line with its indent kept and the spaces inside it as one (producers space a
    comment after code differently)."""
    body = line.lstrip(" ")
    return line[:len(line) - len(body)] + re.sub(r" +", " ", body)


# The prose and code every producer set, from the page the browsers printed.
with open(fixture("code_html.html"), encoding="utf-8") as f:
    SOURCE = f.read()
BEFORE, AFTER = (html.unescape(p) for p in re.findall(r"<p>(.*?)</p>", SOURCE))
CODE = [squeezed(l) for l in html.unescape(re.search(r"<pre>(.*?)</pre>", SOURCE, re.S).group(1)).split("\n")]
PRODUCERS = ["code_reportlab.pdf", "code_libreoffice.pdf", "code_weasyprint.pdf", "code_chromium.pdf",
             "code_xelatex.pdf"]


def fenced_blocks(md):
    """(fence, body) of each fenced block of a Markdown text."""
    return re.findall(r"^(`{3,})\n(.*?)\n\1$", md, re.S | re.M)


@pytest.mark.parametrize("name", PRODUCERS)
def test_code_block_keeps_its_lines_and_indents(name):
    md = _native.pdf_to_markdown(fixture(name))
    blocks = fenced_blocks(md)
    assert len(blocks) == 1, md
    fence, body = blocks[0]
    # The code holds a run of three backticks: the fence is longer.
    assert fence == "````"
    assert [squeezed(l) for l in body.split("\n")] == CODE
    # The prose around it is prose, neither a heading nor part of the code; the title stays the
    # one heading.
    assert re.findall(r"^#+ .*$", md, re.M) == ["# Circles and their areas"]
    flat = " ".join(md.replace(fence + "\n" + body + "\n" + fence, "").split())
    assert BEFORE in flat and AFTER in flat
    assert md.index(" ".join(BEFORE.split()[-3:])) < md.index(fence) < md.index(AFTER)


def test_a_monospaced_word_in_prose_stays_prose():
    md = _native.pdf_to_markdown(fixture("code_reportlab.pdf"))
    assert md.endswith("\n\nCall area with the radius in metres.")


def test_faces_known_by_flag_or_widths():
    # No monospaced name: one face is flagged fixed-pitch, the other gives all characters one
    # width; the indents are offsets of the text position, no spaces drawn.
    md = _native.pdf_to_markdown(fixture("code_faces.pdf"))
    loop = "while n > 0:\n    n -= 1\n    if n == 3:\n        print(n)\ndone()"
    assert fenced_blocks(md) == [("```", loop), ("```", loop)]
    assert not re.search(r"^#", md, re.M)


@pytest.mark.parametrize("name", ["code_reportlab.pdf", "code_libreoffice.pdf"])
def test_chunks_keep_the_code_whole_as_code(name):
    # The chunking modes read the page's Markdown: the code is one chunk of the kind a fenced
    # block of the Markdown reader makes, fenced and whole, streamed or not; a section holds it
    # whole.
    path = fixture(name)
    streamed = list(_native.stream_pdf_chunks(path, "default", 0, 0, 0, 0))
    assert streamed == _native.chunk_pdf(path)["chunks"]
    for result in (_native.chunk_pdf(path), _native.chunk_pdf_structural(path), _native.chunk_pdf_semantic(path)):
        code = [c for c in result["chunks"] if c["content_type"] == "code_block"]
        assert len(code) == 1
        fence, body = fenced_blocks(code[0]["content"])[0]
        assert [squeezed(l) for l in body.split("\n")] == CODE
    md = _native.pdf_to_markdown(path)
    whole = "\n\n".join("{0}\n{1}\n{0}".format(*b) for b in fenced_blocks(md))
    assert [c for c in _native.chunk_pdf_section(path)["chunks"] if whole in c["content"]]

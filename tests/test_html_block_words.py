"""HTML: the words of neighbouring block elements stay apart in chunks and in Markdown."""

import re

import pytest

from py_brevora import _native

TOC = (
    '<div class="toc"><dl class="toc"><dt><span class="sect1"><a href="a.html">20.1. Setting Parameters</a>'
    '</span></dt><dd><dl><dt><span class="sect2"><a href="b.html">20.1.1. Parameter Names and Values</a></span>'
    '</dt><dt><span class="sect2"><a href="c.html">20.1.2. Parameter Interaction via the Configuration File</a>'
    "</span></dt></dl></dd></dl></div>"
)

# Each page and the lines its text must come out as, in order, whatever the mode.
CASES = [
    ("table of contents", TOC, [
        "20.1. Setting Parameters",
        "20.1.1. Parameter Names and Values",
        "20.1.2. Parameter Interaction via the Configuration File",
    ]),
    ("divs in a blockquote", "<blockquote><div>first</div><div>second</div></blockquote>", ["first", "second"]),
    ("heading in dd", "<dl><dt>Term</dt><dd><h3>Options</h3>Set them here.</dd></dl>",
     ["Term", "Options", "Set them here."]),
    ("div in p", "<p>a<div>b</div></p>", ["a", "b"]),
    ("sections in an article", "<article><p>x<section>one</section><section>two</section></p></article>",
     ["x", "one", "two"]),
    ("inline elements join", "<p><b>Ex</b>ample <span>te</span>xt, <a href=x>li</a>nk and <code>co</code>de</p>",
     ["Example text, link and code"]),
]


def lines(texts):
    return [line.strip() for t in texts for line in t.split("\n") if line.strip()]


@pytest.mark.parametrize("name,html,want", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("mode", ["default", "section"])
def test_chunks_keep_block_words_apart(name, html, want, mode):
    chunks = _native.get_chunks_from_bytes(html.encode(), "page.html", mode, 3, 1, 3, 15)["chunks"]
    assert lines(c["content"] for c in chunks) == want


@pytest.mark.parametrize("name,html,want", CASES, ids=[c[0] for c in CASES])
def test_markdown_keeps_block_words_apart(name, html, want, write_file):
    path = write_file("page.html", html)
    md = _native.html_to_markdown(path)
    # A line that starts like a numbered item ("20.1.") is escaped so that it stays text.
    assert lines([re.sub(r"\\(.)", r"\1", md)]) == want
    assert md == _native.get_markdown_from_bytes(html.encode(), "page.html")


def test_toc_search_finds_each_entry():
    chunks = _native.get_chunks_from_bytes(TOC.encode(), "toc.html", "default", 3, 1, 3, 15)["chunks"]
    text = "\n".join(c["content"] for c in chunks)
    for word in ("Values", "20.1.2."):
        assert any(word in line.split() for line in text.split("\n")), word


def test_blocks_inside_a_table_cell_stay_in_its_row():
    html = ("<table><tr><th>Name</th><th>Notes</th></tr>"
            "<tr><td><p>alpha</p><p>beta</p></td><td>one</td></tr>"
            "<tr><td><ul><li>x</li><li>y</li></ul></td><td>two<br>three</td></tr></table>").encode()
    markdown = _native.get_markdown_from_bytes(html, "page.html")
    assert markdown == "| Name | Notes |\n| --- | --- |\n| alpha beta | one |\n| x y | two three |"
    chunks = _native.get_chunks_from_bytes(html, "page.html", "default", 3, 1, 3, 15)["chunks"]
    assert [c["content"] for c in chunks] == ["Name | Notes\nalpha beta | one\nx y | two three"]

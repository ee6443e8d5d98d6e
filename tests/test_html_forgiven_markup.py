"""HTML: markup that browsers forgive is read as they read it, in chunks and in Markdown."""

import re

import pytest

from py_brevora import _native

# Each page and the lines its text must come out as, in order.
CASES = [
    ("'>' in quoted attribute values",
     "<p title=\"a>b\">Alpha</p><p title='c>d'>Beta</p>"
     "<div class=\"slides\" data-cycle-slides=\"> div\" data-opts='{\"tip\": \"<a href=x>\"}'><div>Slide one</div></div>",
     ["Alpha", "Beta", "Slide one"]),
    ("text standing in a list", "<ul><p><p><strong>Opening</strong>, of the article.</p><li>first</li><li>second</li></ul>",
     ["Opening, of the article.", "first", "second"]),
    ("caption and text standing in a table",
     "<table><caption>Results</caption>Note<tr><td>a</td><td>1</td></tr></table>", ["Results", "Note", "a | 1"]),
    ("left-out end tags in a table", "<table><tr><th>Name<th>Age<tr><td>Ann<td>31<tr><td>Bob<td>42</table>",
     ["Name | Age", "Ann | 31", "Bob | 42"]),
    ("inline icons with their xml declarations",
     "<p>Menu</p><ul><li><a href=\"/\"><?xml version=\"1.0\" encoding=\"utf-8\"?><svg><path d=\"M0\"/></svg>Home</a></li>"
     "<li><?xml version=\"1.0\"?><svg></svg>News</li></ul>",
     ["Menu", "Home", "News"]),
    ("a tag cut by the end of the page", "<p>Last words</p><span><svg x=\"0\"", ["Last words"]),
    ("empty comments", "<p>a</p><!--><p>b</p><!---><p>c</p>", ["a", "b", "c"]),
    ("a head left open", "<html><head><title>T</title><meta charset=\"utf-8\">\n<h1>Title</h1><p>Body text.</p>",
     ["Title", "Body text."]),
]


def markdown_text(md):
    """The Markdown's lines without list markers, table pipes, heading marks and escapes."""
    out = []
    for line in md.split("\n"):
        line = re.sub(r"\\(.)", r"\1", line.strip())
        if not line or re.fullmatch(r"\|( --- \|)+", line):
            continue
        if line.startswith("|"):
            line = " | ".join(cell.strip() for cell in line.strip("|").split(" |"))
        out.append(re.sub(r"^(#+|-|\d+\.) ", "", line))
    return out


@pytest.mark.parametrize("name,html,want", CASES, ids=[c[0] for c in CASES])
def test_pages_read_as_browsers_show_them(name, html, want):
    for mode in ("default", "section"):
        chunks = _native.get_chunks_from_bytes(html.encode(), "page.html", mode, 3, 1, 3, 15)["chunks"]
        got = [line.strip() for c in chunks for line in c["content"].split("\n") if line.strip()]
        assert got == want, mode
    assert markdown_text(_native.get_markdown_from_bytes(html.encode(), "page.html")) == want


def test_list_numbers_count_on_across_text_between_items():
    md = _native.get_markdown_from_bytes(b"<ol><li>one</li><li>two</li>Note<li>three</li></ol>", "page.html")
    assert md == "1. one\n2. two\n\nNote\n\n3. three"


def test_table_markdown_keeps_rows_and_cells_apart():
    md = _native.get_markdown_from_bytes(b"<table><tr><th>H1<th>H2<tr><td>A1<td>B1<tr><td>A2<td>B2</table>", "page.html")
    assert md == "| H1 | H2 |\n| --- | --- |\n| A1 | B1 |\n| A2 | B2 |"

"""Literal text of PDF, OpenDocument, RTF and Word documents survives their Markdown: chunks hold
it as written, body text never becomes a heading or list item by how it starts, a CommonMark
renderer shows it as written, and links read back with their targets."""

import html
import random
import os
import re

import pytest

from py_brevora import _native


def commonmark():
    """A CommonMark renderer: what a reader of the Markdown sees (a test-only package)."""
    return pytest.importorskip("markdown_it").MarkdownIt("commonmark")


HERE = os.path.join(os.path.dirname(__file__), "fixtures", "literal")

# The body paragraphs of literal.html, as their documents hold them.
LINES = [
    "# apt-get install live-build",
    "1999. The year the project started.",
    "- a dash that starts a sentence",
    "> a greater-than sign that starts a line",
    "+ plus, and * star, at the start",
    "Press <tab number> to move; the array a[i] and the note b[^1] stay.",
    "Call f(*args, **kwargs) from __init__ with `ls -l` and ~~tildes~~.",
    r"The path C:\[dir\] and the entity &amp; are text, as is <user@example.org>.",
]
HEADING = "Keys like <tab number> and a[i]"
# The PDF reader takes a dash that starts a line for a bullet, as a list typed with hyphens is set:
# that is its layout's list item, not escaping's.
PDF_ITEMS = {"- a dash that starts a sentence": "a dash that starts a sentence"}


def expected_lines(ext):
    return [PDF_ITEMS.get(line, line) if ext == "pdf" else line for line in LINES]

TARGETS = ["https://fr.wikipedia.org/wiki/Thalie_(Muse)", "https://example.org/a%20b/c(d).html"]
TO_MARKDOWN = {"pdf": _native.pdf_to_markdown, "odt": _native.odf_to_markdown, "rtf": _native.rtf_to_markdown,
               "docx": _native.docx_to_markdown}


def fixture(ext):
    return os.path.join(HERE, "literal." + ext)


def chunks(ext, mode):
    with open(fixture(ext), "rb") as f:
        return _native.get_chunks_from_bytes(f.read(), "literal." + ext, mode, 3, 1, 3, 15)["chunks"]


def rendered_text(md):
    """The text a CommonMark renderer shows, one line per block."""
    out = commonmark().enable("table").render(md)
    out = re.sub(r"</(p|h\d|li|td|th)>", "\n", out)
    return html.unescape(re.sub(r"<[^>]+>", "", out))


@pytest.mark.parametrize("ext", ["pdf", "odt", "rtf"])
@pytest.mark.parametrize("mode", ["default", "section", "semantic", "sentence", "page_aware", "sliding_window"])
def test_chunks_hold_the_literal_text(ext, mode):
    got = chunks(ext, mode)
    text = "\n".join(c["content"] for c in got)
    flat = " ".join(text.split())
    for line in expected_lines(ext):
        assert line in flat, (line, text)
    headings = {c["metadata"].get("section_heading") for c in got} - {None}
    assert headings == {HEADING} or (ext == "rtf" and headings <= {HEADING, "Literal text"}), headings
    if mode == "default":
        kinds = {c["content"].split("\n")[0]: c["content_type"] for c in got}
        for line in expected_lines(ext):
            if line in LINES:
                assert not any(k == line and t in ("heading", "bullet_list") for k, t in kinds.items()), kinds


@pytest.mark.parametrize("ext", ["pdf", "odt", "rtf"])
def test_markdown_renders_the_literal_text(ext):
    md = TO_MARKDOWN[ext](fixture(ext))
    shown = rendered_text(md)
    for line in expected_lines(ext):
        assert line in shown, (line, md)
    # Only the heading is a heading, and no line became a list or a quote.
    tokens = commonmark().enable("table").parse(md)
    kinds = {t.type for t in tokens}
    assert not kinds & {"blockquote_open", "hr", "fence", "code_block"}
    if ext != "pdf":
        assert not kinds & {"bullet_list_open", "ordered_list_open"}
    assert [t for t in tokens if t.type == "heading_open"]


@pytest.mark.parametrize("ext", ["pdf", "odt", "rtf", "docx"])
def test_links_read_back_with_their_targets(ext):
    md = TO_MARKDOWN[ext](fixture(ext))
    hrefs = [ch.attrs["href"] for t in commonmark().parse(md) for ch in (t.children or [])
             if ch.type == "link_open" and not ch.attrs["href"].startswith("mailto:")]
    assert hrefs == TARGETS, md
    assert "Thalie (Muse)" in rendered_text(md) and "the [spaced] page" in rendered_text(md)


@pytest.mark.parametrize("ext", ["odt", "rtf"])
def test_a_bar_in_a_cell_stays_in_its_cell(ext):
    table = [c for c in chunks(ext, "default") if c["content_type"] == "table"]
    assert len(table) == 1
    rows = table[0]["content"].split("\n")
    assert rows[0] == r"| x \| y | <z> and a[i] |"
    assert all(len(re.split(r"(?<!\\)\|", r)) == 4 for r in rows), rows


def test_any_rtf_paragraph_renders_and_chunks_as_written():
    # Random paragraphs over the characters that take part in Markdown, the same every run.
    rnd = random.Random(7)
    alphabet = "#>-+*=_.)019 [](){}<>!`~\\&;a|:@/^\"'"
    renderer = commonmark()
    for _ in range(1500):
        text = "".join(rnd.choice(alphabet) for _ in range(rnd.randint(1, 24))).strip()
        if not text:
            continue
        rtf = "{\\rtf1 " + "".join("\\" + ch if ch in "\\{}" else ch for ch in text) + "\\par}"
        md = _native.get_markdown_from_bytes(rtf.encode(), "x.rtf")
        shown = html.unescape(re.sub(r"<[^>]+>", "", renderer.render(md))).strip()
        assert shown == text, (text, md)
        got = _native.get_chunks_from_bytes(rtf.encode(), "x.rtf", "default", 3, 1, 3, 15)["chunks"]
        assert [(c["content"], c["content_type"]) for c in got] == [(text, "short_disconnected_paragraph")], (text, md)

"""HTML: script, style and template contents never give text, and text written as character
references (or starting like a Markdown block) stays literal text in chunks and in Markdown."""

import os

import pytest

from py_brevora import _native
from support import epub_builder as eb

FIXTURE = os.path.join(os.path.dirname(__file__), "fixtures", "html", "literal.html")
MODES = ["default", "section", "semantic", "sentence", "page_aware", "sliding_window"]


def chunks_of(data, name="page.html", mode="default"):
    return _native.get_chunks_from_bytes(data, name, mode, 3, 1, 3, 15)["chunks"]


def words(text):
    return " ".join(text.split())


# (case, page, text that must come out, words of the script/style/template that must not). Every
# text is over 20 bytes, so that the semantic mode keeps it too.
HIDDEN = [
    ("script in aside", "<aside><script>var b = (a < 10);</script></aside><p>the paragraph after it</p>",
     "the paragraph after it", "var b"),
    ("style in a heading", "<h2><style>p{color:red}</style>Title of the section</h2>", "Title of the section", "color"),
    ("script in a paragraph", "<p>words before <script>if (x</p>) y('<p>z')</script>and after</p>",
     "words before and after", "y("),
    ("script in a list item", "<ul><li>an item of the list that stays<script>s = '<li>b';</script></li></ul>",
     "an item of the list that stays", "s ="),
    ("script in a cell", "<table><tr><td>a cell of the table that stays<script>t('</td><td>c')</script></td></tr></table>",
     "a cell of the table that stays", "t("),
    ("template in nav", "<nav><template><p>inert</p></template>the navigation menu of the page</nav>", "the navigation menu of the page",
     "inert"),
    ("end tag in any case", "<p>styled words<STYLE>q{}</Style > run on and on</p>", "styled words run on and on", "q{"),
    ("unterminated script", "<p>the paragraph that is kept</p><p><script>var s = '<p>lost</p>';",
     "the paragraph that is kept", "lost"),
]


@pytest.mark.parametrize("name,html,text,hidden", HIDDEN, ids=[c[0] for c in HIDDEN])
def test_script_style_and_template_give_no_text(name, html, text, hidden, write_file):
    data = html.encode()
    for mode in MODES:
        got = words(" ".join(c["content"] for c in chunks_of(data, mode=mode)))
        assert hidden not in got and text in got, mode
    md = _native.html_to_markdown(write_file("page.html", html))
    assert hidden not in md and text in words(md)


def test_references_and_markers_stay_text_in_a_pandoc_page():
    chunks = _native.chunk_html(FIXTURE)["chunks"]
    body = next(c["content"] for c in chunks if c["content"].startswith("Type"))
    assert body == (
        "Type <b> to bold, or <em>x_y</em> for\nemphasis; AT&T writes &amp;lt; for a bracket.\n"
        "- Brainstorm first, then write.\n1999. A year, not an item.\n# apt-get install live-build"
    )
    assert [c["content"] for c in chunks if c["content_type"] == "heading"] == [
        "Literal text", "Markup written as text", "Styled heading"]
    assert [c["content"] for c in chunks if c["content_type"] == "bullet_list"] == [
        "an item with <li> in it\n2. not a second number"]
    everything = " ".join(c["content"] for c in chunks)
    assert "var b" not in everything and "color" not in everything and "inert" not in everything

    md = _native.html_to_markdown(FIXTURE)
    assert "Type \\<b> to bold, or \\<em>x_y\\</em> for" in md
    assert "\n\\- Brainstorm" in md and "\n1999\\. A year" in md and "\n\\# apt-get" in md
    assert "\n- 2\\. not a second number" in md and "## Styled heading" in md
    # The Markdown reads back as the page's own text: no tag dropped, no extra item or heading.
    again = chunks_of(md.encode(), "page.md")
    assert [(c["content"], c["content_type"]) for c in again] == [(c["content"], c["content_type"]) for c in chunks]


def test_a_book_chapter_keeps_references_as_text():
    chapter = eb.chapter(
        "<h2><style>h2{}</style>Usage</h2><p>Type &lt;b&gt; to bold.</p>"
        "<p><code>&lt;em&gt;x_y&lt;/em&gt;</code></p><nav><script>var n = 1 < 2;</script></nav>")
    data = eb.book(nav=None, chapters=[("ch1.xhtml", chapter)], metadata="")
    got = [c["content"] for c in chunks_of(data, "b.epub")]
    assert got == ["Usage", "Type <b> to bold.\n<em>x_y</em>"]
    md = _native.get_markdown_from_bytes(data, "b.epub")
    assert md == "## Usage\n\nType \\<b> to bold.\n\n\\<em>x_y\\</em>"


def test_an_html_part_imported_into_a_word_document_keeps_references_as_text():
    from support.docx_package import make_docx, rels

    page = ("<p>Type &lt;b&gt; to bold, *not* emphasis.</p><aside><script>var b = (a < 10);</script></aside>"
            "<p>- a line, not an item</p>")
    docx = make_docx('<w:altChunk r:id="r"/>', {"word/_rels/document.xml.rels": rels(("r", "aFChunk", "part.html")),
                                                "word/part.html": page})
    # The part's text becomes the document's own paragraphs, escaped as any body text is.
    want = "Type \\<b> to bold, \\*not* emphasis.\n\n\\- a line, not an item"
    assert _native.get_markdown_from_bytes(docx, "x.docx") == want
    text = " ".join(c["content"] for c in chunks_of(docx, "x.docx"))
    assert "Type <b> to bold" in text and "var b" not in text


def test_a_long_list_item_stays_one_item():
    item = "One sentence of a long list item, as reference pages write them. " * 25  # 1650 bytes
    page = f"<ol><li>first</li><li>{item}</li><li>last</li></ol>".encode()
    lists = [c["content"] for c in chunks_of(page) if c["content_type"] == "bullet_list"]
    assert [line for c in lists for line in c.split("\n")] == ["first", item.strip(), "last"]
    md = _native.get_markdown_from_bytes(page, "page.html")
    assert md == f"1. first\n\n2. {item.strip()}\n\n3. last"


# An e-mail whose only body is HTML, and an HTML part after the first body of a mixed message, are
# read as text by the e-mail reader: their references stay text too, and a line that starts like a
# list item stays a line.
EMAIL_HTML_ONLY = (
    b"From: a@example.com\r\nSubject: t\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
    b"<p>Type &lt;b&gt; to bold.</p><p>- not a list item</p><code>&lt;em&gt;x_y&lt;/em&gt;</code>\r\n"
)
EMAIL_MIXED = (
    b"From: a@example.com\r\nSubject: t\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=XX\r\n\r\n"
    b"--XX\r\nContent-Type: text/plain\r\n\r\nThe first body.\r\n"
    b"--XX\r\nContent-Type: text/html\r\n\r\n<p>Type &lt;b&gt; to bold.</p><p>- not a list item</p>"
    b"<code>&lt;em&gt;x_y&lt;/em&gt;</code>\r\n--XX--\r\n"
)


@pytest.mark.parametrize("message", [EMAIL_HTML_ONLY, EMAIL_MIXED], ids=["html only", "html part of mixed"])
def test_references_stay_text_in_an_email_html_body(message):
    for mode in MODES:
        chunks = chunks_of(message, "m.eml", mode)
        text = words(" ".join(c["content"] for c in chunks))
        assert "Type <b> to bold." in text and "<em>x_y</em>" in text, mode
        assert "- not a list item" in text, mode
        assert not any(c["content_type"] == "bullet_list" for c in chunks), mode
    md = _native.get_markdown_from_bytes(message, "m.eml")
    assert "Type \\<b> to bold." in md and "\\- not a list item" in md

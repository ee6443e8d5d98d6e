"""Markdown: wrapped list items, HTML comments and broken links in chunks of every structure."""

import pytest

from py_brevora import _native

WRAPPED = (
    "* `position` {integer} The location where to begin reading data\n"
    "  from the file. If null, data is read from the current position.\n\n"
    "Reads data from the file.\n"
)

# Each document with its default-mode chunks as (content type, content).
CASES = [
    ("wrapped item", WRAPPED, [
        ("bullet_list", "position {integer} The location where to begin reading data\n"
                        "  from the file. If null, data is read from the current position."),
        ("short_disconnected_paragraph", "Reads data from the file."),
    ]),
    ("several indents", "- one\n wrapped by one\n\tand a tab\n- two\n    four deep\n",
     [("bullet_list", "one\n wrapped by one\n    and a tab\ntwo\n    four deep")]),
    ("item then column-0 paragraph", "- item\n  wrapped\nplain paragraph\n",
     [("bullet_list", "item\n  wrapped"), ("short_disconnected_paragraph", "plain paragraph")]),
    ("nested items", "- a\n  - b\n    b wrapped\n  a wrapped\n- c\n",
     [("bullet_list", "a\n  b\n    b wrapped\n  a wrapped\nc")]),
    ("list at the end of the file", "Intro.\n\n- last\n  wrapped",
     [("short_disconnected_paragraph", "Intro."), ("bullet_list", "last\n  wrapped")]),
    ("comment at the start", "<!-- badges -->\n# Title\n\nBody.\n", [("heading", "Title"), ("short_disconnected_paragraph", "Body.")]),
    ("comment in the middle", "First line.\n<!-- note -->\nSecond line.\n",
     [("short_disconnected_paragraph", "First line.\nSecond line.")]),
    ("comment spanning lines", "# fs.read\n<!-- YAML\nadded: v0.0.2\n\nchanges:\n  - version: v10\n-->\n\nText.\n",
     [("heading", "fs.read"), ("short_disconnected_paragraph", "Text.")]),
    ("text after a comment", "<!-- a\nb --> Tail text.\n", [("short_disconnected_paragraph", "Tail text.")]),
    ("unclosed comment", "Text.\n\n<!-- open\n\nMore.\n", [("short_disconnected_paragraph", "Text.\n<!-- open\nMore.")]),
    ("comment inside a fence", "```\n<!-- kept -->\n```\n", [("code_block", "```\n<!-- kept -->\n```")]),
    ("inline comment", "Some <!-- inline --> text.\n", [("short_disconnected_paragraph", "Some <!-- inline --> text.")]),
    ("unclosed link destination",
     "See [the docs](http://example.com and then read the rest of this paragraph. It has two sentences.\n\n"
     "Next paragraph.",
     [("plain_paragraph", "See [the docs](http://example.com and then read the rest of this paragraph. "
                          "It has two sentences.\nNext paragraph.")]),
    ("unclosed empty destination", "hello [a]( world", [("short_disconnected_paragraph", "hello [a]( world")]),
    ("unclosed image", "![cat](cat.png and more", [("short_disconnected_paragraph", "![cat](cat.png and more")]),
    ("closed links, images and emphasis", "A [link](x.html), ![cat](c.png), **bold** and *it*.",
     [("short_disconnected_paragraph", "A link, [Image: cat], bold and it.")]),
]


def chunks_of(text, mode):
    return _native.get_chunks_from_bytes(text.encode(), "doc.md", mode, 3, 1, 3, 15)["chunks"]


def lines(contents):
    return [line.strip() for c in contents for line in c.split("\n") if line.strip()]


@pytest.mark.parametrize("name,text,want", CASES, ids=[c[0] for c in CASES])
def test_default_chunks(name, text, want, write_file):
    chunks = chunks_of(text, "default")
    assert [(c["content_type"], c["content"]) for c in chunks] == want
    path = write_file("doc.md", text)
    assert _native.chunk_md(path)["chunks"] == chunks
    assert list(_native.stream_md_chunks(path, "default", 3, 1, 3, 15)) == chunks


@pytest.mark.parametrize("name,text,want", CASES, ids=[c[0] for c in CASES])
def test_section_chunks_hold_the_same_lines(name, text, want):
    assert lines(c["content"] for c in chunks_of(text, "section")) == lines(content for _, content in want)


def test_million_open_brackets_come_back():
    chunks = chunks_of("[" * 1_000_000, "default")
    assert chunks
    text = "".join(c["content"] for c in chunks)
    # Only a "[" that ends a piece of text may go; every other one comes back.
    assert set(text) == {"["} and len(text) > 990_000

"""Structures of office documents and mail that used to come out wrong: mail headers and
mailboxes, Outlook bodies, Word imported pages, header text boxes and notes, formulas in Word and
OpenDocument, layout tables and headings that wrap in the page's source."""

import email
import email.policy
import mailbox
import os
import re

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def fixture(*parts):
    with open(os.path.join(FIXTURES, *parts), "rb") as f:
        return f.read()


def md(data, name):
    return _native.get_markdown_from_bytes(data, name)


def chunks(data, name, mode="default"):
    return _native.get_chunks_from_bytes(data, name, mode, 3, 1, 3, 15)["chunks"]


def unescaped(text):
    """The Markdown's text as a reader sees it: backslash escapes of punctuation resolved."""
    return re.sub(r"\\([!-/:-@\[-`{-~])", r"\1", text)


# ---- mail headers and mailboxes --------------------------------------------------------------


def test_adjacent_encoded_words_and_blank_separated_addresses():
    data = fixture("eml", "jis_subject.eml")
    python = email.message_from_bytes(data, policy=email.policy.default)
    meta = chunks(data, "x.eml")[0]["metadata"]["document_metadata"]
    assert meta["subject"] == str(python["subject"]) == "テストテスト"
    assert md(data, "x.eml").startswith("# テストテスト\n")
    assert meta["to"] == ["tim@example.com", "concierge@example.com"]


def message_with(header, value):
    return f"From: a@example.com\r\n{header}: {value}\r\nSubject: s\r\n\r\nbody\r\n".encode("utf-8")


@pytest.mark.parametrize(
    "value, expected",
    [
        ("a@x.org b@y.org\r\n c@z.org", ["a@x.org", "b@y.org", "c@z.org"]),
        ("Tim <tim@x.org>", ["Tim <tim@x.org>"]),
        ("Ann Lee", ["Ann Lee"]),
        ("a@x.org, b@y.org", ["a@x.org", "b@y.org"]),
        ("a@x.org (Ann)", ["Ann <a@x.org>"]),
    ],
)
def test_address_lists(value, expected):
    meta = chunks(message_with("To", value), "x.eml")[0]["metadata"]["document_metadata"]
    assert meta["to"] == expected


@pytest.mark.parametrize(
    "subject, expected",
    [
        # One character split across two words of one charset is joined before decoding.
        ("=?UTF-8?B?w6k=?= =?UTF-8?Q?=C3=A9t=C3?= =?UTF-8?B?qQ==?=", "éété"),
        # Words of different charsets keep their own decoding, the blank between them dropped.
        ("=?ISO-8859-1?Q?caf=E9?= =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "caféテスト"),
        # Text between words stays.
        ("=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= and =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "テスト and テスト"),
    ],
)
def test_encoded_word_runs(subject, expected):
    meta = chunks(message_with("Subject", subject).replace(b"Subject: s\r\n", b""), "x.eml")[0]
    assert meta["metadata"]["document_metadata"]["subject"] == expected


def test_mbox_message_without_headers_is_a_message():
    path = os.path.join(FIXTURES, "eml", "bare_from.mbox")
    data = fixture("eml", "bare_from.mbox")
    text = md(data, "x.mbox")
    assert text.startswith("# Mailbox \u2014 2 messages\n")
    assert len(mailbox.mbox(path)) == 2
    assert "## Message 2" in text and "A note that came without any header." in text
    assert "From bob@example.com" not in text
    found = chunks(data, "x.mbox")
    assert any("without any header" in c["content"] and c["metadata"]["message_index"] == 2 for c in found)


@pytest.mark.parametrize(
    "line",
    [
        "From here on: 5 things changed.",  # a sentence, not an envelope
        "From ann@example.com yesterday at 10:00",  # no date of the envelope's form
    ],
)
def test_mbox_body_lines_that_start_with_from_stay_in_their_message(line):
    data = (f"From a@example.com Tue Mar  4 09:30:00 2025\nSubject: One\n\nFirst line.\n{line}\nLast line.\n").encode()
    text = md(data, "x.mbox")
    assert text.startswith("# Mailbox \u2014 1 message\n")
    assert line.split()[1] in text and "Last line." in text


def test_outlook_plain_body_has_lf_line_ends():
    data = fixture("msg", "plain_crlf.msg")
    expected = fixture("msg", "plain_crlf.md").decode("utf-8")
    text = md(data, "x.msg")
    assert "\r" not in text
    assert text == expected
    assert all("\r" not in c["content"] for c in chunks(data, "x.msg"))


# ---- Word packages -----------------------------------------------------------------------------


def test_imported_web_archive_reads_as_its_page():
    data = fixture("docx", "mht_chunk.docx")
    text = md(data, "x.docx")
    found = chunks(data, "x.docx")
    for shown in (text, found[0]["content"], " ".join(c["content"] for c in found)):
        for raw in ("Content-Type", "boundary", "=3D", "=\n", "iVBOR", "MIME-Version", "quoted-printable"):
            assert raw not in shown
    plain = unescaped(text)
    assert "Imported page" in plain
    assert "writes its = signs as escapes." in plain
    assert re.search(r"Second paragraph\s+of the page\.", plain)
    assert plain.index("Before the imported page.") < plain.index("Imported page") < plain.index("After the imported")


def test_header_text_box_once_and_notes_apart():
    data = fixture("docx", "notes_box_lo.docx")
    text = md(data, "x.docx")
    assert text.count("Boxed heading note") == 1
    meta = chunks(data, "x.docx")[0]["metadata"]["document_metadata"]
    assert meta["header_text"].count("Boxed heading note") == 1
    # Footnote and endnote are both numbered 2 in the package: each keeps its own definition.
    assert "[^2]: Footnote words about sources." in text
    assert "[^e2]: Endnote words about methods." in text
    definitions = re.findall(r"^\[\^([^\]]+)\]:", text, re.M)
    assert len(definitions) == len(set(definitions)) == 3
    endnote = next(line for line in text.splitlines() if line.startswith("[^e3]:"))
    for cell in ("Measured values:", "Gauge", "Reading", "north", "42 kPa"):
        assert cell in endnote


# ---- formulas ----------------------------------------------------------------------------------

FORMULAS = ["ax^2+bx+c=0", "x=(−b±√(b^2−4ac))/(2a)", "a_(ij)≠0"]


@pytest.mark.parametrize("name", ["docx/formulas_pandoc.docx", "odf/formulas_pandoc.odt"])
def test_formulas_read_on_one_line(name):
    data = fixture(*name.split("/"))
    text = unescaped(md(data, name))
    for formula in FORMULAS:
        assert formula in text
    assert "Solve ax^2+bx+c=0 to get" in text
    content = unescaped(" ".join(c["content"] for c in chunks(data, name)))
    for formula in FORMULAS:
        assert formula in content


# ---- layout tables -----------------------------------------------------------------------------


def test_layout_tables_are_read_as_their_blocks():
    data = fixture("html", "layout.html")
    sentences = chunks(data, "x.html", "sentence")
    boxed = [c["content"] for c in sentences if "boxed note" in c["content"]]
    assert len(boxed) == 10  # thirty sentences, three to a chunk
    assert all(len(c) < 200 for c in boxed)
    text = md(data, "x.html")
    assert "\n## Getting started\n" in text
    assert "Install the package first.\n\nThen read the guide." in text
    assert "- one step\n- two steps" in text
    # A table of two columns holds data: it stays a table.
    assert "| Name | Value |" in text and "| alpha | 1 |" in text


@pytest.mark.parametrize(
    "page, expected",
    [
        # Values one to a row, and a table of two columns, hold data: they stay tables.
        ("<table><tr><td>Name</td></tr><tr><td>alpha</td></tr></table>", "| Name |\n| --- |\n| alpha |"),
        ("<table><tr><td><p>One.</p></td><td>Two.</td></tr></table>", "| One. | Two. |"),
        # A column of paragraphs, and a table of one cell, lay the page out.
        ("<table><tr><td><p>One.</p></td></tr><tr><td><h3>Two</h3><p>Three.</p></td></tr></table>",
         "One.\n\n### Two\n\nThree."),
        ("<table><tr><td>Only cell.</td></tr></table>", "Only cell."),
        ("<table><tr><td><table><tr><td><p>Deep.</p></td></tr></table></td></tr></table>", "Deep."),
    ],
)
def test_which_tables_lay_out(page, expected):
    assert md(f"<html><body>{page}</body></html>".encode(), "x.html") == expected


def test_headings_wrapped_in_the_source_stay_whole():
    data = fixture("html", "faq_headings.html")
    text = md(data, "x.html")
    question = ("Question 6.1. How can I draw x axis ticks on the right side, with the tick labels on the left "
                "side (relative to the axis path)?")
    assert f"## {question}\n" in unescaped(text)
    headings = {c["metadata"].get("section_heading") for c in chunks(data, "x.html", "section")}
    assert any(h and unescaped(h).endswith("(relative to the axis path)?") for h in headings)
    assert any(h and unescaped(h).endswith("TransFig (fig2dev)") for h in headings)


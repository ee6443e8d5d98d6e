"""PDF columns and blocks side by side: columns of prose read one after the other whatever one line
running through a gutter does, blocks that stand apart on a page are read in turn, and a heading
stands above the text of the body, not merely above small print. The fixtures and the script that
makes them are in fixtures/pdf (make_column_fixtures.py)."""

import os
import re

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


def markdown(name):
    return _native.pdf_to_markdown(os.path.join(FIXTURES, name + ".pdf"))


def flat(text):
    return " ".join(text.split())


def in_order(text, pieces):
    at = [text.find(p) for p in pieces]
    return -1 not in at and at == sorted(at)


TOPICS = ["Compaction", "Checkpoints", "Readers", "Writers", "Errors", "Tuning", "Backups", "Monitoring",
          "Upgrades", "Replication"]
CODE = 'store = open_store("/var/lib/engine/data", pages=4096, compaction="background", checkpoint_seconds=5)'
PARAGRAPH = ("{t} is described in this paragraph of the storage notes. The engine keeps every table in a log of "
             "pages written in order, and a reader walks the slot array to find a record by its number. When a "
             "page fills up the engine opens a new one at the end of the log and links the two together. Old "
             "pages are freed only once no reader holds them, so a long scan never sees a page vanish under it. "
             "An operator who changes this setting should watch the number of live pages for a day afterwards.")


@pytest.mark.parametrize("call", [
    lambda path: _native.pdf_to_markdown(path),
    lambda path: "\n\n".join(c["content"] for c in _native.chunk_pdf(path)["chunks"]),
])
def test_a_line_running_through_the_gutter_leaves_two_columns(call):
    # xelatex's two columns, the left one holding a line of code too long for it that runs on over
    # the right column's text: each column reads in turn, every paragraph whole, the code line
    # whole and in its place (a code block of its own: it is set in a fixed-pitch face).
    text = call(os.path.join(FIXTURES, "gutter_code.pdf"))
    assert "|" not in text
    words = flat(text)
    for topic in TOPICS:
        assert PARAGRAPH.format(t=topic) in words
    assert in_order(words, ["Storage engine notes"] + [t + " is described" for t in TOPICS[:3]] +
                    ["The following call opens a store:", CODE, "The call returns at once."] +
                    [t + " is described" for t in TOPICS[3:]])


def test_no_chunk_of_a_crossed_two_column_page_is_a_table():
    chunks = _native.chunk_pdf(os.path.join(FIXTURES, "gutter_code.pdf"))["chunks"]
    assert chunks and not [c for c in chunks if c["content_type"] == "table"]


def test_justified_columns_with_an_overfull_line_read_column_by_column():
    # Three justified columns with 5 pt gutters at 9 pt type (multicol); a reference no line can
    # break runs out of the middle column into the gutter. The notices read in turn down each
    # column, none as a table, and the reference stays in its notice.
    md = markdown("gutter_notices")
    assert "|" not in md
    assert md.startswith("# District Gazette\n\n")
    words = flat(md)
    heads = re.findall(r"Notice \d+", words)
    assert heads == ["Notice %d" % k for k in range(1, 13)]
    seventh = words[words.index("Notice 7"):words.index("Notice 8")]
    assert "Reference: REG/2024/DISTRICT/COUNCIL/ORDERS/000123456789." in seventh
    assert not [c for c in _native.chunk_pdf(os.path.join(FIXTURES, "gutter_notices.pdf"))["chunks"]
                if c["content_type"] == "table"]


def test_gaps_lined_up_across_columns_leave_them_columns():
    # reportlab: the blank lines between paragraphs of one length stand at one height in both
    # columns, so the page falls into bands; the title above and the page number below stay where
    # they are, and the columns between them read one after the other.
    md = markdown("aligned_gaps")
    starts = ["# Harbour Works"] + ["%s column paragraph %d" % (side, k) for side in ["Left", "Right"]
                                   for k in range(1, 5)] + ["\n\n7"]
    assert in_order(md, starts)
    assert md.endswith("\n\n7") and "|" not in md


def test_a_letters_address_and_details_read_one_after_the_other():
    # reportlab: the recipient's address at the left in 10 pt, the contract details at the right
    # in 8 pt on a pitch of their own. The address reads whole, then the details label by value.
    md = markdown("business_letter")
    assert "Frau Claire Dunphy Teststraße 5 12345 Musterstadt" in flat(md)
    assert ("| Vertrag: | 12345 |\n|---|---|\n| Ansprechpartner: | Herr Becker |\n| Telefon: | 0123 456789-0 |\n"
            "| E-Mail: | service@stadtwerke.example |") in md
    assert "Ansprechpartner:, " not in md
    assert in_order(md, ["\nFrau\n", "Claire Dunphy Teststraße 5 12345 Musterstadt\n", "| Vertrag:", "Sehr geehrte"])


def test_body_text_above_small_print_is_no_heading():
    # The letter's 10 pt body carries less text than the 7 pt small print of its sender line and
    # footer, but enough to be running text: its short lines are paragraphs, not headings.
    md = markdown("business_letter")
    assert not [line for line in md.split("\n") if line.startswith("#")]
    for paragraph in ["**Ihre Jahresabrechnung 2023**", "Sehr geehrte Frau Dunphy,", "Mit freundlichen Grüßen",
                      "Ihre Stadtwerke Musterstadt"]:
        assert "\n\n" + paragraph + "\n\n" in md

"""PDF pages in two columns of running text: each column reads whole before the next, wherever code
too long for its column runs on into the gutter and whichever column is the longer; a paragraph
beside such code stays one paragraph. The fixtures and the script that makes them are in
fixtures/pdf (make_two_column_fixtures.py)."""

import os

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")

RIVERS = ["Severn", "Thames", "Trent", "Wye", "Tees", "Ouse", "Tyne", "Dee"]
PROSE = ("The {r} gauge reports the water level every fifteen minutes to the county office. Each reading "
         "is stored with the time it was taken and the battery voltage of the station, so that a failing "
         "battery shows up before the readings stop. A volunteer visits the station once a month to clean "
         "the sensor and check the housing for damage.")
CODE = ['def upload(gauge, readings):', '    for reading in readings:',
        '        gauge.submit(station="severn", level=reading.lvl)', '    gauge.flush()']


def blocks(text):
    return [b.strip() for b in text.split("\n\n") if b.strip()]


@pytest.fixture(scope="module")
def frames_code():
    return _native.pdf_to_markdown(os.path.join(FIXTURES, "frames_code.pdf"))


def test_the_longer_column_reads_whole_before_the_next(frames_code):
    # The left frame holds six paragraphs and runs on far below the right one's two: the paragraphs
    # of the left frame all come first, each one whole in a block of its own.
    paragraphs = [b for b in blocks(frames_code) if not b.startswith("```")]
    assert paragraphs == [PROSE.format(r=r) for r in RIVERS]


def test_code_running_through_the_gutter_stays_whole_in_its_column(frames_code):
    # The code's longest line runs on past the left frame beside the right frame's text: the block
    # is fenced with all its lines, after the paragraph it follows and before the next one.
    fenced = "```\n" + "\n".join(CODE) + "\n```"
    assert fenced in blocks(frames_code)
    at = frames_code.index(fenced)
    assert frames_code.index(PROSE.format(r="Severn")) < at < frames_code.index(PROSE.format(r="Thames"))
    assert "|" not in frames_code


def test_code_drawn_over_the_next_column_leaves_its_words_there():
    # Two code lines run on far into the right frame; one is drawn over a line of the Tyne
    # paragraph. The code is one fence of its own lines, and the paragraph it covers keeps its
    # words, in the order the columns read.
    md = _native.pdf_to_markdown(os.path.join(FIXTURES, "frames_code_over.pdf"))
    code = ["def report(stations, office):", "    for s in stations:",
            "        office.send(station=s.name, level=s.read(), battery=s.voltage(), time=s.clock())",
            "        s.reset()",
            '    office.log("sent %d readings from the gauges along the river to the county" % len(stations))',
            "    return len(stations)"]
    fenced = "```\n" + "\n".join(code) + "\n```"
    assert blocks(md) == ([PROSE.format(r=r) for r in RIVERS[:2]] + [fenced] +
                          [PROSE.format(r=r) for r in RIVERS[2:]])


def test_chunks_of_the_page_keep_its_paragraphs_whole():
    chunks = _native.chunk_pdf(os.path.join(FIXTURES, "frames_code.pdf"))["chunks"]
    text = " ".join(" ".join(c["content"].split()) for c in chunks)
    for r in RIVERS:
        assert PROSE.format(r=r) in text
    assert not [c for c in chunks if c["content_type"] == "table"]


def test_columns_a_narrow_gutter_apart_read_in_turn_beside_a_list():
    # xelatex's columns 8 pt apart at 10 pt type: the right one holds a heading and a bulleted list
    # whose lines are set in from its edge. The title reads whole, then the left column's
    # paragraphs, then the heading and the list, each item whole over its two lines.
    md = _native.pdf_to_markdown(os.path.join(FIXTURES, "latex_lists.pdf"))
    assert md.startswith("# River Gauges and the Flood Warnings of the County\n\n")
    words = " ".join(md.split())
    order = [PROSE.format(r=r) for r in RIVERS[:3]] + ["## What the office checks each morning"] + [
        "- The %s station answers" % r for r in RIVERS[:6]]
    at = [words.find(p) for p in order]
    assert -1 not in at and at == sorted(at)
    assert "|" not in md
    item = "- The {r} station answers within a minute of its scheduled report, or the office calls its volunteer."
    assert [b for b in blocks(md) if b.startswith("- ")] == [item.format(r=r) for r in RIVERS[:6]]


def test_a_paragraph_broken_between_columns_reads_whole():
    # reportlab: the Thames paragraph runs out of the left frame mid-sentence and carries on in
    # lower case at the top of the right frame; the paragraphs that start a frame or follow a blank
    # line with a capital stay paragraphs of their own.
    paragraphs = blocks(_native.pdf_to_markdown(os.path.join(FIXTURES, "frames_break.pdf")))
    assert paragraphs[:3] == [PROSE.format(r=r) for r in RIVERS[:3]]
    assert paragraphs[3].startswith("The Wye gauge")


@pytest.fixture(scope="module")
def frames_code_break():
    return _native.pdf_to_markdown(os.path.join(FIXTURES, "frames_code_break.pdf"))


def test_code_broken_between_columns_is_one_fence_with_its_indents(frames_code_break):
    # reportlab: the left frame ends after the code's second line; the rest, indented deeper, opens
    # the right frame. One fence holds every line at its indent, between the paragraphs around it.
    code = ["def check(stations):", "    for s in stations:", "        level = s.read()",
            "        if level > s.limit:", "            s.warn(level)", "    return len(stations)"]
    fenced = "```\n" + "\n".join(code) + "\n```"
    assert fenced in blocks(frames_code_break)
    assert frames_code_break.count("```") == 2
    at = frames_code_break.index(fenced)
    assert frames_code_break.index(PROSE.format(r="Severn")) < at < frames_code_break.index(PROSE.format(r="Trent"))


def test_a_justified_heading_with_wide_word_gaps_is_one_heading():
    # pandoc's LaTeX justifies the heading over four lines of its column: the stretched word gaps
    # part two lines into pieces, two of which start at nearly one place as a table's column would.
    md = _native.pdf_to_markdown(os.path.join(FIXTURES, "latex_heading.pdf"))
    assert blocks(md)[:2] == ["# Updating Sensor Node Firmware Over the Serial Bootloader Without Losing "
                              "Calibration Data", PROSE.format(r="Severn")]
    assert "|" not in md

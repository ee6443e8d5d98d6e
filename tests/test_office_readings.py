"""What real office files and texts read as where producers split, cache or damage them: words
formatted in pieces and fields on slides, an incrementally saved PowerPoint 97 deck, workbooks with
one recoverable defect, JSON Lines lines that are not JSON, and texts in UTF-32 or UTF-16."""
import os

import pytest

import py_brevora as pb
from support import ppt_writer as pw
from support.pptx_package import deck_with_notes, make_pptx, notes, shape, slide

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures")


def fixture(kind, name):
    return os.path.join(FIXTURES, kind, name)


def read(kind, name):
    with open(fixture(kind, name), "rb") as f:
        return f.read()


def contents(result):
    return [c["content"] for c in result["chunks"]]


def bytes_texts(data, name, mode="default"):
    return [c["content"] for c in pb.get_chunks_from_bytes(data, name, mode, 3, 1, 3, 15)["chunks"]]


# ---- presentations: runs and fields ----------------------------------------------------------

RUNS = fixture("pptx", "runs.pptx")


def test_runs_of_a_word_join_as_written():
    text = "\n".join(contents(pb.chunk_pptx(RUNS)))
    assert "A round" not in text and "hig h" not in text and "c as e" not in text
    for want in ("Around plain", "highlight test case", "Spaced words", "Line one Line two"):
        assert want in text, (want, text)


def test_runs_join_in_markdown_with_one_mark_per_stretch():
    md = pb.pptx_to_markdown(RUNS)
    assert "**A**round plain" in md
    assert "highlight test case" in md and "Line one Line two" in md
    cases = [
        # adjacent runs of one emphasis share their markers; white space stays outside them
        ('<a:p><a:r><a:rPr b="1"/><a:t>Hel</a:t></a:r><a:r><a:rPr b="1"/><a:t>lo </a:t></a:r>'
         '<a:r><a:t>world</a:t></a:r></a:p>', "**Hello** world"),
        ('<a:p><a:r><a:t>un</a:t></a:r><a:r><a:rPr i="1"/><a:t>believ</a:t></a:r><a:r><a:t>able</a:t></a:r></a:p>',
         "un*believ*able"),
        ('<a:p><a:r><a:t>tab</a:t></a:r><a:r><a:t>\tstop</a:t></a:r></a:p>', "tab\tstop"),
    ]
    for body, want in cases:
        data = make_pptx([slide(shape(body))])
        assert want in pb.get_markdown_from_bytes(data, "x.pptx"), want
        assert bytes_texts(data, "x.pptx") == [want.replace("*", "")], want


def test_fields_keep_the_text_they_show():
    chunks = pb.chunk_pptx(RUNS)["chunks"]
    by_slide = {c["metadata"]["slide_number"]: c["content"] for c in chunks}
    assert "2011-12-19 10:20:04 AM" in by_slide[2]
    assert "Page 3" in by_slide[3]
    md = pb.pptx_to_markdown(RUNS)
    assert "2011-12-19 10:20:04 AM" in md and "Page 3" in md


def test_notes_pages_still_drop_their_page_number():
    data = deck_with_notes(slide(shape("Body")), notes('<a:p><a:fld type="slidenum"><a:t>7</a:t></a:fld></a:p>',
                                                       "Say hi"))
    assert bytes_texts(data, "x.pptx") == ["Body\n\n[Notes]\nSay hi"]
    assert "7" not in pb.get_markdown_from_bytes(data, "x.pptx")


# ---- PowerPoint 97 decks ---------------------------------------------------------------------

def test_incrementally_saved_deck_reads_its_last_edit():
    path = fixture("ppt", "incremental.ppt")
    text = "\n".join(contents(pb.chunk_ppt(path)))
    for want in ("Final agenda", "Budget settled", "Open questions", "Venue settled"):
        assert want in text, (want, text)
    assert "Draft agenda" not in text and "pending" not in text
    md = pb.ppt_to_markdown(path)
    assert "Final agenda" in md and "Draft agenda" not in md


def test_deck_whose_edit_places_no_text_is_read_from_its_records():
    # The current edit's directory names an empty slide; the text sits in a Slide record it does
    # not name. Reading nothing would hide the deck's text.
    d = pw.Deck()
    d.add(pw.container(pw.DOCUMENT, pw.rec(0x03E9, bytes(40)), pw.container(pw.SLWT, pw.slide_persist(2))), 1)
    d.add(pw.slide_record(), 2)
    d.add(pw.slide_record("Kept from the stream"))
    data = pw.ppt_file(d.stream, pw.current_user(d.commit()))
    assert bytes_texts(data, "x.ppt") == ["Kept from the stream"]


# ---- workbooks with one recoverable defect ---------------------------------------------------

def test_empty_shared_string_index_reads_as_an_empty_cell():
    rows = contents(pb.chunk_xlsx_row(fixture("xlsx", "empty_shared_index.xlsx"), 20, True, [], True))
    text = "\n".join(rows)
    for want in ("bolts", "40", "nuts", "washers", "7"):
        assert want in text, (want, text)
    assert "12" not in text


def test_format_running_past_its_record_reads_as_general():
    path = fixture("xlsx", "long_format.xls")
    text = "\n".join(contents(pb.chunk_xlsx_row(path, 20, True, [], True)))
    for want in ("bolts", "40", "nuts", "12", "washers", "7"):
        assert want in text, (want, text)
    assert "Stock" in pb.xlsx_to_markdown(path)


# ---- JSON Lines ------------------------------------------------------------------------------

def test_lines_that_are_not_json_stay_literal():
    data = read("json", "raw_records.jsonl")
    md = pb.get_markdown_from_bytes(data, "notes.jsonl")
    assert "\n\\# note about the export\n" in md and "\\*x* marks \\[see](here)" in md and "- **id:** 1" in md
    text = "\n".join(bytes_texts(data, "notes.jsonl"))
    assert "# note" in text and "*x*" in text and "[see](here)" in text


# ---- text encodings --------------------------------------------------------------------------

@pytest.mark.parametrize("name, want", [
    ("utf32.txt", "Hello world."),
    ("utf32.md", "Hello world."),
    ("utf32.html", "Hello world."),
    ("utf32.csv", "bolts"),
    ("utf32be.txt", "Grüße aus Köln. 東京 is far."),
    ("cyrillic_utf16.txt", "Достопримечательности"),
    ("utf32.eml", "the figures are attached."),
    ("utf16.eml", "the figures are attached."),
])
def test_wide_texts_decode_without_nul(name, want):
    data = read("encodings", name)
    text = "\n".join(bytes_texts(data, name))
    assert "\0" not in text and want in text, text
    md = pb.get_markdown_from_bytes(data, name)
    assert "\0" not in md and want in md


def test_wide_message_keeps_its_headers():
    for name in ("utf16.eml", "utf32.eml"):
        md = pb.eml_to_markdown(fixture("encodings", name))
        assert "Quarterly figures" in md and "Anna Berg" in md, md


def test_written_nul_and_plain_utf8_stay_as_they_are():
    cases = [
        ("One NUL\0 in a line of plain text.".encode("utf-8"), "One NUL\0 in a line of plain text."),
        ("Grüße".encode("utf-8"), "Grüße"),
        ("Hello".encode("utf-16"), "Hello"),          # UTF-16 with its mark
        ("Hi".encode("utf-16-le") + "\u4e16\u754c".encode("utf-16-le"), "Hi世界"),
    ]
    for data, want in cases:
        assert "".join(bytes_texts(data, "x.txt")) == want, (data, want)

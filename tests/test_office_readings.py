"""What real office files and texts read as where producers split, cache or damage them: words
formatted in pieces and fields on slides, an incrementally saved PowerPoint 97 deck, workbooks with
one recoverable defect, JSON Lines lines that are not JSON, and texts in UTF-32 or UTF-16."""
import os

import py_brevora as pb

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

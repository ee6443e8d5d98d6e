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


# ---- JSON Lines ------------------------------------------------------------------------------

def test_lines_that_are_not_json_stay_literal():
    data = read("json", "raw_records.jsonl")
    md = pb.get_markdown_from_bytes(data, "notes.jsonl")
    assert "\n\\# note about the export\n" in md and "\\*x* marks \\[see](here)" in md and "- **id:** 1" in md
    text = "\n".join(bytes_texts(data, "notes.jsonl"))
    assert "# note" in text and "*x*" in text and "[see](here)" in text

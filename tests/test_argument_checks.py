"""Every document format's arguments, checked where the call enters, in the order the format keeps.

A readable document always gets the argument's error. Where the document is empty or the path
missing, the format's order decides: "A" the argument's error (checked before anything is read),
"O" the OSError of the missing file (read first), "L" the reader's own RuntimeError (loaded first).
"""

import os

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures")

BOGUS = ("bogus", (3, 1, 3, 15))
NO_SENTENCES = ("sentence", (3, 1, 0, 15))
SIZE_MESSAGE = "sentences_per_chunk must be greater than 0"

# name, extension, a readable document with text, the refusal of "bogus", then the outcome of
# (bogus, sentences 0) for: empty bytes, a missing path, an empty file.
FORMATS = [
    ("txt", "txt", b"Some text. More text.", "Unknown TXT mode: bogus", "AA", "OO", "AA"),
    ("md", "md", "html/wrapped.md", "mode must be one of [", "AA", "OO", "AA"),
    ("html", "html", "html/wrapped_pandoc.html", "Unknown HTML mode: bogus", "AA", "OO", "AA"),
    ("docx", "docx", "literal/literal.docx", "Unknown DOCX mode: bogus", "AA", "OO", "AA"),
    ("pptx", "pptx", "pptx/basic.pptx", "Unknown PPTX mode: bogus", "AA", "OO", "AA"),
    # The book's path forms refuse a bad mode before they read the file.
    ("epub", "epub", "epub/ebooklib.epub", "mode must be one of [", "AA", "AA", "AA"),
    ("json", "json", "ole2/expected.json", "Unknown MD mode: bogus", "AA", "OO", "AA"),
    ("json", "jsonl", "mime/python_headers.jsonl", "Unknown MD mode: bogus", "AA", "OO", "AA"),
    ("ipynb", "ipynb", "ipynb/v4_outputs.ipynb", "Unknown MD mode: bogus", "AA", "OO", "AA"),
    ("rtf", "rtf", "literal/literal.rtf", "Unknown MD mode: bogus", "AA", "OO", "AA"),
    ("eml", "eml", "eml/mislabelled_base64.eml", "Unknown MD mode: bogus", "AA", "OO", "AA"),
    # Messages, OpenDocument and PDF are loaded before the mode is looked at.
    ("msg", "msg", "msg/note.msg", "Unknown MD mode: bogus", "LL", "OO", "LL"),
    ("odf", "odt", "odf/writer.odt", "Unknown MD mode: bogus", "LL", "OO", "LL"),
    ("pdf", "pdf", "literal/literal.pdf", "Unknown MD mode: bogus", "LL", "OO", "LL"),
    # The binary Office readers check the sizes first and name an unknown mode once loaded.
    ("doc", "doc", "doc/manual_lo.doc", "Unknown DOC mode: bogus", "LA", "OO", "LA"),
    ("ppt", "ppt", "ppt/lo_deck.ppt", "Unknown PPT mode: bogus", "LA", "OO", "LA"),
]

IDS = [row[1] for row in FORMATS]


def readable(doc):
    if isinstance(doc, bytes):
        return doc
    with open(os.path.join(FIXTURES, doc), "rb") as f:
        return f.read()


def outcome(call):
    """The call's failure as a letter and its text; chunk streams are drained, so a deferred error counts."""
    try:
        result = call()
        if not isinstance(result, (dict, tuple)):
            list(result)
    except ValueError as e:
        return "A", str(e)
    except OSError as e:
        return "O", str(e)
    except RuntimeError as e:
        return "L", str(e)
    return "ok", ""


def assert_outcome(got, letter, message):
    assert got[0] == letter, got
    if letter == "A":
        assert got[1].startswith(message), got


@pytest.mark.parametrize("name, ext, doc, refusal, empty, missing, empty_file", FORMATS, ids=IDS)
def test_bytes_calls(name, ext, doc, refusal, empty, missing, empty_file):
    for i, (mode, sizes) in enumerate([BOGUS, NO_SENTENCES]):
        message = refusal if mode == "bogus" else SIZE_MESSAGE
        for data, letter in [(readable(doc), "A"), (b"", empty[i])]:
            got = outcome(lambda: _native.get_chunks_from_bytes(data, f"a.{ext}", mode, *sizes))
            assert_outcome(got, letter, message)


@pytest.mark.parametrize("name, ext, doc, refusal, empty, missing, empty_file", FORMATS, ids=IDS)
def test_path_calls(tmp_path, name, ext, doc, refusal, empty, missing, empty_file):
    good = tmp_path / f"good.{ext}"
    good.write_bytes(readable(doc))
    blank = tmp_path / f"blank.{ext}"
    blank.write_bytes(b"")
    gone = tmp_path / f"missing.{ext}"
    stream = getattr(_native, f"stream_{name}_chunks", None)
    by_size = getattr(_native, f"chunk_{name}_sentence")
    for path, cells in [(good, "AA"), (gone, missing), (blank, empty_file)]:
        if stream is not None:
            got = outcome(lambda: stream(str(path), BOGUS[0], *BOGUS[1]))
            assert_outcome(got, cells[0], refusal)
        assert_outcome(outcome(lambda: by_size(str(path), 0)), cells[1], SIZE_MESSAGE)


# The picture chunkers that open their document before the mode: a spreadsheet, a deck.
PICTURE_ORDERS = [
    ("pptx", "pptx/basic.pptx", "Unknown PPTX mode: bogus", "LL"),
    ("docx", "literal/literal.docx", "Unknown DOCX mode: bogus", "AA"),
    ("doc", "doc/manual_lo.doc", "Unknown DOC mode: bogus", "AA"),
    ("ppt", "ppt/lo_deck.ppt", "Unknown PPT mode: bogus", "AA"),
    ("epub", "epub/ebooklib.epub", "mode must be one of [", "AA"),
]


@pytest.mark.parametrize("ext, doc, refusal, empty", PICTURE_ORDERS, ids=[r[0] for r in PICTURE_ORDERS])
def test_picture_calls(ext, doc, refusal, empty):
    for i, (mode, sizes) in enumerate([BOGUS, NO_SENTENCES]):
        message = refusal if mode == "bogus" else SIZE_MESSAGE
        for data, letter in [(readable(doc), "A"), (b"", empty[i])]:
            got = outcome(lambda: _native.get_chunks_with_images_from_bytes(data, f"a.{ext}", mode, *sizes))
            assert_outcome(got, letter, message)

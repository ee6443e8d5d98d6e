"""What reading a document up to the stage of a late argument check reports comes first.

A late check's document is read as the form itself reads it: a picture chunker loads it with its
pictures, so a PDF without text that renders to a page passes its loading there and meets the
argument's error, where the text chunker reports the missing text. A path form that checks after
opening its file only opens it: what cannot be opened (a directory, a FIFO) is the OSError.
Outcomes are letters as in test_argument_checks: "A" the argument's ValueError, "O" an OSError,
"L" the reader's RuntimeError.
"""

import os

import pytest

from py_brevora import _native
from support import pdf_writer as w
from test_argument_checks import outcome, readable

BOGUS = ("bogus", 3, 1, 3, 15)
NO_SENTENCES = ("sentence", 3, 1, 0, 15)
BOGUS_TEXT = "Unknown MD mode: bogus"
SIZE_TEXT = "sentences_per_chunk must be greater than 0"
NO_TEXT = "PDF contains no extractable text"

# A line drawn, no text: the text forms diagnose it, the picture forms render its page.
DRAWN = w.text_pdf(["0 0 m 100 100 l S"])

# The bad arguments, their message, and the PDF text chunker by path that takes them.
BAD_ARGUMENTS = [
    (BOGUS, BOGUS_TEXT, lambda p: _native.stream_pdf_chunks(p, *BOGUS)),
    (NO_SENTENCES, SIZE_TEXT, lambda p: _native.chunk_pdf_sentence(p, 0)),
]


@pytest.mark.parametrize("args, message, text_by_path", BAD_ARGUMENTS, ids=["mode", "sizes"])
def test_a_pdf_without_text_is_loaded_as_each_form_loads_it(tmp_path, args, message, text_by_path):
    path = tmp_path / "drawn.pdf"
    path.write_bytes(DRAWN)
    for call in [lambda: _native.get_chunks_from_bytes(DRAWN, "drawn.pdf", *args), lambda: text_by_path(str(path))]:
        letter, text = outcome(call)
        assert letter == "L" and text.startswith(NO_TEXT), text
    for call in [
        lambda: _native.get_chunks_with_images_from_bytes(DRAWN, "drawn.pdf", *args),
        lambda: _native.chunk_pdf_with_images(str(path), *args),
    ]:
        assert outcome(call) == ("A", message)


def sheet_args(f):
    """A picture chunker that takes the workbook's argument list, called with a document call's."""
    return lambda path, mode, window, overlap, sentences, paragraphs: f(
        path, mode, 1, window, overlap, sentences, paragraphs, 2000)


# format, a readable document, its picture chunker by path
LOADED_FIRST = [
    ("pdf", "literal/literal.pdf", _native.chunk_pdf_with_images),
    ("msg", "msg/note.msg", sheet_args(_native.chunk_msg_with_images)),
    ("odt", "odf/writer.odt", sheet_args(_native.chunk_odf_with_images)),
]


@pytest.mark.parametrize("ext, doc, by_path", LOADED_FIRST, ids=[r[0] for r in LOADED_FIRST])
def test_picture_chunkers_of_loaded_formats_load_first(tmp_path, ext, doc, by_path):
    good = tmp_path / f"good.{ext}"
    good.write_bytes(readable(doc))
    blank = tmp_path / f"blank.{ext}"
    blank.write_bytes(b"")
    gone = tmp_path / f"gone.{ext}"
    for args, message in [(BOGUS, BOGUS_TEXT), (NO_SENTENCES, SIZE_TEXT)]:
        by_bytes = lambda data: _native.get_chunks_with_images_from_bytes(data, f"a.{ext}", *args)  # noqa: E731
        assert outcome(lambda: by_bytes(readable(doc))) == ("A", message)
        assert outcome(lambda: by_path(str(good), *args)) == ("A", message)
        assert outcome(lambda: by_bytes(b""))[0] == "L"
        assert outcome(lambda: by_path(str(blank), *args))[0] == "L"
        assert outcome(lambda: by_path(str(gone), *args))[0] == "O"


# Forms that check their arguments once the file is open, with a bad size.
OPENED_FIRST = [
    ("txt", lambda p: _native.chunk_txt_sentence(p, 0)),
    ("md", lambda p: _native.chunk_md_sliding_window(p, 0, 0)),
    ("docx", lambda p: _native.chunk_docx_sentence(p, 0)),
    ("json", lambda p: _native.chunk_json_sentence(p, 0)),
    ("xlsx", lambda p: _native.chunk_xlsx_row(p, 0, True, [], True)),
]


@pytest.mark.parametrize("ext, call", OPENED_FIRST, ids=[r[0] for r in OPENED_FIRST])
def test_what_cannot_be_opened_comes_before_a_bad_size(tmp_path, ext, call):
    folder = tmp_path / f"folder.{ext}"
    folder.mkdir()
    fifo = tmp_path / f"pipe.{ext}"
    os.mkfifo(fifo)  # opening it for the check must not wait for a writer
    with pytest.raises(IsADirectoryError, match=r"\(os error 21\)$"):
        call(str(folder))
    letter, text = outcome(lambda: call(str(fifo)))
    assert letter == "O" and text.endswith("(os error 95)"), text


def test_the_pdf_stream_reads_its_file_at_the_call_and_refuses_at_its_first_step(tmp_path):
    with pytest.raises(FileNotFoundError):
        _native.stream_pdf_chunks(str(tmp_path / "gone.pdf"), *BOGUS)
    good = tmp_path / "good.pdf"
    good.write_bytes(readable("literal/literal.pdf"))
    stream = _native.stream_pdf_chunks(str(good), *BOGUS)
    with pytest.raises(ValueError, match=f"^{BOGUS_TEXT}$"):
        next(stream)

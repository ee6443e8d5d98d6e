"""Every format's arguments, checked where the call enters, in the order the format keeps.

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


# The row families: tables and workbooks take arguments of their own, each form in its own order.
TABLE = b"name,age\nAnn,31\nBob,42\n"
BOOK = "xlsx/kinds.xlsx"
CSV_MODE = "mode must be 'row', 'default', 'sliding_window', or 'page_aware' for CSV"
XLSX_MODE = "mode must be one of [default, page_aware, row, semantic, sheet, sliding_window, table] for XLSX, got: 'bogus'"
ROWS = "rows_per_chunk must be greater than 0"
WINDOW = "window_size must be greater than 0"
OVERLAP = "overlap must be less than window_size"
CHARS = "max_chunk_chars must be greater than 0"
n = _native


def sheet_args(mode, rows=1, window=3, overlap=1, chars=2000):
    return (mode, rows, window, overlap, True, [], True, chars)


# id, extension, a readable document, the call on bytes or a path, the message, then the outcome
# for: the readable document, an empty one, a missing path ("-": a bytes call has none).
ROW_CALLS = [
    # A table names an unknown mode before its sizes, and holds every size whatever the mode; its
    # path forms test the path, then refuse before they read the file.
    ("csv-bytes-mode", "csv", TABLE, lambda d: n.get_chunks_from_bytes(d, "a.csv", "bogus", 0, 0, 0, 0), CSV_MODE, "AA-"),
    ("csv-bytes-window", "csv", TABLE, lambda d: n.get_chunks_from_bytes(d, "a.tsv", "row", 0, 1, 3, 15), WINDOW, "AA-"),
    ("csv-bytes-pictures", "csv", TABLE,
     lambda d: n.get_chunks_with_images_from_bytes(d, "a.csv", "page_aware", 3, 1, 3, 0), ROWS, "AA-"),
    ("csv-own-bytes-mode", "csv", TABLE, lambda d: n.chunk_csv_from_bytes(d, "Row", 0, 0, 0, True), CSV_MODE, "AA-"),
    ("csv-own-bytes-overlap", "csv", TABLE, lambda d: n.chunk_csv_from_bytes(d, "row", 1, 2, 2, True), OVERLAP, "AA-"),
    ("csv-path-mode", "csv", TABLE, lambda p: n.chunk_csv(p, "sentence", 0, 0, 0, True), CSV_MODE, "AAA"),
    ("csv-path-rows", "csv", TABLE, lambda p: n.chunk_csv(p, "sliding_window", 0, 3, 1, True), ROWS, "AAA"),
    ("csv-stream-window", "csv", TABLE, lambda p: n.stream_csv_chunks(p, "row", 1, 0, 0, True), WINDOW, "AAA"),
    ("csv-window", "csv", TABLE, lambda p: n.chunk_csv_sliding_window(p, 3, 3, True), OVERLAP, "AAA"),
    # A workbook's chunkers hold rows and characters in every mode, before the mode's name; the
    # bytes functions first hold the page size they map. The path forms read the file first.
    ("xlsx-bytes-page", "xlsx", BOOK, lambda d: n.get_chunks_from_bytes(d, "a.xlsx", "page_aware", 3, 1, 3, 0),
     "paragraphs_per_page must be greater than 0", "AA-"),
    ("xlsx-bytes-rows-first", "xlsx", BOOK, lambda d: n.get_chunks_from_bytes(d, "a.xlsx", "bogus", 0, 0, 0, 15),
     ROWS, "AA-"),
    ("xlsx-bytes-mode", "xlsx", BOOK, lambda d: n.get_chunks_from_bytes(d, "a.xlsx", "bogus", 0, 0, 3, 15),
     XLSX_MODE, "AA-"),
    ("xlsx-bytes-window", "xlsx", BOOK, lambda d: n.get_chunks_from_bytes(d, "a.xls", "sliding_window", 0, 0, 3, 15),
     WINDOW, "AA-"),
    ("xlsx-row", "xlsx", BOOK, lambda p: n.chunk_xlsx_row(p, 0, True, [], True), ROWS, "AAO"),
    ("xlsx-sheet", "xlsx", BOOK, lambda p: n.chunk_xlsx_sheet(p, True, [], True, 0), CHARS, "AAO"),
    ("xlsx-window", "xlsx", BOOK, lambda p: n.chunk_xlsx_sliding_window(p, 2, 2, True, [], True), OVERLAP, "AAO"),
    # The picture chunkers open the workbook before the window and the mode, which they name in
    # words of their own.
    ("xlsx-bytes-pictures-rows", "xlsx", BOOK,
     lambda d: n.get_chunks_with_images_from_bytes(d, "a.xlsx", "bogus", 3, 1, 0, 15), ROWS, "AA-"),
    ("xlsx-bytes-pictures-mode", "xlsx", BOOK,
     lambda d: n.get_chunks_with_images_from_bytes(d, "a.xlsx", "bogus", 3, 1, 3, 15), "Unknown XLSX mode: bogus", "AL-"),
    ("xlsx-bytes-pictures-window", "xlsx", BOOK,
     lambda d: n.get_chunks_with_images_from_bytes(d, "a.ods", "sliding_window", 0, 0, 3, 15), WINDOW, "AL-"),
    ("xlsx-pictures-chars", "xlsx", BOOK, lambda p: n.chunk_xlsx_with_images(p, *sheet_args("bogus", chars=0)),
     CHARS, "AAO"),
    ("xlsx-pictures-mode", "xlsx", BOOK, lambda p: n.chunk_xlsx_with_images(p, *sheet_args("bogus")),
     "Unknown XLSX mode: bogus", "ALO"),
    ("xlsx-pictures-overlap", "xlsx", BOOK, lambda p: n.chunk_xlsx_with_images(p, *sheet_args("sliding_window", overlap=3)),
     OVERLAP, "ALO"),
    # The stream holds only the chosen mode's sizes, then names an unknown mode in its own words.
    ("xlsx-stream-mode", "xlsx", BOOK, lambda p: n.stream_xlsx_chunks(p, *sheet_args("bogus", rows=0, chars=0)),
     "Unknown XLSX streaming mode: bogus", "AAO"),
    ("xlsx-stream-chars", "xlsx", BOOK, lambda p: n.stream_xlsx_chunks(p, *sheet_args("table", rows=0, chars=0)),
     CHARS, "AAO"),
    ("xlsx-stream-rows", "xlsx", BOOK, lambda p: n.stream_xlsx_chunks(p, *sheet_args("semantic", rows=0)), ROWS, "AAO"),
]


@pytest.mark.parametrize("ext, doc, call, message, cells", [r[1:] for r in ROW_CALLS], ids=[r[0] for r in ROW_CALLS])
def test_row_family_calls(tmp_path, ext, doc, call, message, cells):
    if cells[2] == "-":
        targets = [readable(doc), b""]
    else:
        targets = []
        for name, data in [("good", readable(doc)), ("blank", b"")]:
            path = tmp_path / f"{name}.{ext}"
            path.write_bytes(data)
            targets.append(str(path))
        targets.append(str(tmp_path / f"missing.{ext}"))
    for target, letter in zip(targets, cells):
        got = outcome(lambda: call(target))
        assert got[0] == letter, (target, got)
        if letter == "A":
            assert got[1] == message, (target, got)


# What a call that holds only its mode's own sizes lets through, and what a path test refuses first.
def test_row_family_calls_pass_and_path_tests(tmp_path):
    book = tmp_path / "book.xlsx"
    book.write_bytes(readable(BOOK))
    assert list(n.stream_xlsx_chunks(str(book), *sheet_args("row", chars=0)))
    assert list(n.stream_xlsx_chunks(str(book), *sheet_args("sheet", rows=0)))
    # A table's bytes call maps sentences_per_chunk 0 to one row; a workbook's keeps it, and refuses it.
    assert n.get_chunks_from_bytes(TABLE, "a.csv", "row", 3, 1, 0, 15)
    with pytest.raises(ValueError, match=f"^{ROWS}$"):
        n.get_chunks_from_bytes(readable(BOOK), "a.xlsx", "row", 3, 1, 0, 15)
    with pytest.raises(ValueError, match=r"^Expected \.csv or \.tsv file path, got: .*missing\.txt$"):
        n.chunk_csv(str(tmp_path / "missing.txt"), "bogus", 0, 0, 0, True)
    with pytest.raises(ValueError, match=r"^Expected a spreadsheet file \(\.xlsx, .*\), got: .*missing\.csv$"):
        n.stream_xlsx_chunks(str(tmp_path / "missing.csv"), *sheet_args("bogus", rows=0))

"""The PDF functions: registration, modes over generated PDFs, errors, and the bytes routes."""

import os

import pytest

from support import pdf_writer as w
from py_brevora import _native

BODY = "Ordinary body words of the document that fill one whole line."


def doc_pdf():
    page1 = w.lines([("Chapter heading", "F2", 20)] + [BODY] * 6 + [("Smaller heading", "F2", 14)] + [BODY] * 3)
    page2 = w.lines([("Second page title", "F2", 14)] + [BODY] * 4)
    return w.text_pdf([page1, page2])


@pytest.fixture
def pdf_path(write_file):
    return write_file("doc.pdf", doc_pdf())


def test_functions_sit_between_rtf_and_plain_text():
    names = _native.__all__
    pdf = ["chunk_pdf", "chunk_pdf_section", "chunk_pdf_semantic", "chunk_pdf_sentence", "chunk_pdf_page_aware",
           "chunk_pdf_sliding_window", "pdf_to_markdown", "stream_pdf_chunks", "chunk_pdf_with_images",
           "pdf_to_markdown_with_images", "chunk_pdf_fast", "chunk_pdf_structural"]
    start = names.index("chunk_pdf")
    assert names[start:start + len(pdf)] == pdf
    assert names.index("stream_rtf_chunks") < start < names.index("chunk_txt")


@pytest.mark.parametrize(
    "name, doc",
    [
        ("chunk_pdf", "chunk_pdf(file_path)\n--\n\n"),
        ("chunk_pdf_sentence", "chunk_pdf_sentence(file_path, sentences_per_chunk)\n--\n\n"),
        ("chunk_pdf_sliding_window", "chunk_pdf_sliding_window(file_path, window_size, overlap)\n--\n\n"),
        ("chunk_pdf_with_images",
         "chunk_pdf_with_images(file_path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page)"
         "\n--\n\n"),
        ("pdf_to_markdown_with_images", "pdf_to_markdown_with_images(file_path)\n--\n\n"),
        ("chunk_pdf_fast",
         "chunk_pdf_fast(file_path)\n--\n\nThe `default` mode: per-page heading ranking, no document-wide pass."),
        ("chunk_pdf_structural",
         "chunk_pdf_structural(file_path)\n--\n\nThe `structural` mode: heading levels ranked across the whole document."),
    ],
)
def test_signatures_and_docstrings(name, doc):
    f = getattr(_native, name)
    sig = doc.split("\n--\n\n")[0][len(name):]
    assert f.__text_signature__ == sig
    summary = doc.split("\n--\n\n")[1]
    assert (f.__doc__ or "").startswith(summary)


def test_every_mode_chunks_with_pdf_metadata(pdf_path):
    calls = [
        _native.chunk_pdf(pdf_path), _native.chunk_pdf_fast(pdf_path), _native.chunk_pdf_structural(pdf_path),
        _native.chunk_pdf_section(pdf_path), _native.chunk_pdf_semantic(pdf_path),
        _native.chunk_pdf_sentence(pdf_path, 2), _native.chunk_pdf_page_aware(pdf_path, 3),
        _native.chunk_pdf_sliding_window(pdf_path, 3, 1),
    ]
    for result in calls:
        assert set(result) == {"chunks", "native_ms"}
        assert result["chunks"]
        for c in result["chunks"]:
            assert c["metadata"]["document_metadata"] == {"source_type": "pdf", "total_pages": 2}
    assert _native.chunk_pdf(pdf_path)["chunks"] == _native.chunk_pdf_fast(pdf_path)["chunks"]


def test_default_ranks_per_page_structural_across_the_document(pdf_path):
    def headings(result):
        return [(c["content"], c["metadata"].get("section_level")) for c in result["chunks"]
                if c["content_type"] == "heading"]

    per_page = headings(_native.chunk_pdf(pdf_path))
    whole = headings(_native.chunk_pdf_structural(pdf_path))
    # Size 14 is the second heading size of the document but the only one of page 2.
    assert ("Second page title", 1) in per_page
    assert ("Second page title", 2) in whole


def test_markdown_of_the_document(pdf_path):
    md = _native.pdf_to_markdown(pdf_path)
    assert md.startswith("# Chapter heading\n\n" + BODY + " " + BODY)
    assert "\n\n## Smaller heading\n\n" in md
    assert "\n\n---\n\n## Second page title" in md


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda p: _native.pdf_to_markdown(p[:-4] + ".txt"),
         ValueError, lambda p: "Expected .pdf file path, got: " + p[:-4] + ".txt"),
        (lambda p: _native.chunk_pdf(p + "x"), ValueError, lambda p: "Expected .pdf file path, got: " + p + "x"),
        (lambda p: _native.chunk_pdf_sentence(p, 0), ValueError, lambda p: "sentences_per_chunk must be greater than 0"),
        (lambda p: _native.chunk_pdf_sliding_window(p, 3, 3), ValueError,
         lambda p: "overlap must be less than window_size"),
    ],
)
def test_argument_errors(pdf_path, call, exc, message):
    with pytest.raises(exc) as e:
        call(pdf_path)
    assert str(e.value) == message(pdf_path)


def test_negative_size_fails_before_any_work():
    with pytest.raises(OverflowError):
        _native.chunk_pdf_page_aware("missing.pdf", -1)


def test_missing_file_is_an_os_error(tmp_path):
    with pytest.raises(OSError) as e:
        _native.chunk_pdf(str(tmp_path / "none.PDF"))
    assert str(e.value) == "Failed to read PDF: No such file or directory (os error 2)"


def test_a_large_file_read_from_its_path_reads_as_its_bytes(write_file):
    # A file past the size read into memory is mapped, and the pages of it read so far are let go
    # every few pages laid out: what it reads as must not change.
    pages = [w.lines([("Page %d heading" % n, "F2", 14)] + ["%s %d." % (BODY, k) for k in range(48)])
             for n in range(70)]
    data = w.text_pdf(pages, compress=False)
    assert len(data) > 300_000
    path = write_file("large.pdf", data)
    assert _native.pdf_to_markdown(path) == _native.get_markdown_from_bytes(data, "large.pdf")
    from_bytes = _native.get_chunks_from_bytes(data, "large.pdf", "default", 3, 1, 3, 15)["chunks"]
    assert [c["content"] for c in _native.chunk_pdf(path)["chunks"]] == [c["content"] for c in from_bytes]
    assert "Page 69 heading" in _native.pdf_to_markdown(path)


def test_no_text_is_diagnosed_before_mode_errors(write_file):
    path = write_file("blank.pdf", w.text_pdf(["0 0 m 10 10 l S"]))
    msg = ("PDF contains no extractable text (1 page(s) scanned or image-only). OCR is not enabled; "
           "pass list_images to get one rendered image per page.")
    for call in (lambda: _native.chunk_pdf_sentence(path, 0), lambda: _native.pdf_to_markdown(path)):
        with pytest.raises(RuntimeError) as e:
            call()
        assert str(e.value) == msg


def test_garbage_is_a_parse_error(write_file):
    with pytest.raises(RuntimeError, match="^Failed to parse PDF: "):
        _native.chunk_pdf(write_file("bad.pdf", b"%PDF-1.4 nothing else"))


def test_bytes_routes():
    data = doc_pdf()
    assert _native.get_markdown_from_bytes(data, "x.pdf").startswith("# Chapter heading")
    result = _native.get_chunks_from_bytes(data, "x.PDF", "structural", 3, 1, 3, 15)
    assert result["chunks"][0]["content"] == "Chapter heading"
    with pytest.raises(ValueError, match="Unknown MD mode: nope"):
        _native.get_chunks_from_bytes(data, "x.pdf", "nope", 3, 1, 3, 15)


FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


def test_libreoffice_report_in_every_mode():
    path = os.path.join(FIXTURES, "report.pdf")
    with open(os.path.join(FIXTURES, "report.md"), encoding="utf-8") as f:
        assert _native.pdf_to_markdown(path) == f.read()
    kinds = {c["content_type"] for c in _native.chunk_pdf_structural(path)["chunks"]}
    assert {"heading", "table", "bullet_list"} <= kinds
    section = _native.chunk_pdf_section(path)["chunks"]
    assert any(c["metadata"].get("section_heading") == "Discussion" for c in section)


def test_password_protected_fixture():
    with pytest.raises(RuntimeError, match=r"^PDF is encrypted \(1 page\(s\)\)"):
        _native.pdf_to_markdown(os.path.join(FIXTURES, "report_locked.pdf"))


def test_ghostscript_man_page_reads_as_plain_text_with_its_word_spaces():
    # Ghostscript gives the regular Times a stem width of 129 and justifies lines with character
    # spacing: neither makes the body bold, a heading, or glued together.
    md = _native.pdf_to_markdown(os.path.join(FIXTURES, "man_page.pdf"))
    lines = md.splitlines()
    assert [l for l in lines if l.startswith("#")] == [
        "# NAME", "# SYNOPSIS", "# DESCRIPTION", "# OPTIONS", "# EXIT STATUS"]
    assert [l for l in lines if "**" in l] == [
        "**tidy** \\[options] \\[folder]",
        next(l for l in lines if l.startswith("**tidy** looks at every file")),
    ]
    for words in ("moves it into a box", "on the way, and a file", "is ever deleted", "The window of the terminal",
                  "how many files went", "how many of them", "Show what would be moved"):
        assert words in md


def test_compact_font_without_an_encoding_reads_through_its_own():
    md = _native.pdf_to_markdown(os.path.join(FIXTURES, "compact_font.pdf"))
    assert md.startswith("# The field guide\n\nA first look at the flowers of the café garden")
    assert "the guide’s röle" in md


def test_table_cells_keep_markup_characters_literal():
    # LibreOffice table whose cells hold "**Multiple", brackets, backticks and a bar: escaped as
    # in paragraphs, so no cell turns the rest of the table bold or into code.
    md = _native.pdf_to_markdown(os.path.join(FIXTURES, "cells.pdf"))
    rows = [l for l in md.splitlines() if l.startswith("|")]
    assert rows == [
        "| Item | Remark | Count |",
        "|---|---|---|",
        "| \\*\\*Multiple | a \\*starred* word | 12 |",
        "| snake_case | \\[draft] \\<b> | 7 |",
        "| a \\| b | 5 * 3 | 9 |",
        "| # hash | back\\slash \\`tick\\` | 4 |",
    ]


@pytest.mark.parametrize(
    "name, upright, italic",
    [
        # LibreOffice Writer: DejaVu Serif and DejaVu Serif Italic.
        ("italic_serif", "An upright paragraph of plain words set in the serif face.",
         "A whole paragraph set in the italic serif face."),
        # Ghostscript: URW's italic named NimbusRomNo9L-ReguItal, its ItalicAngle 0.
        ("urw_italic", "An upright line of plain words in the roman face.",
         "A line set wholly in the italic face of the family."),
    ],
)
def test_italic_faces_known_by_their_names(name, upright, italic):
    paragraphs = _native.pdf_to_markdown(os.path.join(FIXTURES, name + ".pdf")).split("\n\n")
    assert upright in paragraphs
    assert "*" + italic + "*" in paragraphs


@pytest.mark.parametrize(
    "line, font, size",
    [
        ("T", "F1", 40),  # a drop cap before its paragraph's first line
        ("IN", "F2", 30),  # two capitals set large
        ("____", "F1", 18),  # a rule typed as underscores
        ("\x96 \x96 \x96", "F2", 18),  # a row of en dashes
        ("* * *", "F2", 18),  # a scene break
    ],
)
def test_letters_and_punctuation_set_large_are_no_heading(write_file, line, font, size):
    content = w.lines([("Results of the survey", "F2", 18), (line, font, size), BODY, BODY])
    path = write_file("large.pdf", w.text_pdf([content]))
    md = _native.pdf_to_markdown(path)
    assert [l for l in md.split("\n") if l.startswith("#")] == ["# Results of the survey"], md
    headings = {c["metadata"].get("section_heading") for c in _native.chunk_pdf(path)["chunks"]}
    assert headings == {"Results of the survey"}


def test_dash_typed_before_a_line_opens_a_list_item(write_file):
    # A hyphen-minus a space from the words, shown in the same string: a list typed with hyphens.
    content = w.lines(["Steps to take before the move:", ("- dash start of the first step", "F1", 11),
                       ("- dash start of the second step", "F1", 11)], lead=30)
    path = write_file("dash.pdf", w.text_pdf([content]))
    kinds = [(c["content_type"], c["content"]) for c in _native.chunk_pdf(path)["chunks"]]
    assert kinds[1:] == [("bullet_list", "dash start of the first step"),
                         ("bullet_list", "dash start of the second step")], kinds
    # A bullet drawn apart from its item is still one.
    content = "BT /F1 11 Tf 72 720 Td (-) Tj 18 0 Td (Pack the books) Tj ET\n" \
              "BT /F1 11 Tf 72 690 Td (-) Tj 18 0 Td (Label the boxes) Tj ET"
    path = write_file("list.pdf", w.text_pdf([content]))
    kinds = [(c["content_type"], c["content"]) for c in _native.chunk_pdf(path)["chunks"]]
    assert kinds == [("bullet_list", "Pack the books"), ("bullet_list", "Label the boxes")], kinds

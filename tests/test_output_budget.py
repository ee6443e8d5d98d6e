"""Every call's output budget: inputs that multiply themselves fail with the budget error, never
with a partial result, and large ordinary documents pass."""
import functools
import io
import subprocess
import sys
import zipfile

import pytest

import py_brevora as pb
from py_brevora import _native

from support import epub_builder as eb
from support import repeated_parts
from support import xlsb_writer as xb
from support import xlsx_package as pkg
from support.docx_package import make_docx, para

BUDGET = r"^Output would exceed the budget of 268435456 bytes$"
SHORT_LINES = "\n\n".join(f"p{i}" for i in range(24000))  # 180 KB; windows of 5000 repeat each line 5000 times
JSON_LINES = "\n".join('{"a":%d}' % i for i in range(16000))
CONTAINER = ('<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
             '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             "</rootfiles></container>")


def repeated_chapter(body, times, files=1):
    """A book whose spine lists its chapter `times` times, from as many files when `files` is more
    than one (each copy a file of its own)."""
    names = [f"ch{i + 1}.xhtml" for i in range(files)]
    manifest = [(f"c{i + 1}", n, "application/xhtml+xml") for i, n in enumerate(names)]
    opf = eb.opf(manifest, [f"c{i % files + 1}" for i in range(times)])
    return eb.package([("META-INF/container.xml", CONTAINER), ("OEBPS/content.opf", opf)] +
                      [("OEBPS/" + n, eb.chapter(body)) for n in names])


# A1 and a cell of the sheet's last row, 120 columns in: a kilobyte that is 630 MB of table rows.
FAR_XLSX = pkg.xlsx([("S", pkg.sheet_xml('<row r="1"><c r="A1"><v>1</v></c></row>'
                                         '<row r="1048576"><c r="DP1048576"><v>2</v></c></row>'))])
FAR_ODS = pkg.ods('<table:table table:name="S"><table:table-row><table:table-cell office:value-type="float" '
                  'office:value="1"><text:p>1</text:p></table:table-cell></table:table-row>'
                  '<table:table-row table:number-rows-repeated="1048574"><table:table-cell/></table:table-row>'
                  '<table:table-row><table:table-cell table:number-columns-repeated="119"/><table:table-cell '
                  'office:value-type="float" office:value="2"><text:p>2</text:p></table:table-cell>'
                  "</table:table-row></table:table>")


def write(tmp_path, name, data):
    p = tmp_path / name
    p.write_bytes(data if isinstance(data, bytes) else data.encode())
    return str(p)


# (id, call(tmp_path)): each would write far more than 256 MiB from well under a megabyte.
AMPLIFIERS = [
    ("text windows", lambda d: pb.chunk_txt_sliding_window(write(d, "a.txt", SHORT_LINES), 5000, 4999)),
    ("text windows, stream",
     lambda d: list(pb.stream_txt_chunks(write(d, "a.txt", SHORT_LINES), "sliding_window", 5000, 4999, 3, 15))),
    ("Markdown windows, bytes",
     lambda d: pb.get_chunks_from_bytes(SHORT_LINES.encode(), "a.md", "sliding_window", 5000, 4999, 3, 15)),
    ("JSON Lines windows", lambda d: pb.chunk_json_sliding_window(write(d, "a.jsonl", JSON_LINES), 5000, 4999)),
    ("HTML windows", lambda d: pb.get_chunks_from_bytes(
        ("<p>" + SHORT_LINES.replace("\n\n", "</p><p>") + "</p>").encode(), "a.html", "sliding_window", 5000, 4999,
        3, 15)),
    ("Word windows (text and paragraph lists)", lambda d: pb.get_chunks_from_bytes(
        make_docx("".join(para(f"Paragraph {i}") for i in range(6000))), "a.docx", "sliding_window", 3000, 2999,
        3, 15)),
    ("Word windows, stream", lambda d: list(pb.chunk_docx_sliding_window_stream(
        write(d, "a.docx", make_docx("".join(para(f"Paragraph {i}") for i in range(6000)))), 3000, 2999))),
    ("CSV, one tiny row per chunk", lambda d: _native.chunk_csv_from_bytes(b"a\n" * 1_000_000, "row", 1, 3, 1, False)),
    ("CSV stream, one tiny row per chunk",
     lambda d: list(pb.stream_csv_chunks(write(d, "a.csv", b"a\n" * 1_000_000), "row", 1, 3, 1, False))),
    # Every row between the two cells is a table line.
    ("xlsx with two far cells, Markdown", lambda d: _native.get_markdown_from_bytes(FAR_XLSX, "f.xlsx")),
    ("ods with two far cells, Markdown", lambda d: _native.get_markdown_from_bytes(FAR_ODS, "f.ods")),
    ("xlsx with two far cells, rows keeping empty ones",
     lambda d: _native.chunk_xlsx_row(write(d, "f.xlsx", FAR_XLSX), 1000, True, [], False)),
    ("xlsx with two far cells, row stream keeping empty ones",
     lambda d: _native.stream_xlsx_chunks(write(d, "f.xlsx", FAR_XLSX), "row", 1000, 3, 1, True, [], False, 2000)),
    # Each chapter stays within the budget; twelve copies of it in files of their own do not.
    ("book repeating a chapter of windows", lambda d: pb.chunk_epub_sliding_window(
        write(d, "a.epub", repeated_chapter("".join(f"<p>p{i}</p>" for i in range(4000)), 12, 12)), 2000, 1999)),
]


@pytest.mark.parametrize("call", [c for _, c in AMPLIFIERS], ids=[i for i, _ in AMPLIFIERS])
def test_amplifying_inputs_fail_on_the_budget(call, tmp_path):
    with pytest.raises(RuntimeError, match=BUDGET):
        call(tmp_path)


def test_book_markdown_of_a_repeated_chapter_reads_it_once(tmp_path):
    # 1 MB of chapter listed 300 times: the file's text once, not 300 MB of Markdown.
    path = write(tmp_path, "a.epub", repeated_chapter("<p>" + "word " * 200_000 + "</p>", 300))
    assert pb.epub_to_markdown(path).count("word") == 200_000


@functools.lru_cache(maxsize=None)
def tiny_paragraphs():
    # 20 MB of one-letter paragraphs in a 60 KB package: each is a record of its own. The budget
    # goes by the package, so at the floor it holds 523,000 of them; past that the call fails
    # while it reads, as a part of such paragraphs just under the inflation limit does.
    return make_docx("<w:p><w:r><w:t>a</w:t></w:r></w:p>" * 560_000)


@pytest.mark.parametrize("call", [
    lambda p: pb.chunk_docx(p),
    lambda p: list(pb.chunk_docx_structural_stream(p)),
    lambda p: pb.chunk_docx_section(p),
    lambda p: pb.docx_to_markdown(p),
    lambda p: pb.docx_to_markdown_with_images(p),
    lambda p: _native.get_chunks_from_bytes(tiny_paragraphs(), p, "default", 3, 1, 3, 15),
], ids=["default", "structural stream", "section", "Markdown", "Markdown with pictures", "bytes"])
def test_a_word_part_of_tiny_paragraphs_fails_on_the_budget_while_read(call, tmp_path):
    with pytest.raises(RuntimeError, match=BUDGET):
        call(write(tmp_path, "a.docx", tiny_paragraphs()))


def test_odf_content_inflating_past_the_budget_fails_before_it_is_walked(tmp_path):
    # 300 MB of tiny paragraphs in a package of a few hundred kilobytes: held whole, then walked,
    # such a content.xml would take gigabytes; it is refused as it inflates past the budget.
    path = write(tmp_path, "a.odt", text_document_of_tiny_paragraphs(170))
    for call in (pb.odf_to_markdown, pb.chunk_odf):
        with pytest.raises(RuntimeError, match=BUDGET):
            call(path)


def test_large_ordinary_documents_pass(tmp_path):
    # 4 MB of prose: the budget scales with the input (64 times it, 256 MiB at least).
    text = "\n\n".join(f"Paragraph {i} says something of its own, at some length." * 3 for i in range(25000))
    path = write(tmp_path, "a.txt", text)
    windows = pb.chunk_txt_sliding_window(path, 3, 1)["chunks"]
    assert len(windows) == 12500 and sum(len(c["content"]) for c in windows) > 1.4 * len(text)
    assert pb.get_chunks_from_bytes(text.encode(), "a.md", "sliding_window", 50, 10, 3, 15)["chunks"]
    rows = b"name,value\n" + b"".join(b"item %d,%d\n" % (i, i) for i in range(200_000))
    assert len(_native.chunk_csv_from_bytes(rows, "row", 1, 3, 1, True)["chunks"]) == 200_000
    # 100,000 paragraphs of a Word document, chunked and converted whole.
    word = write(tmp_path, "c.docx", make_docx("".join(para(f"Paragraph {i} of a long report.") for i in range(100_000))))
    assert len(pb.chunk_docx(word)["chunks"]) == 100_000
    assert pb.docx_to_markdown(word).count("long report") == 100_000
    book = write(tmp_path, "b.epub", repeated_chapter("<p>" + "word " * 20_000 + "</p>", 100, 100))
    assert len(pb.epub_to_markdown(book)) > 100 * 100_000


def filled(package, part, unit, hundred_thousands):
    """The package with the "@" of `part` replaced by `unit` 100,000 times `hundred_thousands` times."""
    return repeated_parts.filled(package, part, unit, 100_000 * hundred_thousands)


def text_document_of_tiny_paragraphs(hundred_thousands):
    """A text document of that many hundred thousand paragraphs of one letter."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.text")
        z.writestr("content.xml", '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:'
                   'office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>'
                   "@</office:text></office:body></office:document-content>")
    return filled(out.getvalue(), "content.xml", b"<text:p>a</text:p>", hundred_thousands)


def book_of_tiny_paragraphs(hundred_thousands):
    """A book of one chapter of that many hundred thousand paragraphs of one letter."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/epub+zip")
        z.writestr("META-INF/container.xml", CONTAINER)
        z.writestr("OEBPS/content.opf", eb.opf([("c1", "ch1.xhtml", "application/xhtml+xml")], ["c1"]))
        z.writestr("OEBPS/ch1.xhtml", "<html><body>@</body></html>")
    return filled(out.getvalue(), "OEBPS/ch1.xhtml", b"<p>a</p>", hundred_thousands)


@functools.lru_cache(maxsize=None)
def book_of_a_huge_chapter():
    # 290 MB of tiny paragraphs in one chapter of a package of a few hundred kilobytes: read whole
    # and chunked, it would take gigabytes; the chapter is refused as it inflates past the budget.
    return book_of_tiny_paragraphs(363)


@pytest.mark.parametrize("call", [
    lambda p: pb.chunk_epub(p),
    lambda p: list(pb.stream_epub_chunks(p, "default", 3, 1, 3, 15)),
    lambda p: pb.chunk_epub_sliding_window(p, 3, 1),
    lambda p: pb.epub_to_markdown(p),
    lambda p: _native.get_chunks_from_bytes(book_of_a_huge_chapter(), p, "default", 3, 1, 3, 15),
], ids=["default", "stream", "windows", "Markdown", "bytes"])
def test_a_chapter_inflating_past_the_budget_fails_as_it_is_read(call, tmp_path):
    with pytest.raises(RuntimeError, match=BUDGET):
        call(write(tmp_path, "a.epub", book_of_a_huge_chapter()))


@functools.lru_cache(maxsize=None)
def huge_cells():
    """Workbooks whose one cell's text is 280 MB of one letter."""
    def one_cell(sheet="", shared=None):
        return filled(pkg.xlsx([("S", pkg.sheet_xml(sheet))], shared=shared),
                      "xl/sharedStrings.xml" if shared else "xl/worksheets/sheet1.xml", b"a" * 10, 280)

    inline = '<row r="1"><c r="A1" t="inlineStr"><is><t>@</t></is></c></row>'
    return {
        "shared string": (one_cell('<row r="1"><c r="A1" t="s"><v>0</v></c></row>',
                                   shared='<sst %s count="1"><si><t>@</t></si></sst>' % pkg.NS),
                          "xl/sharedStrings.xml"),
        "inline string": (one_cell(inline), "xl/worksheets/sheet1.xml"),
        # A comment sends the sheet to the general reader, which holds a text run whole.
        "inline string read by the general reader": (one_cell("<!-- x -->" + inline), "xl/worksheets/sheet1.xml"),
    }


@pytest.mark.parametrize("kind", ["shared string", "inline string", "inline string read by the general reader"])
def test_a_cell_inflating_past_the_budget_fails_as_it_is_read(kind, tmp_path):
    data, part = huge_cells()[kind]
    assert len(data) < (2 << 20)
    expected = r"^Failed to read sheet 'S': Xlsx error: %s: Output would exceed the budget of 268435456 bytes$" % part
    path = write(tmp_path, "a.xlsx", data)
    for call in (lambda: _native.chunk_xlsx_row(path, 50, True, [], True), lambda: pb.xlsx_to_markdown(path),
                 lambda: _native.get_chunks_from_bytes(data, "a.xlsx", "default", 3, 1, 3, 15)):
        with pytest.raises(RuntimeError, match=expected):
            call()


@functools.lru_cache(maxsize=None)
def tiny_paragraph_packages():
    """600,000 one-letter paragraphs, a few megabytes of markup in a package of tens of kilobytes:
    each paragraph is a block of its own, and the blocks pass the budget of the package's size."""
    return {"a.epub": book_of_tiny_paragraphs(6), "a.odt": text_document_of_tiny_paragraphs(6)}


@pytest.mark.parametrize("name,call", [
    ("a.epub", lambda p: pb.chunk_epub(p)),
    ("a.epub", lambda p: list(pb.stream_epub_chunks(p, "default", 3, 1, 3, 15))),
    ("a.epub", lambda p: pb.chunk_epub_sliding_window(p, 3, 1)),
    ("a.epub", lambda p: pb.epub_to_markdown(p)),
    ("a.epub", lambda p: _native.get_chunks_from_bytes(tiny_paragraph_packages()["a.epub"], p, "semantic", 3, 1, 3,
                                                       15)),
    ("a.odt", lambda p: pb.chunk_odf(p)),
    ("a.odt", lambda p: pb.odf_to_markdown(p)),
    ("a.odt", lambda p: _native.get_chunks_from_bytes(tiny_paragraph_packages()["a.odt"], p, "default", 3, 1, 3, 15)),
], ids=["book", "book stream", "book windows", "book Markdown", "book bytes, semantic", "text document",
        "text document Markdown", "text document bytes"])
def test_a_part_of_tiny_paragraphs_fails_on_the_budget_while_scanned(name, call, tmp_path):
    with pytest.raises(RuntimeError, match=BUDGET):
        call(write(tmp_path, name, tiny_paragraph_packages()[name]))


def ods_with_a_huge_cell():
    """One cell whose text is 280 MB of one letter, in a package of a few hundred kilobytes."""
    return filled(pkg.ods('<table:table table:name="S"><table:table-row><table:table-cell><text:p>@</text:p>'
                          "</table:table-cell></table:table-row></table:table>"), "content.xml", b"a" * 10, 280)


def xlsb_with_huge_text(shared):
    """Two strings of 46 million CJK letters: 184 MB as stored in the part, 276 MB of text once read."""
    text = "\u4e00" * 46_000_000
    if shared:
        cells = [(0, 0, "isst", 0), (0, 1, "isst", 1)]
        return xb.xlsb([("S", xb.sheet_bin(cells))], strings=[text, text])
    return xb.xlsb([("S", xb.sheet_bin([(0, 0, "st", text), (0, 1, "st", text)]))])


@pytest.mark.parametrize("kind,make,part", [
    ("a.ods", ods_with_a_huge_cell, "Ods error: table 'S'"),
    ("a.xlsb", lambda: xlsb_with_huge_text(False), "Xlsb error: xl/worksheets/sheet1.bin"),
    ("a.xlsb", lambda: xlsb_with_huge_text(True), "Xlsb error: xl/sharedStrings.bin"),
], ids=["ods cell", "xlsb own strings", "xlsb shared strings"])
def test_a_sheets_text_past_the_budget_fails_as_it_is_read(kind, make, part, tmp_path):
    data = make()
    assert len(data) < (2 << 20)
    expected = r"^Failed to read sheet 'S': %s: Output would exceed the budget of 268435456 bytes$" % part
    path = write(tmp_path, kind, data)
    for call in (lambda: _native.chunk_xlsx_row(path, 50, True, [], True), lambda: pb.xlsx_to_markdown(path),
                 lambda: _native.get_chunks_from_bytes(data, kind, "default", 3, 1, 3, 15)):
        with pytest.raises(RuntimeError, match=expected):
            call()


PEAK_CHILD = """
import sys
from py_brevora import _native

def kib(field):
    return int(next(l for l in open("/proc/self/status") if l.startswith(field)).split()[1])

data = open(sys.argv[1], "rb").read()
open("/proc/self/clear_refs", "w").write("5")  # the peak starts again from here
start = kib("VmRSS:")
try:
    _native.get_markdown_from_bytes(data, sys.argv[1])
except RuntimeError:
    pass
print(kib("VmHWM:") - start)
"""


def peak_kib(path):
    """How far a Markdown call on the file raises the peak resident memory of a fresh process, in
    KiB."""
    run = subprocess.run([sys.executable, "-c", PEAK_CHILD, path], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr[-2000:]
    return int(run.stdout.split()[-1])


# Blanks between the elements of a part are not output: they cost nothing of the budget, and are
# not held while read. 200 MiB of them in a package of 200 KB.
def blank_filled(kind):
    blanks = b" " * 1024
    if kind == "a.docx":
        return filled(make_docx(para("Hello") + "@" + para("World")), "word/document.xml", blanks, 2)
    rows = '<row r="1"><c r="A1" t="inlineStr"><is><t>Hello</t></is></c></row>@' \
           '<row r="2"><c r="A2" t="inlineStr"><is><t>World</t></is></c></row>'
    head = "<!-- x -->" if kind == "general reader.xlsx" else ""  # a comment sends it to the general reader
    return filled(pkg.xlsx([("S", head + pkg.sheet_xml(rows))]), "xl/worksheets/sheet1.xml", blanks, 2)


@pytest.mark.parametrize("kind", ["a.docx", "a.xlsx", "general reader.xlsx"])
def test_blanks_between_elements_are_neither_counted_nor_held(kind, tmp_path):
    data = blank_filled(kind)
    assert len(data) < (1 << 20)
    path = write(tmp_path, kind, data)
    markdown = _native.get_markdown_from_bytes(data, kind)
    assert "Hello" in markdown and "World" in markdown and len(markdown) < 200, markdown[:300]
    text = "".join(c["content"] for c in _native.get_chunks_from_bytes(data, kind, "default", 3, 1, 3, 15)["chunks"])
    assert "Hello" in text and "World" in text and len(text) < 200, text[:300]
    if kind == "a.docx":
        assert [c["content"] for c in pb.chunk_docx(path)["chunks"]] == ["Hello World"]
        assert pb.docx_to_markdown(path) == "Hello\n\nWorld"
    assert peak_kib(path) < 64 << 10  # a run of blanks held whole took 200 MB and more


def test_a_sheet_declaring_more_than_the_decompression_budget_is_refused_before_it_is_read(tmp_path):
    # 1.1 GiB of blanks between two rows, in a package of about a megabyte: the sheet is refused
    # on its recorded size, not inflated up to the budget first.
    rows = '<row r="1"><c r="A1"><v>1</v></c></row>@<row r="2"><c r="A2"><v>2</v></c></row>'
    data = filled(pkg.xlsx([("S", pkg.sheet_xml(rows))]), "xl/worksheets/sheet1.xml", b" " * 1024, 11)
    assert len(data) < (2 << 20)
    path = write(tmp_path, "a.xlsx", data)
    expected = (r"^Failed to read sheet 'S': Xlsx error: xl/worksheets/sheet1.xml: "
                r"decompression budget of 1073741824 bytes exceeded$")
    for call in (lambda: _native.chunk_xlsx_row(path, 50, True, [], True), lambda: pb.xlsx_to_markdown(path),
                 lambda: _native.get_chunks_from_bytes(data, "a.xlsx", "default", 3, 1, 3, 15)):
        with pytest.raises(RuntimeError, match=expected):
            call()
    assert peak_kib(path) < 64 << 10  # inflated up to the budget, the blanks were held to 400 MB

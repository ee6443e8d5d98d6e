"""Tables of one wide row over many narrow ones: every narrow row is padded to the wide one, and a
Word table's row pieces each repeat the header, so a small input asks for gigabytes. The call fails
with the budget error instead."""
import pytest

import py_brevora as pb
from py_brevora import _native

from support import epub_builder as eb
from support.docx_package import make_docx, para
from test_output_budget import CONTAINER, write

BUDGET = r"^Output would exceed the budget of 268435456 bytes$"


def cell(text, props=""):
    return f"<w:tc><w:tcPr>{props}</w:tcPr>{para(text)}</w:tc>"


def wide_word_table(columns, rows):
    grid = "<w:tblGrid>" + "<w:gridCol/>" * columns + "</w:tblGrid>"
    header = "<w:tr>" + "".join(cell(f"h{c}") for c in range(columns)) + "</w:tr>"
    return "<w:tbl>" + grid + header + f"<w:tr>{cell('x')}</w:tr>" * rows + "</w:tbl>"


WORD_BOMB = make_docx(wide_word_table(1000, 25_000))


@pytest.mark.parametrize("call", [
    lambda: _native.get_chunks_from_bytes(WORD_BOMB, "a.docx", "structural", 0, 0, 3, 15),
    lambda: _native.get_chunks_with_images_from_bytes(WORD_BOMB, "a.docx", "structural", 0, 0, 3, 15),
], ids=["chunks", "chunks with pictures"])
def test_word_table_row_pieces_fail_on_the_budget(call):
    with pytest.raises(RuntimeError, match=BUDGET):
        call()


HTML_BOMB = ("<table><tr>" + "".join(f"<td>h{c}</td>" for c in range(2000)) + "</tr>" +
             "<tr><td>x</td></tr>" * 50_000 + "</table>")


@pytest.mark.parametrize("call", [
    lambda d: pb.html_to_markdown(write(d, "a.html", HTML_BOMB)),
    lambda d: pb.html_to_markdown_with_images(write(d, "a.html", HTML_BOMB)),
    lambda d: _native.get_markdown_from_bytes(HTML_BOMB.encode(), "x.html"),
    lambda d: pb.epub_to_markdown(write(d, "a.epub", eb.package([
        ("META-INF/container.xml", CONTAINER),
        ("OEBPS/content.opf", eb.opf([("c1", "ch1.xhtml", "application/xhtml+xml")], ["c1"])),
        ("OEBPS/ch1.xhtml", eb.chapter(HTML_BOMB))]))),
], ids=["path", "path with pictures", "bytes", "book"])
def test_html_markdown_of_a_padded_table_fails_on_the_budget(call, tmp_path):
    with pytest.raises(RuntimeError, match=BUDGET):
        call(tmp_path)


def test_ordinary_tables_read_as_before():
    html = "<table>" + "".join("<tr>" + "".join(f"<td>r{r}c{c}</td>" for c in range(10)) + "</tr>"
                               for r in range(50)) + "</table>"
    md = _native.get_markdown_from_bytes(html.encode(), "x.html")
    lines = md.splitlines()
    assert len(lines) == 51 and lines[0].startswith("| r0c0 | r0c1 |") and lines[1] == "|" + " --- |" * 10
    rows = "".join(f"<w:tr>{cell(f'r{r}a')}{cell(f'r{r}b')}</w:tr>" for r in range(3000))
    docx = make_docx("<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>" + rows + "</w:tbl>")
    chunks = _native.get_chunks_from_bytes(docx, "a.docx", "structural", 0, 0, 3, 15)["chunks"]
    texts = [c["content"] for c in chunks]
    assert len(texts) > 1 and all(t.startswith("| r0a | r0b |\n| --- | --- |") for t in texts)
    assert sum(t.count("a |") for t in texts) == 3000 + len(texts) - 1

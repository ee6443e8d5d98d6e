"""A caller of one function of each family, checked by mypy --strict against the package's stubs."""

from typing import TYPE_CHECKING, Iterator

import py_brevora

if TYPE_CHECKING:  # names of the stubs only, not of the module
    from py_brevora._native import Chunk, ChunkResult, MdMode


def contents(chunks: "list[Chunk]") -> list[str]:
    return [c["content"] + c["content_type"] for c in chunks if c["metadata"].get("chunk_index") != 0]


result: "ChunkResult" = py_brevora.chunk_txt("notes.txt")
elapsed: float = result["native_ms"]
texts = contents(result["chunks"])
sentences = py_brevora.chunk_md_sentence("notes.md", sentences_per_chunk=4)
windows = py_brevora.chunk_html_sliding_window("page.html", 5, 2)
modes: "list[MdMode]" = ["section", "sliding_window"]
by_mode = [py_brevora.chunk_md_semantic("notes.md")] + [
    py_brevora.get_chunks_from_bytes(b"# Title\n", "notes.md", m, 3, 1, 3, 15) for m in modes]

stream: py_brevora.DocxStructuralIterator = py_brevora.chunk_docx_structural_stream("report.docx")
first: "Chunk" = next(stream)
pages: "Iterator[Chunk]" = py_brevora.stream_pdf_chunks("paper.pdf", "default", 3, 1, 3, 15)
rows: py_brevora.XlsxStreamIterator = py_brevora.stream_xlsx_chunks(
    "book.xlsx", "row", 100, 3, 1, True, ["Sales"], True, 2000)

markdown: str = py_brevora.doc_to_markdown("letter.doc")
text, pictures = py_brevora.pptx_to_markdown_with_images("deck.pptx")
names = [name for name, data in pictures if data.startswith(b"\x89PNG")]
chunks, images = py_brevora.chunk_eml_with_images("mail.eml", "default", 1, 3, 1, 3, 15, 2000)
more = contents(chunks) + [name for name, _ in images]

table: "ChunkResult" = py_brevora.chunk_csv("data.csv", "row", 20, 3, 1, True, delimiter=None)
sheets = py_brevora.chunk_xlsx_row("book.xlsx", 50, True, [], True)
raw: "ChunkResult" = py_brevora.get_chunks_from_bytes(b"# Title\n", "notes.md", "default", 3, 1, 3, 15)
as_text: str = py_brevora.get_markdown_from_bytes(b"<p>x</p>", "page.html")
csv_text: str = py_brevora.csv_to_markdown_from_bytes(b"a,b\n1,2\n", delimiter=44, encoding="auto")

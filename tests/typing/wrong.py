"""Calls the stubs must refuse: each line below is an error for mypy and pyright."""

import py_brevora

py_brevora.chunk_txt(42)
py_brevora.chunk_md_sentence("notes.md", "4")
py_brevora.get_chunks_from_bytes("not bytes", "notes.md", "default", 3, 1, 3, 15)
py_brevora.chunk_csv("data.csv", "row", 20, 3, 1, True, delimiter="tab")
length: int = py_brevora.pdf_to_markdown("paper.pdf")
name: str = py_brevora.chunk_html("page.html")["chunks"][0]["metadata"]
py_brevora.chunk_docx(file="report.docx")
py_brevora.stream_txt_chunks("notes.txt", "defualt", 3, 1, 3, 15)

"""Run by tools/build_wheel.py with an installed wheel, the system copies of its bundled libraries
masked: every format family is chunked and converted from committed documents, through the path
functions and the bytes functions, and legacy text encodings go through ICU's converters.

    python -I tools/wheel_smoke.py <repository root>
"""

import os
import sys
from pathlib import Path

import py_brevora

ROOT = Path(sys.argv[1])

# Committed documents, found by name among the test fixtures and the examples.
DOCUMENTS = {
    "text": ["sample.txt", "book.md", "basic.html", "basic.rtf", "python_headers.jsonl",
             "statsmodels_longley.csv", "v4_outputs.ipynb"],
    "word": ["report_lo.docx", "report_lo.doc", "writer.odt"],
    "slides": ["rich.pptx", "lo_deck.ppt", "impress.odp"],
    "sheets": ["kinds.xlsx", "kinds.xls", "kinds.ods"],
    "pdf": ["report.pdf", "pictures.pdf"],
    "books": ["pandoc3.epub"],
    "mail": ["pictures.eml", "three.mbox", "note.msg"],
}


def find(name):
    for base in ("tests/fixtures", "examples"):
        found = sorted((ROOT / base).rglob(name))
        if found:
            return found[0]
    raise SystemExit(f"wheel_smoke: {name} not found")


def check_loaded_libraries():
    native = Path(py_brevora._native.__file__).resolve()
    libs_dir = native.parent.parent / "py_brevora.libs"
    assert "site-packages" in str(native), native
    bundled = {p.name for p in libs_dir.iterdir()}
    loaded = set()
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if ".so" in path:
                loaded.add(path)
    from_wheel = {p for p in loaded if p.startswith(str(libs_dir))}
    assert {Path(p).name for p in from_wheel} == bundled, sorted(bundled - {Path(p).name for p in from_wheel})
    return len(bundled)


def check_documents():
    count = 0
    for family, names in DOCUMENTS.items():
        for name in names:
            path = find(name)
            data = path.read_bytes()
            result = py_brevora.get_chunks_from_bytes(data, name, "default", 3, 1, 3, 15)
            assert result["chunks"], (family, name)
            assert py_brevora.get_markdown_from_bytes(data, name).strip(), (family, name)
            chunks, pictures = py_brevora.get_chunks_with_images_from_bytes(data, name, "sliding_window", 3, 1, 3, 15)
            assert chunks, (family, name)
            count += 1
    # The path functions of each family, and a stream.
    assert py_brevora.chunk_pdf_structural(str(find("report.pdf")))["chunks"]
    text, pictures = py_brevora.pdf_to_markdown_with_images(str(find("pictures.pdf")))
    assert pictures and all(name in text for name, _ in pictures)
    assert py_brevora.chunk_docx_semantic(str(find("report_lo.docx")))["chunks"]
    assert list(py_brevora.chunk_doc_section_stream(str(find("report_lo.doc"))))
    assert "Slide" in py_brevora.pptx_to_markdown(str(find("rich.pptx")))
    assert py_brevora.chunk_xlsx_row(str(find("kinds.xlsx")), 5, True, [], True)["chunks"]
    assert list(py_brevora.stream_epub_chunks(str(find("pandoc3.epub")), "section", 3, 1, 3, 15))
    assert py_brevora.chunk_msg_with_images(str(find("note.msg")), "default", 1, 3, 1, 3, 15, 2000)[0]
    assert py_brevora.chunk_csv(str(find("statsmodels_longley.csv")), "row", 5, 3, 1, True)["chunks"]
    return count


def check_encodings():
    """Text in legacy encodings, decoded by the converters kept in the ICU data."""
    samples = {
        "Shift_JIS": "日本語の文書です。",
        "EUC-JP": "日本語の文書です。",
        "GBK": "中文文档。",
        "Big5": "中文文件。",
        "EUC-KR": "한국어 문서입니다.",
        "windows-1251": "Документ на русском.",
        "KOI8-R": "Документ на русском.",
        "ISO-8859-7": "Ελληνικό κείμενο.",
        "windows-1256": "نص عربي.",
    }
    for label, text in samples.items():
        page = f'<html><head><meta charset="{label}"></head><body><p>{text}</p></body></html>'
        data = page.encode(label.replace("windows-", "cp"))
        markdown = py_brevora.get_markdown_from_bytes(data, "page.html")
        assert text in markdown, (label, markdown)
    text = "日本語のメールです。"
    mail = b"Subject: x\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n" + text.encode("iso2022_jp")
    assert text in py_brevora.get_markdown_from_bytes(mail, "mail.eml")
    return len(samples) + 1


def main():
    libs = check_loaded_libraries()
    docs = check_documents()
    encodings = check_encodings()
    libs_after = check_loaded_libraries()
    print(f"wheel_smoke: Python {sys.version.split()[0]}: {docs} documents, {encodings} encodings, "
          f"{libs_after} bundled libraries loaded from the wheel (pid {os.getpid()})")
    assert libs == libs_after


if __name__ == "__main__":
    main()

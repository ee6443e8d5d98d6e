"""The whole module surface at once: every name in its registration order, every signature and
docstring, and every extension of the byte dispatcher through all four operations."""

import inspect
import os
import random
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from py_brevora import _native
from support.format_samples import format_of, sample_path

HERE = Path(__file__).resolve().parent

# The public names of each format the module has always had, in the order its start-up adds them,
# written out by hand on purpose: a renamed or dropped function fails here. A format added later is
# not listed: its own test pins its names.
PINNED_NAMES = {
    # Word (DOCX family)
    "docx": [
        "chunk_docx", "chunk_docx_section", "chunk_docx_semantic", "chunk_docx_sliding_window",
        "chunk_docx_sentence", "chunk_docx_page_aware",
        "chunk_docx_structural_stream", "chunk_docx_section_stream", "chunk_docx_semantic_stream",
        "chunk_docx_sliding_window_stream", "chunk_docx_sentence_stream", "chunk_docx_page_aware_stream",
        "DocxStructuralIterator", "DocxSectionIterator", "DocxSemanticIterator",
        "DocxSlidingWindowIterator", "DocxSentenceIterator", "DocxPageAwareIterator",
        "chunk_docx_structural_with_images", "chunk_docx_section_with_images",
        "chunk_docx_semantic_with_images", "chunk_docx_sliding_window_with_images",
        "chunk_docx_sentence_with_images", "chunk_docx_page_aware_with_images",
        "docx_to_markdown", "docx_to_markdown_with_images",
    ],
    # Word 97-2003
    "doc": [
        "chunk_doc", "chunk_doc_section", "chunk_doc_semantic", "chunk_doc_sliding_window",
        "chunk_doc_sentence", "chunk_doc_page_aware",
        "chunk_doc_structural_stream", "chunk_doc_section_stream", "chunk_doc_semantic_stream",
        "chunk_doc_sliding_window_stream", "chunk_doc_sentence_stream", "chunk_doc_page_aware_stream",
        "DocStructuralIterator", "DocSectionIterator", "DocSemanticIterator",
        "DocSlidingWindowIterator", "DocSentenceIterator", "DocPageAwareIterator",
        "chunk_doc_structural_with_images", "chunk_doc_section_with_images",
        "chunk_doc_semantic_with_images", "chunk_doc_sliding_window_with_images",
        "chunk_doc_sentence_with_images", "chunk_doc_page_aware_with_images",
        "doc_to_markdown", "doc_to_markdown_with_images",
    ],
    # CSV
    "csv": [
        "chunk_csv", "chunk_csv_sliding_window", "csv_to_markdown", "stream_csv_chunks",
    ],
    # HTML
    "html": [
        "chunk_html", "chunk_html_section", "chunk_html_semantic", "chunk_html_sentence",
        "chunk_html_page_aware", "chunk_html_sliding_window", "html_to_markdown", "stream_html_chunks",
        "chunk_html_with_images", "html_to_markdown_with_images", "chunk_html_structural",
    ],
    # Markdown
    "md": [
        "chunk_md", "chunk_md_section", "chunk_md_semantic", "chunk_md_sentence", "chunk_md_page_aware",
        "chunk_md_sliding_window", "md_to_markdown", "stream_md_chunks",
    ],
    # Outlook messages
    "msg": [
        "chunk_msg", "chunk_msg_section", "chunk_msg_semantic", "chunk_msg_sentence",
        "chunk_msg_page_aware", "chunk_msg_sliding_window", "msg_to_markdown", "stream_msg_chunks",
        "chunk_msg_with_images", "msg_to_markdown_with_images",
    ],
    # E-mail messages and mailboxes
    "eml": [
        "chunk_eml", "chunk_eml_section", "chunk_eml_semantic", "chunk_eml_sentence",
        "chunk_eml_page_aware", "chunk_eml_sliding_window", "eml_to_markdown", "stream_eml_chunks",
        "chunk_eml_with_images", "eml_to_markdown_with_images",
    ],
    # OpenDocument
    "odf": [
        "chunk_odf", "chunk_odf_section", "chunk_odf_semantic", "chunk_odf_sentence",
        "chunk_odf_page_aware", "chunk_odf_sliding_window", "odf_to_markdown", "stream_odf_chunks",
        "chunk_odf_with_images", "odf_to_markdown_with_images",
    ],
    # JSON
    "json": [
        "chunk_json", "chunk_json_section", "chunk_json_semantic", "chunk_json_sentence",
        "chunk_json_page_aware", "chunk_json_sliding_window", "json_to_markdown", "stream_json_chunks",
    ],
    # EPUB
    "epub": [
        "chunk_epub", "chunk_epub_section", "chunk_epub_semantic", "chunk_epub_sentence",
        "chunk_epub_page_aware", "chunk_epub_sliding_window", "epub_to_markdown", "stream_epub_chunks",
        "chunk_epub_with_images", "epub_to_markdown_with_images",
    ],
    # Notebooks
    "ipynb": [
        "chunk_ipynb", "chunk_ipynb_section", "chunk_ipynb_semantic", "chunk_ipynb_sentence",
        "chunk_ipynb_page_aware", "chunk_ipynb_sliding_window", "ipynb_to_markdown",
        "stream_ipynb_chunks", "chunk_ipynb_with_images", "ipynb_to_markdown_with_images",
    ],
    # RTF
    "rtf": [
        "chunk_rtf", "chunk_rtf_section", "chunk_rtf_semantic", "chunk_rtf_sentence",
        "chunk_rtf_page_aware", "chunk_rtf_sliding_window", "rtf_to_markdown", "stream_rtf_chunks",
    ],
    # PDF
    "pdf": [
        "chunk_pdf", "chunk_pdf_section", "chunk_pdf_semantic", "chunk_pdf_sentence",
        "chunk_pdf_page_aware", "chunk_pdf_sliding_window", "pdf_to_markdown", "stream_pdf_chunks",
        "chunk_pdf_with_images", "pdf_to_markdown_with_images", "chunk_pdf_fast",
        "chunk_pdf_structural",
    ],
    # PowerPoint 97-2003
    "ppt": [
        "chunk_ppt", "chunk_ppt_section", "chunk_ppt_semantic", "chunk_ppt_sliding_window",
        "chunk_ppt_sentence", "chunk_ppt_page_aware",
        "chunk_ppt_structural_stream", "chunk_ppt_section_stream", "chunk_ppt_semantic_stream",
        "chunk_ppt_sliding_window_stream", "chunk_ppt_sentence_stream", "chunk_ppt_page_aware_stream",
        "PptStructuralIterator", "PptSectionIterator", "PptSemanticIterator",
        "PptSlidingWindowIterator", "PptSentenceIterator", "PptPageAwareIterator",
        "chunk_ppt_structural_with_images", "chunk_ppt_section_with_images",
        "chunk_ppt_semantic_with_images", "chunk_ppt_sliding_window_with_images",
        "chunk_ppt_sentence_with_images", "chunk_ppt_page_aware_with_images",
        "ppt_to_markdown", "ppt_to_markdown_with_images",
    ],
    # PowerPoint (PPTX family)
    "pptx": [
        "chunk_pptx", "chunk_pptx_section", "chunk_pptx_semantic", "chunk_pptx_sliding_window",
        "chunk_pptx_sentence", "chunk_pptx_page_aware", "stream_pptx_chunks", "PptxStreamIterator",
        "chunk_pptx_structural_with_images", "chunk_pptx_section_with_images",
        "chunk_pptx_semantic_with_images", "chunk_pptx_sliding_window_with_images",
        "chunk_pptx_sentence_with_images", "chunk_pptx_page_aware_with_images",
        "pptx_to_markdown", "pptx_to_markdown_with_images", "chunk_pptx_structural",
        "chunk_pptx_with_images",
    ],
    # Plain text
    "txt": [
        "chunk_txt", "chunk_txt_section", "chunk_txt_semantic", "chunk_txt_sentence",
        "chunk_txt_page_aware", "chunk_txt_sliding_window", "txt_to_markdown", "stream_txt_chunks",
    ],
    # Spreadsheets
    "xlsx": [
        "chunk_xlsx_row", "chunk_xlsx_semantic", "chunk_xlsx_table", "chunk_xlsx_sheet",
        "chunk_xlsx_page_aware", "chunk_xlsx_sliding_window", "stream_xlsx_chunks",
        "chunk_xlsx_with_images", "xlsx_to_markdown", "xlsx_to_markdown_with_images",
        "XlsxStreamIterator",
    ],
}
# Then the bytes functions, which name no format.
BYTES_NAMES = [
    "get_chunks_from_bytes", "get_chunks_with_images_from_bytes", "get_markdown_from_bytes",
    "get_markdown_with_images_from_bytes", "chunk_csv_from_bytes", "csv_to_markdown_from_bytes",
]
NAMES = [n for names in PINNED_NAMES.values() for n in names] + BYTES_NAMES

MODES6 = "file_path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page"
MODES8 = ("file_path, mode, rows_per_chunk, window_size, overlap, sentences_per_chunk, "
          "paragraphs_per_page, max_chunk_chars")
XLSX9 = ("file_path, mode, rows_per_chunk, window_size, overlap, include_headers, sheet_names, "
         "skip_empty_rows, max_chunk_chars")
CSV_OPTS = 'delimiter=None, encoding="utf-8"'


def _mode_params(mode):
    return {
        "": "file_path", "section": "file_path", "semantic": "file_path",
        "structural": "file_path",
        "sentence": "file_path, sentences_per_chunk",
        "page_aware": "file_path, paragraphs_per_page",
        "sliding_window": "file_path, window_size, overlap",
    }[mode]


def _expected_signatures():
    sig = {}
    # The eight functions every text-family format offers.
    for f in ("html", "md", "msg", "eml", "odf", "json", "epub", "ipynb", "rtf", "pdf", "txt"):
        for mode in ("", "section", "semantic", "sentence", "page_aware", "sliding_window"):
            sig[f"chunk_{f}" + (f"_{mode}" if mode else "")] = _mode_params(mode)
        sig[f"{f}_to_markdown"] = "file_path"
        sig[f"stream_{f}_chunks"] = MODES6
    for f in ("msg", "eml", "odf", "epub", "ipynb"):
        sig[f"chunk_{f}_with_images"] = MODES8
        sig[f"{f}_to_markdown_with_images"] = "file_path"
    for f in ("html", "pdf"):
        sig[f"chunk_{f}_with_images"] = MODES6
        sig[f"{f}_to_markdown_with_images"] = "file_path"
    sig["chunk_html_structural"] = sig["chunk_pdf_fast"] = sig["chunk_pdf_structural"] = "file_path"
    # Word, Word 97-2003 and PowerPoint 97-2003: plain, stream and picture chunker per mode.
    for f in ("docx", "doc", "ppt"):
        for mode in ("", "section", "semantic", "sliding_window", "sentence", "page_aware"):
            sig[f"chunk_{f}" + (f"_{mode}" if mode else "")] = _mode_params(mode)
        for mode in ("structural", "section", "semantic", "sliding_window", "sentence", "page_aware"):
            sig[f"chunk_{f}_{mode}_stream"] = _mode_params(mode)
            sig[f"chunk_{f}_{mode}_with_images"] = _mode_params(mode)
        sig[f"{f}_to_markdown"] = sig[f"{f}_to_markdown_with_images"] = "file_path"
    for mode in ("", "section", "semantic", "sliding_window", "sentence", "page_aware"):
        sig["chunk_pptx" + (f"_{mode}" if mode else "")] = _mode_params(mode)
    for mode in ("structural", "section", "semantic", "sliding_window", "sentence", "page_aware"):
        sig[f"chunk_pptx_{mode}_with_images"] = _mode_params(mode)
    sig["stream_pptx_chunks"] = MODES6
    sig["pptx_to_markdown"] = sig["pptx_to_markdown_with_images"] = "file_path"
    sig["chunk_pptx_structural"] = sig["chunk_pptx_with_images"] = "file_path"
    sig["chunk_csv"] = sig["stream_csv_chunks"] = (
        f"file_path, mode, rows_per_chunk, window_size, overlap, include_headers, {CSV_OPTS}, "
        "skip_empty_rows=True")
    sig["chunk_csv_sliding_window"] = (
        f"file_path, window_size, overlap, include_headers, {CSV_OPTS}, skip_empty_rows=True")
    sig["csv_to_markdown"] = f"file_path, {CSV_OPTS}"
    rows = "file_path, rows_per_chunk, include_headers, sheet_names, skip_empty_rows"
    whole = "file_path, include_headers, sheet_names, skip_empty_rows, max_chunk_chars"
    sig.update({
        "chunk_xlsx_row": rows, "chunk_xlsx_semantic": rows,
        "chunk_xlsx_table": whole, "chunk_xlsx_sheet": whole, "chunk_xlsx_page_aware": whole,
        "chunk_xlsx_sliding_window":
            "file_path, window_size, overlap, include_headers, sheet_names, skip_empty_rows",
        "stream_xlsx_chunks": XLSX9, "chunk_xlsx_with_images": XLSX9,
        "xlsx_to_markdown": "file_path", "xlsx_to_markdown_with_images": "file_path",
    })
    bytes7 = "data, filename, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page"
    sig.update({
        "get_chunks_from_bytes": bytes7, "get_chunks_with_images_from_bytes": bytes7,
        "get_markdown_from_bytes": "data, filename",
        "get_markdown_with_images_from_bytes": "data, filename",
        "chunk_csv_from_bytes":
            f"data, mode, rows_per_chunk, window_size, overlap, include_headers, {CSV_OPTS}, "
            "skip_empty_rows=True",
        "csv_to_markdown_from_bytes": f"data, {CSV_OPTS}",
    })
    return sig


SIGNATURES = _expected_signatures()

# Functions whose docstring opens with a sentence of its own, and what it must say.
DOC_EXTRAS = {
    "chunk_html_structural": '"structural"',
    "chunk_pdf_fast": "The `default` mode: per-page heading ranking, no document-wide pass.",
    "chunk_pdf_structural": "The `structural` mode: heading levels ranked across the whole document.",
    "chunk_pptx_structural": "chunk_pptx",
    "chunk_pptx_with_images": "chunk_pptx_structural_with_images",
    "get_chunks_from_bytes": "bytes",
    "get_chunks_with_images_from_bytes": "bytes",
    "get_markdown_from_bytes": "bytes",
    "get_markdown_with_images_from_bytes": "bytes",
    "chunk_csv_from_bytes": "bytes",
    "csv_to_markdown_from_bytes": "bytes",
}

def _blocks():
    """__all__ cut into the formats' blocks, in the format table's order, then the bytes functions:
    [(format name or None, names)]. A format not pinned here takes the names up to the next block."""
    names, at, blocks = list(_native.__all__), 0, []
    starts = [PINNED_NAMES[f["name"]][0] for f in _native.__formats__ if f["name"] in PINNED_NAMES]
    starts.append(BYTES_NAMES[0])
    for f in _native.__formats__:
        if f["name"] in PINNED_NAMES:
            size = len(PINNED_NAMES[f["name"]])
        else:
            size = next((i for i, n in enumerate(names[at:]) if n in starts), len(names) - at)
        blocks.append((f["name"], names[at:at + size]))
        at += size
    blocks.append((None, names[at:]))
    return blocks


def test_all_holds_every_name_in_registration_order():
    assert len(set(NAMES)) == len(NAMES)
    assert NAMES[0] == "chunk_docx" and NAMES[12] == "DocxStructuralIterator"
    assert NAMES[-1] == "csv_to_markdown_from_bytes"
    for name, block in _blocks():
        if name is None:
            assert block == BYTES_NAMES
        elif name in PINNED_NAMES:
            assert block == PINNED_NAMES[name], name
        else:
            # A newer format's functions name it, and its classes start with its name.
            assert block and all(n.lower().startswith(name) or format_of(n) == name for n in block), (name, block)
    assert set(PINNED_NAMES) <= {f["name"] for f in _native.__formats__}


def test_module_attributes_are_the_names_and_the_dunders():
    own = {n for n in vars(_native) if not (n.startswith("__") and n.endswith("__"))}
    assert own == set(_native.__all__) and set(NAMES) <= own
    assert not hasattr(_native, "ChunkStreamIterator")
    assert _native.__doc__ in (None, "")
    classes = [n for n in own if isinstance(getattr(_native, n), type)]
    functions = [n for n in own if type(getattr(_native, n)).__name__ == "builtin_function_or_method"]
    assert len(classes) + len(functions) == len(own)
    assert all(n[0].isupper() for n in classes) and not any(n[0].isupper() for n in functions)
    assert set(SIGNATURES) == set(functions) & set(NAMES)


@pytest.mark.parametrize("name", [n for n in NAMES if n[0].isupper()])
def test_classes_refuse_construction(name):
    cls = getattr(_native, name)
    assert cls.__name__ == name
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_signature_and_docstring(name):
    fn = getattr(_native, name)
    params = SIGNATURES[name]
    assert fn.__text_signature__ == f"({params})"
    assert str(inspect.signature(fn)) == f"({params})".replace('"', "'")
    for p in inspect.signature(fn).parameters.values():
        assert p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
    # Python keeps the part after "--" as the docstring: every function documents itself.
    assert fn.__doc__
    if name in DOC_EXTRAS:
        assert DOC_EXTRAS[name].lower() in fn.__doc__.lower()
    assert fn.__self__ is _native


# ---------------------------------------------------------------------------------------------
# Byte routes

def _read(rel):
    return (HERE / rel).read_bytes()


def _json():
    return b'[{"name": "Ada", "year": 1843}, {"name": "Grace", "year": 1952}]'


def _jsonl():
    return b'{"name": "Ada"}\n{"name": "Grace"}\n'


def _ipynb():
    return _read("fixtures/ipynb/v4_outputs.ipynb")


def _xlsb():
    from support import xlsb_writer as xb

    return xb.xlsb([("Sheet1", xb.sheet_bin([(0, 0, "st", "name"), (1, 0, "st", "Ada")]))])


# A small valid document per extension: the formats' own committed fixtures.
DOCUMENTS = {
    "md": lambda: b"# Title\n\nSome text here.\n",
    "txt": lambda: b"Title\n\nSome text here.\n",
    "htm": lambda: _read("fixtures/rtf/basic.html"),
    "html": lambda: _read("fixtures/rtf/basic.html"),
    "rtf": lambda: _read("fixtures/rtf/basic.rtf"),
    "pdf": lambda: _read("fixtures/pdf/letter.pdf"),
    "docx": lambda: _read("fixtures/docx/basic.docx"),
    "docm": lambda: _read("fixtures/docx/travel_lo.docm"),
    "dotx": lambda: _read("fixtures/docx/travel_lo.dotx"),
    "dotm": lambda: _read("fixtures/docx/travel_lo.docm"),
    "pptx": lambda: _read("fixtures/pptx/basic.pptx"),
    "potx": lambda: _read("fixtures/pptx/basic.pptx"),
    "potm": lambda: _read("fixtures/pptx/basic.pptx"),
    "ppsx": lambda: _read("fixtures/pptx/basic.pptx"),
    "ppsm": lambda: _read("fixtures/pptx/basic.pptx"),
    "doc": lambda: _read("fixtures/doc/plain_lo.doc"),
    "ppt": lambda: _read("fixtures/ppt/lo_deck.ppt"),
    "xlsx": lambda: _read("fixtures/xlsx/two_sheets.xlsx"),
    "xlsm": lambda: _read("fixtures/xlsx/two_sheets.xlsm"),
    "xltx": lambda: _read("fixtures/xlsx/two_sheets.xltx"),
    "xltm": lambda: _read("fixtures/xlsx/two_sheets.xltm"),
    "xlsb": _xlsb,
    "xls": lambda: _read("fixtures/xlsx/two_sheets.xls"),
    "ods": lambda: _read("fixtures/xlsx/two_sheets.ods"),
    "csv": lambda: b"name,year\nAda,1843\nGrace,1952\n",
    "tsv": lambda: b"name\tyear\nAda\t1843\nGrace\t1952\n",
    "json": _json,
    "jsonl": _jsonl,
    "ndjson": _jsonl,
    "ipynb": _ipynb,
    "eml": lambda: _read("fixtures/eml/plain.eml"),
    "mbox": lambda: _read("fixtures/eml/three.mbox"),
    "msg": lambda: _read("fixtures/msg/note.msg"),
    "epub": lambda: _read("fixtures/epub/pandoc3.epub"),
    "odt": lambda: _read("fixtures/odf/writer.odt"),
    "odp": lambda: _read("fixtures/odf/impress.odp"),
}
# Every extension the module's format table claims; one without a document above is read from its
# format's committed sample.
EXTENSIONS = [e for f in _native.__formats__ for e in f["extensions"]]


def _document(ext):
    if ext in DOCUMENTS:
        return DOCUMENTS[ext]()
    return sample_path(next(f["name"] for f in _native.__formats__ if ext in f["extensions"])).read_bytes()

# Formats without pictures answer the picture operations with the plain result and no pictures.
PLAIN_PICTURE_ROUTES = {"md", "txt", "rtf", "csv", "tsv", "json", "jsonl", "ndjson"}


def test_route_table_covers_every_extension():
    # Every extension the module's format table claims has a document, and no other is listed.
    assert len(EXTENSIONS) == len(set(EXTENSIONS))
    assert set(DOCUMENTS) <= set(EXTENSIONS)
    for ext in EXTENSIONS:
        assert _document(ext)


@pytest.mark.parametrize("fmt", _native.__formats__, ids=lambda f: f["name"])
def test_every_mode_the_format_table_names_is_taken(fmt):
    # The modes the module says a format offers are those its byte route accepts.
    table = [m["name"] for m in _native.__modes__]
    assert fmt["modes"] and "default" in fmt["modes"] and len(set(fmt["modes"])) == len(fmt["modes"])
    assert [m for m in table if m in fmt["modes"]] == list(fmt["modes"])
    ext = fmt["extensions"][0]
    data = _document(ext)
    for mode in fmt["modes"]:
        _native.get_chunks_from_bytes(data, f"sample.{ext}", mode, 3, 1, 3, 15)


def test_a_function_fixed_in_a_mode_takes_the_mode_tables_own_parameters():
    own = {m["name"]: list(m["parameters"]) for m in _native.__modes__}
    assert own["sliding_window"] == ["window_size", "overlap"] and own["section"] == []
    checked = 0
    for f in _native.__formats__:
        if f["family"] not in ("document", "paragraph"):
            continue
        for mode in f["modes"]:
            fn = getattr(_native, f"chunk_{f['name']}_{mode}", None)
            if fn is None:
                continue
            assert list(inspect.signature(fn).parameters)[1:] == own[mode], fn.__name__
            checked += 1
    assert checked


@pytest.mark.parametrize("ext", EXTENSIONS + [e.upper() for e in EXTENSIONS])
def test_every_extension_answers_all_four_byte_operations(ext):
    data = _document(ext.lower())
    name = f"sample.{ext}"
    result = _native.get_chunks_from_bytes(data, name, "default", 3, 1, 3, 15)
    assert list(result) == ["chunks", "native_ms"] and result["chunks"]
    chunks, pictures = _native.get_chunks_with_images_from_bytes(data, name, "default", 3, 1, 3, 15)
    assert chunks
    markdown = _native.get_markdown_from_bytes(data, name)
    assert isinstance(markdown, str) and markdown.strip()
    text, md_pictures = _native.get_markdown_with_images_from_bytes(data, name)
    assert isinstance(text, str)
    for pics in (pictures, md_pictures):
        assert all(isinstance(n, str) and isinstance(b, bytes) for n, b in pics)
    if ext.lower() in PLAIN_PICTURE_ROUTES:
        assert pictures == [] and md_pictures == []
        assert chunks == result["chunks"]
        assert text == markdown


@pytest.mark.parametrize(
    "name, chunk_message, markdown_message",
    [
        ("notes.xyz", "Unsupported file type '.xyz'", "get_markdown does not support '.xyz'"),
        ("README", "Unsupported file type '.'", "get_markdown does not support '.'"),
        ("archive.tar.gz", "Unsupported file type '.gz'", "get_markdown does not support '.gz'"),
    ],
)
def test_unknown_extensions_keep_their_messages(name, chunk_message, markdown_message):
    for call in (
        lambda: _native.get_chunks_from_bytes(b"x", name, "default", 3, 1, 3, 15),
        lambda: _native.get_chunks_with_images_from_bytes(b"x", name, "default", 3, 1, 3, 15),
    ):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == chunk_message
    for call in (
        lambda: _native.get_markdown_from_bytes(b"x", name),
        lambda: _native.get_markdown_with_images_from_bytes(b"x", name),
    ):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == markdown_message


# Random bytes under every extension run in a child process: whatever a reader makes of them, the
# process must survive and answer with a result or one of the mapped exceptions.
RANDOM_CHILD = textwrap.dedent(
    """
    import random, sys
    from py_brevora import _native
    rng = random.Random(20261213)
    blobs = [bytes(rng.randrange(256) for _ in range(1024)) for _ in range(3)]
    blobs.append(b"PK\\x03\\x04" + blobs[0][4:])
    blobs.append(bytes.fromhex("d0cf11e0a1b11ae1") + blobs[1][8:])
    for ext in sys.argv[1:]:
        for data in blobs:
            name = "random." + ext
            for call in (
                lambda: _native.get_chunks_from_bytes(data, name, "default", 3, 1, 3, 15),
                lambda: _native.get_chunks_with_images_from_bytes(data, name, "default", 3, 1, 3, 15),
                lambda: _native.get_markdown_from_bytes(data, name),
                lambda: _native.get_markdown_with_images_from_bytes(data, name),
            ):
                try:
                    call()
                except (ValueError, RuntimeError, OSError) as e:
                    assert not str(e).startswith("internal parser panic"), (ext, str(e))
    print(_native.get_markdown_from_bytes(b"still here", "ok.txt"))
    """
)


def test_random_bytes_under_every_extension_never_crash():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    proc = subprocess.run(
        [sys.executable, "-c", RANDOM_CHILD, *EXTENSIONS],
        env=env, capture_output=True, text=True, timeout=600,
    )
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert proc.stdout.strip().endswith("still here")

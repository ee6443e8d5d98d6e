"""Writes py_brevora/_native.pyi from the built module itself: every name of `__all__` in its
registration order, every function's parameters and defaults from its text signature, each format's
description and function family from the module's format table (`__formats__`), what each integer
argument must be from its argument rule table (`__arg_rules__`), with types, return types and the
rest of the documentation looked up here by parameter and function name. A name or
parameter this script does not know stops it, so the stub cannot fall silently behind the module.

It also writes bindings/src/iterator_doc.h, the iterator classes' runtime docstring, and
bindings/src/function_docs.h, every function's runtime docstring, from the texts the stub gives
them, so help() and the stub cannot differ. The module reads the second when it registers a
function, so a function added since the last run has no docstring until the script runs again (and
--check fails until then).

    PYTHONPATH=build-dev/python python3 tools/gen_stubs.py [--check]

--check writes nothing and exits 1 when a committed file differs from what would be written.
"""

import inspect
import re
import sys
import textwrap
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
STUB = ROOT / "py_brevora" / "_native.pyi"
ITERATOR_HEADER = ROOT / "bindings" / "src" / "iterator_doc.h"
FUNCTION_DOC_HEADER = ROOT / "bindings" / "src" / "function_docs.h"

# Every parameter name, with the type the module accepts for it.
PARAM_TYPES = {
    "file_path": "str",
    "data": "bytes",
    "filename": "str",
    "mode": "str",  # each function's own Literal, from mode_type()
    "window_size": "int",
    "overlap": "int",
    "sentences_per_chunk": "int",
    "paragraphs_per_page": "int",
    "rows_per_chunk": "int",
    "max_chunk_chars": "int",
    "include_headers": "bool",
    "skip_empty_rows": "bool",
    "sheet_names": "Sequence[str]",
    "delimiter": "int | None",
    "encoding": "str",
}

# The mode names each function accepts, as the stub's Literal aliases: {alias: names}, one per format
# of the module's format table with the modes it offers in the mode table's order, and for the byte
# dispatch every mode any format offers; set by generate().
MODE_LITERALS = {}


def mode_alias(fmt):
    """The Literal alias of a format's modes: "docx" -> "DocxMode"."""
    return fmt.capitalize() + "Mode"


def mode_literals(formats):
    """The Literal aliases from the format table: each format's own modes, so a mode of one format
    widens no other's functions, then the union the byte dispatch takes."""
    literals = {mode_alias(f["name"]): tuple(f["modes"]) for f in formats}
    literals["BytesMode"] = tuple(dict.fromkeys(m for f in formats for m in f["modes"]))
    return literals


# The module's format table by name: {"name", "family", "picture_args", "description"}; set by
# generate() from the module it reads.
FORMATS = {}


# The module's argument rules: {"checks", "parameter", "modes", "rule", "message", "kind"}; set by
# generate() from the module it reads.
ARG_RULES = []


def rule_note(param, rule=None):
    """What the rules require of `param`, as its message says it: "greater than 0"; None when no
    rule holds it."""
    for row in ARG_RULES:
        if row["parameter"] == param and rule in (None, row["rule"]):
            return row["message"][len(param + " must be "):]
    return None


def checked_sizes(rule):
    """The parameters some rule of kind `rule` holds."""
    return tuple(dict.fromkeys(row["parameter"] for row in ARG_RULES if row["rule"] == rule))


def family_of(fmt):
    return FORMATS[fmt]["family"] if fmt else None


def mode_type(name):
    """The bytes functions that pick the format by the file name take any format's modes."""
    fmt = format_of(name)
    return mode_alias(fmt) if fmt else "BytesMode"


def sizes_unused(fmt):
    """Whether the picture chunker takes the workbook's two extra sizes only to check them."""
    return fmt in FORMATS and FORMATS[fmt]["picture_args"] == "sheet" and FORMATS[fmt]["family"] == "document"

DOCUMENT_MODES = (
    'Modes: "default" (also "structural": headings, lists, tables and code blocks kept as units,\n'
    'prose gathered into paragraphs), "section" (grouped under headings), "semantic" (related\n'
    'paragraphs grouped), "sentence" (`sentences_per_chunk` sentences per chunk), "page_aware"\n'
    '(`paragraphs_per_page` paragraphs per page) and "sliding_window" (windows of `window_size`\n'
    'blocks, each sharing `overlap` blocks with the one before). Every integer is converted first,\n'
    "so a negative one raises OverflowError whatever the mode; only the chosen mode's integers are\n"
    "then checked."
)
PDF_MODES = DOCUMENT_MODES + (
    '\nIn a PDF, "default" ranks heading sizes page by page and "structural" across the whole\n'
    "document."
)
# What each mode makes, from the module's mode table (`__modes__`): {mode: sentence} for the
# document families ("" standing for "default", which is "structural") and for the workbooks; set by
# load_tables().
MODE_SENTENCES = {}
XLSX_MODE_SENTENCES = {}
# The modes the "Modes:" paragraphs above describe by kind of function; another mode a format
# offers is described after them by its own sentence.
DESCRIBED = {"document": ("default", "structural", "section", "semantic", "sentence", "page_aware", "sliding_window"),
             "workbook": ("default", "row", "sheet", "table", "semantic", "page_aware", "sliding_window"),
             "table": ("row", "default", "page_aware", "sliding_window")}


def mode_sentences(modes):
    """The sentences of the mode table: {name: 'the "name" mode: ...'} for the document families
    and {name: 'The "name" mode: ...'} for the workbooks (wrapped as the docstrings are)."""
    blocks = {m["name"]: f'the "{m["name"]}" mode: {m["blocks"]}' for m in modes if m["blocks"]}
    structural = next(m["blocks"] for m in modes if m["name"] == "structural")
    blocks[""] = f'the "default" mode: {structural}'
    rows = {m["name"]: textwrap.fill(f'The "{m["name"]}" mode: {m["rows"]}', 80) for m in modes if m["rows"]}
    return blocks, rows


def extra_modes(fmt, family):
    """Sentences for the modes of `fmt` that the family's "Modes:" paragraph does not describe; for
    the byte dispatch (fmt None) those of every format that no paragraph describes."""
    rows = [f for f in FORMATS.values() if fmt is None or f["name"] == fmt]
    described = DESCRIBED.get(family, DESCRIBED["document"]) if fmt else {m for d in DESCRIBED.values() for m in d}
    names = dict.fromkeys(m for f in rows for m in f["modes"] if m not in described)
    sentences = XLSX_MODE_SENTENCES if family == "workbook" else MODE_SENTENCES
    if fmt is None:
        sentences = {**XLSX_MODE_SENTENCES, **MODE_SENTENCES}
    return [textwrap.fill(sentences[m][0].upper() + sentences[m][1:] + ".", 96) for m in names]


XLSX_MODES = (
    'Modes: "row" (also "default": `rows_per_chunk` data rows per chunk), "sheet" (a sheet per\n'
    'chunk, cut past `max_chunk_chars` bytes), "table" (the sheet\'s tables, else blocks of filled\n'
    'rows), "semantic" (rows grouped by a column of repeated texts), "page_aware" (print areas,\n'
    'else the used range) and "sliding_window" (windows of `window_size` rows, each sharing\n'
    "`overlap` rows with the one before)."
)
BYTES_TABLES = (
    'CSV and TSV tables and workbooks read the mode arguments as rows: "default" is "row",\n'
    'rows_per_chunk is sentences_per_chunk (for workbooks 3 becomes 1; in "page_aware" CSV takes\n'
    "paragraphs_per_page), and every row of every sheet is read with its header."
)
CSV_MODES = (
    'Modes: "row", "default" and "page_aware" (groups of `rows_per_chunk` data rows) and\n'
    '"sliding_window" (windows of `window_size` rows, each sharing `overlap` rows with the one\n'
    "before)."
)

RESULT_DOC = ('A dict {"chunks": [chunk dicts], "native_ms": milliseconds of native work}; each chunk\n'
              'has "content", "content_type" and "metadata".')
PICTURES_DOC = ("A tuple (chunk dicts, pictures): the chunks, \"image\" chunks for the pictures among\n"
                "them, and the pictures as (name, bytes) pairs.")
MARKDOWN_DOC = "The document as one Markdown text."
MARKDOWN_PICTURES_DOC = ("A tuple (Markdown text, pictures): the text refers to the pictures by name;\n"
                         "the pictures are (name, bytes) pairs.")
STREAM_DOC = ("An iterator over the chunk dicts. An error is raised by the call, or, where chunks\n"
              "are made as the iteration goes, by the step that meets it.")

ITERATOR_DOC = "Iterates over chunk dicts; made by the stream functions, not constructed directly."

CHUNK_DOC = (
    'One chunk: its text, its kind and its metadata (keys differ by format and mode;\n'
    '"document_metadata" is shared by the chunks of one call).\n'
    "\n"
    "The kinds (content_type):\n"
    "\n"
    "- Documents (every format but workbooks and CSV): in the default and \"structural\" modes the\n"
    '  block\'s kind, "heading", "plain_paragraph", "short_disconnected_paragraph",\n'
    '  "long_single_paragraph", "bullet_list", "table" or "code_block" (Word packages also\n'
    '  "mixed_content" and "footnote_caption"); in the other modes the mode\'s name, "section",\n'
    '  "semantic", "sentence", "page_aware" or "sliding_window".\n'
    '- Workbooks: "row_document" (mode "row"), "row_window" ("sliding_window"), "sheet",\n'
    '  "table_region" ("table"), "semantic_group" ("semantic") and "sheet_region" ("page_aware").\n'
    '- CSV and TSV tables: "row_group" and "row_window" ("sliding_window").\n'
    '- Pictures, in the calls that return them: "image".'
)

# Functions whose docstring opens with a sentence of its own instead of the generated one: the
# aliases say what they are another name of, the bytes functions what picks the format.
LEADS = {
    "chunk_html_structural": '"structural" is another name of the default mode for HTML; this function has always been\n'
                             "offered on its own and stays so that the published surface does not change.",
    "chunk_pdf_fast": "The `default` mode: per-page heading ranking, no document-wide pass.",
    "chunk_pdf_structural": "The `structural` mode: heading levels ranked across the whole document.",
    "chunk_pptx_structural": "Alias of chunk_pptx.",
    "chunk_pptx_with_images": "Alias of chunk_pptx_structural_with_images.",
    "get_chunks_from_bytes": "Chunks a document given as bytes; the file name's extension picks the format.",
    "get_chunks_with_images_from_bytes": "Chunks a document given as bytes together with its pictures; the file name's\n"
                                         "extension picks the format.",
    "get_markdown_from_bytes": "Converts a document given as bytes to Markdown; the file name's extension picks the\n"
                               "format.",
    "get_markdown_with_images_from_bytes": "Converts a document given as bytes to Markdown together with its pictures; the\n"
                                           "file name's extension picks the format.",
    "chunk_csv_from_bytes": "Chunks CSV bytes by rows.",
    "csv_to_markdown_from_bytes": "Converts CSV bytes to one Markdown table.",
}

DOC_RE = re.compile(r"^(chunk|stream)_([a-z]+)(?:_(.*?))?(_stream|_chunks|_with_images|_from_bytes)?$")


def param_doc(name, fmt):
    rows = family_of(fmt) in ("workbook", "table")
    unit = "rows" if rows else "blocks"
    text = {
        "file_path": "path of the document; only a regular file is read (symlinks are followed)",
        "data": "the document's bytes",
        "filename": "a file name whose extension picks the format; some formats record it as the "
                    'chunks\' "source"',
        "mode": "the mode's name (see Modes)",
        "window_size": f"{unit} per window in mode \"sliding_window\"",
        "overlap": f"{unit} a window shares with the one before",
        "sentences_per_chunk": "sentences per chunk in mode \"sentence\"",
        "paragraphs_per_page": "paragraphs per page in mode \"page_aware\"",
        "rows_per_chunk": "data rows per chunk",
        "max_chunk_chars": "bytes past which a sheet or table chunk is cut",
        "include_headers": "True: rows as `name: value | name: value` pairs under the header; "
                           "False: bare cells",
        "sheet_names": "the sheets to read; empty: every sheet",
        "skip_empty_rows": "leave out rows without any value",
        "delimiter": "the byte between fields (9 for TAB, 59 for ';'); None: detected (comma, "
                     "TAB, semicolon or pipe)",
        "encoding": '"auto", "utf-8", "utf-8-bom", "latin-1" (read as windows-1252) or '
                    '"windows-1252"',
    }[name]
    note = rule_note(name)
    if note:
        text += f" ({note})"
    if sizes_unused(fmt) and name in ("rows_per_chunk", "max_chunk_chars"):
        text = "must be a non-negative integer; not used"
    return text


def raises_doc(name, params, fmt):
    """The Raises section: what each exception means for this function, and for a stream which
    errors come at the call and which at a step."""
    path = "file_path" in params
    dispatch = name.startswith("get_")
    unused = sizes_unused(fmt)
    value = []
    if dispatch:
        value.append("a file name whose extension no format reads")
    elif path and name != "csv_to_markdown":
        value.append("a path without the format's extension (tested before the file is read)")
    if "mode" in params:
        value.append("an unknown mode")
    if any(p in params for p in checked_sizes("positive") if not (unused and p in ("rows_per_chunk", "max_chunk_chars"))):
        value.append("a size of 0 where it is used")
    if any(p in params for p in checked_sizes("below_window")):
        value.append(f"an overlap not {rule_note('overlap', 'below_window')}")
    if "sheet_names" in params:
        value.append("a sheet name the workbook does not have")
    runtime = ["a document that cannot be read (damaged, encrypted or not of its format)",
               "output past the call's budget"]
    if "encoding" in params:
        runtime.insert(0, "an unknown encoding")
    ints = [p for p in params if PARAM_TYPES[p] in ("int", "int | None")]
    items = []
    if value:
        items.append(("ValueError", "; ".join(value) + "."))
    if ints:
        items.append(("OverflowError", "a negative integer, or one too large"
                      + (" (a delimiter above 255)" if "delimiter" in params else "") + "."))
    items.append(("RuntimeError", "; ".join(runtime) + "."))
    if name == "csv_to_markdown":
        items.append(("OSError", 'FileNotFoundError "CSV file not found: {path}" when the path cannot be '
                                 "looked up; another OSError when the file cannot be read."))
    elif path:
        items.append(("OSError", "the file cannot be read: the subclass of its error number "
                                 "(FileNotFoundError, IsADirectoryError, PermissionError, ...) with `errno` set."))
    items.append(("MemoryError", "memory ran out."))
    lines = ["Raises:"]
    for exc, text in items:
        lines += textwrap.wrap(f"{exc}: {text}", 96, initial_indent="    ", subsequent_indent="        ",
                               break_on_hyphens=False)
    if name == "stream_pdf_chunks":
        lines += ["", "The call raises the ValueError of the extension, OverflowError and OSError; the\n"
                      "mode's ValueError, RuntimeError and MemoryError come from the step that meets them."]
    elif name.startswith("stream_") or name.endswith("_stream"):
        lines += ["", "Each of these is raised by the call, before the first chunk; a step can raise\n"
                      "only MemoryError."]
    return "\n".join(lines)


def format_of(name):
    for fmt in sorted(FORMATS, key=len, reverse=True):
        if re.search(rf"(^|_){fmt}(_|$)", name):
            return fmt
    return None


def iterator_class(name, module):
    """The module's own iterator class a stream function returns, else the plain iterator type."""
    cls = None
    m = re.match(r"chunk_([a-z]+)_(\w+)_stream$", name)
    if m:
        cls = m.group(1).capitalize() + "".join(w.capitalize() for w in m.group(2).split("_")) + "Iterator"
    m = re.match(r"stream_([a-z]+)_chunks$", name)
    if m:
        cls = m.group(1).capitalize() + "StreamIterator"
    return cls if cls in module.__all__ else "Iterator[Chunk]"


def describe(name, params, module):
    """(return annotation, docstring) for function `name`."""
    fmt = format_of(name)
    if name.startswith("get_") or name.endswith("_from_bytes"):
        what = "the document in `data`"
        if name in ("chunk_csv_from_bytes", "csv_to_markdown_from_bytes"):
            what = "a CSV or TSV table given as bytes"
    else:
        what = FORMATS[fmt]["description"] if fmt else None
    if what is None:
        raise SystemExit(f"gen_stubs: no format known for {name}")
    modes = {"workbook": XLSX_MODES, "table": CSV_MODES}.get(family_of(fmt), DOCUMENT_MODES)
    if fmt == "pdf":
        modes = PDF_MODES
    if name.endswith("_to_markdown_with_images") or name == "get_markdown_with_images_from_bytes":
        ret, lead, returns = "tuple[str, list[Picture]]", f"Converts {what} to Markdown, with its pictures.", MARKDOWN_PICTURES_DOC
    elif "to_markdown" in name or name == "get_markdown_from_bytes":
        ret, lead, returns = "str", f"Converts {what} to Markdown.", MARKDOWN_DOC
    elif name.endswith("_with_images") or name == "get_chunks_with_images_from_bytes":
        ret, lead, returns = "tuple[list[Chunk], list[Picture]]", f"Chunks {what}, with its pictures.", PICTURES_DOC
    elif name.startswith("stream_") or name.endswith("_stream"):
        ret, lead, returns = iterator_class(name, module), f"Chunks {what} step by step.", STREAM_DOC
    elif name.startswith("chunk_") or name == "get_chunks_from_bytes":
        ret, lead, returns = "ChunkResult", f"Chunks {what}.", RESULT_DOC
    else:
        raise SystemExit(f"gen_stubs: no return type known for {name}")
    lines = [LEADS.get(name, lead)]
    if "mode" in params:
        lines += ["", modes]
        bytes_dispatch = name in ("get_chunks_from_bytes", "get_chunks_with_images_from_bytes")
        extra = extra_modes(None if bytes_dispatch else fmt, None if bytes_dispatch else family_of(fmt))
        if extra:
            lines += ["", *extra]
        if name in ("get_chunks_from_bytes", "get_chunks_with_images_from_bytes"):
            lines += ["", BYTES_TABLES]
    else:
        m = DOC_RE.match(name)
        mode = (m.group(3) or "") if m else None
        if name.startswith("chunk_xlsx_"):
            mode = None
            lines += ["", XLSX_MODE_SENTENCES[name[len("chunk_xlsx_"):]] + "."]
        elif name == "chunk_csv_sliding_window":
            mode = None
            lines += ["", 'The "sliding_window" mode: windows of `window_size` rows, each sharing `overlap` rows\n'
                          "with the one before."]
        elif name == "chunk_csv":
            mode = None
        if name in ("chunk_pdf_fast", "chunk_pdf_structural"):
            pass  # their lead says which ranking they use
        elif name == "chunk_pdf":
            lines += ["", 'The "default" mode: heading sizes ranked page by page; headings, lists, '
                          "tables and code\nblocks kept as units, prose gathered into paragraphs."]
        elif mode is not None and mode in MODE_SENTENCES and not name.endswith("to_markdown"):
            sentence = MODE_SENTENCES[mode]
            lines += ["", sentence[0].upper() + sentence[1:] + "."]
    lines += ["", "Args:"]
    for p in params:
        lines.append(f"    {p}: {param_doc(p, fmt)}")
    lines += ["", "Returns:", "    " + returns.replace("\n", "\n    ")]
    lines += ["", raises_doc(name, params, fmt)]
    return ret, "\n".join(lines)


def wrap_doc(text, indent):
    body = text.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    pad = " " * indent
    if "\n" not in body:
        return pad + '"""' + body + '"""'
    out = [pad + '"""' + body.split("\n")[0]]
    out += [(pad + line) if line else "" for line in body.split("\n")[1:]]
    out.append(pad + '"""')
    return "\n".join(out)


def default_text(p):
    if p.default is inspect.Parameter.empty:
        return ""
    return " = " + repr(p.default).replace("'", '"')


def function_docs(module):
    """{name: docstring} of every function of the module, as the stub writes them."""
    docs = {}
    for name in module.__all__:
        obj = getattr(module, name)
        if not isinstance(obj, type):
            docs[name] = describe(name, list(inspect.signature(obj).parameters), module)[1]
    return docs


def load_tables(module):
    FORMATS.clear()
    FORMATS.update((f["name"], f) for f in module.__formats__)
    ARG_RULES[:] = module.__arg_rules__
    MODE_LITERALS.clear()
    MODE_LITERALS.update(mode_literals(module.__formats__))
    MODE_SENTENCES.clear()
    XLSX_MODE_SENTENCES.clear()
    blocks, rows = mode_sentences(module.__modes__)
    MODE_SENTENCES.update(blocks)
    XLSX_MODE_SENTENCES.update(rows)
    # A mode the mode table gives no sentence for stops the script, as an unknown parameter does.
    for f in module.__formats__:
        known = DESCRIBED.get(f["family"], DESCRIBED["document"]) + tuple(XLSX_MODE_SENTENCES if f["family"] == "workbook" else
                                                       MODE_SENTENCES)
        unknown = set(f["modes"]) - set(known)
        if unknown:
            raise SystemExit(f"gen_stubs: mode(s) {sorted(unknown)} of {f['name']} have no sentence in the mode table")


def generate(module):
    load_tables(module)
    out = [
        '"""Types of the native module: generated by tools/gen_stubs.py from the module itself."""',
        "",
        "from typing import Any, Iterator, Literal, Sequence, TypedDict, final",
        "",
        "# Chunk, ChunkResult, Picture and the mode names exist for type checkers only (import them",
        "# under typing.TYPE_CHECKING); the module's own names are those of __all__.",
        "",
        "class Chunk(TypedDict):",
        wrap_doc(CHUNK_DOC, 4),
        "",
        "    content: str",
        "    content_type: str",
        "    metadata: dict[str, Any]",
        "",
        "class ChunkResult(TypedDict):",
        '    """The result of a chunking call: the chunks and the milliseconds of native work."""',
        "",
        "    chunks: list[Chunk]",
        "    native_ms: float",
        "",
        "# A picture: its name and its bytes.",
        "Picture = tuple[str, bytes]",
        "",
        "# The mode names a function accepts.",
    ]
    for alias, names in MODE_LITERALS.items():
        out.append(f"{alias} = Literal[{', '.join(repr(n).replace(chr(39), chr(34)) for n in names)}]")
    out += [
        "",
        "__all__ = [",
    ]
    out += [f'    "{n}",' for n in module.__all__]
    out += ["]", ""]
    for name in module.__all__:
        obj = getattr(module, name)
        if isinstance(obj, type):
            out += [
                "@final",
                f"class {name}(Iterator[Chunk]):",
                wrap_doc(ITERATOR_DOC, 4),
                "",
                f"    def __iter__(self) -> {name}: ...",
                "    def __next__(self) -> Chunk: ...",
                "",
            ]
            continue
        sig = inspect.signature(obj)
        params = list(sig.parameters)
        for p in params:
            if p not in PARAM_TYPES:
                raise SystemExit(f"gen_stubs: parameter {p!r} of {name} has no type here")
        ret, doc = describe(name, params, module)
        types = dict(PARAM_TYPES, mode=mode_type(name))
        args = ", ".join(f"{p.name}: {types[p.name]}{default_text(p)}" for p in sig.parameters.values())
        out += [f"def {name}({args}) -> {ret}:", wrap_doc(doc, 4), "    ...", ""]
    return "\n".join(out).rstrip("\n") + "\n"


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def iterator_header():
    """bindings/src/iterator_doc.h: ITERATOR_DOC as a C++ string."""
    text = c_string(ITERATOR_DOC)[1:-1]
    return (
        "// Written by tools/gen_stubs.py from its ITERATOR_DOC: the docstring of every iterator class,\n"
        "// the text the stub gives them. Edit it there and run the script.\n"
        "#pragma once\n"
        "\n"
        "namespace brevora::py {\n"
        "\n"
        f'inline constexpr char ITERATOR_DOC[] = "{text}";\n'
        "\n"
        "}  // namespace brevora::py\n"
    )


def function_doc_header(module):
    """bindings/src/function_docs.h: each function's docstring by name, sorted for a binary search."""
    load_tables(module)
    rows = [f"    {{{c_string(name)},\n     {c_string(doc)}}}," for name, doc in sorted(function_docs(module).items())]
    return "\n".join([
        "// Written by tools/gen_stubs.py from the module itself: every function's docstring, the text",
        "// the stub gives it, by name in byte order. Run the script after changing a function.",
        "#pragma once",
        "",
        "#include <string_view>",
        "",
        "namespace brevora::py {",
        "",
        "struct FunctionDoc {",
        "    std::string_view name;",
        "    std::string_view doc;",
        "};",
        "",
        "inline constexpr FunctionDoc FUNCTION_DOCS[] = {",
        *rows,
        "};",
        "",
        "}  // namespace brevora::py",
        "",
    ])


def main(argv):
    from py_brevora import _native

    outputs = {STUB: generate(_native), ITERATOR_HEADER: iterator_header(),
               FUNCTION_DOC_HEADER: function_doc_header(_native)}
    if "--check" in argv:
        stale = [path for path, text in outputs.items() if not path.exists() or path.read_text() != text]
        for path in stale:
            print(f"gen_stubs: {path} is not what the module gives; run tools/gen_stubs.py")
        return 1 if stale else 0
    for path, text in outputs.items():
        path.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""Failures say what they are: a file that cannot be read raises OSError, a path with the wrong
extension ValueError, and a password-protected package says it is encrypted."""

import errno
import inspect
import json
import os
import re
import subprocess
import sys

import pytest

from support.doc_writer import compound_file
from support.format_samples import FORMATS, format_of
from py_brevora import _native
from test_path_inputs import _limit_memory, _make

# Every path function of the formats whose read failures carry a text of their own.
OWN_TEXT = {
    "doc": "Failed to read .doc file: ",
    "ppt": "Failed to read .ppt file: ",
    "pdf": "Failed to read PDF: ",
    "msg": "Failed to read .msg file: ",
}
FAMILY = re.compile(r"^(?:chunk_|stream_)?(doc|ppt|pdf|msg)(?:_|$)")
PATH_FUNCTIONS = sorted(n for n in _native.__all__ if FAMILY.match(n) and callable(getattr(_native, n)))

ARGUMENTS = {"mode": "default", "window_size": 3, "overlap": 1, "max_chunk_chars": 1000, "sheet_names": [],
             "include_headers": True, "skip_empty_rows": True}


def call_args(name, path):
    params = list(inspect.signature(getattr(_native, name)).parameters.values())
    assert params[0].name == "file_path", name
    return [path] + [ARGUMENTS.get(p.name, 3) for p in params[1:] if p.default is inspect.Parameter.empty]


# Calls each function on its path in a child process (a reader that blocked on a FIFO must fail
# the test, not hang the suite); an iterator is stepped once, since some fail only then.
CHILD = r"""
import json, sys
from py_brevora import _native
out = []
for fn, args in json.loads(sys.argv[1]):
    try:
        r = getattr(_native, fn)(*args)
        if hasattr(r, "__next__"):
            next(r, None)
        out.append([fn, "ok", ""])
    except Exception as e:
        out.append([fn, type(e).__name__, str(e)])
print(json.dumps(out))
"""


def run_calls(jobs):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", CHILD, json.dumps(jobs)], capture_output=True, text=True,
                          timeout=300, env=env, preexec_fn=_limit_memory)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


# The OSError subclass Python gives each cause's error number; the others stay OSError.
RAISED = {"missing": "FileNotFoundError", "directory": "IsADirectoryError"}


@pytest.mark.parametrize("kind, os_text", [
    ("missing", "No such file or directory (os error 2)"),
    ("directory", "Is a directory (os error 21)"),
    ("fifo", "Operation not supported (os error 95)"),
    ("zero", "Operation not supported (os error 95)"),
    ("socket", "Operation not supported (os error 95)"),
])
def test_unreadable_files_raise_os_error_with_the_formats_text(tmp_path, kind, os_text):
    assert {FAMILY.match(n).group(1) for n in PATH_FUNCTIONS} == set(OWN_TEXT)
    jobs, expected = [], []
    for ext in OWN_TEXT:
        path = str(tmp_path / f"input.{ext}")
        if kind != "missing":
            _make(kind, path)
        for fn in (n for n in PATH_FUNCTIONS if FAMILY.match(n).group(1) == ext):
            jobs.append([fn, call_args(fn, path)])
            # The Word and PowerPoint binary readers look for the path before reading it.
            text = f"File not found: {path}" if kind == "missing" and ext in ("doc", "ppt") else OWN_TEXT[ext] + os_text
            expected.append([fn, RAISED.get(kind, "OSError"), text])
    assert run_calls(jobs) == expected


def test_a_wrong_extension_is_a_value_error():
    jobs, expected = [], []
    for fn in PATH_FUNCTIONS:
        ext = FAMILY.match(fn).group(1)
        jobs.append([fn, call_args(fn, "notes.txt")])
        expected.append([fn, "ValueError", f"Expected .{ext} file path, got: notes.txt"])
    assert run_calls(jobs) == expected


# The form Office saves a password-protected Word or PowerPoint document in: a compound file
# holding the encryption facts and the encrypted package.
ENCRYPTED = compound_file({"EncryptionInfo": b"\4\0\4\0" + b"\0" * 60, "EncryptedPackage": b"\0" * 64})
DOCX_TEXT = "Encrypted .docx files are not supported (password protected)"
PPTX_TEXT = "Encrypted .pptx files are not supported (password protected)"


@pytest.mark.parametrize("name, call, message", [
    ("a.docx", lambda p: _native.chunk_docx(p), DOCX_TEXT),
    ("a.docx", lambda p: _native.chunk_docx_semantic_with_images(p), DOCX_TEXT),
    ("a.docx", lambda p: next(_native.chunk_docx_sentence_stream(p, 3)), DOCX_TEXT),
    ("a.docx", lambda p: _native.docx_to_markdown(p), DOCX_TEXT),
    ("a.docx", lambda p: _native.docx_to_markdown_with_images(p), DOCX_TEXT),
    ("a.pptx", lambda p: _native.chunk_pptx(p), PPTX_TEXT),
    ("a.pptx", lambda p: _native.chunk_pptx_section(p), PPTX_TEXT),
    ("a.pptx", lambda p: _native.chunk_pptx_semantic(p), PPTX_TEXT),
    ("a.pptx", lambda p: _native.pptx_to_markdown(p), PPTX_TEXT),
    ("a.pptx", lambda p: _native.pptx_to_markdown_with_images(p), PPTX_TEXT),
    ("a.docx", lambda p: _native.get_chunks_from_bytes(ENCRYPTED, p, "default", 3, 1, 3, 15), DOCX_TEXT),
    ("a.pptx", lambda p: _native.get_markdown_from_bytes(ENCRYPTED, p), PPTX_TEXT),
])
def test_password_protected_packages_say_so(tmp_path, name, call, message):
    path = tmp_path / name
    path.write_bytes(ENCRYPTED)
    with pytest.raises(RuntimeError) as e:
        call(str(path))
    assert str(e.value) == message


FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures")
NOT_WORD = r"^DOCX is not a valid zip archive: main part '(ppt/presentation|xl/workbook)\.xml' is not a Word document$"
NOT_DECK = r"PPTX is not a valid zip: main part '(word/document|xl/workbook)\.xml' is not a presentation$"
NOT_BOOK = r"^Failed to open workbook: "
# Each reader's routes, given a path to a package of the wrong kind under its own extension.
WRONG_KIND_ROUTES = {
    "docx": [
        ("default", lambda p: _native.chunk_docx(p), NOT_WORD),
        ("section, pictures", lambda p: _native.chunk_docx_section_with_images(p), NOT_WORD),
        ("window stream", lambda p: list(_native.chunk_docx_sliding_window_stream(p, 3, 1)), NOT_WORD),
        ("Markdown", lambda p: _native.docx_to_markdown(p), NOT_WORD),
        ("Markdown, pictures", lambda p: _native.docx_to_markdown_with_images(p), NOT_WORD),
        ("bytes", lambda p: _native.get_chunks_from_bytes(open(p, "rb").read(), p, "page_aware", 3, 1, 3, 15),
         NOT_WORD),
    ],
    "pptx": [
        ("default", lambda p: _native.chunk_pptx(p), "^" + NOT_DECK),
        ("sentence", lambda p: _native.chunk_pptx_sentence(p, 3), "^" + NOT_DECK),
        ("stream", lambda p: list(_native.stream_pptx_chunks(p, "semantic", 3, 1, 3, 15)), "^" + NOT_DECK),
        ("Markdown", lambda p: _native.pptx_to_markdown(p), "^Not a valid PPTX zip: " + NOT_DECK),
        ("Markdown, pictures", lambda p: _native.pptx_to_markdown_with_images(p), "^Not a valid PPTX zip: " + NOT_DECK),
        ("bytes", lambda p: _native.get_markdown_from_bytes(open(p, "rb").read(), p),
         "^Not a valid PPTX zip: " + NOT_DECK),
    ],
    "xlsx": [
        ("rows", lambda p: _native.chunk_xlsx_row(p, 10, True, [], True), NOT_BOOK),
        ("stream", lambda p: list(_native.stream_xlsx_chunks(p, "row", 10, 3, 1, True, [], True, 2000)), NOT_BOOK),
        ("Markdown", lambda p: _native.xlsx_to_markdown(p), NOT_BOOK),
        ("bytes", lambda p: _native.get_markdown_from_bytes(open(p, "rb").read(), p), NOT_BOOK),
    ],
}
# Real packages of each kind (Word, LibreOffice, python-pptx, openpyxl and Excel-style macro books).
PACKAGES = {"docx": ["docx/basic.docx", "docx/report_lo.docx", "docx/travel_lo.docm"],
            "pptx": ["pptx/basic.pptx", "pptx/basic_libreoffice.pptx"],
            "xlsx": ["xlsx/kinds.xlsx", "xlsx/two_sheets.xlsm"]}
WRONG_KIND = [(source, ext, route, call, message)
              for ext, routes in WRONG_KIND_ROUTES.items()
              for kind, sources in PACKAGES.items() if kind != ext
              for source in sources
              for route, call, message in routes]


@pytest.mark.parametrize("source, ext, route, call, message", WRONG_KIND,
                         ids=[f"{s} as .{e}, {r}" for s, e, r, _, _ in WRONG_KIND])
def test_a_package_of_another_kind_is_refused(tmp_path, source, ext, route, call, message):
    # Renamed, a deck or a workbook is no empty Word document (nor the reverse).
    path = tmp_path / f"renamed.{ext}"
    with open(os.path.join(FIXTURES, source), "rb") as f:
        path.write_bytes(f.read())
    with pytest.raises(RuntimeError, match=message):
        call(str(path))


@pytest.mark.parametrize("source, call", [
    ("docx/travel_lo.dotx", lambda p: _native.chunk_docx(p)),
    ("docx/travel_lo.docm", lambda p: _native.docx_to_markdown(p)),
    ("pptx/basic_libreoffice.pptx", lambda p: _native.pptx_to_markdown(p)),
])
def test_every_variant_of_a_kind_is_still_read(source, call):
    assert call(os.path.join(FIXTURES, source))


NAME_TESTS = {
    "json": "Expected .json, .jsonl or .ndjson file path, got: {}",
    "odf": "Expected .odt or .odp file path, got: {}",
}
NAME_TESTED = sorted(n for n in _native.__all__ if re.search(r"(^|_)(json|odf)(_|$)", n) and "bytes" not in n)


@pytest.mark.parametrize("name", NAME_TESTED)
def test_the_name_is_tested_before_the_file_is_looked_at(tmp_path, name):
    # A file of another kind that cannot be read: the name decides first.
    path = str(tmp_path / "notes.dat")
    os.mkfifo(path)
    family = next(f for f in NAME_TESTS if f in name)
    with pytest.raises(ValueError) as e:
        r = getattr(_native, name)(*call_args(name, path))
        next(r, None)
    assert str(e.value) == NAME_TESTS[family].format(path)


# Every function that takes a path, with a file name of its format.
EVERY_PATH_FUNCTION = sorted(
    n for n in _native.__all__
    if callable(getattr(_native, n)) and not isinstance(getattr(_native, n), type)
    and "file_path" in inspect.signature(getattr(_native, n)).parameters)


def _call(name, path):
    r = getattr(_native, name)(*call_args(name, path))
    if hasattr(r, "__next__"):
        next(r, None)


@pytest.mark.parametrize("route, raised, number", [
    ("missing", FileNotFoundError, errno.ENOENT),
    ("directory", IsADirectoryError, errno.EISDIR),
    ("under a file", NotADirectoryError, errno.ENOTDIR),
    ("nul", OSError, errno.EINVAL),
])
def test_each_errno_route_raises_its_subclass_with_the_text_unchanged(tmp_path, route, raised, number):
    assert len(EVERY_PATH_FUNCTION) > 150
    (tmp_path / "plain").write_text("x")
    failures = []
    for name in EVERY_PATH_FUNCTION:
        fmt = format_of(name)
        file = f"input.{FORMATS[fmt]['extensions'][0]}"
        path = {"missing": tmp_path / file, "directory": tmp_path / file, "under a file": tmp_path / "plain" / file,
                "nul": tmp_path / ("nul\0" + file)}[route]
        if route == "directory" and not path.exists():
            path.mkdir()
        system = f"{os.strerror(number)} (os error {number})"
        expected = (raised, number, OWN_TEXT.get(fmt, "") + system)
        if route != "directory" and fmt in ("doc", "ppt"):
            expected = (raised, number, f"File not found: {path}")  # they look for the path first
        elif route != "directory" and name == "csv_to_markdown":
            expected = (FileNotFoundError, errno.ENOENT, f"CSV file not found: {path}")
        try:
            _call(name, str(path))
            got = None
        except OSError as e:
            # The text is the message alone: no "[Errno n]" and no file name of Python's.
            got = (type(e), e.errno, str(e))
            assert e.args == (str(e),) and e.strerror is None and e.filename is None, name
        if got != expected:
            failures.append((name, got, expected))
    assert failures == []


def test_a_wrong_extension_is_refused_before_the_file_is_read(tmp_path):
    # So the docstrings can say that ValueError, not OSError, answers a wrong name.
    missing = str(tmp_path / "missing.zzz")
    for name in EVERY_PATH_FUNCTION:
        if name == "csv_to_markdown":  # reads any path
            continue
        with pytest.raises(ValueError):
            _call(name, missing)

"""The type stubs against the module they describe: the same names in the same order, the same
parameters with the same defaults, return types that match what the calls give, and mypy --strict
accepting a typical caller and refusing wrong calls."""

import ast
import importlib.util
import inspect
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

from py_brevora import _native

ROOT = Path(__file__).resolve().parent.parent
STUB = ROOT / "py_brevora" / "_native.pyi"
TYPING = Path(__file__).resolve().parent / "typing"


def _stub_tree():
    return ast.parse(STUB.read_text())


def _stub_defs():
    return {n.name: n for n in _stub_tree().body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}


def _stub_all():
    for node in _stub_tree().body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets] == ["__all__"]:
            return [e.value for e in node.value.elts]
    raise AssertionError("the stub has no __all__")


def test_stub_lists_the_module_names_in_order():
    assert _stub_all() == list(_native.__all__)
    defs = _stub_defs()
    for name in _native.__all__:
        assert name in defs, name
        is_class = isinstance(getattr(_native, name), type)
        assert isinstance(defs[name], ast.ClassDef) == is_class, name


def test_stub_parameters_match_the_text_signatures():
    defs = _stub_defs()
    for name in _native.__all__:
        obj = getattr(_native, name)
        if isinstance(obj, type):
            continue
        node = defs[name]
        stub_args = node.args
        assert not (stub_args.posonlyargs or stub_args.kwonlyargs or stub_args.vararg or stub_args.kwarg), name
        params = list(inspect.signature(obj).parameters.values())
        assert [a.arg for a in stub_args.args] == [p.name for p in params], name
        optional = [p for p in params if p.default is not inspect.Parameter.empty]
        assert len(stub_args.defaults) == len(optional), name
        for p, d in zip(optional, stub_args.defaults):
            assert ast.literal_eval(d) == p.default, (name, p.name)
        assert ast.get_docstring(node), name
        assert node.returns is not None and all(a.annotation is not None for a in stub_args.args), name


def test_stub_is_what_the_generator_writes():
    spec = importlib.util.spec_from_file_location("gen_stubs", ROOT / "tools" / "gen_stubs.py")
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    assert gen.generate(_native) == STUB.read_text(), "run tools/gen_stubs.py"


# One committed document per format, found by name wherever the tests keep it.
FIXTURES = {
    "txt": "sample.txt", "md": "book.md", "html": "basic.html", "rtf": "basic.rtf",
    "pdf": "report.pdf", "docx": "report_lo.docx", "doc": "report_lo.doc", "pptx": "rich.pptx",
    "ppt": "lo_deck.ppt", "xlsx": "kinds.xlsx", "csv": "statsmodels_longley.csv",
    "json": "python_headers.jsonl", "ipynb": "v4_outputs.ipynb", "eml": "pictures.eml",
    "msg": "note.msg", "epub": "pandoc3.epub", "odf": "writer.odt",
}
ARGS = {"mode": "default", "window_size": 3, "overlap": 1, "sentences_per_chunk": 3,
        "paragraphs_per_page": 15, "rows_per_chunk": 5, "max_chunk_chars": 2000,
        "include_headers": True, "skip_empty_rows": True, "sheet_names": []}


def _fixture(fmt):
    for base in (ROOT / "tests", ROOT / "library" / "tests", ROOT / "examples"):
        found = sorted(base.rglob(FIXTURES[fmt]))
        if found:
            return found[0]
    pytest.fail(f"no {FIXTURES[fmt]} under the tests")


def _format_of(name):
    for fmt in sorted(FIXTURES, key=len, reverse=True):
        if re.search(rf"(^|_){fmt}(_|$)", name):
            return fmt
    return "pdf"  # the generic bytes functions


def _is_chunk(c):
    return isinstance(c, dict) and list(c) == ["content", "content_type", "metadata"]


def _is_pictures(p):
    return isinstance(p, list) and all(
        isinstance(t, tuple) and len(t) == 2 and isinstance(t[0], str) and isinstance(t[1], bytes) for t in p)


def test_stub_return_types_are_what_the_calls_return():
    defs = _stub_defs()
    for name in _native.__all__:
        fn = getattr(_native, name)
        if isinstance(fn, type):
            continue
        path = _fixture(_format_of(name))
        kwargs = {}
        for p in inspect.signature(fn).parameters.values():
            if p.default is not inspect.Parameter.empty:
                continue
            kwargs[p.name] = {"file_path": str(path), "data": path.read_bytes() if p.name == "data" else None,
                              "filename": path.name}.get(p.name, ARGS.get(p.name))
        if name.startswith(("chunk_xlsx", "stream_xlsx")) and "mode" in kwargs:
            kwargs["mode"] = "row"
        result = fn(**kwargs)
        returns = ast.unparse(defs[name].returns)
        if returns == "ChunkResult":
            ok = (list(result) == ["chunks", "native_ms"] and isinstance(result["native_ms"], float)
                  and all(_is_chunk(c) for c in result["chunks"]))
        elif returns == "str":
            ok = isinstance(result, str)
        elif returns == "tuple[str, list[Picture]]":
            ok = isinstance(result, tuple) and isinstance(result[0], str) and _is_pictures(result[1])
        elif returns == "tuple[list[Chunk], list[Picture]]":
            ok = isinstance(result, tuple) and all(_is_chunk(c) for c in result[0]) and _is_pictures(result[1])
        elif returns == "Iterator[Chunk]":
            ok = type(result).__name__ not in _native.__all__ and all(_is_chunk(c) for c in result)
        else:
            ok = type(result) is getattr(_native, returns) and all(_is_chunk(c) for c in result)
        assert ok, (name, returns, type(result))


def _mypy(path):
    pytest.importorskip("mypy")
    env = dict(os.environ, MYPYPATH=str(ROOT))
    env.pop("PYTHONPATH", None)  # the stubs of the source tree, not the built package
    env.pop("LD_PRELOAD", None)  # mypy has no use for the sanitizer run's libraries
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
         str(path)],
        capture_output=True, text=True, env=env, cwd=ROOT)


def test_mypy_strict_accepts_a_caller_of_every_family():
    run = _mypy(TYPING / "example.py")
    assert run.returncode == 0, run.stdout + run.stderr


def test_mypy_refuses_wrong_calls():
    run = _mypy(TYPING / "wrong.py")
    assert run.returncode == 1, run.stdout + run.stderr
    source = (TYPING / "wrong.py").read_text().splitlines()
    calls = {i + 1 for i, line in enumerate(source) if line.startswith(("py_brevora.", "length", "name"))}
    flagged = {int(m.group(1)) for m in re.finditer(r"wrong\.py:(\d+): error", run.stdout)}
    assert flagged == calls, run.stdout

"""The type stubs against the module they describe: the same names in the same order, the same
parameters with the same defaults, return types that match what the calls give, mode names that are
those the calls accept, docstrings that say what is raised, and mypy --strict and pyright accepting
a typical caller and refusing wrong calls."""

import ast
import builtins
import importlib.util
import inspect
import json
import os
import pydoc
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from py_brevora import _native
from support.format_samples import FORMATS, format_of, sample_path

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


def _generator():
    spec = importlib.util.spec_from_file_location("gen_stubs", ROOT / "tools" / "gen_stubs.py")
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    return gen


def test_stub_is_what_the_generator_writes():
    gen = _generator()
    assert gen.generate(_native) == STUB.read_text(), "run tools/gen_stubs.py"
    assert gen.iterator_header() == gen.ITERATOR_HEADER.read_text(), "run tools/gen_stubs.py"
    assert gen.function_doc_header(_native) == gen.FUNCTION_DOC_HEADER.read_text(), "run tools/gen_stubs.py"


def test_help_shows_the_stubs_docstring():
    # What help() prints at run time is what a type checker's user reads in the stub.
    defs = _stub_defs()
    functions = [n for n in _native.__all__ if not isinstance(getattr(_native, n), type)]
    assert functions
    for name in functions:
        fn = getattr(_native, name)
        assert fn.__doc__ == ast.get_docstring(defs[name]), name
        assert "Args:" in fn.__doc__ and "Returns:" in fn.__doc__ and "Raises:" in fn.__doc__, name
    # The signature stays readable beside the documentation.
    assert str(inspect.signature(_native.chunk_txt_sliding_window)) == "(file_path, window_size, overlap)"
    assert pydoc.render_doc(_native.chunk_txt, renderer=pydoc.plaintext).count("Raises:") == 1


def test_every_function_docstring_says_what_it_raises():
    for name, node in _stub_defs().items():
        if isinstance(node, ast.ClassDef):
            continue
        doc = ast.get_docstring(node)
        assert "\nRaises:\n" in doc, name
        raised = re.findall(r"^    (\w+): ", doc.split("\nRaises:\n", 1)[1], re.M)
        assert raised and all(issubclass(getattr(builtins, e), Exception) for e in raised), (name, raised)
        assert "MemoryError" in raised and ("OSError" in raised) == (node.args.args[0].arg == "file_path"), name


def test_iterators_carry_the_stubs_docstring_at_run_time():
    defs = _stub_defs()
    classes = [n for n in _native.__all__ if isinstance(getattr(_native, n), type)]
    for name in classes:
        assert getattr(_native, name).__doc__ == ast.get_docstring(defs[name], clean=False), name
    # The iterator of the other stream functions, which has no name in the module, says the same.
    unnamed = type(_native.stream_txt_chunks(str(_fixture("txt")), "default", 3, 1, 3, 15))
    assert unnamed.__doc__ == getattr(_native, classes[0]).__doc__


def _mode_literals():
    aliases = {}
    for node in _stub_tree().body:
        if isinstance(node, ast.Assign) and isinstance(node.value, ast.Subscript) and \
                ast.unparse(node.value.value) == "Literal":
            aliases[node.targets[0].id] = [e.value for e in node.value.slice.elts]
    return aliases


def _accepts(fn, path, mode):
    """False when `fn` refuses `mode` by name, at the call or at the first step."""
    kwargs = dict(_required_args(fn, path), mode=mode)
    try:
        result = fn(**kwargs)
        if hasattr(result, "__next__"):
            next(result, None)
    except ValueError as e:
        if "mode" in str(e).lower():  # "Unknown MD mode: x", "mode must be 'row', ... for CSV"
            return False
        raise
    return True


def test_mode_literals_are_the_names_each_function_accepts():
    aliases = _mode_literals()
    names = sorted({m for ms in aliases.values() for m in ms} | {"defualt", "Default"})
    defs = _stub_defs()
    for name in _native.__all__:
        fn = getattr(_native, name)
        if isinstance(fn, type) or "mode" not in inspect.signature(fn).parameters:
            continue
        annotation = ast.unparse(next(a for a in defs[name].args.args if a.arg == "mode").annotation)
        # The byte dispatch takes the modes of whichever format the file name picks.
        fixtures = list(FORMATS) if name.startswith("get_") else [_format_of(name)]
        accepted = {m for m in names if any(_accepts(fn, _fixture(f), m) for f in fixtures)}
        assert accepted == set(aliases[annotation]), name


def test_each_format_types_its_functions_with_its_own_modes():
    # A mode one format offers does not widen the type of another's functions.
    aliases = _mode_literals()
    defs = _stub_defs()
    for name in _native.__all__:
        fn = getattr(_native, name)
        if isinstance(fn, type) or "mode" not in inspect.signature(fn).parameters:
            continue
        annotation = ast.unparse(next(a for a in defs[name].args.args if a.arg == "mode").annotation)
        fmt = format_of(name)
        expected = [m for f in FORMATS.values() for m in f["modes"]] if fmt is None else FORMATS[fmt]["modes"]
        assert aliases[annotation] == list(dict.fromkeys(expected)), name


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
    if fmt not in FIXTURES:
        return sample_path(fmt)
    for base in (ROOT / "tests", ROOT / "library" / "tests", ROOT / "examples"):
        found = sorted(base.rglob(FIXTURES[fmt]))
        if found:
            return found[0]
    pytest.fail(f"no {FIXTURES[fmt]} under the tests")


def _format_of(name):
    return format_of(name) or "pdf"  # the generic bytes functions read any format


def _required_args(fn, path):
    """The arguments without a default, for the document at `path`."""
    return {p.name: {"file_path": str(path), "data": path.read_bytes() if p.name == "data" else None,
                     "filename": path.name}.get(p.name, ARGS.get(p.name))
            for p in inspect.signature(fn).parameters.values() if p.default is inspect.Parameter.empty}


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
        kwargs = _required_args(fn, _fixture(_format_of(name)))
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


def test_streams_raise_where_their_docstrings_say():
    # The PDF stream fails at a step for what the others refuse at the call.
    defs = _stub_defs()
    for name in _native.__all__:
        fn = getattr(_native, name)
        if isinstance(fn, type) or not (name.startswith("stream_") or name.endswith("_stream")):
            continue
        doc = ast.get_docstring(defs[name])
        at_step = "come from the step that meets them" in doc
        assert at_step == (name == "stream_pdf_chunks") and (at_step or "raised by the call" in doc), name
        args = _required_args(fn, _fixture(_format_of(name)))
        sizes = ("window_size", "sentences_per_chunk", "paragraphs_per_page")
        bad = dict(args, mode="defualt") if "mode" in args else {k: 0 if k in sizes else v for k, v in args.items()}
        if bad == args:
            continue  # a mode of its own without sizes: nothing to refuse but the path
        if at_step:
            stream = fn(**bad)
            with pytest.raises(ValueError):
                next(stream)
        else:
            with pytest.raises(ValueError):
                fn(**bad)


def _wrong_lines():
    source = (TYPING / "wrong.py").read_text().splitlines()
    return {i + 1 for i, line in enumerate(source) if line.startswith(("py_brevora.", "length", "name"))}


def test_mypy_refuses_wrong_calls():
    run = _mypy(TYPING / "wrong.py")
    assert run.returncode == 1, run.stdout + run.stderr
    flagged = {int(m.group(1)) for m in re.finditer(r"wrong\.py:(\d+): error", run.stdout)}
    assert flagged == _wrong_lines(), run.stdout


def _pyright(path):
    """pyright's errors in `path` as {line: [messages]}; its wheel carries the checker, run on Node.js."""
    pytest.importorskip("pyright")
    if not shutil.which("node"):
        pytest.skip("pyright needs Node.js")
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)  # the stubs of the source tree, not the built package
    env.pop("LD_PRELOAD", None)
    run = subprocess.run([sys.executable, "-m", "pyright", "--outputjson", str(path)],
                         capture_output=True, text=True, env=env, cwd=ROOT)
    errors = {}
    for d in json.loads(run.stdout)["generalDiagnostics"]:
        if d["severity"] == "error":
            errors.setdefault(d["range"]["start"]["line"] + 1, []).append(d["message"])
    return errors


def test_pyright_accepts_a_caller_of_every_family():
    assert _pyright(TYPING / "example.py") == {}


def test_pyright_refuses_wrong_calls():
    errors = _pyright(TYPING / "wrong.py")
    assert set(errors) == _wrong_lines(), errors

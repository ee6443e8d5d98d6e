"""The module frame: start-up, __all__, result shapes, argument errors, the stream iterator."""

import errno
import importlib
import inspect
import os
import subprocess
import sys
import threading

import pytest

import py_brevora
from py_brevora import _native


def test_reimport_gives_the_same_module_without_registering_again():
    names = list(_native.__all__)
    del sys.modules["py_brevora._native"]
    again = importlib.import_module("py_brevora._native")
    assert again is _native
    assert again.__all__ == names


def test_all_lists_every_attribute_in_order_and_nothing_else():
    names = _native.__all__
    assert len(names) == len(set(names))
    own = {n for n in vars(_native) if not n.startswith("__")}
    assert own == set(names)
    assert "ChunkStreamIterator" not in names
    # Plain text registers before the bytes functions, which always come last.
    assert names[-6:] == [
        "get_chunks_from_bytes",
        "get_chunks_with_images_from_bytes",
        "get_markdown_from_bytes",
        "get_markdown_with_images_from_bytes",
        "chunk_csv_from_bytes",
        "csv_to_markdown_from_bytes",
    ]
    assert _native.__doc__ == ""
    assert py_brevora.chunk_txt is _native.chunk_txt


def test_docstrings_carry_the_text_signature():
    # The text signature comes first, then the documentation the stub gives (tests/test_stubs.py).
    assert _native.chunk_txt.__text_signature__ == "(file_path)"
    assert _native.chunk_txt.__doc__.startswith("Chunks ")
    assert repr(_native.chunk_txt) == "<built-in function chunk_txt>"
    assert str(inspect.signature(_native.chunk_txt_sliding_window)) == "(file_path, window_size, overlap)"
    sig = inspect.signature(_native.chunk_csv_from_bytes)
    assert sig.parameters["delimiter"].default is None
    assert sig.parameters["encoding"].default == "utf-8"
    assert sig.parameters["skip_empty_rows"].default is True
    assert _native.get_chunks_from_bytes.__text_signature__ == (
        "(data, filename, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page)"
    )
    assert _native.get_chunks_from_bytes.__doc__.startswith("Chunks a document given as bytes")


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda: _native.chunk_txt(), TypeError, "chunk_txt() missing 1 required positional argument: 'file_path'"),
        (
            lambda: _native.chunk_txt_sliding_window(),
            TypeError,
            "chunk_txt_sliding_window() missing 3 required positional arguments: "
            "'file_path', 'window_size', and 'overlap'",
        ),
        (
            lambda: _native.chunk_txt_sliding_window("a.txt"),
            TypeError,
            "chunk_txt_sliding_window() missing 2 required positional arguments: 'window_size' and 'overlap'",
        ),
        (
            lambda: _native.chunk_txt("a.txt", 2),
            TypeError,
            "chunk_txt() takes 1 positional arguments but 2 were given",
        ),
        (
            lambda: _native.chunk_txt(path="a.txt"),
            TypeError,
            "chunk_txt() got an unexpected keyword argument 'path'",
        ),
        (
            lambda: _native.chunk_txt("a.txt", file_path="a.txt"),
            TypeError,
            "chunk_txt() got multiple values for argument 'file_path'",
        ),
        (
            lambda: _native.chunk_txt(3),
            TypeError,
            "argument 'file_path': 'int' object cannot be converted to 'str'",
        ),
        (
            lambda: _native.chunk_txt_sentence("a.txt", 2.0),
            TypeError,
            "argument 'sentences_per_chunk': 'float' object cannot be interpreted as an integer",
        ),
        (
            lambda: _native.chunk_txt_sentence("a.txt", -1),
            OverflowError,
            "argument 'sentences_per_chunk': can't convert negative int to unsigned",
        ),
        (
            lambda: _native.chunk_txt_sentence("a.txt", 2**64),
            OverflowError,
            "argument 'sentences_per_chunk': int too big to convert",
        ),
        (lambda: _native.chunk_txt("\udc80.txt"), UnicodeEncodeError, None),
        (
            lambda: _native.get_markdown_from_bytes(bytearray(b"x"), "a.txt"),
            TypeError,
            "argument 'data': 'bytearray' object cannot be converted to 'bytes'",
        ),
        (
            lambda: _native.chunk_csv_from_bytes(b"a", "row", 1, 3, 1, True, delimiter=256),
            OverflowError,
            "argument 'delimiter': int too big to convert",
        ),
        (
            lambda: _native.chunk_csv_from_bytes(b"a", "row", 1, 3, 1, True, delimiter=-1),
            OverflowError,
            "argument 'delimiter': can't convert negative int to unsigned",
        ),
        (
            lambda: _native.chunk_xlsx_sliding_window("a.xlsx", -3, 1, True, [], True),
            OverflowError,
            "argument 'window_size': can't convert negative int to unsigned",
        ),
        (
            lambda: _native.chunk_csv_from_bytes(b"a", "row", 1, 3, 1, 1),
            TypeError,
            "argument 'include_headers': 'int' object cannot be converted to 'bool'",
        ),
    ],
)
def test_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    if message is not None:
        assert str(info.value) == message


def test_index_objects_and_bool_are_accepted_as_sizes(write_file):
    class Two:
        def __index__(self):
            return 2

    path = write_file("a.txt", "One. Two. Three.\n")
    # An __index__ object and True (the integer 1) pass the size conversion; the core then
    # rejects overlap 2 with window 2 only after reading, proving both values arrived.
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        _native.chunk_txt_sliding_window(path, Two(), Two())
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        _native.chunk_txt_sliding_window(path, True, True)


def test_result_dict_shape(write_file):
    path = write_file("a.txt", "# Title\n\nSome body text here.\n")
    result = _native.chunk_txt(path)
    assert list(result) == ["chunks", "native_ms"]
    assert isinstance(result["native_ms"], float)
    assert result["native_ms"] >= 0
    assert round(result["native_ms"], 3) == result["native_ms"]
    for chunk in result["chunks"]:
        assert list(chunk) == ["content", "content_type", "metadata"]


def test_errors_map_to_python_exceptions(tmp_path):
    missing = str(tmp_path / "missing.txt")
    with pytest.raises(FileNotFoundError) as info:
        _native.chunk_txt(missing)
    assert str(info.value) == "No such file or directory (os error 2)"
    assert info.value.errno == errno.ENOENT and info.value.strerror is None and info.value.filename is None
    with pytest.raises(IsADirectoryError, match=r"^Is a directory \(os error 21\)$"):
        _native.chunk_txt(_mkdir(tmp_path / "d.txt"))
    with pytest.raises(OSError, match=r"\(os error \d+\)$"):
        _native.chunk_txt(str(tmp_path / "nul\0.txt"))
    with pytest.raises(ValueError) as info:
        _native.chunk_txt("notes.md")
    assert str(info.value) == "Expected .txt file path, got: notes.md"


def _mkdir(p):
    p.mkdir()
    return str(p)


def test_stream_iterator_protocol(write_file):
    path = write_file("a.txt", "First paragraph.\n\n# Heading\n\nSecond paragraph.\n")
    it = _native.stream_txt_chunks(path, "default", 3, 1, 3, 15)
    assert iter(it) is it
    assert type(it).__name__ == "ChunkStreamIterator"
    assert list(it) == _native.chunk_txt(path)["chunks"]
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(TypeError):
        type(it)()


def test_stream_of_empty_document_ends_at_once(write_file):
    it = _native.stream_txt_chunks(write_file("e.txt", ""), "default", 3, 1, 3, 15)
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)


def test_stream_errors_come_at_the_call(write_file):
    path = write_file("a.txt", "text")
    with pytest.raises(ValueError, match="^Unknown TXT mode: bogus$"):
        _native.stream_txt_chunks(path, "bogus", 3, 1, 3, 15)


def test_calls_run_in_parallel_threads(write_file):
    # Over half a megabyte: each call's core runs on a thread of its own.
    path = write_file("big.txt", ("A sentence of prose goes here. " * 40 + "\n\n") * 500)
    expected = _native.chunk_txt(path)["chunks"]
    results = [None] * 4

    def work(i):
        results[i] = _native.chunk_txt(path)["chunks"]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == expected for r in results)


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
def test_chunking_works_in_a_forked_child(write_file):
    # The threads kept for calls do not exist in a child made by fork: its calls must start their own.
    # Over half a megabyte, so that the core runs on a kept thread.
    path = write_file("big.txt", ("A sentence of prose goes here. " * 40 + "\n\n") * 500)
    script = (
        "import os, sys\n"
        "from py_brevora import _native\n"
        "first = _native.chunk_txt(sys.argv[1])['chunks']\n"
        "pid = os.fork()\n"
        "if pid == 0:\n"
        "    try:\n"
        "        os._exit(0 if _native.chunk_txt(sys.argv[1])['chunks'] == first else 3)\n"
        "    finally:\n"
        "        os._exit(4)\n"
        "_, status = os.waitpid(pid, 0)\n"
        "assert _native.chunk_txt(sys.argv[1])['chunks'] == first\n"
        "sys.exit(os.waitstatus_to_exitcode(status) if hasattr(os, 'waitstatus_to_exitcode') else status >> 8)\n"
    )
    # The timeout only turns a hang into a failure.
    res = subprocess.run([sys.executable, "-c", script, path], capture_output=True, text=True, timeout=600)
    assert res.returncode == 0, res.stderr


def failure_in_a_second_interpreter(code):
    """Runs `code` in a new sub-interpreter: "{type}: {message}" of what it raised, or None."""
    try:
        import _interpreters  # Python 3.13 and later: the failure is returned, not raised
    except ImportError:
        _interpreters = None
    if _interpreters is not None:
        sid = _interpreters.create()
        try:
            failure = _interpreters.run_string(sid, code)
            return None if failure is None else f"{failure.type.__name__}: {failure.msg}"
        finally:
            _interpreters.destroy(sid)
    si = pytest.importorskip("_xxsubinterpreters")
    sid = si.create()
    try:
        si.run_string(sid, code)
        return None
    except Exception as e:  # RunFailedError, whose text names the type raised inside
        return str(e)
    finally:
        si.destroy(sid)


def test_import_from_a_second_interpreter_fails():
    failure = failure_in_a_second_interpreter("import py_brevora._native")
    assert failure is not None and "ImportError" in failure, failure
    # The module's own refusal, or the interpreter's for a module that does not declare support.
    assert "sub-interpreters" in failure or "subinterpreters" in failure, failure


def test_main_interpreter_imports_after_a_sub_interpreter_tried_first():
    # A fresh process whose first import comes from a sub-interpreter: that import is refused, and
    # the main interpreter still imports the module and uses it.
    helper = inspect.getsource(failure_in_a_second_interpreter)
    script = (
        "import sys, pytest\n" + helper +
        "failure = failure_in_a_second_interpreter('import py_brevora._native')\n"
        "assert failure is not None and 'ImportError' in failure, failure\n"
        "assert 'py_brevora._native' not in sys.modules\n"
        "from py_brevora import _native\n"
        "print(_native.get_markdown_from_bytes(b'One line of text.', 'a.txt'))\n"
    )
    res = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600)
    assert res.returncode == 0, res.stderr
    assert res.stdout.strip() == "One line of text."

"""stream_pdf_chunks: the streamed chunks against the chunkers, errors as the last step, Ctrl-C,
dropping the iterator mid-way and a process that exits while a producer still reads."""

import os
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

from support import pdf_writer as w
from support.ctrl_c import run_child as run_ctrl_c_child
from py_brevora import _native
from test_pdf import BODY, FIXTURES, doc_pdf

REPORT = os.path.join(FIXTURES, "report.pdf")
LOCKED = os.path.join(FIXTURES, "report_locked.pdf")
NO_TEXT_MSG = ("PDF contains no extractable text (1 page(s) scanned or image-only). OCR is not enabled; "
               "pass list_images to get one rendered image per page.")


def long_pdf(pages):
    page = w.lines([("Heading of a page", "F2", 16)] + [BODY] * 4 + [("Another heading", "F2", 16)] + [BODY] * 3)
    return w.text_pdf([page] * pages)


@pytest.fixture
def doc_path(write_file):
    return write_file("doc.pdf", doc_pdf())


@pytest.fixture(scope="module")
def long_path(tmp_path_factory):
    p = tmp_path_factory.mktemp("long") / "long.pdf"
    p.write_bytes(long_pdf(1500))
    return str(p)


def test_signature_and_iterator_type(doc_path):
    f = _native.stream_pdf_chunks
    assert f.__text_signature__ == "(file_path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page)"
    it = f(doc_path, "default", 3, 1, 3, 15)
    assert type(it).__name__ == "ChunkStreamIterator"
    assert iter(it) is it
    assert not hasattr(_native, "PdfChunkStream")


@pytest.mark.parametrize("path_of", [lambda d: d, lambda d: REPORT], ids=["generated", "report"])
@pytest.mark.parametrize(
    "mode, sizes, chunker",
    [
        ("default", (3, 1, 3, 15), lambda p: _native.chunk_pdf(p)),
        ("default", (0, 5, 0, 0), lambda p: _native.chunk_pdf(p)),  # the sizes are ignored
        ("structural", (3, 1, 3, 15), lambda p: _native.chunk_pdf_structural(p)),
        ("section", (3, 1, 3, 15), lambda p: _native.chunk_pdf_section(p)),
        ("semantic", (3, 1, 3, 15), lambda p: _native.chunk_pdf_semantic(p)),
        ("sentence", (3, 1, 2, 15), lambda p: _native.chunk_pdf_sentence(p, 2)),
        ("page_aware", (3, 1, 3, 4), lambda p: _native.chunk_pdf_page_aware(p, 4)),
        ("sliding_window", (4, 2, 3, 15), lambda p: _native.chunk_pdf_sliding_window(p, 4, 2)),
    ],
)
def test_streamed_chunks_equal_the_chunkers(doc_path, path_of, mode, sizes, chunker):
    path = path_of(doc_path)
    assert list(_native.stream_pdf_chunks(path, mode, *sizes)) == chunker(path)["chunks"]


def test_long_document_streams_like_chunk_pdf(long_path):
    streamed = list(_native.stream_pdf_chunks(long_path, "default", 3, 1, 3, 15))
    assert streamed == _native.chunk_pdf(long_path)["chunks"]
    assert streamed[0]["metadata"]["document_metadata"] == {"source_type": "pdf", "total_pages": 1500}
    assert all("record_range" not in c["metadata"] for c in streamed)


def errors_at_first_step(path, mode, sizes):
    it = _native.stream_pdf_chunks(path, mode, *sizes)  # the call itself succeeds
    with pytest.raises(Exception) as e:
        next(it)
    with pytest.raises(StopIteration):
        next(it)
    return e


@pytest.mark.parametrize(
    "name, mode, sizes, exc, message",
    [
        ("doc", "sentence", (3, 1, 0, 15), ValueError, "sentences_per_chunk must be greater than 0"),
        ("doc", "sliding_window", (3, 3, 3, 15), ValueError, "overlap must be less than window_size"),
        ("doc", "Default", (3, 1, 3, 15), ValueError, "Unknown MD mode: Default"),
        ("blank", "default", (3, 1, 3, 15), RuntimeError, NO_TEXT_MSG),
        ("blank", "sentence", (3, 1, 0, 15), RuntimeError, NO_TEXT_MSG),  # the diagnosis comes first
        ("blanks", "default", (3, 1, 3, 15), RuntimeError, NO_TEXT_MSG),  # text of spaces only
        ("locked", "default", (3, 1, 3, 15), RuntimeError, "PDF is encrypted (1 page(s))"),
        ("locked", "semantic", (3, 1, 3, 15), RuntimeError, "PDF is encrypted (1 page(s))"),
        ("garbage", "default", (3, 1, 3, 15), RuntimeError, "Failed to parse PDF: "),
        ("garbage", "section", (3, 1, 3, 15), RuntimeError, "Failed to parse PDF: "),
        ("empty", "default", (3, 1, 3, 15), RuntimeError, "Failed to parse PDF: "),
    ],
)
def test_errors_arrive_as_the_first_step(write_file, doc_path, name, mode, sizes, exc, message):
    paths = {
        "doc": doc_path,
        "blank": write_file("blank.pdf", w.text_pdf(["0 0 m 10 10 l S"])),
        "blanks": write_file("blanks.pdf", w.text_pdf(["BT /F1 12 Tf 72 720 Td (    ) Tj 0 -20 Td (  ) Tj ET"])),
        "locked": LOCKED,
        "garbage": write_file("bad.pdf", b"%PDF-1.4 nothing else"),
        "empty": write_file("empty.pdf", b""),
    }
    e = errors_at_first_step(paths[name], mode, sizes)
    assert e.type is exc
    assert str(e.value).startswith(message)
    # The same text as the whole-document chunker's.
    with pytest.raises(exc) as direct:
        with open(paths[name], "rb") as f:
            _native.get_chunks_from_bytes(f.read(), "x.pdf", mode, *sizes)
    assert str(direct.value) == str(e.value)


@pytest.mark.parametrize(
    "args, exc, message",
    [
        (("notes.txt", "default", 3, 1, 3, 15), ValueError, "Expected .pdf file path, got: notes.txt"),
        (("/nonexistent/none.pdf", "default", 3, 1, 3, 15), OSError,
         "Failed to read PDF: No such file or directory (os error 2)"),
        (("x.pdf", "default", -1, 1, 3, 15), OverflowError, None),
        (("x.pdf", 5, 3, 1, 3, 15), TypeError, "argument 'mode': "),
    ],
)
def test_path_and_argument_errors_are_raised_by_the_call(args, exc, message):
    with pytest.raises(exc) as e:
        _native.stream_pdf_chunks(*args)
    if message:
        assert str(e.value).startswith(message)


def test_concurrent_steps_are_refused(tmp_path):
    path = tmp_path / "big.pdf"
    path.write_bytes(long_pdf(3000))
    # A deferred mode reads the whole document before its first result: the first step waits.
    it = _native.stream_pdf_chunks(str(path), "semantic", 3, 1, 3, 15)
    got = []
    t = threading.Thread(target=lambda: got.append(next(it)))
    # The step gives its iterator back only with the GIL held. Seen borrowed (iter() refuses a
    # borrowed iterator without waiting), it stays borrowed until this thread lets the GIL go,
    # which with switching put off it does not do before its own step.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        t.start()
        while True:
            try:
                iter(it)
            except RuntimeError:
                break
            os.sched_yield()  # lets the GIL go so that the step can start
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            next(it)
    finally:
        sys.setswitchinterval(interval)
    t.join()
    assert got and got[0]["content"]


def test_dropping_the_iterator_mid_way_ends_the_producer(long_path):
    # In a process of its own: no thread of an earlier test can still be leaving while the count is
    # taken. The producer's thread leaves some time after it ends, so the last loop waits for it with
    # no deadline: a producer that never ends hangs the child (and the run's guard fails it) instead
    # of a slow machine failing the test.
    r = run_script(
        """
        import os
        from py_brevora import _native

        def native_threads():
            return len(os.listdir("/proc/self/task"))

        baseline = native_threads()
        it = _native.stream_pdf_chunks(LONG, "default", 3, 1, 3, 15)
        assert next(it)["content"]
        assert native_threads() == baseline + 1, "the producer reads on"
        del it
        while native_threads() > baseline:
            os.sched_yield()
        print("ended")
        """,
        long_path,
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "ended"


def run_script(body, long_path):
    code = textwrap.dedent(body).replace("LONG", repr(long_path))
    env = dict(os.environ)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=600, env=env)


@pytest.mark.parametrize("sigint_at_start", [signal.SIG_DFL, signal.SIG_IGN], ids=["default", "ignored"])
def test_ctrl_c_while_iterating_stops_cleanly(long_path, sigint_at_start):
    r = run_ctrl_c_child(
        """
        from py_brevora import _native

        def iterate():
            global it
            it = _native.stream_pdf_chunks(sys.argv[1], "default", 3, 1, 3, 15)
            while True:
                try:
                    next(it)
                except StopIteration:
                    return

        outcome, _, _ = interrupt_during(iterate, next)
        print(outcome)
        del it
        """,
        sigint_at_start,
        long_path,
        timeout=120,
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "KeyboardInterrupt"
    assert r.stderr == ""


def test_a_step_interrupted_by_a_handler_loses_no_chunk(tmp_path):
    # Each interrupted step raises, after the step took a chunk off the producer; the caller goes
    # on iterating, and that chunk comes with the next step. Most steps find their chunk waiting
    # and end before a press can land (how many land depends on how busy the machine is), so the
    # document is long and the presses go on until a few hundred have landed or it ends: every one
    # that lands must lose nothing. A landed press waits for the producer's next batch, which on a
    # busy machine made pressing through all 24,000 chunks take over a minute.
    path = tmp_path / "longer.pdf"
    path.write_bytes(long_pdf(6000))
    r = run_ctrl_c_child(
        """
        from py_brevora import _native
        args = (sys.argv[1], "default", 3, 1, 3, 15)
        whole = list(_native.stream_pdf_chunks(*args))
        it = _native.stream_pdf_chunks(*args)
        got, ended = [], []

        def step():
            try:
                got.append(next(it))
            except StopIteration:
                ended.append(True)

        interrupted = 0
        while not ended:
            if interrupted == 300:
                step()
                continue
            outcome, _, _ = interrupt_during(step, next)
            interrupted += outcome == "KeyboardInterrupt"
        print(interrupted > 0, got == whole)
        """,
        signal.SIG_DFL,
        path,
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["True", "True"]


def test_process_exits_cleanly_while_a_producer_reads(long_path):
    r = run_script(
        """
        from py_brevora import _native
        keep = _native.stream_pdf_chunks(LONG, "default", 3, 1, 3, 15)
        print(next(keep)["content_type"])
        """,
        long_path,
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip()
    assert r.stderr == ""

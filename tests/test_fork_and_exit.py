"""A process that forks, or ends, while other threads are inside calls.

Each scenario runs in a process of its own, waited for without a deadline of its own: a verdict never
depends on how fast the machine is. Only a hang reaches the guard of `run_script`, which then fails the
test instead of stalling CI.
"""

import os
import subprocess
import sys

import pytest

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures")
PDF = os.path.join(FIXTURES, "pdf", "report.pdf")
DOCX = os.path.join(FIXTURES, "docx", "report_lo.docx")
# Generous: only a hang reaches it.
DEADLINE = 300

needs_fork = pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
# The address sanitizer's allocator (GCC 12's) takes no lock around fork: a child forked while
# another thread is inside it can wait for good on the sanitizer's own lock, whatever the library
# does. The forks below are made while other threads allocate.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
fork_beside_threads = pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's allocator is not fork-safe")


@pytest.fixture
def large_texts(write_file):
    # Over half a megabyte: the core runs on a kept thread beside the conversion, and the blocks
    # are cut on one more, so calls keep threads busy that a child does not have.
    body = ("A sentence of prose goes here, and then another one. " * 20 + "\n\n") * 700
    return write_file("big.txt", body), write_file("big.md", "# Title\n\n" + body)


def run_script(script, *args, timeout=DEADLINE):
    res = subprocess.run(
        [sys.executable, "-W", "ignore", "-c", script, *args], capture_output=True, text=True, timeout=timeout
    )
    return res.returncode, res.stdout + res.stderr


# Four threads loop over PDF streams and overlapped text and Markdown calls while the main thread
# forks; each child repeats the parent's calls and ends with 0 when its results are the parent's,
# either at once (os._exit, as multiprocessing's children do) or as a script ends (sys.exit: the
# atexit hooks and the interpreter's end run in the child). A child that has not ended long after
# its calls is taken for hung and killed, and no more are made.
FORK_DURING_CALLS = r"""
import os, signal, sys, threading, time
from py_brevora import _native as b
pdf, txt, md, children, ending = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]

def work():
    return (b.chunk_txt(txt)["chunks"], list(b.stream_pdf_chunks(pdf, "default", 3, 1, 3, 15)),
            b.chunk_md(md)["chunks"], b.md_to_markdown(md))

expected = work()
stop = threading.Event()
started = threading.Barrier(5)

def loop(i):
    started.wait()
    while not stop.is_set():
        if i % 2:
            list(b.stream_pdf_chunks(pdf, "default", 3, 1, 3, 15))
            b.chunk_md(md)
        else:
            b.chunk_txt(txt)
            b.txt_to_markdown(txt)

def status_of(pid):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return "hung"

threads = [threading.Thread(target=loop, args=(i,), daemon=True) for i in range(4)]
for t in threads:
    t.start()
started.wait()
failed = []
for n in range(children):
    pid = os.fork()
    if pid == 0:
        code = 4
        try:
            code = 0 if work() == expected else 3
        finally:
            if ending == "sys.exit":
                sys.exit(code)
            os._exit(code)
    status = status_of(pid)
    if status != 0:
        failed.append((n, status))
    if status == "hung":
        break
stop.set()
for t in threads:
    t.join()
print("failed children:", failed)
sys.exit(1 if failed else 0)
"""


@needs_fork
@fork_beside_threads
@pytest.mark.parametrize("ending", ["os._exit", "sys.exit"])
def test_children_forked_while_threads_are_inside_calls(large_texts, ending):
    txt, md = large_texts
    code, out = run_script(FORK_DURING_CALLS, PDF, txt, md, "40", ending)
    assert code == 0, out


# A PDF stream's chunks come from a thread of the process that opened it: a child has none, so
# reading the parent's stream there fails at once (and dropping it does not wait), while a stream
# the child opens itself works.
PARENT_STREAM_IN_CHILD = r"""
import os, sys
from py_brevora import _native as b
pdf = sys.argv[1]
whole = list(b.stream_pdf_chunks(pdf, "default", 3, 1, 3, 15))
it = b.stream_pdf_chunks(pdf, "default", 3, 1, 3, 15)
first = next(it)
pid = os.fork()
if pid == 0:
    code = 5
    try:
        try:
            next(it)
            code = 3
        except RuntimeError as e:
            code = 0 if "forked" in str(e) else 6
            print(e)
        del it
        if list(b.stream_pdf_chunks(pdf, "default", 3, 1, 3, 15)) != whole:
            code = 7
    finally:
        sys.stdout.flush()
        os._exit(code)
_, status = os.waitpid(pid, 0)
rest = list(it)
assert [first] + rest == whole, "the parent's stream lost chunks"
sys.exit(os.waitstatus_to_exitcode(status))
"""


@needs_fork
@fork_beside_threads
def test_a_parents_pdf_stream_raises_in_a_child():
    code, out = run_script(PARENT_STREAM_IN_CHILD, PDF)
    assert code == 0, out
    assert "cannot be read in a process forked after it was opened" in out


# The interpreter ends while two daemon threads are inside calls: Python stops such threads when
# they take the interpreter lock back, which must not end the process abnormally.
EXIT_DURING_CALLS = r"""
import sys, threading
from py_brevora import _native as b
pdf, docx, txt, md, route = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
data = open(docx, "rb").read()
routes = [
    lambda: b.chunk_txt(txt),
    lambda: b.txt_to_markdown(txt),
    lambda: list(b.stream_pdf_chunks(pdf, "default", 3, 1, 3, 15)),
    lambda: b.get_chunks_from_bytes(data, "report.docx", "default", 3, 1, 3, 15),
    lambda: b.chunk_md(md),
    lambda: b.stream_txt_chunks(txt, "default", 3, 1, 3, 15),
    lambda: b.pdf_to_markdown(pdf),
]
ready = threading.Barrier(3)

def loop(call):
    call()
    ready.wait()
    while True:
        call()

for k in range(2):
    threading.Thread(target=loop, args=(routes[(route + k) % len(routes)],), daemon=True).start()
ready.wait()
"""


@pytest.mark.parametrize("route", range(7))
def test_interpreter_exit_with_daemon_threads_inside_calls(large_texts, route):
    txt, md = large_texts
    for _ in range(3):
        code, out = run_script(EXIT_DURING_CALLS, PDF, DOCX, txt, md, str(route))
        assert code == 0, out

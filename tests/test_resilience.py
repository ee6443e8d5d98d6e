"""A call survives what happens around it: memory running out, and the user pressing Ctrl-C.

Both are process-wide conditions, so every case runs in a child interpreter of its own."""

import functools
import os
import signal
import subprocess
import sys
import textwrap

import pytest

from support import ppt_writer
from support.ctrl_c import run_child as run_ctrl_c_child

pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="uses Linux resource limits")

# Under AddressSanitizer the address-space limit cannot work: the sanitizer reserves terabytes of
# shadow memory at start-up, so any limit small enough to matter stops the interpreter at once.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def run_child(code, timeout=180):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=timeout, env=env)


@functools.lru_cache(maxsize=None)
def deck():
    """3,000 slides of a title and two lines: about 160 MB in windows of 1,500 short paragraphs.
    Made once here and written beside each child's other files, as big.ppt."""
    return ppt_writer.ppt_file(*ppt_writer.build_deck([[(0, "Slide %d" % k), (1, "One\rTwo")] for k in range(3_000)]))


# ---- memory exhaustion ----

MEMORY_HUNGRY = {
    # about 700 MB for ten-byte HTML paragraphs in overlapping windows
    "list function": """
        data = b"<p>word " * 1_250_000
        call = lambda: py_brevora.get_chunks_from_bytes(data, "x.html", "sliding_window", 3, 1, 3, 15)
    """,
    # about 1 GB: four hundred thousand tiny sections of a 4 MB Markdown text
    "markdown semantic": """
        data = b"# H\\n\\npara text here.\\n\\n" * 200_000
        call = lambda: py_brevora.get_chunks_from_bytes(data, "x.md", "semantic", 3, 1, 3, 15)
    """,
    # the core on a thread of its own while the caller converts
    "markdown converted while made": """
        data = b"# H\\n\\npara text here.\\n\\n" * 200_000
        call = lambda: py_brevora.get_chunks_from_bytes(data, "x.md", "default", 3, 1, 3, 15)
    """,
    "stream": """
        path = os.path.join(tmp, "big.md")
        with open(path, "wb") as f:
            f.write(b"# H\\n\\npara text here.\\n\\n" * 200_000)
        call = lambda: sum(1 for _ in py_brevora.stream_md_chunks(path, "default", 3, 1, 3, 15))
    """,
    # threads that run out together each unwind at the same time
    "three threads at once": """
        import threading
        data = b"<p>word " * 1_250_000
        failed = []
        go = threading.Event()

        def work():
            go.wait()
            try:
                py_brevora.get_chunks_from_bytes(data, "x.html", "sliding_window", 3, 1, 3, 15)
            except MemoryError:
                failed.append(True)

        # Started before the limit is set: a thread's stack and allocator arena take address
        # space of their own, and the case is about the calls, not about starting threads.
        threads = [threading.Thread(target=work) for _ in range(3)]
        for t in threads:
            t.start()

        def call():
            go.set()
            for t in threads:
                t.join()
            if failed:
                raise MemoryError
    """,
    # each batch converted on the calling thread as soon as the core makes it
    "deck converted a batch at a time": """
        path = os.path.join(tmp, "big.ppt")
        call = lambda: py_brevora.chunk_ppt_sliding_window(path, 1500, 1499)
    """,
    "bytes route to markdown": """
        data = b"<h2>Head</h2><p>Some words about <b>cats</b> and dogs.</p>\\n" * 800_000
        call = lambda: py_brevora.get_markdown_from_bytes(data, "x.html")
    """,
}

# Address space granted beyond what the child already uses when the limit is set.
HEADROOM_MB = [40, 120, 250, 450, 800]


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's shadow memory defeats RLIMIT_AS")
@pytest.mark.parametrize("case", sorted(MEMORY_HUNGRY))
def test_exhaustion_raises_memory_error_and_the_process_goes_on(case, tmp_path):
    (tmp_path / "big.ppt").write_bytes(deck())
    outcomes = []
    for headroom in HEADROOM_MB:
        code = textwrap.dedent(f"""
            import os, resource
            import py_brevora
            tmp = {str(tmp_path)!r}
        """) + textwrap.dedent(MEMORY_HUNGRY[case]) + textwrap.dedent(f"""
            with open("/proc/self/statm") as f:
                used = int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
            limit = used + {headroom} * 2**20
            resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
            try:
                call()
                print("result")
            except MemoryError:
                print("MemoryError")
            call = None
            small = py_brevora.get_chunks_from_bytes(b"still here", "a.txt", "default", 3, 1, 3, 15)
            print(small["chunks"][0]["content"])
        """)
        child = run_child(code)
        detail = f"{case}, {headroom} MB headroom: rc={child.returncode}\n{child.stdout}\n{child.stderr[-2000:]}"
        assert child.returncode == 0, detail
        lines = child.stdout.split()
        assert lines[-1:] == ["here"] and lines[0] in ("result", "MemoryError"), detail
        assert "internal" not in child.stderr, detail
        outcomes.append(lines[0])
    # The smallest headroom is far below what every case needs: the table did reach exhaustion.
    assert outcomes[0] == "MemoryError", outcomes


# ---- Ctrl-C during a call ----

# Each case writes its document to sys.argv[1] and defines `call`, whose code calls the native
# function `target`.
INTERRUPTED_CALLS = {
    "list function": """
        path = os.path.join(sys.argv[1], "big.txt")
        with open(path, "w") as f:
            f.write("Some words about cats and dogs. Another sentence here.\\n\\n" * 100_000)
        target = py_brevora.chunk_txt
        call = lambda: py_brevora.chunk_txt(path)
    """,
    "markdown function": """
        path = os.path.join(sys.argv[1], "big.html")
        with open(path, "wb") as f:
            f.write(b"<h2>Head</h2><p>Some words about <b>cats</b> and dogs.</p>\\n" * 100_000)
        target = py_brevora.html_to_markdown
        call = lambda: py_brevora.html_to_markdown(path)
    """,
    "markdown converted while made": """
        path = os.path.join(sys.argv[1], "big.md")
        with open(path, "w") as f:
            f.write("# T\\n\\nSome words about cats and dogs. Another sentence here.\\n\\n" * 50_000)
        target = py_brevora.chunk_md
        call = lambda: py_brevora.chunk_md(path)
    """,
    "deck converted a batch at a time": """
        path = os.path.join(sys.argv[1], "big.ppt")
        target = py_brevora.chunk_ppt_sliding_window
        call = lambda: py_brevora.chunk_ppt_sliding_window(path, 1500, 1499)
    """,
    "stream": """
        path = os.path.join(sys.argv[1], "big.md")
        with open(path, "w") as f:
            f.write("# T\\n\\nSome words about cats and dogs. Another sentence here.\\n\\n" * 50_000)
        target = next

        def call():
            it = py_brevora.stream_md_chunks(path, "default", 3, 1, 3, 15)
            got = []
            while True:
                try:
                    got.append(next(it))
                except StopIteration:
                    return got
    """,
}

INTERRUPT_AND_CONTINUE = """
    outcome, result, attempts = interrupt_during(call, target)
    print(outcome, result is None, attempts)
    again = py_brevora.get_chunks_from_bytes(b"after", "a.txt", "default", 3, 1, 3, 15)
    print(again["chunks"][0]["content"])
"""


# Started with SIGINT ignored, the child installs Python's handler itself: Ctrl-C counts from then on.
@pytest.mark.parametrize("sigint_at_start", [signal.SIG_DFL, signal.SIG_IGN], ids=["default", "ignored"])
@pytest.mark.parametrize("case", sorted(INTERRUPTED_CALLS))
def test_ctrl_c_during_a_call_raises_keyboard_interrupt(case, sigint_at_start, tmp_path):
    (tmp_path / "big.ppt").write_bytes(deck())
    child = run_ctrl_c_child(textwrap.dedent(INTERRUPTED_CALLS[case]) + textwrap.dedent(INTERRUPT_AND_CONTINUE),
                             sigint_at_start, tmp_path)
    detail = f"{case}: rc={child.returncode}\n{child.stdout}\n{child.stderr[-2000:]}"
    assert child.returncode == 0, detail
    first, last = child.stdout.splitlines()[0].split(), child.stdout.splitlines()[-1]
    # Ctrl-C was pressed while the native call ran, the call raised it and its result was dropped,
    # and the next call works.
    assert first[:2] == ["KeyboardInterrupt", "True"], detail
    assert last == "after", detail

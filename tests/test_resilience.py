"""A call survives what happens around it: memory running out, and the user pressing Ctrl-C.

Both are process-wide conditions, so every case runs in a child interpreter of its own."""

import os
import subprocess
import sys
import textwrap

import pytest

pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="uses Linux resource limits")

# Under AddressSanitizer the address-space limit cannot work: the sanitizer reserves terabytes of
# shadow memory at start-up, so any limit small enough to matter stops the interpreter at once.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def run_child(code, timeout=180):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=timeout, env=env)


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
    "bytes route to markdown": """
        data = b"<h2>Head</h2><p>Some words about <b>cats</b> and dogs.</p>\\n" * 800_000
        call = lambda: py_brevora.get_markdown_from_bytes(data, "x.html")
    """,
}

# Address space granted beyond what the child already uses when the limit is set.
HEADROOM_MB = [40, 120, 250, 450, 800]


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's shadow memory defeats RLIMIT_AS")
@pytest.mark.parametrize("case", sorted(MEMORY_HUNGRY))
def test_exhaustion_raises_memory_error_and_the_process_goes_on(case):
    outcomes = []
    for headroom in HEADROOM_MB:
        code = textwrap.dedent("""
            import os, resource, tempfile
            import py_brevora
            tmp = tempfile.mkdtemp()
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

SIGINT_CHILD = """
    main = threading.main_thread().ident
    entered = threading.Event()

    def inside_call(frame):
        while frame is not None:
            if frame.f_code.co_name == "<module>" and frame.f_lineno == CALL_LINE:
                return True
            frame = frame.f_back
        return False

    entered = threading.Event()

    def interrupt_once_inside():
        # Waits until the main thread is inside the call (in native code, having released the
        # interpreter lock), then presses Ctrl-C once.
        while not inside_call(sys._current_frames().get(main)):
            time.sleep(0.001)
        time.sleep(0.02)
        entered.set()
        os.kill(os.getpid(), signal.SIGINT)

    CALL_LINE = sys._getframe().f_lineno + 5
    threading.Thread(target=interrupt_once_inside, daemon=True).start()
    started = time.monotonic()
    try:
        result = None
        result = call()
        outcome = "returned"
    except KeyboardInterrupt:
        outcome = "KeyboardInterrupt"
    took = time.monotonic() - started
    print(outcome, result is None, entered.is_set(), round(took, 3))
    again = py_brevora.get_chunks_from_bytes(b"after", "a.txt", "default", 3, 1, 3, 15)
    print(again["chunks"][0]["content"])
"""

INTERRUPTED_CALLS = {
    "list function": """
        path = os.path.join(sys.argv[1], "big.txt")
        with open(path, "w") as f:
            f.write("Some words about cats and dogs. Another sentence here.\\n\\n" * 600_000)
        call = lambda: py_brevora.chunk_txt(path)
    """,
    "markdown function": """
        path = os.path.join(sys.argv[1], "big.html")
        with open(path, "wb") as f:
            f.write(b"<h2>Head</h2><p>Some words about <b>cats</b> and dogs.</p>\\n" * 600_000)
        call = lambda: py_brevora.html_to_markdown(path)
    """,
    "markdown converted while made": """
        path = os.path.join(sys.argv[1], "big.md")
        with open(path, "w") as f:
            f.write("# T\\n\\nSome words about cats and dogs. Another sentence here.\\n\\n" * 300_000)
        call = lambda: py_brevora.chunk_md(path)
    """,
    "stream": """
        path = os.path.join(sys.argv[1], "big.md")
        with open(path, "w") as f:
            f.write("# T\\n\\nSome words about cats and dogs. Another sentence here.\\n\\n" * 300_000)
        call = lambda: list(py_brevora.stream_md_chunks(path, "default", 3, 1, 3, 15))
    """,
}


@pytest.mark.parametrize("case", sorted(INTERRUPTED_CALLS))
def test_ctrl_c_during_a_call_raises_keyboard_interrupt(case, tmp_path):
    code = ("import os, signal, sys, threading, time\nimport py_brevora\n" +
            textwrap.dedent(INTERRUPTED_CALLS[case]) + textwrap.dedent(SIGINT_CHILD))
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    child = subprocess.run([sys.executable, "-c", code, str(tmp_path)], capture_output=True, text=True,
                           timeout=300, env=env)
    detail = f"{case}: rc={child.returncode}\n{child.stdout}\n{child.stderr[-2000:]}"
    assert child.returncode == 0, detail
    first, last = child.stdout.splitlines()[0].split(), child.stdout.splitlines()[-1]
    # The interrupt was sent while the call ran, the call raised it and its result was dropped,
    # and the next call works.
    assert first[:3] == ["KeyboardInterrupt", "True", "True"], detail
    assert last == "after", detail

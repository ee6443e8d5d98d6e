"""Memory running out while four threads call at once: the process lives, and every call either
returns the whole result or raises MemoryError, never another error or a document with parts left
out. A small slice of tools/exhaustion_sweep.py, which runs the full sweep."""

import importlib.util
import json
import os
import subprocess
import sys

import pytest

pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="uses Linux resource limits")

# Under AddressSanitizer the address-space limit cannot work: the sanitizer reserves terabytes of
# shadow memory at start-up, so any limit small enough to matter stops the interpreter at once.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")

_spec = importlib.util.spec_from_file_location(
    "exhaustion_sweep", os.path.join(os.path.dirname(__file__), "..", "tools", "exhaustion_sweep.py"))
sweep = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sweep)

# (extension, route label): the routes the faults were seen on, and the package formats whose
# libraries turned exhaustion into errors of their own.
ROUTES = [
    ("md", "bytes sliding_window"),
    ("odt", "bytes sliding_window"),
    ("csv", "bytes row"),
    ("tsv", "bytes sliding_window"),
    ("xlsx", "bytes default"),
    ("pdf", "bytes default"),
    ("docx", "bytes with images"),
    ("pptx", "bytes default"),
]

# Address space granted beyond what the child holds once its documents are built; its threads are
# started under the limit. The documents at this scale need far more than the smaller figure.
HEADROOM_MB = [20, 150]
SCALE = 0.2


def route(ext, label):
    return next(call for lab, call in sweep.routes(ext) if lab == label)


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's shadow memory defeats RLIMIT_AS")
@pytest.mark.parametrize("ext,label", ROUTES, ids=[f"{e} {lab}" for e, lab in ROUTES])
def test_four_threads_out_of_memory_raise_memory_error_only(ext, label):
    seen = []
    for headroom in HEADROOM_MB:
        status, outcomes, err = sweep.run_once(ext, label, route(ext, label), headroom, threads=4, timeout=300,
                                               relative=True, scale=SCALE)
        detail = f"{ext} {label}, {headroom} MB headroom: {status} {outcomes}\n{err}"
        assert status == "exit", detail
        assert len(outcomes) == 4, detail
        assert all(res in ("ok", "MemoryError", "not started") for _, res in outcomes), detail
        seen += [res for _, res in outcomes]
    assert "MemoryError" in seen, seen  # the smaller headroom did run out


THREAD_ROOM_CHILD = r"""
import json, os, resource, sys
import py_brevora
headroom_mb = int(sys.argv[2])
if headroom_mb:
    with open("/proc/self/statm") as f:
        used = int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    resource.setrlimit(resource.RLIMIT_AS, (used + headroom_mb * 2**20, resource.RLIM_INFINITY))
chunks = py_brevora.chunk_txt(sys.argv[1])["chunks"]
print(json.dumps({"contents": [c["content"] for c in chunks], "threads": len(os.listdir("/proc/self/task"))}))
"""


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's shadow memory defeats RLIMIT_AS")
def test_no_thread_is_started_without_room_for_a_heap_of_its_own(tmp_path):
    # A thread born without room for a heap of its own maps its thread-local blocks one by one,
    # racing the caller's threads for the last free room, and the C library ends the process when
    # it loses. So under a tight limit the work of a large call stays on the calling thread, whole.
    import py_brevora

    path = tmp_path / "big.txt"
    path.write_text(("A sentence of prose goes here. " * 40 + "\n\n") * 800)  # over the half megabyte run apart
    expected = [c["content"] for c in py_brevora.chunk_txt(str(path))["chunks"]]

    def child(headroom_mb):
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
        res = subprocess.run([sys.executable, "-c", THREAD_ROOM_CHILD, str(path), str(headroom_mb)],
                             capture_output=True, text=True, timeout=300, cwd=str(tmp_path), env=env)
        assert res.returncode == 0, res.stderr[-2000:]
        return json.loads(res.stdout.strip().splitlines()[-1])

    roomy, tight = child(0), child(100)
    assert roomy["threads"] > 1 and roomy["contents"] == expected  # the call does run apart given room
    assert tight["threads"] == 1 and tight["contents"] == expected

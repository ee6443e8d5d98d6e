"""Memory running out while four threads call at once: the process lives, and every call either
returns the whole result or raises MemoryError, never another error or a document with parts left
out. A small slice of tools/exhaustion_sweep.py, which runs the full sweep."""

import importlib.util
import os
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

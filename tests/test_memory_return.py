"""Memory a call leaves behind once its result is dropped.

Each scenario runs in a fresh interpreter, which reads its own resident size from /proc/self/statm
before its first call and after the results are dropped, so that nothing this process holds counts.
The inputs are written here beforehand: making them in the child would grow its heap too.

A list of tens of thousands of chunk dicts is the caller's own: freed by Python after the call, its
strings stay with the C library's allocator, as those of any such list a Python program makes and
drops (its per-thread caches of freed blocks keep the heap's top from being given back). So the
child reads its size twice: as it is, which bounds what the library gives back on its own (a call
whose result is one string, a stream whose chunks are dropped one by one), and after malloc_trim,
which bounds what the library itself keeps for the next call in every scenario.
"""

import json
import os
import random
import subprocess
import sys

import pytest

# What the library may keep for the next call (its small per-thread stores, the kept threads'
# stacks and state, the allocator's own slack) together with what the interpreter grows by.
BOUND_MIB = 32

# The address sanitizer's allocator holds freed memory in its quarantine and never gives it back:
# what it keeps says nothing of the library's.
pytestmark = pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", ""), reason="the sanitizer's allocator keeps freed memory"
)

WORDS = (
    "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda omicron sigma tau upsilon "
    "chunk paragraph section heading memory thread buffer document reader writer"
).split()


# Sentences of 6 to 24 words; a document is made of them in random order, which is as varied as
# words picked one by one for what these tests measure, at a tenth of the cost of making it.
_POOL_RNG = random.Random(1)
SENTENCES = [" ".join(_POOL_RNG.choices(WORDS, k=_POOL_RNG.randint(6, 24))).capitalize() + "." for _ in range(4096)]


def sentences(rng, n):
    return " ".join(rng.choices(SENTENCES, k=n))


def write_large(path, kind, size, seed=0):
    """Writes a `kind` document of about `size` bytes to `path`."""
    rng = random.Random(seed)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        head, foot, item = {
            "txt": ("", "", lambda i: sentences(rng, 4) + "\n\n"),
            "md": ("", "", lambda i: f"## Part {i}\n\n{sentences(rng, 3)}\n\n- {sentences(rng, 1)}\n\n"),
            "csv": ("id,name,note,value\n", "", lambda i: f'{i},{rng.choice(WORDS)},"{sentences(rng, 1)}",{i * 7}\n'),
            "html": (
                "<!DOCTYPE html><html><head><title>Large</title></head><body>\n",
                "</body></html>\n",
                lambda i: f"<h2>Part {i}</h2>\n<p>{sentences(rng, 3)}</p>\n",
            ),
            "rtf": ("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times;}}\n", "}\n", lambda i: sentences(rng, 3) + "\\par\n"),
            "eml": (
                "From: a@example.com\nTo: b@example.com\nSubject: Large\nMIME-Version: 1.0\n"
                "Content-Type: text/plain; charset=utf-8\n\n",
                "",
                lambda i: sentences(rng, 3) + "\n\n",
            ),
        }.get(kind, (None, None, None))
        if kind in ("json", "ipynb"):
            items = []
            total = 0
            while total < size:
                text = sentences(rng, 3)
                total += len(text) + 40
                if kind == "json":
                    items.append({"id": len(items), "title": rng.choice(WORDS), "body": text})
                else:
                    items.append({"cell_type": "markdown", "metadata": {}, "source": [f"# Part {len(items)}\n", text]})
            if kind == "json":
                json.dump(items, f)
            else:
                json.dump({"cells": items, "metadata": {}, "nbformat": 4, "nbformat_minor": 5}, f)
            return path
        f.write(head)
        i = 0
        while f.tell() < size:
            f.write(item(i))
            i += 1
        f.write(foot)
    return path


CHILD = r"""
import ctypes, gc, json, os, sys, threading
import py_brevora as pb

def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

scenario, paths = sys.argv[1], sys.argv[2:]
csv = lambda path: pb.chunk_csv(path, "row", 20, 3, 1, True)
before = resident()
if scenario == "chunk":
    r = pb.chunk_txt(paths[0])
    assert r["chunks"]
    del r
elif scenario == "markdown":
    r = pb.txt_to_markdown(paths[0])
    assert r
    del r
elif scenario == "stream":
    assert sum(1 for _ in pb.stream_txt_chunks(paths[0], "default", 3, 1, 3, 15)) > 0
elif scenario == "threads":
    calls = {".txt": pb.chunk_txt, ".md": pb.chunk_md, ".csv": csv, ".html": pb.chunk_html,
             ".json": pb.chunk_json, ".ipynb": pb.chunk_ipynb, ".rtf": pb.chunk_rtf, ".eml": pb.chunk_eml}
    failures = []
    def work(path):
        try:
            assert calls[os.path.splitext(path)[1]](path)["chunks"]
        except BaseException as e:
            failures.append(f"{path}: {e!r}")
    threads = [threading.Thread(target=work, args=(p,)) for p in paths]
    for t in threads: t.start()
    for t in threads: t.join()
    assert not failures, failures
elif scenario == "small":
    for i in range(1000):
        path = paths[i % len(paths)]
        ext = os.path.splitext(path)[1]
        if i % 3 == 0 and ext in (".txt", ".md", ".html", ".csv"):
            assert {".txt": pb.txt_to_markdown, ".md": pb.md_to_markdown, ".html": pb.html_to_markdown,
                    ".csv": pb.csv_to_markdown}[ext](path)
        else:
            assert {".txt": pb.chunk_txt, ".md": pb.chunk_md, ".csv": csv, ".html": pb.chunk_html,
                    ".json": pb.chunk_json, ".ipynb": pb.chunk_ipynb, ".rtf": pb.chunk_rtf,
                    ".eml": pb.chunk_eml}[ext](path)["chunks"]
gc.collect()
after = resident()
ctypes.CDLL("libc.so.6").malloc_trim(0)
print(json.dumps({"before": before, "after": after, "trimmed": resident()}))
"""


def grown_mib(scenario, paths):
    """What the scenario's child grew by, as it was and once trimmed, in MiB."""
    res = subprocess.run(
        [sys.executable, "-c", CHILD, scenario, *map(str, paths)],
        capture_output=True,
        text=True,
        timeout=600,
        env={**os.environ, "MALLOC_TRIM_THRESHOLD_": str(128 << 10)},
    )
    assert res.returncode == 0, res.stderr[-2000:]
    figures = json.loads(res.stdout.strip().splitlines()[-1])
    return tuple((figures[k] - figures["before"]) / 2**20 for k in ("after", "trimmed"))


@pytest.fixture(scope="module")
def large_text(tmp_path_factory):
    return write_large(tmp_path_factory.mktemp("large") / "large.txt", "txt", 50_000_000)


@pytest.mark.parametrize("scenario, caller_holds_many", [("chunk", True), ("markdown", False), ("stream", False)])
def test_one_large_call_leaves_little_behind(large_text, scenario, caller_holds_many):
    grown, trimmed = grown_mib(scenario, [large_text])
    assert trimmed <= BOUND_MIB, f"{scenario}: {trimmed:.1f} MiB kept after a 50 MB text"
    if not caller_holds_many:
        assert grown <= BOUND_MIB, f"{scenario}: {grown:.1f} MiB not given back after a 50 MB text"


KINDS = ["txt", "md", "csv", "html", "json", "ipynb", "rtf", "eml"]


def test_threads_chunking_large_files_of_every_kind_leave_little_behind(tmp_path):
    # Eight threads each keeping its file's buffers, or the allocator keeping each one's freed
    # memory, would be far past the bound.
    paths = [write_large(tmp_path / f"large.{kind}", kind, 16 << 20, seed=i) for i, kind in enumerate(KINDS)]
    # Best of three processes: where eight threads' heaps land depends on how the scheduler
    # interleaves them, so one process on a busy machine can keep a few MiB more than the next;
    # a real leak shows in every one.
    for _ in range(3):
        grown, trimmed = grown_mib("threads", paths)
        if max(grown, trimmed) <= BOUND_MIB:
            break
    assert trimmed <= BOUND_MIB, f"{trimmed:.1f} MiB kept after eight threads"
    assert grown <= BOUND_MIB, f"{grown:.1f} MiB not given back after eight threads"


def test_a_thousand_small_calls_leave_little_behind(tmp_path):
    paths = [
        write_large(tmp_path / f"small{i}.{kind}", kind, size, seed=i)
        for i, (kind, size) in enumerate((k, s) for s in (300, 6_000, 90_000, 700_000) for k in KINDS)
    ]
    grown, trimmed = grown_mib("small", paths)
    assert grown <= BOUND_MIB and trimmed <= BOUND_MIB, f"{grown:.1f} MiB kept after a thousand small calls"


# The same figures in a process as a user starts it: no MALLOC_ variable tunes the C library's
# allocator, so a freed block it served from a mapping of its own raises its threshold, and each
# thread's heap may keep twice that free for good.
DEFAULT_ALLOCATOR_CHILD = r"""
import ctypes, gc, json, os, resource, sys, threading
import py_brevora as pb

def statm():
    with open("/proc/self/statm") as f:
        size, resident = f.read().split()[:2]
    return int(size) * os.sysconf("SC_PAGE_SIZE"), int(resident) * os.sysconf("SC_PAGE_SIZE")

calls = {
    ".txt": pb.chunk_txt,
    ".csv": lambda path: pb.chunk_csv(path, "row", 20, 3, 1, True),
    ".eml": pb.chunk_eml,
    ".xlsx": lambda path: pb.chunk_xlsx_row(path, 20, True, [], True),
}
scenario, limit_kib, paths = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
if limit_kib:
    resource.setrlimit(resource.RLIMIT_AS, (limit_kib << 10, resource.RLIM_INFINITY))
call = lambda path: calls[os.path.splitext(path)[1]](path)
size, resident = statm()
if scenario == "rounds":
    # Six rounds of eight threads on one large file, as a server's pool of workers would.
    for _ in range(6):
        threads = [threading.Thread(target=call, args=(paths[0],)) for _ in range(8)]
        for t in threads: t.start()
        for t in threads: t.join()
    gc.collect()
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    print(json.dumps({"resident": (statm()[1] - resident) / 2**20}))
elif scenario == "address":
    # Large calls one after another, then the caller's own threads.
    for path in paths[1:]:
        assert call(path)["chunks"]
    grown = (statm()[0] - size) / 2**20
    done = []
    threads = [threading.Thread(target=lambda: done.append(bool(call(paths[0])["chunks"]))) for _ in range(4)]
    for t in threads: t.start()
    for t in threads: t.join()
    print(json.dumps({"address_space": grown, "threads": len(done)}))
"""


def default_allocator_child(scenario, paths, limit_kib=0):
    env = {k: v for k, v in os.environ.items() if not k.startswith("MALLOC_")}
    res = subprocess.run(
        [sys.executable, "-c", DEFAULT_ALLOCATOR_CHILD, scenario, str(limit_kib), *map(str, paths)],
        capture_output=True,
        text=True,
        timeout=600,
        env=env,
    )
    assert res.returncode == 0, res.stderr[-2000:]
    return json.loads(res.stdout.strip().splitlines()[-1])


def write_workbook(path, rows, seed=0):
    from support.xlsx_package import xlsx

    rng = random.Random(seed)

    def sheet(f):
        f.write(b'<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">')
        f.write(b"<sheetData>")
        cell = '<c t="inlineStr"><is><t>%s</t></is></c>'
        for start in range(1, rows + 1, 1000):
            f.write("".join(f'<row r="{r}">{"".join(cell % s for s in rng.choices(SENTENCES, k=4))}</row>'
                            for r in range(start, min(start + 1000, rows + 1))).encode())
        f.write(b"</sheetData></worksheet>")

    path.write_bytes(xlsx([("Sheet1", sheet)]))
    return path


@pytest.fixture(scope="module")
def large_of_kind(tmp_path_factory):
    """The large file of a kind, written when a test first asks for it: writing one takes seconds,
    and each test (each worker, when they run in parallel) needs only some of them."""
    folder = tmp_path_factory.mktemp("default_allocator")
    files = {}

    def large(kind):
        if kind not in files:
            path = folder / f"large.{kind}"
            files[kind] = write_workbook(path, 120_000) if kind == "xlsx" else write_large(path, kind, 21_000_000)
        return files[kind]

    return large


@pytest.mark.parametrize("kind", ["txt", "csv", "eml", "xlsx"])
def test_eight_threads_give_memory_back_under_default_allocator_settings(large_of_kind, kind):
    # Freed 21 MB buffers would leave each of sixteen threads' heaps (eight callers, eight kept
    # threads) holding tens of megabytes: 65-90 MiB for text, 40-70 for a message whose body was
    # copied three times, 70-130 for a workbook whose cell lists grew by doubling. What stays
    # depends on how the threads happened to share the heaps (9-51 MiB seen after the mend), so the
    # best of three fresh processes is held to the bound.
    seen = []
    for _ in range(3):
        seen.append(default_allocator_child("rounds", [large_of_kind(kind)])["resident"])
        if seen[-1] <= 48:
            break
    assert min(seen) <= 48, f"{kind}: {seen} MiB still resident after six rounds of eight threads"


def test_large_calls_leave_little_address_space_and_room_for_the_callers_threads(large_of_kind, tmp_path):
    # Eight kept threads born at once, each with an 8 MiB stack and a heap of the C library's own,
    # took over 600 MB; under a limit on address space the caller's threads could then not start.
    small = tmp_path / "small.txt"
    small.write_text("A few words.\n")
    large = [large_of_kind(k) for k in ("txt", "csv", "xlsx")]
    figures = default_allocator_child("address", [small, *large])
    assert figures["address_space"] <= 256, f"{figures['address_space']:.0f} MiB of address space after large calls"
    assert default_allocator_child("address", [small, large[0]], limit_kib=600_000)["threads"] == 4


PEAK_CHILD = r"""
import json, sys
import py_brevora as pb

def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) << 10

path = sys.argv[1]
call = pb.chunk_eml if path.endswith(".mbox") else lambda path: pb.chunk_csv(path, "default", 20, 3, 1, True)
start = status("VmRSS")
chunks = call(path)["chunks"]
print(json.dumps({"peak": status("VmHWM") - start, "longest": max(len(c["content"]) for c in chunks)}))
"""


def peak_of_call(path):
    """How far the resident size of a fresh process rose while one call made its result."""
    res = subprocess.run([sys.executable, "-c", PEAK_CHILD, str(path)], capture_output=True, text=True, timeout=600)
    assert res.returncode == 0, res.stderr[-2000:]
    return json.loads(res.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("unit", ['abc""def, ', "plain text, ", "a line\nand more, "], ids=["quotes", "plain", "lines"])
def test_one_huge_csv_field_peaks_below_three_times_the_file(tmp_path, unit):
    # The field was held four times over at once: the file, the reader's copy with its doubled
    # quotes undone, the row's copy of that, and the chunk's text.
    path = tmp_path / "field.csv"
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write('h\n"')
        block = unit * 10_000
        for _ in range(100_000_000 // len(block)):
            f.write(block)
        f.write('"\n')
    size = path.stat().st_size
    figures = peak_of_call(path)
    assert figures["longest"] >= size * 0.8
    assert figures["peak"] <= 3 * size, f"peak {figures['peak'] / size:.2f} times the file"


def test_a_mailbox_of_many_small_messages_peaks_below_a_bound(tmp_path):
    # 100,000 messages of 88 bytes give 300,001 chunks of a dozen metadata keys each, whose dicts
    # alone take about 25 times the file. The core's chunks were all held until the call ended, so
    # the call peaked at 62 times the file; with them given back as they are converted, 41 times,
    # most of it their metadata entries of 80 bytes each, now 48 (31 times).
    path = tmp_path / "many.mbox"
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for i in range(100_000):
            f.write(f"From a@example.com Mon Jan  1 00:00:00 2024\nFrom: a@e.com\nSubject: N{i}\n\nLine {i}.\n\n")
    size = path.stat().st_size
    peak = peak_of_call(path)["peak"]
    assert peak <= 37 * size, f"peak {peak / size:.1f} times the mailbox"

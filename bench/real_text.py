"""Speed on real documentation, side by side with the Python splitters a user would compare,
all measured in one run.

The peer splitters are installed with pip by this script when missing: they are benchmark
tools, never dependencies of the library. Every peer is timed as a user would call it on a file:
read, decode, split.

Usage: PYTHONPATH=build-dev/python python bench/real_text.py [--mb 50] [--html-mb 30] [--no-peers]
"""

import argparse
import gc
import importlib
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_corpus  # noqa: E402
from common import best_of, peak_rss_ratio  # noqa: E402

PEER_PACKAGES = {"langchain_text_splitters": "langchain-text-splitters", "chonkie": "chonkie", "semchunk": "semchunk"}
CHUNK_CHARS = 1200


def ensure_peers():
    missing = []
    for module, package in PEER_PACKAGES.items():
        try:
            importlib.import_module(module)
        except ImportError:
            missing.append(package)
    if missing:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", *missing], check=True)
        importlib.invalidate_caches()


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def peers(kind):
    """(name, function of a path) for each peer splitter of `kind`."""
    from chonkie import RecursiveChunker
    from langchain_text_splitters import MarkdownHeaderTextSplitter, RecursiveCharacterTextSplitter
    import semchunk

    rcts = RecursiveCharacterTextSplitter(chunk_size=CHUNK_CHARS, chunk_overlap=0)
    chonk = RecursiveChunker(chunk_size=CHUNK_CHARS)
    sem = semchunk.chunkerify(len, CHUNK_CHARS)
    out = [
        ("langchain RecursiveCharacterTextSplitter", lambda p: rcts.split_text(read_text(p))),
        ("chonkie RecursiveChunker", lambda p: chonk.chunk(read_text(p))),
        ("semchunk", lambda p: sem(read_text(p))),
    ]
    if kind == "md":
        headers = [("#", "h1"), ("##", "h2"), ("###", "h3"), ("####", "h4")]
        mhts = MarkdownHeaderTextSplitter(headers_to_split_on=headers)
        out.insert(1, ("langchain MarkdownHeaderTextSplitter", lambda p: mhts.split_text(read_text(p))))
    return out


def call_parts(chunk_path, path):
    """(call, core, collector pass, freeing, chunks, conversion CPU, whole CPU): where the time of
    one call goes, in seconds. The call pauses the collector while it builds the result; the pass
    it then owes runs at the next allocation, and freeing the result happens when it is dropped:
    both are timed apart. Where the core runs on a thread of its own, the calling thread's CPU
    time is the conversion's."""
    gc.collect()
    c0, p0 = time.thread_time(), time.process_time()
    t0 = time.perf_counter()
    r = chunk_path(path)
    t1 = time.perf_counter()
    c1, p1 = time.thread_time(), time.process_time()
    [[] for _ in range(10)]
    t2 = time.perf_counter()
    n, native = len(r["chunks"]), r["native_ms"] / 1000
    del r
    t3 = time.perf_counter()
    return t1 - t0, native, t2 - t1, t3 - t2, n, c1 - c0, p1 - p0


def report(kind, path, small_path, chunk_path, with_peers):
    import py_brevora as p

    size_mb = os.path.getsize(path) / 1e6
    with open(path, "rb") as f:
        data = f.read()
    fname = chunk_path.__name__
    print(f"[{kind}] {path}: {size_mb:.1f} MB")

    t_path = best_of(lambda: chunk_path(path))
    parts = [call_parts(chunk_path, path) for _ in range(3)]
    n = parts[0][4]
    call, native, collect, free = (min(x[i] for x in parts) for i in range(4))
    conv_cpu, all_cpu = (min(x[i] for x in parts) for i in (5, 6))
    t_bytes = best_of(lambda: p.get_chunks_from_bytes(data, "x." + kind, "default", 3, 1, 3, 15))
    print(f"  ours {fname:38s}{size_mb / t_path:8.1f} MB/s  ({t_path * 1000:.0f} ms, {n} chunks, "
          f"{os.path.getsize(path) / n:.0f} B/chunk)")
    print(f"  ours get_chunks_from_bytes{'':15s}{size_mb / t_bytes:8.1f} MB/s  ({t_bytes * 1000:.0f} ms)")
    print(f"  call beyond the core (call minus core): {(call - native) * 1e9 / n:.0f} ns/chunk "
          f"(core {native * 1000:.0f} ms of a {call * 1000:.0f} ms call)")
    print(f"  CPU per chunk: calling thread {conv_cpu * 1e9 / n:.0f} ns (the conversion, where the core has a "
          f"thread of its own), whole process {all_cpu * 1e9 / n:.0f} ns; after the call: "
          f"collector pass {collect * 1e9 / n:.0f} ns/chunk, freeing the result {free * 1e9 / n:.0f} ns/chunk")

    if with_peers and kind in ("txt", "md"):
        fastest = None
        for name, fn in peers(kind):
            t = best_of(lambda fn=fn: fn(path), repeat=2)
            print(f"  peer {name:38s}{size_mb / t:8.1f} MB/s  ({t * 1000:.0f} ms)")
            if fastest is None or t < fastest[1]:
                fastest = (name, t)
        print(f"  ours / fastest peer ({fastest[0]}): {fastest[1] / t_path:.2f}x")

    def threads(k):
        ts = [threading.Thread(target=chunk_path, args=(path,)) for _ in range(k)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    t_one = best_of(lambda: threads(1), repeat=3)
    t_two = best_of(lambda: threads(2), repeat=3)
    print(f"  2 concurrent calls, throughput over 1: {2 * t_one / t_two:.2f}x")
    small_mb = os.path.getsize(small_path) / 1e6
    t_small = best_of(lambda: chunk_path(small_path), repeat=5)
    print(f"  per-MB time, 10x input / input: {(t_path / size_mb) / (t_small / small_mb):.2f}")
    print(f"  peak RSS / input size: {peak_rss_ratio(path, f'py_brevora.{fname}(sys.argv[1])'):.2f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=50, help="size of the text and Markdown corpora")
    ap.add_argument("--html-mb", type=float, default=30)
    ap.add_argument("--only", default="txt,md,html")
    ap.add_argument("--no-peers", action="store_true")
    args = ap.parse_args()
    if not args.no_peers:
        ensure_peers()
    import py_brevora as p

    funcs = {"txt": p.chunk_txt, "md": p.chunk_md, "html": p.chunk_html}
    for kind in args.only.split(","):
        mb = args.html_mb if kind == "html" else args.mb
        size = int(mb * 1e6)
        big = real_corpus.ensure(kind, size)
        small = real_corpus.ensure(kind, size // 10)
        report(kind, big, small, funcs[kind], not args.no_peers)


if __name__ == "__main__":
    main()

"""Throughput, thread scaling, memory and linear-growth figures, all measured in one run.

Usage: PYTHONPATH=build-dev/python python bench/bench.py [--mb 50]
"""

import argparse
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS_DIR = os.path.join(HERE, "corpus")


def best_of(fn, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


def python_floor(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.decode("utf-8", errors="replace").splitlines()


def peak_rss_ratio(path, call):
    """Peak RSS of a fresh interpreter running one call, minus its RSS after import, over the input size."""
    code = (
        "import resource, sys, py_brevora\n"
        "base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
        f"{call}\n"
        "print(base, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n"
    )
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
    out = subprocess.run(
        [sys.executable, "-c", code, path], capture_output=True, text=True, check=True, cwd=HERE, env=env
    ).stdout
    base, peak = (int(x) for x in out.split())
    return (peak - base) * 1024 / os.path.getsize(path)


def report_format(name, path, small_path, chunk_path, chunk_bytes, ext, extra_modes=()):
    import py_brevora

    size_mb = os.path.getsize(path) / 1e6
    with open(path, "rb") as f:
        data = f.read()
    t_path = best_of(lambda: chunk_path(path))
    t_bytes = best_of(lambda: chunk_bytes(data, "x." + ext))
    t_floor = best_of(lambda: python_floor(path))
    print(f"[{name}] input {size_mb:.1f} MB")
    print(f"  path call    {size_mb / t_path:8.1f} MB/s  ({t_path * 1000:.0f} ms)")
    print(f"  bytes call   {size_mb / t_bytes:8.1f} MB/s  ({t_bytes * 1000:.0f} ms)")
    print(f"  python floor {size_mb / t_floor:8.1f} MB/s  (read+decode+splitlines); ours / floor time = {t_path / t_floor:.2f}")

    # Two threads each chunking the whole input, against one thread doing it twice.
    t_one = best_of(lambda: (chunk_path(path), chunk_path(path)), repeat=2)

    def two():
        ts = [threading.Thread(target=chunk_path, args=(path,)) for _ in range(2)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    t_two = best_of(two, repeat=2)
    print(f"  2 threads speed-up over 1: {t_one / t_two:.2f}x")

    small_mb = os.path.getsize(small_path) / 1e6
    t_small = best_of(lambda: chunk_path(small_path), repeat=5)
    print(f"  per-MB time, large / small (10x smaller) input: {(t_path / size_mb) / (t_small / small_mb):.2f}")
    for mode, fn in extra_modes:
        t = best_of(lambda: fn(path), repeat=2)
        print(f"  mode {mode:15s}{size_mb / t:8.1f} MB/s")
    fname = chunk_path.__name__
    print(f"  peak RSS / input size: {peak_rss_ratio(path, f'py_brevora.{fname}(sys.argv[1])'):.2f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=50)
    args = ap.parse_args()
    import py_brevora

    size = int(args.mb * 1e6)
    txt = corpus.ensure(os.path.join(CORPUS_DIR, f"plain_{args.mb:g}mb.txt"), corpus.plain_text, size)
    txt_small = corpus.ensure(os.path.join(CORPUS_DIR, f"plain_{args.mb / 10:g}mb.txt"), corpus.plain_text, size // 10)
    report_format(
        "txt",
        txt,
        txt_small,
        py_brevora.chunk_txt,
        lambda d, n: py_brevora.get_chunks_from_bytes(d, n, "default", 3, 1, 3, 15),
        "txt",
    )


if __name__ == "__main__":
    main()

"""Hostile JSON at scale: one huge string, one huge JSON Lines line, a file of "[" in both forms, and
one object of tens of millions of keys. Each runs in a fresh interpreter; the figures are the time
and the peak RSS over the input size. Nothing here may crash or grow beyond a small multiple of
the input.

Usage: PYTHONPATH=build-dev/python python bench/bench_json_hostile.py [--gb 1]
"""

import argparse
import os
import subprocess
import sys
import tempfile

from common import child_env


def keys(n):
    """Pieces of one object of about n bytes: "k0":0,"k1":1,..."""
    yield b"{"
    i, total = 0, 1
    while total < n:
        piece = b",".join(b'"k%d":%d' % (j, j) for j in range(i, i + 100_000)) + b","
        yield piece
        total += len(piece)
        i += 100_000
    yield b'"end":0}'


def repeated(head, fill, tail, n):
    yield head
    left = n - len(head) - len(tail)
    while left > 0:
        step = min(left, 1 << 24)
        yield fill * step
        left -= step
    yield tail


CASES = {
    "string.json": lambda n: repeated(b'["', b"x", b'"]', n),
    "line.jsonl": lambda n: repeated(b'{"s":"', b"y", b'"}\n', n),
    "brackets.json": lambda n: repeated(b"", b"[", b"", n),
    "brackets.jsonl": lambda n: repeated(b"", b"[", b"", n),
    "keys.json": keys,
}

CHILD = r"""
import sys, time, py_brevora
def hwm():
    for line in open('/proc/self/status'):
        if line.startswith('VmHWM:'):
            return int(line.split()[1]) * 1024
base = hwm()
t = time.perf_counter()
try:
    out = py_brevora.json_to_markdown(sys.argv[1])
    result = f"{len(out)} characters"
except Exception as e:
    result = f"{type(e).__name__}: {str(e)[:80]}"
print(f"{time.perf_counter() - t:.2f} s, peak RSS {(hwm() - base) / int(sys.argv[2]):.2f}x, {result}")
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--gb", type=float, default=1.0)
    args = ap.parse_args()
    size = int(args.gb * (1 << 30))
    env = child_env()
    with tempfile.TemporaryDirectory() as tmp:
        for name, make in CASES.items():
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                for piece in make(size):
                    f.write(piece)
            actual = os.path.getsize(path)
            out = subprocess.run(
                [sys.executable, "-c", CHILD, path, str(actual)], capture_output=True, text=True, cwd=tmp, env=env
            )
            print(f"{name:16s} {actual / 1e9:.2f} GB: {out.stdout.strip() or out.stderr.strip()[-200:]}")
            os.remove(path)


if __name__ == "__main__":
    main()

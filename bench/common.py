"""Helpers the format benches share: timing, peak memory of one call in a fresh interpreter, thread
scaling, the package floor, peers installed for the bench alone, and the generated book text that
the EPUB and OpenDocument benches both convert.
"""
import importlib
import os
import random
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def best_of(fn, repeat=3, clock=time.perf_counter):
    """Best of `repeat` calls, in seconds of `clock` (wall time by default)."""
    best = float("inf")
    for _ in range(repeat):
        t = clock()
        fn()
        best = min(best, clock() - t)
    return best


def best_cpu(fn, repeat=3):
    """Best CPU time of the process over `repeat` calls, in seconds (steadier on a shared machine)."""
    return best_of(fn, repeat, time.process_time)


def small_file_ratio(ours, peer, calls=200, rounds=5):
    """(peer time / ours, ours) on a small file: the best CPU time of one call, the two interleaved
    over `rounds` so that a busy spell of the machine slows both."""
    t_ours = t_peer = float("inf")
    for _ in range(rounds):
        t_ours = min(t_ours, best_cpu(ours, calls))
        t_peer = min(t_peer, best_cpu(peer, calls))
    return t_peer / t_ours, t_ours


def per_byte_growth(fn, small_paths, large_path, rounds=5):
    """CPU time per input byte of `fn(path)` on `large_path` over that on the small inputs (a path or
    a list of samples, whose per-byte times are averaged), each the best call of a round, rounds
    interleaved; the result of each call freed within its time, as a caller that chunks file after
    file frees it. Returns (ratio, small ns/B, large ns/B)."""
    import gc

    if isinstance(small_paths, str):
        small_paths = [small_paths]

    def one(path):
        t = time.process_time()
        r = fn(path)
        del r
        return time.process_time() - t

    paths = [(p, max(5, int(5e6 / os.path.getsize(p)))) for p in small_paths] + [(large_path, 2)]
    best = {p: float("inf") for p, _ in paths}
    gc.disable()
    try:
        for _ in range(rounds):
            for path, calls in paths:
                best[path] = min(best[path], min(one(path) for _ in range(calls)))
    finally:
        gc.enable()
    per_byte = {p: best[p] / os.path.getsize(p) * 1e9 for p in best}
    ns_small = sum(per_byte[p] for p in small_paths) / len(small_paths)
    return per_byte[large_path] / ns_small, ns_small, per_byte[large_path]


def peer_growth(format, what, fn, small_paths, large_path):
    """per_byte_growth of a peer on the same inputs, printed and recorded beside ours without a
    target: how much of the growth is what any Python caller pays for a result of that size."""
    ratio, ns_small, ns_large = per_byte_growth(fn, small_paths, large_path)
    print(f"    {what} on the same inputs: {ns_small:.2f} ns, {ns_large:.2f} ns (x{ratio:.2f}, "
          f"+{ns_large - ns_small:.2f} ns per byte)")
    record(format, f"{what} CPU per byte on the same inputs (reference)", ratio)


def child_env(*first):
    """This process's environment for a child interpreter started elsewhere: PYTHONPATH made
    absolute, after the folders `first`."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        list(first) + [os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p])
    return env


def peak_rss(code, *argv):
    """Bytes the peak RSS of a fresh interpreter grows by while it runs `code` (after `import py_brevora`
    and whatever `code` imports first is counted). `code` sees sys.argv[1:] = argv."""
    # VmHWM, not ru_maxrss: the latter carries the parent's peak across fork and exec.
    script = (
        "import sys, py_brevora\n"
        "def hwm():\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith('VmHWM:'):\n"
        "            return int(line.split()[1])\n"
        "base = hwm()\n"
        f"{code}\n"
        "print(base, hwm())\n"
    )
    out = subprocess.run([sys.executable, "-c", script, *argv], capture_output=True, text=True, check=True,
                         cwd=HERE, env=child_env()).stdout
    base, peak = (int(x) for x in out.split()[-2:])
    return (peak - base) * 1024


def peak_rss_ratio(path, call):
    """Peak RSS of a fresh interpreter running one call, minus its RSS after import, over the input size."""
    return peak_rss(call, path) / os.path.getsize(path)


def thread_speedup(fn, calls=4):
    """Wall-time speed-up of two threads, each making `calls` calls, over one thread making them."""
    def run(n):
        ts = [threading.Thread(target=lambda: [fn() for _ in range(calls)]) for _ in range(n)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    return 2 * best_of(lambda: run(1)) / best_of(lambda: run(2))


def package_floor(pkg_bench, path):
    """CPU seconds of the package floor (inflate every entry, one XML scan) and the inflated bytes,
    from bench/pkg_bench; None when that program is not built."""
    if not pkg_bench or not os.path.exists(pkg_bench):
        return None
    out = subprocess.run([pkg_bench, "floor", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith("floor"):
            # "floor PATH: 1.2 MB package, 9.0 MB inflated, 12.3 ms CPU"
            fields = line.rsplit(":", 1)[1].split(",")
            inflated = float(fields[1].split()[0]) * 1e6
            return float(fields[2].split()[0]) / 1e3, inflated
    return None


def peer(module, package=None):
    """Imports a peer, pip-installing `package` first when it is missing; None when that fails.
    Peers are for the bench alone and never become dependencies."""
    try:
        return importlib.import_module(module)
    except ImportError:
        pass
    r = subprocess.run([sys.executable, "-m", "pip", "install", "-q", package or module],
                       capture_output=True, text=True)
    if r.returncode != 0:
        print(f"  peer {package or module}: pip install failed ({r.stderr.strip().splitlines()[-1:]})")
        return None
    importlib.invalidate_caches()
    try:
        return importlib.import_module(module)
    except ImportError:
        return None


WORDS = ("river stone quiet ledger morning harbour signal lantern orchard copper meadow thunder velvet "
         "compass timber ember glacier falcon harvest marble cinder willow beacon saddle").split()


def _sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(8, 18))]
    return " ".join(words).capitalize() + rng.choice(".!?.")


def book_markdown(chapters=40, chapter_bytes=150_000, seed=7):
    """Markdown of a generated book: each chapter a level-1 heading, then sections of level 2 and 3
    headings about 1.4 KB apart (some 105 per chapter), paragraphs with emphasis and links, a list
    and a table now and then, and a footnote per section."""
    rng = random.Random(seed)
    out = []
    note = 0
    for c in range(1, chapters + 1):
        out.append(f"# Chapter {c}: {_sentence(rng).rstrip('.!?')}\n")
        size = 0
        section = 0
        while size < chapter_bytes:
            section += 1
            level = "##" if section % 4 == 1 else "###"
            block = [f"{level} Section {c}.{section} {rng.choice(WORDS)}\n"]
            for _ in range(rng.randint(2, 3)):
                words = " ".join(_sentence(rng) for _ in range(rng.randint(3, 5)))
                block.append(words.replace(" ledger ", " *ledger* ", 1)
                                  .replace(" signal ", " [signal](https://example.org/s) ", 1) + "\n")
            note += 1
            block[-1] = block[-1].rstrip("\n") + f"[^n{note}]\n"
            block.append(f"[^n{note}]: {_sentence(rng)}\n")
            if section % 6 == 0:
                block.append("\n".join(f"- {_sentence(rng)}" for _ in range(3)) + "\n")
            if section % 10 == 0:
                block.append("| name | value | note |\n|---|---|---|\n" +
                             "\n".join(f"| {rng.choice(WORDS)} | {rng.randint(1, 999)} | {_sentence(rng)} |"
                                       for _ in range(4)) + "\n")
            text = "\n".join(block)
            size += len(text)
            out.append(text)
    return "\n".join(out)


def cached(name, make):
    """A generated input under bench/corpus (not committed), made once by `make(path)`."""
    path = os.path.join(CORPUS, name)
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        tmp = os.path.join(os.path.dirname(path), "partial-" + os.path.basename(path))
        make(tmp)
        os.replace(tmp, path)
    return path


def book_md(scale):
    """The generated book's Markdown, cached: "full" is 40 chapters of about 150 KB, "tenth" 4."""
    chapters = {"full": 40, "tenth": 4}[scale]

    def make(path):
        with open(path, "w", encoding="utf-8") as f:
            f.write(book_markdown(chapters))

    return cached(f"book/{scale}.md", make)


def pandoc(src, dest_name, *options):
    """`src` converted by pandoc into bench/corpus/`dest_name`, cached."""
    def make(path):
        fmt = os.path.splitext(dest_name)[1].lstrip(".")
        subprocess.run(["pandoc", src, "-f", "markdown", "-t", fmt, *options, "-o", path], check=True)

    return cached(dest_name, make)


def inflated_size(path):
    """Bytes of every entry of a ZIP package, inflated."""
    import zipfile

    with zipfile.ZipFile(path) as z:
        return sum(i.file_size for i in z.infolist())


def report_peak_rss(calls, path, over, what, limit, fmt):
    """Prints the peak RSS of each (name, code) call on `path` as a multiple of `over` bytes."""
    for name, code in calls:
        ratio = peak_rss(code, path) / over
        print(f"  {name} peak RSS {ratio:.2f}x {what} (at most {limit}x: {verdict(ratio <= limit)})")
        record(fmt, f"{name} peak RSS / {what}", ratio, f"<= {limit}")


def report_scaling(name, fn, t_full, size_full, size_tenth, fmt, fraction="a tenth"):
    """Prints `fn`'s per-byte time on the tenth-size input over the full input's (`t_full` seconds
    for `size_full` bytes), and two threads calling `fn` against one."""
    per_mb = (best_cpu(fn, repeat=5) / size_tenth) / (t_full / size_full)
    print(f"  {name} per-MB time at {fraction} of the size over full size {per_mb:.2f} (at most 1.3: {verdict(per_mb <= 1.3)})")
    record(fmt, f"{name} per-MB time, {fraction} / full size", per_mb, "<= 1.3")
    speedup = thread_speedup(fn)
    print(f"  2 threads over 1: {speedup:.2f}x (at least 1.7x: {verdict(speedup >= 1.7)})")
    record(fmt, f"{name} 2 threads over 1", speedup, ">= 1.7")


def verdict(ok):
    return "meets the target" if ok else "MISSES the target"


def record(format, figure, value, target=None, unit="×"):
    """Appends one figure as a JSON line to the file BENCH_SUMMARY names, so that a run of every bench
    can end with one table; does nothing when that variable is unset. `target` is the bound the bench
    already states, written "<= 1.2" or ">= 10"."""
    path = os.environ.get("BENCH_SUMMARY")
    if not path or value is None:
        return
    import json

    line = {"format": format, "figure": figure, "value": float(value), "target": target, "unit": unit}
    with open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(line, ensure_ascii=False) + "\n")


def _met(value, target):
    """"met", "MISSED", or "" when there is no target (or one this cannot read)."""
    if not target:
        return ""
    op, _, bound = target.strip().partition(" ")
    try:
        bound = float(bound)
    except ValueError:
        return ""
    if op == "<=":
        return "met" if value <= bound else "MISSED"
    if op == ">=":
        return "met" if value >= bound else "MISSED"
    return ""


def print_summary(path):
    """Prints every figure recorded in `path` as one table, in the order the benches ran."""
    import json

    rows = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.strip():
                    rows.append(json.loads(line))
    except FileNotFoundError:
        pass
    print(f"\n=== summary: {len(rows)} figures ===")
    if not rows:
        return
    table = [("format", "figure", "value", "target", "")]
    for r in rows:
        unit = r.get("unit") or ""
        value = f"{r['value']:.2f}{unit}"
        table.append((r["format"], r["figure"], value, r.get("target") or "", _met(r["value"], r.get("target"))))
    widths = [max(len(row[i]) for row in table) for i in range(4)]
    for row in table:
        print(f"{row[0]:<{widths[0]}}  {row[1]:<{widths[1]}}  {row[2]:>{widths[2]}}  {row[3]:<{widths[3]}}  {row[4]}".rstrip())
    stated = [r for r in rows if r.get("target")]
    if stated:
        missed = sum(1 for r in stated if _met(r["value"], r["target"]) == "MISSED")
        print(f"{missed} of {len(stated)} stated targets missed")

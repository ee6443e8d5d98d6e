"""CSV figures: ours against csv.reader and pandas in the same process, memory, scaling, and a
hostile set with peak RSS.

Usage: PYTHONPATH=build-dev/python python bench/csv_bench.py [--mb 50] [--hostile-mb 1024]
pandas is pip-installed here when missing (the bench's own peer, never a test dependency).
"""

import argparse
import csv
import gc
import io
import os
import random
import subprocess
import sys
import threading
import time
from common import best_of, child_env, record  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS_DIR = os.path.join(HERE, "corpus", "csv")
TABLES = ["macrodata", "co2", "sunspots", "longley", "nile", "elnino", "statecrime", "randhie"]


def gc_off(fn):
    def run():
        gc.disable()
        try:
            fn()
        finally:
            gc.enable()

    return run


def ensure_pandas():
    try:
        import pandas  # noqa: F401
    except ImportError:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", "pandas"], check=True)
    import pandas

    return pandas


def statsmodels_tables():
    src = os.path.join(CORPUS_DIR, "tables")
    if not all(os.path.exists(os.path.join(src, f"statsmodels_{t}.csv")) for t in TABLES):
        os.makedirs(src, exist_ok=True)
        subprocess.run(["sh", os.path.join(ROOT, "tests", "fixtures", "csv", "fetch_tables.sh"), src], check=True)
    return [os.path.join(src, f"statsmodels_{t}.csv") for t in TABLES]


def repeated(path, size):
    """The table's header once, then its data rows repeated to about `size` bytes."""
    with open(path, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    head, body = lines[0], b"".join(lines[1:])
    return head + body * max(1, size // max(1, len(body)))


def generated(size, seed=7):
    """A 20-column table with quoted cells: commas, quotes and line breaks inside some of them."""
    rng = random.Random(seed)
    words = "alpha beta gamma delta river stone, field \"quoted\" north south\nline".split(" ")
    buf = io.StringIO(newline="")
    w = csv.writer(buf)
    w.writerow([f"col_{i}" for i in range(20)])
    while buf.tell() < size:
        row = []
        for i in range(20):
            if i % 4 == 0:
                row.append(str(rng.randint(0, 10**6)))
            elif i % 4 == 1:
                row.append(f"{rng.random() * 1000:.3f}")
            else:
                row.append(" ".join(rng.choice(words) for _ in range(rng.randint(1, 4))))
        w.writerow(row)
    return buf.getvalue().encode()


def corpus(total_mb):
    os.makedirs(CORPUS_DIR, exist_ok=True)
    tables = statsmodels_tables()
    share = int(total_mb * 1e6 / 2 / len(tables))
    out = [repeated(t, share) for t in tables]
    out.append(generated(int(total_mb * 1e6 / 2)))
    return out


def csv_reader_rows(data):
    """csv.reader plus each row's name-value text."""
    r = csv.reader(io.StringIO(data.decode("utf-8"), newline=""))
    names = next(r)
    texts = []
    for row in r:
        texts.append(" | ".join(f"{n}: {v}" for n, v in zip(names, row)))
    return texts


def csv_reader_markdown(data):
    rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    width = max(len(r) for r in rows)
    lines = ["| " + " | ".join(c.replace("|", "\\|") for c in rows[0] + [""] * (width - len(rows[0]))) + " |"]
    lines.append("| " + " | ".join(["---"] * width) + " |")
    for r in rows[1:]:
        lines.append("| " + " | ".join(c.replace("|", "\\|") for c in r + [""] * (width - len(r))) + " |")
    return "\n".join(lines)


def pandas_rows(pd, data):
    df = pd.read_csv(io.BytesIO(data), dtype=str, keep_default_na=False)
    names = list(df.columns)
    return [" | ".join(f"{n}: {v}" for n, v in zip(names, t)) for t in df.itertuples(index=False, name=None)]


# Real tables of 0.2 to 3 MB from Debian's packages: IEEE's registries (quoted text), statistical
# data and results (numbers), and the Unicode character database (';', no header row).
REAL_TABLES = {
    "ieee-data": ["oui.csv", "mam.csv", "oui36.csv", "iab.csv"],
    "python3-statsmodels": ["randhie.csv", "inv_gaussian.csv", "medparlogresids.csv",
                            "results_tweedie_aweights_nonrobust.csv", "yhat_poisson.csv",
                            "racd10data_with_transformed.csv", "bootleg.csv", "stl_test_results.csv"],
    "unicode-data": ["UnicodeData.txt"],
}


def real_tables():
    """(name, bytes) of each real table that could be fetched, smallest first. The packages are
    unpacked apart from the text corpora's, so no other bench or check walks into them."""
    import real_corpus

    out = []
    for package, names in REAL_TABLES.items():
        try:
            root = real_corpus.unpacked_package(package, folder="tables")
        except (OSError, subprocess.CalledProcessError) as e:
            print(f"  real tables: {package} not fetched ({e})")
            continue
        for path in real_corpus.find_files(root, names):
            with open(path, "rb") as f:
                out.append((os.path.basename(path), f.read()))
    return sorted(out, key=lambda t: len(t[1]))


def real_table_figures(p):
    """chunk_csv (20 rows a chunk, name-value text) and csv_to_markdown on each real table against
    pyarrow.csv.read_csv on the same bytes: best CPU time of a call, interleaved."""
    from common import peer, small_file_ratio

    pa_csv = peer("pyarrow.csv", "pyarrow")
    tables = real_tables()
    if pa_csv is None or not tables:
        return
    print(f"[csv] real tables ({len(tables)}): time / pyarrow.csv.read_csv's (CPU, best call)")
    worst_chunk = worst_md = 0.0
    for name, data in tables:
        first = data.split(b"\n", 1)[0]
        delim = chr(max(b",\t;|", key=lambda c: first.count(bytes([c]))))
        options = pa_csv.ParseOptions(delimiter=delim)
        arrow = lambda: pa_csv.read_csv(io.BytesIO(data), parse_options=options)  # noqa: E731
        calls = max(5, int(2e7 / len(data)))
        r_chunk, _ = small_file_ratio(arrow, lambda: p.chunk_csv_from_bytes(data, "row", 20, 3, 1, True), calls, 3)
        r_md, _ = small_file_ratio(arrow, lambda: p.csv_to_markdown_from_bytes(data), calls, 3)
        worst_chunk, worst_md = max(worst_chunk, r_chunk), max(worst_md, r_md)
        print(f"  {name:40s} {len(data) / 1e6:5.2f} MB  chunk_csv {r_chunk:5.2f}  csv_to_markdown {r_md:5.2f}")
    record("csv", "chunk_csv time / pyarrow.csv.read_csv's, worst real table", worst_chunk, target="<= 1")
    record("csv", "csv_to_markdown time / pyarrow.csv.read_csv's, worst real table", worst_md, target="<= 1")


def long_narrow_table():
    """Path of Unicode's bidirectional test cases (unicode-data's BidiCharacterTest.txt) as a table:
    its comment and blank lines dropped, 91,000 rows of five ';' cells, made once in the corpus
    folder; None when the package could not be fetched."""
    import real_corpus

    path = os.path.join(CORPUS_DIR, "bidi_character_test.csv")
    if os.path.exists(path):
        return path
    try:
        root = real_corpus.unpacked_package("unicode-data", folder="tables")
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"  long narrow table: unicode-data not fetched ({e})")
        return None
    found = real_corpus.find_files(root, ["BidiCharacterTest.txt"])
    if not found:
        return None
    with open(found[0], "rb") as f:
        lines = [line for line in f.read().splitlines(keepends=True) if line.strip() and not line.startswith(b"#")]
    os.makedirs(CORPUS_DIR, exist_ok=True)
    with open(path + ".part", "wb") as f:
        f.writelines(lines)
    os.replace(path + ".part", path)
    return path


def long_narrow_figures(p):
    """chunk_csv (50 rows a chunk, the first row's long cells naming every value) and csv_to_markdown
    on the long narrow table from its path, against pyarrow.csv.read_csv on its bytes: best CPU
    time of a call, interleaved."""
    from common import peer, small_file_ratio

    pa_csv = peer("pyarrow.csv", "pyarrow")
    path = long_narrow_table()
    if pa_csv is None or path is None:
        return
    with open(path, "rb") as f:
        data = f.read()
    options = pa_csv.ParseOptions(delimiter=";")
    arrow = lambda: pa_csv.read_csv(io.BytesIO(data), parse_options=options)  # noqa: E731
    semicolon = ord(";")
    r_chunk, _ = small_file_ratio(arrow, lambda: p.chunk_csv(path, "default", 50, 10, 2, True, semicolon), 3, 3)
    r_md, _ = small_file_ratio(arrow, lambda: p.csv_to_markdown(path, semicolon), 3, 3)
    print(f"  long narrow table ({len(data) / 1e6:.1f} MB): chunk_csv {r_chunk:5.2f}, csv_to_markdown"
          f" {r_md:5.2f} x pyarrow.csv.read_csv's time")
    record("csv", "chunk_csv time / pyarrow.csv.read_csv's, long narrow table", r_chunk, target="<= 1.5")
    record("csv", "csv_to_markdown time / pyarrow.csv.read_csv's, long narrow table", r_md, target="<= 1.0")


def over_all(fn, files):
    return lambda: [fn(d) for d in files]


def peak_rss(code, data_path):
    """Peak RSS growth (VmHWM after the call minus after import) of a fresh interpreter."""
    prog = (
        "import sys, py_brevora as p\n"
        "def hwm():\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith('VmHWM:'):\n"
        "            return int(line.split()[1]) * 1024\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "base = hwm()\n"
        "try:\n"
        f"    {code}\n"
        "    outcome = 'ok'\n"
        "except BaseException as e:  # an exhausted allocation surfaces as the engine's fault\n"
        "    outcome = type(e).__name__ + ': ' + str(e)[:60]\n"
        "print(base, hwm(), outcome, sep='\\t')\n"
    )
    out = subprocess.run(
        [sys.executable, "-c", prog, data_path], capture_output=True, text=True, check=True, cwd=HERE, env=child_env()
    ).stdout
    base, peak, outcome = out.rstrip("\n").split("\t")
    return int(peak) - int(base), outcome


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=50)
    ap.add_argument("--hostile-mb", type=float, default=1024, help="size of the hostile inputs; 0 skips them")
    args = ap.parse_args()
    run(args.mb, args.hostile_mb)


def run(total_mb, hostile_mb=0):
    import py_brevora as p

    pd = ensure_pandas()
    files = corpus(total_mb)
    small = corpus(total_mb / 10)
    mb = sum(len(d) for d in files) / 1e6
    print(f"[csv] corpus {mb:.1f} MB: {len(TABLES)} statsmodels tables repeated, plus a generated 20-column table")

    row20 = lambda d: p.chunk_csv_from_bytes(d, "row", 20, 3, 1, True)  # noqa: E731
    row1 = lambda d: p.chunk_csv_from_bytes(d, "row", 1, 3, 1, True)  # noqa: E731
    win = lambda d: p.chunk_csv_from_bytes(d, "sliding_window", 1, 3, 1, True)  # noqa: E731
    mdf = lambda d: p.csv_to_markdown_from_bytes(d)  # noqa: E731

    t20 = best_of(over_all(row20, files))
    t1 = best_of(over_all(row1, files))
    tw = best_of(over_all(win, files))
    tmd = best_of(over_all(mdf, files))
    peers = {}
    for label, fn in [
        ("csv.reader + row text", over_all(csv_reader_rows, files)),
        ("pandas.read_csv(dtype=str)", over_all(lambda d: pd.read_csv(io.BytesIO(d), dtype=str), files)),
        ("pandas + itertuples row text", over_all(lambda d: pandas_rows(pd, d), files)),
        ("csv.reader Markdown table", over_all(csv_reader_markdown, files)),
    ]:
        on = best_of(fn, repeat=2)
        off = best_of(gc_off(fn), repeat=2)
        peers[label] = min(on, off)
        print(f"  peer {label:30s} {mb / on:7.1f} / {mb / off:7.1f} MB/s (GC on / off)")

    chunks20 = sum(len(row20(d)["chunks"]) for d in files)
    chunks1 = sum(len(row1(d)["chunks"]) for d in files)
    out20 = sum(len(c["content"]) for d in files for c in row20(d)["chunks"])
    outw = sum(len(c["content"]) for d in files for c in win(d)["chunks"])
    print(f"  row mode, 20 rows/chunk      {mb / t20:7.1f} MB/s  {peers['csv.reader + row text'] / t20:6.1f}x csv.reader+text,"
          f" {peers['pandas.read_csv(dtype=str)'] / t20:5.2f}x pandas.read_csv alone  ({chunks20} chunks)")
    print(f"  row mode, 1 row/chunk        {mb / t1:7.1f} MB/s  {peers['csv.reader + row text'] / t1:6.1f}x csv.reader+text,"
          f" {t1 / chunks1 * 1e6:.2f} us per chunk")
    print(f"  windows (3, 1)               {mb / tw:7.1f} MB/s  time per output byte {(tw / outw) / (t20 / out20):.2f}x the row mode's")
    print(f"  csv_to_markdown_from_bytes   {mb / tmd:7.1f} MB/s  {peers['csv.reader Markdown table'] / tmd:6.1f}x csv.reader building the table")
    record("csv", "20 rows/chunk speed / csv.reader + row text's", peers['csv.reader + row text'] / t20)
    record("csv", "20 rows/chunk speed / pandas.read_csv alone", peers['pandas.read_csv(dtype=str)'] / t20)
    record("csv", "1 row/chunk speed / csv.reader + row text's", peers['csv.reader + row text'] / t1)
    record("csv", "windows (3, 1) time per output byte / row mode's", (tw / outw) / (t20 / out20))
    record("csv", "csv_to_markdown speed / csv.reader Markdown table's", peers['csv.reader Markdown table'] / tmd)

    real_table_figures(p)
    long_narrow_figures(p)

    small_mb = sum(len(d) for d in small) / 1e6
    ts = best_of(over_all(row20, small), repeat=5)
    print(f"  per-MB time, large / 10x smaller input: {(t20 / mb) / (ts / small_mb):.2f}")
    record("csv", "per-MB time, large / 10x smaller input", (t20 / mb) / (ts / small_mb))

    def threads(n):
        ts_ = [threading.Thread(target=over_all(row20, files)) for _ in range(n)]
        for t in ts_:
            t.start()
        for t in ts_:
            t.join()

    t_one = best_of(lambda: threads(1))
    t_two = best_of(lambda: threads(2))
    print(f"  2 threads speed-up over 1: {2 * t_one / t_two:.2f}x")
    record("csv", "2 threads over 1", 2 * t_one / t_two)

    big = os.path.join(CORPUS_DIR, "generated.csv")
    with open(big, "wb") as f:
        f.write(files[-1])
    grow, _ = peak_rss("p.chunk_csv_from_bytes(data, 'row', 20, 3, 1, True)", big)
    print(f"  peak RSS / input at 20 rows/chunk (generated table): {grow / os.path.getsize(big):.2f}")
    record("csv", "peak RSS / input, 20 rows/chunk", grow / os.path.getsize(big))

    if hostile_mb > 0:
        hostile(p, int(hostile_mb * (1 << 20)))


def hostile(p, size):
    """Each case at the given size, or smaller where its output or held rows would grow to many
    gigabytes on a shared machine (the size is printed with it)."""
    print(f"[csv hostile] peak RSS growth over input")
    path = os.path.join(CORPUS_DIR, "hostile.csv")
    quarter, small = size // 4, min(size, 64 << 20)
    cases = [
        ("one cell", size, lambda n: b"x" * n, "p.chunk_csv_from_bytes(data, 'row', 20, 3, 1, True)"),
        ("a line of 16-byte cells", small, lambda n: b"abcdefghijklmno," * (n // 16),
         "p.chunk_csv_from_bytes(data, 'row', 20, 3, 1, False)"),
        ("unterminated quote in row 2", size, lambda n: b'name,v\n"' + b"r,1\n" * (n // 4),
         "p.chunk_csv_from_bytes(data, 'row', 20, 3, 1, True)"),
        ("one-cell rows, Markdown", quarter, lambda n: b"x\n" * (n // 2), "p.csv_to_markdown_from_bytes(data)"),
        ("16,384 names over narrow rows, Markdown", size,
         lambda n: b",".join([b"a"] * 16384) + b"\n" + b"x\n" * ((n - 32768) // 2), "p.csv_to_markdown_from_bytes(data)"),
        ("16,384 names over narrow rows, chunks", small,
         lambda n: b",".join([b"a"] * 16384) + b"\n" + b"x\n" * ((n - 32768) // 2),
         "p.chunk_csv_from_bytes(data, 'row', 1, 3, 1, True)"),
        ("window bomb", min(size, 16 << 20), lambda n: b"v\n" + b"abcdefgh\n" * (n // 9),
         "p.chunk_csv_from_bytes(data, 'sliding_window', 1, 2**64 - 1, 2**64 - 2, False)"),
    ]
    for label, n, make, code in cases:
        with open(path, "wb") as f:
            f.write(make(n))
        t = time.perf_counter()
        grow, outcome = peak_rss(code, path)
        dt = time.perf_counter() - t
        print(f"  {label:40s} {n / (1 << 20):6.0f} MiB in: {grow / (1 << 20):7.0f} MiB"
              f" ({grow / os.path.getsize(path):5.2f}x) {dt:6.1f} s  {outcome}")
        record("csv hostile", f"{label}, peak RSS growth / input", grow / os.path.getsize(path))
    os.remove(path)


if __name__ == "__main__":
    main()

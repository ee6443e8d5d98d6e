"""Excel 97-2003 and binary workbooks: chunk_xlsx_row(path, 50, True, [], True) and
xlsx_to_markdown on 60,000 rows by 20 mixed columns as .xls (LibreOffice, from the xlsx benchmark's
workbook) and .xlsb (tests/support/xlsb_writer.py), beside python-calamine, xlrd and pyxlsb building the
same lines in Python when they are installed (bench-only; no dependencies); the Workbook stream
read through the compound-file layer; peak RSS over file plus text; per-row time against 6,000
rows.

Files are cached in ~/.cache/py_brevora_bench/xlsx.

Usage: PYTHONPATH=build-dev/python python bench/xls_bench.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from common import best_of, peak_rss_ratio  # noqa: E402
from common import record  # noqa: E402
from xlsx_bench import cached, calamine_lines, make_xlsx  # noqa: E402

from py_brevora import _native  # noqa: E402


def make_xls(src, path):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + d, "--headless", "--convert-to", "xls",
                        "--outdir", d, src], check=True, capture_output=True)
        shutil.move(os.path.join(d, os.path.basename(src).rsplit(".", 1)[0] + ".xls"), path)


def make_xlsb(path, rows):
    from support import xlsb_writer as xb
    words = ["alpha", "beta", "gamma", "delta", "epsilon"]
    strings = ["col%d" % c for c in range(20)] + words
    cells = [(0, c, "isst", c) for c in range(20)]
    for r in range(1, rows + 1):
        for c in range(20):
            if c % 3 == 0:
                cells.append((r, c, "isst", 20 + (r + c) % 5))
            elif c % 3 == 1:
                cells.append((r, c, "rk", xb.rk_int(r * c)))
            else:
                cells.append((r, c, "real", r / (c + 1)))
    data = xb.xlsb([("Data", xb.sheet_bin(cells))], strings)  # made whole before the cache file exists
    with open(path, "wb") as f:
        f.write(data)


def xlrd_lines(path):
    import xlrd
    wb = xlrd.open_workbook(path)
    out = []
    for ws in wb.sheets():
        header = [str(v) for v in ws.row_values(0)]
        for r in range(1, ws.nrows):
            out.append(" | ".join("%s: %s" % (h, v) for h, v in zip(header, ws.row_values(r))))
    return out


def pyxlsb_lines(path):
    import pyxlsb
    out = []
    with pyxlsb.open_workbook(path) as wb:
        for name in wb.sheets:
            with wb.get_sheet(name) as ws:
                it = ws.rows()
                header = [str(c.v) for c in next(it)]
                for row in it:
                    out.append(" | ".join("%s: %s" % (h, c.v) for h, c in zip(header, row)))
    return out


def report(label, path, peers):
    size = os.path.getsize(path)
    fmt = os.path.splitext(path)[1][1:]
    t_row = best_of(lambda: _native.chunk_xlsx_row(path, 50, True, [], True), 2)
    t_md = best_of(lambda: _native.xlsx_to_markdown(path), 2)
    text = sum(len(c["content"]) for c in _native.chunk_xlsx_row(path, 50, True, [], True)["chunks"])
    print("%s (%.1f MB): chunk_xlsx_row %.0f ms, xlsx_to_markdown %.0f ms" % (label, size / 1e6, t_row * 1e3,
                                                                            t_md * 1e3))
    for name, fn in peers:
        try:
            t = best_of(lambda: fn(path), 1)
        except ImportError:
            print("  %s: not installed" % name)
            continue
        except BaseException as e:  # a peer that cannot read the file (some panic in native code)
            print("  %s failed: %s" % (name, str(e).splitlines()[0] if str(e) else type(e).__name__))
            continue
        print("  %s %.0f ms: %.1fx the row mode, %.1fx the Markdown" % (name, t * 1e3, t / t_row, t / t_md))
        record(fmt, "%s: chunk_xlsx_row speed / %s's" % (label, name), t / t_row)
        record(fmt, "%s: xlsx_to_markdown speed / %s's" % (label, name), t / t_md)
    ratio = peak_rss_ratio(path, "import py_brevora._native as n; n.chunk_xlsx_row(%r, 50, True, [], True)" % path)
    print("  peak RSS growth: %.1fx the file, %.2fx file + text" % (ratio, ratio * size / (size + text)))
    record(fmt, "%s: chunk_xlsx_row peak RSS growth / file" % label, ratio)
    return t_row


def stream_rate(path):
    try:
        import olefile
    except ImportError:
        return
    with olefile.OleFileIO(path) as ole:
        n = len(ole.openstream("Workbook").read())
    # The reader opens the compound file and reads the Workbook stream once per open; a workbook
    # with no sheets left to read costs about that.
    t = best_of(lambda: _native.get_chunks_from_bytes(open(path, "rb").read(), "b.xls", "row", 3, 1, 50, 15), 3)
    print("  Workbook stream %.1f MB, whole call %.0f ms" % (n / 1e6, t * 1e3))


def main():
    big_src = cached("rows60k.xlsx", lambda p: make_xlsx(p, 60_000, False))
    small_src = cached("rows6k.xlsx", lambda p: make_xlsx(p, 6_000, False))
    xls_peers = [("python-calamine", calamine_lines), ("xlrd", xlrd_lines)]
    xlsb_peers = [("python-calamine", calamine_lines), ("pyxlsb", pyxlsb_lines)]
    if shutil.which("soffice"):
        big = cached("rows60k.xls", lambda p: make_xls(big_src, p))
        small = cached("rows6k.xls", lambda p: make_xls(small_src, p))
        t_big = report("60,000 rows xls", big, xls_peers)
        t_small = report("6,000 rows xls", small, [])
        print("per-row time, 60,000 against 6,000 rows: %.2fx" % ((t_big / 60_000) / (t_small / 6_000)))
        record("xls", "chunk_xlsx_row per-row time, 60,000 / 6,000 rows", (t_big / 60_000) / (t_small / 6_000))
        stream_rate(big)
    big = cached("rows60k.xlsb", lambda p: make_xlsb(p, 60_000))
    small = cached("rows6k.xlsb", lambda p: make_xlsb(p, 6_000))
    t_big = report("60,000 rows xlsb", big, xlsb_peers)
    t_small = report("6,000 rows xlsb", small, [])
    print("per-row time, 60,000 against 6,000 rows: %.2fx" % ((t_big / 60_000) / (t_small / 6_000)))
    record("xlsb", "chunk_xlsx_row per-row time, 60,000 / 6,000 rows", (t_big / 60_000) / (t_small / 6_000))


if __name__ == "__main__":
    t0 = time.perf_counter()
    main()
    print("total %.0f s" % (time.perf_counter() - t0))

"""Spreadsheets: chunk_xlsx_row(path, 50, True, [], True) and xlsx_to_markdown on a 200,000-row by
20-column workbook (inline numbers and text), its shared-strings variant and a 60,000-row ods
twin, beside the package floor (inflate every part, scan its XML once) and openpyxl (read_only)
and python-calamine building the same lines in Python when they are installed (bench-only; no
dependencies). Also peak RSS over file plus text, per-row time against a ten times smaller file,
and the declared-range bombs. Then every other mode against the row mode on the same files plus
a 20-table and a print-area workbook, each stream drained against its batch mode with its first
chunk's time, and per-row time at 200,000 against 20,000 rows per mode. First of all, real
workbooks (IEEE registries and ISO code lists saved by LibreOffice as .xlsx and .xls) against
python-calamine, chunk and Markdown.

Files are cached in ~/.cache/py_brevora_bench/xlsx.

Usage: PYTHONPATH=build-dev/python python bench/xlsx_bench.py [--floor build-dev/bench/pkg_bench] [--real-only]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import best_of, peak_rss, peak_rss_ratio  # noqa: E402
from common import record  # noqa: E402

from py_brevora import _native  # noqa: E402

CACHE = os.path.expanduser("~/.cache/py_brevora_bench/xlsx")


def make_xlsx(path, rows, shared):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path, {"constant_memory": True, "strings_to_numbers": False})
    ws = wb.add_worksheet("Data")
    ws.write_row(0, 0, ["col%d" % c for c in range(20)])
    words = ["alpha", "beta", "gamma", "delta", "epsilon"]
    for r in range(1, rows + 1):
        for c in range(20):
            if c % 3 == 0:
                ws.write_string(r, c, words[(r + c) % 5] if shared else "w%d_%d" % (r, c))
            elif c % 3 == 1:
                ws.write_number(r, c, r * c)
            else:
                ws.write_number(r, c, r / (c + 1))
    wb.close()


def cached(name, maker):
    os.makedirs(CACHE, exist_ok=True)
    path = os.path.join(CACHE, name)
    if not os.path.exists(path):
        maker(path)
    return path


def make_ods(src, path):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + d, "--headless", "--convert-to", "ods",
                        "--outdir", d, src], check=True, capture_output=True)
        shutil.move(os.path.join(d, os.path.basename(src).rsplit(".", 1)[0] + ".ods"), path)


def openpyxl_lines(path):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    out = []
    for ws in wb.worksheets:
        it = ws.iter_rows(values_only=True)
        header = [str(v) for v in next(it)]
        for row in it:
            out.append(" | ".join("%s: %s" % (h, "" if v is None else v) for h, v in zip(header, row)))
    return out


def calamine_lines(path):
    from python_calamine import CalamineWorkbook
    wb = CalamineWorkbook.from_path(path)
    out = []
    for name in wb.sheet_names:
        rows = wb.get_sheet_by_name(name).to_python()
        header = [str(v) for v in rows[0]]
        for row in rows[1:]:
            out.append(" | ".join("%s: %s" % (h, v) for h, v in zip(header, row)))
    return out


def report(label, path, floor):
    size = os.path.getsize(path) / 1e6
    fmt = os.path.splitext(path)[1][1:]
    t_row = best_of(lambda: _native.chunk_xlsx_row(path, 50, True, [], True), 2)
    t_md = best_of(lambda: _native.xlsx_to_markdown(path), 2)
    print("%s (%.1f MB): chunk_xlsx_row %.0f ms, xlsx_to_markdown %.0f ms" % (label, size, t_row * 1e3, t_md * 1e3))
    if floor and path.endswith(".xlsx"):
        out = subprocess.run([floor, "floor", path], capture_output=True, text=True).stdout.strip()
        print("  " + out)
    for name, fn in (("openpyxl read_only", openpyxl_lines), ("python-calamine", calamine_lines)):
        if name.startswith("openpyxl") and path.endswith(".ods"):
            continue
        try:
            t = best_of(lambda: fn(path), 1)
        except ImportError:
            print("  %s: not installed" % name)
            continue
        print("  %s %.0f ms: %.1fx" % (name, t * 1e3, t / t_row))
        record(fmt, "%s: chunk_xlsx_row speed / %s's" % (label, name), t / t_row)
    rss = peak_rss_ratio(path, "import py_brevora._native as n; n.chunk_xlsx_row(%r, 50, True, [], True)" % path)
    print("  peak RSS growth over file: %.1fx" % rss)
    record(fmt, "%s: chunk_xlsx_row peak RSS growth / file" % label, rss)
    return t_row


def make_embedded(path, objects=4, object_bytes=650_000):
    """A workbook of one 30-character cell whose package is mostly embedded OLE objects: XlsxWriter
    writes the cell, then `objects` compound-file parts of incompressible bytes (deflated, as Excel
    stores them) are added under xl/embeddings/ with their content type, about 2.7 MB in all."""
    import random
    import zipfile
    import xlsxwriter
    with tempfile.TemporaryDirectory() as d:
        plain = os.path.join(d, "plain.xlsx")
        wb = xlsxwriter.Workbook(plain)
        wb.add_worksheet("Data").write_string(0, 0, "Quarterly figures, see objects")
        wb.close()
        rng = random.Random(7)
        with zipfile.ZipFile(plain) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
            for item in src.infolist():
                data = src.read(item.filename)
                if item.filename == "[Content_Types].xml":
                    data = data.replace(b"<Default ", b'<Default Extension="bin" ContentType='
                                        b'"application/vnd.openxmlformats-officedocument.oleObject"/><Default ', 1)
                out.writestr(item, data)
            for i in range(objects):
                body = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + rng.randbytes(object_bytes - 8)
                out.writestr("xl/embeddings/oleObject%d.bin" % (i + 1), body)


def calamine_cells(path):
    from python_calamine import CalamineWorkbook
    wb = CalamineWorkbook.from_path(path)
    return [wb.get_sheet_by_name(name).to_python() for name in wb.sheet_names]


def embedded_main():
    """A package whose parts are mostly never read: time and peak memory against python-calamine,
    each call's peak measured in a child process."""
    path = cached("embedded_objects.xlsx", make_embedded)
    size = os.path.getsize(path)
    call = "import py_brevora._native as n; n.chunk_xlsx_row(%r, 50, True, [], True)" % path
    t_ours = best_of(lambda: _native.chunk_xlsx_row(path, 50, True, [], True), 20)
    rss_ours = peak_rss(call)
    print("embedded objects (%.1f MB, one cell): chunk_xlsx_row %.2f ms, peak RSS %.0f KiB (%.2fx the file)"
          % (size / 1e6, t_ours * 1e3, rss_ours / 1024, rss_ours / size))
    record("xlsx", "embedded objects: chunk_xlsx_row peak RSS / file", rss_ours / size, "<= 1.5")
    try:
        import python_calamine  # noqa: F401
    except ImportError:
        print("  python-calamine: not installed")
        return
    t_peer = best_of(lambda: calamine_cells(path), 20)
    # Its module's import is taken off, as ours is made before the child's baseline.
    load = "from python_calamine import CalamineWorkbook\n"
    read = "wb = CalamineWorkbook.from_path(%r)\n[wb.get_sheet_by_name(s).to_python() for s in wb.sheet_names]" % path
    rss_peer = peak_rss(load + read) - peak_rss(load)
    print("  python-calamine %.2f ms, peak RSS %.0f KiB: our time %.2fx, our peak %.2fx calamine's"
          % (t_peer * 1e3, rss_peer / 1024, t_ours / t_peer, rss_ours / max(rss_peer, 1)))
    record("xlsx", "embedded objects: chunk_xlsx_row time / python-calamine's", t_ours / t_peer, "<= 1.0")
    record("xlsx", "embedded objects: chunk_xlsx_row peak RSS / python-calamine's", rss_ours / max(rss_peer, 1))


MODES = {
    "row": lambda p: _native.chunk_xlsx_row(p, 50, True, [], True),
    "sheet": lambda p: _native.chunk_xlsx_sheet(p, True, [], True, 2000),
    "table": lambda p: _native.chunk_xlsx_table(p, True, [], True, 2000),
    "semantic": lambda p: _native.chunk_xlsx_semantic(p, 50, True, [], True),
    "sliding_window": lambda p: _native.chunk_xlsx_sliding_window(p, 50, 10, True, [], True),
    "page_aware": lambda p: _native.chunk_xlsx_page_aware(p, True, [], True, 2000),
}


def stream_args(mode):
    return (mode, 50, 50, 10, True, [], True, 2000)


def make_tables(path, rows):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Tables")
    per = rows // 20
    for t in range(20):
        top = t * (per + 2)
        data = [["t%d_%d" % (t, r), r, r * 0.5] for r in range(per)]
        ws.add_table(top, 0, top + per, 2, {"name": "T%d" % t, "data": data,
                                           "columns": [{"header": "Name"}, {"header": "N"}, {"header": "Half"}]})
    wb.close()


def make_print_area(path, rows):
    make_xlsx(path, rows, True)
    import zipfile
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            if info.filename == "xl/workbook.xml":
                data = data.replace(b"</sheets>", b'</sheets><definedNames><definedName name="_xlnm.Print_Area" '
                                    b'localSheetId="0">Data!$A$1:$J$%d,Data!$K$1:$T$%d</definedName>'
                                    b"</definedNames>" % (rows, rows))
            z.writestr(info, data)


# Real tables as LibreOffice saves them: the IEEE registries (CSV) and ISO code lists (JSON, one
# row per entry), from Debian's packages (fetched into the bench cache, nothing installed).
IEEE_TABLES = ["iab.csv", "mam.csv", "oui36.csv", "oui.csv"]
ISO_TABLES = ["iso_15924.json", "iso_4217.json", "iso_639-2.json", "iso_3166-1.json", "iso_3166-2.json"]


def iso_csv(src, path):
    import csv
    import json
    with open(src, encoding="utf-8") as f:
        doc = json.load(f)
    entries = next(v for v in doc.values() if isinstance(v, list))
    cols = list(dict.fromkeys(k for e in entries for k in e))
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(cols)
        w.writerows([e.get(c, "") for c in cols] for e in entries)


def converted(src_csv, ext):
    """`src_csv` saved by LibreOffice as `ext`, cached beside the other workbooks."""
    name = os.path.splitext(os.path.basename(src_csv))[0] + "." + ext

    def convert(path):
        with tempfile.TemporaryDirectory() as d:
            subprocess.run(["soffice", "-env:UserInstallation=file://" + d, "--headless", "--convert-to", ext,
                            "--outdir", d, src_csv], check=True, capture_output=True)
            shutil.move(os.path.join(d, name), path)
    return cached("real_" + name, convert)


def real_tables():
    """CSV files of the real tables, or [] when their packages cannot be fetched."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import real_corpus
    try:
        ieee = os.path.join(real_corpus.unpacked_package("ieee-data"), "usr/share/ieee-data")
        iso = os.path.join(real_corpus.unpacked_package("iso-codes"), "usr/share/iso-codes/json")
    except (OSError, subprocess.CalledProcessError) as e:
        print("real workbooks: not fetched (%s)" % e)
        return []
    out = [os.path.join(ieee, n) for n in IEEE_TABLES]
    for n in ISO_TABLES:
        out.append(cached(n.replace(".json", ".csv"), lambda p, n=n: iso_csv(os.path.join(iso, n), p)))
    return out


def real_main():
    """python-calamine's lines against chunk_xlsx_row and xlsx_to_markdown on real workbooks, as .xlsx
    and .xls; CPU time, the three calls interleaved so that a busy spell slows each."""
    try:
        import python_calamine  # noqa: F401
    except ImportError:
        print("real workbooks: python-calamine not installed")
        return
    if not shutil.which("soffice"):
        print("real workbooks: soffice not found")
        return
    print("real workbooks, python-calamine time / ours (CPU, best of 7):")
    for src in real_tables():
        for ext in ("xlsx", "xls"):
            path = converted(src, ext)
            calls = {"cal": lambda: calamine_lines(path),
                     "row": lambda: _native.chunk_xlsx_row(path, 50, True, [], True),
                     "md": lambda: _native.xlsx_to_markdown(path)}
            best = dict.fromkeys(calls, float("inf"))
            for _ in range(7):
                for k, fn in calls.items():
                    best[k] = min(best[k], best_of(fn, 1, time.process_time))
            label = "%s (%.0f KB)" % (os.path.basename(path)[5:], os.path.getsize(path) / 1e3)
            row, md = best["cal"] / best["row"], best["cal"] / best["md"]
            print("  %s: chunk_xlsx_row %.1f ms, %.2fx; xlsx_to_markdown %.1f ms, %.2fx" % (
                label, best["row"] * 1e3, row, best["md"] * 1e3, md))
            record(ext, "%s: chunk_xlsx_row speed / python-calamine's" % label, row, target=">= 3")
            record(ext, "%s: xlsx_to_markdown speed / python-calamine's" % label, md, target=">= 3")


def modes_report(label, path):
    t_row = best_of(lambda: MODES["row"](path), 2)
    times = {}
    for mode, fn in MODES.items():
        t = best_of(lambda: fn(path), 2)
        times[mode] = t

        def drain():
            for _ in _native.stream_xlsx_chunks(path, *stream_args(mode)):
                pass
        t_stream = best_of(drain, 2)
        t0 = time.perf_counter()
        next(iter(_native.stream_xlsx_chunks(path, *stream_args(mode))), None)
        t_first = time.perf_counter() - t0
        print("  %s: %.0f ms (%.2fx row), stream %.2fx batch, first chunk %.0f ms" % (
            mode, t * 1e3, t / t_row, t_stream / t, t_first * 1e3))
        record("xlsx", "%s: mode %s time / row mode's" % (label, mode), t / t_row)
        record("xlsx", "%s: mode %s stream / batch time" % (label, mode), t_stream / t)
    return times


def modes_main():
    big = cached("rows200k.xlsx", lambda p: make_xlsx(p, 200_000, False))
    small = cached("rows20k.xlsx", lambda p: make_xlsx(p, 20_000, False))
    print("modes, 200,000 rows:")
    t_big = modes_report("200,000 rows", big)
    print("modes, 20,000 rows:")
    t_small = modes_report("20,000 rows", small)
    for mode in MODES:
        print("  per-row time %s, 200,000 against 20,000 rows: %.2fx" % (
            mode, (t_big[mode] / 200_000) / (t_small[mode] / 20_000)))
        record("xlsx", "mode %s per-row time, 200,000 / 20,000 rows" % mode,
               (t_big[mode] / 200_000) / (t_small[mode] / 20_000))
    for label, path in (("20 tables", cached("tables20.xlsx", lambda p: make_tables(p, 100_000))),
                        ("print areas", cached("print_area.xlsx", lambda p: make_print_area(p, 100_000)))):
        print("modes, %s:" % label)
        modes_report(label, path)
    for mode in MODES:
        batch = peak_rss_ratio(big, "import py_brevora._native as n; n.chunk_xlsx_%s(%r, *%r)" % (
            "row" if mode == "row" else mode, big, {
                "row": (50, True, [], True), "sheet": (True, [], True, 2000), "table": (True, [], True, 2000),
                "semantic": (50, True, [], True), "sliding_window": (50, 10, True, [], True),
                "page_aware": (True, [], True, 2000)}[mode]))
        stream = peak_rss_ratio(big, "import py_brevora._native as n\nfor c in n.stream_xlsx_chunks(%r, *%r): pass" % (
            big, stream_args(mode)))
        print("  peak RSS growth over file, %s: %.1fx; stream %.1fx" % (mode, batch, stream))
        record("xlsx", "mode %s peak RSS growth / file" % mode, batch)
        record("xlsx", "mode %s stream peak RSS growth / file" % mode, stream)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--floor")
    ap.add_argument("--real-only", action="store_true", help="only the real workbooks against python-calamine")
    args = ap.parse_args()
    embedded_main()
    real_main()
    if args.real_only:
        return
    big = cached("rows200k.xlsx", lambda p: make_xlsx(p, 200_000, False))
    small = cached("rows20k.xlsx", lambda p: make_xlsx(p, 20_000, False))
    shared = cached("rows200k_shared.xlsx", lambda p: make_xlsx(p, 200_000, True))
    t_big = report("200,000 rows", big, args.floor)
    t_small = report("20,000 rows", small, args.floor)
    print("per-row time, 200,000 against 20,000 rows: %.2fx" % ((t_big / 200_000) / (t_small / 20_000)))
    record("xlsx", "chunk_xlsx_row per-row time, 200,000 / 20,000 rows", (t_big / 200_000) / (t_small / 20_000))
    report("200,000 rows, shared strings", shared, args.floor)
    if shutil.which("soffice"):
        src = cached("rows60k.xlsx", lambda p: make_xlsx(p, 60_000, False))
        report("60,000 rows ods", cached("rows60k.ods", lambda p: make_ods(src, p)), None)
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
    from support import xlsx_package as pkg
    for what, rows_xml in (("declared range", '<row r="1"><c r="A1"><v>1</v></c></row>'),
                           ("two far cells", '<row r="1"><c r="A1"><v>1</v></c></row>'
                                             '<row r="1048576"><c r="XFD1048576"><v>2</v></c></row>')):
        data = pkg.xlsx([("S", pkg.sheet_xml(rows_xml, "A1:XFD1048576"))])
        t = time.perf_counter()
        try:
            _native.get_chunks_from_bytes(data, "b.xlsx", "row", 3, 1, 3, 15)
        except RuntimeError:
            pass
        print("%s bomb: %.0f ms" % (what, (time.perf_counter() - t) * 1e3))
    modes_main()


if __name__ == "__main__":
    main()

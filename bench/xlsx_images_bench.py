"""Spreadsheet pictures: chunk_xlsx_with_images and xlsx_to_markdown_with_images against their plain
twins on a 200,000-row workbook over 20 sheets with 1,000 placements of 200 distinct pictures (and
its ods twin), the cost of reading each distinct picture once, the time per placement at 10,000
placements against 1,000, and openpyxl loading the same pictures when it is installed.

Files are cached in ~/.cache/py_brevora_bench/xlsx_images.

Usage: PYTHONPATH=build-dev/python python bench/xlsx_images_bench.py [--no-ods]
"""
import argparse
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import best_of  # noqa: E402
from common import record  # noqa: E402

from py_brevora import _native  # noqa: E402

CACHE = os.path.expanduser("~/.cache/py_brevora_bench/xlsx_images")


def png(i):
    from PIL import Image
    out = io.BytesIO()
    Image.new("RGB", (16, 16), (i % 256, (i * 7) % 256, (i * 13) % 256)).save(out, "PNG")
    return out.getvalue()


def make_xlsx(path, rows, sheets, placements, distinct):
    import xlsxwriter
    pictures = [png(i) for i in range(distinct)]
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    per_sheet = rows // sheets
    for s in range(sheets):
        ws = wb.add_worksheet("S%d" % s)
        ws.write_row(0, 0, ["id", "name", "value"])
        for r in range(1, per_sheet + 1):
            ws.write_row(r, 0, [r, "row%d" % r, r * 0.5])
        for p in range(s, placements, sheets):
            ws.insert_image(p // sheets, 5, "p%d.png" % (p % distinct),
                            {"image_data": io.BytesIO(pictures[p % distinct]), "description": "picture %d" % p})
    wb.close()


def make_ods(src, path):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + d, "--headless", "--convert-to", "ods",
                        "--outdir", d, src], check=True, capture_output=True)
        shutil.move(os.path.join(d, os.path.basename(src).rsplit(".", 1)[0] + ".ods"), path)


def cached(name, maker):
    os.makedirs(CACHE, exist_ok=True)
    path = os.path.join(CACHE, name)
    if not os.path.exists(path):
        maker(path)
    return path


def read_pictures(path):
    with zipfile.ZipFile(path) as z:
        for n in z.namelist():
            if n.startswith(("xl/media/", "Pictures/")):
                z.read(n)


def report(path):
    args = ("row", 50, 3, 1, True, [], True, 2000)
    plain = best_of(lambda: _native.chunk_xlsx_row(path, 50, True, [], True))
    pics = best_of(lambda: _native.chunk_xlsx_with_images(path, *args))
    md = best_of(lambda: _native.xlsx_to_markdown(path))
    md_pics = best_of(lambda: _native.xlsx_to_markdown_with_images(path))
    entries = best_of(lambda: read_pictures(path))
    print("%s: chunks %.3fs, with pictures %.3fs (ratio %.2f against plain + picture reads)"
          % (os.path.basename(path), plain, pics, pics / (plain + entries)))
    print("%s: markdown %.3fs, with pictures %.3fs (ratio %.2f)" % (os.path.basename(path), md, md_pics,
                                                                    md_pics / (md + entries)))
    fmt, name = os.path.splitext(path)[1][1:] + " pictures", os.path.basename(path)
    record(fmt, "%s: chunk_xlsx_with_images / (plain + picture reads)" % name, pics / (plain + entries))
    record(fmt, "%s: xlsx_to_markdown_with_images / (plain + picture reads)" % name, md_pics / (md + entries))
    return pics - plain


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-ods", action="store_true")
    a = parser.parse_args()
    big = cached("pictures_1000.xlsx", lambda p: make_xlsx(p, 200000, 20, 1000, 200))
    cost_1k = report(big)
    if not a.no_ods:
        report(cached("pictures_1000.ods", lambda p: make_ods(big, p)))
    many = cached("pictures_10000.xlsx", lambda p: make_xlsx(p, 200000, 20, 10000, 200))
    cost_10k = report(many)
    # Each cost is a difference of two timings: when either is not above zero the placements took
    # less than this run's noise, and no ratio can be read from it.
    if cost_1k > 0 and cost_10k > 0:
        ratio = (cost_10k / 10000) / (cost_1k / 1000)
        print("per placement: 10,000 / 1,000 = %.2f" % ratio)
        record("xlsx pictures", "time per placement, 10,000 / 1,000", ratio)
    else:
        print("per placement: within this run's noise (%.3fs for 1,000, %.3fs for 10,000); no ratio"
              % (cost_1k, cost_10k))
    try:
        import openpyxl
    except ImportError:
        return
    t = best_of(lambda: [img._data() for ws in openpyxl.load_workbook(big).worksheets for img in ws._images],
                repeat=1)
    ours = best_of(lambda: _native.chunk_xlsx_with_images(big, "row", 50, 3, 1, True, [], True, 2000))
    print("openpyxl loading the pictures: %.3fs (%.1fx ours)" % (t, t / ours))
    record("xlsx pictures", "chunk_xlsx_with_images speed / openpyxl loading the pictures", t / ours)


if __name__ == "__main__":
    main()

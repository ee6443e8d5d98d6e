"""Writes the seed corpora of the xls_bytes, xls_stream and xlsb_parts fuzz targets.

xls_bytes seeds: the .xls fixtures of tests/fixtures/xlsx, a few hand-made compound files and a bare
BIFF4 record stream.
xls_stream seeds: their Workbook (or BIFF5 Book) streams (read with olefile) and hand-made streams.
xlsb_parts seeds: workbook.bin, sharedStrings.bin and one sheet part written by
tests/support/xlsb_writer.py, joined by "|#|".

Usage: python3 fuzz/seeds/make_xls_seeds.py
"""
import glob
import os
import struct
import sys

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests"))

from support import xlsb_writer as xb  # noqa: E402
from support import xls_writer as xw  # noqa: E402

DATA = os.path.join(ROOT, "tests", "fixtures", "xlsx")
CORPUS = os.path.join(HERE, "..", "corpus")


def write(target, name, data):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    with open(os.path.join(CORPUS, target, name), "wb") as f:
        f.write(data)


def hand_made_streams():
    num = xw.cell(xw.NUMBER, 0, 0, struct.pack("<d", 7.0))
    mulrk = xw.rec(xw.MULRK, struct.pack("<HHHIHIH", 1, 0, 0, (5 << 2) | 2, 0, (9 << 2) | 3, 1))
    sst_cont = (xw.rec(xw.SST, struct.pack("<IIHB", 1, 1, 6, 0) + b"abc") +
                xw.rec(xw.CONTINUE, b"\x01" + "d\u00e9f".encode("utf-16-le")))
    formula = (xw.cell(xw.FORMULA, 2, 0, bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF]) + b"\0" * 8) +
               xw.rec(xw.STRING, xw.ustr("text")))
    label = xw.cell(xw.LABELSST, 3, 0, struct.pack("<I", 0))
    return {
        "cells": xw.workbook_stream([("S", num + mulrk + formula + label)], sst_cont),
        "two_sheets": xw.workbook_stream([("A", num), ("B", mulrk)], xw.rec(xw.DATEMODE, b"\1\0")),
        "filepass": xw.bof(0x0005) + xw.rec(xw.FILEPASS, b"\1\0" + b"\0" * 52) + xw.rec(xw.EOF),
        "biff5": xw.bof(0x0005, 0x0500) + xw.rec(xw.EOF),
    }


def main():
    for path in sorted(glob.glob(os.path.join(DATA, "*.xls"))):
        base = os.path.basename(path)
        data = open(path, "rb").read()
        write("xls_bytes", base, data)
        with olefile.OleFileIO(path) as ole:
            # Excel 5.0/95 workbooks keep their records in a "Book" stream.
            stream = "Workbook" if ole.exists("Workbook") else "Book"
            write("xls_stream", base, ole.openstream(stream).read())
    for name, stream in hand_made_streams().items():
        write("xls_stream", name, stream)
        write("xls_bytes", name + ".xls", xw.xls_file(stream))
    # Excel 2 to 4 saved a workbook as its bare record stream.
    write("xls_bytes", "bare_biff4.xls", xw.rec(0x0409, b"\0\0\x10\0\0\0") + xw.rec(xw.EOF))
    cells = [(0, 0, "isst", 0), (0, 1, "st", "Value"), (1, 0, "rk", xb.rk_int(42)), (1, 1, "real", 45306.5, 1),
             (2, 0, "bool", 1), (2, 1, "error", 7), (3, 0, "fstr", "ab"), (3, 1, "fnum", 2.5),
             (4, 0, "fbool", 0), (4, 1, "ferr", 0x2A), (5, 0, "blank", 0)]
    parts = [xb.workbook_bin([("S", "rId1")], False), xb.shared_strings_bin(["Name", "wide \u20ac"]),
             xb.sheet_bin(cells)]
    write("xlsb_parts", "cells", b"|#|".join(parts))
    parts[0] = xb.workbook_bin([("S", "rId1")], True)
    write("xlsb_parts", "date1904", b"|#|".join(parts))


if __name__ == "__main__":
    main()

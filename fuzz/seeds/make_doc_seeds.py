#!/usr/bin/env python3
"""Seeds of the two Word 97-2003 fuzz targets from the test fixtures and one hand-built file:
whole files for doc_bytes, and for doc_streams the WordDocument and table streams joined behind
the four-byte WordDocument length. Needs olefile (a test tool). Run from anywhere."""
import os
import shutil
import struct
import sys

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from support.doc_writer import build_doc, papx_grpprl  # noqa: E402


def streams_seed(path_or_bytes, out):
    ole = olefile.OleFileIO(path_or_bytes)
    wd = ole.openstream("WordDocument").read()
    table = ole.openstream("1Table" if struct.unpack_from("<H", wd, 10)[0] & 0x200 else "0Table").read()
    with open(out, "wb") as f:
        f.write(struct.pack("<I", len(wd)) + wd + table)


def main():
    whole = os.path.join(HERE, "..", "corpus", "doc_bytes")
    split = os.path.join(HERE, "..", "corpus", "doc_streams")
    os.makedirs(whole, exist_ok=True)
    os.makedirs(split, exist_ok=True)
    for name in ("report_lo", "plain_lo"):
        src = os.path.join(ROOT, "tests", "fixtures", "doc", name + ".doc")
        shutil.copy(src, os.path.join(whole, name + ".doc"))
        streams_seed(src, os.path.join(split, name + ".bin"))
    hand = build_doc("Title\r\fAfter the break.\ra\x07b\x07\x07Next\r",
                     paras={0: papx_grpprl(istd=1), 4: papx_grpprl(istd=0, ttp=True, in_table=True)},
                     encodings=[(0, "c"), (10, "u")])
    with open(os.path.join(whole, "hand_built.doc"), "wb") as f:
        f.write(hand)
    streams_seed(hand, os.path.join(split, "hand_built.bin"))
    with open(os.path.join(whole, "junk.doc"), "wb") as f:
        f.write(b"junk")


if __name__ == "__main__":
    main()

"""Writes the seeds of the Outlook message fuzz targets from the test helpers' messages and the
committed fixtures. Run from this directory: python3 make_msg_seeds.py"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from support import msg_fixtures as fx  # noqa: E402

RTF = b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold} world\\par}"


def write(target, name, data):
    with open(os.path.join(HERE, "..", "corpus", target, name), "wb") as f:
        f.write(data)


def main():
    data_dir = os.path.join(HERE, "..", "..", "tests", "fixtures", "msg")
    for i, name in enumerate(["note.msg", "forward.msg"]):
        with open(os.path.join(data_dir, name), "rb") as f:
            msg = f.read()
        write("msg_bytes", "seed_%s_md" % name[:-4], bytes([0]) + msg)
        write("msg_bytes", "seed_%s_chunks" % name[:-4], bytes([2 + 4 * i]) + msg)
        write("msg_bytes", "seed_%s_pictures" % name[:-4], bytes([3]) + msg)
    task = fx.Message().string(0x001A, "IPM.Task").string(0x0037, "T").named(fx.GUID_TASK, [(0x8102, 1)])
    task.prop(fx.PT_DOUBLE, 0x8001, 0.5).attachment(None, b"\x89PNG\r\n\x1a\n0000", mime="image/png")
    write("msg_bytes", "seed_task", bytes([1]) + task.bytes())

    write("compressed_rtf", "seed_lzfu", fx.lzfu(RTF))
    write("compressed_rtf", "seed_mela", fx.mela(RTF))
    write("compressed_rtf", "seed_run", struct.pack("<IIII", 20, 40, 0x75465A4C, 0) + b"\x04ab" + bytes([0x0C, 0xF4]))
    write("compressed_rtf", "seed_short", b"LZFu")

    root = fx.props(32, [(3, 0x3FFD, 1252), (3, 0x0017, 2), (0x40, 0x0039, fx.filetime(2025, 1, 2)), (3, 0x8001, 2)])
    attach = fx.props(8, [(3, 0x3705, 1)])
    pieces = [root, "Subject".encode("utf-16-le"), b"caf\xe9", attach, "pic.png".encode("utf-16-le"),
              b"\x89PNG\r\n\x1a\n0000", fx.GUID_TASK, struct.pack("<IHH", 0x8101, 6, 1), fx.props(8, [(3, 0x0C15, 2)]),
              fx.lzfu(RTF)]
    write("msg_props", "seed_all", b"|#|".join(pieces))
    pieces[3] = fx.props(8, [(3, 0x3705, 5)])
    write("msg_props", "seed_embedded", b"|#|".join(pieces))


if __name__ == "__main__":
    main()

"""Test-only writer of BIFF8 Workbook streams with chosen records, for the hostile cases no
spreadsheet program writes (lengths past the stream, huge counts, cut strings, reversed ranges)."""
import struct

from .doc_writer import compound_file

BOF, EOF, CONTINUE, FILEPASS, DATEMODE, BOUNDSHEET, SST = 0x0809, 0x000A, 0x003C, 0x002F, 0x0022, 0x0085, 0x00FC
XF, FORMAT = 0x00E0, 0x041E
NUMBER, RK, MULRK, LABELSST, LABEL, BOOLERR, FORMULA, STRING = 0x0203, 0x027E, 0x00BD, 0x00FD, 0x0204, 0x0205, 0x0006, 0x0207


def rec(t, body=b""):
    return struct.pack("<HH", t, len(body)) + body


def bof(dt, version=0x0600):
    return rec(BOF, struct.pack("<HHHHII", version, dt, 0x0DBB, 0x07CC, 0, 0))


def ustr(s, short=False):
    """An XLUnicodeString (ShortXLUnicodeString when short), compressed when it can be."""
    try:
        raw, flag = s.encode("latin-1"), 0
    except UnicodeEncodeError:
        raw, flag = s.encode("utf-16-le"), 1
    n = len(s) if flag == 0 else len(raw) // 2
    return (struct.pack("<B", n) if short else struct.pack("<H", n)) + bytes([flag]) + raw


def sst(strings, count=None):
    body = struct.pack("<II", len(strings), len(strings) if count is None else count)
    return rec(SST, body + b"".join(ustr(s) for s in strings))


def cell(t, row, col, payload, xf=0):
    return rec(t, struct.pack("<HHH", row, col, xf) + payload)


def workbook_stream(sheets, globals_records=b"", offsets=None):
    """sheets: list of (name, cell records). BOUNDSHEET offsets point at each sheet's BOF
    unless `offsets` gives them."""
    def glob(offs):
        out = bof(0x0005) + globals_records
        for (name, _), off in zip(sheets, offs):
            out += rec(BOUNDSHEET, struct.pack("<IBB", off, 0, 0) + ustr(name, short=True))
        return out + rec(EOF)

    size = len(glob([0] * len(sheets)))
    real = []
    body = b""
    for _, cells in sheets:
        real.append(size + len(body))
        body += bof(0x0010) + cells + rec(EOF)
    return glob(offsets or real) + body


def xls_file(stream, name="Workbook", extra=None):
    streams = {name: stream}
    streams.update(extra or {})
    return compound_file(streams)

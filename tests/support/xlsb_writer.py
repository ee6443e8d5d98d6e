"""Test-only writer of binary OOXML workbooks (.xlsb): records with varint types and sizes, the
workbook, shared strings, styles with a date cell format, every cell record, and sheet
relationships with a drawing and a table. LibreOffice has no export filter for this format.

A sheet is a list of (row, col, kind, value) cells; kinds: "blank", "rk" (the raw RK integer),
"real", "bool", "error" (the error byte), "st" (inline text), "isst" (shared string index),
"fstr", "fnum", "fbool", "ferr" (formula results). `style` (a cellXfs index) may follow the value.
"""
import io
import struct
import zipfile

BEGIN_BOOK, END_BOOK, WB_PROP, BEGIN_BUNDLES, END_BUNDLES, BUNDLE_SH = 131, 132, 153, 143, 144, 156
BEGIN_SHEET, END_SHEET, WS_DIM, BEGIN_DATA, END_DATA, ROW_HDR = 129, 130, 148, 145, 146, 0
BEGIN_SST, END_SST, SST_ITEM = 159, 160, 19
BEGIN_STYLES, END_STYLES, BEGIN_FMTS, END_FMTS, FMT = 278, 279, 615, 616, 44
BEGIN_XFS, END_XFS, XF = 617, 618, 47
CELL = {"blank": 1, "rk": 2, "error": 3, "bool": 4, "real": 5, "st": 6, "isst": 7,
        "fstr": 8, "fnum": 9, "fbool": 10, "ferr": 11}

NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
WS_TYPE = NS_REL + "/worksheet"


def varint_type(t):
    return bytes([t]) if t < 0x80 else bytes([(t & 0x7F) | 0x80, t >> 7])


def varint_size(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)


def record(t, body=b""):
    return varint_type(t) + varint_size(len(body)) + body


def wide(s):
    raw = s.encode("utf-16-le")
    return struct.pack("<I", len(raw) // 2) + raw


def workbook_bin(sheets, date1904=False):
    """sheets: list of (name, relId)."""
    out = record(BEGIN_BOOK) + record(WB_PROP, struct.pack("<II", 1 if date1904 else 0, 0) + wide(""))
    out += record(BEGIN_BUNDLES)
    for i, (name, rid) in enumerate(sheets):
        out += record(BUNDLE_SH, struct.pack("<II", 0, i + 1) + wide(rid) + wide(name))
    return out + record(END_BUNDLES) + record(END_BOOK)


def shared_strings_bin(strings):
    out = record(BEGIN_SST, struct.pack("<II", len(strings), len(strings)))
    for s in strings:
        out += record(SST_ITEM, b"\x00" + wide(s))
    # A rich item: the run array after the text is skipped by readers.
    return out + record(END_SST)


def styles_bin(formats=((164, "yyyy-mm-dd"),), xf_formats=(0, 164, 14)):
    out = record(BEGIN_STYLES) + record(BEGIN_FMTS, struct.pack("<I", len(formats)))
    for fid, code in formats:
        out += record(FMT, struct.pack("<H", fid) + wide(code))
    out += record(END_FMTS) + record(BEGIN_XFS, struct.pack("<I", len(xf_formats)))
    for fid in xf_formats:
        out += record(XF, struct.pack("<HHHHHBBI", 0xFFFF, fid, 0, 0, 0, 0, 0, 0))
    return out + record(END_XFS) + record(END_STYLES)


def cell_body(col, kind, value, style=0):
    head = struct.pack("<II", col, style & 0xFFFFFF)
    if kind == "blank":
        return head
    if kind in ("rk", "isst"):
        return head + struct.pack("<I", value)
    if kind in ("real", "fnum"):
        return head + struct.pack("<d", value) + (b"\0\0" if kind == "fnum" else b"")
    if kind in ("bool", "error", "fbool", "ferr"):
        return head + bytes([value]) + (b"\0\0" if kind[0] == "f" else b"")
    if kind in ("st", "fstr"):
        return head + wide(value) + (b"\0\0" if kind == "fstr" else b"")
    raise ValueError(kind)


def sheet_bin(cells, raw_rows=None):
    """cells: (row, col, kind, value[, style]) in row order; raw_rows replaces the sheet data."""
    out = [record(BEGIN_SHEET)]
    if cells:
        rows = [c[0] for c in cells]
        cols = [c[1] for c in cells]
        out.append(record(WS_DIM, struct.pack("<IIII", min(rows), max(rows), min(cols), max(cols))))
    out.append(record(BEGIN_DATA))
    if raw_rows is not None:
        out.append(raw_rows)
    else:
        last = None
        for c in cells:
            row, col, kind, value = c[:4]
            style = c[4] if len(c) > 4 else 0
            if row != last:
                out.append(record(ROW_HDR, struct.pack("<IIHHBI", row, 0, 300, 0, 0, 0)))
                last = row
            out.append(record(CELL[kind], cell_body(col, kind, value, style)))
    out += [record(END_DATA), record(END_SHEET)]
    return b"".join(out)


def rels(items):
    """items: (id, type, target)."""
    body = "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % i for i in items)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s'
            '</Relationships>' % body).encode()


def rk_int(n):
    return ((n << 2) | 2) & 0xFFFFFFFF


def rk_float(x, div100=False):
    bits = struct.unpack("<Q", struct.pack("<d", x))[0]
    return ((bits >> 32) & 0xFFFFFFFC) | (1 if div100 else 0)


def xlsb(sheets, strings=(), date1904=False, part_numbers=None, sheet_rels=None, extra=None,
         styles=None):
    """sheets: list of (name, sheet_bin bytes or None for a chart sheet). part_numbers gives
    each sheet's part number (default 1, 2, ...); sheet_rels maps a sheet index to its own .rels
    items; extra adds parts."""
    numbers = part_numbers or list(range(1, len(sheets) + 1))
    book_rels = []
    entries = []
    for i, (name, data) in enumerate(sheets):
        rid = "rId%d" % (i + 1)
        if data is None:
            book_rels.append((rid, NS_REL + "/chartsheet", "chartsheets/sheet%d.bin" % numbers[i]))
            entries.append(("xl/chartsheets/sheet%d.bin" % numbers[i], record(BEGIN_SHEET)))
        else:
            book_rels.append((rid, WS_TYPE, "worksheets/sheet%d.bin" % numbers[i]))
            entries.append(("xl/worksheets/sheet%d.bin" % numbers[i], data))
        if sheet_rels and i in sheet_rels:
            entries.append(("xl/worksheets/_rels/sheet%d.bin.rels" % numbers[i], rels(sheet_rels[i])))
    n = len(sheets)
    book_rels.append(("rId%d" % (n + 1), NS_REL + "/sharedStrings", "sharedStrings.bin"))
    book_rels.append(("rId%d" % (n + 2), NS_REL + "/styles", "styles.bin"))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="bin" ContentType="application/'
                   'vnd.ms-excel.sheet.binary.macroEnabled.main"/></Types>')
        z.writestr("_rels/.rels", rels([("rId1", NS_REL + "/officeDocument", "xl/workbook.bin")]))
        z.writestr("xl/workbook.bin", workbook_bin([(name, "rId%d" % (i + 1)) for i, (name, _) in enumerate(sheets)],
                                                   date1904))
        z.writestr("xl/_rels/workbook.bin.rels", rels(book_rels))
        z.writestr("xl/sharedStrings.bin", shared_strings_bin(list(strings)))
        z.writestr("xl/styles.bin", styles if styles is not None else styles_bin())
        for name, data in entries:
            z.writestr(name, data)
        for name, data in (extra or {}).items():
            z.writestr(name, data)
    return buf.getvalue()

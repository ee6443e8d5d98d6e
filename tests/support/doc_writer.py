"""Test-only writer of Word 97-2003 files: a FIB, piece table, PAPX pages and stylesheet with
chosen values, for the cases LibreOffice never writes (page breaks at a paragraph's start, pieces
past the stream, Word 95, encryption, hostile counts)."""
import struct

from .compound_file import compound_file as _compound_file

# Word keeps its streams out of the mini stream; short test streams are padded to that size.
BIG_STREAM = 4096
# Formatted-disk pages (FKPs) are one 512-byte sector each.
SECTOR = 512


def compound_file(streams, layout=None):
    """A compound file holding the given {name: bytes} streams in the root storage, each padded to
    4096 bytes so that none lives in the mini stream. `layout` as the shared writer fills it."""
    return _compound_file({n: s + b"\0" * max(0, BIG_STREAM - len(s)) for n, s in streams.items()}, layout=layout)


def _sprm(opcode, operand):
    return struct.pack("<H", opcode) + operand


def papx_grpprl(istd=0, ilfo=0, ilvl=None, in_table=False, ttp=False, page_break_before=False, extra=b""):
    g = struct.pack("<H", istd)
    if in_table:
        g += _sprm(0x2416, b"\x01")
    if ttp:
        g += _sprm(0x2417, b"\x01")
    if page_break_before:
        g += _sprm(0x2407, b"\x01")
    if ilvl is not None:
        g += _sprm(0x260A, bytes([ilvl]))
    if ilfo:
        g += _sprm(0x460B, struct.pack("<H", ilfo))
    return g + extra


def fkp_page(runs):
    """One PAPX page from (fc, grpprl or None) runs (at most 29); rgfc ends with the last fc + 1."""
    crun = len(runs)
    page = bytearray(SECTOR)
    page[511] = crun
    for k, (fc, _) in enumerate(runs):
        struct.pack_into("<I", page, 4 * k, fc)
    struct.pack_into("<I", page, 4 * crun, runs[-1][0] + 1 if runs else 0)
    top = 511
    bx = 4 * (crun + 1)
    for k, (_, grpprl) in enumerate(runs):
        if grpprl is None:
            continue
        if len(grpprl) % 2 == 0:
            grpprl += b"\0"  # odd length: cb counts 2cb - 1 bytes
        blob = bytes([(len(grpprl) + 1) // 2]) + grpprl
        top = (top - len(blob)) & ~1
        page[top:top + len(blob)] = blob
        page[bx + 13 * k] = top // 2
    return bytes(page)


def stylesheet(names, cb_base=10):
    out = b""
    for name in names:
        if name is None:
            out += struct.pack("<H", 0)
            continue
        raw = name.encode("utf-16-le")
        body = b"\0" * cb_base + struct.pack("<H", len(raw) // 2) + raw + b"\0\0"
        out += struct.pack("<H", len(body)) + body
    stshi = struct.pack("<HH", len(names), cb_base) + b"\0" * 14
    return struct.pack("<H", len(stshi)) + stshi + out


def clx_bytes(cps, fcs, prefix=b""):
    """A Clx of one Pcdt: CPs (one more than pieces) and each piece's fc field."""
    plcpcd = struct.pack("<%dI" % len(cps), *cps)
    for fc in fcs:
        plcpcd += struct.pack("<HIH", 0, fc & 0xFFFFFFFF, 0)
    return prefix + b"\x02" + struct.pack("<I", len(plcpcd)) + plcpcd


def _utf16_units(text):
    return len(text.encode("utf-16-le")) // 2


def build_doc(text, **kwargs):
    """The compound file of build_streams."""
    return compound_file(build_streams(text, **kwargs))


def build_streams(text, *, paras=None, styles=("Normal", "heading 1", "heading 2", "List Bullet"), stories=None,
              encodings=None, w_ident=0xA5EC, flags=0x0200, table_name="1Table", ccp=None,
              clx=None, fkp_pages=None, plc_pages=None, stsh=None, wd_tail=b"", cb_rg_fc_lcb=93):
    """The WordDocument and table streams of a .doc file whose CP space is `text` followed by the
    side stories.

    paras: {unit index: papx grpprl}; a unit is a stretch ending at "\\r" or "\\x07".
    stories: ccp counts in FIB order (ftn, hdd, mcr, atn, edn, txbx), their texts inside `text`.
    encodings: [(first CP, "c" or "u")] splits of the text into pieces; one compressed piece by default.
    clx: the table stream's Clx as given (see clx_bytes), in place of the one the pieces make.
    """
    total = _utf16_units(text)
    splits = encodings or [(0, "c")]
    bounds = [cp for cp, _ in splits] + [total]
    wd = bytearray(1024)
    pieces = []  # (cp_start, cp_end, fc field, byte offset, compressed)
    units16 = text.encode("utf-16-le")
    for i, (cp, enc) in enumerate(splits):
        end = bounds[i + 1]
        chunk16 = units16[2 * cp:2 * end]
        offset = len(wd)
        if enc == "c":
            raw = chunk16.decode("utf-16-le").encode("cp1252")
            fc = (offset * 2) | 0x40000000
        else:
            raw = chunk16
            fc = offset
        wd += raw
        pieces.append((cp, end, fc, offset, enc == "c"))
    while len(wd) % SECTOR:
        wd += b"\0"

    def fc_of(cp):
        for cp_start, cp_end, _, offset, compressed in pieces:
            if offset is not None and cp_start <= cp < cp_end:
                return offset + (cp - cp_start) * (1 if compressed else 2)
        return 0

    # Unit starts in CP units.
    starts = [0]
    if paras:
        cp = 0
        for ch in text:
            cp += _utf16_units(ch)
            if ch in "\r\x07":
                starts.append(cp)
    runs = [(fc_of(starts[i]), g) for i, g in sorted((paras or {}).items()) if i < len(starts)]
    if fkp_pages is None:
        fkp_pages = [fkp_page(runs[i:i + 20]) for i in range(0, len(runs), 20)]
    first_page = len(wd) // SECTOR
    for page in fkp_pages:
        wd += page
    if plc_pages is None:
        plc_pages = [first_page + i for i in range(len(fkp_pages))]
    wd += wd_tail

    table = bytearray(b"\0" * 16)
    stsh_bytes = stylesheet(list(styles)) if stsh is None else stsh
    fc_stshf = len(table)
    table += stsh_bytes
    n = len(plc_pages)
    plc = struct.pack("<%dI" % (n + 1), *range(n + 1)) + struct.pack("<%dI" % n, *plc_pages) if n else b""
    fc_papx = len(table)
    table += plc
    if clx is None:
        clx = clx_bytes([p[0] for p in pieces] + [pieces[-1][1]], [p[2] for p in pieces])
    fc_clx = len(table)
    table += clx

    counts = [0] * 8
    counts[0] = total - sum(stories or ())
    for i, c in enumerate(stories or ()):
        counts[1 + i] = c
    if ccp:
        for i, c in ccp.items():
            counts[i] = c
    fib = bytearray()
    fib += struct.pack("<H", w_ident) + b"\0" * 8 + struct.pack("<H", flags) + b"\0" * 20
    fib += struct.pack("<H", 14) + b"\0" * 28
    lw = [0] * 22
    for i, c in enumerate(counts):
        lw[3 + i] = c & 0xFFFFFFFF
    fib += struct.pack("<H", 22) + struct.pack("<22I", *lw)
    pairs = [(0, 0)] * max(cb_rg_fc_lcb, 34)
    pairs[1] = (fc_stshf, len(stsh_bytes))
    pairs[13] = (fc_papx, len(plc))
    pairs[33] = (fc_clx, len(clx))
    pairs = pairs[:cb_rg_fc_lcb]
    fib += struct.pack("<H", cb_rg_fc_lcb) + b"".join(struct.pack("<II", *p) for p in pairs)
    assert len(fib) <= 1024
    wd[:len(fib)] = fib
    return {"WordDocument": bytes(wd), table_name: bytes(table)}


# --- pictures ------------------------------------------------------------------------------------

def chpx_page(runs):
    """One CHPX page from (fc, sprms or None) runs (at most 101): each property block is a cb byte
    and cb bytes of sprms."""
    crun = len(runs)
    page = bytearray(SECTOR)
    page[511] = crun
    for k, (fc, _) in enumerate(runs):
        struct.pack_into("<I", page, 4 * k, fc)
    struct.pack_into("<I", page, 4 * crun, runs[-1][0] + 1 if runs else 0)
    top = 511
    placed = {}  # runs with the same sprms share one block
    for k, (_, sprms) in enumerate(runs):
        if sprms is None:
            continue
        if sprms not in placed:
            blob = bytes([len(sprms)]) + sprms
            top = (top - len(blob)) & ~1
            page[top:top + len(blob)] = blob
            placed[sprms] = top // 2
        page[4 * (crun + 1) + k] = placed[sprms]
    return bytes(page)


def pic_location(offset):
    """sprmCPicLocation naming the PICF at `offset` of the Data stream."""
    return _sprm(0x6A03, struct.pack("<I", offset))


def odraw_rec(rtype, body=b"", instance=0, version=0, length=None):
    return struct.pack("<HHI", version | (instance << 4), rtype, len(body) if length is None else length) + body


def odraw_container(rtype, *children):
    return odraw_rec(rtype, b"".join(children), version=0xF)


def blip(picture, kind="png", uids=1, instance=None):
    rtype = {"png": 0xF01E, "jpg": 0xF01D, "cmyk": 0xF02A, "emf": 0xF01A, "wmf": 0xF01B}[kind]
    if instance is None:
        instance = {"png": 0x6E0, "jpg": 0x46A, "cmyk": 0x6E2, "emf": 0x3D4, "wmf": 0x216}[kind] + (uids - 1)
    return odraw_rec(rtype, b"U" * (16 * uids) + b"\xff" + picture, instance)


def fbse(embedded=b"", fo_delay=0xFFFFFFFF, name=b""):
    body = bytearray(36)
    struct.pack_into("<I", body, 28, fo_delay)
    body[33] = len(name)
    return odraw_rec(0xF007, bytes(body) + name + embedded, 2, 2)


def picf(records, cb_header=68, mm=0x64, name=None, lcb=None):
    """A PICF header followed (after the name when mm is 0x66) by the Office Drawing records."""
    body = struct.pack("<HH", cb_header, mm) + b"\0" * max(0, cb_header - 8)
    if name is not None:
        body += bytes([len(name)]) + name
    body += records
    return struct.pack("<I", len(body) + 4 if lcb is None else lcb) + body


def with_pictures(streams, runs=(), data=None, dgg=None, pages=None, plc_lcb=None):
    """Adds to build_streams' output CHPX pages of (CP, sprms) runs (the text is one compressed piece
    at byte 1024, so a CP's FC is 1024 + CP), a Data stream, and drawing data in the table stream."""
    streams = dict(streams)
    table_name = next(n for n in streams if n != "WordDocument")
    wd = bytearray(streams["WordDocument"])
    table = bytearray(streams[table_name])
    while len(wd) % SECTOR:
        wd += b"\0"
    if pages is None:
        runs = [(1024 + cp, s) for cp, s in runs]
        pages = [chpx_page(runs[i:i + 30]) for i in range(0, len(runs), 30)]  # distinct sprms fit 30
    first = len(wd) // SECTOR
    for p in pages:
        wd += p
    n = len(pages)
    plc = struct.pack("<%dI" % (n + 1), *range(n + 1)) + struct.pack("<%dI" % n, *range(first, first + n))
    fc_plc = len(table)
    table += plc
    struct.pack_into("<II", wd, 154 + 8 * 12, fc_plc, len(plc) if plc_lcb is None else plc_lcb)
    if dgg is not None:
        fc_dgg = len(table)
        table += dgg
        struct.pack_into("<II", wd, 154 + 8 * 50, fc_dgg, len(dgg))
    streams["WordDocument"] = bytes(wd)
    streams[table_name] = bytes(table)
    if data is not None:
        streams["Data"] = data
    return streams

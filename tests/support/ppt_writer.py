"""Test-only PowerPoint 97-2003 writer: MS-PPT records, decks with slide lists, drawings, persist
directories and UserEditAtom chains, and the compound file (OLE2, version 3) that holds them.

Everything is built in memory so the tests can shape any deck, then break one field of it.
"""
import struct

# --- records -------------------------------------------------------------------------------------

DOCUMENT, SLIDE, NOTES, SLIDE_PERSIST, MAIN_MASTER = 0x03E8, 0x03EE, 0x03F0, 0x03F3, 0x03F8
TEXT_HEADER, TEXT_CHARS, TEXT_BYTES, SLWT = 0x0F9F, 0x0FA0, 0x0FA8, 0x0FF0
USER_EDIT, CURRENT_USER, PERSIST_DIR, CRYPT_SESSION = 0x0FF5, 0x0FF6, 0x1772, 0x2F14
TOKEN, TOKEN_ENCRYPTED = 0xE391C05F, 0xF3D1C4DF


def u32(v):
    return struct.pack("<I", v)


def rec(rtype, body=b"", instance=0, version=0, length=None):
    return struct.pack("<HHI", (instance << 4) | version, rtype, len(body) if length is None else length) + body


def container(rtype, *children, instance=0):
    return rec(rtype, b"".join(children), instance=instance, version=0xF)


def text_header(text_type):
    return rec(TEXT_HEADER, u32(text_type))


def chars(text):
    return rec(TEXT_CHARS, text.encode("utf-16-le", "surrogatepass"))


def text_bytes(raw):
    return rec(TEXT_BYTES, raw)


def slide_persist(persist_id):
    return rec(SLIDE_PERSIST, u32(persist_id) + bytes(16))


def persist_directory(first, offsets):
    return rec(PERSIST_DIR, u32(first | (len(offsets) << 20)) + b"".join(u32(o) for o in offsets))


def user_edit(last_edit, persist_dir, doc_ref, crypt_ref=None):
    body = u32(1) + struct.pack("<HBB", 0, 0, 3) + u32(last_edit) + u32(persist_dir) + u32(doc_ref) + u32(100)
    body += struct.pack("<HH", 1, 0)
    if crypt_ref is not None:
        body += u32(crypt_ref)
    return rec(USER_EDIT, body)


def current_user(edit_offset, token=TOKEN):
    body = u32(0x14) + u32(token) + u32(edit_offset) + struct.pack("<HHBBH", 4, 0x03F4, 3, 0, 0) + b"user"
    return rec(CURRENT_USER, body)


def slide_record(*strings):
    """A Slide whose drawing holds one text box per string."""
    boxes = b"".join(container(0xF004, text_header(4), chars(s)) for s in strings)
    return container(SLIDE, rec(0x03EF, bytes(24)), container(0x040C, container(0xF002, boxes)))


class Deck:
    """A record stream built front to back; `offset` of the next record is its length so far."""

    def __init__(self):
        self.stream = b""
        self.persist = {}  # id -> offset

    def add(self, data, persist_id=None):
        off = len(self.stream)
        self.stream += data
        if persist_id is not None:
            self.persist[persist_id] = off
        return off

    def commit(self, doc_ref=1, last_edit=0, ids=None, crypt_ref=None):
        """Writes a persist directory (of `ids`, default all) and a UserEditAtom; returns the edit's
        offset."""
        ids = sorted(self.persist) if ids is None else ids
        body = b""
        for i in ids:
            body += u32(i | (1 << 20)) + u32(self.persist[i])
        d = self.add(rec(PERSIST_DIR, body))
        return self.add(user_edit(last_edit, d, doc_ref, crypt_ref))


def slide_list(slides):
    """SlideListWithText children for `slides`: each a list of (text type or None, text); slide k
    has persist id k + 2."""
    out = b""
    for k, runs in enumerate(slides):
        out += slide_persist(k + 2)
        for ttype, text in runs:
            if ttype is not None:
                out += text_header(ttype)
            out += chars(text) if isinstance(text, str) else text_bytes(text)
    return out


def build_deck(list_runs, drawings=None, with_list=True):
    """A one-edit deck: Document (id 1) with a slide list, then one Slide (ids 2..) per slide.
    Returns (record stream, Current User stream)."""
    drawings = drawings if drawings is not None else [[] for _ in list_runs]
    d = Deck()
    children = rec(0x03E9, bytes(40))
    if with_list:
        children += container(SLWT, slide_list(list_runs))
    d.add(container(DOCUMENT, children), 1)
    for k, strings in enumerate(drawings):
        d.add(slide_record(*strings), k + 2)
    edit = d.commit()
    return d.stream, current_user(edit)


# --- compound file -------------------------------------------------------------------------------

SECTOR, MINI, CUTOFF = 512, 64, 4096
FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD


def _sort_key(name):
    return (len(name.encode("utf-16-le")), name.upper())


def compound_file(streams, storages=()):
    """A version 3 compound file of `streams` ({"/path": bytes}) and empty `storages` (paths)."""
    nodes = {"/": {"name": "Root Entry", "storage": True, "children": [], "data": b""}}

    def ensure(path, storage, data=b""):
        parent = path.rsplit("/", 1)[0] or "/"
        if parent not in nodes:
            ensure(parent, True)
        nodes[path] = {"name": path.rsplit("/", 1)[1], "storage": storage, "children": [], "data": data}
        nodes[parent]["children"].append(path)

    for p in storages:
        ensure(p, True)
    for p, data in streams.items():
        ensure(p, False, data)
    order = ["/"] + [p for p in nodes if p != "/"]
    ids = {p: i for i, p in enumerate(order)}

    # Mini stream: small streams, 64-byte mini sectors.
    mini, minifat, starts = b"", [], {}
    for p in order:
        n = nodes[p]
        if not n["storage"] and len(n["data"]) < CUTOFF and n["data"]:
            count = -(-len(n["data"]) // MINI)
            first = len(minifat)
            starts[p] = first
            minifat += [first + i + 1 for i in range(count - 1)] + [END]
            mini += n["data"].ljust(count * MINI, b"\0")

    sectors, fat = [], []

    def place(data):
        if not data:
            return END
        count = -(-len(data) // SECTOR)
        first = len(sectors)
        for i in range(count):
            sectors.append(data[i * SECTOR:(i + 1) * SECTOR].ljust(SECTOR, b"\0"))
            fat.append(first + i + 1 if i < count - 1 else END)
        return first

    for p in order:
        n = nodes[p]
        if not n["storage"] and len(n["data"]) >= CUTOFF:
            starts[p] = place(n["data"])
    mini_start = place(mini)
    minifat_start = place(b"".join(u32(v) for v in minifat))

    def entry(p):
        n = nodes[p]
        name = n["name"].encode("utf-16-le") + b"\0\0"
        kind = 5 if p == "/" else (1 if n["storage"] else 2)
        kids = sorted(n["children"], key=lambda c: _sort_key(nodes[c]["name"]))
        child = ids[kids[0]] if kids else FREE
        parent = p.rsplit("/", 1)[0] or "/"
        sibs = [] if p == "/" else sorted(nodes[parent]["children"], key=lambda c: _sort_key(nodes[c]["name"]))
        right = ids[sibs[sibs.index(p) + 1]] if p != "/" and sibs.index(p) + 1 < len(sibs) else FREE
        if p == "/":
            start, size = (mini_start, len(mini)) if mini else (END, 0)
        elif n["storage"]:
            start, size = 0, 0
        else:
            start, size = starts.get(p, END), len(n["data"])
        return (name.ljust(64, b"\0") + struct.pack("<HBB", len(name), kind, 1) + u32(FREE) + u32(right) +
                u32(child) + bytes(16) + u32(0) + bytes(16) + u32(start) + u32(size) + u32(0))

    directory = b"".join(entry(p) for p in order)
    dir_start = place(directory)
    # FAT sectors enough to cover themselves and the DIFAT sectors past the header's 109 slots.
    nfat, ndifat = 1, 0
    while True:
        ndifat = max(0, -(-(nfat - 109) // 127))
        if len(sectors) + nfat + ndifat <= nfat * (SECTOR // 4):
            break
        nfat += 1
    fat_first = len(sectors)
    difat_first = fat_first + nfat
    fat += [FATSECT] * nfat + [0xFFFFFFFC] * ndifat
    table = b"".join(u32(v) for v in fat).ljust(nfat * SECTOR, b"\xff")
    for i in range(nfat):
        sectors.append(table[i * SECTOR:(i + 1) * SECTOR])
    fat_ids = [fat_first + i for i in range(nfat)]
    for k in range(ndifat):
        ids_here = fat_ids[109 + 127 * k:109 + 127 * (k + 1)]
        nxt = difat_first + k + 1 if k + 1 < ndifat else END
        sectors.append(b"".join(u32(v) for v in ids_here + [FREE] * (127 - len(ids_here))) + u32(nxt))
    difat = fat_ids[:109] + [FREE] * (109 - min(nfat, 109))
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16) + struct.pack("<HHHH", 0x3E, 3, 0xFFFE, 9) +
              struct.pack("<H", 6) + bytes(6) + u32(0) + u32(nfat) + u32(dir_start) + u32(0) + u32(CUTOFF) +
              u32(minifat_start if minifat else END) + u32(len(minifat) and -(-len(minifat) * 4 // SECTOR)) +
              u32(difat_first if ndifat else END) + u32(ndifat) + b"".join(u32(v) for v in difat))
    return header + b"".join(sectors)


def ppt_file(stream, cu=None, dual=False, extra=None, storages=()):
    """A .ppt compound file holding the record stream (at the root, or in PP97_DUALSTORAGE)."""
    prefix = "/PP97_DUALSTORAGE" if dual else ""
    streams = {prefix + "/PowerPoint Document": stream}
    if cu is not None:
        streams[prefix + "/Current User"] = cu
    streams.update(extra or {})
    return compound_file(streams, storages)

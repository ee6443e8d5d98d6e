"""Outlook messages for the tests: a byte-exact compound-file writer (version 3, 512-byte sectors,
mini stream and DIFAT included) and a builder that lays a message out as MAPI property streams.

The writer also takes the layout as a folder tree (`write_tree`), which
`tests/fixtures/msg/make_fixtures.py` packs with an independent writer (`gsf createole`)."""

import os
import struct

FREE, END, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC
SECTOR, MINI, CUTOFF = 512, 64, 4096


def _order_key(name):
    return (len(name.encode("utf-16-le")) // 2, name.upper())


def compound_file(streams, storages=()):
    """The bytes of a compound file holding `streams` ({"/a/b": bytes}); parents are storages,
    and `storages` adds empty ones."""
    nodes = {"/": {"name": "Root Entry", "kind": 5, "children": [], "data": b""}}

    def ensure(path, kind, data=b""):
        if path in nodes:
            return
        parent = path.rsplit("/", 1)[0] or "/"
        ensure(parent, 1)
        nodes[path] = {"name": path.rsplit("/", 1)[1], "kind": kind, "children": [], "data": data}
        nodes[parent]["children"].append(path)

    for s in storages:
        ensure(s, 1)
    for p, d in streams.items():
        ensure(p, 2, bytes(d))
    order = list(nodes)  # directory ids: the root first, then in insertion order
    ids = {p: i for i, p in enumerate(order)}
    left = {p: FREE for p in order}
    right = dict(left)
    child = dict(left)

    def tree(paths):  # a balanced search tree; returns its top
        if not paths:
            return FREE
        mid = len(paths) // 2
        left[paths[mid]] = tree(paths[:mid])
        right[paths[mid]] = tree(paths[mid + 1 :])
        return ids[paths[mid]]

    for p in order:
        kids = sorted(nodes[p]["children"], key=lambda c: _order_key(nodes[c]["name"]))
        child[p] = tree(kids)

    # Small streams go to the mini stream, the others to their own sector chains.
    mini, minifat, big = bytearray(), [], []
    start, size = {}, {}
    for p in order:
        n = nodes[p]
        if n["kind"] != 2:
            continue
        d = n["data"]
        size[p] = len(d)
        if len(d) == 0:
            start[p] = END
        elif len(d) < CUTOFF:
            first = len(mini) // MINI
            count = -(-len(d) // MINI)
            minifat += [first + k + 1 for k in range(count - 1)] + [END]
            start[p] = first
            mini += d + b"\0" * (count * MINI - len(d))
        else:
            big.append(p)
    dir_sectors = -(-len(order) // 4)
    minifat_sectors = -(-len(minifat) * 4 // SECTOR)
    mini_sectors = -(-len(mini) // SECTOR)
    big_sectors = sum(-(-size[p] // SECTOR) for p in big)
    content = dir_sectors + minifat_sectors + mini_sectors + big_sectors
    fat_n = difat_n = 0
    while True:
        need = content + fat_n + difat_n
        if fat_n * 128 >= need and difat_n == max(0, -(-(fat_n - 109) // 127)):
            break
        fat_n = -(-need // 128)
        difat_n = max(0, -(-(fat_n - 109) // 127))
    fat = [FREE] * (fat_n * 128)
    cur = 0

    def chain(count):
        nonlocal cur
        first = cur
        for k in range(count):
            fat[cur + k] = cur + k + 1 if k + 1 < count else END
        cur += count
        return first if count else END

    for k in range(fat_n):
        fat[cur + k] = FATSECT
    fat_ids = list(range(cur, cur + fat_n))
    cur += fat_n
    for k in range(difat_n):
        fat[cur + k] = DIFSECT
    difat_ids = list(range(cur, cur + difat_n))
    cur += difat_n
    dir_start = chain(dir_sectors)
    minifat_start = chain(minifat_sectors)
    mini_start = chain(mini_sectors)
    for p in big:
        start[p] = chain(-(-size[p] // SECTOR))

    def entry(p):
        n = nodes[p]
        name = n["name"].encode("utf-16-le")[:62]
        e = name + b"\0" * (64 - len(name))
        e += struct.pack("<HBB3I", len(name) + 2, n["kind"], 1, left[p], right[p], child[p])
        e += b"\0" * 36
        if n["kind"] == 5:
            e += struct.pack("<IQ", mini_start if mini else END, len(mini))
        elif n["kind"] == 2:
            e += struct.pack("<IQ", start[p], size[p])
        else:
            e += struct.pack("<IQ", 0, 0)
        return e

    directory = b"".join(entry(p) for p in order)
    directory += (b"\0" * 64 + struct.pack("<HBB3I", 0, 0, 0, FREE, FREE, FREE) + b"\0" * 48) * (
        dir_sectors * 4 - len(order)
    )
    body = bytearray()
    body += b"".join(struct.pack("<128I", *fat[k * 128 : (k + 1) * 128]) for k in range(fat_n))
    rest = fat_ids[109:]
    for k in range(difat_n):
        part = rest[k * 127 : (k + 1) * 127]
        nxt = difat_ids[k + 1] if k + 1 < difat_n else END
        body += struct.pack("<128I", *(part + [FREE] * (127 - len(part)) + [nxt]))
    body += directory
    mf = minifat + [FREE] * (minifat_sectors * 128 - len(minifat))
    body += struct.pack("<%dI" % len(mf), *mf)
    body += mini + b"\0" * (mini_sectors * SECTOR - len(mini))
    for p in big:
        d = nodes[p]["data"]
        body += d + b"\0" * (-len(d) % SECTOR)
    head_difat = fat_ids[:109] + [FREE] * (109 - min(109, fat_n))
    header = bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16
    header += struct.pack("<HHHHH6sIIIIIIIII", 0x3E, 3, 0xFFFE, 9, 6, b"", 0, fat_n, dir_start, 0, CUTOFF,
                          minifat_start if minifat else END, minifat_sectors,
                          difat_ids[0] if difat_n else END, difat_n)
    header += struct.pack("<109I", *head_difat)
    return bytes(header) + bytes(body)


# ---- MAPI layout -------------------------------------------------------------------------------

PT_LONG, PT_SYSTIME, PT_DOUBLE = 0x0003, 0x0040, 0x0005


def props(header, entries):
    """A property stream: `header` zero bytes, then one 16-byte entry per (type, id, value)."""
    out = b"\0" * header
    for ptype, pid, value in entries:
        if isinstance(value, float):
            value = struct.unpack("<Q", struct.pack("<d", value))[0]
        out += struct.pack("<HHIQ", ptype, pid, 6, value)
    return out


def substg(prefix, pid, ptype):
    return "%s/__substg1.0_%04X%s" % (prefix, pid, ptype)


def filetime(year, month, day, hour=0, minute=0, second=0):
    import calendar

    secs = calendar.timegm((year, month, day, hour, minute, second, 0, 0, 0))
    return (secs + 11644473600) * 10000000


def lzfu(rtf, raw_size=None):
    """Compressed RTF of literals only, closed by the end marker: a valid stream any reader
    decodes."""
    out = bytearray()
    data = bytes(rtf)
    pos = 0
    write = 207 + len(data)
    while True:
        group = data[pos : pos + 8]
        pos += len(group)
        if len(group) < 8:
            out.append(1 << len(group))
            out += group
            word = (write % 4096) << 4
            out += bytes([word >> 8, word & 0xFF])
            break
        out.append(0)
        out += group
    raw = len(data) if raw_size is None else raw_size
    return struct.pack("<IIII", len(out) + 12, raw, 0x75465A4C, 0) + bytes(out)


def mela(rtf, raw_size=None):
    raw = len(rtf) if raw_size is None else raw_size
    return struct.pack("<IIII", len(rtf) + 12, raw, 0x414C454D, 0) + bytes(rtf)


class Message:
    """A message's streams by path. Strings are written as 001F (UTF-16LE) unless given as bytes,
    which are written as 001E."""

    def __init__(self, header=32, prefix=""):
        self.prefix = prefix
        self.header = header
        self.fixed = []
        self.streams = {}
        self.recipients = 0
        self.attachments = 0
        self.with_props = True

    def string(self, pid, value, prefix=None):
        p = self.prefix if prefix is None else prefix
        if isinstance(value, bytes):
            self.streams[substg(p, pid, "001E")] = value
        else:
            self.streams[substg(p, pid, "001F")] = value.encode("utf-16-le")
        return self

    def binary(self, pid, data, prefix=None):
        p = self.prefix if prefix is None else prefix
        self.streams[substg(p, pid, "0102")] = data
        return self

    def prop(self, ptype, pid, value):
        self.fixed.append((ptype, pid, value))
        return self

    def recipient(self, name=None, email=None, kind=None, addrtype="SMTP", smtp=None):
        p = "/__recip_version1.0_#%08X" % self.recipients
        self.recipients += 1
        self.streams[p + "/__properties_version1.0"] = props(8, [] if kind is None else [(PT_LONG, 0x0C15, kind)])
        if name is not None:
            self.string(0x3001, name, p)
        if email is not None:
            self.string(0x3003, email, p)
            self.string(0x3002, addrtype, p)
        if smtp is not None:
            self.string(0x39FE, smtp, p)
        return self

    def attachment(self, name=None, data=None, mime=None, short_name=None, embedded=None):
        """`embedded`: a Message whose streams go under the attachment's 3701000D storage."""
        p = "/__attach_version1.0_#%08X" % self.attachments
        self.attachments += 1
        self.streams[p + "/__properties_version1.0"] = props(8, [(PT_LONG, 0x3705, 5 if embedded else 1)])
        if name is not None:
            self.string(0x3707, name, p)
        if short_name is not None:
            self.string(0x3704, short_name, p)
        if mime is not None:
            self.string(0x370E, mime, p)
        if data is not None:
            self.binary(0x3701, data, p)
        if embedded is not None:
            inner = p + "/__substg1.0_3701000D"
            for path, d in embedded.all_streams(24).items():
                self.streams[inner + path] = d
        return self

    def named(self, guid, entries):
        """The named-property map: one property set and (numeric name, property index) pairs."""
        self.streams["/__nameid_version1.0/__substg1.0_00020102"] = guid
        self.streams["/__nameid_version1.0/__substg1.0_00030102"] = b"".join(
            struct.pack("<IHH", name, 3 << 1, index) for name, index in entries
        )
        self.streams["/__nameid_version1.0/__substg1.0_00040102"] = b""
        return self

    def all_streams(self, header=None):
        out = dict(self.streams)
        if self.with_props:
            out[self.prefix + "/__properties_version1.0"] = props(self.header if header is None else header, self.fixed)
        return out

    def bytes(self):
        return compound_file(self.all_streams())


def write_tree(message, folder):
    """Lays the message out as folders (storages) and files (streams) under `folder`."""
    for path, data in message.all_streams().items():
        target = os.path.join(folder, *path.strip("/").split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)


GUID_APPOINTMENT = bytes.fromhex("0220060000000000C000000000000046")
GUID_TASK = bytes.fromhex("0320060000000000C000000000000046")

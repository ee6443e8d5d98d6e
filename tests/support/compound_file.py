"""A compound-file writer for the tests: version 3 (512-byte sectors), storages, the mini stream
and DIFAT sectors included, byte for byte as the format lays them out. The .doc, .ppt, .xls and
Outlook test writers all build their files with it; `tests/fixtures/msg/make_fixtures.py` checks it
against an independent writer (`gsf createole`)."""

import struct

FREE, END, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC
SECTOR, MINI, CUTOFF = 512, 64, 4096


def _order_key(name):
    return (len(name.encode("utf-16-le")) // 2, name.upper())


def compound_file(streams, storages=(), layout=None):
    """The bytes of a compound file holding `streams` ({"/a/b": bytes}, or {"b": bytes} for a
    stream of the root storage); parents are storages, and `storages` adds empty ones. When
    `layout` is a dict it receives the first sector of each stream of 4096 bytes or more (by the
    name given) and "fat_offset", the file offset of the first FAT sector, so that a test can damage
    a chain."""
    nodes = {"/": {"name": "Root Entry", "kind": 5, "children": [], "data": b""}}
    given = {p if p.startswith("/") else "/" + p: p for p in streams}
    streams = {p if p.startswith("/") else "/" + p: d for p, d in streams.items()}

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
    if layout is not None:
        layout.update((given[p], start[p]) for p in big)
        layout["fat_offset"] = SECTOR * (1 + fat_ids[0])
    head_difat = fat_ids[:109] + [FREE] * (109 - min(109, fat_n))
    header = bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16
    header += struct.pack("<HHHHH6sIIIIIIIII", 0x3E, 3, 0xFFFE, 9, 6, b"", 0, fat_n, dir_start, 0, CUTOFF,
                          minifat_start if minifat else END, minifat_sectors,
                          difat_ids[0] if difat_n else END, difat_n)
    header += struct.pack("<109I", *head_difat)
    return bytes(header) + bytes(body)

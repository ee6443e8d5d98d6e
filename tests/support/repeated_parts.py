"""ZIP packages with a part of hundreds of megabytes of one repeated unit, made in a fraction of the
time compressing it would take: the run is compressed a megabyte at a time, once, and the
compressed block is copied. After a full flush compressed bytes refer to nothing before them, so
copies of a flushed block inflate to copies of its text."""
import io
import struct
import zipfile
import zlib


def repeated_deflate(head, unit, count, tail):
    """The raw deflate stream of head + unit * count + tail, its CRC-32 and its inflated length."""
    per_block = max(1, (1 << 20) // max(1, len(unit)))
    blocks, rest = divmod(count, per_block) if unit else (0, 0)
    block = unit * per_block if blocks else b""
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    start = z.compress(head) + z.flush(zlib.Z_FULL_FLUSH)
    copy = z.compress(block) + z.flush(zlib.Z_FULL_FLUSH)
    end = z.compress(unit * rest + tail) + z.flush()
    crc = zlib.crc32(head)
    for _ in range(blocks):
        crc = zlib.crc32(block, crc)
    crc = zlib.crc32(tail, zlib.crc32(unit * rest, crc))
    return start + copy * blocks + end, crc, len(head) + len(unit) * count + len(tail)


def zip_of(entries):
    """A ZIP archive of (name, method, stored bytes, CRC-32, length) entries, in order."""
    out, directory = bytearray(), bytearray()
    for name, method, data, crc, size in entries:
        n = name.encode()
        fields = struct.pack("<HHHHHIII", 20, 0, method, 0, 0x21, crc, len(data), size)
        directory += struct.pack("<IH", 0x02014B50, 20) + fields
        directory += struct.pack("<HHHHHII", len(n), 0, 0, 0, 0, 0, len(out)) + n
        out += struct.pack("<I", 0x04034B50) + fields + struct.pack("<HH", len(n), 0) + n + data
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), len(out), 0)
    return bytes(out + directory + end)


def filled(package, part, unit, count):
    """The package with the one "@" of `part` replaced by `unit` `count` times, deflated; its other
    entries as they were, each stored or deflated as it was."""
    entries = []
    with zipfile.ZipFile(io.BytesIO(package)) as src:
        for info in src.infolist():
            data = src.read(info)
            method = zipfile.ZIP_DEFLATED if info.filename == part else info.compress_type
            if info.filename == part:
                before, after = data.split(b"@")
                stored = repeated_deflate(before, unit, count, after)
            elif method == zipfile.ZIP_STORED:
                stored = data, zlib.crc32(data), len(data)
            else:
                stored = repeated_deflate(data, b"", 0, b"")
            entries.append((info.filename, method, *stored))
    return zip_of(entries)

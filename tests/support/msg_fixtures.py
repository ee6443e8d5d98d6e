"""Outlook messages for the tests: a builder that lays a message out as MAPI property streams,
written as a compound file (`compound_file`) or as a folder tree (`write_tree`), which
`tests/fixtures/msg/make_fixtures.py` packs with an independent writer (`gsf createole`)."""

import os
import struct

from .compound_file import compound_file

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

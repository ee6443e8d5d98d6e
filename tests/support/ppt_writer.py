"""Test-only PowerPoint 97-2003 writer: MS-PPT records, decks with slide lists, drawings, persist
directories and UserEditAtom chains, and the compound file (OLE2, version 3) that holds them.

Everything is built in memory so the tests can shape any deck, then break one field of it.
"""
import struct

from .compound_file import compound_file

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

def ppt_file(stream, cu=None, dual=False, extra=None, storages=()):
    """A .ppt compound file holding the record stream (at the root, or in PP97_DUALSTORAGE)."""
    prefix = "/PP97_DUALSTORAGE" if dual else ""
    streams = {prefix + "/PowerPoint Document": stream}
    if cu is not None:
        streams[prefix + "/Current User"] = cu
    streams.update(extra or {})
    return compound_file(streams, storages)

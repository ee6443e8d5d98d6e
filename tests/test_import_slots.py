"""The module leaves other libraries of the process as it found them: the slots through which the
shared zlib (and a ZIP library, when one is loaded) call malloc and its kin hold, after a call of
every format, what the dynamic linker put there, never a function of ours."""
import json
import os
import platform
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")

# One document of every format, each read whole, with its pictures and as Markdown.
DOCUMENTS = [
    "docx/basic.docx", "docx/travel_lo.docm", "pptx/basic.pptx", "pptx/rich_libreoffice.pptx",
    "xlsx/kinds.xlsx", "xlsx/kinds.ods", "xlsx/kinds.xls", "odf/writer.odt", "odf/impress.odp",
    "epub/pandoc3.epub", "doc/plain_lo.doc", "ppt/lo_deck.ppt", "msg/note.msg", "eml/pictures.eml",
    "pdf/letter.pdf", "rtf/basic.rtf", "html/wrapped_pandoc.html", "ipynb/v4_outputs.ipynb",
    "csv/statsmodels_nile.csv", "docx/code_blocks.md",
]

# Runs in a child: the slots are read before the module's first call, so a rewrite made by that
# call cannot hide in the "before".
CHILD = textwrap.dedent(r"""
    import ctypes, json, sys, zlib
    from ctypes import POINTER, c_char_p, c_int, c_size_t, c_uint16, c_uint32, c_uint64, c_void_p, sizeof

    class Phdr(ctypes.Structure):
        _fields_ = [("type", c_uint32), ("flags", c_uint32), ("offset", c_uint64), ("vaddr", c_uint64),
                    ("paddr", c_uint64), ("filesz", c_uint64), ("memsz", c_uint64), ("align", c_uint64)]

    class Info(ctypes.Structure):
        _fields_ = [("addr", c_uint64), ("name", c_char_p), ("phdr", POINTER(Phdr)), ("phnum", c_uint16)]

    CALLBACK = ctypes.CFUNCTYPE(c_int, POINTER(Info), c_size_t, c_void_p)
    libc = ctypes.CDLL(None)
    libc.dl_iterate_phdr.argtypes = [CALLBACK, c_void_p]
    WANTED = {b"malloc", b"calloc", b"realloc", b"free", b"strdup"}
    PT_DYNAMIC, DT_STRTAB, DT_SYMTAB, DT_RELA, DT_RELASZ, DT_JMPREL, DT_PLTRELSZ = 2, 5, 6, 7, 8, 23, 2
    JUMP_SLOT, GLOB_DAT = 7, 6

    def u64(at):
        return c_uint64.from_address(at).value

    def slots_of(info):
        dyn = next((info.phdr[i] for i in range(info.phnum) if info.phdr[i].type == PT_DYNAMIC), None)
        if dyn is None:
            return {}
        tags, at = {}, info.addr + dyn.vaddr
        while u64(at):
            tags[u64(at)] = u64(at + 8)
            at += 16
        fix = lambda p: p if p >= info.addr else p + info.addr
        symtab, strtab = fix(tags[DT_SYMTAB]), fix(tags[DT_STRTAB])
        out = {}
        for table, size in ((DT_JMPREL, DT_PLTRELSZ), (DT_RELA, DT_RELASZ)):
            if table not in tags:
                continue
            base = fix(tags[table])
            for r in range(tags.get(size, 0) // 24):
                offset, rel_info = u64(base + 24 * r), u64(base + 24 * r + 8)
                if rel_info & 0xFFFFFFFF not in (JUMP_SLOT, GLOB_DAT):
                    continue
                name = ctypes.string_at(strtab + c_uint32.from_address(symtab + 24 * (rel_info >> 32)).value)
                if name in WANTED:
                    slot = info.addr + offset
                    out[f"{name.decode()}@{slot:x}"] = u64(slot)
        return out

    def snapshot():
        found = {}
        def visit(info, size, data):
            name = (info.contents.name or b"").decode()
            base = name.rsplit("/", 1)[-1]
            if base.startswith(("libz.so", "libzip.so")):
                found[base] = slots_of(info.contents)
            return 0
        libc.dl_iterate_phdr(CALLBACK(visit), None)
        return found

    class DlInfo(ctypes.Structure):
        _fields_ = [("fname", c_char_p), ("fbase", c_void_p), ("sname", c_char_p), ("saddr", c_void_p)]

    libc.dladdr.argtypes = [c_void_p, POINTER(DlInfo)]
    libc.dlopen.argtypes, libc.dlopen.restype = [c_char_p, c_int], c_void_p
    libc.dlsym.argtypes, libc.dlsym.restype = [c_void_p, c_char_p], c_void_p
    RTLD_LAZY, RTLD_NOLOAD = 0x1, 0x4

    def object_of(address):
        info = DlInfo()
        return info.fname if libc.dladdr(address, ctypes.byref(info)) else None

    # Why `value` in the slot of `name` (which held `was`) is not the dynamic linker's: None when it
    # is. A slot may keep its lazy-binding stub, hold the global look-up's answer (a non-PIE
    # interpreter's canonical address of the function), or hold the definition of the symbol in the
    # object that defines it (libc's, or an interposer's): dladdr names that object, and its own
    # look-up gives the same address. Nothing of our module may stand there.
    def foreign(name, was, value):
        if value in (was, ctypes.cast(getattr(libc, name), c_void_p).value):
            return None
        where = object_of(value)
        if where is None:
            return "an address in no loaded object"
        if where == object_of(NATIVE_INIT):
            return "an address inside the module"
        handle = libc.dlopen(where, RTLD_LAZY | RTLD_NOLOAD)
        if handle and libc.dlsym(handle, name.encode()) == value:
            return None
        return f"not {name} of {where.decode(errors='replace')}"

    from py_brevora import _native as b  # loads what the module links; a call may not change it
    NATIVE_INIT = ctypes.cast(ctypes.CDLL(b.__file__).PyInit__native, c_void_p).value
    zlib.decompress(zlib.compress(b"x" * 1000))  # the process's own use of zlib binds its slots
    before = snapshot()
    for path in sys.argv[2:] if sys.argv[1] == "calls" else []:
        data, name = open(path, "rb").read(), path.rsplit("/", 1)[-1]
        for call in (lambda: b.get_chunks_from_bytes(data, name, "default", 3, 1, 3, 15),
                     lambda: b.get_chunks_with_images_from_bytes(data, name, "default", 3, 1, 3, 15),
                     lambda: b.get_markdown_from_bytes(data, name)):
            try:
                call()
            except (ValueError, RuntimeError):
                pass  # a route a format lacks
    after = snapshot()
    zlib.decompress(zlib.compress(b"y" * 1000))
    if sys.argv[1] == "planted":
        # The measure itself: a slot pointed at a function of ours must be seen.
        slot = next(s for s in after["libz.so.1"] if s.startswith("malloc@"))
        after["libz.so.1"][slot] = NATIVE_INIT
    changed = [(library, slot, before.get(library, {}).get(slot), value, why)
               for library, slots in after.items() for slot, value in slots.items()
               for why in [foreign(slot.split("@")[0], before.get(library, {}).get(slot), value)] if why]
    print(json.dumps({"found": sorted(before.get("libz.so.1", {})), "changed": changed}))
""")


def run_child(how):
    paths = [os.path.join(FIXTURES, d) for d in DOCUMENTS] if how == "calls" else []
    assert all(os.path.exists(p) for p in paths), [p for p in paths if not os.path.exists(p)]
    run = subprocess.run([sys.executable, "-c", CHILD, how, *paths], capture_output=True, text=True, timeout=600,
                         env=dict(os.environ))
    assert run.returncode == 0, run.stderr[-3000:]
    return json.loads(run.stdout.strip().splitlines()[-1])


x86_64_linux = pytest.mark.skipif(platform.machine() != "x86_64" or not sys.platform.startswith("linux"),
                                  reason="reads x86-64 ELF relocations")


@x86_64_linux
def test_no_call_rewrites_the_allocation_slots_of_zlib_or_a_zip_library():
    seen = run_child("calls")
    assert any(s.startswith("malloc@") for s in seen["found"]), seen  # the slots were found and read
    assert not seen["changed"], seen["changed"]


@x86_64_linux
def test_a_slot_pointed_into_the_module_is_seen():
    changed = run_child("planted")["changed"]
    assert [(library, slot.split("@")[0], why) for library, slot, _, _, why in changed] == [
        ("libz.so.1", "malloc", "an address inside the module")], changed

"""The module leaves other libraries of the process as it found them: the slots through which the
shared zlib (and a ZIP library, when one is loaded) call malloc and its kin hold, after a call of
every format, what the dynamic linker put there, never a function of ours."""
import ctypes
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

    def resolved(name):
        return ctypes.cast(getattr(libc, name), c_void_p).value

    from py_brevora import _native as b  # loads what the module links; a call may not change it
    zlib.decompress(zlib.compress(b"x" * 1000))  # the process's own use of zlib binds its slots
    before = snapshot()
    for path in sys.argv[1:]:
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
    print(json.dumps({"before": before, "after": after,
                      "resolved": {n: resolved(n) for n in ("malloc", "calloc", "realloc", "free", "strdup")}}))
""")


@pytest.mark.skipif(platform.machine() != "x86_64" or not sys.platform.startswith("linux"),
                    reason="reads x86-64 ELF relocations")
def test_no_call_rewrites_the_allocation_slots_of_zlib_or_a_zip_library():
    import json

    paths = [os.path.join(FIXTURES, d) for d in DOCUMENTS]
    assert all(os.path.exists(p) for p in paths), [p for p in paths if not os.path.exists(p)]
    run = subprocess.run([sys.executable, "-c", CHILD, *paths], capture_output=True, text=True, timeout=600,
                         env=dict(os.environ))
    assert run.returncode == 0, run.stderr[-3000:]
    seen = json.loads(run.stdout.strip().splitlines()[-1])
    before, after, resolved = seen["before"], seen["after"], seen["resolved"]
    assert "libz.so.1" in before and before["libz.so.1"], before  # the slots were found and read
    changed = []
    for library, slots in after.items():
        for slot, value in slots.items():
            was = before.get(library, {}).get(slot)
            # A slot may change only from its lazy-binding stub to the linker's own answer.
            if value != was and value != resolved[slot.split("@")[0]]:
                changed.append((library, slot, was, value))
    assert not changed, changed

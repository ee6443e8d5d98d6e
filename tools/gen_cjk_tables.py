#!/usr/bin/env python3
"""Generates the CJK code-map tables of the PDF font reader from Adobe's CMap resources as Debian's
poppler-data ships them (/usr/share/poppler/cMap): for each of the four Adobe character collections
its CID-to-Unicode table (the collection's UCS2 CMap), and for each predefined byte-encoding CMap its
codespace and its code-to-CID ranges. The build runs it (library/CMakeLists.txt); the output is not
committed.

    python3 tools/gen_cjk_tables.py <cMap folder> <output .cpp>

Compactness: CID-to-Unicode runs that count up together are one range, the rest are 16-bit values
with characters beyond the BMP and multi-character texts in a side list; a CMap whose codes mostly
agree with another of its collection stores only where it differs when that is smaller, and names
that one as its base.
Vertical CMaps are not stored: their codes read as those of the horizontal one (only glyph shapes
differ), and the Unicode CMaps (Uni*-UCS2, Uni*-UTF16) need no table at all.
"""
import os
import re
import sys

COLLECTIONS = ["Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1"]

# The predefined CMaps that encode text as bytes, horizontal forms.
CMAPS = {
    "Adobe-Japan1": ["90ms-RKSJ-H", "90msp-RKSJ-H", "83pv-RKSJ-H", "90pv-RKSJ-H", "Add-RKSJ-H", "Ext-RKSJ-H",
                     "EUC-H", "H"],
    "Adobe-GB1": ["GBK-EUC-H", "GBKp-EUC-H", "GBK2K-H", "GB-EUC-H", "GBpc-EUC-H"],
    "Adobe-CNS1": ["ETen-B5-H", "ETenms-B5-H", "B5pc-H", "HKscs-B5-H", "CNS-EUC-H"],
    "Adobe-Korea1": ["KSCms-UHC-H", "KSCms-UHC-HW-H", "KSC-EUC-H", "KSCpc-EUC-H"],
}


TOKEN = re.compile(rb"<([0-9a-fA-F]*)>|/?([A-Za-z_][A-Za-z0-9_.-]*)|(-?\d+)|%[^\r\n]*|(\S)")


def tokens(data):
    out = []
    for m in TOKEN.finditer(data):
        if m.group(1) is not None:
            out.append(("hex", bytes.fromhex(m.group(1).decode())))
        elif m.group(2) is not None:
            out.append(("word", m.group(2).decode()))
        elif m.group(3) is not None:
            out.append(("num", int(m.group(3))))
        elif m.group(4) is not None:
            out.append(("other", m.group(4)))
    return out


def read_cmap(folder, name):
    """(codespace [(lo bytes, hi bytes)], {code: cid}, {cid: text}), usecmap followed."""
    t = tokens(open(os.path.join(folder, name), "rb").read())
    space, cids, texts = [], {}, {}
    i = 0

    def section(end, width):
        nonlocal i
        i += 1
        while t[i] != ("word", end):
            yield t[i:i + width]
            i += width

    while i < len(t):
        kind, v = t[i]
        if kind == "word" and v == "usecmap":
            s, c, x = read_cmap(folder, t[i - 1][1])
            space, cids, texts = s + space, {**c, **cids}, {**x, **texts}
        elif kind == "word" and v == "begincodespacerange":
            space += [(lo[1], hi[1]) for lo, hi in section("endcodespacerange", 2)]
        elif kind == "word" and v == "begincidrange":
            for lo, hi, cid in section("endcidrange", 3):
                a, b = int.from_bytes(lo[1], "big"), int.from_bytes(hi[1], "big")
                for code in range(a, b + 1):
                    cids[(len(lo[1]), code)] = cid[1] + code - a
        elif kind == "word" and v == "begincidchar":
            for code, cid in section("endcidchar", 2):
                cids[(len(code[1]), int.from_bytes(code[1], "big"))] = cid[1]
        elif kind == "word" and v == "beginbfchar":
            for code, dst in section("endbfchar", 2):
                texts[int.from_bytes(code[1], "big")] = dst[1].decode("utf-16-be")
        elif kind == "word" and v == "beginbfrange":
            i += 1
            while t[i] != ("word", "endbfrange"):
                a, b = int.from_bytes(t[i][1], "big"), int.from_bytes(t[i + 1][1], "big")
                if t[i + 2] == ("other", "["):
                    j = i + 3
                    while t[j][0] == "hex":
                        texts[a + j - i - 3] = t[j][1].decode("utf-16-be")
                        j += 1
                    i = j + 1
                else:
                    units = t[i + 2][1]
                    for code in range(a, b + 1):
                        last = int.from_bytes(units[-2:], "big") + code - a
                        texts[code] = (units[:-2] + last.to_bytes(2, "big")).decode("utf-16-be")
                    i += 3
        i += 1
    return space, cids, texts


def cid_ranges(cids):
    """[(first code, code length, count, first cid)]: codes that count up with their CIDs, within
    one last byte (the form the CMaps themselves use)."""
    out = []
    for (n, code), cid in sorted(cids.items()):
        if out:
            f, fn, cnt, fc = out[-1]
            if fn == n and code == f + cnt and cid == fc + cnt and (code >> 8) == (f >> 8):
                out[-1] = (f, fn, cnt + 1, fc)
                continue
        out.append((code, n, 1, cid))
    return out


def unicode_segments(texts):
    """Segments (first cid, count, start): a run (start has bit 31 set, low bits the first
    character) or values (start indexes the pool); pool values: 0 none, 0xFFFF see the side list."""
    # Variation selectors pick a glyph, not a character: text without them is what a search finds.
    texts = {cid: re.sub("[\ufe00-\ufe0f\U000e0100-\U000e01ef]", "", s) for cid, s in texts.items()}
    texts = {cid: s for cid, s in texts.items() if s and s != "\ufffd"}  # .notdef shows nothing
    single = {cid: ord(s) for cid, s in texts.items() if len(s) == 1 and 0 < ord(s) < 0xFFFF
              and not 0xD800 <= ord(s) <= 0xDFFF}
    side = {cid: s for cid, s in texts.items() if cid not in single}
    segs, pool = [], []
    cid, last = 0, max(texts) if texts else -1
    while cid <= last:
        # A run of at least 4 characters counting up with the CIDs becomes a range.
        n = 0
        while cid + n in single and single[cid + n] == single[cid] + n and n < 0xFFFF:
            n += 1
        if n >= 4:
            segs.append((cid, n, 0x80000000 | single[cid]))
            cid += n
            continue
        if cid not in single and cid not in side:
            cid += 1
            continue
        start, first = len(pool), cid
        while cid <= last and (cid in single or cid in side):
            m = 0
            while cid + m in single and single[cid + m] == single[cid] + m:
                m += 1
            if m >= 4:
                break
            pool.append(single.get(cid, 0xFFFF))
            cid += 1
        segs.append((first, cid - first, start))
    return segs, pool, sorted(side.items())


def c_string(data):
    return '"' + "".join(f"\\x{b:02x}" for b in data) + '"'


def main():
    folder, out_path = sys.argv[1], sys.argv[2]
    out = ["// Generated by tools/gen_cjk_tables.py from Adobe's CMap resources; do not edit.",
           '#include "formats/pdf/fonts/cjk_tables.h"', "", "namespace brevora::pdf::cjk_tables {", "", "namespace {"]
    coll_rows, cmap_rows = [], []
    for ci, coll in enumerate(COLLECTIONS):
        _, _, texts = read_cmap(os.path.join(folder, coll), f"{coll}-UCS2")
        segs, pool, side = unicode_segments(texts)
        tag = coll.replace("-", "_")
        out.append(f"constexpr UnicodeSegment {tag}_SEGMENTS[] = {{")
        out += [f"    {{{a}, {n}, 0x{s:08X}u}}," for a, n, s in segs]
        out.append("};")
        out.append(f"constexpr uint16_t {tag}_POOL[] = {{")
        out += ["    " + ", ".join(f"0x{v:04X}" for v in pool[k:k + 12]) + "," for k in range(0, len(pool), 12)]
        out.append("};")
        # One string of every side text, each entry its place in it (no pointer to relocate).
        blob, rows = b"", []
        for cid, text in side:
            data = text.encode("utf-8")
            rows.append(f"    {{{cid}, {len(data)}, {len(blob)}}},")
            blob += data
        out.append(f"constexpr SideText {tag}_SIDE[] = {{")
        out += rows
        out.append("};")
        out.append(f"constexpr char {tag}_SIDE_TEXT[] =")
        out += [f"    {c_string(blob[k:k + 24])}" for k in range(0, len(blob), 24)]
        out.append("    ;")
        coll_rows.append(f'    {{"{coll[6:]}", {tag}_SEGMENTS, {tag}_POOL, {tag}_SIDE, '
                         f'std::string_view({tag}_SIDE_TEXT, {len(blob)})}},')

        roots = {}  # name: its codes, for the CMaps stored whole
        for name in CMAPS[coll]:
            space, cids, _ = read_cmap(os.path.join(folder, coll), name)
            base, ranges = None, cid_ranges(cids)
            for root, root_cids in roots.items():
                own = {k: v for k, v in cids.items() if root_cids.get(k) != v}
                # A code the base maps and this one does not reads as CID 0 (.notdef).
                own.update({k: 0 for k in root_cids if k not in cids})
                if len(cid_ranges(own)) < len(ranges):
                    base, ranges = root, cid_ranges(own)
            if base is None:
                roots[name] = cids
            assert ranges and space, f"{name}: no codes read"  # C++ has no empty arrays
            ctag = "CM_" + re.sub(r"[^A-Za-z0-9]", "_", name)
            out.append(f"constexpr CidRange {ctag}_RANGES[] = {{")
            out += [f"    {{0x{f:X}u, {cid}, {n}, {cnt - 1}}}," for f, n, cnt, cid in ranges]
            out.append("};")
            out.append(f"constexpr CodeSpace {ctag}_SPACE[] = {{")
            for lo, hi in space:
                los = ", ".join(str(b) for b in lo.ljust(4, b"\0"))
                his = ", ".join(str(b) for b in hi.ljust(4, b"\0"))
                out.append(f"    {{{len(lo)}, {{{los}}}, {{{his}}}}},")
            out.append("};")
            base_index = -1 if base is None else [r[0] for r in cmap_rows].index(base)
            cmap_rows.append((name, f'    {{"{name}", {ci}, {base_index}, {ctag}_SPACE, {ctag}_RANGES}},'))
    out.append("}  // namespace")
    out.append("")
    out.append(f"const std::array<Collection, {len(coll_rows)}> COLLECTIONS = {{{{")
    out += coll_rows
    out.append("}};")
    out.append("")
    out.append(f"const std::array<PredefinedCMap, {len(cmap_rows)}> CMAPS = {{{{")
    out += [row for _, row in cmap_rows]
    out.append("}};")
    out.append("")
    out.append("}  // namespace brevora::pdf::cjk_tables")
    tmp = out_path + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(out) + "\n")
    os.replace(tmp, out_path)


if __name__ == "__main__":
    main()

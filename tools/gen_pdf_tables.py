#!/usr/bin/python3
"""Generates library/src/formats/pdf/fonts/encoding_tables.cpp: the glyph-name list, the four named
single-byte encodings, the standard-font width tables, the Cambria glyph-index table, the
standard strings of compact (CFF) font programs and the standard Macintosh glyph names of TrueType ones.

Sources: the full Adobe Glyph List of fontTools' agl module and the CFF standard strings of its
cffLib module (Debian: python3-fonttools), the AFM
metrics shipped with matplotlib (Debian: python-matplotlib-data), Python's mac_roman and cp1252
codecs, and the few values fixed below. Run with Debian's /usr/bin/python3; the output is
committed, so building needs neither package.
"""
import os
import sys

from fontTools import agl
from fontTools.cffLib import cffStandardStrings
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder

AFM_DIR = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "library", "src", "formats", "pdf",
                   "fonts", "encoding_tables.cpp")

# Names whose value differs from the list's first value (extension pieces map to what they draw).
CHANGED = {
    "arrowvertex": 0x2195, "braceex": 0x007C, "braceleftmid": 0x007C, "bracerightmid": 0x2016,
    "diamond": 0x2662, "dotlessj": 0x0237, "heart": 0x2661, "parenleftex": 0x007C, "parenrightex": 0x007C,
}

# Names of TeX and other common fonts that the list lacks. Values in D800..DFFF stand for "no character".
EXTRA = [
    ("Dbar", 0x0110), ("FFIsmall", 0xD807), ("FFLsmall", 0xD808), ("FFsmall", 0xD804),
    ("FIsmall", 0xD805), ("FLsmall", 0xD806), ("Germandbls", 0x0053), ("Germandbls2", 0x1E9E),
    ("Germandblssmall", 0xD803), ("Ifractur", 0x2111), ("Ng", 0x014A), ("Rfractur", 0x211C),
    ("SS", 0x0053), ("SSsmall", 0xD803), ("altselector", 0xD802), ("angbracketleft", 0x27E8),
    ("angbracketright", 0x27E9), ("angleleftBig", 0x2329), ("angleleftBigg", 0x2329),
    ("angleleftbig", 0x2329), ("angleleftbigg", 0x2329), ("anglerightBig", 0x232A),
    ("anglerightBigg", 0x232A), ("anglerightbig", 0x232A), ("anglerightbigg", 0x232A),
    ("arrowbothv", 0x2195), ("arrowbt", 0x2193), ("arrowdblbothv", 0x21D5), ("arrowdbltp", 0x21D1),
    ("arrowdblvertex", 0x21D5), ("arrowleftbothalf", 0x21BD), ("arrowlefttophalf", 0x21BC),
    ("arrownortheast", 0x2197), ("arrownorthwest", 0x2196), ("arrowrightbothalf", 0x21C1),
    ("arrowrighttophalf", 0x21C0), ("arrowsoutheast", 0x2198), ("arrowsouthwest", 0x2199),
    ("arrowtp", 0x2191), ("arrowvertex2", 0xF8E6), ("ascendercompwordmark", 0xD80A),
    ("asteriskcentered", 0x2217), ("backslashBig", 0x005C), ("backslashBigg", 0x005C),
    ("backslashbig", 0x005C), ("backslashbigg", 0x005C), ("bardbl", 0x2225), ("bardblex", 0x2016),
    ("barex", 0x007C), ("braceex2", 0xF8F4), ("braceleftBig", 0x007B), ("braceleftBigg", 0x007B),
    ("braceleftbig", 0x007B), ("braceleftbigg", 0x007B), ("braceleftmid2", 0xF8F2),
    ("bracerightBig", 0x007D), ("bracerightBigg", 0x007D), ("bracerightbig", 0x007D),
    ("bracerightbigg", 0x007D), ("bracerightmid2", 0xF8FD), ("bracketleftBig", 0x005B),
    ("bracketleftBigg", 0x005B), ("bracketleftbig", 0x005B), ("bracketleftbigg", 0x005B),
    ("bracketrightBig", 0x005D), ("bracketrightBigg", 0x005D), ("bracketrightbig", 0x005D),
    ("bracketrightbigg", 0x005D), ("capitalcompwordmark", 0xD809), ("ceilingleft", 0x2308),
    ("ceilingleftBig", 0x2308), ("ceilingleftBigg", 0x2308), ("ceilingleftbig", 0x2308),
    ("ceilingleftbigg", 0x2308), ("ceilingright", 0x2309), ("ceilingrightBig", 0x2309),
    ("ceilingrightBigg", 0x2309), ("ceilingrightbig", 0x2309), ("ceilingrightbigg", 0x2309),
    ("circlecopyrt", 0x20DD), ("circledivide", 0x2298), ("circledot", 0x2299),
    ("circledotdisplay", 0x2299), ("circledottext", 0x2299), ("circleminus", 0x2296),
    ("circlemultiplydisplay", 0x2297), ("circlemultiplytext", 0x2297),
    ("circleplusdisplay", 0x2295), ("circleplustext", 0x2295), ("compwordmark", 0x200C),
    ("contintegraldisplay", 0x222E), ("contintegraltext", 0x222E), ("coproduct", 0x2A3F),
    ("coproductdisplay", 0x2210), ("coproducttext", 0x2210), ("cwm", 0x200C), ("dbar", 0x0111),
    ("dblbracketleft", 0x27E6), ("dblbracketright", 0x27E7), ("diamond2", 0x2666),
    ("diamondmath", 0x22C4), ("dotlessj2", 0xF6BE), ("emptyslot", 0xD801), ("epsilon1", 0x03F5),
    ("equivasymptotic", 0x224D), ("f_f", 0xFB00), ("f_f_i", 0xFB03), ("f_f_l", 0xFB04),
    ("f_i", 0xFB01), ("f_l", 0xFB02), ("flat", 0x266D), ("floorleft", 0x230A),
    ("floorleftBig", 0x230A), ("floorleftBigg", 0x230A), ("floorleftbig", 0x230A),
    ("floorleftbigg", 0x230A), ("floorright", 0x230B), ("floorrightBig", 0x230B),
    ("floorrightBigg", 0x230B), ("floorrightbig", 0x230B), ("floorrightbigg", 0x230B),
    ("follows", 0x227B), ("followsequal", 0x227D), ("greatermuch", 0x226B),
    ("harpoonleftdown", 0x21BD), ("harpoonleftup", 0x21BC), ("harpoonrightdown", 0x21C1),
    ("harpoonrightup", 0x21C0), ("hatwide", 0x0302), ("hatwider", 0x0302), ("hatwiderr", 0x0302),
    ("heart2", 0x2665), ("hookleftchar", 0x21A9), ("hookrightchar", 0x21AA),
    ("hyphen_alt", 0x2010), ("hyphenchar", 0x002D), ("integraldisplay", 0x222B),
    ("integraltext", 0x222B), ("interrobang", 0x203D), ("interrobangdown", 0xD80B),
    ("intersectiondisplay", 0x22C2), ("intersectionsq", 0x2293), ("intersectiontext", 0x22C2),
    ("latticetop", 0x22A4), ("lessmuch", 0x226A), ("logicalanddisplay", 0x22C0),
    ("logicalandtext", 0x22C0), ("logicalordisplay", 0x22C1), ("logicalortext", 0x22C1),
    ("lscript", 0x2113), ("natural", 0x266E), ("negationslash", 0x0338), ("ng", 0x014B),
    ("owner", 0x220B), ("parenleftBig", 0x0028), ("parenleftBigg", 0x0028),
    ("parenleftbig", 0x0028), ("parenleftbigg", 0x0028), ("parenleftex2", 0xF8EC),
    ("parenrightBig", 0x0029), ("parenrightBigg", 0x0029), ("parenrightbig", 0x0029),
    ("parenrightbigg", 0x0029), ("parenrightex2", 0xF8F7), ("pertenthousand", 0x2031),
    ("phi2", 0x03D5), ("pi1", 0x03D6), ("precedesequal", 0x227C), ("prime", 0x2032),
    ("productdisplay", 0x220F), ("producttext", 0x220F), ("punctdash", 0x2014),
    ("radicalBig", 0x221A), ("radicalBigg", 0x221A), ("radicalbig", 0x221A),
    ("radicalbigg", 0x221A), ("radicalbt", 0x221A), ("rangedash", 0x2013), ("rho1", 0x03F1),
    ("sharp", 0x266F), ("similarequal", 0x2243), ("slashBig", 0x2215), ("slashBigg", 0x2215),
    ("slashbig", 0x2215), ("slashbigg", 0x2215), ("slurabove", 0x2322), ("slurbelow", 0x2323),
    ("star", 0x22C6), ("subsetsqequal", 0x2291), ("summationdisplay", 0x2211),
    ("summationtext", 0x2211), ("supersetsqequal", 0x2292), ("tie", 0x2040), ("tildewide", 0x0303),
    ("tildewider", 0x0303), ("tildewiderr", 0x0303), ("triangle", 0x25B3), ("triangleinv", 0x25BD),
    ("triangleleft", 0x25B9), ("triangleright", 0x25C3), ("turnstileleft", 0x22A2),
    ("turnstileright", 0x22A3), ("twelveudash", 0xF6DE), ("uniondisplay", 0x22C3),
    ("unionmulti", 0x228E), ("unionmultidisplay", 0x228E), ("unionmultitext", 0x228E),
    ("unionsq", 0x2294), ("unionsqdisplay", 0x2294), ("unionsqtext", 0x2294),
    ("uniontext", 0x22C3), ("vector", 0x20D7), ("visiblespace", 0x2423), ("visualspace", 0x2423),
    ("wreathproduct", 0x2240),]

# Cambria subsets that name glyphs by bare index: (index, character, width or None).
CAMBRIA = [(3, " ", 220)]
CAMBRIA += [(4 + i, chr(ord("A") + i), w) for i, w in enumerate(
    [623, 611, 563, 662, 575, 537, 611, 687, 324, 307, 629, 537, 815, 681, 653, 568, 653, 621, 496, 593,
     648, 604, 921, 571, 570, None])]
CAMBRIA += [(131 + i, chr(ord("a") + i), w) for i, w in enumerate(
    [488, 547, 441, 555, 488, 303, 494, 552, 278, 266, 524, 271, 832, 558, 531, 556, 547, 414, 430, 338,
     552, 504, 774, 483, 504, 455])]
CAMBRIA += [(428, "&", 688), (481, ",", 205), (482, ";", 264), (483, ":", 264), (484, ".", 205),
            (486, "-", 332), (491, "?", 422), (495, "\u2019", 221), (498, "\u201c", 375), (499, "\u201d", 375),
            (512, "/", 490), (514, "\u2013", 500), (523, "(", 382), (524, ")", 382)]
CAMBRIA += [(882 + i, str(i), 554) for i in range(10)]
CAMBRIA += [(938, "+", 554), (945, "=", 554)]


def glyph_list():
    table = {}
    for name, values in agl.LEGACY_AGL2UV.items():
        if name == "phi1":
            continue
        table[name] = values[0] if isinstance(values, (list, tuple)) else values
    assert len(agl.LEGACY_AGL2UV) == 4281, len(agl.LEGACY_AGL2UV)
    for name, v in CHANGED.items():
        assert name in table
        table[name] = v
    for name, v in EXTRA:
        assert name not in table, name
        table[name] = v
    assert len(table) == 4495, len(table)
    return table


def agl_value(name):
    v = agl.LEGACY_AGL2UV.get(name)
    if v is None:
        return None
    return v[0] if isinstance(v, (list, tuple)) else v


def read_afm(name):
    """(code, width, glyph name) of every character metric line."""
    out = []
    with open(os.path.join(AFM_DIR, name + ".afm"), encoding="latin-1") as f:
        inside = False
        for line in f:
            if line.startswith("StartCharMetrics"):
                inside = True
                continue
            if line.startswith("EndCharMetrics"):
                break
            if not inside:
                continue
            fields = {}
            for part in line.split(";"):
                bits = part.split()
                if len(bits) >= 2:
                    fields[bits[0]] = bits[1]
            out.append((int(fields["C"]), int(fields["WX"]), fields["N"]))
    return out


def encoding_from_afm(name, names):
    enc = [None] * 256
    for code, _, glyph in read_afm(name):
        if 0 <= code < 256:
            v = names.get(glyph)
            if v is not None and not 0xD800 <= v <= 0xDFFF:
                enc[code] = v
    return enc


def mac_roman():
    enc = [None] * 256
    for c in list(range(0x20, 0x7F)) + list(range(0x80, 0x100)):
        enc[c] = ord(bytes([c]).decode("mac_roman"))
    enc[0xBD] = 0x2126
    enc[0xCA] = 0x0020
    enc[0xDB] = 0x00A4
    return enc


def win_ansi():
    enc = [None] * 256
    for c in range(0x20, 0x100):
        try:
            enc[c] = ord(bytes([c]).decode("cp1252"))
        except UnicodeDecodeError:
            enc[c] = None
    for c in (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D):
        enc[c] = 0x2022
    enc[0xA0] = 0x0020
    enc[0xAD] = 0x002D
    return enc


def widths(name):
    table = {}
    for _, w, glyph in read_afm(name):
        v = agl_value(glyph)
        if v is None:
            continue
        table.setdefault(v, w)
    return sorted(table.items())


def c_escape(s):
    return "".join(ch if 0x20 <= ord(ch) < 0x7F and ch not in '"\\' else "\\x%02x" % ord(ch) for ch in s)


def emit_encoding(out, name, enc):
    out.append(f"const std::array<uint16_t, 256> {name} = {{")
    row = ["0x%04X" % (v if v is not None else 0) for v in enc]
    for i in range(0, 256, 12):
        out.append("    " + ", ".join(row[i:i + 12]) + ",")
    out.append("};")


def emit_names(out, ident, names):
    out.append(f"const std::array<const char*, {len(names)}> {ident} = {{{{")
    for i in range(0, len(names), 8):
        out.append("    " + " ".join(f'"{c_escape(n)}",' for n in names[i:i + 8]))
    out.append("}};")
    out.append("")


def main():
    names = glyph_list()
    std = encoding_from_afm("Helvetica", names)
    sym = encoding_from_afm("Symbol", names)
    sym[0xA0] = None
    sym[0x6A] = 0x03D5
    mac = mac_roman()
    win = win_ansi()
    counts = [sum(v is not None for v in e) for e in (std, sym, mac, win)]
    assert counts == [149, 188, 223, 224], counts
    for e in (std, sym, mac, win):
        assert all(v != 0 for v in e if v is not None)

    faces = ["Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"]
    tables = {f: widths(f) for f in faces + ["Symbol"]}
    for f in faces:
        assert len(tables[f]) == 315, (f, len(tables[f]))
    assert len(tables["Symbol"]) == 190, len(tables["Symbol"])
    assert dict(tables["Symbol"])[0x20] == 250 and dict(tables["Symbol"])[0xF8FF] == 790
    assert dict(tables["Helvetica"])[0x20] == 278 and dict(tables["Times-Roman"])[0x41] == 722
    assert len(CAMBRIA) == 79, len(CAMBRIA)

    out = ["// Generated by tools/gen_pdf_tables.py; do not edit.",
           '#include "formats/pdf/fonts/encoding_tables.h"', "", "namespace brevora::pdf::encoding_tables {", ""]
    out.append(f"const std::array<GlyphName, {len(names)}> GLYPH_LIST = {{{{")
    for name in sorted(names, key=lambda n: n.encode()):
        out.append(f'    {{"{c_escape(name)}", 0x{names[name]:04X}}},')
    out.append("}};")
    out.append("")
    emit_encoding(out, "STANDARD_ENCODING", std)
    emit_encoding(out, "SYMBOL_ENCODING", sym)
    emit_encoding(out, "MAC_ROMAN_ENCODING", mac)
    emit_encoding(out, "WIN_ANSI_ENCODING", win)
    out.append("")
    for f in faces + ["Symbol"]:
        t = tables[f]
        ident = f.upper().replace("-", "_") + "_WIDTHS"
        out.append(f"const std::array<Width, {len(t)}> {ident} = {{{{")
        for i in range(0, len(t), 6):
            out.append("    " + " ".join("{0x%04X, %d}," % (u, w) for u, w in t[i:i + 6]))
        out.append("}};")
    out.append("const std::array<Width, 1> ZAPFDINGBATS_WIDTHS = {{{0x0020, 278}}};")
    out.append("")
    out.append(f"const std::array<CambriaGlyph, {len(CAMBRIA)}> CAMBRIA_GLYPHS = {{{{")
    for idx, ch, w in CAMBRIA:
        out.append(f"    {{{idx}, 0x{ord(ch):04X}, {w if w is not None else -1}}},")
    out.append("}};")
    out.append("")
    assert len(cffStandardStrings) == 391 and cffStandardStrings[109] == "fi", len(cffStandardStrings)
    emit_names(out, "CFF_STANDARD_STRINGS", cffStandardStrings)
    assert len(standardGlyphOrder) == 258 and standardGlyphOrder[3] == "space", len(standardGlyphOrder)
    emit_names(out, "MAC_GLYPH_NAMES", standardGlyphOrder)
    out.append("}  // namespace brevora::pdf::encoding_tables")
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    sys.exit(main())

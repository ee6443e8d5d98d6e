"""Measures how much of a known document's structure the PDF reader's Markdown keeps, on the corpus
that make_corpus.py prints from sources/ (read through its manifest.json).

Per producer and column count it reports:
  para whole   paragraphs of 12+ words that land whole inside one Markdown block (%)
  item whole   list items of 8+ words that land whole inside one Markdown block (%)
  head line    source headings emitted as one Markdown heading line with exactly their words (%)
  wrap line    the same, for the headings the PDF itself sets over two or more lines (%: the PDF's
               lines come from pymupdf; a heading no single line of which holds it has wrapped)
  code lines   code blocks inside one fenced block with all their lines, one per line (%); a line
               the producer cut short at its column's edge (no baseline of the PDF holds the whole
               line, as pymupdf reads its characters) is wanted as the PDF holds it, since no
               reader can give what the file lacks
  code indent  those whose lines also keep their indentation relative to each other (%)
  line own     code lines (not blank) that come out as a line of their own, fenced or not (%)
  order        pairs of source units (headings, paragraphs, items, code; every pair of a document,
               not only neighbours, so a unit moved far counts more) found in the Markdown in the
               source's order, over the pairs found (%); a unit is found by the
               first run of four of its words that the output holds once, so a paragraph whose lines
               are interleaved with another column's is still placed
  prose table  paragraphs and items whose words mostly land in a pipe table (count; no source has
               a table, so every one is a fault)
  For the Calc sheets: header and rows found as a pipe-table row of exactly their six cells (rows
  exact), with the six values in six cells of one row (cols apart), and the number of rows expected.

Comparison is fair to producers: text is NFKC-normalised (ligatures), soft hyphens and zero-width
characters dropped, hyphens inside a word and at a line end joined, Markdown escapes, emphasis
and punctuation ignored (words are runs of letters and digits, lower-cased). Code lines are
compared with smart quotes made plain and runs of inner spaces made one.

Usage: PYTHONPATH=<build>/python /work/main/.venv/bin/python bench/pdf_structure/measure.py
       [--corpus /work/pdfcorpus] [--only REGEX] [--verbose] [--json OUT]
"""
import argparse
import json
import os
import re
import sys
import time
import unicodedata
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source  # noqa: E402

MIN_PARA_WORDS = 12
MIN_ITEM_WORDS = 8
ORDER_GRAM = 4  # a unit is placed by the first run of this many of its words found once in the output
SHOW = 240  # characters of source or output shown per failure

PLAIN = str.maketrans({"\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u201c": '"',
                       "\u201d": '"', "\u201e": '"', "\u2032": "'", "\u2013": "-", "\u2014": "-",
                       "\u2010": "-", "\u2011": "-", "\u2212": "-", "\u00a0": " ", "\u202f": " "})
INVISIBLE = re.compile("[\u00ad\u200b\u200c\u200d\u2060\ufeff]")
MD_ESCAPE = re.compile(r"\\([\\`*_{}\[\]()#+\-.!|~<>\"'])")


def plain(text):
    """Text with ligatures split, invisible characters dropped and typographic quotes and dashes
    made plain."""
    return INVISIBLE.sub("", unicodedata.normalize("NFKC", text)).translate(PLAIN)


def words(text):
    """The words of a text as the comparison sees them (see the module's note)."""
    t = plain(text)
    t = re.sub(r"(?<=\w)-\s*(?=\w)", "", t)  # well-known, exam-<line end>ple
    return re.findall(r"[^\W_]+", t.lower())


def contains(haystack, needle):
    """Index of `needle` (a word list) as a contiguous run in `haystack`, or -1."""
    if not needle:
        return -1
    h = " " + " ".join(haystack) + " "
    i = h.find(" " + " ".join(needle) + " ")
    return -1 if i < 0 else h.count(" ", 0, i)


def code_line(text):
    return re.sub(r"\s+", " ", plain(text).replace("\t", "    ").strip())


def indent(text):
    t = text.replace("\t", "    ")
    return len(t) - len(t.lstrip(" "))


class Markdown:
    """The output cut into blocks: headings (each line its own), fenced code, tables, and the rest
    (paragraphs and lists) split at blank lines."""

    def __init__(self, text):
        self.text = text
        self.blocks = []  # (kind, raw text, lines)
        lines = text.split("\n")
        i = 0
        cur = []

        def flush(kind="text"):
            if cur:
                self.blocks.append((kind, "\n".join(cur), list(cur)))
                cur.clear()

        while i < len(lines):
            line = lines[i]
            fence = re.match(r"^ {0,3}(`{3,}|~{3,})", line)
            if fence:
                flush()
                mark = fence.group(1)
                body = []
                i += 1
                while i < len(lines) and not lines[i].strip().startswith(mark):
                    body.append(lines[i])
                    i += 1
                self.blocks.append(("code", "\n".join(body), body))
            elif re.match(r"^ {0,3}#{1,6}\s", line):
                flush()
                self.blocks.append(("heading", line, [line]))
            elif line.strip().startswith("|"):
                if cur and not cur[-1].strip().startswith("|"):
                    flush()
                cur.append(line)
            elif not line.strip():
                flush("table" if cur and cur[0].strip().startswith("|") else "text")
            else:
                if cur and cur[-1].strip().startswith("|"):
                    flush("table")
                cur.append(line)
            i += 1
        flush("table" if cur and cur[0].strip().startswith("|") else "text")
        self.block_words = [words(b[1]) if b[0] != "code" else [] for b in self.blocks]
        self.all_words = words(text)
        self.table_words = set()
        for kind, raw, _ in self.blocks:
            if kind == "table":
                self.table_words.update(words(raw))

    def around(self, ws):
        """The raw blocks that hold the first or the last words of `ws`, to show a failure."""
        shown = []
        for probe in (ws[:4], ws[-4:]):
            for kind, raw, _ in self.blocks:
                if contains(words(raw), probe) >= 0:
                    if raw not in shown:
                        shown.append(raw)
                    break
        return shown

    def table_rows(self):
        for kind, raw, lines in self.blocks:
            if kind != "table":
                continue
            for line in lines:
                cells = re.split(r"(?<!\\)\|", line.strip())
                if cells and cells[0] == "":
                    cells = cells[1:]
                if cells and cells[-1] == "":
                    cells = cells[:-1]
                cells = [plain(MD_ESCAPE.sub(r"\1", c)).strip() for c in cells]
                if cells and all(re.fullmatch(r":?-{2,}:?", c) for c in cells):
                    continue
                yield cells


def pdf_lines(path):
    """The PDF's text lines as word lists, by pymupdf."""
    try:
        import pymupdf
    except ImportError:
        import fitz as pymupdf
    out = []
    with pymupdf.open(path) as doc:
        for page in doc:
            for block in page.get_text("dict")["blocks"]:
                for line in block.get("lines", []):
                    out.append(words("".join(s["text"] for s in line["spans"])))
    return out


def baseline_rows(path):
    """The PDF's characters on each baseline of each page, left to right, a blank where a gap
    parts them (pymupdf's characters, those past the page's edge too): what the file holds of a
    line, whichever blocks it falls in."""
    try:
        import pymupdf
    except ImportError:
        import fitz as pymupdf
    out = []
    with pymupdf.open(path) as doc:
        for page in doc:
            rows = defaultdict(list)
            # Text drawn past the page's edge counts: the file holds it. pymupdf drops what lies
            # outside the media box whatever the flags say, so the box is widened first.
            box = page.mediabox
            page.set_mediabox(pymupdf.Rect(box.x0 - 2000, box.y0 - 2000, box.x1 + 2000, box.y1 + 2000))
            for block in page.get_text("rawdict", flags=0)["blocks"]:
                for line in block.get("lines", []):
                    for span in line["spans"]:
                        for ch in span["chars"]:
                            x0, _, x1, _ = ch["bbox"]
                            rows[round(ch["origin"][1] * 2)].append((x0, x1, span["size"], ch["c"]))
            for key in sorted(rows):
                text, end = "", None
                for x0, x1, size, c in sorted(rows[key]):
                    if end is not None and x0 - end > 0.15 * size:
                        text += " "
                    text += c
                    end = x1
                out.append(code_line(text))
    return out


def as_held(want, held):
    """A code line as the PDF holds it: whole where a baseline of the PDF holds it, else the longest
    start of it, half the line at least, that one holds (the producer cut the rest off)."""
    if any(want in h for h in held):
        return want
    for k in range(len(want) - 1, max(len(want) // 2, 8) - 1, -1):
        if any(want[:k] in h for h in held):
            return want[:k]
    return want


def measure_prose(md, units, path, fails):
    r = defaultdict(int)
    lines = pdf_lines(path)
    held = None  # the PDF's baselines, read for the first code block
    # paragraphs and list items whole in one block: a short line or an item's wrapped line parts
    # neither
    for kind, least, what in (("para", MIN_PARA_WORDS, "paragraph"), ("item", MIN_ITEM_WORDS, "item")):
        for u in units:
            ws = words(u["text"])
            if u["kind"] != kind or len(ws) < least:
                continue
            r[kind + "_n"] += 1
            if any(b[0] != "code" and contains(bw, ws) >= 0 for b, bw in zip(md.blocks, md.block_words)):
                r[kind + "_ok"] += 1
            else:
                fails.append(("%s not whole" % what, u["text"], md.around(ws)))
    # headings on one line
    heading_lines = [words(raw) for kind, raw, _ in md.blocks if kind == "heading"]
    for u in units:
        if u["kind"] != "heading":
            continue
        ws = words(u["text"])
        wrapped = not any(contains(line, ws) >= 0 for line in lines)
        ok = ws in heading_lines
        r["head_n"] += 1
        r["head_ok"] += ok
        if wrapped:
            r["wrap_n"] += 1
            r["wrap_ok"] += ok
        if not ok:
            fails.append(("heading not one line%s" % (" (wrapped)" if wrapped else ""), u["text"], md.around(ws)))
    # code blocks fenced with their lines and indentation
    fences = [lines_ for kind, _, lines_ in md.blocks if kind == "code"]
    for u in units:
        if u["kind"] != "code":
            continue
        src = [line for line in u["lines"] if line.strip()]
        held = baseline_rows(path) if held is None else held
        want = [as_held(code_line(line), held) for line in src]
        r["code_n"] += 1
        found = indented = False
        for fence in fences:
            body = [line for line in fence if line.strip()]
            got = [code_line(line) for line in body]
            for start in range(len(got) - len(want) + 1):
                if got[start:start + len(want)] == want:
                    found = True
                    window = body[start:start + len(want)]
                    base_src = min(indent(s) for s in src)
                    base_got = min(indent(g) for g in window)
                    if all(indent(s) - base_src == indent(g) - base_got for s, g in zip(src, window)):
                        indented = True
        own_lines = {code_line(MD_ESCAPE.sub(r"\1", line)) for line in md.text.split("\n")}
        r["code_line_n"] += len(want)
        r["code_line_ok"] += sum(w in own_lines for w in want)
        r["code_ok"] += found
        r["code_indent_ok"] += indented
        if not indented:
            near = [raw for kind, raw, _ in md.blocks if kind == "code" and code_line(src[0])[:20] in code_line(raw)]
            fails.append(("code block %s" % ("indentation lost" if found else "not fenced whole"), u["text"],
                          near or md.around(words(u["text"]))))
    # order of consecutive units
    at = defaultdict(list)
    for i in range(len(md.all_words) - ORDER_GRAM + 1):
        at[tuple(md.all_words[i:i + ORDER_GRAM])].append(i)
    positions = []
    for u in units:
        ws = words(u["text"])
        for k in range(len(ws) - ORDER_GRAM + 1):
            hits = at.get(tuple(ws[k:k + ORDER_GRAM]), [])
            if len(hits) == 1:
                positions.append((hits[0] - k, u))
                break
    for i, (p1, u1) in enumerate(positions):
        r["order_n"] += len(positions) - i - 1
        r["order_ok"] += sum(p1 < p2 for p2, _ in positions[i + 1:])
    for (p1, u1), (p2, u2) in zip(positions, positions[1:]):
        if p1 > p2:
            fails.append(("out of order", u2["text"], ["comes before: " + u1["text"][:SHOW]]))
    # prose landing in a table
    if md.table_words:
        for u in units:
            if u["kind"] in ("para", "item"):
                ws = set(words(u["text"]))
                if len(ws) >= 4 and len(ws & md.table_words) * 2 >= len(ws):
                    r["table_prose"] += 1
                    fails.append(("prose in a table", u["text"], md.around(words(u["text"]))))
    return r


def measure_sheet(md, expected, fails):
    r = defaultdict(int)
    rows = list(md.table_rows())
    exact = {tuple(c) for c in rows}
    as_sets = [set(c) for c in rows]
    for want in expected:
        r["rows_n"] += 1
        if tuple(want) in exact:
            r["rows_exact"] += 1
        if any(set(want) <= cells for cells in as_sets):
            r["cols_apart"] += 1
        elif len(fails) < 20:
            line = next((raw for raw in md.text.split("\n") if want[0] in raw), "(not found)")
            fails.append(("sheet row not in separate cells", " | ".join(want), [line]))
    return r


def pct(ok, n):
    return "%5.1f" % (100.0 * ok / n) if n else "    -"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--corpus", default="/work/pdfcorpus")
    ap.add_argument("--only", help="regular expression on the file names measured")
    ap.add_argument("--verbose", action="store_true", help="list every failure: the source and what came out")
    ap.add_argument("--json", help="write the per-file and per-group figures here")
    args = ap.parse_args()

    from py_brevora import _native

    with open(os.path.join(args.corpus, "manifest.json")) as f:
        manifest = json.load(f)
    sources = source.load_all()
    per_file = {}
    groups = defaultdict(lambda: defaultdict(int))
    errors = []
    started = time.time()
    for entry in manifest["files"]:
        name = entry["file"]
        if args.only and not re.search(args.only, name):
            continue
        path = os.path.join(args.corpus, name)
        try:
            md = Markdown(_native.pdf_to_markdown(path))
        except Exception as e:  # a document we cannot read is a finding, not the end of the run
            errors.append("%s: %s: %s" % (name, type(e).__name__, e))
            continue
        fails = []
        if entry["kind"] == "sheet":
            with open(os.path.join(args.corpus, entry["expected"])) as f:
                r = measure_sheet(md, json.load(f), fails)
        else:
            r = measure_prose(md, sources[entry["source"]], path, fails)
        per_file[name] = dict(r)
        label = entry["producer"] + ("-" + entry["variant"] if entry["variant"] else "")
        keys = [(label, entry["columns"])] + ([("ALL", entry["columns"])] if entry["kind"] == "prose" else [])
        for key in keys:
            for k, v in r.items():
                groups[key][k] += v
            groups[key]["files"] += 1
        if args.verbose and fails:
            print("== %s" % name)
            for what, src, out in fails:
                print("  - %s" % what)
                print("    source: %s" % src[:SHOW].replace("\n", "\n            "))
                for o in out or ["(nothing)"]:
                    print("    output: %s" % o[:SHOW].replace("\n", "\n            "))
    print(report(groups))
    for e in errors:
        print("ERROR", e)
    print("%d files in %.1f s" % (len(per_file), time.time() - started))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"files": per_file, "groups": {"%s/%dcol" % k: dict(v) for k, v in groups.items()},
                       "errors": errors}, f, indent=1)


def report(groups):
    head = ("%-24s %4s %5s %11s %11s %11s %11s %11s %11s %11s %9s %6s" %
            ("producer", "cols", "files", "para whole", "item whole", "head line", "wrap line", "code lines", "code indent",
             "line own", "order", "table"))
    out = [head, "-" * len(head)]
    sheets = []
    for (label, cols), g in sorted(groups.items(), key=lambda kv: (kv[0][0] == "ALL", kv[0][1], kv[0][0])):
        if g.get("rows_n"):
            sheets.append("%-24s rows exact %d/%d, cols apart %d/%d" %
                          (label, g["rows_exact"], g["rows_n"], g["cols_apart"], g["rows_n"]))
            continue
        if not g.get("para_n"):
            continue
        out.append("%-24s %4d %5d %5s %5d %5s %5d %5s %5d %5s %5d %5s %5d %5s %5d %5s %5d %5s %3d %6d" % (
            label, cols, g["files"],
            pct(g["para_ok"], g["para_n"]), g["para_n"], pct(g["item_ok"], g["item_n"]), g["item_n"], pct(g["head_ok"], g["head_n"]), g["head_n"],
            pct(g["wrap_ok"], g["wrap_n"]), g["wrap_n"], pct(g["code_ok"], g["code_n"]), g["code_n"],
            pct(g["code_indent_ok"], g["code_n"]), g["code_n"], pct(g["code_line_ok"], g["code_line_n"]),
            g["code_line_n"], pct(g["order_ok"], g["order_n"]),
            g["order_n"] // max(1, g["files"]), g["table_prose"]))
    out.append("(each % is followed by the count it is taken over; order's count is pairs per file)")
    return "\n".join(out + [""] + sheets)


if __name__ == "__main__":
    main()

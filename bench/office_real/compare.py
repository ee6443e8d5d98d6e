"""Compares our Markdown of real Office, OpenDocument, mail and book files (gathered by gather.py) with
the text of reference readers, per kind of file, so that a change to a reader can be shown to lose
nothing and to garble nothing on files nobody wrote for our tests.

References (each run in a child interpreter with a time limit, cached in <corpus>/.refs):
  pptx  python-pptx: every shape's text (groups, tables, graphic frames' tables) and the notes
  ppt   catppt (Debian's catdoc); for decks LibreOffice saved from a gathered .pptx, also python-pptx
        on that source deck
  xlsx, xls, ods  python-calamine (every sheet's cell values); for .xls also xlrd
  docx  python-docx: body paragraphs and tables (nested), headers and footers
  doc   antiword; for documents LibreOffice saved from a gathered .docx, also python-docx on the source
  odt, odp  odfpy: every paragraph and heading of the body not inside another
  eml, mbox  Python's email and mailbox: subject, addresses, text parts (HTML parts' text where a
        message has no plain part), attachment names
  msg   extract-msg: subject, sender, recipients, body
  epub  ebooklib: the text of every document item; also every XHTML file's text, read from the package
The file is judged against the reference ours recalls best. catppt, xls2csv and antiword come from
PATH, or from <corpus>/tools (gather.py unpacks Debian's packages there when they are missing).

Words are compared as the PDF measures compare them (bench/pdf_structure/measure.py: NFKC, hyphens
joined, punctuation ignored, lower case); a whole number a workbook stores as a float ("3.0") counts
as the number. Per file: recall = words of the reference found in ours, with multiplicity. Per kind:
files, files measured (the reference found at least MIN_REFERENCE_WORDS words, or the file has a
reference with any word where the kind is small, see SMALL_OK), recall over all words, mean per file,
`refused` (ours raised on a file a reference read), `theirs` (every reference failed or found
nothing), `failed` (our crash or time-out), and:
  split   (decks) words of the reference that straddle a boundary between two runs of one paragraph
          with no space at it, and of those, how many ours does not have as one word
  empty   (decks) files where the reference finds words and ours none
  calamine-only (workbooks) files python-calamine reads and we refuse
  formulas (docx, odt) OMML formulas / ODF MathML objects in the file, and how many ours writes in
          linear form: every identifier, number and operator letter of the formula present in ours,
          and the formula's structure (a fraction, a root, a script) marked as the reader marks it
--json OUT keeps every file's figures and a hash of our output; --baseline OUT.json lists the files
whose output changed since that run (with the recall before and after) and exits 1 when a kind's
recall fell by more than --tolerance or a file fails now that did not.

Usage: PYTHONPATH=<build>/python /work/main/.venv/bin/python bench/office_real/compare.py
       [--corpus /work/officereal] [--only KIND,...] [--json OUT] [--baseline BASE.json] [--verbose]
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import subprocess
import sys
import time
import zipfile
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pdf_structure"))
from measure import words  # noqa: E402
from real_compare import rate, run_child  # noqa: E402

JOBS = 3
TIMEOUT = 120
MIN_REFERENCE_WORDS = 5
OURS = {"pptx": "pptx_to_markdown", "ppt": "ppt_to_markdown", "xlsx": "xlsx_to_markdown",
        "xls": "xlsx_to_markdown", "ods": "xlsx_to_markdown", "docx": "docx_to_markdown",
        "doc": "doc_to_markdown", "odt": "odf_to_markdown", "odp": "odf_to_markdown",
        "eml": "eml_to_markdown", "mbox": "eml_to_markdown", "msg": "msg_to_markdown",
        "epub": "epub_to_markdown"}
WORKBOOKS = ("xlsx", "xls", "ods")
FLOAT_WHOLE = re.compile(r"^-?\d+\.0$")


def ours_words(md):
    md = re.sub(r"!\[[^\]]*\]\([^)]*\)", " ", md)  # picture references
    md = re.sub(r"\[([^\]]*)\]\([^)\s]*\)", r"\1", md)  # link targets
    return words(md)


def cell(v):
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    if isinstance(v, bool):
        return "TRUE" if v else "FALSE"
    return str(v)


def tool(corpus, name):
    local = os.path.join(corpus, "tools", "usr", "bin", name)
    return local if os.path.exists(local) else name


def tool_env(corpus):
    """catdoc finds its charsets through a .catdocrc in HOME; antiword through ANTIWORDHOME."""
    share = os.path.join(corpus, "tools", "usr", "share")
    env = dict(os.environ)
    if os.path.isdir(os.path.join(share, "catdoc")):
        home = os.path.join(corpus, ".tool-home")
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(home, ".catdocrc"), "w") as f:
            f.write("charset_path = %s\nmap_path = %s\n" % ((os.path.join(share, "catdoc"),) * 2))
        env["HOME"] = home
    if os.path.isdir(os.path.join(share, "antiword")):
        env["ANTIWORDHOME"] = os.path.join(share, "antiword")
    return env


def run_tool(corpus, args):
    r = subprocess.run([tool(corpus, args[0])] + args[1:], capture_output=True, timeout=TIMEOUT,
                       env=tool_env(corpus))
    return r.stdout.decode("utf-8", "replace")


# ---- references: each returns its text; the deck reader also its run-straddling words ----

A_NS = "http://schemas.openxmlformats.org/drawingml/2006/main"


def pptx_ref(path):
    from pptx import Presentation

    prs = Presentation(path)
    texts, straddling = [], []

    def frame(tf):
        for p in tf.paragraphs:
            texts.append(p.text)
            # The paragraph's runs, fields and breaks in order: a cut is a place where two runs meet.
            line, cuts = "", set()
            for child in p._p.iterchildren():
                tag = child.tag.rsplit("}", 1)[-1]
                if tag in ("r", "fld"):
                    cuts.add(len(line))
                    line += "".join(t.text or "" for t in child.iter("{%s}t" % A_NS))
                elif tag == "br":
                    line += "\n"
            cuts.discard(0)
            for m in re.finditer(r"\S+", line):
                if any(m.start() < c < m.end() and line[c - 1].isalnum() and line[c].isalnum() for c in cuts):
                    straddling.extend(words(m.group()))

    def shapes(items):
        for s in items:
            if s.shape_type == 6:  # a group
                shapes(s.shapes)
                continue
            if getattr(s, "has_text_frame", False) and s.has_text_frame:
                frame(s.text_frame)
            if getattr(s, "has_table", False) and s.has_table:
                for row in s.table.rows:
                    for c in row.cells:
                        frame(c.text_frame)

    for slide in prs.slides:
        shapes(slide.shapes)
        if slide.has_notes_slide and slide.notes_slide.notes_text_frame is not None:
            frame(slide.notes_slide.notes_text_frame)
    return "\n".join(texts), straddling


def docx_ref(path):
    import docx

    d = docx.Document(path)
    texts = []

    def blocks(container):
        for item in container.iter_inner_content():
            if hasattr(item, "rows"):
                for row in item.rows:
                    for c in row.cells:
                        blocks(c)
            else:
                texts.append(item.text)

    blocks(d)
    for section in d.sections:
        for part in (section.header, section.footer):
            if not part.is_linked_to_previous:
                blocks(part)
    return "\n".join(texts)


def calamine_ref(path):
    from python_calamine import CalamineWorkbook

    wb = CalamineWorkbook.from_path(path)
    out = []
    for name in wb.sheet_names:
        out.append(name)
        for row in wb.get_sheet_by_name(name).to_python():
            out.append(" ".join(cell(v) for v in row if v != ""))
    return "\n".join(out)


def xlrd_ref(path):
    import xlrd

    book = xlrd.open_workbook(path)
    out = []
    for sheet in book.sheets():
        out.append(sheet.name)
        for r in range(sheet.nrows):
            out.append(" ".join(cell(v) for v in sheet.row_values(r) if v != ""))
    return "\n".join(out)


def odf_ref(path):
    from odf import teletype, text
    from odf.opendocument import load

    body = load(path).body  # the master pages' placeholder texts in styles.xml are not the document's
    out = []
    for kind in (text.H, text.P):
        for el in body.getElementsByType(kind):
            parent, nested = el.parentNode, False
            while parent is not None:
                if getattr(parent, "qname", None) in ((text.TEXTNS, "p"), (text.TEXTNS, "h")):
                    nested = True
                    break
                parent = parent.parentNode
            if not nested:
                out.append(teletype.extractText(el))
    return "\n".join(out)


def message_text(msg):
    from email import policy
    from email.parser import BytesParser
    import html

    if isinstance(msg, bytes):
        msg = BytesParser(policy=policy.default).parsebytes(msg)
    out = [str(msg.get(h, "")) for h in ("subject", "from", "to", "cc")]
    plain, htmls = [], []
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_filename():
            out.append(part.get_filename())
            continue
        ctype = part.get_content_type()
        try:
            body = part.get_content()
        except Exception:  # a broken part has no reference text
            continue
        if ctype == "text/plain" and isinstance(body, str):
            plain.append(body)
        elif ctype == "text/html" and isinstance(body, str):
            htmls.append(html.unescape(re.sub(r"(?s)<(script|style).*?</\1>|<[^>]+>", " ", body)))
    return "\n".join(out + (plain or htmls))


def eml_ref(path):
    with open(path, "rb") as f:
        return message_text(f.read())


def mbox_ref(path):
    import mailbox

    return "\n".join(message_text(m.as_bytes()) for m in mailbox.mbox(path, create=False))


def msg_ref(path):
    import extract_msg

    m = extract_msg.openMsg(path)
    try:
        return "\n".join(str(x or "") for x in (m.subject, m.sender, m.to, m.cc, m.body))
    finally:
        m.close()


def epub_ref(path):
    import ebooklib
    from ebooklib import epub
    import lxml.html

    book = epub.read_epub(path, {"ignore_ncx": True})
    return "\n".join(lxml.html.fromstring(item.get_content()).text_content()
                     for item in book.get_items_of_type(ebooklib.ITEM_DOCUMENT))


def xhtml_ref(path):
    """The text of every XHTML file of the package, for books ebooklib refuses (a manifest naming a
    fragment, say)."""
    import lxml.html

    with zipfile.ZipFile(path) as z:
        return "\n".join(lxml.html.fromstring(z.read(n)).text_content() for n in sorted(z.namelist())
                         if n.lower().endswith((".xhtml", ".html", ".htm")) and z.getinfo(n).file_size)


def source_of(corpus, kind, name):
    """The gathered deck or document LibreOffice saved this file from, or None."""
    m = re.match(r"lo-(pptx|docx)__(.*)\.%s$" % kind, name)
    if not m:
        return None
    src = os.path.join(corpus, "files", m.group(1), m.group(2) + "." + m.group(1))
    return src if os.path.exists(src) else None


def references(corpus, kind, path):
    """{reference name: text} for one file; a reference that fails is left out (its error kept)."""
    name = os.path.basename(path)
    jobs = {
        "pptx": [("python-pptx", lambda: pptx_ref(path))],
        "ppt": [("catppt", lambda: run_tool(corpus, ["catppt", "-d", "utf-8", path]))],
        "docx": [("python-docx", lambda: docx_ref(path))],
        # antiword marks each picture "[pic]", text the document does not hold.
        "doc": [("antiword", lambda: run_tool(corpus, ["antiword", "-m", "UTF-8.txt", path]).replace("[pic]", " "))],
        "xlsx": [("calamine", lambda: calamine_ref(path))],
        "xls": [("calamine", lambda: calamine_ref(path)), ("xlrd", lambda: xlrd_ref(path))],
        "ods": [("calamine", lambda: calamine_ref(path))],
        "odt": [("odfpy", lambda: odf_ref(path))],
        "odp": [("odfpy", lambda: odf_ref(path))],
        "eml": [("email", lambda: eml_ref(path))],
        "mbox": [("mailbox", lambda: mbox_ref(path))],
        "msg": [("extract-msg", lambda: msg_ref(path))],
        "epub": [("ebooklib", lambda: epub_ref(path)), ("xhtml", lambda: xhtml_ref(path))],
    }[kind]
    src = source_of(corpus, kind, name)
    if src and kind == "ppt":
        jobs.append(("python-pptx (source)", lambda: pptx_ref(src)))
    if src and kind == "doc":
        jobs.append(("python-docx (source)", lambda: docx_ref(src)))
    out, errors, straddling = {}, {}, []
    for ref, job in jobs:
        try:
            got = job()
            if isinstance(got, tuple):
                got, st = got
                straddling = straddling or st
            out[ref] = " ".join(words(got))
        except Exception as e:  # a reference that cannot read the file is a figure, not a stop
            errors[ref] = "%s: %s" % (type(e).__name__, str(e)[:200])
    return {"refs": out, "errors": errors, "straddling": straddling, "formulas": formulas_in(kind, path)}


# ---- formulas ----

M = "{http://schemas.openxmlformats.org/officeDocument/2006/math}"
MATHML = "{http://www.w3.org/1998/Math/MathML}"


def formulas_in(kind, path):
    """[(letters and digits of one formula, its structure marks)] of a .docx's OMML or an .odt's MathML."""
    if kind not in ("docx", "odt", "odp"):
        return []
    import xml.etree.ElementTree as ET

    found = []
    try:
        with zipfile.ZipFile(path) as z:
            names = ["word/document.xml"] if kind == "docx" else [
                n for n in z.namelist() if n.endswith("content.xml") and n != "content.xml"]
            for n in names:
                if n not in z.namelist():
                    continue
                root = ET.fromstring(z.read(n))
                if kind == "docx":
                    maths = [m for m in root.iter(M + "oMath")]
                    for m in maths:
                        toks = "".join(t.text or "" for t in m.iter(M + "t"))
                        marks = [t for t, tag in (("/", "f"), ("√", "rad"), ("^", "sSup"), ("_", "sSub"))
                                 if m.find(".//" + M + tag) is not None]
                        found.append((toks, marks))
                else:
                    for m in root.iter(MATHML + "math"):
                        toks = "".join(mathml_tokens(m))
                        marks = [t for t, tag in (("/", "mfrac"), ("√", "msqrt"), ("^", "msup"), ("_", "msub"))
                                 if m.find(".//" + MATHML + tag) is not None]
                        found.append((toks, marks))
    except (zipfile.BadZipFile, ET.ParseError, OSError, KeyError):
        pass
    return found


def mathml_tokens(el):
    """The texts of a MathML formula's tokens in reading order: a root's index before its radicand."""
    kids = list(el)
    if el.tag == MATHML + "mroot" and len(kids) == 2:
        kids.reverse()
    if el.tag in (MATHML + "mi", MATHML + "mn", MATHML + "mo"):
        yield el.text or ""
    for k in kids:
        if k.tag not in (MATHML + "annotation", MATHML + "annotation-xml"):
            yield from mathml_tokens(k)


def formula_in_linear_form(md, toks, marks):
    """The formula's letters and digits in their order in ours, and each of its structures marked."""
    def letters(text):
        return "".join(c for c in text.replace("∛", "3").replace("∜", "4") if c.isalnum())
    return bool(letters(toks)) and letters(toks) in letters(md) and all(mark in md for mark in marks)


# ---- one file ----

def compare(ours, ref):
    co, cr = Counter(ours), Counter(ref)
    return sum(min(n, co[w]) for w, n in cr.items()), len(ref)


def child_refs(corpus, kind, path, cache):
    with gzip.open(cache, "wt", encoding="utf-8") as f:
        json.dump(references(corpus, kind, path), f)


def child_ours(corpus, kind, path, cache):
    from py_brevora import _native

    with gzip.open(cache, "rt", encoding="utf-8") as f:
        refs = json.load(f)
    result = {"kind": kind}
    t = time.perf_counter()
    md = ""
    try:
        md = getattr(_native, OURS[kind])(path)
    except Exception as e:  # our refusal of a file a reference reads is a finding
        result["error"] = "%s: %s" % (type(e).__name__, str(e)[:200])
    result["seconds"] = round(time.perf_counter() - t, 3)
    result["output"] = hashlib.sha1(md.encode("utf-8", "surrogatepass")).hexdigest()[:16]
    ours = ours_words(md)
    result["ours_words"] = len(ours)
    result["ref_errors"] = refs["errors"]
    best = None
    for name, text in refs["refs"].items():
        ref = text.split()
        if not ref:
            continue
        result[name] = compare(ours, ref)
        if best is None or result[name][0] * result[best][1] > result[best][0] * result[name][1]:
            best = name
    result["reference"] = best
    if refs["straddling"]:
        have = Counter(ours)
        need = Counter(refs["straddling"])
        result["straddling"] = [sum(need.values()), sum(max(0, n - have[w]) for w, n in need.items())]
    if refs["formulas"]:
        result["formulas"] = [len(refs["formulas"]),
                              sum(formula_in_linear_form(md, t, m) for t, m in refs["formulas"])]
    print(json.dumps(result))


def measure_all(corpus, only):
    files_dir = os.path.join(corpus, "files")
    refs_dir = os.path.join(corpus, ".refs")
    os.makedirs(refs_dir, exist_ok=True)
    todo = []
    for kind in sorted(os.listdir(files_dir)):
        if kind in OURS and (not only or kind in only):
            todo += [(kind, n) for n in sorted(os.listdir(os.path.join(files_dir, kind)))]

    def cache_of(kind, name):
        with open(os.path.join(files_dir, kind, name), "rb") as f:
            return os.path.join(refs_dir, "%s-%s.json.gz" % (kind, hashlib.sha1(f.read()).hexdigest()))

    caches = {t: cache_of(*t) for t in todo}
    missing = [t for t in todo if not os.path.exists(caches[t])]
    with ThreadPoolExecutor(JOBS) as pool:
        for t, (_, fail) in zip(missing, pool.map(lambda t: run_child(
                "--refs", corpus, t[0], os.path.join(files_dir, *t), caches[t], script=__file__), missing)):
            if fail:
                print("  references of %s/%s: %s" % (t[0], t[1], fail), file=sys.stderr)
    results = {}
    ready = [t for t in todo if os.path.exists(caches[t])]
    with ThreadPoolExecutor(JOBS) as pool:
        for t, (out, fail) in zip(ready, pool.map(lambda t: run_child(
                "--ours", corpus, t[0], os.path.join(files_dir, *t), caches[t], script=__file__), ready)):
            key = "%s/%s" % t
            results[key] = {"kind": t[0], "failure": fail, "reference": None} if fail else json.loads(out)
    return results


def figures(results, names=None):
    """{kind: counts} over the files given (all by default)."""
    per = defaultdict(lambda: defaultdict(float))
    chosen = results if names is None else {n: results[n] for n in names}
    for r in chosen.values():
        g = per[r["kind"]]
        g["files"] += 1
        # A crash or time-out of ours, or a file no reference reads, says nothing of recall.
        unmeasured = "failed" if r.get("failure") else "theirs" if not r["reference"] else None
        if unmeasured:
            g[unmeasured] += 1
            continue
        if r.get("error"):
            g["refused"] += 1
            if r["kind"] in WORKBOOKS and "calamine" in r and r["calamine"][1]:
                g["calamine_only"] += 1
        matched, total = r[r["reference"]]
        if total < MIN_REFERENCE_WORDS:
            g["few_words"] += 1
        g["measured"] += 1
        g["matched"] += matched
        g["words"] += total
        g["recall_sum"] += matched / total
        if r["kind"] in ("pptx", "ppt", "odp") and total and not r.get("ours_words") and not r.get("error"):
            g["empty"] += 1
        for key in ("straddling", "formulas"):
            if key in r:
                g[key + "_n"] += r[key][0]
                g[key + "_k"] += r[key][1]
        g["seconds"] += r.get("seconds", 0)
    return per


def table(per):
    head = "%-5s %5s %8s %7s %7s %7s %6s %6s %6s %9s %6s %9s" % (
        "kind", "files", "measured", "recall", "mean", "refused", "theirs", "failed", "empty", "split",
        "cal-only", "formulas")
    out = [head, "-" * len(head)]
    for kind in sorted(per):
        g = per[kind]
        split = "%d/%d" % (g["straddling_k"], g["straddling_n"]) if g["straddling_n"] else "-"
        formulas = "%d/%d" % (g["formulas_k"], g["formulas_n"]) if g["formulas_n"] else "-"
        out.append("%-5s %5d %8d %7.4f %7.4f %7d %6d %6d %6d %9s %6d %9s" % (
            kind, g["files"], g["measured"], rate(g["matched"], g["words"]), rate(g["recall_sum"], g["measured"]),
            g["refused"], g["theirs"], g["failed"], g["empty"], split, g["calamine_only"], formulas))
    return "\n".join(out)


def against_baseline(results, base, tolerance):
    common = set(results) & set(base["files"])
    new, old = figures(results, common), figures(base["files"], common)
    fell = False
    print("\nagainst the baseline, on the %d files both ran:" % len(common))
    for kind in sorted(new):
        n, o = new[kind], old[kind]
        rn, ro = rate(n["matched"], n["words"]), rate(o["matched"], o["words"])
        low = rn < ro - tolerance
        fell |= low
        print("%-5s recall %.4f (base %.4f, %+.4f)%s" % (kind, rn, ro, rn - ro, "  LOWER" if low else ""))
    changed = sorted(n for n in common if results[n].get("output") != base["files"][n].get("output"))
    print("\n%d files whose output changed:" % len(changed))
    for n in changed:
        a, b = results[n], base["files"][n]

        def one(r):
            if r.get("failure") or r.get("error"):
                return "fails (%s)" % (r.get("failure") or r.get("error"))[:80]
            return "%.4f" % rate(*r[r["reference"]]) if r.get("reference") else "no ref"
        print("  %s: %s -> %s" % (n, one(b), one(a)))
    newly = [n for n in common if (results[n].get("failure") or results[n].get("error"))
             and not (base["files"][n].get("failure") or base["files"][n].get("error"))]
    for n in sorted(newly):
        print("  fails now, did not before: %s" % n)
    return fell or bool(newly)


def main():
    if len(sys.argv) == 6 and sys.argv[1] in ("--refs", "--ours"):
        (child_refs if sys.argv[1] == "--refs" else child_ours)(*sys.argv[2:])
        return 0
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--corpus", default="/work/officereal")
    ap.add_argument("--only", help="kinds to measure, comma-separated (pptx,ppt,...)")
    ap.add_argument("--json", help="write every file's figures here (the input of --baseline)")
    ap.add_argument("--baseline", help="a --json output of another build to compare with")
    ap.add_argument("--tolerance", type=float, default=0.001)
    ap.add_argument("--verbose", action="store_true", help="list refusals, failures and the lowest recalls")
    args = ap.parse_args()
    corpus = os.path.abspath(args.corpus)
    started = time.time()
    results = measure_all(corpus, set(args.only.split(",")) if args.only else None)
    print(table(figures(results)))
    print("%d files in %.0f s" % (len(results), time.time() - started))
    if args.verbose:
        low = []
        for n, r in sorted(results.items()):
            if r.get("failure") or r.get("error"):
                print("  %s: %s" % (n, r.get("failure") or r.get("error")))
            elif r.get("reference"):
                low.append((rate(*r[r["reference"]]), r[r["reference"]][1], n))
        print("lowest recalls:")
        for rec, total, n in sorted(low)[:25]:
            print("  %.3f of %5d  %s" % (rec, total, n))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"files": results}, f, indent=0)
    if args.baseline:
        with open(args.baseline) as f:
            base = json.load(f)
        return 1 if against_baseline(results, base, args.tolerance) else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())

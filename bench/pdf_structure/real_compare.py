"""Compares our PDF Markdown with two page-text references, pdftotext (poppler) and pymupdf, on real
PDFs (gathered by gather_real.py), per producer family, so that a change to the PDF reader can be
shown to lower neither figure on any family.

Per file, words are compared as measure.py compares them (NFKC, hyphens joined, Markdown escapes,
emphasis and punctuation ignored, lower case); link targets and picture references are taken out of
our Markdown first. Chinese and Japanese put no space between words, so each of their characters
counts as a word: where a line breaks among them does not then change the words. Against each reference R (its word list) and ours O:
  recall  the words of R found in O, counted with multiplicity (sum of min(count in O, count in R)
          over the words, divided by the length of R)
  order   of the 5-grams (five consecutive words) that occur exactly once in R and whose five words
          all occur somewhere in O, the share that O also has as five consecutive words: a word
          missing from O does not count against order, only words found out of sequence do
A table read row by row where a reference reads it column by column (or the reverse) scores low on
order while losing nothing, so order is for comparing two builds, not for judging one alone.
The reference a file is judged against is the better of the two for it: the one ours has the higher
recall of (pdftotext on a tie). Files where neither reference finds 20 words (scans, empty or
unreadable files) are counted as without reference ("no ref") and left out of the figures; `errors`
counts the files the references read and ours refused, `failed` our crashes and time-outs. A family's recall
and order sum the counts over its files (large files weigh more); `mean` is the mean per file.

The producer family comes from the document information's /Producer (and /Creator where the
producer names only a library), matched by the FAMILIES table. With --group-by-feature the files are
grouped instead by what of their text needs more than a simple font's encoding to read: /ActualText
spans in a content stream, Type3 fonts, composite (Type0) fonts by CMap (Identity-H, Identity-V, a
predefined CMap, an embedded one) and whether they lack /ToUnicode; a file counts in every group it
belongs to, and one with none of them in "plain". The features are read with pymupdf once and
kept with the references.

Each file runs in a child interpreter with a time limit, so a crash or a hang is counted, not fatal.
The references do not depend on our build and are kept in <corpus>/.refs.

Usage: PYTHONPATH=<build>/python /work/main/.venv/bin/python bench/pdf_structure/real_compare.py
       [--corpus /work/pdfreal] [--json OUT] [--baseline BASE.json] [--tolerance 0.001] [--verbose]
       [--group-by-feature] [--jobs 4]
With --baseline it prints, per family, both builds' figures on the files both measured and exits 1
when either figure of any family is lower by more than the tolerance.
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
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import words  # noqa: E402

TIMEOUT = 300
MIN_REFERENCE_WORDS = 20
GRAM = 5

# (family, pattern over "producer | creator"), first match wins.
FAMILIES = [
    ("pdfTeX", r"pdftex"),
    ("LuaTeX", r"luatex"),
    ("XeTeX/dvipdfmx", r"xetex|xdvipdfmx|dvipdfm"),
    ("Ghostscript", r"ghostscript|gpl ghostscript|aladdin"),
    ("LibreOffice", r"libreoffice|openoffice|staroffice"),
    ("Microsoft Office", r"microsoft|word|excel|powerpoint"),
    ("Acrobat/Adobe", r"acrobat|distiller|adobe pdf library|adobe indesign|adobe illustrator|pdfmaker"),
    ("macOS Quartz", r"quartz|mac os x|macos"),
    ("Chromium/Skia", r"skia|chrom"),
    ("Cairo", r"cairo"),
    ("ReportLab", r"reportlab"),
    ("Apache FOP", r"\bfop\b|apache fop"),
    ("iText", r"itext"),
    ("groff", r"groff|gropdf"),
    ("qpdf/pikepdf", r"qpdf|pikepdf"),
    ("pypdf", r"pypdf"),
    ("Tesseract/OCRmyPDF", r"tesseract|ocrmypdf|img2pdf"),
    ("wkhtmltopdf/Qt", r"wkhtmltopdf|\bqt\b"),
    ("WeasyPrint", r"weasyprint"),
]


def family(producer, creator):
    text = ("%s | %s" % (producer or "", creator or "")).lower()
    for name, pattern in FAMILIES:
        if re.search(pattern, text):
            return name
    return "other" if text.strip(" |") else "none"


def file_features(doc):
    """The feature groups of an open pymupdf document (see the module's note)."""
    found = set()
    seen = set()
    for i in range(min(len(doc), 400)):
        try:
            fonts = doc.get_page_fonts(i)
        except Exception:
            continue
        for xref, _, kind, _, _, encoding, *_ in fonts:
            if xref in seen:
                continue
            seen.add(xref)
            if kind == "Type3":
                found.add("Type3")
            elif kind == "Type0":
                cmap = encoding if encoding in ("Identity-H", "Identity-V") else "embedded CMap" if not encoding \
                    else "predefined CMap"
                try:
                    has_map = doc.xref_get_key(xref, "ToUnicode")[0] != "null"
                except Exception:
                    has_map = False
                found.add("Type0 %s%s" % (cmap, "" if has_map else " no ToUnicode"))
    for x in range(1, min(doc.xref_length(), 200000)):
        try:
            if doc.xref_is_stream(x) and b"/ActualText" in (doc.xref_stream(x) or b""):
                found.add("ActualText")
                break
        except Exception:
            pass
    return sorted(found) or ["plain"]


UNSPACED = re.compile("([\u3040-\u30ff\u3100-\u312f\u31f0-\u31ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff"
                      "\uff66-\uff9f\U00020000-\U0003ffff])")


def unspaced_apart(ws):
    """The words with each Han or kana character made a word of its own."""
    out = []
    for w in ws:
        if UNSPACED.search(w):
            out.extend(p for p in UNSPACED.split(w) if p)
        else:
            out.append(w)
    return out


def ours_words(md):
    md = re.sub(r"!\[[^\]]*\]\([^)]*\)", " ", md)  # picture references
    md = re.sub(r"\[([^\]]*)\]\([^)\s]*\)", r"\1", md)  # link targets
    return unspaced_apart(words(md))


def grams(ws):
    return [tuple(ws[i:i + GRAM]) for i in range(len(ws) - GRAM + 1)]


def compare(ours, ref):
    """(matched words, reference words, 5-grams in order, 5-grams considered)."""
    co, cr = Counter(ours), Counter(ref)
    matched = sum(min(n, co[w]) for w, n in cr.items())
    have = set(co)
    ref_grams = Counter(grams(ref))
    ours_grams = set(grams(ours))
    considered = [g for g, n in ref_grams.items() if n == 1 and all(w in have for w in g)]
    in_order = sum(g in ours_grams for g in considered)
    return matched, len(ref), in_order, len(considered)


def child_refs(path, cache):
    """Writes the two references' words and the file's producer to `cache`."""
    try:
        import pymupdf
    except ImportError:
        import fitz as pymupdf
    out = {"producer": "", "creator": "", "pages": 0, "pdftotext": "", "pymupdf": "", "features": []}
    try:
        r = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, timeout=TIMEOUT)
        out["pdftotext"] = " ".join(words(r.stdout.decode("utf-8", "replace")))
    except subprocess.TimeoutExpired:
        pass
    try:
        with pymupdf.open(path) as doc:
            meta = doc.metadata or {}
            out["producer"], out["creator"], out["pages"] = meta.get("producer", ""), meta.get("creator", ""), len(doc)
            out["pymupdf"] = " ".join(words("\n".join(page.get_text() for page in doc)))
            out["features"] = file_features(doc)
    except Exception as e:  # an unreadable file has no pymupdf reference
        out["pymupdf_error"] = str(e)[:200]
    with gzip.open(cache, "wt", encoding="utf-8") as f:
        json.dump(out, f)


def child_features(path, cache):
    """Adds the file's features to a cache written before they were kept."""
    try:
        import pymupdf
    except ImportError:
        import fitz as pymupdf
    with gzip.open(cache, "rt", encoding="utf-8") as f:
        refs = json.load(f)
    try:
        with pymupdf.open(path) as doc:
            refs["features"] = file_features(doc)
    except Exception:
        refs["features"] = ["unreadable"]
    with gzip.open(cache, "wt", encoding="utf-8") as f:
        json.dump(refs, f)


def child_ours(path, cache):
    """Prints this file's figures as JSON."""
    from py_brevora import _native

    with gzip.open(cache, "rt", encoding="utf-8") as f:
        refs = json.load(f)
    result = {"family": family(refs["producer"], refs["creator"]), "producer": refs["producer"], "pages": refs["pages"],
              "features": refs.get("features")}
    t = time.perf_counter()
    try:
        ours = ours_words(_native.pdf_to_markdown(path))
    except Exception as e:  # our failure on a file the references read is a finding
        result["error"] = "%s: %s" % (type(e).__name__, str(e)[:200])
        ours = []
    result["seconds"] = round(time.perf_counter() - t, 3)
    best = None
    for name in ("pdftotext", "pymupdf"):
        ref = unspaced_apart(refs[name].split())
        if len(ref) < MIN_REFERENCE_WORDS:
            continue
        figures = compare(ours, ref)
        result[name] = figures
        if best is None or figures[0] * result[best][1] > result[best][0] * figures[1]:
            best = name
    result["reference"] = best
    if "pdftotext" in result and "pymupdf" in result:
        pt, mu = unspaced_apart(refs["pdftotext"].split()), unspaced_apart(refs["pymupdf"].split())
        result["cross"] = [compare(mu, pt)[:2], compare(pt, mu)[:2]]
    print(json.dumps(result))


def run_child(mode, *args, script=__file__):
    """Runs one file in a child interpreter of `script`: (output, failure or None)."""
    try:
        r = subprocess.run([sys.executable, os.path.abspath(script), mode, *args], capture_output=True,
                           text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return "", "timeout"
    if r.returncode < 0:
        return "", "crash (signal %d)" % -r.returncode
    if r.returncode:
        return "", "exit %d: %s" % (r.returncode, r.stderr.strip()[-200:])
    return r.stdout, None


def has_features(cache):
    with gzip.open(cache, "rt", encoding="utf-8") as f:
        return "features" in json.load(f)


def measure_all(corpus, jobs, features=False):
    files_dir = os.path.join(corpus, "files")
    refs_dir = os.path.join(corpus, ".refs")
    os.makedirs(refs_dir, exist_ok=True)
    names = sorted(f for f in os.listdir(files_dir) if f.lower().endswith(".pdf"))

    def cache_of(name):
        with open(os.path.join(files_dir, name), "rb") as f:
            return os.path.join(refs_dir, hashlib.sha1(f.read()).hexdigest() + ".json.gz")

    caches = {n: cache_of(n) for n in names}
    missing = [n for n in names if not os.path.exists(caches[n])]
    with ThreadPoolExecutor(jobs) as pool:
        for n, (_, fail) in zip(missing, pool.map(
                lambda n: run_child("--refs", os.path.join(files_dir, n), caches[n]), missing)):
            if fail:
                print("  references of %s: %s" % (n, fail), file=sys.stderr)
    if features:
        old = [n for n in names if os.path.exists(caches[n]) and not has_features(caches[n])]
        with ThreadPoolExecutor(jobs) as pool:
            for n, (_, fail) in zip(old, pool.map(
                    lambda n: run_child("--features", os.path.join(files_dir, n), caches[n]), old)):
                if fail:
                    print("  features of %s: %s" % (n, fail), file=sys.stderr)
    results = {}
    with ThreadPoolExecutor(jobs) as pool:
        todo = [n for n in names if os.path.exists(caches[n])]
        for n, (out, fail) in zip(todo, pool.map(
                lambda n: run_child("--ours", os.path.join(files_dir, n), caches[n]), todo)):
            if fail:
                with gzip.open(caches[n], "rt", encoding="utf-8") as f:
                    refs = json.load(f)
                results[n] = {"family": family(refs["producer"], refs["creator"]), "producer": refs["producer"],
                              "failure": fail, "reference": None, "features": refs.get("features")}
            else:
                results[n] = json.loads(out)
    return results


def groups_of(r, by_feature):
    return (r.get("features") or ["unknown"]) if by_feature else [r["family"]]


def figures(results, names=None, by_feature=False):
    """{group: counts} over the files given (all by default), a group being a family or a feature."""
    fam = defaultdict(lambda: defaultdict(float))
    for name, r in results.items():
        if names is not None and name not in names:
            continue
        for group in groups_of(r, by_feature):
            add_file(fam[group], r)
    return fam


def add_file(g, r):
    """Adds one file's figures to its group's counts."""
    g["files"] += 1
    if r.get("failure"):
        g["failures"] += 1
        return
    if not r["reference"]:
        g["no_reference"] += 1
        return
    if r.get("error"):
        g["errors"] += 1
    matched, total, in_order, considered = r[r["reference"]]
    g["measured"] += 1
    g["matched"] += matched
    g["words"] += total
    g["in_order"] += in_order
    g["grams"] += considered
    g["recall_sum"] += matched / total
    g["seconds"] += r.get("seconds", 0)
    if r.get("cross"):
        # Each reference judged by the other, beside ours judged by the same one, on the files both read.
        ours_pt, ours_mu = r["pdftotext"], r["pymupdf"]
        mu_pt, pt_mu = r["cross"]
        for key, (matched, total) in (("ours/pt", ours_pt[:2]), ("mu/pt", mu_pt), ("ours/mu", ours_mu[:2]),
                                      ("pt/mu", pt_mu)):
            g[key + " matched"] += matched
            g[key + " words"] += total


def rate(a, b):
    return a / b if b else float("nan")


def cross_table(fam):
    """Per group, our recall and each reference's judged by the same reference (pt: pdftotext, mu: pymupdf)."""
    head = "%-34s %8s %8s %8s %8s" % ("feature (files both read)", "ours/pt", "mu/pt", "ours/mu", "pt/mu")
    out = [head, "-" * len(head)]
    for name in sorted(fam, key=lambda k: -fam[k]["files"]):
        g = fam[name]
        out.append("%-34s %8.4f %8.4f %8.4f %8.4f" % (name, *(rate(g[k + " matched"], g[k + " words"]) for k in (
            "ours/pt", "mu/pt", "ours/mu", "pt/mu"))))
    return "\n".join(out)


def table(fam, group="family"):
    head = "%-34s %5s %8s %6s %7s %7s %7s %6s %6s %7s" % (group, "files", "measured", "no ref", "recall", "mean",
                                                          "order", "errors", "failed", "ours s")
    out = [head, "-" * len(head)]
    for name in sorted(fam, key=lambda k: -fam[k]["files"]):
        g = fam[name]
        out.append("%-34s %5d %8d %6d %7.4f %7.4f %7.4f %6d %6d %7.1f" % (
            name, g["files"], g["measured"], g["no_reference"], rate(g["matched"], g["words"]), rate(g["recall_sum"], g["measured"]),
            rate(g["in_order"], g["grams"]), g["errors"], g["failures"], g["seconds"]))
    return "\n".join(out)


def against_baseline(results, base, tolerance, verbose, by_feature=False):
    """Prints both builds per family (and per feature) on the files both measured; True when a figure fell."""
    common = {n for n, r in results.items() if r.get("reference")} & \
             {n for n, r in base["files"].items() if r.get("reference")}
    # A file's features do not depend on the build: the baseline's are taken from this run.
    old_files = {n: dict(r, features=results[n].get("features")) if n in results else r
                 for n, r in base["files"].items()}
    fell = False
    print("\nagainst the baseline, on the %d files both measured:" % len(common))
    for grouping in (False, True) if by_feature else (False,):
        new, old = figures(results, common, grouping), figures(old_files, common, grouping)
        print("%-34s %5s %9s %9s %8s %9s %9s %8s" % ("feature" if grouping else "family", "files", "recall", "base",
                                                     "delta", "order", "base", "delta"))
        for name in sorted(new, key=lambda k: -new[k]["files"]):
            n, o = new[name], old[name]
            r_new, r_old = rate(n["matched"], n["words"]), rate(o["matched"], o["words"])
            o_new, o_old = rate(n["in_order"], n["grams"]), rate(o["in_order"], o["grams"])
            low = r_new < r_old - tolerance or o_new < o_old - tolerance
            fell |= low
            print("%-34s %5d %9.4f %9.4f %+8.4f %9.4f %9.4f %+8.4f%s" % (
                name, n["files"], r_new, r_old, r_new - r_old, o_new, o_old, o_new - o_old, "  LOWER" if low else ""))
    newly = sorted(n for n in results if results[n].get("failure") or results[n].get("error")
                   if n in base["files"] and not (base["files"][n].get("failure") or base["files"][n].get("error")))
    for n in newly:
        print("  fails now, did not before: %s: %s" % (n, results[n].get("failure") or results[n].get("error")))
    if verbose:
        changes = []
        for n in common:
            a, b = results[n], base["files"][n]
            ra, rb = a[a["reference"]], b[b["reference"]]
            changes.append((rate(ra[0], ra[1]) - rate(rb[0], rb[1]), rate(ra[2], ra[3]) - rate(rb[2], rb[3]),
                            a["family"], n))
        for label, key in (("recall", lambda c: c[0]), ("order", lambda c: c[1])):
            print("\nlargest per-file falls of %s (recall, order, family, file):" % label)
            for c in sorted(changes, key=key)[:15]:
                if key(c) < 0:
                    print("  %+.4f %+.4f %s %s" % c)
    return fell or bool(newly)


def main():
    children = {"--refs": child_refs, "--ours": child_ours, "--features": child_features}
    if len(sys.argv) == 4 and sys.argv[1] in children:
        children[sys.argv[1]](sys.argv[2], sys.argv[3])
        return 0
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--corpus", default="/work/pdfreal")
    ap.add_argument("--json", help="write every file's figures here (the input of --baseline)")
    ap.add_argument("--baseline", help="a --json output of another build to compare with")
    ap.add_argument("--tolerance", type=float, default=0.001)
    ap.add_argument("--verbose", action="store_true", help="list failures, files without reference, falls")
    ap.add_argument("--group-by-feature", action="store_true",
                    help="also group the files by font kinds and /ActualText, with each reference judged by the other")
    ap.add_argument("--jobs", type=int, default=4, help="files measured at once")
    args = ap.parse_args()
    started = time.time()
    results = measure_all(args.corpus, args.jobs, args.group_by_feature)
    print(table(figures(results)))
    if args.group_by_feature:
        print()
        print(table(figures(results, by_feature=True), "feature"))
        print()
        print(cross_table(figures(results, by_feature=True)))
    print("%d files in %.0f s" % (len(results), time.time() - started))
    if args.verbose:
        for n, r in sorted(results.items()):
            if r.get("failure") or r.get("error"):
                print("  %s [%s]: %s" % (n, r["family"], r.get("failure") or r.get("error")))
            elif not r.get("reference"):
                print("  %s [%s]: no reference text" % (n, r["family"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"files": results}, f, indent=0)
    if args.baseline:
        with open(args.baseline) as f:
            base = json.load(f)
        return 1 if against_baseline(results, base, args.tolerance, args.verbose, args.group_by_feature) else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())

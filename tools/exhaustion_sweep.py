#!/usr/bin/env python3
"""Memory-exhaustion sweep: calls under an address-space limit, several threads at once.

Every run is a child interpreter that builds its documents, starts its threads, sets RLIMIT_AS to
the limit and lets the threads call the same route together. A run passes when the child exits
normally and every call either returned or raised MemoryError. Reported per route and limit:
aborts (the child died: a signal, or an exit code other than 0) and calls that raised anything
else (an exhausted call reported as a parse error, a skipped part, "Malloc failure"...).

    PYTHONPATH=build-dev/python python3 tools/exhaustion_sweep.py                 # the full sweep
    PYTHONPATH=build-dev/python python3 tools/exhaustion_sweep.py --runs 5 --only md,csv
    PYTHONPATH=build-dev/python python3 tools/exhaustion_sweep.py --list

Not part of the test suite: the full sweep runs for a long time. tests/test_exhaustion_threads.py
runs a small slice of it.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import textwrap

from py_brevora import _native  # the module's format table names the modes

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(os.path.dirname(HERE), "tests")

# Each entry: an extension -> the code that defines `data` and `name` in the child, before the
# limit is set. n(count) scales a repeat count by the run's --scale.
BUILDERS = {
    "md": 'data = b"# Head\\n\\nSome paragraph text that goes on for a while.\\n\\n- item one\\n- item two\\n\\n" * n(120_000); name = "x.md"',
    "txt": 'data = b"A line of plain prose that ends here.\\n\\nAnother paragraph of words.\\n\\n" * n(150_000); name = "x.txt"',
    "html": 'data = b"<h2>Head</h2><p>Some words about <b>cats</b> and dogs.</p><ul><li>one</li></ul>\\n" * n(120_000); name = "x.html"',
    "csv": 'data = b"name,age,city,note\\n" + b"Alice,30,Paris,some note text here\\n" * n(400_000); name = "x.csv"',
    "tsv": 'data = b"name\\tage\\tcity\\tnote\\n" + b"Alice\\t30\\tParis\\tsome note text here\\n" * n(400_000); name = "x.tsv"',
    "json": 'import json as _j; data = _j.dumps([{"id": i, "name": "item %d" % i, "tags": ["a", "b"], "nested": {"k": "v"}} for i in range(n(150_000))]).encode(); name = "x.json"',
    "jsonl": 'import json as _j; data = b"\\n".join(_j.dumps({"id": i, "text": "line %d of the file" % i}).encode() for i in range(n(250_000))); name = "x.jsonl"',
    "rtf": 'data = b"{\\\\rtf1\\\\ansi " + b"{\\\\b Bold} words in a paragraph of the file.\\\\par\\n" * n(200_000) + b"}"; name = "x.rtf"',
    "eml": 'data = b"From: a@b.c\\r\\nTo: d@e.f\\r\\nSubject: big\\r\\nContent-Type: text/plain; charset=utf-8\\r\\n\\r\\n" + b"Words of the message body go here.\\r\\n\\r\\n" * n(200_000); name = "x.eml"',
    "ipynb": 'import json as _j; data = _j.dumps({"nbformat": 4, "nbformat_minor": 5, "metadata": {}, "cells": [{"cell_type": "markdown", "metadata": {}, "source": ["# Title %d\\n" % i, "Some text of the cell.\\n"]} for i in range(n(60_000))]}).encode(); name = "x.ipynb"',
    "docx": 'from support.docx_package import make_docx, para; data = make_docx("".join(para("Paragraph %d of the document, with words." % i) for i in range(n(150_000)))); name = "x.docx"',
    "odt": textwrap.dedent('''\
        import io, zipfile
        _ns = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
        _body = "".join('<text:h text:outline-level="1">Head %d</text:h><text:p>Paragraph %d of the document, with words.</text:p>' % (i, i) for i in range(n(100_000)))
        _buf = io.BytesIO()
        with zipfile.ZipFile(_buf, "w", zipfile.ZIP_DEFLATED) as _z:
            _z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
            _z.writestr("content.xml", '<?xml version="1.0"?><office:document-content %s><office:body><office:text>%s</office:text></office:body></office:document-content>' % (_ns, _body))
        data = _buf.getvalue(); name = "x.odt"'''),
    "xlsx": 'from support.xlsx_package import xlsx, grid_xml; data = xlsx([("Small", grid_xml([["a", 1]])), ("Big", grid_xml([["name %d" % i, i, "city", i * 2.5] for i in range(n(120_000))]))]); name = "x.xlsx"',
    "ods": textwrap.dedent('''\
        from support.xlsx_package import ods
        _rows = "".join('<table:table-row><table:table-cell office:value-type="string"><text:p>name %d</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="%d"><text:p>%d</text:p></table:table-cell></table:table-row>' % (i, i, i) for i in range(n(120_000)))
        data = ods('<table:table table:name="Small"><table:table-row><table:table-cell office:value-type="string"><text:p>a</text:p></table:table-cell></table:table-row></table:table><table:table table:name="Big">%s</table:table>' % _rows); name = "x.ods"'''),
    "pptx": 'from support.pptx_package import make_pptx, slide, title, shape; data = make_pptx([slide(title("Slide %d" % i), shape("Point one of slide %d, with words." % i, "Point two of the slide.")) for i in range(n(6_000))]); name = "x.pptx"',
    "epub": 'from support.epub_builder import book, chapter; data = book(chapters=[("c%d.xhtml" % k, chapter("".join("<h2>Part %d</h2><p>Words of paragraph %d in the chapter.</p>" % (i, i) for i in range(n(20_000))))) for k in range(6)]); name = "x.epub"',
    "pdf": 'from support.pdf_writer import text_pdf, lines; data = text_pdf([lines(["Line %d of page %d with some words" % (i, p) for i in range(45)]) for p in range(n(1500))]); name = "x.pdf"',
}

# Every document mode; "structural" is "default" under another name.
MODES = [m for m in next(f["modes"] for f in _native.__formats__ if f["name"] == "txt") if m != "structural"]
CSV_MODES = ["row", "sliding_window"]
SHEET_MODES = ["default", "sliding_window", "row"]

CHILD = """
import os, resource, sys, threading
sys.path.insert(0, {tests!r})
import py_brevora
n = lambda count: max(1, int(count * {scale}))
{setup}
calls = {calls}
threads_n = {threads}
go = threading.Event()
outcomes = []
lock = threading.Lock()

def skipped_parts(r):
    # A result that names parts it left out (sheets) is not a whole document.
    if isinstance(r, tuple):
        r = r[0]
    if isinstance(r, dict):
        r = r.get("chunks", [])
    if isinstance(r, list):
        for c in r:
            if isinstance(c, dict) and (c.get("metadata") or {{}}).get("skipped_sheets"):
                return c["metadata"]["skipped_sheets"]
    return None

def work(label, call):
    go.wait()
    try:
        r = call()
        if hasattr(r, "__next__"):
            r = list(r)
        skipped = skipped_parts(r)
        r = None
        res = "ok" if not skipped else "partial: skipped %r" % (skipped,)
    except MemoryError:
        res = "MemoryError"
    except BaseException as e:
        res = "%s: %s" % (type(e).__name__, str(e)[:200])
    with lock:
        outcomes.append((label, res))

limit = {limit_mb} * 2**20
if {relative}:  # the limit is headroom above what the child holds now
    with open("/proc/self/statm") as f:
        limit += int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
# Started under the limit with small stacks, so that their stacks and the allocator's per-thread
# heaps come out of the same address space as the calls' memory.
threading.stack_size(1 << 20)
threads = []
for i in range(threads_n):
    label, call = calls[i % len(calls)]
    t = threading.Thread(target=work, args=(label, call))
    try:
        t.start()
    except RuntimeError:  # no room for another thread: the run goes on with fewer
        outcomes.append((label, "not started"))
        continue
    threads.append(t)
go.set()
for t in threads:
    t.join()
print("OUTCOMES", repr(outcomes), flush=True)
"""


def routes(ext):
    """(label, call source) of every route a document of `ext` takes."""
    out = []
    args = "3, 1, 3, 15"
    if ext in ("csv", "tsv"):
        modes = CSV_MODES
    elif ext in ("xlsx", "ods"):
        modes = SHEET_MODES
    else:
        modes = MODES
    for m in modes:
        out.append((f"bytes {m}", f"lambda: py_brevora.get_chunks_from_bytes(data, name, {m!r}, {args})"))
    out.append(("markdown", "lambda: py_brevora.get_markdown_from_bytes(data, name)"))
    if ext not in ("csv", "tsv", "json", "jsonl", "txt", "md", "rtf"):
        out.append(("bytes with images", f"lambda: py_brevora.get_chunks_with_images_from_bytes(data, name, 'default', {args})"))
    return out


def child_code(ext, label, call, limit_mb, threads, relative=False, scale=1.0):
    return textwrap.dedent(CHILD).format(tests=TESTS, setup=BUILDERS[ext], calls=f"[({label!r}, {call})]",
                                         threads=threads, limit_mb=limit_mb, relative=relative, scale=scale)


def run_once(ext, label, call, limit_mb, threads, timeout, relative=False, scale=1.0):
    """("exit" or "abort rc=N" or "timeout", [(label, outcome)], the end of stderr when it failed)."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    code = child_code(ext, label, call, limit_mb, threads, relative, scale)
    try:
        # Not started in the source tree, whose package directory would hide the built one.
        child = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout,
                               env=env, cwd=tempfile.gettempdir())
    except subprocess.TimeoutExpired:
        return "timeout", [], ""
    outcomes = []
    for line in child.stdout.splitlines():
        if line.startswith("OUTCOMES "):
            outcomes = eval(line[len("OUTCOMES "):])  # our own repr of a list of string pairs
    if child.returncode != 0 or not outcomes:  # died: a signal, or the C library's own exit (127)
        return f"abort rc={child.returncode}", outcomes, child.stderr[-600:]
    return "exit", outcomes, ""


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=50, help="runs per route and limit (default 50)")
    ap.add_argument("--limits", default="300,400,800", help="address-space limits in MB (default 300,400,800)")
    ap.add_argument("--relative", action="store_true", help="limits are headroom above the child's size")
    ap.add_argument("--scale", type=float, default=1.0, help="document size factor (default 1)")
    ap.add_argument("--threads", type=int, default=4, help="threads calling at once (default 4)")
    ap.add_argument("--only", default="", help="comma-separated extensions (default: all)")
    ap.add_argument("--routes", default="", help="substring a route's label must contain")
    ap.add_argument("--jobs", type=int, default=3, help="child processes at once (default 3)")
    ap.add_argument("--timeout", type=int, default=300)
    ap.add_argument("--list", action="store_true")
    a = ap.parse_args()
    exts = [e for e in a.only.split(",") if e] or list(BUILDERS)
    limits = [int(x) for x in a.limits.split(",")]
    plan = [(ext, label, call) for ext in exts for label, call in routes(ext) if a.routes in label]
    if a.list:
        for ext, label, _ in plan:
            print(ext, label)
        return 0
    jobs = [(ext, label, call, lim) for ext, label, call in plan for lim in limits for _ in range(a.runs)]
    tally = collections.defaultdict(collections.Counter)
    samples = {}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        futs = {pool.submit(run_once, ext, label, call, lim, a.threads, a.timeout, a.relative, a.scale): (ext, label, lim)
                for ext, label, call, lim in jobs}
        for n, fut in enumerate(concurrent.futures.as_completed(futs), 1):
            key = futs[fut]
            status, outcomes, err = fut.result()
            t = tally[key]
            t["runs"] += 1
            if status != "exit":
                t[status.split(" ")[0] + "s"] += 1  # aborts, timeouts
                samples.setdefault((key, status), err)
            for _, res in outcomes:
                if res == "ok":
                    t["ok"] += 1
                elif res == "MemoryError":
                    t["MemoryError"] += 1
                elif res == "not started":
                    t["not started"] += 1
                else:  # another exception, or a result with parts left out
                    t["other"] += 1
                    samples.setdefault((key, res), "")
            if n % 50 == 0:
                print(f"... {n}/{len(jobs)} runs", file=sys.stderr, flush=True)
    print(f"{'route':40} {'MB':>5} {'runs':>5} {'aborts':>6} {'ok':>5} {'MemErr':>6} {'other':>5}")
    totals = collections.Counter()
    for (ext, label, lim), t in sorted(tally.items()):
        print(f"{ext + ' ' + label:40} {lim:>5} {t['runs']:>5} {t['aborts']:>6} {t['ok']:>5} {t['MemoryError']:>6} {t['other']:>5}"
              + "".join(f" {k}={t[k]}" for k in ("timeouts", "not started") if t[k]))
        totals.update(t)
    print(f"total: runs={totals['runs']} aborts={totals['aborts']} "
          f"timeouts={totals['timeouts']} calls ok={totals['ok']} "
          f"MemoryError={totals['MemoryError']} other={totals['other']}")
    for ((ext, label, lim), what), err in sorted(samples.items()):
        print(f"\n[{ext} {label} @ {lim} MB] {what}\n{err}".rstrip())
    return 1 if totals["aborts"] or totals["other"] or totals["timeouts"] else 0


if __name__ == "__main__":
    sys.exit(main())

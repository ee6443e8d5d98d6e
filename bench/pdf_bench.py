"""PDF figures: pages per second of chunk_pdf, chunk_pdf_structural and pdf_to_markdown over
generated text PDFs of 10, 100 and 1,000 pages, growth, thread scaling, peak memory, and a
hostile page (100,000 glyphs, 10,000 links, 5,000 font sizes) against an ordinary page of as many
glyphs. The PDFs are generated once into bench/corpus (not committed)."""

import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from support import pdf_writer as w  # noqa: E402
from common import best_of, record  # noqa: E402

CORPUS_DIR = os.path.join(HERE, "corpus")
WORDS = ("river sample water oxygen station survey harbour nitrate season measure field office "
         "report method upstream middle downstream bridge current rain").split()


def page_content(n):
    items = [("Section %d of the report" % n, "F2", 16)]
    for i in range(40):
        words = [WORDS[(n * 7 + i * 3 + k) % len(WORDS)] for k in range(12)]
        items.append(" ".join(words).capitalize() + ".")
    return w.lines(items, top=760, lead=13, size=10)


def ensure(path, make):
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(make())
    return path


def text_pdf(pages):
    return ensure(os.path.join(CORPUS_DIR, "text_%d_pages.pdf" % pages),
                  lambda: w.text_pdf([page_content(i) for i in range(pages)]))


def hostile_pdf(glyphs=100_000, links=10_000, sizes=5_000):
    def make():
        # One glyph per Tj, each at its own size and place; links spread over the page.
        parts = ["BT"]
        for i in range(glyphs):
            size = 4 + (i % sizes) * 0.01
            parts.append("/F1 %.2f Tf 1 0 0 1 %d %d Tm (a) Tj" % (size, 20 + (i % 500), 20 + (i // 500) % 750))
        parts.append("ET")
        annots = " ".join("<< /Subtype /Link /Rect [%d %d %d %d] /A << /URI (http://x/%d) >> >>"
                          % (i % 590, (i * 7) % 780, i % 590 + 20, (i * 7) % 780 + 10, i) for i in range(links))
        pdf = w.text_pdf(["\n".join(parts)])
        return pdf.replace(b"/Contents", b"/Annots [" + annots.encode() + b"] /Contents", 1)
    return ensure(os.path.join(CORPUS_DIR, "hostile_page.pdf"), make)


def ordinary_pdf(glyphs=100_000):
    def make():
        # The same drawing operators as the hostile page, one size, glyphs on a regular grid.
        parts = ["BT"]
        for i in range(glyphs):
            parts.append("/F1 4 Tf 1 0 0 1 %d %d Tm (a) Tj" % (20 + (i % 250) * 2, 780 - (i // 250) * 2 % 760))
        parts.append("ET")
        return w.text_pdf(["\n".join(parts)])
    return ensure(os.path.join(CORPUS_DIR, "ordinary_page.pdf"), make)


def peer_rates(paths):
    """pages/s of pymupdf4llm's to_markdown over the same files, in a child process. The peer is
    pip-installed here, for the benchmark only; it is never a dependency of the package."""
    import subprocess

    try:
        subprocess.run([sys.executable, "-c", "import pymupdf4llm"], check=True, capture_output=True)
    except subprocess.CalledProcessError:
        r = subprocess.run([sys.executable, "-m", "pip", "install", "-q", "pymupdf4llm"], capture_output=True)
        if r.returncode != 0:
            return None
    code = (
        "import sys, time, pymupdf4llm\n"
        "for path in sys.argv[1:]:\n"
        "    best = float('inf')\n"
        "    for _ in range(2):\n"
        "        t = time.perf_counter(); pymupdf4llm.to_markdown(path, show_progress=False)\n"
        "        best = min(best, time.perf_counter() - t)\n"
        "    print('seconds', best)\n"
    )
    ordered = sorted(paths)
    r = subprocess.run([sys.executable, "-c", code] + [paths[n] for n in ordered], capture_output=True, text=True)
    if r.returncode != 0:
        return None
    # The peer prints notices of its own; keep only our lines.
    times = [float(line.split()[1]) for line in r.stdout.splitlines() if line.startswith("seconds ")]
    return {n: n / t for n, t in zip(ordered, times)}


def report(peak_rss_ratio):
    import py_brevora as p

    paths = {n: text_pdf(n) for n in (10, 100, 1000)}
    print("[pdf] pages/s")
    for name, fn in (("chunk_pdf", p.chunk_pdf), ("chunk_pdf_structural", p.chunk_pdf_structural),
                     ("pdf_to_markdown", p.pdf_to_markdown)):
        rates = {n: n / best_of(lambda: fn(paths[n]), repeat=2 if n == 1000 else 3) for n in paths}
        print("  %-22s" % name + "  ".join("%5d pages: %8.0f" % (n, r) for n, r in rates.items()))
        if name == "chunk_pdf":
            print("  per-page time, 1000 pages / 100 pages: %.2f" % (rates[100] / rates[1000]))
            record("pdf", "chunk_pdf per-page time, 1000 / 100 pages", rates[100] / rates[1000])

    peer = peer_rates(paths)
    if peer is None:
        print("  pymupdf4llm: not available (pip install failed)")
    else:
        print("  %-22s" % "pymupdf4llm" + "  ".join("%5d pages: %8.0f" % (n, r) for n, r in peer.items()))
        ours = {n: n / best_of(lambda: p.chunk_pdf(paths[n]), repeat=2) for n in paths}
        print("  chunk_pdf / pymupdf4llm pages/s: " + "  ".join("%d pages %.1fx" % (n, ours[n] / peer[n]) for n in ours))
        for n in ours:
            record("pdf", "chunk_pdf pages/s / pymupdf4llm's, %d pages" % n, ours[n] / peer[n])

    big = paths[100]

    def threads(n):
        ts = [threading.Thread(target=p.chunk_pdf, args=(big,)) for _ in range(n)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    t1 = best_of(lambda: threads(1), repeat=3)
    t2 = best_of(lambda: threads(2), repeat=3)
    print("  2 threads speed-up over 1: %.2fx" % (2 * t1 / t2))
    record("pdf", "chunk_pdf 2 threads over 1", 2 * t1 / t2)
    rss = peak_rss_ratio(paths[1000], "py_brevora.chunk_pdf(sys.argv[1])")
    print("  peak RSS / input size (1000 pages): %.2f" % rss)
    record("pdf", "chunk_pdf peak RSS / input, 1000 pages", rss)
    hostile, ordinary = hostile_pdf(), ordinary_pdf()
    th = best_of(lambda: p.chunk_pdf(hostile), repeat=2)
    to = best_of(lambda: p.chunk_pdf(ordinary), repeat=2)
    print("  hostile page / ordinary page of as many glyphs: %.2f (%.0f ms vs %.0f ms)" % (th / to, th * 1e3, to * 1e3))
    record("pdf", "chunk_pdf hostile page time / ordinary page's", th / to)
    stream_report(p, paths, peak_rss_ratio)


def stream_report(p, paths, peak_rss_ratio):
    """stream_pdf_chunks in mode "default": time to the first chunk against the whole drain, the
    drain against chunk_pdf over the same file, and peak memory flat in the page count."""
    print("[pdf] stream_pdf_chunks, mode default")
    for n in (100, 1000):
        first = drain = float("inf")
        for _ in range(3):
            t = time.perf_counter()
            it = p.stream_pdf_chunks(paths[n], "default", 3, 1, 3, 15)
            next(it)
            f = time.perf_counter() - t
            for _ in it:
                pass
            first, drain = min(first, f), min(drain, time.perf_counter() - t)
        whole = best_of(lambda: p.chunk_pdf(paths[n]), repeat=3)
        print("  %5d pages: first chunk %.1f ms (%.2f%% of the drain), drain %.0f ms, chunk_pdf %.0f ms (%.2fx)"
              % (n, first * 1e3, 100 * first / drain, drain * 1e3, whole * 1e3, drain / whole))
        record("pdf", "stream_pdf_chunks first chunk / drain, %d pages" % n, 100 * first / drain, unit="%")
        record("pdf", "stream_pdf_chunks drain / chunk_pdf, %d pages" % n, drain / whole)
    call = "[0 for _ in py_brevora.stream_pdf_chunks(sys.argv[1], 'default', 3, 1, 3, 15)]"
    r100, r1000 = peak_rss_ratio(paths[100], call), peak_rss_ratio(paths[1000], call)
    size = {n: os.path.getsize(paths[n]) for n in (100, 1000)}
    print("  peak RSS / input size: %.2f (1000 pages); peak RSS 1000 pages / 100 pages: %.2f"
          % (r1000, (r1000 * size[1000]) / max(r100 * size[100], 1)))
    record("pdf", "stream_pdf_chunks peak RSS / input, 1000 pages", r1000)
    record("pdf", "stream_pdf_chunks peak RSS, 1000 / 100 pages", (r1000 * size[1000]) / max(r100 * size[100], 1))

"""Throughput, thread scaling, memory and linear-growth figures, all measured in one run.

Usage: PYTHONPATH=build-dev/python python bench/bench.py [--mb 50]
"""

import argparse
import os
import shutil
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
from common import best_of, child_env, peak_rss_ratio, peer, peer_growth, per_byte_growth, record  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS_DIR = os.path.join(HERE, "corpus")


def python_floor(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.decode("utf-8", errors="replace").splitlines()


def report_format(name, path, small_path, chunk_path, chunk_bytes, ext, extra_modes=()):
    import py_brevora

    size_mb = os.path.getsize(path) / 1e6
    with open(path, "rb") as f:
        data = f.read()
    t_path = best_of(lambda: chunk_path(path))
    t_bytes = best_of(lambda: chunk_bytes(data, "x." + ext))
    t_floor = best_of(lambda: python_floor(path))
    print(f"[{name}] input {size_mb:.1f} MB")
    fmt, fname = name.split()
    print(f"  path call    {size_mb / t_path:8.1f} MB/s  ({t_path * 1000:.0f} ms)")
    print(f"  bytes call   {size_mb / t_bytes:8.1f} MB/s  ({t_bytes * 1000:.0f} ms)")
    print(f"  python floor {size_mb / t_floor:8.1f} MB/s  (read+decode+splitlines); ours / floor time = {t_path / t_floor:.2f}")
    record(fmt, f"{fname} time / Python read+decode+splitlines", t_path / t_floor)

    # Throughput of two threads, each chunking the whole input, over that of one thread.
    def threads(n):
        ts = [threading.Thread(target=chunk_path, args=(path,)) for _ in range(n)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    t_one = best_of(lambda: threads(1), repeat=5)
    t_two = best_of(lambda: threads(2), repeat=5)
    print(f"  2 threads speed-up over 1: {2 * t_one / t_two:.2f}x")
    record(fmt, f"{fname} 2 threads over 1", 2 * t_one / t_two)

    small_mb = os.path.getsize(small_path) / 1e6
    t_small = best_of(lambda: chunk_path(small_path), repeat=5)
    print(f"  per-MB time, large / small (10x smaller) input: {(t_path / size_mb) / (t_small / small_mb):.2f}")
    record(fmt, f"{fname} per-MB time, large / 10x smaller input", (t_path / size_mb) / (t_small / small_mb))
    for mode, fn in extra_modes:
        try:
            t = best_of(lambda: fn(path), repeat=2)
        except (RuntimeError, ValueError) as e:
            print(f"  mode {mode:15s} unavailable: {e}")
            continue
        print(f"  mode {mode:15s}{size_mb / t:8.1f} MB/s  ({t / t_path:.2f}x the default time)")
        record(fmt, f"mode {mode} time / {fname}'s", t / t_path)
    rss = peak_rss_ratio(path, f'py_brevora.{chunk_path.__name__}(sys.argv[1])')
    print(f"  peak RSS / input size: {rss:.2f}")
    record(fmt, f"{fname} peak RSS / input size", rss)


MODES = [
    ("section", lambda f, p: f(p, "section", 3, 1, 3, 15)),
    ("semantic", lambda f, p: f(p, "semantic", 3, 1, 3, 15)),
    ("sentence", lambda f, p: f(p, "sentence", 3, 1, 3, 15)),
    ("page_aware", lambda f, p: f(p, "page_aware", 3, 1, 3, 15)),
    ("sliding_window", lambda f, p: f(p, "sliding_window", 3, 1, 3, 15)),
]


def drain(it):
    for _ in it:
        pass


def txt_growth():
    """chunk_txt's CPU per input byte on real text (Debian's documentation) of 29 MB over pieces of
    10 KB taken at eight places of it (the cost per byte differs between documents): a call on a
    large input pays for every page it touches anew."""
    import py_brevora as p
    import real_corpus

    try:
        real = real_corpus.ensure("txt", 29_000_000)
    except (OSError, subprocess.CalledProcessError, RuntimeError) as e:
        print(f"  real text: not fetched ({e})")
        return
    large = os.path.join(CORPUS_DIR, "real_text_29mb.txt")
    if not os.path.exists(large):
        shutil.copyfile(real, large)
    with open(large, "rb") as f:
        data = f.read()
    smalls = []
    for k in range(8):
        path = os.path.join(CORPUS_DIR, f"real_text_10kb_{k}.txt")
        if not os.path.exists(path):
            # Whole lines from about 10 KB at the k-th eighth of the text.
            start = data.find(b"\n", len(data) * k // 8) + 1
            end = data.rfind(b"\n", start, start + 10_000) + 1
            with open(path, "wb") as f:
                f.write(data[start:end])
        smalls.append(path)
    ratio, ns_small, ns_large = per_byte_growth(p.chunk_txt, smalls, large)
    print(f"  chunk_txt CPU per byte on real text: {ns_small:.2f} ns at 10 KB (eight pieces), {ns_large:.2f} ns at "
          f"29 MB (x{ratio:.2f}, +{ns_large - ns_small:.2f} ns per byte)")
    record("txt", "chunk_txt CPU per byte, 29 MB / 10 KB real text", ratio, target="<= 1.3")
    for what, fn in text_splitters():
        peer_growth("txt", what, fn, smalls, large)


def link_table_pages():
    """chunk_html against selectolax (lexbor: parse, then the page's text) on real pages made of link
    tables: Python's index pages (python3.11-doc's genindex-*.html) and Node's single-page API
    (nodejs-doc's all.html); CPU time, the best of interleaved rounds. main() runs it in an
    interpreter of its own: after the large pages' calls before it, the C library's raised mapping
    threshold serves lexbor's 70-odd MB of blocks on all.html from pages already mapped, and its time
    falls by a third (18,000 page faults a call become 2,700) while ours stays."""
    import glob

    import py_brevora as p
    import real_corpus
    from common import small_file_ratio

    lexbor = peer("selectolax.lexbor", "selectolax")
    if not lexbor:
        return
    try:
        python_doc = real_corpus.unpacked_package("python3.11-doc")
        node_doc = real_corpus.unpacked_package("nodejs-doc")
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"  link-table pages: not fetched ({e})")
        return
    groups = [
        ("Python's index pages", sorted(glob.glob(os.path.join(python_doc, "usr/share/doc/python3.11/html/genindex-*.html")))),
        ("Node's single-page API", [os.path.join(node_doc, "usr/share/doc/nodejs/api/all.html")]),
    ]
    for what, pages in groups:
        ratios = []
        for path in pages:
            calls = max(2, min(50, int(2e6 / os.path.getsize(path))))

            def selectolax(path=path):
                with open(path, "rb") as f:
                    lexbor.LexborHTMLParser(f.read()).text()

            speed, _ = small_file_ratio(lambda path=path: p.chunk_html(path), selectolax, calls=calls, rounds=3)
            ratios.append((1 / speed, path))
        worst, worst_path = max(ratios)
        print(f"  {what} ({len(pages)} pages): chunk_html time / selectolax's {min(r for r, _ in ratios):.2f} to "
              f"{worst:.2f} (worst {os.path.basename(worst_path)}, {os.path.getsize(worst_path) / 1e3:.0f} KB)")
        record("html", f"chunk_html time / selectolax parse + text, worst of {what}", worst, target="<= 0.7")


def in_own_interpreter(function):
    """Runs this module's `function` in a fresh interpreter, its output and records going where this
    run's go."""
    sys.stdout.flush()
    subprocess.run([sys.executable, "-c", f"import bench; bench.{function}()"], check=True, cwd=HERE, env=child_env(HERE))


def small_real_text():
    """chunk_txt against chonkie's FastChunker on the texts of 100 KB and more of Python's library
    reference (the reST sources python3.11-doc ships as .txt), each timed as a user calls it on a
    file: best CPU time of a call, the two interleaved."""
    import py_brevora as p
    import real_corpus
    from common import small_file_ratio
    from real_text import read_text

    chonkie = peer("chonkie")
    if chonkie is None:
        return
    try:
        root = real_corpus._unpacked_root()
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"  small real texts: not fetched ({e})")
        return
    library = os.path.join(root, "usr", "share", "doc", "python3.11", "html", "_sources", "library")
    paths = sorted(os.path.join(library, f) for f in os.listdir(library) if f.endswith(".txt")
                   and os.path.getsize(os.path.join(library, f)) >= 100_000) if os.path.isdir(library) else []
    if not paths:
        return
    fast = chonkie.FastChunker(chunk_size=1200)
    print(f"  chunk_txt time / chonkie FastChunker's on Python's library reference ({len(paths)} texts of 100 KB and more):")
    worst = 0.0
    for path in paths:
        ratio, _ = small_file_ratio(lambda: fast.chunk(read_text(path)), lambda: p.chunk_txt(path), 50, 5)
        worst = max(worst, ratio)
        print(f"    {os.path.basename(path):32s} {os.path.getsize(path) / 1e3:5.0f} KB  {ratio:5.2f}")
    record("txt", "chunk_txt time / chonkie FastChunker's, worst real text of 100 KB and more", worst, target="<= 1")


def git_manual_texts():
    """chunk_txt against chonkie's FastChunker on two of git's AsciiDoc texts (git-doc's
    git-bisect.txt, 17 KB, and user-manual.txt, 172 KB), each timed as a user calls it on a file:
    best CPU time of a call, the two interleaved."""
    import py_brevora as p
    import real_corpus
    from common import small_file_ratio
    from real_text import read_text

    chonkie = peer("chonkie")
    if chonkie is None:
        return
    try:
        root = real_corpus.unpacked_package("git-doc")
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"  git's texts: not fetched ({e})")
        return
    fast = chonkie.FastChunker(chunk_size=1200)
    print("  chunk_txt time / chonkie FastChunker's on git's texts:")
    for path in real_corpus.find_files(root, ["git-bisect.txt", "user-manual.txt"]):
        ratio, _ = small_file_ratio(lambda: fast.chunk(read_text(path)), lambda: p.chunk_txt(path), 100, 5)
        name = os.path.basename(path)
        print(f"    {name:32s} {os.path.getsize(path) / 1e3:5.0f} KB  {ratio:5.2f}")
        record("txt", f"chunk_txt time / chonkie FastChunker's, {name}", ratio, target="<= 1")


def text_splitters():
    """(name, function of a path) of the peer splitters that could be had, timed as a user calls them
    on a file: read, decode, split."""
    from real_text import read_text as read

    out = []
    chonkie = peer("chonkie")
    if chonkie:
        fast = chonkie.FastChunker(chunk_size=1200)
        out.append(("chonkie FastChunker", lambda path: fast.chunk(read(path))))
    splitters = peer("langchain_text_splitters", "langchain-text-splitters")
    if splitters:
        rcts = splitters.RecursiveCharacterTextSplitter(chunk_size=1200, chunk_overlap=0)
        out.append(("langchain RecursiveCharacterTextSplitter", lambda path: rcts.split_text(read(path))))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=50, help="size of the plain-text and Markdown corpora")
    ap.add_argument("--html-mb", type=float, default=30)
    ap.add_argument("--rtf-mb", type=float, default=30)
    ap.add_argument("--only", default="txt,md,html,rtf,csv,pdf,json")
    ap.add_argument("--json-mb", type=float, default=50)
    args = ap.parse_args()
    import py_brevora as p

    only = set(args.only.split(","))

    def corpora(stem, maker, mb, **kw):
        name, ext = stem.split(".")
        size = int(mb * 1e6)
        big = corpus.ensure(os.path.join(CORPUS_DIR, f"{name}_{mb:g}mb.{ext}"), lambda n: maker(n, **kw), size)
        small = corpus.ensure(os.path.join(CORPUS_DIR, f"{name}_{mb / 10:g}mb.{ext}"), lambda n: maker(n, **kw), size // 10)
        return big, small

    def mode_runs(stream):
        out = []
        for name, call in MODES:
            out.append((name, lambda path, call=call: drain(call(stream, path))))
        return out

    if "txt" in only:
        big, small = corpora("plain.txt", corpus.plain_text, args.mb)
        report_format("txt chunk_txt", big, small, p.chunk_txt,
                      lambda d, n: p.get_chunks_from_bytes(d, n, "default", 3, 1, 3, 15), "txt",
                      extra_modes=mode_runs(p.stream_txt_chunks))
        txt_growth()
        small_real_text()
        git_manual_texts()
    if "md" in only:
        big, small = corpora("markdown.md", corpus.markdown, args.mb)
        report_format("md chunk_md", big, small, p.chunk_md,
                      lambda d, n: p.get_chunks_from_bytes(d, n, "default", 3, 1, 3, 15), "md",
                      extra_modes=[("stream default", lambda path: drain(p.stream_md_chunks(path, "default", 3, 1, 3, 15)))]
                      + mode_runs(p.stream_md_chunks))
    if "html" in only:
        big, small = corpora("page.html", corpus.html, args.html_mb)
        worst, _ = corpora("unclosed.html", corpus.html, args.html_mb, unclosed=True)
        report_format("html chunk_html", big, small, p.chunk_html,
                      lambda d, n: p.get_chunks_from_bytes(d, n, "default", 3, 1, 3, 15), "html",
                      extra_modes=[("html_to_markdown", p.html_to_markdown)] + mode_runs(p.stream_html_chunks))
        t_ok = best_of(lambda: p.chunk_html(big))
        t_worst = best_of(lambda: p.chunk_html(worst))
        print(f"  unclosed <p>/<li> worst case / ordinary page time: {t_worst / t_ok:.2f}")
        record("html", "chunk_html unclosed <p>/<li> time / ordinary page's", t_worst / t_ok)
        in_own_interpreter("link_table_pages")
    if "rtf" in only:
        big, small = corpora("doc.rtf", corpus.rtf, args.rtf_mb)
        report_format("rtf rtf_to_markdown", big, small, p.rtf_to_markdown,
                      lambda d, n: p.get_markdown_from_bytes(d, n), "rtf",
                      extra_modes=[("chunk_rtf", p.chunk_rtf)])
    if "csv" in only:
        import csv_bench  # its hostile set runs from its own command line

        csv_bench.run(args.mb)
    if "pdf" in only:
        import pdf_bench

        pdf_bench.report(peak_rss_ratio)
    if "json" in only:
        import bench_json

        bench_json.main(args.json_mb)


if __name__ == "__main__":
    main()

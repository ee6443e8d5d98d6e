"""EPUB figures, from one run, on two pandoc books cached under bench/corpus (not committed): the
generated book of bench/common.py (40 chapters of about 150 KB, some 4,200 toc entries) and one of
4 chapters.
- chunk_epub, every mode and epub_to_markdown against ebooklib + BeautifulSoup (lxml) text and
  markitdown's EPUB converter, pip-installed here for the comparison only;
- the package reader's parse against the package floor (bench/pkg_bench epub);
- each mode against parse + that mode's HTML builder alone on the same chapters;
- peak RSS over the inflated size, per-MB time at a tenth (or a quarter) of the size, two threads against one.

Needs pandoc. Usage: PYTHONPATH=build-dev/python python bench/epub_bench.py [--pkg-bench build-dev/bench/pkg_bench]
"""
import argparse
import itertools
import os
import subprocess
import sys
import warnings
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

MODES = [
    ("default", lambda pb, p: pb.chunk_epub(p)),
    ("section", lambda pb, p: pb.chunk_epub_section(p)),
    ("semantic", lambda pb, p: pb.chunk_epub_semantic(p)),
    ("sentence", lambda pb, p: pb.chunk_epub_sentence(p, 3)),
    ("page_aware", lambda pb, p: pb.chunk_epub_page_aware(p, 15)),
    ("sliding_window", lambda pb, p: pb.chunk_epub_sliding_window(p, 3, 1)),
]


def chapters(path):
    """The spine documents of a pandoc book, in spine order (the nav document included when the
    spine lists it, as pandoc's does): what chunk_epub cuts."""
    import posixpath
    import re

    with zipfile.ZipFile(path) as z:
        container = z.read("META-INF/container.xml").decode()
        opf_path = re.search(r'full-path="([^"]+)"', container).group(1)
        opf = z.read(opf_path).decode()
        base = posixpath.dirname(opf_path)
        hrefs = {m.group(1): m.group(2) for m in re.finditer(r'<item\b[^>]*\bid="([^"]+)"[^>]*\bhref="([^"]+)"', opf)}
        spine = re.findall(r'<itemref\b[^>]*\bidref="([^"]+)"', opf)
        return [z.read(posixpath.join(base, hrefs[i])) for i in spine if i in hrefs]


def ebooklib_text(path):
    import ebooklib
    from bs4 import BeautifulSoup, XMLParsedAsHTMLWarning
    from ebooklib import epub

    warnings.filterwarnings("ignore", category=XMLParsedAsHTMLWarning)  # the peer reads XHTML as HTML
    book = epub.read_epub(path)
    return [BeautifulSoup(item.get_content(), "lxml").get_text()
            for item in book.get_items_of_type(ebooklib.ITEM_DOCUMENT)]


def parse_times(pkg_bench, path):
    """(floor, parse) CPU seconds from `pkg_bench epub`, or None when it is not built."""
    if not os.path.exists(pkg_bench):
        return None
    out = subprocess.run([pkg_bench, "epub", path], capture_output=True, text=True, check=True).stdout
    times = {line.split()[0]: float(line.rsplit(",", 1)[1].split()[0]) / 1e3 for line in out.splitlines()}
    return times["floor"], times["epub-parse"]


def prose_paragraphs():
    """Paragraphs of real prose: those of Debian's documentation text (bench/real_corpus.py) that read
    as running text (long, starting like a sentence, no markup lines)."""
    import re

    import real_corpus

    with open(real_corpus.ensure("txt", 29_000_000), encoding="utf-8", errors="replace") as f:
        text = f.read()
    out = []
    for p in text.split("\n\n"):
        lines = [line.strip() for line in p.splitlines()]
        if not lines or not all(lines) or any(line[0] in "-*=#>|+:.$[" for line in lines):
            continue
        t = " ".join(lines)
        if len(t) > 200 and re.match(r"[A-Z][a-z]", t):
            out.append(re.sub(r"[`*_\\\[\]<>#$^~]", "", t))
    return out


def prose_book(paragraphs, characters, name):
    """A book of about `characters` of real prose, a chapter every 60 KB, as pandoc writes it: what a
    book made from a long text looks like."""
    def make(path):
        out, n, since, chapter = [], 0, 60_000, 0
        for i in itertools.count():
            if n >= characters:
                break
            if since >= 60_000:
                chapter += 1
                out.append(f"# Chapter {chapter}\n")
                since = 0
            p = paragraphs[i % len(paragraphs)]
            out.append(p + "\n")
            n += len(p)
            since += len(p)
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(out))

    md = common.cached(f"epub/{name}.md", make)
    return common.pandoc(md, f"epub/{name}.epub", "--metadata", f"title={name}")


def prose_growth(pb):
    """chunk_epub's CPU per output character on a book of real prose about three times larger (1.2 MB
    against 0.4 MB as EPUB files) over that on the smaller."""
    try:
        paragraphs = prose_paragraphs()
    except (OSError, subprocess.CalledProcessError, RuntimeError) as e:
        print(f"  prose books: real text not fetched ({e})")
        return
    books = [prose_book(paragraphs, n, f"prose-{n // 100_000}") for n in (1_100_000, 3_400_000)]
    per_char = []
    for path in books:
        chars = sum(len(c["content"]) for c in pb.chunk_epub(path)["chunks"])
        per_char.append(common.best_cpu(lambda: pb.chunk_epub(path), repeat=5) / chars)
    ratio = per_char[1] / per_char[0]
    print(f"  prose books of {os.path.getsize(books[0]) / 1e3:.0f} KB and {os.path.getsize(books[1]) / 1e3:.0f} KB: "
          f"chunk_epub {per_char[0] * 1e9:.1f} and {per_char[1] * 1e9:.1f} ns per output character (x{ratio:.2f}, "
          f"at most 1.3: {common.verdict(ratio <= 1.3)})")
    common.record("epub", "chunk_epub CPU per output character, 1.2 MB / 0.4 MB prose book", ratio, "<= 1.3")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pkg-bench", default=os.path.join(common.HERE, "..", "build-dev", "bench", "pkg_bench"))
    args = ap.parse_args()
    import py_brevora as pb

    full = common.pandoc(common.book_md("full"), "epub/book-full.epub", "--toc")
    tenth = common.pandoc(common.book_md("tenth"), "epub/book-tenth.epub", "--toc")
    inflated = common.inflated_size(full)
    toc = pb.chunk_epub(full)["chunks"][0]["metadata"]["document_metadata"]["toc"]
    print(f"{os.path.basename(full)}: {os.path.getsize(full) / 1e6:.2f} MB, {inflated / 1e6:.1f} MB inflated, "
          f"{len(toc)} toc entries; {os.path.basename(tenth)}: {os.path.getsize(tenth) / 1e6:.2f} MB")

    ours = {}
    for mode, call in MODES:
        ours[mode] = common.best_cpu(lambda: call(pb, full))
    ours["epub_to_markdown"] = common.best_cpu(lambda: pb.epub_to_markdown(full))
    for name, t in ours.items():
        print(f"  {name:<16} {t * 1e3:8.1f} ms CPU")

    times = parse_times(args.pkg_bench, full)
    if times:
        t_floor, t_parse = times
        share = t_floor / t_parse
        print(f"  package floor {t_floor * 1e3:.1f} ms, parse {t_parse * 1e3:.1f} ms: parse at {share * 100:.0f}% "
              f"of the floor's speed (at least 50%: {common.verdict(share >= 0.5)})")
        common.record("epub", "parse speed / floor's", share * 100, ">= 50", "%")
        docs = chapters(full)
        for mode, _ in MODES:
            builder = common.best_cpu(lambda: [pb.get_chunks_from_bytes(d, "c.html", mode, 3, 1, 3, 15) for d in docs])
            ratio = ours[mode] / (t_parse + builder)
            print(f"  {mode:<16} / (parse + HTML builder alone {builder * 1e3:.1f} ms) = {ratio:.2f} "
                  f"(at most 1.2: {common.verdict(ratio <= 1.2)})")
            common.record("epub", f"{mode} / (parse + HTML builder)", ratio, "<= 1.2")
    else:
        print(f"  parse and floor: {args.pkg_bench} not built (cmake --build build-dev --target pkg_bench)")

    peers = []
    if common.peer("ebooklib", "EbookLib") and common.peer("bs4", "beautifulsoup4") and common.peer("lxml"):
        peers.append(("ebooklib + BeautifulSoup(lxml)", lambda: ebooklib_text(full)))
    markitdown = common.peer("markitdown")
    if markitdown:
        converter = markitdown.MarkItDown()
        peers.append(("markitdown", lambda: converter.convert(full)))
    for name, fn in peers:
        t_peer = common.best_cpu(fn, repeat=1)
        slowest = max(ours.values())
        print(f"  {name}: {t_peer:.2f} s; our slowest function {t_peer / slowest:.1f}x faster, fastest "
              f"{t_peer / min(ours.values()):.1f}x (each at least 10x: {common.verdict(t_peer / slowest >= 10)})")
        common.record("epub", f"slowest of ours, speed / {name}'s", t_peer / slowest, ">= 10")
        common.record("epub", f"fastest of ours, speed / {name}'s", t_peer / min(ours.values()), ">= 10")

    common.report_peak_rss((("chunk_epub", "py_brevora.chunk_epub(sys.argv[1])"),
                            ("epub_to_markdown", "py_brevora.epub_to_markdown(sys.argv[1])")),
                           full, inflated, "the inflated size", 5, "epub")
    common.report_scaling("chunk_epub", lambda: pb.chunk_epub(tenth), ours["default"], inflated,
                          common.inflated_size(tenth), "epub", "a tenth")
    prose_growth(pb)


if __name__ == "__main__":
    main()

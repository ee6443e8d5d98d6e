"""PDF against the page text of pymupdf and of PDFium (pypdfium2) on real PDFs: manuals from Debian's
documentation packages (TeX and DBLaTeX output, two LaTeX manuals full of hyperref links among them)
and one made by LibreOffice from real Markdown (via pandoc's DOCX).

The peers (C libraries) only extract each page's text; ours also finds headings, lists and tables,
and the links over the text. Times are CPU seconds, best of 3, ours and the peers interleaved;
memory is the growth of a fresh interpreter's peak RSS. The packages are fetched with `apt-get
download` into the cache of bench/real_corpus.py (nothing is installed); the peers are
pip-installed for the bench only.

Usage: PYTHONPATH=build-dev/python python bench/pdf_real_bench.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import peak_rss, record  # noqa: E402
import real_corpus  # noqa: E402

# (label, package, path inside it)
PACKAGED = [
    ("debian-reference (DBLaTeX, xdvipdfmx)", "debian-reference-en", "usr/share/debian-reference/debian-reference.en.pdf"),
    ("developers-reference (LaTeX, pdfTeX)", "developers-reference", "usr/share/developers-reference/developers-reference.pdf"),
    ("R-exts (Texinfo, pdfTeX)", "r-doc-pdf", "usr/share/R/doc/manual/R-exts.pdf"),
    ("R refman (Rd, pdfTeX)", "r-doc-pdf", "usr/share/R/doc/manual/refman.pdf"),
    ("hyperref manual (LaTeX, pdfTeX, 22 k links)", "texlive-latex-base-doc",
     "usr/share/doc/texlive-doc/latex/hyperref/hyperref.pdf"),
    ("LaTeX3 sources (LaTeX, pdfTeX, 58 k links)", "texlive-latex-base-doc",
     "usr/share/doc/texlive-doc/latex/l3kernel/source3.pdf"),
    ("pgfplots manual (LaTeX, 790 form XObjects)", "texlive-pictures-doc",
     "usr/share/doc/texlive-doc/latex/pgfplots/pgfplots.pdf"),
    ("PGF/TikZ manual (LaTeX, 10 MB of pictures)", "texlive-pictures-doc",
     "usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf"),
]
# Files whose links the peers' speed and PDFium's memory are the bound for.
LINKED = {"texlive-latex-base-doc"}
# The file whose pictures are forms drawn from the page that our time against the fastest peer's is
# held to a bound of its own for; the PGF manual, drawn the same way, is measured beside it.
GRAPHICS = {"usr/share/doc/texlive-doc/latex/pgfplots/pgfplots.pdf"}
# Above this size our peak memory growth (either call's) is held to PDFium's, within its bound.
LARGE_BYTES = 1_000_000
# Real Markdown the LibreOffice PDF is made from: this much of the real-text Markdown corpus.
LIBREOFFICE_SOURCE_BYTES = 400_000


def peer(module):
    """The peer's module, pip-installed when missing; None when that fails."""
    import importlib

    try:
        return importlib.import_module(module)
    except ImportError:
        r = subprocess.run([sys.executable, "-m", "pip", "install", "-q", module], capture_output=True)
        if r.returncode != 0:
            return None
    return importlib.import_module(module)


def libreoffice_pdf():
    """A PDF LibreOffice wrote from real Markdown, made once; None without pandoc or LibreOffice."""
    out = os.path.join(real_corpus.CACHE, "corpora", "libreoffice_real_md.pdf")
    if os.path.exists(out):
        return out
    if not shutil.which("pandoc") or not shutil.which("soffice"):
        return None
    md = real_corpus.ensure("md", 2_000_000)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "doc.md")
        with open(md, "rb") as f, open(src, "wb") as g:
            g.write(f.read(LIBREOFFICE_SOURCE_BYTES))
        docx = os.path.join(tmp, "doc.docx")
        # Remote pictures cannot be fetched here; pandoc keeps their descriptions.
        subprocess.run(["pandoc", "-f", "markdown", "-t", "docx", "-o", docx, src], check=True, capture_output=True)
        done = subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{tmp}/profile", "--convert-to",
                               "pdf", "--outdir", tmp, docx], check=True, capture_output=True, text=True)
        # soffice ends well having written nothing when its Writer is not installed.
        if not os.path.exists(os.path.join(tmp, "doc.pdf")):
            raise RuntimeError(f"LibreOffice wrote no PDF of {docx} (is libreoffice-writer installed?): {done.stderr.strip()}")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        shutil.move(os.path.join(tmp, "doc.pdf"), out)
    return out


# Each peer's page text of every page of sys.argv[1], its module imported as the name before it.
PEER_TEXT = {
    "pymupdf": "with pymupdf.open(sys.argv[1]) as d:\n"
               "    [page.get_text() for page in d]\n",
    "pypdfium2": "d = pypdfium2.PdfDocument(sys.argv[1])\n"
                 "[page.get_textpage().get_text_range() for page in d]\n"
                 "d.close()\n",
}


def peer_peak_rss(module, path):
    """Bytes a peer's peak RSS grows by while it reads every page's text, its import not counted
    (as ours is not)."""
    script = (
        f"import sys, {module}\n"
        "def hwm():\n"
        "    return int([l for l in open('/proc/self/status') if l.startswith('VmHWM:')][0].split()[1])\n"
        "base = hwm()\n"
        f"{PEER_TEXT[module]}"
        "print(base, hwm())\n"
    )
    out = subprocess.run([sys.executable, "-c", script, path], capture_output=True, text=True, check=True).stdout
    base, peak = (int(x) for x in out.split()[-2:])
    return (peak - base) * 1024


def cpu(fn):
    t = time.process_time()
    fn()
    return time.process_time() - t


def main():
    import py_brevora as p

    mupdf = peer("pymupdf")
    if mupdf is None:
        print("pymupdf: not available (pip install failed)")
        return
    pdfium = peer("pypdfium2")
    if pdfium is None:
        print("pypdfium2: not available (pip install failed)")
    files = [(label, os.path.join(real_corpus.unpacked_package(pkg), rel), pkg in LINKED, rel in GRAPHICS)
             for label, pkg, rel in PACKAGED]
    lo = libreoffice_pdf()
    if lo:
        files.append(("pandoc DOCX through LibreOffice 7", lo, False, False))
    else:
        print("LibreOffice PDF: not made (needs pandoc and soffice)")

    def mupdf_text(path):
        with mupdf.open(path) as d:
            for page in d:
                page.get_text()

    def pdfium_text(path):
        d = pdfium.PdfDocument(path)
        for page in d:
            page.get_textpage().get_text_range()
        d.close()

    # (name, module, page text)
    peers = [("pymupdf get_text", "pymupdf", mupdf_text)]
    if pdfium is not None:
        peers.append(("PDFium page text", "pypdfium2", pdfium_text))
    print("PDF: ours against the peers' page text, CPU time best of 3 (interleaved), peak RSS growth")
    for label, path, linked, graphics in files:
        with mupdf.open(path) as d:
            pages = d.page_count
        best = {name: float("inf") for name in [n for n, _, _ in peers] + ["markdown", "chunk"]}
        for _ in range(3):
            for name, _, text in peers:
                best[name] = min(best[name], cpu(lambda: text(path)))
            best["markdown"] = min(best["markdown"], cpu(lambda: p.pdf_to_markdown(path)))
            best["chunk"] = min(best["chunk"], cpu(lambda: p.chunk_pdf(path)))
        rss = {name: peer_peak_rss(module, path) for name, module, _ in peers}
        rss["markdown"] = peak_rss("py_brevora.pdf_to_markdown(sys.argv[1])", path)
        rss["chunk"] = peak_rss("py_brevora.chunk_pdf(sys.argv[1])", path)
        print(f"  {label}: {pages} pages, {os.path.getsize(path) / 1e6:.1f} MB")
        large = os.path.getsize(path) > LARGE_BYTES
        for name, _, _ in peers:
            print(f"    {name:16s} {best[name] * 1e3:7.0f} ms, {rss[name] / 2**20:5.0f} MB")
        for kind in ("markdown", "chunk"):
            fn = "pdf_to_markdown" if kind == "markdown" else "chunk_pdf"
            against = []
            for name, module, _ in peers:
                speed = best[name] / best[kind]
                mem = rss[kind] / max(rss[name], 1)
                against.append(f"{speed:.2f}x {module}'s speed, {mem:.2f}x its memory")
                if module == "pymupdf":
                    record("pdf", f"{label}: {fn} speed / pymupdf get_text's", speed, ">= 1" if linked else ">= 1.2")
                    record("pdf", f"{label}: {fn} peak RSS / pymupdf get_text's", mem, "<= 3")
                else:
                    if kind == "chunk":
                        record("pdf", f"{label}: {fn} speed / PDFium page text's", speed, ">= 1" if linked else None)
                    bound = "<= 1.2" if large else "<= 1.5" if linked and kind == "chunk" else None
                    record("pdf", f"{label}: {fn} peak RSS / PDFium page text's", mem, bound)
            print(f"    {fn:16s} {best[kind] * 1e3:7.0f} ms, {rss[kind] / 2**20:5.0f} MB: " + "; ".join(against))
        fastest = min(best[name] for name, _, _ in peers)
        share = best["chunk"] / fastest
        print(f"    chunk_pdf time / the fastest peer's: {share:.2f}")
        record("pdf", f"{label}: chunk_pdf time / the fastest peer's", share, "<= 0.6" if graphics else None)


if __name__ == "__main__":
    main()

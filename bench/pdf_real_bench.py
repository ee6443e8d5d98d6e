"""PDF against pymupdf's page text on real PDFs: manuals from Debian's documentation packages (TeX
and DBLaTeX output) and one made by LibreOffice from real Markdown (via pandoc's DOCX).

pymupdf (a C library) only extracts each page's text; ours also finds headings, lists and tables.
Times are CPU seconds, best of 3, ours and the peer interleaved; memory is the growth of a fresh
interpreter's peak RSS. The packages are fetched with `apt-get download` into the cache of
bench/real_corpus.py (nothing is installed); pymupdf is pip-installed for the bench only.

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
]
# Real Markdown the LibreOffice PDF is made from: this much of the real-text Markdown corpus.
LIBREOFFICE_SOURCE_BYTES = 400_000


def peer():
    try:
        import pymupdf  # noqa: F401
    except ImportError:
        r = subprocess.run([sys.executable, "-m", "pip", "install", "-q", "pymupdf"], capture_output=True)
        if r.returncode != 0:
            return None
    import pymupdf

    return pymupdf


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
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{tmp}/profile", "--convert-to", "pdf",
                        "--outdir", tmp, docx], check=True, capture_output=True)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        shutil.move(os.path.join(tmp, "doc.pdf"), out)
    return out


def peer_peak_rss(path):
    """Bytes pymupdf's peak RSS grows by while it reads every page's text, its import not counted
    (as ours is not)."""
    script = (
        "import sys, pymupdf\n"
        "def hwm():\n"
        "    return int([l for l in open('/proc/self/status') if l.startswith('VmHWM:')][0].split()[1])\n"
        "base = hwm()\n"
        "with pymupdf.open(sys.argv[1]) as d:\n"
        "    [page.get_text() for page in d]\n"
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

    mupdf = peer()
    if mupdf is None:
        print("pymupdf: not available (pip install failed)")
        return
    files = [(label, os.path.join(real_corpus.unpacked_package(pkg), rel)) for label, pkg, rel in PACKAGED]
    lo = libreoffice_pdf()
    if lo:
        files.append(("pandoc DOCX through LibreOffice 7", lo))
    else:
        print("LibreOffice PDF: not made (needs pandoc and soffice)")

    def peer_text(path):
        with mupdf.open(path) as d:
            for page in d:
                page.get_text()

    print("PDF: ours against pymupdf's get_text, CPU time best of 3 (interleaved), peak RSS growth")
    for label, path in files:
        with mupdf.open(path) as d:
            pages = d.page_count
        best = {"peer": float("inf"), "markdown": float("inf"), "chunk": float("inf")}
        for _ in range(3):
            best["peer"] = min(best["peer"], cpu(lambda: peer_text(path)))
            best["markdown"] = min(best["markdown"], cpu(lambda: p.pdf_to_markdown(path)))
            best["chunk"] = min(best["chunk"], cpu(lambda: p.chunk_pdf(path)))
        rss = {
            "peer": peer_peak_rss(path),
            "markdown": peak_rss("py_brevora.pdf_to_markdown(sys.argv[1])", path),
            "chunk": peak_rss("py_brevora.chunk_pdf(sys.argv[1])", path),
        }
        print(f"  {label}: {pages} pages, {os.path.getsize(path) / 1e6:.1f} MB")
        print(f"    pymupdf get_text {best['peer'] * 1e3:7.0f} ms, {rss['peer'] / 2**20:5.0f} MB")
        for kind in ("markdown", "chunk"):
            speed = best["peer"] / best[kind]
            mem = rss[kind] / max(rss["peer"], 1)
            name = "pdf_to_markdown" if kind == "markdown" else "chunk_pdf"
            print(f"    {name:16s} {best[kind] * 1e3:7.0f} ms, {rss[kind] / 2**20:5.0f} MB: "
                  f"{speed:.2f}x the peer's speed, {mem:.2f}x its memory")
            record("pdf", f"{label}: {name} speed / pymupdf get_text's", speed, ">= 1.2")
            record("pdf", f"{label}: {name} peak RSS / pymupdf get_text's", mem, "<= 3")


if __name__ == "__main__":
    main()

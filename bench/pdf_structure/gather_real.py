"""Gathers real PDFs for real_compare.py: the test PDFs inside the source archives of PDF libraries on
PyPI and the PDF manuals of Debian's documentation packages, copied flat into <out>/files/.

Downloads go through the ordinary clients (`pip download --no-binary NAME --no-deps`, `apt-get
download`) into <out>/dl and <out>/debs, and are kept: a second run only copies. Compressed manuals
(.pdf.gz) are unpacked; files over MAX_BYTES and exact duplicates are left out, and at most
PER_ORIGIN files are taken from one archive or package (chosen by hash, so the same ones each
time) so that no one origin's producer swamps the others. A download that fails is reported and
skipped.

Usage: /work/main/.venv/bin/python bench/pdf_structure/gather_real.py [OUT] (default /work/pdfreal)
"""
import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile
import zipfile

# Source archives that carry test PDFs (pdfminer.six's, pdfplumber's and PyPDF2's current ones carry none).
SDISTS = ["pypdf", "pikepdf", "ocrmypdf", "pdfminer==20191125", "tabula-py"]
DEBS = ["r-doc-pdf", "debian-reference-en", "developers-reference", "python-reportlab-doc", "docbook-xsl-doc-pdf",
        "live-manual-pdf", "c++-annotations-pdf", "auto-multiple-choice-doc-pdf", "why3-doc-pdf", "siscone-doc-pdf",
        "freefem-doc", "camlidl-doc", "texlive-latex-recommended-doc", "texlive-latex-base-doc", "groff",
        "ghostscript-doc"]
MAX_BYTES = 20_000_000
PER_ORIGIN = 70
PIP_TIMEOUT = 300


def fetch(out, sdists=SDISTS, packages=DEBS):
    """Downloads the source archives and Debian packages not yet in <out>/dl and <out>/debs."""
    dl = os.path.join(out, "dl")
    debs = os.path.join(out, "debs")
    os.makedirs(dl, exist_ok=True)
    os.makedirs(debs, exist_ok=True)
    have = " ".join(os.listdir(dl)).lower().replace("-", "_")
    for spec in sdists:
        name = spec.split("==")[0].lower().replace("-", "_").replace(".", "_")
        if name in have:
            continue
        try:
            # --no-binary for the package alone: with :all: pip builds every build dependency from source too.
            r = subprocess.run([sys.executable, "-m", "pip", "download", "-q", "--no-binary", spec.split("==")[0],
                                "--no-deps", "-d", dl, spec], capture_output=True, text=True, timeout=PIP_TIMEOUT)
            if r.returncode:
                print("  pip download %s failed: %s" % (spec, r.stderr.strip()[-200:]), file=sys.stderr)
        except subprocess.TimeoutExpired:
            print("  pip download %s: no answer in %d s" % (spec, PIP_TIMEOUT), file=sys.stderr)
    missing = [p for p in packages if not any(f.startswith(p + "_") for f in os.listdir(debs))]
    if missing:
        r = subprocess.run(["apt-get", "download"] + missing, cwd=debs, capture_output=True, text=True)
        if r.returncode:
            print("  apt-get download: %s" % r.stderr.strip()[-300:], file=sys.stderr)


def downloaded(out):
    """(file name, path) of every source archive, then every Debian package, fetch() left in <out>."""
    origins = [(f, os.path.join(out, "dl", f)) for f in sorted(os.listdir(os.path.join(out, "dl")))
               if f.endswith((".tar.gz", ".zip"))]
    return origins + [(f, os.path.join(out, "debs", f)) for f in sorted(os.listdir(os.path.join(out, "debs")))
                      if f.endswith(".deb")]


def pdfs_of_archive(path):
    """(name inside, bytes) of every PDF in an sdist."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            for n in z.namelist():
                if n.lower().endswith(".pdf") and z.getinfo(n).file_size <= MAX_BYTES:
                    yield n, z.read(n)
        return
    with tarfile.open(path) as t:
        for m in t:
            if m.isfile() and m.name.lower().endswith(".pdf") and m.size <= MAX_BYTES:
                yield m.name, t.extractfile(m).read()


def pdfs_of_deb(path, tmp):
    shutil.rmtree(tmp, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-x", path, tmp], check=True)
    for root, _, files in os.walk(tmp):
        for f in sorted(files):
            p = os.path.join(root, f)
            low = f.lower()
            if low.endswith(".pdf") and os.path.getsize(p) <= MAX_BYTES:
                with open(p, "rb") as fh:
                    yield os.path.relpath(p, tmp), fh.read()
            elif low.endswith(".pdf.gz"):
                with gzip.open(p) as fh:
                    data = fh.read(MAX_BYTES + 1)
                if len(data) <= MAX_BYTES:
                    yield os.path.relpath(p, tmp)[:-3], data


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "/work/pdfreal"
    fetch(out)
    files = os.path.join(out, "files")
    shutil.rmtree(files, ignore_errors=True)
    os.makedirs(files)
    seen = set()
    total = 0
    for label, path in downloaded(out):
        origin = label.split("_")[0] if label.endswith(".deb") else label.rsplit("-", 1)[0]
        found = {}
        it = pdfs_of_deb(path, os.path.join(out, "unpack-tmp")) if label.endswith(".deb") else pdfs_of_archive(path)
        try:
            for name, data in it:
                digest = hashlib.sha1(data).hexdigest()
                if data[:1024].find(b"%PDF") < 0 or digest in seen:
                    continue
                seen.add(digest)
                found[digest] = (name, data)
        except (OSError, tarfile.TarError, zipfile.BadZipFile, subprocess.CalledProcessError) as e:
            print("  %s: %s" % (label, e), file=sys.stderr)
        for digest in sorted(found)[:PER_ORIGIN]:
            name, data = found[digest]
            flat = "%s__%s" % (origin, name.replace("/", "_")[-120:])
            with open(os.path.join(files, flat), "wb") as f:
                f.write(data)
        print("%-40s %4d PDFs (%d taken)" % (origin, len(found), min(len(found), PER_ORIGIN)))
        total += min(len(found), PER_ORIGIN)
    shutil.rmtree(os.path.join(out, "unpack-tmp"), ignore_errors=True)
    print("%d PDFs in %s" % (total, files))


if __name__ == "__main__":
    main()

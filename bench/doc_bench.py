"""Word 97-2003 figures: LibreOffice-made .doc files from generated Flat ODF and the Node.js manual's
single-page HTML (Debian's nodejs-doc, through pandoc's .docx; about three minutes to make, skipped
without apt-get, pandoc or the package), all cached under ~/.cache/py_brevora_bench (not committed),
the test fixtures and a 10x smaller copy, timed in one run against catdoc, antiword (as processes),
an olefile script that rebuilds the text from the piece table, and LibreOffice's own text export.
Run by `make bench` or by hand:

    PYTHONPATH=build-dev/python python3 bench/doc_bench.py [--paragraphs 240000]
"""

import argparse
import glob
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

from py_brevora import _native

HERE = os.path.dirname(os.path.abspath(__file__))
CACHE = os.path.join(os.path.expanduser("~"), ".cache", "py_brevora_bench", "doc")
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures", "doc"))
from common import best_cpu, best_of, record  # noqa: E402


def flat_odf(paragraphs):
    from make_fixtures import document, table

    parts = []
    for i in range(paragraphs):
        if i % 40 == 0:
            parts.append('<text:h text:style-name="Heading_20_1" text:outline-level="1">Section %d</text:h>' % i)
        parts.append("<text:p>Paragraph %d tells of many things, sentence after sentence. It goes on a while "
                     "with\u00a0words and numbers like %d. It ends here.</text:p>" % (i, i * 7))
        if i % 300 == 0:
            parts.append(table([["Key", "Value"], ["a%d" % i, "b"], ["c", "d"]]))
    return document("".join(parts))


def make_docs(paragraphs):
    os.makedirs(CACHE, exist_ok=True)
    out = []
    for name, n in (("full", paragraphs), ("tenth", paragraphs // 10)):
        path = os.path.join(CACHE, "%s_%d.doc" % (name, n))
        if not os.path.exists(path):
            with tempfile.TemporaryDirectory() as tmp:
                src = os.path.join(tmp, "%s_%d.fodt" % (name, n))
                with open(src, "w", encoding="utf-8") as f:
                    f.write(flat_odf(n))
                subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://%s/p" % tmp, "--convert-to",
                                "doc:MS Word 97", "--outdir", tmp, src], check=True, capture_output=True)
                shutil.copy(src[:-5] + ".doc", path)
        out.append(path)
    return out


def make_node_manual():
    """The Node.js manual (17.8 MB for Debian 12's 18.20.4) as .doc, or None when it cannot be made."""
    path = os.path.join(CACHE, "nodejs-manual.doc")
    if os.path.exists(path):
        return path
    if not (shutil.which("apt-get") and shutil.which("dpkg-deb") and shutil.which("pandoc")):
        return None
    os.makedirs(CACHE, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        try:
            subprocess.run(["apt-get", "download", "nodejs-doc"], cwd=tmp, check=True, capture_output=True)
            deb = glob.glob(os.path.join(tmp, "nodejs-doc_*.deb"))[0]
            subprocess.run(["dpkg-deb", "-x", deb, os.path.join(tmp, "x")], check=True, capture_output=True)
            html = glob.glob(os.path.join(tmp, "x", "usr", "share", "doc", "nodejs", "api", "all.html"))[0]
        except (subprocess.CalledProcessError, IndexError):
            return None
        # LibreOffice's own HTML import of the page runs for an hour; pandoc's .docx of it takes seconds.
        docx = os.path.join(tmp, "nodejs-manual.docx")
        subprocess.run(["pandoc", html, "-o", docx], cwd=os.path.dirname(html), check=True, capture_output=True)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://%s/p" % tmp, "--convert-to",
                        "doc:MS Word 97", "--outdir", tmp, docx], check=True, capture_output=True)
        shutil.copy(docx[:-5] + ".doc", path)
    return path


def olefile_text(path):
    """The piece-table text the way a short Python script gets it."""
    import olefile

    ole = olefile.OleFileIO(path)
    wd = ole.openstream("WordDocument").read()
    flags = struct.unpack_from("<H", wd, 10)[0]
    table = ole.openstream("1Table" if flags & 0x200 else "0Table").read()
    csw = struct.unpack_from("<H", wd, 32)[0]
    cslw = struct.unpack_from("<H", wd, 34 + 2 * csw)[0]
    fc_at = 36 + 2 * csw + 4 * cslw + 2
    fc_clx, lcb_clx = struct.unpack_from("<II", wd, fc_at + 8 * 33)
    clx = table[fc_clx:fc_clx + lcb_clx]
    pos = 0
    while clx[pos] == 1:
        pos += 3 + struct.unpack_from("<H", clx, pos + 1)[0]
    lcb = struct.unpack_from("<I", clx, pos + 1)[0]
    n = (lcb - 4) // 12
    cps = struct.unpack_from("<%dI" % (n + 1), clx, pos + 5)
    out = []
    for k in range(n):
        fc = struct.unpack_from("<I", clx, pos + 5 + 4 * (n + 1) + 8 * k + 2)[0]
        count = cps[k + 1] - cps[k]
        if fc & 0x40000000:
            start = (fc & 0x3FFFFFFF) // 2
            out.append(wd[start:start + count].decode("cp1252", "replace"))
        else:
            out.append(wd[fc:fc + 2 * count].decode("utf-16-le", "replace"))
    return "".join(out)


def process_time(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, capture_output=True)
    return time.perf_counter() - t


def process_cpu(cmd):
    """CPU seconds (user and system) of one run of `cmd`: a busy machine stretches wall time, not this."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True, capture_output=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime


def peak_rss_mb(path):
    code = ("import resource,sys; from py_brevora import _native; _native.chunk_doc(sys.argv[1]); "
            "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)")
    base = ("import resource; from py_brevora import _native; "
            "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)")
    # Run away from the source tree, whose py_brevora has no built module.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(_native.__file__))))
    run = lambda argv: subprocess.run(argv, capture_output=True, text=True, check=True, cwd="/", env=env).stdout
    used = int(run([sys.executable, "-c", code, path]))
    idle = int(run([sys.executable, "-c", base]))
    return (used - idle) / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--paragraphs", type=int, default=240000)
    args = ap.parse_args()
    full, tenth = make_docs(args.paragraphs)
    fixtures = sorted(glob.glob(os.path.join(HERE, "..", "tests", "fixtures", "doc", "*.doc")))
    node = make_node_manual()
    if node is None:
        print("Node.js manual: not made (needs apt-get with Debian's nodejs-doc, dpkg-deb and pandoc)")
    per_mb = {}
    for path in [full, tenth] + ([node] if node else []) + fixtures:
        mb = os.path.getsize(path) / 1e6
        data = open(path, "rb").read()
        # CPU time, ours and the peers' alike.
        t_md = best_cpu(lambda: _native.doc_to_markdown(path))
        t_chunk = best_cpu(lambda: _native.chunk_doc(path))
        t_bytes = best_cpu(lambda: _native.get_chunks_from_bytes(data, "x.doc", "default", 3, 1, 3, 15))
        t_ole = best_cpu(lambda: olefile_text(path))
        line = "%s: %.2f MB, doc_to_markdown %.4f s, chunk_doc %.4f s, bytes %.4f s, olefile script %.4f s (%.1fx)" % (
            os.path.basename(path), mb, t_md, t_chunk, t_bytes, t_ole, t_ole / t_md)
        for tool in ("catdoc", "antiword"):
            if shutil.which(tool):
                t_tool = min(process_cpu([tool, path]) for _ in range(3))
                line += ", %s %.4f s (%.2fx)" % (tool, t_tool, t_tool / t_md)
                record("doc", "doc_to_markdown speed / %s's, %s" % (tool, os.path.basename(path)), t_tool / t_md,
                       ">= 1" if tool == "catdoc" else None)
        print(line)
        record("doc", "doc_to_markdown speed / olefile script's, %s" % os.path.basename(path), t_ole / t_md)
        per_mb[path] = t_chunk / mb
    print("per-MB time, tenth over full: %.2f" % (per_mb[tenth] / per_mb[full]))
    record("doc", "chunk_doc per-MB time, tenth / full", per_mb[tenth] / per_mb[full])
    threads = [threading.Thread(target=_native.chunk_doc, args=(full,)) for _ in range(2)]
    t_one = best_of(lambda: _native.chunk_doc(full))
    t = time.perf_counter()
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    speedup = 2 * t_one / (time.perf_counter() - t)
    print("2 threads speed-up %.2f" % speedup)
    record("doc", "chunk_doc 2 threads over 1", speedup)
    rss_mb = peak_rss_mb(full)
    print("peak RSS of chunk_doc on the full file: %.1f MB for %.1f MB of input" % (rss_mb, os.path.getsize(full) / 1e6))
    record("doc", "chunk_doc peak RSS / input", rss_mb * (1 << 20) / os.path.getsize(full))
    with tempfile.TemporaryDirectory() as tmp:
        t_lo = process_time(["soffice", "--headless", "-env:UserInstallation=file://%s/p" % tmp, "--convert-to",
                             "txt:Text", "--outdir", tmp, full, tenth] + fixtures)
    t_ours = sum(best_of(lambda p=p: _native.doc_to_markdown(p), 1) for p in [full, tenth] + fixtures)
    print("LibreOffice txt export of all files %.2f s: %.0fx slower" % (t_lo, t_lo / t_ours))
    record("doc", "doc_to_markdown speed / LibreOffice txt export's", t_lo / t_ours)


if __name__ == "__main__":
    main()

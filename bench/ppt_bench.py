"""PowerPoint 97-2003 figures: decks of 200 and 2,000 slides, made by LibreOffice (drawing text
only) and by the test writer (slide-list text), against an olefile-based walker collecting the
same text, catppt (where it prints anything) and LibreOffice's own conversion. Decks are cached in
the system's temporary directory, never committed. Run by hand; needs python-pptx, olefile and
LibreOffice for the LibreOffice decks (skipped without them).

Usage: PYTHONPATH=build-dev/python python bench/ppt_bench.py
"""

import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

from support import ppt_writer as w  # noqa: E402
from py_brevora import _native  # noqa: E402
from common import best_cpu, best_of, record, verdict  # noqa: E402

CACHE = os.path.join(tempfile.gettempdir(), "brevora_ppt_bench")


def writer_deck(slides):
    path = os.path.join(CACHE, "writer_%d.ppt" % slides)
    if not os.path.exists(path):
        runs = [[(0, "Slide %d title" % k), (1, "First point of %d\rSecond point\rThird point, longer." % k)]
                for k in range(slides)]
        drawings = [["Slide %d title" % k, "A free text box on slide %d." % k] for k in range(slides)]
        stream, cu = w.build_deck(runs, drawings)
        with open(path, "wb") as f:
            f.write(w.ppt_file(stream, cu))
    return path


def lo_deck(slides):
    path = os.path.join(CACHE, "lo_%d.ppt" % slides)
    if os.path.exists(path):
        return path
    try:
        from pptx import Presentation
    except ImportError:
        return None
    if not shutil.which("soffice"):
        return None
    prs = Presentation()
    for k in range(slides):
        s = prs.slides.add_slide(prs.slide_layouts[1])
        s.shapes.title.text = "Slide %d title" % k
        body = s.placeholders[1].text_frame
        body.text = "First point of %d" % k
        body.add_paragraph().text = "Second point"
    src = os.path.join(CACHE, "lo_%d.pptx" % slides)
    prs.save(src)
    # A profile of its own: with the shared one busy, LibreOffice exits 0 without converting.
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
                        "ppt:MS PowerPoint 97", "--outdir", CACHE, src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(path):  # no Impress (libreoffice-impress-nogui) among the installed parts
        print("LibreOffice could not convert %s: the LibreOffice deck is skipped" % src)
        return None
    return path


def olefile_walk(path):
    """Every text atom of the record stream, containers entered: the same text a simple reader gets."""
    import olefile

    with olefile.OleFileIO(path) as ole:
        data = ole.openstream("PowerPoint Document").read()
    out, stack = [], [(0, len(data))]
    while stack:
        pos, end = stack.pop()
        while pos + 8 <= end:
            ver_inst, rtype, length = struct.unpack_from("<HHI", data, pos)
            body_end = min(end, pos + 8 + length)
            if ver_inst & 0xF == 0xF:
                stack.append((pos + 8, body_end))
            elif rtype == 0x0FA0:
                out.append(data[pos + 8:body_end].decode("utf-16-le", "replace"))
            elif rtype == 0x0FA8:
                out.append(data[pos + 8:body_end].decode("cp1252", "replace"))
            if body_end <= pos:
                break
            pos = body_end
    return out


def report(name, path):
    data = open(path, "rb").read()
    t_chunk = best_of(lambda: _native.chunk_ppt(path))
    t_md = best_of(lambda: _native.ppt_to_markdown(path))
    t_bytes = best_of(lambda: _native.get_chunks_from_bytes(data, "x.ppt", "default", 3, 1, 3, 15))
    t_walk = best_of(lambda: olefile_walk(path))
    slides = _native.chunk_ppt(path)["chunks"][0]["metadata"]["document_metadata"]["total_slides"]
    print("%-12s %6d KB %5d slides  chunk_ppt %.4fs  md %.4fs  bytes %.4fs  olefile walker %.4fs (x%.1f)"
          % (name, len(data) // 1024, slides, t_chunk, t_md, t_bytes, t_walk, t_walk / t_chunk))
    record("ppt", "%s: chunk_ppt speed / olefile walker's" % name, t_walk / t_chunk)
    if shutil.which("catppt"):
        t_cat = best_of(lambda: subprocess.run(["catppt", path], stdout=subprocess.PIPE, check=False), 1)
        out = subprocess.run(["catppt", path], stdout=subprocess.PIPE, check=False).stdout
        print("%-12s catppt %.4fs (%d bytes of text)" % ("", t_cat, len(out)))


def per_char_growth(small, large, rounds=5):
    """chunk_ppt's CPU time per character of Markdown on `large` over that on `small`, the two
    interleaved over `rounds` so that a busy spell of the machine slows both."""
    t_small = t_large = float("inf")
    for _ in range(rounds):
        t_small = min(t_small, best_cpu(lambda: _native.chunk_ppt(small), 5))
        t_large = min(t_large, best_cpu(lambda: _native.chunk_ppt(large), 2))
    return (t_large / len(_native.ppt_to_markdown(large))) / (t_small / len(_native.ppt_to_markdown(small)))


def main():
    os.makedirs(CACHE, exist_ok=True)
    decks = {}
    for slides in (200, 2000):
        decks[("writer", slides)] = writer_deck(slides)
        report("writer %d" % slides, decks[("writer", slides)])
        lo = lo_deck(slides)
        if lo:
            decks[("lo", slides)] = lo
            report("lo %d" % slides, lo)
    for kind in ("writer", "lo"):
        if (kind, 200) in decks and (kind, 2000) in decks:
            growth = per_char_growth(decks[(kind, 200)], decks[(kind, 2000)])
            print("%s: chunk_ppt time per character of Markdown at 2,000 slides / at 200: %.2f (at most 1.3: %s)"
                  % (kind, growth, verdict(growth <= 1.3)))
            record("ppt", "%s: chunk_ppt per-character time, 2,000 / 200 slides" % kind, growth, "<= 1.3")
    path = writer_deck(2000)
    one = best_of(lambda: _native.chunk_ppt(path))

    def pair():
        ts = [threading.Thread(target=lambda: _native.chunk_ppt(path)) for _ in range(2)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    two = best_of(pair)
    print("2 threads: %.2fx one" % (2 * one / two))
    record("ppt", "chunk_ppt 2 threads over 1", 2 * one / two)
    lo = lo_deck(200)
    if lo:
        with tempfile.TemporaryDirectory() as tmp:
            t = time.perf_counter()
            subprocess.run(["soffice", "-env:UserInstallation=file://%s/profile" % tmp, "--headless",
                            "--convert-to", "odp", "--outdir", tmp, lo],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=tmp))
            t_lo = time.perf_counter() - t
        t_ours = best_of(lambda: _native.chunk_ppt(lo))
        print("LibreOffice --convert-to odp (200 slides): %.2fs, x%.0f chunk_ppt" % (t_lo, t_lo / t_ours))
        record("ppt", "chunk_ppt speed / LibreOffice --convert-to odp's", t_lo / t_ours)
    print("peak RSS %d MB" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024))


if __name__ == "__main__":
    main()

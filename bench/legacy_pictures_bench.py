"""Word and PowerPoint 97-2003 picture figures: LibreOffice-made .doc and .ppt files with 200
pictures of 50-500 KB, and the test writer's deck showing one picture on 2,000 slides. Each picture
call is set beside its plain call, an olefile-based extractor (store walk over the Pictures or Data
stream) and LibreOffice's conversion to .docx/.pptx. Files are cached in the system's temporary
directory, never committed. Run by hand; needs Pillow, olefile and LibreOffice for the LibreOffice
files (skipped without them).

Usage: PYTHONPATH=build-dev/python python bench/legacy_pictures_bench.py
"""

import base64
import io
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures", "pictures"))

from support import ppt_writer as pw  # noqa: E402
from support.doc_writer import blip, fbse  # noqa: E402
from py_brevora import _native  # noqa: E402
from common import best_of, record  # noqa: E402

CACHE = os.path.join(tempfile.gettempdir(), "brevora_legacy_pictures_bench")
BLIP_TYPES = {0xF01A, 0xF01B, 0xF01C, 0xF01D, 0xF01E, 0xF01F, 0xF029, 0xF02A}


def noise_picture(k):
    from PIL import Image
    rnd = random.Random(k)
    side = rnd.randint(130, 420)
    img = Image.frombytes("RGB", (side, side), bytes(rnd.getrandbits(8) for _ in range(side * side * 3)))
    buf = io.BytesIO()
    img.save(buf, "JPEG" if k % 2 else "PNG", quality=95)
    return buf.getvalue()


def lo_file(kind, count=200):
    path = os.path.join(CACHE, "lo_%d.%s" % (count, kind))
    if os.path.exists(path):
        return path
    if not shutil.which("soffice"):
        return None
    try:
        import make_fixtures as mf
    except ImportError:
        return None
    pics = [noise_picture(k) for k in range(count)]
    if kind == "doc":
        body = "".join('<text:p>Paragraph %d %s</text:p>' % (k, mf.frame(p, "as-char", "p%d" % k))
                       for k, p in enumerate(pics))
        src = (f'<?xml version="1.0" encoding="UTF-8"?><office:document {mf.NS} office:version="1.2" '
               'office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>'
               f'{body}</office:text></office:body></office:document>')
        suffix, target = ".fodt", "doc:MS Word 97"
    else:
        pages = "".join(
            '<draw:page draw:name="p%d" draw:master-page-name="M"><draw:frame svg:x="2cm" svg:y="2cm" '
            'svg:width="3cm" svg:height="3cm"><draw:image><office:binary-data>%s</office:binary-data>'
            '</draw:image></draw:frame></draw:page>' % (k, base64.b64encode(p).decode()) for k, p in enumerate(pics))
        src = (f'<?xml version="1.0" encoding="UTF-8"?><office:document {mf.NS} office:version="1.2" '
               'office:mimetype="application/vnd.oasis.opendocument.presentation"><office:master-styles>'
               '<style:master-page style:name="M"/></office:master-styles><office:body><office:presentation>'
               f'{pages}</office:presentation></office:body></office:document>')
        suffix, target = ".fodp", "ppt:MS PowerPoint 97"
    os.makedirs(CACHE, exist_ok=True)
    tmp = tempfile.mkdtemp()
    try:
        with open(os.path.join(tmp, "src" + suffix), "w") as f:
            f.write(src)
        subprocess.run(["soffice", f"-env:UserInstallation=file://{tmp}/profile", "--headless", "--convert-to",
                        target, "--outdir", tmp, os.path.join(tmp, "src" + suffix)], check=True,
                       capture_output=True, timeout=900)
        made = os.path.join(tmp, "src." + kind)
        if not os.path.exists(made):  # LibreOffice exits 0 when it lacks the part that converts
            print("LibreOffice could not write a .%s: that deck is skipped" % kind)
            return None
        shutil.copy(made, path)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return path


def writer_deck(slides=2000):
    path = os.path.join(CACHE, "writer_one_picture_%d.ppt" % slides)
    if os.path.exists(path):
        return path
    d = pw.Deck()
    store = pw.container(0x040B, pw.container(0xF000, pw.container(0xF001, fbse(blip(noise_picture(1), "jpg")))))
    d.add(pw.container(pw.DOCUMENT, pw.rec(0x03E9, bytes(40)) + store), 1)
    opt = pw.rec(0xF00B, struct.pack("<HI", 0x4104, 1), instance=1, version=3)
    for k in range(slides):
        shapes = pw.container(0xF004, pw.text_header(4), pw.chars("Slide %d text." % k)) + pw.container(0xF004, opt)
        d.add(pw.container(pw.SLIDE, pw.container(0x040C, pw.container(0xF002, shapes))), k + 2)
    edit = d.commit()
    os.makedirs(CACHE, exist_ok=True)
    with open(path, "wb") as f:
        f.write(pw.ppt_file(d.stream, pw.current_user(edit)))
    return path


def olefile_extract(path):
    """Every BLIP of the store's streams, found by walking records (the Python reference)."""
    import olefile
    out = []
    with olefile.OleFileIO(path) as ole:
        for name in ("Pictures", "Data", "WordDocument"):
            if not ole.exists(name):
                continue
            data = ole.openstream(name).read()
            pos = 0
            while pos + 8 <= len(data):
                ver_inst, rtype, length = struct.unpack_from("<HHI", data, pos)
                if rtype in BLIP_TYPES:
                    out.append(data[pos + 25:pos + 8 + length])
                    pos += 8 + length
                elif rtype == 0xF007 and ver_inst & 0xF == 2:
                    pos += 8 + 36  # enter the FBSE's embedded BLIP
                else:
                    pos += 1 if rtype < 0xF000 else 8
    return out


def libreoffice(path, target):
    tmp = tempfile.mkdtemp()
    try:
        t = time.perf_counter()
        subprocess.run(["soffice", f"-env:UserInstallation=file://{tmp}/profile", "--headless", "--convert-to",
                        target, "--outdir", tmp, path], check=True, capture_output=True, timeout=900)
        return time.perf_counter() - t
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def report(label, path, kind):
    if not path:
        print("%-28s skipped" % label)
        return
    plain_chunk = getattr(_native, "chunk_%s" % kind)
    pic_chunk = getattr(_native, "chunk_%s_structural_with_images" % kind)
    plain_md = getattr(_native, "%s_to_markdown" % kind)
    pic_md = getattr(_native, "%s_to_markdown_with_images" % kind)
    size = os.path.getsize(path)
    chunks, images = pic_chunk(path)
    picture_bytes = sum(len(b) for _, b in images)
    t_plain, t_pic = best_of(lambda: plain_chunk(path)), best_of(lambda: pic_chunk(path))
    t_md, t_pic_md = best_of(lambda: plain_md(path)), best_of(lambda: pic_md(path))
    t_copy = best_of(lambda: [bytes(bytearray(b)) for _, b in images])
    t_ole = best_of(lambda: olefile_extract(path), 1)
    print("%-28s %7.0f KB  %4d chunks %3d pictures (%6.0f KB)" % (label, size / 1024, len(chunks), len(images),
                                                                  picture_bytes / 1024))
    print("  chunk plain %.4fs  with pictures %.4fs  (%.2fx of plain + one copy)" %
          (t_plain, t_pic, t_pic / (t_plain + t_copy)))
    fmt = kind + " pictures"
    record(fmt, "%s: structural with pictures / (plain + one copy)" % label, t_pic / (t_plain + t_copy))
    print("  markdown plain %.4fs  with pictures %.4fs" % (t_md, t_pic_md))
    print("  olefile extractor %.4fs  (%.1fx ours)" % (t_ole, t_ole / t_pic))
    record(fmt, "%s: speed / olefile extractor's" % label, t_ole / t_pic)
    if shutil.which("soffice") and "--no-lo" not in sys.argv:
        t_lo = libreoffice(path, "docx" if kind == "doc" else "pptx")
        print("  LibreOffice conversion %.2fs  (%.0fx ours)" % (t_lo, t_lo / t_pic))
        record(fmt, "%s: speed / LibreOffice conversion's" % label, t_lo / t_pic)
    print("  peak RSS so far %.0f MB (input %.1f MB)" %
          (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024, size / 1048576))


def main():
    report("writer deck, 2,000 uses", writer_deck(), "ppt")
    report("LibreOffice .doc, 200 pics", lo_file("doc"), "doc")
    report("LibreOffice .ppt, 200 pics", lo_file("ppt"), "ppt")


if __name__ == "__main__":
    main()

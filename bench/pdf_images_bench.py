"""PDF pictures: pictures per second of pdf_to_markdown_with_images against a PyMuPDF
extract_image loop over the same 200-page file (one JPEG and one Flate RGB picture per page), and
rendered pages per second of chunk_pdf_with_images on a 100-page scan (undecodable CCITT
pictures) against `pdftoppm -r 150 -png`; peak memory over the input, and growth with half the
pages. PyMuPDF (pip) and pdftoppm (poppler-utils) are compared against only, when present.

Usage: PYTHONPATH=build-dev/python python bench/pdf_images_bench.py
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from support import pdf_writer as w  # noqa: E402
from common import best_of, peak_rss_ratio  # noqa: E402
from common import record  # noqa: E402

from py_brevora import _native  # noqa: E402


def jpeg_bytes():
    # A real baseline JPEG of 64 x 48 is made by Pillow when present; else a stored stand-in
    # (passed through all the same: JPEG data is never decoded).
    try:
        import io

        from PIL import Image
        b = io.BytesIO()
        Image.linear_gradient("L").resize((64, 48)).convert("RGB").save(b, "JPEG")
        return b.getvalue()
    except ImportError:
        return b"\xff\xd8" + bytes(2000) + b"\xff\xd9"


def picture_pdf(pages):
    jpg = jpeg_bytes()
    objs = [None, None]
    kids = []
    for n in range(pages):
        rgb = bytes((i * 7 + n) % 256 for i in range(64 * 48 * 3))
        objs.append(w.stream(jpg, "/Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 /Filter /DCTDecode"))
        a = len(objs)
        objs.append(w.stream(zlib.compress(rgb), "/Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB "
                                                  "/BitsPerComponent 8 /Filter /FlateDecode"))
        b = len(objs)
        objs.append(w.stream("BT /F1 12 Tf 72 720 Td (Page %d) Tj ET q 64 0 0 48 72 600 cm /A Do Q "
                             "q 64 0 0 48 72 500 cm /B Do Q" % n))
        c = len(objs)
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font "
                    "/Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /A %d 0 R /B %d 0 R >> >> "
                    "/Contents %d 0 R >>" % (a, b, c))
        kids.append(len(objs))
    objs[0] = "<< /Type /Catalog /Pages 2 0 R >>"
    objs[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    return w.build(objs)


def scan_pdf(pages):
    objs = [None, None]
    kids = []
    fax = w.stream(b"\x00" * 64, "/Subtype /Image /Width 1700 /Height 2200 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 1700 >>")
    for _ in range(pages):
        objs.append(fax)
        a = len(objs)
        objs.append(w.stream("q 612 0 0 792 0 0 cm /A Do Q"))
        c = len(objs)
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /A %d 0 R >> >> "
                    "/Contents %d 0 R >>" % (a, c))
        kids.append(len(objs))
    objs[0] = "<< /Type /Catalog /Pages 2 0 R >>"
    objs[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    return w.build(objs)


def main():
    tmp = tempfile.mkdtemp(prefix="pdf_images_bench")
    try:
        pics = os.path.join(tmp, "pictures.pdf")
        half = os.path.join(tmp, "half.pdf")
        scan = os.path.join(tmp, "scan.pdf")
        with open(pics, "wb") as f:
            f.write(picture_pdf(200))
        with open(half, "wb") as f:
            f.write(picture_pdf(100))
        with open(scan, "wb") as f:
            f.write(scan_pdf(100))
        n = len(_native.pdf_to_markdown_with_images(pics)[1])
        ours = best_of(lambda: _native.pdf_to_markdown_with_images(pics))
        ours_half = best_of(lambda: _native.pdf_to_markdown_with_images(half))
        print("pictures: %d in %.3f s = %.0f pictures/s; 100 pages take %.2f of 200 pages' time"
              % (n, ours, n / ours, ours_half / ours))
        record("pdf pictures", "pdf_to_markdown_with_images time, 100 / 200 pages", ours_half / ours)
        try:
            import fitz

            def mupdf():
                doc = fitz.open(pics)
                for page in doc:
                    for img in page.get_images(full=True):
                        doc.extract_image(img[0])
            ref = best_of(mupdf)
            print("  PyMuPDF extract_image loop: %.3f s; ours / PyMuPDF = %.2f" % (ref, ours / ref))
            record("pdf pictures", "pdf_to_markdown_with_images time / PyMuPDF extract_image loop's", ours / ref)
        except ImportError:
            print("  PyMuPDF not installed: no comparison")
        rss = peak_rss_ratio(pics, "py_brevora._native.pdf_to_markdown_with_images(%r)" % pics)
        print("  peak RSS over input: %.1f" % rss)
        record("pdf pictures", "pdf_to_markdown_with_images peak RSS / input", rss)

        t = time.perf_counter()
        chunks, rendered = _native.chunk_pdf_with_images(scan, "default", 3, 1, 3, 15)
        ours = time.perf_counter() - t
        width, height = struct.unpack(">II", rendered[0][1][16:24])
        print("rendering: %d pages (%dx%d) in %.2f s = %.1f pages/s" % (len(rendered), width, height, ours,
                                                                        len(rendered) / ours))
        if shutil.which("pdftoppm"):
            t = time.perf_counter()
            subprocess.run(["pdftoppm", "-q", "-r", "150", "-png", scan, os.path.join(tmp, "p")], check=True)
            ref = time.perf_counter() - t
            print("  pdftoppm -r 150 -png: %.2f s; ours / pdftoppm = %.2f" % (ref, ours / ref))
            record("pdf pictures", "chunk_pdf_with_images rendering time / pdftoppm's", ours / ref)
        else:
            print("  pdftoppm not installed: no comparison")
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()

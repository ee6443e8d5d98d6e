"""Rebuilds the picture fixtures with real tools (Pillow, LibreOffice, libtiff's tiff2pdf,
reportlab). Run from anywhere; writes next to this script.

pictures.pdf     LibreOffice Writer export of an HTML page with text and four pictures: an RGB PNG,
                 a JPEG, a PNG with transparency (a soft mask) and a GIF (a palette).
scan_ccitt.pdf   tiff2pdf of a two-page Group 4 fax TIFF at 50 dpi on letter paper: one CCITT
                 picture per page and no text, so nothing decodes and the pages are rendered.
scan_flate.pdf   reportlab: two pages, each one full-page gray picture (Flate) and no text.
transparent.pdf  reportlab: a line of text and a PNG with an alpha channel (Flate RGB with a soft
                 mask, which LibreOffice would turn into a JPEG).
"""
import os
import shutil
import subprocess
import tempfile

from PIL import Image, ImageDraw
from reportlab.lib.pagesizes import letter
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))


def pictures(tmp):
    rgb = Image.new("RGB", (40, 30), (200, 30, 30))
    ImageDraw.Draw(rgb).rectangle((10, 5, 30, 25), fill=(20, 180, 40))
    rgb.save(os.path.join(tmp, "rgb.png"))
    photo = Image.linear_gradient("L").resize((48, 32)).convert("RGB")
    photo.save(os.path.join(tmp, "photo.jpg"), quality=60)
    clear = Image.new("RGBA", (32, 32), (0, 0, 255, 0))
    ImageDraw.Draw(clear).ellipse((4, 4, 28, 28), fill=(0, 0, 255, 255))
    clear.save(os.path.join(tmp, "clear.png"))
    pal = Image.new("P", (24, 24))
    pal.putpalette([255, 255, 0, 0, 0, 128] + [0] * 762)
    ImageDraw.Draw(pal).rectangle((6, 6, 18, 18), fill=1)
    pal.save(os.path.join(tmp, "palette.gif"))
    html = """<html><body>
<h1>Picture report</h1>
<p>The first picture is a red and green PNG drawing.</p>
<p><img src="rgb.png" width="40" height="30"></p>
<p>A small photograph stored as JPEG follows.</p>
<p><img src="photo.jpg" width="48" height="32"></p>
<p>A blue disc on a transparent background.</p>
<p><img src="clear.png" width="32" height="32"></p>
<p>Last, a two-colour GIF.</p>
<p><img src="palette.gif" width="24" height="24"></p>
</body></html>"""
    with open(os.path.join(tmp, "pictures.html"), "w") as f:
        f.write(html)
    subprocess.run(["soffice", "--headless", "--infilter=HTML (StarWriter)", "--convert-to",
                    "pdf:writer_pdf_Export", "--outdir", tmp, os.path.join(tmp, "pictures.html")],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(tmp, "pictures.pdf"), os.path.join(HERE, "pictures.pdf"))


def scan_ccitt(tmp):
    pages = []
    for n in range(2):
        im = Image.new("1", (425, 550), 1)
        d = ImageDraw.Draw(im)
        d.rectangle((40, 40 + 60 * n, 380, 80 + 60 * n), fill=0)
        d.text((50, 200), "Scanned page %d" % (n + 1), fill=0)
        pages.append(im)
    tif = os.path.join(tmp, "scan.tif")
    pages[0].save(tif, compression="group4", save_all=True, append_images=pages[1:], dpi=(50, 50))
    subprocess.run(["tiff2pdf", "-o", os.path.join(HERE, "scan_ccitt.pdf"), tif], check=True)


def scan_flate(tmp):
    c = canvas.Canvas(os.path.join(HERE, "scan_flate.pdf"), pagesize=letter, pageCompression=1)
    for n in range(2):
        im = Image.new("L", (85, 110), 255)
        ImageDraw.Draw(im).rectangle((10, 10 + 20 * n, 75, 30 + 20 * n), fill=0)
        c.drawImage(ImageReader(im), 0, 0, width=letter[0], height=letter[1])
        c.showPage()
    c.save()


def transparent():
    c = canvas.Canvas(os.path.join(HERE, "transparent.pdf"), pagesize=letter, pageCompression=1)
    c.setFont("Helvetica", 12)
    c.drawString(72, 720, "A disc with a transparent background.")
    im = Image.new("RGBA", (20, 16), (255, 0, 0, 0))
    ImageDraw.Draw(im).ellipse((2, 2, 17, 13), fill=(255, 0, 0, 255))
    c.drawImage(ImageReader(im), 72, 600, width=40, height=32, mask="auto")
    c.save()


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as tmp:
        pictures(tmp)
        scan_ccitt(tmp)
        scan_flate(tmp)
        transparent()

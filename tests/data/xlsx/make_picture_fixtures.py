"""Makes the spreadsheet picture workbooks in this folder.

Pillow draws three tiny pictures (PNG, JPEG, GIF); XlsxWriter places them (pictures.xlsx: a
description with blanks, a picture without one, the same PNG twice, a sheet with pictures only,
a sheet left without pictures); openpyxl places the PNG on its own (pictures_openpyxl.xlsx);
LibreOffice Calc (soffice --headless --convert-to ods) makes the OpenDocument twin pictures.ods.
Run from anywhere: python3 make_picture_fixtures.py
"""
import io
import os
import shutil
import subprocess
import tempfile

import openpyxl
import openpyxl.drawing.image
import xlsxwriter
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


def picture(fmt, colour, size=(4, 3)):
    out = io.BytesIO()
    img = Image.new("RGB", size, colour)
    if fmt == "GIF":
        img = img.convert("P")
    img.save(out, fmt)
    return out.getvalue()


PNG = picture("PNG", (200, 30, 30))
JPEG = picture("JPEG", (30, 200, 30), (8, 8))
GIF = picture("GIF", (30, 30, 200))


def with_xlsxwriter():
    wb = xlsxwriter.Workbook(path("pictures.xlsx"))
    sales = wb.add_worksheet("Sales")
    sales.write_row(0, 0, ["Region", "Total"])
    sales.write_row(1, 0, ["North", 12])
    sales.write_row(2, 0, ["South", 7])
    sales.insert_image("D2", "logo.png", {"image_data": io.BytesIO(PNG), "description": "  A chart of sales "})
    sales.insert_image("D8", "logo.png", {"image_data": io.BytesIO(PNG), "description": "Q&A"})
    plain = wb.add_worksheet("Plain")
    plain.write_row(0, 0, ["Name", "Value"])
    plain.write_row(1, 0, ["a", 1])
    gallery = wb.add_worksheet("Gallery")
    gallery.insert_image("B2", "photo.jpeg", {"image_data": io.BytesIO(JPEG)})
    gallery.insert_image("B9", "dot.gif", {"image_data": io.BytesIO(GIF), "decorative": True})
    wb.close()


def with_openpyxl():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Only"
    ws.append(["Key", "Value"])
    ws.append(["k", 1])
    ws.add_image(openpyxl.drawing.image.Image(io.BytesIO(PNG)), "D2")
    wb.save(path("pictures_openpyxl.xlsx"))


def ods_twin():
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(path("pictures.xlsx"), tmp)
        subprocess.run(["soffice", "--headless", "--convert-to", "ods", "--outdir", tmp,
                        os.path.join(tmp, "pictures.xlsx")], check=True, capture_output=True)
        shutil.copy(os.path.join(tmp, "pictures.ods"), path("pictures.ods"))


if __name__ == "__main__":
    with_xlsxwriter()
    with_openpyxl()
    ods_twin()

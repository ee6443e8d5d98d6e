#!/usr/bin/env python3
"""Writes the PDF fuzz seeds: small generated documents (text, fonts, links, forms, object
streams free), the fixtures (one also packed in object streams by qpdf) and truncated and
byte-flipped copies of them. Run from the repository root."""
import os
import random
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests"))
from support import pdf_writer as w  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "corpus")

docs = {
    "text": w.text_pdf([w.lines([("Title of it", "F2", 20), "Body text line one.", "1. item"])]),
    "two_pages": w.text_pdf([w.lines(["Page one."]), w.lines(["Page two."])], compress=False),
    "tj": w.text_pdf(["BT /F1 12 Tf 72 700 Td [(A) -250 (B)] TJ 0 -14 Td (C) ' 1 2 (D) \" ET"], compress=False),
    "inline_image": w.text_pdf(["q BI /W 2 /H 2 /BPC 8 /CS /G ID  EI \nEI Q BT /F1 9 Tf (x) Tj ET"], compress=False),
}
FIXTURES = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "fixtures", "pdf")
for name in ("report", "letter", "compact_font"):
    with open(os.path.join(FIXTURES, name + ".pdf"), "rb") as f:
        docs[name] = f.read()
# The report with its page, links and resources packed in object streams, as pdfTeX writes them.
packing = ["qpdf", "--object-streams=generate", "--compress-streams=n", "--deterministic-id"]
docs["report_objstm"] = subprocess.run(packing + [os.path.join(FIXTURES, "report.pdf"), "-"], check=True,
                                       capture_output=True).stdout
# Form fields and printed annotations, stream lengths naming their own object, marked content
# giving text (/ActualText), Type3 glyphs named by their codes and two columns with code drawn over
# the next one's words.
for name in ("annotations", "form_reportlab", "length_loop", "actual_text", "type3_names", "frames_code_over"):
    with open(os.path.join(FIXTURES, name + ".pdf"), "rb") as f:
        docs[name] = f.read()
random.seed(7)
# The byte routes and the streaming producer replay the same seeds.
SEED_DIRS = ("pdf_bytes", "pdf_stream")
for name, data in docs.items():
    flipped = bytearray(data)
    for _ in range(8):
        i = random.randrange(len(flipped))
        flipped[i] ^= 1 << random.randrange(8)
    for d in SEED_DIRS:
        os.makedirs(os.path.join(OUT, d), exist_ok=True)
        with open(os.path.join(OUT, d, name + ".pdf"), "wb") as f:
            f.write(data)
        with open(os.path.join(OUT, d, name + "_cut.pdf"), "wb") as f:
            f.write(data[: len(data) * 2 // 3])
        with open(os.path.join(OUT, d, name + "_flip.pdf"), "wb") as f:
            f.write(bytes(flipped))

syntax = {
    "content": b"q 1 0 0 1 5 5 cm BT /F1 12 Tf (a\\101\\)) Tj <4142> Tj [1 (x) <<>>] TJ ET Q",
    "cmap": b"beginbfchar <01> <0041> endbfchar beginbfrange <00> <05> [<0041> <0042>] <10> <20> <D83DDE00> endbfrange",
    "type1": b"/Encoding 256 array\ndup 65 /A put\ndup 66 /uni0042 put\nreadonly def\neexec",
    "flate": zlib.compress(b"hello hello hello"),
    "a85": b"<~87cURDZ~>",
}
# The compact font program of the fixture, as its FontFile3 stream holds it.
font_file = docs["compact_font"].split(b"/Subtype /Type1C")[1].split(b"stream")[1]
syntax["cff"] = zlib.decompressobj().decompress(font_file.lstrip(b"\r\n"))
for name, data in syntax.items():
    with open(os.path.join(OUT, "pdf_syntax", name), "wb") as f:
        f.write(data)

"""Writes the seed corpora of the odf_bytes and odf_content fuzz targets.

odf_bytes seeds are one selector byte (odd: presentation) followed by a package; odf_content
seeds are content.xml texts. The committed tool-made fixtures under tests/fixtures/odf are added when
present.

Usage: python3 fuzz/seeds/make_odf_seeds.py
"""

import glob
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
BYTES_OUT = os.path.join(HERE, "..", "corpus", "odf_bytes")
CONTENT_OUT = os.path.join(HERE, "..", "corpus", "odf_content")

PNG = b"\x89PNG\r\n\x1a\n" + b"\x00" * 16

TEXT = (
    '<?xml version="1.0"?><office:document-content><office:automatic-styles>'
    '<text:list-style style:name="L1"><text:list-level-style-number text:level="1"/></text:list-style>'
    "</office:automatic-styles><office:body><office:text>"
    '<text:h text:outline-level="2">Title</text:h>'
    '<text:p>Before<text:note><text:note-citation>1</text:note-citation><text:note-body><text:p>Note</text:p>'
    "</text:note-body></text:note> after <text:a xlink:href=\"u\">link</text:a>&amp;lt;<text:s/></text:p>"
    '<text:list text:style-name="L1"><text:list-item><text:p>one</text:p><text:p>two</text:p>'
    "<text:list><text:list-item><text:p>inner</text:p></text:list-item></text:list></text:list-item></text:list>"
    '<table:table><table:table-row><table:table-cell table:number-columns-repeated="3"><text:p>c</text:p>'
    "</table:table-cell><table:table-cell/></table:table-row><table:table-row><table:table-cell>"
    "<table:table><table:table-row><table:table-cell><text:p>n</text:p></table:table-cell></table:table-row>"
    "</table:table></table:table-cell></table:table-row></table:table>"
    '<text:p><draw:frame draw:name="Pic"><draw:image xlink:href="Pictures/p.png"/></draw:frame></text:p>'
    "<text:tracked-changes><text:p>gone</text:p></text:tracked-changes>"
    "</office:text></office:body></office:document-content>"
)

DECK = (
    "<office:document-content><office:body><office:presentation>"
    "<draw:page><draw:frame><draw:text-box><text:p>Slide title</text:p><text:p>Body</text:p></draw:text-box>"
    "</draw:frame><presentation:notes><draw:frame><draw:text-box><text:p>Say hi</text:p></draw:text-box>"
    "</draw:frame></presentation:notes></draw:page><draw:page/>"
    "</office:presentation></office:body></office:document-content>"
)

META = "<office:document-meta><office:meta><dc:title>T</dc:title><dc:creator>C</dc:creator></office:meta></office:document-meta>"


def package(mimetype, content, extra=()):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        if mimetype:
            z.writestr(zipfile.ZipInfo("mimetype"), mimetype, compress_type=zipfile.ZIP_STORED)
        z.writestr("content.xml", content)
        z.writestr("meta.xml", META)
        for name, data in extra:
            z.writestr(name, data)
    return buf.getvalue()


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    text = package("application/vnd.oasis.opendocument.text", TEXT, [("Pictures/p.png", PNG)])
    deck = package("application/vnd.oasis.opendocument.presentation", DECK)
    write(BYTES_OUT, "text.bin", b"\x00" + text)
    write(BYTES_OUT, "deck.bin", b"\x01" + deck)
    write(BYTES_OUT, "mismatch.bin", b"\x00" + deck)
    write(BYTES_OUT, "truncated.bin", b"\x00" + text[: len(text) // 2])
    write(BYTES_OUT, "encrypted.bin", b"\x00" + package("", TEXT, [("META-INF/manifest.xml", "<manifest:encryption-data/>")]))
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "fixtures", "odf", "*.od[tp]"))):
        with open(path, "rb") as f:
            data = f.read()
        write(BYTES_OUT, os.path.basename(path) + ".bin", (b"\x01" if path.endswith(".odp") else b"\x00") + data)
    write(CONTENT_OUT, "text.xml", TEXT.encode())
    write(CONTENT_OUT, "deck.xml", DECK.encode())
    write(CONTENT_OUT, "truncated.xml", b"<office:document-content><office:body>")
    write(CONTENT_OUT, "mismatched.xml", b"<a><b></a>")
    write(CONTENT_OUT, "doctype.xml", b'<!DOCTYPE d [<!ENTITY e "x">]><r><text:p>&e;&zzz;</text:p></r>')


if __name__ == "__main__":
    main()

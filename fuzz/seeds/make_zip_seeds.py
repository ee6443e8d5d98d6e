"""Writes the seed corpora of the zip_archive and zip_part_names fuzz targets (fuzz/corpus/zip_archive,
fuzz/corpus/zip_part_names).

Usage: python3 fuzz/seeds/make_zip_seeds.py
"""

import io
import os
import struct
import zipfile
import warnings
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "zip_archive")

DOC = (b'<?xml version="1.0"?><w:document xmlns:w="w"><w:body><w:p><w:r><w:t>Hello &amp; '
       b"world</w:t></w:r></w:p></w:body></w:document>")
RELS = (b'<Relationships><Relationship Id="rId1" Type="x/officeDocument" '
        b'Target="word/document.xml"/></Relationships>')


def package(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, method in entries:
            z.writestr(zipfile.ZipInfo(name), data, compress_type=method)
    return buf.getvalue()


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    warnings.simplefilter("ignore")  # the duplicate name is meant
    os.makedirs(OUT, exist_ok=True)
    d, s = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
    docx = package([("[Content_Types].xml", b"<Types/>", d), ("_rels/.rels", RELS, d),
                    ("word/document.xml", DOC, d), ("word/media/", b"", s)])
    write("docx_like.zip", docx)
    write("stored_and_duplicates.zip",
          package([("mimetype", b"application/vnd.oasis.opendocument.text", s),
                   ("content.xml", b"<office:document-content><office:body>", d),
                   ("content.xml", b"<second/>", d), ("caf\xe9.xml".encode("latin-1").decode("cp437"), b"<a/>", s)]))
    write("nested.zip", package([("inner.zip", docx, s), ("x.xml", b"<x>&#x41;</x>", d)]))
    write("bomb_small.zip", package([("zeros.xml", b"<a>" + b"\0" * 200000 + b"</a>", d)]))
    # A flipped CRC byte in both headers.
    bad = bytearray(package([("a.xml", DOC, d)]))
    crc = struct.pack("<I", zlib.crc32(DOC))
    i = bad.find(crc)
    while i >= 0:
        bad[i] ^= 1
        i = bad.find(crc, i + 1)
    write("bad_crc.zip", bytes(bad))
    # The encryption flag set in both headers, data left plain.
    enc = bytearray(package([("secret.xml", DOC, d)]))
    for sig, off in ((b"PK\x03\x04", 6), (b"PK\x01\x02", 8)):
        j = enc.find(sig)
        enc[j + off] |= 1
    write("encrypted_flag.zip", bytes(enc))
    write("empty_archive.zip", package([]))
    # Written to a stream that cannot seek: sizes after the data, ZIP64 fields for the first entry.
    stream = Unseekable()
    with zipfile.ZipFile(stream, "w", d) as z:
        info = zipfile.ZipInfo("word/document.xml")
        info.compress_type = d
        with z.open(info, "w", force_zip64=True) as f:
            f.write(DOC)
        z.writestr(zipfile.ZipInfo("s.txt"), b"stored", compress_type=s)
    write("streamed_zip64.zip", bytes(stream.data))
    # A comment that holds an end record of an empty archive.
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", d) as z:
        z.writestr(zipfile.ZipInfo("a.xml"), DOC, compress_type=d)
        z.comment = b"PK\x05\x06" + b"\0" * 18
    write("end_record_in_comment.zip", buf.getvalue())
    # A stub before the archive, its offsets as written: read by the end record's place.
    write("behind_prefix.zip", b"MZ stub " * 16 + docx)
    write("behind_prefix_zip64.zip", b"#!/bin/sh\nexit 0\n" + bytes(stream.data))


# Entry names, then after "\0\0" the names asked for, one a line.
PART_NAMES = {
    "office": (["[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                "word/media/image1.png"], ["WORD/Document.xml", "word\\media\\IMAGE1.PNG", "/word/document.xml"]),
    "recased": (["XL/Workbook.xml", "xl/workbook.xml", "xl\\worksheets\\Sheet1.xml"],
                ["xl/WORKBOOK.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/../workbook.xml"]),
    "duplicates": (["ppt/slides/slide1.xml", "PPT/slides/slide1.xml", "ppt/slides/slide1.xml", "ppt\\slides\\slide1.xml"],
                   ["Ppt/Slides/Slide1.XML", "ppt/slides/slide1.xml"]),
    "odd_bytes": (["caf\xe9/\xc0.xml", "a/./b/../c", "", "/", "\\"], ["CAF\xc9/\xc0.xml", "A/./B/../C", "\\\\"]),
}


def part_name_seeds():
    out = os.path.join(os.path.dirname(OUT), "zip_part_names")
    os.makedirs(out, exist_ok=True)
    for label, (names, asked) in PART_NAMES.items():
        data = "\n".join(names).encode("latin-1") + b"\0\0" + "\n".join(asked).encode("latin-1")
        with open(os.path.join(out, label), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
    part_name_seeds()

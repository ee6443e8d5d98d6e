"""Spreadsheet pictures: picture chunks ahead of the text chunks, Markdown references after each
sheet's table, and the bytes routes, on the committed fixtures (tests/fixtures/xlsx, made by
make_picture_fixtures.py) and hand-built packages."""
import io
import os
import struct
import zipfile
import zlib

import pytest

from py_brevora import _native

from support import xlsx_package as pkg

DATA = os.path.join(os.path.dirname(__file__), "fixtures", "xlsx")
XLSX = os.path.join(DATA, "pictures.xlsx")
ODS = os.path.join(DATA, "pictures.ods")


def content_name(data, ext):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x.%s" % (h, ext)


def media(path, entry):
    return zipfile.ZipFile(path).read(entry)


def with_images(path, mode="row", rows=1, window=3, overlap=1, headers=True, sheets=(), skip=True, chars=2000):
    return _native.chunk_xlsx_with_images(path, mode, rows, window, overlap, headers, list(sheets), skip, chars)


def picture_chunks(chunks):
    return [c for c in chunks if c["content_type"] == "image"]


def test_xlsx_pictures_come_first_with_their_sheets():
    png = content_name(media(XLSX, "xl/media/image1.png"), "png")
    jpeg = content_name(media(XLSX, "xl/media/image2.jpeg"), "jpeg")
    gif = content_name(media(XLSX, "xl/media/image3.gif"), "gif")
    chunks, images = with_images(XLSX)
    assert [c["content_type"] for c in chunks[:4]] == ["image"] * 4
    assert all(c["content_type"] == "row_document" for c in chunks[4:])
    assert chunks[4:] == _native.chunk_xlsx_row(XLSX, 1, True, [], True)["chunks"]
    metas = [c["metadata"] for c in chunks[:4]]
    assert [list(m) for m in metas] == [["sheet_name", "sheet_index", "image_name", "alt_text"]] * 4
    assert [(m["sheet_name"], m["sheet_index"], m["image_name"], m["alt_text"]) for m in metas] == [
        ("Sales", 0, png, "A chart of sales"),
        ("Sales", 0, png, "Q&A"),
        ("Gallery", 2, jpeg, "photo.jpeg"),  # XlsxWriter's default description is the file name
        ("Gallery", 2, gif, None),
    ]
    assert [c["content"] for c in chunks[:4]] == [png, png, jpeg, gif]
    assert images == [(png, media(XLSX, "xl/media/image1.png")), (jpeg, media(XLSX, "xl/media/image2.jpeg")),
                      (gif, media(XLSX, "xl/media/image3.gif"))]


def test_pictures_cover_every_sheet_whatever_the_filter():
    chunks, images = with_images(XLSX, sheets=["Plain"])
    assert len(picture_chunks(chunks)) == 4 and len(images) == 3
    assert {c["metadata"]["sheet_name"] for c in chunks[4:]} == {"Plain"}


def test_openpyxl_and_ods_pictures():
    path = os.path.join(DATA, "pictures_openpyxl.xlsx")
    chunks, images = with_images(path)
    assert [c["metadata"]["sheet_name"] for c in picture_chunks(chunks)] == ["Only"]
    assert images[0][0] == content_name(media(path, "xl/media/image1.png"), "png")

    chunks, images = with_images(ODS)
    metas = [c["metadata"] for c in picture_chunks(chunks)]
    # LibreOffice writes the description after the picture; it still reaches it.
    assert [(m["sheet_name"], m["sheet_index"], m["alt_text"]) for m in metas] == [
        ("Sales", 0, "A chart of sales"), ("Sales", 0, "Q&A"), ("Gallery", 2, "photo.jpeg"), ("Gallery", 2, None)]
    assert [name.rsplit(".", 1)[1] for name, _ in images] == ["png", "jpg", "gif"]
    assert metas[0]["image_name"] == metas[1]["image_name"] == images[0][0]


def test_markdown_with_pictures():
    png, jpeg, gif = (n for n, _ in with_images(XLSX)[1])
    md, images = _native.xlsx_to_markdown_with_images(XLSX)
    assert md == ("## Sales\n\n| Region | Total |\n| --- | --- |\n| North | 12 |\n| South | 7 |"
                  "\n\n![](%s)\n\n![](%s)\n\n---\n\n"
                  "## Plain\n\n| Name | Value |\n| --- | --- |\n| a | 1 |\n\n---\n\n"
                  "## Gallery\n\n![](%s)\n\n![](%s)" % (png, png, jpeg, gif))
    assert [n for n, _ in images] == [png, jpeg, gif]
    md, images = _native.xlsx_to_markdown_with_images(ODS)
    # LibreOffice leaves blank styled cells on the picture sheet: it renders as a table of blanks.
    assert md.count("![](") == 4 and md.endswith("\n\n![](%s)\n\n![](%s)" % (images[1][0], images[2][0]))
    assert "| 7 |  |  |\n" in md and "\n\n![](%s)\n\n![](%s)\n\n---\n\n## Plain" % ((images[0][0],) * 2) in md


def test_no_pictures_gives_the_plain_result():
    path = os.path.join(DATA, "two_sheets.xlsx")
    assert with_images(path) == (_native.chunk_xlsx_row(path, 1, True, [], True)["chunks"], [])
    assert _native.xlsx_to_markdown_with_images(path) == (_native.xlsx_to_markdown(path), [])


def test_order_of_checks(tmp_path):
    broken = tmp_path / "broken.xlsx"
    broken.write_bytes(b"not a workbook")
    cases = [
        (XLSX, dict(rows=0, chars=0), ValueError, "^rows_per_chunk must be greater than 0$"),
        (XLSX, dict(chars=0), ValueError, "^max_chunk_chars must be greater than 0$"),
        (str(broken), dict(mode="Row"), RuntimeError, "^Failed to open workbook: "),
        (str(broken), dict(mode="sliding_window", window=0), RuntimeError, "^Failed to open workbook: "),
        (XLSX, dict(mode="Row"), ValueError, "^Unknown XLSX mode: Row$"),
        (XLSX, dict(mode="sliding_window", window=0), ValueError, "^window_size must be greater than 0$"),
        (XLSX, dict(mode="sliding_window", window=3, overlap=3), ValueError, "^overlap must be less than window_size$"),
        (XLSX, dict(sheets=["Nope"]), ValueError, "^Sheet 'Nope' not found$"),
        (str(tmp_path / "x.csv"), {}, ValueError, r"^Expected a spreadsheet file \(\.xlsx, "),
        (str(tmp_path / "missing.xlsx"), {}, OSError, None),
    ]
    for path, args, exc, message in cases:
        with pytest.raises(exc, match=message):
            with_images(path, **args)
    with pytest.raises(RuntimeError, match="^Failed to open workbook: "):
        _native.xlsx_to_markdown_with_images(str(broken))


def test_bytes_routes():
    data = open(XLSX, "rb").read()
    for ext in ["xlsx", "XLSM", "xltx", "xltm"]:
        chunks, images = _native.get_chunks_with_images_from_bytes(data, "book." + ext, "default", 3, 1, 3, 15)
        assert (chunks, images) == with_images(XLSX)
        assert _native.get_markdown_with_images_from_bytes(data, "book." + ext) == \
            _native.xlsx_to_markdown_with_images(XLSX)
    ods = open(ODS, "rb").read()
    assert _native.get_chunks_with_images_from_bytes(ods, "b.ods", "default", 3, 1, 3, 15) == with_images(ODS)
    assert _native.get_markdown_with_images_from_bytes(ods, "b.ods") == _native.xlsx_to_markdown_with_images(ODS)
    with pytest.raises(ValueError, match="^paragraphs_per_page must be greater than 0$"):
        _native.get_chunks_with_images_from_bytes(data, "b.xlsx", "page_aware", 3, 1, 3, 0)
    with pytest.raises(ValueError, match="^Unknown XLSX mode: Row$"):
        _native.get_chunks_with_images_from_bytes(data, "b.xlsx", "Row", 3, 1, 3, 15)
    with pytest.raises(RuntimeError, match="^Failed to open workbook: "):
        _native.get_markdown_with_images_from_bytes(b"junk", "b.xlsx")


def test_module_order():
    names = list(_native.__all__)
    assert names.index("chunk_xlsx_with_images") < names.index("xlsx_to_markdown") < \
        names.index("xlsx_to_markdown_with_images")
    assert names.index("xlsx_to_markdown_with_images") == names.index("xlsx_to_markdown") + 1


# ---- Hand-built packages -------------------------------------------------------------------------

PNG = b"\x89PNG\r\n\x1a\nred"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def rels(*items):
    return '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>' \
        % "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % i for i in items)


def pic(cnvpr, embed="rId1"):
    return ('<xdr:twoCellAnchor><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" %s/></xdr:nvPicPr><xdr:blipFill>'
            '<a:blip r:embed="%s"/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor>' % (cnvpr, embed))


def book(entries, sheets=(("One", '<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>'),)):
    base = {"xl/worksheets/_rels/sheet1.xml.rels": rels(("rId1", REL, "drawing", "../drawings/drawing1.xml")),
            "xl/drawings/_rels/drawing1.xml.rels": rels(("rId1", REL, "image", "../media/image1.png")),
            "xl/media/image1.png": PNG}
    base.update(entries)
    return pkg.xlsx([(n, pkg.sheet_xml(x)) for n, x in sheets], extra_entries={k: v for k, v in base.items()
                                                                                if v is not None})


def bytes_pictures(data):
    chunks, images = _native.get_chunks_with_images_from_bytes(data, "b.xlsx", "default", 3, 1, 3, 15)
    return [c["metadata"]["alt_text"] for c in picture_chunks(chunks)], images


HOSTILE = [
    ("drawing rels cycle back to the sheet",
     {"xl/drawings/drawing1.xml": "<xdr:wsDr>%s</xdr:wsDr>" % pic('name="A"'),
      "xl/drawings/_rels/drawing1.xml.rels": rels(("rId1", REL, "image", "../worksheets/sheet1.xml"),
                                                  ("rId2", REL, "drawing", "../worksheets/sheet1.xml"))},
     []),
    ("targets outside the package",
     {"xl/drawings/drawing1.xml": "<xdr:wsDr>%s</xdr:wsDr>" % pic('name="A"'),
      "xl/drawings/_rels/drawing1.xml.rels": rels(("rId1", REL, "image", "../../../../etc/passwd.png"))},
     []),
    ("100,000 relationships, the last one used",
     {"xl/drawings/drawing1.xml": "<xdr:wsDr>%s</xdr:wsDr>" % pic('name="Last"', "r99999"),
      "xl/drawings/_rels/drawing1.xml.rels": rels(*[("r%d" % i, REL, "image", "../media/image1.png")
                                                    for i in range(100000)])},
     ["Last"]),
    ("sheet rels malformed after a valid drawing",
     {"xl/drawings/drawing1.xml": "<xdr:wsDr>%s</xdr:wsDr>" % pic('name="A"'),
      "xl/worksheets/_rels/sheet1.xml.rels":
          rels(("rId1", REL, "drawing", "../drawings/drawing1.xml"))[:-len("</Relationships>")] + "<Relationship"},
     []),
    ("drawing broken after its second picture",
     {"xl/drawings/drawing1.xml": "<xdr:wsDr>%s%s<xdr:pic><x></xdr:pic>%s" % (pic('name="A"'), pic('name="B"'),
                                                                             pic('name="C"'))},
     ["A", "B"]),
]


@pytest.mark.parametrize("entries,alts", [(e, a) for _, e, a in HOSTILE], ids=[n for n, _, _ in HOSTILE])
def test_hostile_packages_only_shrink_the_result(entries, alts):
    got, images = bytes_pictures(book(entries))
    assert got == alts
    assert images == ([(content_name(PNG, "png"), PNG)] if alts else [])


def zip_with_raw_entry(data, name, raw, size):
    """Copies the package and adds `name` as a deflated entry whose compressed bytes are `raw`,
    recording `size` bytes and a CRC of 0 (nothing reads that far)."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info in src.infolist():
            z.writestr(info, src.read(info))
    body = out.getvalue()
    end = body.rindex(b"PK\x05\x06")
    cd_offset, = struct.unpack("<I", body[end + 16:end + 20])
    count, = struct.unpack("<H", body[end + 10:end + 12])
    files, central = body[:cd_offset], body[cd_offset:end]
    n = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 45, 0, 8, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, len(n), 20) + n + \
        struct.pack("<HHQQ", 1, 16, size, len(raw))
    entry = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 45, 45, 0, 8, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, len(n),
                        28, 0, 0, 0, 0, 0xFFFFFFFF) + n + struct.pack("<HHQQQ", 1, 24, size, len(raw), len(files))
    central += entry
    files += local + raw
    tail = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count + 1, count + 1, len(central), len(files), 0)
    return files + central + tail


def test_picture_bomb_stays_within_the_budget():
    # 1 GiB of zeros as 64 identical deflate blocks: the picture is skipped and the call succeeds
    # after inflating no more than the picture cap.
    c = zlib.compressobj(1, zlib.DEFLATED, -15)
    block = c.compress(bytes(1 << 24)) + c.flush(zlib.Z_FULL_FLUSH)
    raw = block * 64 + zlib.compressobj(1, zlib.DEFLATED, -15).flush()
    base = book({"xl/drawings/drawing1.xml": "<xdr:wsDr>%s</xdr:wsDr>" % pic('name="A"'), "xl/media/image1.png": None})
    data = zip_with_raw_entry(base, "xl/media/image1.png", raw, 1 << 30)
    assert zipfile.ZipFile(io.BytesIO(data)).getinfo("xl/media/image1.png").file_size == 1 << 30
    assert bytes_pictures(data) == ([], [])


def test_ten_thousand_anchors_of_one_picture():
    drawing = "<xdr:wsDr>%s</xdr:wsDr>" % "".join(pic('name="n%d"' % i) for i in range(10000))
    alts, images = bytes_pictures(book({"xl/drawings/drawing1.xml": drawing}))
    assert len(alts) == 10000 and alts[-1] == "n9999" and len(images) == 1

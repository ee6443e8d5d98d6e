"""OpenDocument text and presentations through their Python functions and the bytes routes; the
OpenDocument spreadsheet cells the workbook reader reads its own way (time cells, a password)."""

import io
import os
import zipfile

import pytest

from py_brevora import _native

from support import xlsx_package as pkg

TEXT_TYPE = "application/vnd.oasis.opendocument.text"
DECK_TYPE = "application/vnd.oasis.opendocument.presentation"
PNG = b"\x89PNG\r\n\x1a\n" + b"\x00" * 8


def content(body, kind="text"):
    return (
        '<?xml version="1.0"?><office:document-content><office:body><office:%s>%s</office:%s>'
        "</office:body></office:document-content>" % (kind, body, kind)
    )


def package(body=None, mimetype=TEXT_TYPE, raw_content=None, extra=(), meta=None):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        if mimetype is not None:
            z.writestr(zipfile.ZipInfo("mimetype"), mimetype, compress_type=zipfile.ZIP_STORED)
        if raw_content is not None or body is not None:
            z.writestr("content.xml", raw_content if raw_content is not None else content(body))
        if meta is not None:
            z.writestr("meta.xml", meta)
        for name, data in extra:
            z.writestr(name, data)
    return buf.getvalue()


DOC = package(
    "<text:h>Overview</text:h><text:p>Prices went up. They went up again. Then down.</text:p>"
    '<text:p><draw:frame draw:name="Chart"><draw:image xlink:href="Pictures/c.png"/></draw:frame></text:p>',
    extra=[("Pictures/c.png", PNG), ("Pictures/d.png", PNG)],
    meta="<office:meta><dc:title>Plan</dc:title><dc:creator>Ann</dc:creator></office:meta>",
)

DECK = package(
    raw_content=content(
        "<draw:page><draw:frame><draw:text-box><text:p>Quarterly results</text:p><text:p>Revenue grew</text:p>"
        "</draw:text-box></draw:frame><presentation:notes><text:p>Say hi</text:p></presentation:notes></draw:page>"
        "<draw:page><text:p>Second</text:p></draw:page>",
        "presentation",
    ),
    mimetype=DECK_TYPE,
)

ODF_FUNCTIONS = [
    "chunk_odf", "chunk_odf_section", "chunk_odf_semantic", "chunk_odf_sentence", "chunk_odf_page_aware",
    "chunk_odf_sliding_window", "odf_to_markdown", "stream_odf_chunks", "chunk_odf_with_images",
    "odf_to_markdown_with_images",
]


def test_functions_form_one_run_after_markdown():
    names = _native.__all__
    start = names.index("chunk_odf")
    assert names[start:start + len(ODF_FUNCTIONS)] == ODF_FUNCTIONS
    assert names.index("stream_md_chunks") < start


def test_text_document(write_file):
    path = write_file("d.odt", DOC)
    md = _native.odf_to_markdown(path)
    assert md.startswith("# Overview\n\nPrices went up.")
    assert "![Chart](" in md
    result = _native.chunk_odf(path)
    assert set(result) == {"chunks", "native_ms"}
    meta = result["chunks"][0]["metadata"]
    assert meta["document_metadata"] == {"source_type": "odt", "title": "Plan", "creator": "Ann"}
    assert all("slide_number" not in c["metadata"] for c in result["chunks"])
    assert [c["content"] for c in _native.stream_odf_chunks(path, "default", 3, 1, 3, 15)] == [
        c["content"] for c in result["chunks"]]
    for fn, args in [("chunk_odf_section", ()), ("chunk_odf_semantic", ()), ("chunk_odf_sentence", (2,)),
                     ("chunk_odf_page_aware", (1,)), ("chunk_odf_sliding_window", (2, 1))]:
        assert getattr(_native, fn)(path, *args)["chunks"], fn


def test_pictures(write_file):
    path = write_file("d.odt", DOC)
    md, images = _native.odf_to_markdown_with_images(path)
    assert md == _native.odf_to_markdown(path)
    assert len(images) == 1 and images[0][1] == PNG and images[0][0].endswith(".png")
    assert "![Chart](%s)" % images[0][0] in md
    chunks, pics = _native.chunk_odf_with_images(path, "default", 0, 3, 1, 3, 15, 0)
    assert chunks[0] == {"content": images[0][0], "content_type": "image", "metadata": {"image_name": images[0][0]}}
    assert pics == images
    assert _native.chunk_odf_with_images(path, "default", 100, 3, 1, 3, 15, 7) == (chunks, pics)
    with pytest.raises(OverflowError):
        _native.chunk_odf_with_images(path, "default", -1, 3, 1, 3, 15, 0)
    with pytest.raises(TypeError, match="max_chunk_chars"):
        _native.chunk_odf_with_images(path, "default", 0, 3, 1, 3, 15, "x")


def test_presentation_slides(write_file):
    path = write_file("Deck.ODP", DECK)
    chunks = _native.chunk_odf_section(path)["chunks"]
    assert chunks[0]["metadata"]["document_metadata"]["slide_count"] == 2
    by_slide = {}
    for c in chunks:
        by_slide.setdefault(c["metadata"].get("slide_number"), []).append(c)
    assert by_slide[1][0]["metadata"]["slide_title"] == "Quarterly results"
    assert all(c["metadata"]["slide_title"] == "Second" for c in by_slide[2])
    chunks, _ = _native.chunk_odf_with_images(path, "section", 0, 3, 1, 3, 15, 0)
    assert all("slide_number" not in c["metadata"] and "slide_title" not in c["metadata"] for c in chunks)
    assert "**Notes:** Say hi" in _native.odf_to_markdown(path)


def test_bytes_routes_pass_the_file_name():
    assert _native.get_markdown_from_bytes(DOC, "x.ODT") == _native.get_markdown_from_bytes(DOC, "y.odt")
    chunks = _native.get_chunks_from_bytes(DECK, "deck.odp", "section", 3, 1, 3, 15)["chunks"]
    assert any(c["metadata"].get("slide_number") == 2 for c in chunks)
    md, images = _native.get_markdown_with_images_from_bytes(DOC, "x.odt")
    assert len(images) == 1
    chunks, images = _native.get_chunks_with_images_from_bytes(DOC, "x.odt", "default", 3, 1, 3, 15)
    assert chunks[0]["content_type"] == "image" and len(images) == 1
    with pytest.raises(RuntimeError, match="^ODF mimetype mismatch: " + DECK_TYPE + "$"):
        _native.get_markdown_from_bytes(DECK, "deck.odt")


def _crc_broken():
    data = bytearray(package("<text:p>Hello</text:p>"))
    # content.xml is the second entry; flip a byte inside its compressed data.
    z = zipfile.ZipFile(io.BytesIO(bytes(data)))
    info = z.getinfo("content.xml")
    start = info.header_offset + 30 + len(info.filename) + len(info.extra)
    data[start + 2] ^= 0xFF
    return bytes(data)


def _bomb():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("content.xml", b"<r>" + b" " * ((1 << 30) + 16) + b"</r>")
    return buf.getvalue()


def _nested(n):
    return content("<a>" * n + "</a>" * n)


BAD = [
    (b"", "x.odt", RuntimeError, r"^Not a valid ODF \(zip\) file: "),
    (b"\x00random bytes\xff" * 4, "x.odt", RuntimeError, r"^Not a valid ODF \(zip\) file: "),
    (DOC[: len(DOC) // 2], "x.odt", RuntimeError, r"^Not a valid ODF \(zip\) file: "),
    (package("<text:p>x</text:p>", extra=[("META-INF/manifest.xml", '<manifest:manifest><manifest:file-entry '
                                             'manifest:full-path="content.xml"><manifest:encryption-data/>'
                                             '</manifest:file-entry></manifest:manifest>')]), "x.odt",
     RuntimeError, r"^ODF file is encrypted \(password-protected\); cannot extract$"),
    (package(None), "x.odt", RuntimeError, "^ODF file has no content.xml$"),
    (_crc_broken(), "x.odt", RuntimeError, "^ODF file has no content.xml$"),
    (package("<text:p>x</text:p>", mimetype=DECK_TYPE), "x.odt", RuntimeError, "^ODF mimetype mismatch: " + DECK_TYPE + "$"),
    (package(raw_content="<office:document-content><office:body>"), "x.odt", RuntimeError,
     r"^ODF content.xml ends with 2 unclosed element\(s\) at byte 38: the document is truncated$"),
    (package(raw_content=b"\xff\xfe<a><b x='1'></a>"), "x.odt", RuntimeError,
     # Each invalid byte became a three-byte replacement character before the walk.
     "^ODF content.xml is malformed at byte 18: end tag </a> does not match the open element <b>$"),
    (package(raw_content="<a><text:p>x & y</text:p></a>"), "x.odt", RuntimeError, "^ODF content.xml is malformed at byte 13: "),
    (package(raw_content="<a><text:p>x</text:p><b"), "x.odt", RuntimeError, "^ODF content.xml is malformed at byte 21: "),
    (package(raw_content=_nested(10001)), "x.odt", RuntimeError, "^ODF content.xml is malformed at byte "),
    # A gigabyte to compress: made only by the worker that runs the case.
    (_bomb, "x.odt", RuntimeError, "^decompression budget of 1073741824 bytes exceeded$"),
]


@pytest.mark.parametrize("data,name,exc,message", BAD, ids=[str(i) for i in range(len(BAD))])
def test_bad_input_gives_its_message(data, name, exc, message):
    data = data() if callable(data) else data
    with pytest.raises(exc, match=message):
        _native.get_chunks_from_bytes(data, name, "default", 3, 1, 3, 15)


@pytest.mark.parametrize("body,expected", [
    ('<!DOCTYPE d [<!ENTITY e "boom">]><r><text:p>&e; &zzz;</text:p></r>', r"\&e; \&zzz;"),
    ('<r><table:table><table:table-row><table:table-cell table:number-columns-repeated="%s"><text:p>x</text:p>'
     "</table:table-cell></table:table-row></table:table></r>", None),
])
def test_content_edge_cases(body, expected):
    if expected is not None:
        assert _native.get_markdown_from_bytes(package(raw_content=body), "x.odt") == expected
        return
    for value, cells in [("99999", 16384), ("-2", 1), ("+", 1), ("1" * 30, 1)]:
        md = _native.get_markdown_from_bytes(package(raw_content=body % value), "x.odt")
        assert md.split("\n")[0].count("| x") == cells, value


def test_crc_broken_picture_keeps_its_file_name():
    data = bytearray(package('<text:p><draw:image xlink:href="Pictures/b.png"/></text:p>', extra=[("Pictures/b.png", PNG * 4)]))
    z = zipfile.ZipFile(io.BytesIO(bytes(data)))
    info = z.getinfo("Pictures/b.png")
    start = info.header_offset + 30 + len(info.filename) + len(info.extra)
    data[start + 1] ^= 0xFF
    md, images = _native.get_markdown_with_images_from_bytes(bytes(data), "x.odt")
    assert md == "![](b.png)" and images == []


def test_pinned_orders(write_file, tmp_path):
    # The name is tested before the file is looked at.
    with pytest.raises(ValueError, match=r"^Expected \.odt or \.odp file path, got: .*missing\.txt$"):
        _native.chunk_odf(str(tmp_path / "missing.txt"))
    with pytest.raises(ValueError, match=r"^Expected \.odt or \.odp file path, got: .*x\.txt$"):
        _native.chunk_odf(write_file("x.txt", DOC))
    with pytest.raises(ValueError, match=r"^Expected \.odt or \.odp file path, got: .*a\.odt\.bak$"):
        _native.odf_to_markdown(write_file("a.odt.bak", DOC))
    blank = write_file("b.odt", package("<text:p>  </text:p>"))
    assert _native.chunk_odf(blank)["chunks"] == []
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        _native.chunk_odf_sentence(blank, 0)
    with pytest.raises(ValueError, match="^Unknown MD mode: nonsense$"):
        _native.stream_odf_chunks(blank, "nonsense", 3, 1, 3, 15)
    path = write_file("d.odt", DOC)
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        _native.chunk_odf_sentence(path, 0)
    with pytest.raises(ValueError, match="^paragraphs_per_page must be greater than 0$"):
        _native.chunk_odf_page_aware(path, 0)
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        _native.chunk_odf_sliding_window(path, 3, 3)
    # A broken document fails at the stream call, before any step.
    with pytest.raises(RuntimeError):
        _native.stream_odf_chunks(write_file("bad.odt", b"junk"), "default", 3, 1, 3, 15)
    with pytest.raises(TypeError):
        _native.chunk_odf(path, "extra")


DATA = __import__("os").path.join(__import__("os").path.dirname(__file__), "fixtures", "odf")


def _fixture(name):
    return __import__("os").path.join(DATA, name)


def test_libreoffice_text_keeps_paragraphs_items_and_notes_whole():
    # LibreOffice writes no white space between elements, which the separators must make up for.
    md = _native.odf_to_markdown(_fixture("writer.odt"))
    assert md.split("\n\n") == [
        "# Overview", "Before1 after.", "1. Item first", "   Item second para",
        "| A B | C |\n| --- | --- |", "See [the site](https://example.org/) for more.", "## Notes",
        "1. Note one Note two",
    ]
    meta = _native.chunk_odf(_fixture("writer.odt"))["chunks"][0]["metadata"]["document_metadata"]
    assert meta == {"source_type": "odt", "title": "Fixture report", "creator": "Ann Writer"}


def test_libreoffice_presentation_slides():
    chunks = _native.chunk_odf_section(_fixture("impress.odp"))["chunks"]
    assert [(c["metadata"]["slide_number"], c["metadata"]["slide_title"]) for c in chunks] == [
        (1, "Quarterly results"), (1, "Quarterly results"), (2, "Next steps"), (2, "Next steps")]
    assert chunks[0]["metadata"]["document_metadata"]["slide_count"] == 2
    assert "**Notes:** Say hi" in _native.odf_to_markdown(_fixture("impress.odp"))


def test_pandoc_text():
    assert _native.odf_to_markdown(_fixture("pandoc.odt")) == (
        "# Pandoc heading\n\nFirst paragraph with a [link](https://example.org/).\n\n- bullet one\n\n"
        "- bullet two\n\n| Left | Right |\n| --- | --- |\n| a | b |")


def test_odfpy_documents():
    md, images = _native.odf_to_markdown_with_images(_fixture("odfpy.odt"))
    assert len(images) == 1 and images[0][1].startswith(b"\x89PNG")
    assert md == (
        "## Odfpy heading\n\nClaim1 stands.\n\n1. alpha\n\n1. beta\n\n| Key | Inner: x \\| y |\n| --- | --- |\n\n"
        "![Dot](%s)\n\n## Notes\n\n1. Source of the claim" % images[0][0])
    assert _native.odf_to_markdown(_fixture("odfpy.odp")) == (
        "## Slide 1\n\nOpening\n\n**Notes:** Welcome everyone\n\n## Slide 2\n\nClosing")


# ---- OpenDocument spreadsheets: time cells and a password ----------------------------------------

def _sheet_fixture(name):
    return os.path.join(os.path.dirname(__file__), "fixtures", "xlsx", name)


@pytest.mark.parametrize("kind, value, text", [
    ("time", "PT10H10M10S", "10:10:10"),
    ("time", "PT255H10M10.000000001S", "255:10:10"),  # as LibreOffice writes [h]:mm:ss
    ("time", "PT10H10M10.25S", "10:10:10.250"),
    ("time", "P1DT2H", "26:00:00"),
    ("time", "P0Y0M0DT1H", "01:00:00"),
    ("time", "-PT1H30M", "-01:30:00"),
    ("time", "P1Y2M", "P1Y2M"),  # years and months have no length in hours: kept as written
    ("time", "PT5X", "PT5X"),
    ("date", "2010-10-10T10:10:10", "2010-10-10 10:10:10"),
    ("date", "2010-10-10", "2010-10-10"),
])
def test_ods_time_and_date_cells_print_as_workbooks_do(kind, value, text):
    header = '<table:table-cell office:value-type="string"><text:p>When</text:p></table:table-cell>'
    cell = '<table:table-cell office:value-type="%s" office:%s-value="%s"/>' % (kind, kind, value)
    data = pkg.ods('<table:table table:name="T"><table:table-row>%s</table:table-row>'
                   '<table:table-row>%s</table:table-row></table:table>' % (header, cell))
    got = _native.get_chunks_from_bytes(data, "b.ods", "row", 3, 1, 1, 15)["chunks"]
    assert [c["content"] for c in got] == ["When: " + text]


def _manifest(prefix, encrypted, declare=True):
    """A manifest listing content.xml and a picture, with encryption data on the entries named."""
    p = prefix + ":" if prefix else ""
    ns = ' xmlns%s="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"' % (":" + prefix if prefix else "")
    entries = "".join(
        '<{p}file-entry {p}full-path="{name}" {p}media-type="text/xml">{enc}</{p}file-entry>'.format(
            p=p, name=name, enc=('<{p}encryption-data {p}checksum="x"><{p}algorithm {p}algorithm-name="AES"/>'
                                 '</{p}encryption-data>').format(p=p) if name in encrypted else "")
        for name in ("content.xml", "Pictures/c.png"))
    return '<?xml version="1.0"?><{p}manifest{ns}>{e}</{p}manifest>'.format(p=p, ns=ns if declare else "", e=entries)


def _with_entry(data, name, text):
    buf = io.BytesIO(data)
    with zipfile.ZipFile(buf, "a") as z:
        z.writestr(name, text)
    return buf.getvalue()


ODS = pkg.ods('<table:table table:name="T"><table:table-row><table:table-cell office:value-type="string">'
              "<text:p>Bolt</text:p></table:table-cell></table:table-row></table:table>")
ODF_KINDS = [(DOC, "d.odt", "Prices went up."), (DECK, "d.odp", "Quarterly results"), (ODS, "d.ods", "Bolt")]
ODF_REFUSALS = {"odt": r"^ODF file is encrypted \(password-protected\); cannot extract$",
                "odp": r"^ODF file is encrypted \(password-protected\); cannot extract$",
                "ods": r"encrypted \(password protected\)$"}


@pytest.mark.parametrize("doc, name, text", ODF_KINDS, ids=["odt", "odp", "ods"])
@pytest.mark.parametrize("manifest, refused", [
    # Only a ciphered content.xml makes a document unreadable, whatever prefix the manifest uses.
    (_manifest("manifest", {"content.xml"}), True),
    (_manifest("", {"content.xml"}), True),
    (_manifest("m", {"content.xml"}), True),
    (_manifest("manifest", {"Pictures/c.png"}), False),
    (_manifest("", {"Pictures/c.png"}), False),
    (_manifest("manifest", set()), False),
    # Not well-formed (an undeclared prefix, cut): still refused when it speaks of encryption.
    (_manifest("manifest", {"content.xml"}, declare=False)[:-30], True),
], ids=["prefixed", "unprefixed", "other-prefix", "picture", "picture-unprefixed", "none", "broken"])
def test_one_reading_of_the_manifest_for_every_kind(doc, name, text, manifest, refused):
    data = _with_entry(doc, "META-INF/manifest.xml", manifest)
    if refused:
        with pytest.raises(RuntimeError, match=ODF_REFUSALS[name[-3:]]):
            _native.get_markdown_from_bytes(data, name)
    else:
        assert text in _native.get_markdown_from_bytes(data, name)


def test_a_picture_stored_encrypted_is_passed_over():
    body = "<text:p>Two pictures</text:p>"
    pictures = [("Pictures/c.png", PNG + b"c"), ("Pictures/d.png", PNG + b"d")]
    plain = package(body, extra=pictures + [("META-INF/manifest.xml", _manifest("manifest", set()))])
    ciphered = package(body, extra=pictures + [("META-INF/manifest.xml", _manifest("", {"Pictures/c.png"}))])
    assert len(_native.get_markdown_with_images_from_bytes(plain, "d.odt")[1]) == 2
    md, images = _native.get_markdown_with_images_from_bytes(ciphered, "d.odt")
    assert md == "Two pictures" and [data for _, data in images] == [PNG + b"d"]


def test_password_protected_ods_says_it_is_encrypted():
    # make_encrypted_ods.py: LibreOffice saved it with a password.
    with pytest.raises(RuntimeError, match=r"^Failed to open workbook: Ods error: workbook is encrypted "
                                           r"\(password protected\)$"):
        _native.xlsx_to_markdown(_sheet_fixture("encrypted.ods"))

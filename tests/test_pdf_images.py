"""PDF pictures: embedded pictures returned with the Markdown and the chunks, and scans rendered
page by page when nothing else can be read (the optional renderer is installed by the setup)."""

import os
import struct

import pytest

from support import pdf_writer as w
from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")
PNG = b"\x89PNG\r\n\x1a\n"


def fixture(name):
    return os.path.join(FIXTURES, name)


def png_size(data):
    assert data.startswith(PNG)
    return struct.unpack(">II", data[16:24])


def test_libreoffice_pictures_with_the_markdown():
    md, pictures = _native.pdf_to_markdown_with_images(fixture("pictures.pdf"))
    names = [n for n, _ in pictures]
    assert names == sorted(names)
    assert len(names) == 4
    for name in names:
        assert "![](%s)" % name in md
    assert "The first picture is a red and green PNG drawing." in md
    files = dict(pictures)
    kinds = {n.rsplit(".", 1)[1] for n in names}
    assert kinds == {"png", "jpg"}
    for name, data in files.items():
        if name.endswith(".jpg"):
            assert data.startswith(b"\xff\xd8")  # as stored
        else:
            assert data.startswith(PNG)
    # The RGB drawing and the palette picture keep their sizes.
    assert sorted(png_size(d) for n, d in files.items() if n.endswith(".png")) == [(24, 24), (40, 30)]
    # Without pictures the same text, with the same references.
    assert _native.pdf_to_markdown(fixture("pictures.pdf")) == md


def test_picture_chunks_come_first_in_every_mode():
    path = fixture("pictures.pdf")
    for mode in ("default", "structural", "sentence", "sliding_window", "page_aware", "section", "semantic"):
        chunks, pictures = _native.chunk_pdf_with_images(path, mode, 3, 1, 3, 15)
        kinds = [c["content_type"] for c in chunks]
        assert kinds[:4] == ["image"] * 4 and "image" not in kinds[4:], mode
        assert len(pictures) == 4


def test_pictures_only_document():
    path = fixture("scan_flate.pdf")
    md, pictures = _native.pdf_to_markdown_with_images(path)
    assert md == ""
    assert [n for n, _ in pictures] == ["image_p1_1.png", "image_p2_1.png"]
    assert png_size(pictures[0][1]) == (85, 110)
    chunks, pictures2 = _native.chunk_pdf_with_images(path, "structural", 3, 1, 3, 15)
    assert [c["content_type"] for c in chunks] == ["image", "image"]
    assert pictures2 == pictures
    with pytest.raises(RuntimeError, match=r"^PDF contains no extractable text \(2 page\(s\) scanned or image-only\)"):
        _native.chunk_pdf_structural(path)


def test_scan_is_rendered_quietly(capfd):
    path = fixture("scan_ccitt.pdf")
    md, pictures = _native.pdf_to_markdown_with_images(path)
    assert md == ""
    assert [n for n, _ in pictures] == ["page_1.png", "page_2.png"]
    assert all(png_size(d) == (1275, 1650) for _, d in pictures)
    # A damaged copy (its cross-reference table gone) is repaired by both readers, silently.
    with open(path, "rb") as f:
        data = f.read()
    damaged = data[:data.rindex(b"xref")]
    md2, pictures2 = _native.get_markdown_with_images_from_bytes(damaged, "scan.pdf")
    assert [n for n, _ in pictures2] == ["page_1.png", "page_2.png"]
    out, err = capfd.readouterr()
    assert out == "" and err == ""


def test_scan_without_pictures_is_diagnosed():
    with pytest.raises(RuntimeError) as e:
        _native.pdf_to_markdown(fixture("scan_ccitt.pdf"))
    assert str(e.value) == (
        "PDF contains no extractable text (2 page(s)), and 2 image(s) could not be decoded: page 1: CCITTFaxDecode "
        "images are not decoded; page 2: CCITTFaxDecode images are not decoded. This is not a plain scan \u2014 "
        "the page content is present but in a form this build cannot read.")


def test_bytes_routes_with_pictures():
    with open(fixture("scan_flate.pdf"), "rb") as f:
        data = f.read()
    md, pictures = _native.get_markdown_with_images_from_bytes(data, "x.PDF")
    assert md == "" and len(pictures) == 2
    chunks, pictures2 = _native.get_chunks_with_images_from_bytes(data, "x.pdf", "default", 3, 1, 3, 15)
    assert [c["content_type"] for c in chunks] == ["image", "image"]
    assert pictures2 == pictures


def test_errors():
    with pytest.raises(ValueError, match=r"^Expected \.pdf file path, got: a\.txt$"):
        _native.pdf_to_markdown_with_images("a.txt")
    with pytest.raises(OSError, match=r"^Failed to read PDF: "):
        _native.chunk_pdf_with_images("/nonexistent/a.pdf", "default", 3, 1, 3, 15)
    with pytest.raises(OverflowError):
        _native.chunk_pdf_with_images(fixture("pictures.pdf"), "default", -1, 1, 3, 15)
    with pytest.raises(ValueError, match="Unknown MD mode: nope"):
        _native.chunk_pdf_with_images(fixture("pictures.pdf"), "nope", 3, 1, 3, 15)


def test_password_file_is_not_rendered():
    with pytest.raises(RuntimeError, match=r"^PDF is encrypted \(1 page\(s\)\)"):
        _native.pdf_to_markdown_with_images(fixture("report_locked.pdf"))


def test_text_pdf_has_no_pictures(write_file):
    path = write_file("t.pdf", w.text_pdf([w.lines(["Only words on this page."])]))
    assert _native.pdf_to_markdown_with_images(path) == ("Only words on this page.", [])


def test_soft_mask_gives_an_rgba_png():
    md, pictures = _native.pdf_to_markdown_with_images(fixture("transparent.pdf"))
    assert md == "A disc with a transparent background.\n\n![](image_p1_1.png)"
    [(name, data)] = pictures
    assert png_size(data) == (20, 16)
    assert data[25] == 6  # colour type: RGB with alpha


@pytest.mark.parametrize(
    "size, held, smask, want",
    [
        # Four bytes declaring 60 million pixels: the picture holds the row they begin, not 180 MB
        # of padding, with or without a soft mask as short.
        ((10000, 6000), 4, False, (10000, 1)),
        ((10000, 6000), 4, True, (10000, 1)),
        # A stream cut a little short (97 of 100 rows) keeps the size it declares.
        ((100, 100), 9700, False, (100, 100)),
        ((100, 100), 9700, True, (100, 100)),
    ],
)
def test_picture_is_made_as_far_as_its_data_goes(write_file, size, held, smask, want):
    width, height = size
    data = bytes(range(256)) * (held // 256) + bytes(held % 256)
    mask = ""
    objs = [
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        w.stream("q 200 0 0 120 72 500 cm /Im1 Do Q"),
    ]
    if smask:
        mask = " /SMask 6 0 R"
    objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8"
                b"%s /Length %d >>\nstream\n" % (width, height, mask.encode(), len(data)) + data + b"\nendstream")
    if smask:
        objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                    b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (width, height, len(data)) + data + b"\nendstream")
    _, pictures = _native.pdf_to_markdown_with_images(write_file("short.pdf", w.build(objs)))
    [(name, png)] = pictures
    assert png_size(png) == want
    assert (png[25] == 6) == smask

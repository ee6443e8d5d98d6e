"""PDFs in damaged or unusual shapes that other readers read whole: every page keeps its text.
The fixtures are written by fixtures/pdf/make_damaged_fixtures.py."""

import os
import zlib

import pytest

from support import pdf_writer as w
from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


@pytest.mark.parametrize(
    "name, lines",
    [
        # /Filter and /DecodeParms written as objects of their own (a PNG predictor among them).
        ("indirect_filter", ["Invoice number 4711 for delivered goods", "Payable within thirty days"]),
        # An empty Flate stream between the two parts of the page's content.
        ("empty_part", ["First part of the page before nothing", "Second part after the empty stream"]),
        # A wrong Adler-32 after complete data; a stream damaged inside its second line keeps its first.
        ("bad_checksum", ["Checksum damaged after complete data", "Every word still arrives",
                          "The first line survives the damage"]),
        # A page-tree node that lists itself, and an inner node that lists the root again.
        ("page_loop", ["First page of the looping tree", "Second page inside the looping node",
                       "Third page after the repeated nodes"]),
        # A /Length that names its own object, and one that names a name: each stream ends at endstream.
        ("length_loop", ["Hello loop", "Length names a name"]),
    ],
)
def test_every_page_keeps_its_text(name, lines):
    md = _native.pdf_to_markdown(os.path.join(FIXTURES, name + ".pdf"))
    for line in lines:
        assert line in md
    # The lines come in page order, each once.
    assert [md.index(line) for line in lines] == sorted(md.index(line) for line in lines)
    assert all(md.count(line) == 1 for line in lines)


def test_looping_page_tree_reads_each_page_once_in_every_route():
    path = os.path.join(FIXTURES, "page_loop.pdf")
    chunks = _native.chunk_pdf_page_aware(path, 1)["chunks"]
    assert chunks and all(c["metadata"]["document_metadata"]["total_pages"] == 3 for c in chunks)
    streamed = "\n".join(c["content"] for c in _native.stream_pdf_chunks(path, "default", 3, 1, 3, 15))
    for line in ["First page of the looping tree", "Third page after the repeated nodes"]:
        assert streamed.count(line) == 1



@pytest.mark.parametrize("with_object_stream", [False, True])
def test_page_listed_many_times_is_one_page(write_file, with_object_stream):
    # One page object named 100,000 times in /Kids (600 KB): the parser's own page list would hold a
    # copy of the page for each listing. A page object is one page.
    kids = b"[" + b" 3 0 R" * 100_000 + b" ]"
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Count 100000 /Kids " + kids + b" >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        w.stream("BT /F1 12 Tf 72 720 Td (The only page there is) Tj ET"),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    data = w.build(objs) if not with_object_stream else w.build_with_object_stream(objs, packed=[1, 2, 3, 5])
    path = write_file("repeated_page.pdf", data)
    md = _native.pdf_to_markdown(path)
    assert md.count("The only page there is") == 1
    chunks = _native.chunk_pdf_page_aware(path, 1)["chunks"]
    assert chunks[0]["metadata"]["document_metadata"]["total_pages"] == 1


def test_content_past_the_stage_cap_keeps_the_text_before_it(write_file):
    # One line of text, then 300 MB of blanks in the same Flate stream (300 KB compressed): the page
    # reads as far as the cap, so its words are kept and the page is no scan.
    z = zlib.compressobj(9)
    parts = [z.compress(b"BT /F1 12 Tf 72 720 Td (Hello there) Tj ET\n")]
    blanks = b" " * (1 << 20)
    parts += [z.compress(blanks) for _ in range(300)]
    parts.append(z.flush())
    data = b"".join(parts)
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    assert _native.pdf_to_markdown(write_file("blank_bomb.pdf", w.build(objs))) == "Hello there"

def test_content_part_that_cannot_be_decoded_adds_nothing(write_file):
    # The parts around it still draw.
    font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    page = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents [4 0 R 5 0 R 6 0 R] >>")
    data = w.build([
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [7 0 R] /Count 1 >>", font,
        w.stream("BT /F1 12 Tf 72 720 Td (Words before the broken part) Tj ET", compress=True),
        w.stream("this is not deflate data", "/Filter /FlateDecode"),
        w.stream("BT /F1 12 Tf 72 700 Td (Words after the broken part) Tj ET", compress=True),
        page,
    ], root=1)
    md = _native.pdf_to_markdown(write_file("parts.pdf", data))
    assert "Words before the broken part" in md and "Words after the broken part" in md


def test_a_glyph_of_no_width_opening_rows_of_cells_reads_safely(write_file):
    # A font whose one glyph has no width (/Widths [0]) draws it first on each of six rows of three
    # cells: the table's columns are worked out around a piece of no extent.
    rows = []
    for r, y in enumerate(range(700, 616, -14)):
        rows.append("BT /Z 10 Tf 60 %d Td (X) Tj ET" % y)
        rows += ["BT /F1 10 Tf %d %d Td (cell %d %d) Tj ET" % (x, y, r, k) for k, x in enumerate((100, 250, 400))]
    data = w.build([
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R /Z 6 0 R >> >> "
        "/Contents 4 0 R >>",
        w.stream("\n".join(rows)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 88 /LastChar 88 "
        "/Widths [0] >>",
    ])
    md = _native.pdf_to_markdown(write_file("no_width.pdf", data))
    for r in range(6):
        for k in range(3):
            assert "cell %d %d" % (r, k) in md

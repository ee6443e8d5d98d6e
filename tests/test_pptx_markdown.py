"""Presentations as Markdown, with and without pictures, and the picture chunkers: real decks,
hand-built parts for the edge cases, the bytes routes and a table of hostile decks."""
import io
import os
import struct
import subprocess
import sys
import zipfile
import zlib

import pytest

import py_brevora as pb
from support.pptx_package import (CORE, image_rels, make_pptx, notes, notes_rels, pic, presentation, rels, shape, slide,
                                  slide_with_bg, title)

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pptx")
RICH = os.path.join(FIXTURES, "rich.pptx")
BASIC = os.path.join(FIXTURES, "basic.pptx")
BASIC_LO = os.path.join(FIXTURES, "basic_libreoffice.pptx")
SEP = "\n\n---\n\n"
EXTS = ("pptx", "potx", "potm", "ppsx", "ppsm")

PNG = bytes.fromhex("89504e470d0a1a0a") + b"tiny png"
JPEG = b"\xff\xd8\xff\xe0tiny jpeg"


def md(data, name="x.pptx"):
    return pb.get_markdown_from_bytes(data, name)


def md_images(data, name="x.pptx"):
    return pb.get_markdown_with_images_from_bytes(data, name)


def chunks_images(data, name="x.pptx", mode="default"):
    return pb.get_chunks_with_images_from_bytes(data, name, mode, 3, 1, 3, 15)


def name_of(data, ext):
    """The content-derived name: 16 hex digits of the bytes' FNV-1a 64 hash and the extension."""
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}.{ext}"


# ---- real decks ----

RICH_SLIDE1 = ("## Slide 1: Formatting\n\n- Plain**bold***italic**both***\n"
               "- [Visit us](<https://example.com/a b>)\n1. First step\n  1. Sub step\n    1. Deeper step\n"
               "2. Second step\n\n> **Notes:** Speak slowly. Then take questions.")
RICH_SLIDE2 = ("## Slide 2: Tables\n\n| Name | Score |\n| --- | --- |\n| Ann \\| B | 9 |\n\n"
               "| one | two | three |")


def rich_pictures():
    with zipfile.ZipFile(RICH) as z:
        return z.read("ppt/media/image1.jpg"), z.read("ppt/media/image2.png")


def test_rich_deck_markdown():
    assert pb.pptx_to_markdown(RICH) == SEP.join([
        "# AT&T Results", RICH_SLIDE1, RICH_SLIDE2,
        "## Slide 3\n\n[Image]\n\n[Image: Tom & Jerry]\n\n[Image]", "## Slide 4\n\n[Image: Logo]"])


def test_rich_deck_markdown_with_pictures():
    jpg, png = rich_pictures()
    j, p = name_of(jpg, "jpg"), name_of(png, "png")
    text, pictures = pb.pptx_to_markdown_with_images(RICH)
    assert text == SEP.join(["# AT&T Results", RICH_SLIDE1, RICH_SLIDE2,
                             f"## Slide 3\n\n![]({j})\n\n![]({p})\n\n![]({j})", f"## Slide 4\n\n![]({p})"])
    assert pictures == [(j, jpg), (p, png)]


def test_rich_deck_picture_chunks():
    jpg, png = rich_pictures()
    j, p = name_of(jpg, "jpg"), name_of(png, "png")
    chunks, pictures = pb.chunk_pptx_with_images(RICH)
    assert pictures == [(j, jpg), (p, png)]
    doc = {"source_type": "pptx", "total_slides": 4}
    pics = [c for c in chunks if c["content_type"] == "image"]
    assert chunks[:4] == pics
    assert [(c["content"], c["metadata"]) for c in pics] == [
        (j, {"slide_number": 3, "image_name": j, "alt_text": None, "document_metadata": doc}),
        (p, {"slide_number": 3, "image_name": p, "alt_text": "Tom & Jerry", "document_metadata": doc}),
        (j, {"slide_number": 3, "image_name": j, "alt_text": None, "document_metadata": doc}),
        (p, {"slide_number": 4, "image_name": p, "alt_text": "Logo", "document_metadata": doc}),
    ]
    assert list(pics[0]["metadata"]) == ["slide_number", "image_name", "alt_text", "document_metadata"]
    assert chunks[4:] == pb.chunk_pptx(RICH)["chunks"]
    assert pb.chunk_pptx_structural_with_images(RICH) == (chunks, pictures)
    assert pb.chunk_pptx_with_images.__doc__.startswith("Alias of chunk_pptx_structural_with_images.\n")


@pytest.mark.parametrize("fn, mode, args", [
    (pb.chunk_pptx_section_with_images, "section", ()),
    (pb.chunk_pptx_semantic_with_images, "semantic", ()),
    (pb.chunk_pptx_sliding_window_with_images, "sliding_window", (2, 1)),
    (pb.chunk_pptx_sentence_with_images, "sentence", (2,)),
    (pb.chunk_pptx_page_aware_with_images, "page_aware", (2,)),
])
def test_every_mode_has_a_picture_chunker(fn, mode, args):
    chunks, pictures = fn(RICH, *args)
    assert [c["content_type"] for c in chunks[:4]] == ["image"] * 4
    plain = pb.stream_pptx_chunks(RICH, mode, *({"sliding_window": (2, 1, 3, 15), "sentence": (3, 1, 2, 15),
                                                  "page_aware": (3, 1, 3, 2)}.get(mode, (3, 1, 3, 15))))
    assert chunks[4:] == list(plain)
    assert len(pictures) == 2


def test_libreoffice_copy_of_the_rich_deck():
    # LibreOffice stores the JPEG as ".jpeg": the same bytes get that extension in their name.
    jpg, png = rich_pictures()
    j, j_lo = name_of(jpg, "jpg"), name_of(jpg, "jpeg")
    text, pictures = pb.pptx_to_markdown_with_images(os.path.join(FIXTURES, "rich_libreoffice.pptx"))
    assert text == pb.pptx_to_markdown_with_images(RICH)[0].replace(j, j_lo)
    assert [name for name, _ in pictures] == [j_lo, name_of(png, "png")]
    chunks, _ = pb.chunk_pptx_with_images(os.path.join(FIXTURES, "rich_libreoffice.pptx"))
    assert [c["metadata"]["alt_text"] for c in chunks if c["content_type"] == "image"] == [
        None, "Tom & Jerry", None, "Logo"]


def test_python_pptx_and_libreoffice_decks_agree_on_text():
    ours = pb.pptx_to_markdown(BASIC)
    assert ours.startswith("## Slide 1: Quarterly Review\n\nPrepared for the board\n\n> **Notes:** Welcome everyone.")
    assert "## Slide 2: Agenda\n\n- Revenue grew in every region\n  - Europe up by a tenth\n- Costs held flat" in ours
    assert "| Region | Q1 | Q2 |\n| --- | --- | --- |\n| North | 10 | 12 |\n| South |  | 9 |" in ours
    lo = pb.pptx_to_markdown(BASIC_LO)
    for heading in ("## Slide 1: Quarterly Review", "## Slide 2: Agenda", "## Slide 3: Results by region",
                    "## Slide 6: Long discussion"):
        assert heading in lo
    assert pb.pptx_to_markdown_with_images(BASIC)[0] == ours


def test_charts_become_a_chart_paragraph_and_a_table():
    text = pb.pptx_to_markdown(os.path.join(FIXTURES, "charts.pptx"))
    assert ("## Slide 1: Sales by quarter\n\nChart\n\n| Category | East | West |\n| --- | --- | --- |\n"
            "| Q1 | 19.2 | 22.3 |") in text


# ---- hand-built parts ----

def test_title_sections_and_separators():
    deck = make_pptx([slide(title("One")), slide(title("Two")), slide(title("Three"))], {
        "ppt/presentation.xml": presentation([256, 257, 258], [("Intro", [256, 257]), ("  ", [258])]),
        "docProps/core.xml": CORE.format(" AT&amp;T <![CDATA[Q&A]]> &#233;t&#xE9; "),
    })
    assert md(deck) == SEP.join(["# AT&T Q&A été", "# Intro", "## Slide 1: One", "## Slide 2: Two", "# ",
                                 "## Slide 3: Three"])
    # No presentation part: no section headings; numbering gaps show; no slides and no title: empty.
    gaps = make_pptx(parts={"ppt/slides/slide2.xml": slide(), "ppt/slides/slide5.xml": slide(),
                            "ppt/presentation.xml": b""})
    assert md(gaps) == "## Slide 2" + SEP + "## Slide 5"
    assert md(make_pptx([])) == ""
    assert md(make_pptx([], {"docProps/core.xml": CORE.format("Only")})) == "# Only"


def test_notes_relationship_choice():
    body = slide(shape("Body"))
    cases = [
        (rels(("r1", "notesSlideLayout", "../x.xml"), ("r2", "notesSlide", "../notesSlides/notesSlide1.xml")),
         "> **Notes:** Said"),
        # The first notesSlide entry decides, with or without a Target.
        ('<Relationship Id="r1" Type="x/notesSlide"/>'
         '<Relationship Id="r2" Type="x/notesSlide" Target="../notesSlides/notesSlide1.xml"/>', None),
        (rels(("r1", "notesSlide", "/ppt/notesSlides/notesSlide1.xml"), quote="'"), "> **Notes:** Said"),
    ]
    for rel_text, want in cases:
        deck = make_pptx([body], {"ppt/slides/_rels/slide1.xml.rels": rel_text,
                                  "ppt/notesSlides/notesSlide1.xml": notes("Said")})
        text = md(deck)
        assert (text.endswith(want) if want else "Notes" not in text), rel_text
    # A broken or truncated notes part only loses the notes.
    for broken in ("<p:notes><a:p></p:notes>", notes("Said")[:-40]):
        deck = make_pptx([body], {"ppt/slides/_rels/slide1.xml.rels": notes_rels(1),
                                  "ppt/notesSlides/notesSlide1.xml": broken})
        assert md(deck) == "## Slide 1\n\n- Body"


def test_pictures_by_relationship():
    rel = ('<?xml version="1.0"?><Relationships xmlns="r">'
           '<Relationship Id="rB" Type="x/image" Target="../media/b.JPEG"/>'
           "<Relationship Id='rP' Type='x/image' Target='/ppt/media/p.png'/>"
           '<Relationship Id="rX" Type="x/image" Target="../../../x.png"/>'
           '<Relationship Id="rS" Type="x/image" Target="slide2.xml"/>'
           '<Relationship Id="rU" Type="x/image" Target="../media/u.svg"/>'
           '<Relationship Id="h1" Type="x/hyperlink" Target="https://x.test/a b)c" TargetMode="External"/>'
           '<Relationship Id="h2" Type="x/hyperlink" Target="../slides/slide2.xml"/></Relationships>')
    body = ('<p:sp><p:txBody><a:p><a:r><a:rPr><a:hlinkClick r:id="h1"/></a:rPr><a:t>go</a:t></a:r>'
            '<a:r><a:rPr><a:hlinkClick r:id="h2"/></a:rPr><a:t>inside</a:t></a:r></a:p></p:txBody></p:sp>')
    deck = make_pptx([slide_with_bg("rB", pic("rP", descr="Tom &amp; Jerry"), pic("rX"), pic("rS"), pic("rU"), body),
                      slide(pic("rP", name="Logo"), pic("rJ"))], {
        "ppt/slides/_rels/slide1.xml.rels": rel,
        "ppt/slides/_rels/slide2.xml.rels": image_rels(("rP", "../media/p.png"), ("rJ", "../media/j.jpeg")),
        "ppt/media/b.JPEG": JPEG, "ppt/media/p.png": PNG, "ppt/media/j.jpeg": JPEG, "ppt/media/u.svg": b"<svg/>",
    })
    # The same bytes under .JPEG and .jpeg are one picture; a link target is written as it stands.
    j, p = name_of(JPEG, "jpeg"), name_of(PNG, "png")
    text, pictures = md_images(deck)
    assert text == (f"## Slide 1\n\n![]({j})\n\n![]({p})\n\n[Image]\n\n[Image]\n\n[Image]\n\n"
                    "- [go](<https://x.test/a b)c>)inside" + SEP + f"## Slide 2\n\n![]({p})\n\n![]({j})")
    assert pictures == [(j, JPEG), (p, PNG)]
    assert md(deck).startswith("## Slide 1\n\n[Image]\n\n[Image: Tom & Jerry]\n\n[Image]")
    chunks, chunk_pictures = chunks_images(deck)
    assert chunk_pictures == pictures
    assert [(c["metadata"]["slide_number"], c["content"], c["metadata"]["alt_text"]) for c in chunks
            if c["content_type"] == "image"] == [
        (1, j, None), (1, p, "Tom & Jerry"), (2, p, "Logo"), (2, j, None)]


def test_errors():
    with pytest.raises(RuntimeError, match="^Not a valid PPTX zip: PPTX is not a valid zip: "):
        md(b"not a zip")
    with pytest.raises(RuntimeError, match="^Not a valid PPTX zip: PPTX is not a valid zip: "):
        md_images(b"not a zip", "x.PPSM")
    # With pictures the package is opened before the mode is checked.
    with pytest.raises(RuntimeError, match="^PPTX is not a valid zip: "):
        pb.get_chunks_with_images_from_bytes(b"not a zip", "x.pptx", "sentence", 3, 1, 0, 15)
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        pb.get_chunks_with_images_from_bytes(make_pptx([slide()]), "x.pptx", "sentence", 3, 1, 0, 15)
    with pytest.raises(RuntimeError, match="^No slides found in PPTX archive$"):
        chunks_images(make_pptx([]))
    with pytest.raises(RuntimeError, match="^PPTX slide XML parse error: "):
        md(make_pptx([slide(shape("fine")), "<p:sld><p:cSld></p:sld>"]))
    # A slide cut off inside a shape keeps what was finished before that shape.
    whole = slide(shape("done"), shape("cut"))
    cut = whole[:whole.rindex("</p:sp>")]
    assert md(make_pptx([cut])) == "## Slide 1\n\n- done"


def test_path_functions(write_file, tmp_path):
    for fn in (pb.pptx_to_markdown, pb.pptx_to_markdown_with_images, pb.chunk_pptx_with_images):
        with pytest.raises(ValueError, match=r"^Expected a PowerPoint OOXML file"):
            fn("deck.pptm")
        with pytest.raises(OSError):
            fn(str(tmp_path / "missing.pptx"))
    path = write_file("Deck.PoTx", make_pptx([slide(title("Hi"))]))
    assert pb.pptx_to_markdown(path) == "## Slide 1: Hi"
    assert pb.pptx_to_markdown_with_images(path) == ("## Slide 1: Hi", [])
    chunks, pictures = pb.chunk_pptx_with_images(path)
    assert pictures == [] and chunks == pb.chunk_pptx(path)["chunks"]


@pytest.mark.parametrize("ext", EXTS)
def test_bytes_routes(ext):
    deck = make_pptx([slide(pic("r1", name="Logo"))],
                     {"ppt/slides/_rels/slide1.xml.rels": image_rels(("r1", "../media/a.png")), "ppt/media/a.png": PNG})
    name = "deck." + ext.upper()
    assert md(deck, name) == "## Slide 1\n\n[Image: Logo]"
    assert md_images(deck, name) == (f"## Slide 1\n\n![]({name_of(PNG, 'png')})", [(name_of(PNG, "png"), PNG)])
    result = chunks_images(deck, name)
    assert result[1] == [(name_of(PNG, "png"), PNG)]
    assert [c["content_type"] for c in result[0]] == ["image"]


# ---- hostile decks ----

def inflating_entry_zip(name, size, others):
    """A zip whose entry `name` inflates to `size` zero bytes (a whole number of MiB). Its deflate
    stream repeats one fully flushed block, so it is built without compressing `size` bytes."""
    c = zlib.compressobj(1, zlib.DEFLATED, -15)
    block = c.compress(bytes(1 << 20)) + c.flush(zlib.Z_FULL_FLUSH)
    stream = block * (size >> 20) + c.flush()
    crc = 0
    for _ in range(size >> 20):
        crc = zlib.crc32(bytes(1 << 20), crc)
    entries = [(n.encode(), 0, d if isinstance(d, bytes) else d.encode()) for n, d in others.items()]
    entries = [(n, 0, d, zlib.crc32(d), len(d)) for n, _, d in entries] + [(name.encode(), 8, stream, crc, size)]
    out, central = io.BytesIO(), io.BytesIO()
    for n, method, data, crc, usize in entries:
        offset = out.tell()
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc, len(data), usize, len(n), 0))
        out.write(n + data)
        central.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc, len(data), usize,
                                  len(n), 0, 0, 0, 0, 0, offset) + n)
    cd = central.getvalue()
    return out.getvalue() + cd + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(cd),
                                             out.tell(), 0)


def hostile_many_references():
    big = bytes(range(256)) * 4096  # 1 MiB picture referenced 100,000 times
    body = "".join(pic("r1") for _ in range(100_000))
    return make_pptx([slide(body)], {"ppt/slides/_rels/slide1.xml.rels": image_rels(("r1", "../media/big.png")),
                                     "ppt/media/big.png": big}), 1, 100_000


def hostile_many_pictures():
    n = 10_000
    parts = {"ppt/slides/_rels/slide1.xml.rels": image_rels(*[(f"r{i}", f"../media/i{i}.png") for i in range(n)])}
    parts.update({f"ppt/media/i{i}.png": b"p%d" % i for i in range(n)})
    return make_pptx([slide("".join(pic(f"r{i}") for i in range(n)))], parts), n, n


def hostile_inflating_picture():
    rel = image_rels(("r1", "../media/bomb.png"), ("r2", "../media/ok.png"))
    data = inflating_entry_zip("ppt/media/bomb.png", 257 << 20, {
        "ppt/slides/slide1.xml": slide(pic("r1"), pic("r2")), "ppt/slides/_rels/slide1.xml.rels": rel,
        "ppt/media/ok.png": PNG})
    return data, 1, 1


@pytest.mark.parametrize("build", [hostile_many_references, hostile_many_pictures, hostile_inflating_picture])
def test_hostile_pictures(build):
    data, distinct, occurrences = build()
    text, pictures = md_images(data)
    assert len(pictures) == distinct
    assert text.count("![](") == occurrences
    chunks, chunk_pictures = chunks_images(data)
    assert [p[0] for p in chunk_pictures] == [p[0] for p in pictures]
    assert sum(c["content_type"] == "image" for c in chunks) == occurrences


def test_hostile_parts_are_errors_or_skips():
    # Invalid UTF-8 in a description; a picture id pointing at a slide part.
    bad_descr = slide(pic("r1", descr="x")).replace('descr="x"', 'descr="\udcff"').encode("utf-8", "surrogateescape")
    data = make_pptx(parts={"ppt/slides/slide1.xml": bad_descr,
                            "ppt/slides/_rels/slide1.xml.rels": image_rels(("r1", "slide1.xml"))})
    assert md_images(data) == ("## Slide 1\n\n[Image: \ufffd]", [])
    chunks, pictures = chunks_images(data)
    assert pictures == [] and all(c["content_type"] != "image" for c in chunks)
    # A truncated slide fails every route with a reader error.
    cut = make_pptx([slide(pic("r1"))[:50]], {"ppt/slides/_rels/slide1.xml.rels": image_rels(("r1", "../a.png"))})
    for call in (md, md_images, chunks_images):
        with pytest.raises(RuntimeError, match="parse error"):
            call(cut)


def test_slide_ending_inside_a_skipped_branch_ends(tmp_path):
    # A second Choice is skipped up to its end; a slide cut off inside it must still finish. Run in a
    # child process so that a reader loop spinning on the end of input fails the test, not the suite.
    slide_xml = ('<p:sld xmlns:p="p" xmlns:a="a" xmlns:mc="mc"><p:cSld><p:spTree><mc:AlternateContent>'
                 '<mc:Choice Requires="x"></mc:Choice><mc:Choice Requires="y"><p:sp>')
    path = tmp_path / "cut.pptx"
    path.write_bytes(make_pptx([slide_xml]))
    code = ("import sys; from py_brevora import _native as n\n"
            "for call in (n.pptx_to_markdown, n.pptx_to_markdown_with_images, n.chunk_pptx_with_images):\n"
            "    try: call(sys.argv[1])\n"
            "    except RuntimeError: pass\n")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    subprocess.run([sys.executable, "-c", code, str(path)], env=env, check=True, timeout=60)

"""Presentations chunked in the default mode: slide order, the slide reader, notes, the structural
pieces and their content types, the Python surface, the bytes routes and damaged decks."""
import io
import os
import struct
import zipfile

import pytest

import py_brevora as pb
from support.pptx_package import (alternate, cell, deck_with_notes, group, make_pptx, notes, notes_rels, para, rels,
                                  shape, slide, table, title)

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pptx")
BASIC = os.path.join(FIXTURES, "basic.pptx")
BASIC_LO = os.path.join(FIXTURES, "basic_libreoffice.pptx")


def chunks_of(data, name="x.pptx", mode="default"):
    return pb.get_chunks_from_bytes(data, name, mode, 3, 1, 3, 15)["chunks"]


def texts(data):
    return [c["content"] for c in chunks_of(data)]


def meta(n, title=None, total=1):
    return {"slide_number": n, "slide_range": [n, n], "slide_title": title, "section_heading": None,
            "document_metadata": {"source_type": "pptx", "total_slides": total}}


# ---- real decks ----

def test_python_pptx_deck():
    chunks = pb.chunk_pptx(BASIC)["chunks"]
    got = [(c["metadata"]["slide_number"], c["content_type"], c["content"].split("\n")[:2]) for c in chunks]
    assert got[:4] == [
        (1, "short_disconnected_paragraph", ["Quarterly Review", "Prepared for the board"]),
        (2, "plain_paragraph", ["Agenda", "Revenue grew in every region"]),
        (3, "table", ["Results by region", "Table: Region | Q1 | Q2"]),
        (4, "short_disconnected_paragraph", ["First boxed idea", "Second boxed idea"]),
    ]
    assert chunks[1]["content"].endswith("[Notes]\nKeep this short.\nMention the hiring freeze.")
    assert chunks[2]["content"] == "Results by region\nTable: Region | Q1 | Q2\nNorth | 10 | 12\nSouth |  | 9"
    # Slide 5 has no text; slide 6 is cut into pieces of at most 1,200 bytes, each with the title.
    long_pieces = [c for c in chunks if c["metadata"]["slide_number"] == 6]
    assert len(long_pieces) >= 2 and all(len(c["content"].encode()) <= 1200 for c in long_pieces)
    assert all(c["metadata"] == meta(6, "Long discussion", 6) for c in long_pieces)
    assert chunks[0]["metadata"] == meta(1, "Quarterly Review", 6)
    assert list(chunks[0]["metadata"]) == ["slide_number", "slide_range", "slide_title", "section_heading",
                                           "document_metadata"]


def test_libreoffice_deck_reads_like_the_original():
    ours = pb.chunk_pptx(BASIC)["chunks"]
    lo = pb.chunk_pptx(BASIC_LO)["chunks"]
    assert [c["metadata"]["slide_number"] for c in lo] == [c["metadata"]["slide_number"] for c in ours]
    assert [c["content"] for c in lo] == [c["content"] for c in ours]


# ---- slide order and numbering ----

def test_slides_in_part_number_order_with_gaps():
    data = make_pptx(parts={
        "ppt/slides/slide10.xml": slide(shape("Ten")),
        "ppt/slides/slide2.xml": slide(shape("Two")),
        "ppt/slides/slide1.xml": slide(shape("One")),
        "ppt/slides/slide0.xml": slide(shape("Zero")),
        "ppt/slides/slide5.xml": slide(),
    })
    chunks = chunks_of(data)
    assert [(c["content"], c["metadata"]["slide_number"]) for c in chunks] == [
        ("Zero", 0), ("One", 1), ("Two", 2), ("Ten", 10)]
    assert {c["metadata"]["document_metadata"]["total_slides"] for c in chunks} == {5}


def test_equal_numbers_keep_archive_order_and_merge_when_short():
    data = make_pptx(parts={"ppt/slides/slide01.xml": slide(title("First"), shape("Body")),
                            "ppt/slides/slide1.xml": slide(title("Second"), shape("More"))})
    (chunk,) = chunks_of(data)
    assert chunk["content"] == "First\nBody\nSecond\nMore"
    assert chunk["metadata"]["slide_title"] == "First"


# ---- structural pieces ----

def test_piece_boundaries():
    exact = "x" * 1200
    assert texts(make_pptx([slide(shape(exact))])) == [exact]
    # 1,201 bytes without sentence ends: cut at the bound, the 1-byte tail merged back is too long.
    assert [len(t) for t in texts(make_pptx([slide(shape("x" * 1201))]))] == [1200, 1]
    sentence = "Word " * 59 + "end."  # 299 bytes
    body = " ".join([sentence] * 5)  # 1,499 bytes: four sentences fit, the fifth cannot join them
    pieces = texts(make_pptx([slide(shape(body))]))
    assert [len(p) for p in pieces] == [1199, 299]
    big = ("A" * 340 + ". ") * 4 + "B" * 400 + "."
    pieces = texts(make_pptx([slide(shape(big))]))
    assert all(len(p) <= 1200 for p in pieces) and pieces[-1].endswith("B.")


def test_content_types_and_empty_decks():
    data = make_pptx([slide(shape("- one", "- two")), slide(title("INTRODUCTION")), slide(shape("A short line.")),
                      slide(table([["A", "B"], ["C", "D"]])), slide()])
    assert [c["content_type"] for c in chunks_of(data)] == ["bullet_list", "heading", "short_disconnected_paragraph",
                                                           "table"]
    assert chunks_of(make_pptx([slide(), slide(shape(""))])) == []


# ---- reader details through the public surface ----

def test_reader_cases():
    cases = [
        (slide(shape(para("Hel", "lo"))), "Hello"),
        (slide(shape("Zero", ph='idx="0"'), shape("One", ph='idx="1"')), "Zero\nOne"),
        (slide(group(shape("A"), group(shape("B")))), "A\nB"),
        (slide(title("T"), shape("Box"), table([["X", "Y"]])), "T\nBox\nTable: X | Y"),
        (slide(table([["", "B"], ["", ""]])), "Table: | B\n |"),
        (slide(alternate(shape("New"), shape("Old"))), "New"),
        (slide(alternate("<p:pic/>", shape("Old"))), "Old"),
        (slide(shape('<a:p><a:fld type="slidenum"><a:t>3</a:t></a:fld><a:r><a:t> kept</a:t></a:r></a:p>')), "3 kept"),
    ]
    for xml, want in cases:
        assert texts(make_pptx([xml])) == [want], want
    (chunk,) = chunks_of(make_pptx([slide(shape("Zero", ph='idx="0"'))]))
    assert chunk["metadata"]["slide_title"] == "Zero"


def test_notes_cases():
    body = slide(shape("Body"))
    with_notes = deck_with_notes(body, notes("Say hi", "  "))
    assert texts(with_notes) == ["Body\n\n[Notes]\nSay hi"]
    single = deck_with_notes(body, notes("Quoted"), rels(("r1", "notesSlide", "../notesSlides/notesSlide1.xml"),
                                                         quote="'"))
    assert texts(single) == ["Body\n\n[Notes]\nQuoted"]
    rooted = deck_with_notes(body, notes("Rooted"), rels(("r1", "notesSlide", "/ppt/notesSlides/notesSlide1.xml")))
    assert texts(rooted) == ["Body\n\n[Notes]\nRooted"]
    two = make_pptx([body], {"ppt/slides/_rels/slide1.xml.rels": rels(
        ("r1", "notesSlide", "../notesSlides/a.xml"), ("r2", "notesSlide", "../notesSlides/b.xml")),
        "ppt/notesSlides/a.xml": notes("First"), "ppt/notesSlides/b.xml": notes("Second")})
    assert texts(two) == ["Body\n\n[Notes]\nFirst"]
    for broken in ("<p:notes><a:p></p:notes>", b"\xff\xfe", ""):
        assert texts(deck_with_notes(body, broken)) == ["Body"]
    assert texts(make_pptx([body], {"ppt/slides/_rels/slide1.xml.rels": notes_rels(1)})) == ["Body"]
    # Notes pointing back at the slide read it once as notes; nothing loops.
    back = make_pptx([body], {"ppt/slides/_rels/slide1.xml.rels": rels(("r1", "notesSlide", "slide1.xml"))})
    assert texts(back) == ["Body\n\n[Notes]\nBody"]
    only_notes = deck_with_notes(slide(), notes("Just notes"))
    assert texts(only_notes) == ["\n\n[Notes]\nJust notes"]


# ---- Python surface ----

def test_registration_order_and_stream():
    names = pb.__all__
    start = names.index("chunk_pptx")
    assert names[start:start + 19] == [
        "chunk_pptx", "chunk_pptx_section", "chunk_pptx_semantic", "chunk_pptx_sliding_window", "chunk_pptx_sentence",
        "chunk_pptx_page_aware", "stream_pptx_chunks", "PptxStreamIterator", "chunk_pptx_structural_with_images",
        "chunk_pptx_section_with_images", "chunk_pptx_semantic_with_images", "chunk_pptx_sliding_window_with_images",
        "chunk_pptx_sentence_with_images", "chunk_pptx_page_aware_with_images", "pptx_to_markdown",
        "pptx_to_markdown_with_images", "chunk_pptx_structural", "chunk_pptx_with_images", "chunk_txt"]
    assert pb.chunk_pptx_structural.__doc__.startswith("Alias of chunk_pptx.\n")
    assert pb.chunk_pptx_structural(BASIC)["chunks"] == pb.chunk_pptx(BASIC)["chunks"]
    it = pb.stream_pptx_chunks(BASIC, "default", 3, 1, 3, 15)
    assert type(it).__name__ == "PptxStreamIterator"
    assert iter(it) is it
    assert list(it) == pb.chunk_pptx(BASIC)["chunks"]
    assert list(it) == []
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(TypeError):
        pb.PptxStreamIterator()


def test_stream_errors_are_raised_at_the_call(write_file, tmp_path):
    with pytest.raises(ValueError, match="^Unknown PPTX mode: Default$"):
        pb.stream_pptx_chunks(BASIC, "Default", 3, 1, 3, 15)
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        pb.stream_pptx_chunks(BASIC, "sliding_window", 3, 3, 3, 15)
    with pytest.raises(RuntimeError, match="^No slides found$"):
        pb.stream_pptx_chunks(write_file("none.pptx", make_pptx([])), "semantic", 3, 1, 3, 15)
    empty = write_file("empty.pptx", make_pptx([slide()]))
    it = pb.stream_pptx_chunks(empty, "structural", 0, 0, 0, 0)
    assert list(it) == [] and list(it) == []


@pytest.mark.parametrize("fn", [pb.chunk_pptx, pb.chunk_pptx_structural,
                                lambda p: pb.stream_pptx_chunks(p, "default", 3, 1, 3, 15)])
def test_path_errors(fn, write_file, tmp_path):
    for name in ("deck.pptm", "deck.ppt", ""):
        with pytest.raises(ValueError, match=r"^Expected a PowerPoint OOXML file \(\.pptx, \.potx, \.potm, \.ppsx, "
                                             r"\.ppsm\), got: " + name.replace(".", r"\.") + "$"):
            fn(name)
    with pytest.raises(OSError):
        fn(str(tmp_path / "missing.PPTX"))
    for name in ("Deck.PPTX", "deck.PoTm", "x.ppsx", "x.ppsm", "x.potx"):
        result = fn(write_file(name, make_pptx([slide(shape("Hi"))])))
        chunks = result["chunks"] if isinstance(result, dict) else list(result)
        assert [c["content"] for c in chunks] == ["Hi"]
    with pytest.raises(RuntimeError, match="^PPTX is not a valid zip: "):
        fn(write_file("bad.pptx", b"not a zip"))


def test_only_a_suffix_is_a_name(tmp_path):
    os.chdir(tmp_path)
    open(".pptx", "wb").write(make_pptx([slide(shape("Bare"))]))
    assert pb.chunk_pptx(".pptx")["chunks"][0]["content"] == "Bare"


def test_bytes_routes_and_mode_checks():
    data = open(BASIC, "rb").read()
    expected = pb.chunk_pptx(BASIC)["chunks"]
    for ext in ("pptx", "potx", "potm", "ppsx", "PPSM"):
        assert chunks_of(data, "x." + ext) == expected
        assert pb.get_chunks_with_images_from_bytes(data, "x." + ext, "default", 3, 1, 3, 15) == (expected, [])
    assert chunks_of(data, mode="structural") == expected
    with pytest.raises(ValueError, match=r"^Unsupported file type '\.pptm'$"):
        chunks_of(data, "x.pptm")
    checks = [
        ("sentence", (3, 1, 0, 15), "sentences_per_chunk must be greater than 0"),
        ("page_aware", (3, 1, 3, 0), "paragraphs_per_page must be greater than 0"),
        ("sliding_window", (0, 5, 3, 15), "window_size must be greater than 0"),
        ("sliding_window", (3, 3, 3, 15), "overlap must be less than window_size"),
        ("SECTION", (3, 1, 3, 15), "Unknown PPTX mode: SECTION"),
    ]
    for mode, args, message in checks:
        with pytest.raises(ValueError, match="^" + message + "$"):
            pb.get_chunks_from_bytes(b"junk", "x.pptx", mode, *args)
    assert pb.get_chunks_from_bytes(data, "x.pptx", "structural", 0, 0, 0, 0)["chunks"] == expected
    no_slides = make_pptx([])
    for mode in ("default", "structural", "section"):
        with pytest.raises(RuntimeError, match="^No slides found in PPTX archive$"):
            chunks_of(no_slides, mode=mode)
    for mode in ("semantic", "sentence", "page_aware", "sliding_window"):
        with pytest.raises(RuntimeError, match="^No slides found$"):
            chunks_of(no_slides, mode=mode)


# ---- damaged decks ----

def _central_records(buf, name):
    """Offsets of the central-directory records of entry `name`."""
    pos = buf.find(b"PK\x01\x02")
    while pos != -1:
        n = struct.unpack_from("<H", buf, pos + 28)[0]
        if bytes(buf[pos + 46:pos + 46 + n]) == name.encode():
            yield pos
        pos = buf.find(b"PK\x01\x02", pos + 4)


def _crc_flipped(data, name):
    buf = bytearray(data)
    for pos in _central_records(buf, name):
        buf[pos + 16] ^= 0xFF
    return bytes(buf)


def _forged_size(data, name, size):
    buf = bytearray(data)
    for pos in _central_records(buf, name):
        struct.pack_into("<I", buf, pos + 24, size)
    return bytes(buf)


def _duplicate_names():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("ppt/slides/slide1.xml", slide(shape("First copy")))
        with pytest.warns(UserWarning):
            z.writestr("ppt/slides/slide1.xml", slide(shape("Second copy")))
    return buf.getvalue()


def _zero_bomb():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        with z.open("ppt/slides/slide1.xml", "w", force_zip64=True) as f:
            chunk = b"\0" * (1 << 20)
            for _ in range(300):
                f.write(chunk)
    return buf.getvalue()


def _ole_header():
    return b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 504


GOOD = make_pptx([slide(title("T"), shape("Body"))], {"ppt/slides/_rels/slide1.xml.rels": notes_rels(1),
                                                      "ppt/notesSlides/notesSlide1.xml": notes("N")})

DAMAGED = {
    "empty": (b"", "^PPTX is not a valid zip: "),
    "not a zip": (b"hello world" * 10, "^PPTX is not a valid zip: "),
    "truncated 50%": (GOOD[:len(GOOD) // 2], "^PPTX is not a valid zip: "),
    "truncated 90%": (GOOD[:len(GOOD) * 9 // 10], "^PPTX is not a valid zip: "),
    "slide crc": (_crc_flipped(GOOD, "ppt/slides/slide1.xml"), "^Failed to read 'ppt/slides/slide1.xml': "),
    "encrypted compound file": (_ole_header(), "^PPTX is not a valid zip: "),
    "no slides": (make_pptx([]), "^No slides found in PPTX archive$"),
    "bad slide xml": (make_pptx([slide(shape("x")) + "</p:sld>"]), "^XML parse error in slide: "),
    # 300 MB to compress: made only by the worker that runs the case.
    "zero bomb": (_zero_bomb, "^Failed to read 'ppt/slides/slide1.xml': "),
    "nesting bomb": (make_pptx([slide("<p:sp>" * 1_000_000)]), "^XML parse error in slide: "),
}


@pytest.mark.parametrize("name", sorted(DAMAGED))
def test_damaged_decks_fail_clearly(name):
    data, message = DAMAGED[name]
    data = data() if callable(data) else data
    with pytest.raises(RuntimeError, match=message):
        chunks_of(data)


def test_damaged_decks_that_still_read():
    # A notes part that is missing or damaged only loses the notes.
    no_notes = make_pptx([slide(shape("Body"))], {"ppt/slides/_rels/slide1.xml.rels": notes_rels(1)})
    assert texts(no_notes) == ["Body"]
    assert texts(_crc_flipped(GOOD, "ppt/notesSlides/notesSlide1.xml")) == ["T\nBody"]
    # Of two entries with one name the first is read; both count as slide parts.
    assert texts(_duplicate_names()) == ["First copy\nFirst copy"]
    # A recorded size that lies is damage to the slide.
    with pytest.raises(RuntimeError, match="^Failed to read 'ppt/slides/slide1.xml': "):
        chunks_of(_forged_size(make_pptx([slide(shape("Body"))]), "ppt/slides/slide1.xml", 5))
    # Invalid UTF-8 text is skipped; 20-digit part numbers past 2^64 - 1 are no slides.
    bad_utf8 = slide(shape(para("ok"), para("bad"))).encode().replace(b"bad", b"b\xffd")
    assert texts(make_pptx(parts={"ppt/slides/slide1.xml": bad_utf8})) == ["ok"]
    huge = make_pptx(parts={"ppt/slides/slide99999999999999999999.xml": slide(shape("Never")),
                            "ppt/slides/slide18446744073709551615.xml": slide(shape("Max"))})
    (chunk,) = chunks_of(huge)
    assert chunk["metadata"]["slide_number"] == 2**64 - 1
    assert chunk["metadata"]["document_metadata"]["total_slides"] == 1


def test_recased_part_names_read_as_the_original():
    # make_recased.py: ppt/Presentation.xml and ppt/Slides/Slide1.xml with its relationships.
    recased = os.path.join(FIXTURES, "recased.pptx")
    assert pb.chunk_pptx(recased)["chunks"] == pb.chunk_pptx(BASIC)["chunks"]
    assert pb.pptx_to_markdown(recased) == pb.pptx_to_markdown(BASIC)

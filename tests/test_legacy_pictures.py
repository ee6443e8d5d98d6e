"""Pictures of Word and PowerPoint 97-2003 files: LibreOffice-made documents whose pictures must
come back byte for byte, the picture chunks and Markdown references, the bytes routes, and
hand-built files for hostile picture tables."""
import os
import re
import struct

import pytest

import py_brevora as pb
from support.doc_writer import (blip, build_streams, chpx_page, compound_file, fbse, odraw_container, odraw_rec,
                                pic_location, picf, with_pictures)
from support import ppt_writer as pw

HERE = os.path.dirname(os.path.abspath(__file__))
PICS = os.path.join(HERE, "fixtures", "pictures")
DOC = os.path.join(PICS, "pictures_lo.doc")
PPT = os.path.join(PICS, "pictures_lo.ppt")
PLAIN_DOC = os.path.join(HERE, "fixtures", "doc", "plain_lo.doc")
PLAIN_PPT = os.path.join(HERE, "fixtures", "ppt", "lo_deck.ppt")
PNG = open(os.path.join(PICS, "dot.png"), "rb").read()
JPG = open(os.path.join(PICS, "disc.jpg"), "rb").read()

MODES = ["structural", "section", "semantic", "sliding_window", "sentence", "page_aware"]
DOC_KEYS = ["source", "chunk_index", "total_chunks", "paragraph_type", "heading_level", "page_number",
            "paragraph_index", "image_name"]
PPT_KEYS = ["source", "chunk_index", "total_chunks", "paragraph_type", "heading_level", "page_number", "image_name"]


def images_of(data, name, mode="default"):
    return pb.get_chunks_with_images_from_bytes(data, name, mode, 3, 1, 3, 15)


def picture_chunks(chunks):
    return [c for c in chunks if c["content_type"] == "image"]


def slides_of(md):
    return [s.strip("\n") for s in re.split(r"\n+---\n+", md)]


def check_numbering(chunks, k):
    assert [c["content_type"] == "image" for c in chunks] == [True] * k + [False] * (len(chunks) - k)
    assert [c["metadata"]["chunk_index"] for c in chunks] == list(range(len(chunks)))
    assert {c["metadata"]["total_chunks"] for c in chunks} == {len(chunks)}


# ---- Word: LibreOffice file ----
# Paragraphs: heading, a plain one, one with an inline PNG, a 1x2 table, one with an inline JPEG
# after the table, one with a floating JPEG (the store's copy of the same picture), a closing one.

def test_doc_pictures_come_back_unchanged_with_their_paragraphs():
    chunks, images = pb.chunk_doc_structural_with_images(DOC)
    pics = picture_chunks(chunks)
    check_numbering(chunks, len(pics))
    assert dict(images)[pics[0]["content"]] == PNG
    assert sorted(b for _, b in images) == sorted([PNG, JPG])
    assert all(list(c["metadata"]) == DOC_KEYS for c in pics)
    meta = [c["metadata"] for c in pics]
    assert [m["image_name"] for m in meta] == [c["content"] for c in pics]
    assert all(m["paragraph_type"] == "image" and m["heading_level"] is None and m["page_number"] is None
               for m in meta)
    assert [m["image_name"][-4:] for m in meta][:2] == [".png", ".jpg"]
    # Units: heading 0, paragraph 1, PNG paragraph 2, two cells and the row end 3-5, JPEG paragraph 6.
    assert [m["paragraph_index"] for m in meta][:2] == [2, 6]
    text = [c for c in chunks if c["content_type"] != "image"]
    plain = pb.chunk_doc(DOC)["chunks"]
    assert [c["content"] for c in text] == [c["content"] for c in plain]
    assert [{k: v for k, v in c["metadata"].items() if k not in ("chunk_index", "total_chunks")} for c in text] == \
        [{k: v for k, v in c["metadata"].items() if k not in ("chunk_index", "total_chunks")} for c in plain]


def test_doc_markdown_places_each_reference_after_its_paragraph():
    md, images = pb.doc_to_markdown_with_images(DOC)
    names = {b: n for n, b in images}
    png_ref, jpg_ref = "![](%s)" % names[PNG], "![](%s)" % names[JPG]
    parts = md.split("\n\n")
    assert parts[parts.index(png_ref) - 1].startswith("A dot follows")
    # After the table, the reference follows its own paragraph, not the table.
    assert parts[parts.index(jpg_ref) - 1].startswith("After the table a disc")
    assert md.replace("\n\n" + png_ref, "").replace("\n\n" + jpg_ref, "") == pb.doc_to_markdown(DOC)
    assert pb.get_markdown_with_images_from_bytes(open(DOC, "rb").read(), "x.DOC") == (md, images)


@pytest.mark.parametrize("mode", MODES)
def test_doc_every_mode_and_bytes_route(mode):
    data = open(DOC, "rb").read()
    chunks, images = getattr(pb, "chunk_doc_%s_with_images" % mode)(*([DOC] + {
        "sliding_window": [3, 1], "sentence": [3], "page_aware": [15]}.get(mode, [])))
    assert all(c["metadata"]["source"] == DOC for c in chunks)
    by_bytes, same = images_of(data, "upload.doc", mode)
    assert same == images
    assert all(c["metadata"]["source"] == "upload.doc" for c in by_bytes)
    assert [c["content"] for c in by_bytes] == [c["content"] for c in chunks]


def test_doc_without_pictures_equals_plain_chunking():
    chunks, images = pb.chunk_doc_section_with_images(PLAIN_DOC)
    assert images == [] and chunks == pb.chunk_doc_section(PLAIN_DOC)["chunks"]
    md, images = pb.doc_to_markdown_with_images(PLAIN_DOC)
    assert (md, images) == (pb.doc_to_markdown(PLAIN_DOC), [])


def test_doc_errors(tmp_path):
    junk = tmp_path / "junk.doc"
    junk.write_bytes(b"not a compound file")
    # The mode is resolved before the file is read.
    with pytest.raises(ValueError, match="Unknown DOC mode: Default"):
        pb.get_chunks_with_images_from_bytes(b"junk", "x.doc", "Default", 3, 1, 3, 15)
    with pytest.raises(RuntimeError, match="invalid CFB"):
        pb.chunk_doc_structural_with_images(str(junk))
    with pytest.raises(ValueError, match="Expected .doc file path, got: a.txt"):
        pb.chunk_doc_section_with_images("a.txt")
    with pytest.raises(ValueError, match="overlap must be less than window_size"):
        pb.chunk_doc_sliding_window_with_images(DOC, 3, 3)
    for path, exc, text in [("a.txt", ValueError, "Expected .doc file path, got: a.txt"),
                            (str(tmp_path / "gone.doc"), OSError, "File not found"),
                            (str(junk), RuntimeError, "invalid CFB")]:
        with pytest.raises(exc, match=text):
            pb.doc_to_markdown_with_images(path)
    with pytest.raises(RuntimeError, match="invalid CFB"):
        pb.get_markdown_with_images_from_bytes(b"junk", "x.doc")


# ---- Word: hand-built files ----

TEXT = "First\rSecond\rThird\rFourth\r"  # units start at CPs 0, 6, 13, 19


def doc_with(runs=(), data=None, dgg=None, **kw):
    return compound_file(with_pictures(build_streams(TEXT), runs, data, dgg, **kw))


def doc_pictures(data):
    chunks, images = images_of(data, "x.doc")
    return [(c["metadata"]["paragraph_index"], c["content"]) for c in picture_chunks(chunks)], dict(images)


def test_doc_inline_order_duplicates_store_and_units():
    png2 = PNG + b"tail"
    picf_a = picf(blip(PNG))
    picf_b = picf(odraw_container(0xF004, fbse(blip(JPG, "jpg", uids=2))))
    data = picf_a + picf_b + picf(blip(PNG))
    b, c = len(picf_a), len(picf_a) + len(picf_b)
    # Found in the order unit 3, unit 1, unit 2 (a copy of the first picture), and a run naming
    # the first PICF again.
    runs = [(20, pic_location(0)), (7, pic_location(b)), (14, pic_location(c)), (21, pic_location(0))]
    store = odraw_container(0xF000, odraw_container(0xF001, fbse(blip(png2)), fbse(blip(JPG, "jpg")),
                                                    odraw_rec(0xF007, b"\0" * 10)))
    pics, images = doc_pictures(doc_with(runs, data, store))
    assert [p for p, _ in pics] == [1, 2, 3, None]
    assert images[pics[0][1]] == JPG and images[pics[1][1]] == PNG and images[pics[3][1]] == png2
    assert pics[1][1] == pics[2][1] and len(images) == 3
    md, _ = pb.get_markdown_with_images_from_bytes(doc_with(runs, data, store), "x.doc")
    assert [p.lstrip("# ") for p in md.split("\n\n")] == ["First", "Second", "![](%s)" % pics[0][1], "Third", "![](%s)" % pics[1][1],
                                "Fourth", "![](%s)" % pics[2][1], "![](%s)" % pics[3][1]]


def test_doc_store_only_without_data_stream():
    store = odraw_container(0xF000, odraw_container(0xF001, fbse(fo_delay=0)))
    # foDelay 0 points at the WordDocument stream's start, which holds no BLIP.
    assert doc_pictures(doc_with(dgg=store)) == ([], {})
    store = odraw_container(0xF000, odraw_container(0xF001, blip(PNG), blip(PNG, "emf"), fbse(blip(JPG, "jpg"))))
    pics, images = doc_pictures(doc_with([(7, pic_location(0))], dgg=store))
    assert [p for p, _ in pics] == [None, None] and sorted(images.values()) == sorted([PNG, JPG])


HOSTILE_PICF = [
    ("lcb 79", lambda: picf(blip(PNG), lcb=79)),
    ("cbHeader 67", lambda: picf(blip(PNG), cb_header=67)),
    ("cbHeader above lcb", lambda: picf(blip(PNG), cb_header=200, lcb=100)),
    ("mm 0x66 name past the stream", lambda: picf(b"", mm=0x66, cb_header=68)[:68]),
    ("emf", lambda: picf(blip(PNG, "emf"))),
    ("wmf", lambda: picf(blip(PNG, "wmf"))),
    ("nested 33 deep", lambda: picf(nest(blip(PNG), 33))),
]


def nest(inner, levels):
    for _ in range(levels):
        inner = odraw_container(0xF000, inner)
    return inner


@pytest.mark.parametrize("name,make", HOSTILE_PICF, ids=[h[0] for h in HOSTILE_PICF])
def test_doc_hostile_picf_gives_no_picture_and_keeps_text(name, make):
    data = make()
    chunks, images = images_of(doc_with([(7, pic_location(0))], data), "x.doc")
    assert images == [] and [c["content"] for c in chunks] == [c["content"] for c in
                                                                 pb.get_chunks_from_bytes(doc_with(), "x.doc", "default", 3, 1, 3, 15)["chunks"]]


def test_doc_picf_name_and_sprm_edge_cases():
    named = picf(blip(PNG), mm=0x66, name=b"abcde")
    assert len(doc_pictures(doc_with([(7, pic_location(0))], named))[0]) == 1
    assert len(doc_pictures(doc_with([(7, pic_location(0))], picf(nest(blip(PNG), 32))))[0]) == 1
    # A 3-byte 0x6A03 operand in a variable-size sprm; an opcode whose operand runs past the run.
    short = struct.pack("<H", 0xCA03) + b"\x03\0\0\0"
    assert doc_pictures(doc_with([(7, short)], picf(blip(PNG)))) == ([], {})
    assert doc_pictures(doc_with([(7, struct.pack("<HH", 0x6A03, 0))], picf(blip(PNG)))) == ([], {})


def test_doc_hostile_tables_stay_bounded():
    pic = picf(blip(PNG))
    # 100,000 runs naming one PICF: one picture.
    page = chpx_page([(1024 + 7, pic_location(0))] * 100)
    pics, images = doc_pictures(doc_with(data=pic, pages=[page] * 1000))
    assert len(pics) == 1 and len(images) == 1
    # crun 102 is refused; a PlcBteChpx longer than the table stream is ignored.
    bad = bytearray(chpx_page([(1024 + 7, pic_location(0))] * 100))
    bad[511] = 102
    assert doc_pictures(doc_with(data=pic, pages=[bytes(bad)])) == ([], {})
    assert doc_pictures(doc_with([(7, pic_location(0))], pic, plc_lcb=1 << 20)) == ([], {})
    # PICFs every 8 bytes whose records all start at one BLIP: a chunk each, one picture, one copy.
    big = PNG + bytes(100000)
    slots = 2000
    blip_at = 8 * slots
    data = b"".join(struct.pack("<IHH", 0x7FFFFFFF, blip_at - 8 * i, 0) for i in range(slots)) + blip(big)
    runs = [(i % 25, pic_location(8 * i)) for i in range(slots)]
    pics, images = doc_pictures(doc_with(runs, data))
    assert len(images) == 1 and images[pics[0][1]] == big
    assert len(pics) == slots - 8 and len({n for _, n in pics}) == 1  # cbHeader below 68 for the last 8
    # A BStore 33 containers deep is not found; a 40-byte FBSE with cbName 255 decodes nothing.
    deep = nest(odraw_container(0xF001, blip(PNG)), 33)
    assert doc_pictures(doc_with(dgg=deep)) == ([], {})
    odd = bytearray(40)
    odd[33] = 255
    assert doc_pictures(doc_with(dgg=odraw_container(0xF001, odraw_rec(0xF007, bytes(odd))))) == ([], {})


# ---- PowerPoint: LibreOffice deck ----
# Slide 1 shows the PNG, slide 2 nothing, slide 3 the JPEG and the PNG again.

def test_ppt_picture_uses_and_slides():
    chunks, images = pb.chunk_ppt_structural_with_images(PPT)
    pics = picture_chunks(chunks)
    check_numbering(chunks, 3)
    assert all(list(c["metadata"]) == PPT_KEYS for c in pics)
    names = {b: n for n, b in images}
    assert len(images) == 2 and set(names) == {PNG, JPG}
    got = sorted((c["metadata"]["page_number"], c["content"]) for c in pics)
    assert got == sorted([(1, names[PNG]), (3, names[JPG]), (3, names[PNG])])
    text = chunks[3:]
    assert [c["content"] for c in text] == [c["content"] for c in pb.chunk_ppt(PPT)["chunks"]]
    assert text[0]["metadata"]["document_metadata"] == {"source_type": "ppt", "total_slides": 3}


def test_ppt_markdown_references_follow_their_slide():
    md, images = pb.ppt_to_markdown_with_images(PPT)
    names = {b: n for n, b in images}
    slides = slides_of(md)
    assert len(slides) == 3
    assert slides[0].startswith("## Opening slide") and slides[0].endswith("![](%s)" % names[PNG])
    assert "![](" not in slides[1]
    assert slides[2].count("![](") == 2 and "![](%s)" % names[JPG] in slides[2]
    assert pb.get_markdown_with_images_from_bytes(open(PPT, "rb").read(), "deck.ppt") == (md, images)


@pytest.mark.parametrize("mode", MODES)
def test_ppt_every_mode_by_path_and_bytes(mode):
    args = {"sliding_window": [3, 1], "sentence": [3], "page_aware": [15]}.get(mode, [])
    chunks, images = getattr(pb, "chunk_ppt_%s_with_images" % mode)(PPT, *args)
    assert len(picture_chunks(chunks)) == 3 and all(c["metadata"]["source"] == PPT for c in chunks)
    by_bytes, same = images_of(open(PPT, "rb").read(), "up.ppt", mode)
    assert same == images and [c["content"] for c in by_bytes] == [c["content"] for c in chunks]


def test_ppt_without_pictures_and_errors(tmp_path):
    chunks, images = pb.chunk_ppt_semantic_with_images(PLAIN_PPT)
    assert images == [] and chunks == pb.chunk_ppt_semantic(PLAIN_PPT)["chunks"]
    assert pb.ppt_to_markdown_with_images(PLAIN_PPT) == (pb.ppt_to_markdown(PLAIN_PPT), [])
    junk = tmp_path / "junk.ppt"
    junk.write_bytes(b"junk")
    with pytest.raises(ValueError, match="Unknown PPT mode: Default"):
        pb.get_chunks_with_images_from_bytes(b"junk", "x.ppt", "Default", 3, 1, 3, 15)
    with pytest.raises(RuntimeError, match="invalid CFB"):
        pb.chunk_ppt_page_aware_with_images(str(junk), 15)
    with pytest.raises(ValueError, match="Expected .ppt file path"):
        pb.chunk_ppt_structural_with_images("x.pptx")
    for path, exc in (("x.pptx", ValueError), (str(tmp_path / "gone.ppt"), FileNotFoundError),
                      (str(junk), RuntimeError)):
        with pytest.raises(exc) as e:
            pb.ppt_to_markdown_with_images(path)
        assert type(e.value) is exc


# ---- PowerPoint: hand-built decks ----

def opt_pibs(*pibs):
    body = b"".join(struct.pack("<HI", 0x4104, p) for p in pibs)
    return pw.rec(0xF00B, body, instance=len(pibs), version=3)


def picture_slide(texts=(), pibs=()):
    shapes = b"".join(pw.container(0xF004, opt_pibs(p)) for p in pibs)
    boxes = b"".join(pw.container(0xF004, pw.text_header(4), pw.chars(s)) for s in texts)
    return pw.container(pw.SLIDE, pw.rec(0x03EF, bytes(24)), pw.container(0x040C, pw.container(0xF002, boxes + shapes)))


def deck_with(slides, store_children, pictures=None, list_runs=None, resolved=True, extra_slides=b""):
    """A deck whose Document holds a drawing group with the BStore, then one Slide per slide."""
    d = pw.Deck()
    children = pw.rec(0x03E9, bytes(40))
    if list_runs is not None:
        children += pw.container(pw.SLWT, pw.slide_list(list_runs))
    children += pw.container(0x040B, pw.container(0xF000, pw.container(0xF001, b"".join(store_children))))
    d.add(pw.container(pw.DOCUMENT, children), 1)
    for k, (texts, pibs) in enumerate(slides):
        d.add(picture_slide(texts, pibs), k + 2)
    d.add(extra_slides)
    edit = d.commit()
    extra = {"/Pictures": pictures} if pictures is not None else None
    return pw.ppt_file(d.stream, pw.current_user(edit) if resolved else None, extra=extra)


def ppt_pictures(data):
    chunks, images = images_of(data, "x.ppt")
    return [(c["metadata"]["page_number"], c["content"]) for c in picture_chunks(chunks)], dict(images)


def test_ppt_store_entries_pibs_and_pictures_stream():
    pictures = b"pad!" * 3 + blip(JPG, "jpg")
    store = [fbse(blip(PNG)), fbse(fo_delay=12), fbse(blip(PNG, "emf")), odraw_rec(0xF00D, b"")]
    slides = [(["one"], [1, 0]), (["two"], [2, 5, 3, 0xFFFFFFFF]), (["three"], [1, 1])]
    pics, images = ppt_pictures(deck_with(slides, store, pictures))
    assert [p for p, _ in pics] == [1, 2, 3, 3]
    assert images[pics[0][1]] == PNG and images[pics[1][1]] == JPG and len(images) == 2
    # Without the Pictures stream the delayed entry gives nothing.
    pics, images = ppt_pictures(deck_with(slides, store))
    assert [p for p, _ in pics] == [1, 3, 3]
    md, _ = pb.get_markdown_with_images_from_bytes(deck_with(slides, store, pictures), "x.ppt")
    jpg = "![](%s)" % next(n for n, b in images_of(deck_with(slides, store, pictures), "x.ppt")[1] if b == JPG)
    assert slides_of(md)[1].split("\n\n")[-1] == jpg


def test_ppt_fallback_scan_and_textless_slide():
    pictures = blip(PNG) + fbse(blip(JPG, "jpg")) + blip(PNG, "wmf")
    pics, images = ppt_pictures(deck_with([(["only text"], [])], [fbse(fo_delay=0)], pictures))
    # The store names the Pictures stream but no slide shows a picture: the whole stream, no slide.
    assert [p for p, _ in pics] == [None, None] and sorted(images.values()) == sorted([PNG, JPG])
    md, _ = pb.get_markdown_with_images_from_bytes(deck_with([(["only text"], [])], [fbse(fo_delay=0)], pictures),
                                                   "x.ppt")
    assert slides_of(md)[-1].split("\n\n") == ["![](%s)" % n for _, n in pics]
    # A textless first slide showing a picture keeps its number, in chunks and Markdown.
    slides = [([], [1]), (["Second slide"], [])]
    data = deck_with(slides, [fbse(blip(PNG))], list_runs=[[], [(0, "Second slide")]])
    pics, _ = ppt_pictures(data)
    assert [p for p, _ in pics] == [1]
    md, _ = pb.get_markdown_with_images_from_bytes(data, "x.ppt")
    assert slides_of(md) == ["![](%s)" % pics[0][1], "## Second slide"]
    text = [c for c in images_of(data, "x.ppt")[0] if c["content_type"] != "image"]
    assert [c["metadata"]["page_number"] for c in text] == [2]


def test_ppt_unresolved_deck_numbers_or_drops_positions():
    slides = [(["a"], [1]), (["b"], [1])]
    # Unresolved, slide list and Slide containers agree: positions kept.
    data = deck_with(slides, [fbse(blip(PNG))], list_runs=[[(0, "a")], [(0, "b")]], resolved=False)
    assert [p for p, _ in ppt_pictures(data)[0]] == [1, 2]
    # Three slide-list slides but two Slide containers: which is which is unknown.
    data = deck_with(slides, [fbse(blip(PNG))], list_runs=[[(0, "a")], [(0, "b")], [(0, "c")]], resolved=False)
    pics, _ = ppt_pictures(data)
    assert [p for p, _ in pics] == [None, None]
    md, _ = pb.get_markdown_with_images_from_bytes(data, "x.ppt")
    assert slides_of(md)[-1].endswith("![](%s)\n\n![](%s)" % (pics[0][1], pics[1][1]))


def test_ppt_many_uses_of_one_picture_share_it():
    big = PNG + bytes(200000)
    slides = [([], [1] * 2000)]
    pics, images = ppt_pictures(deck_with(slides, [fbse(blip(big))]))
    assert len(pics) == 2000 and list(images.values()) == [big]
    # pib 0 and 2^32-1, a BStore 33 containers deep, an OPT claiming 4,095 entries in 6 bytes.
    assert ppt_pictures(deck_with([([], [0, 0xFFFFFFFF])], [fbse(blip(PNG))])) == ([], {})
    claim = pw.rec(0xF00B, struct.pack("<HI", 0x4104, 1), instance=4095, version=3)
    data = deck_with([([], [])], [fbse(blip(PNG))], extra_slides=pw.container(pw.SLIDE, claim))
    assert len(ppt_pictures(data)[0]) in (0, 1)


def test_doc_picture_in_a_footnote_has_no_paragraph():
    text = "Main text\rSecond\rNote body\r"
    streams = build_streams(text, stories=(10,))
    data = picf(blip(JPG, "jpg")) + picf(blip(PNG))
    second = len(picf(blip(JPG, "jpg")))
    doc = compound_file(with_pictures(streams, [(20, pic_location(0)), (10, pic_location(second))], data))
    pics, images = doc_pictures(doc)
    assert [p for p, _ in pics] == [1, None] and images[pics[1][1]] == JPG
    md, _ = pb.get_markdown_with_images_from_bytes(doc, "x.doc")
    parts = md.split("\n\n")
    assert parts.index("![](%s)" % pics[1][1]) < parts.index(next(p for p in parts if "Note body" in p))
    assert parts.index("![](%s)" % pics[0][1]) == parts.index(next(p for p in parts if p.endswith("Second"))) + 1

"""The section, semantic, sentence, sliding-window and page-aware Word modes from Python: plain,
as streams, with pictures and from bytes."""
import os
import threading

import pytest

import py_brevora as pb
from support.docx_package import make_docx, para, picture, png, rels

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "docx")
BASIC = os.path.join(FIXTURES, "basic.docx")
REAL = [os.path.join(FIXTURES, n) for n in ("basic.docx", "report_lo.docx", "travel_lo.docx", "guide_pandoc.docx",
                                            "runs_pandoc.docx", "table_first_pandoc.docx")]

MODES = ["section", "semantic", "sliding_window", "sentence", "page_aware"]
CLASSES = {"structural": "DocxStructuralIterator", "section": "DocxSectionIterator",
           "semantic": "DocxSemanticIterator", "sliding_window": "DocxSlidingWindowIterator",
           "sentence": "DocxSentenceIterator", "page_aware": "DocxPageAwareIterator"}
# The mode arguments each function takes, and the bytes functions' seven-argument form.
ARGS = {"section": (), "semantic": (), "sliding_window": (2, 1), "sentence": (2,), "page_aware": (2,)}
BYTES_ARGS = {"section": (3, 1, 3, 15), "semantic": (3, 1, 3, 15), "sliding_window": (2, 1, 3, 15),
              "sentence": (3, 1, 2, 15), "page_aware": (3, 1, 3, 2)}


def plain_fn(mode):
    return getattr(pb, f"chunk_docx_{mode}")


def stream_fn(mode):
    return getattr(pb, f"chunk_docx_{mode}_stream")


def images_fn(mode):
    return getattr(pb, f"chunk_docx_{mode}_with_images")


def test_registration_order():
    modes = ["structural", "section", "semantic", "sliding_window", "sentence", "page_aware"]
    want = (["chunk_docx"] + [f"chunk_docx_{m}" for m in modes[1:]] + [f"chunk_docx_{m}_stream" for m in modes] +
            [CLASSES[m] for m in modes] + [f"chunk_docx_{m}_with_images" for m in modes] +
            ["docx_to_markdown", "docx_to_markdown_with_images"])
    assert pb.__all__[:len(want)] == want
    assert pb.__all__[12] == "DocxStructuralIterator"
    assert pb.chunk_docx_sliding_window.__text_signature__ == "(file_path, window_size, overlap)"
    assert pb.chunk_docx_sentence_with_images.__text_signature__ == "(file_path, sentences_per_chunk)"
    assert pb.chunk_docx_page_aware_stream.__text_signature__ == "(file_path, paragraphs_per_page)"


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("path", REAL, ids=os.path.basename)
def test_every_route_agrees_on_real_documents(mode, path):
    plain = plain_fn(mode)(path, *ARGS[mode])
    assert set(plain) == {"chunks", "native_ms"}
    chunks = plain["chunks"]
    assert chunks and {c["content_type"] for c in chunks} == {mode}
    assert all(c["content"].strip() for c in chunks)
    assert list(stream_fn(mode)(path, *ARGS[mode])) == chunks
    data = open(path, "rb").read()
    assert pb.get_chunks_from_bytes(data, "x.docx", mode, *BYTES_ARGS[mode])["chunks"] == chunks
    with_images, pictures = images_fn(mode)(path, *ARGS[mode])
    assert pb.get_chunks_with_images_from_bytes(data, "x.DOCM", mode, *BYTES_ARGS[mode]) == (with_images, pictures)
    kinds = [c["content_type"] for c in with_images]
    n_images = kinds.count("image")
    assert kinds == ["image"] * n_images + [mode] * (len(kinds) - n_images)  # pictures first
    assert len({name for name, _ in pictures}) == len(pictures)
    assert {c["content"] for c in with_images[:n_images]} <= {name for name, _ in pictures}
    if mode != "page_aware":  # a picture's break can end a page earlier in the picture variant
        assert with_images[n_images:] == chunks


def test_basic_fixture_in_each_mode():
    sections = pb.chunk_docx_section(BASIC)["chunks"]
    assert [c["metadata"]["heading_path"] for c in sections] == ["Introduction", "Introduction > Lists",
                                                                   "Introduction > Data"]
    assert sections[1]["content"] == "Lists\nfirst item\nsecond item\nthird item\nstep one\nstep two"
    semantic = pb.chunk_docx_semantic(BASIC)["chunks"]
    assert [c["metadata"]["merge_reason"] for c in semantic] == [
        "reference_continuity", "short_paragraph", "heading_merge", "heading_merge", "short_paragraph"]
    assert semantic[2]["content"].startswith("Lists\n\n- first item\n\n- second item")
    assert all(c["metadata"]["document_metadata"] == {"source_type": "docx"} for c in sections)
    pages = pb.chunk_docx_page_aware(BASIC, 15)["chunks"]
    assert [c["metadata"]["page_number"] for c in pages] == list(range(1, len(pages) + 1))
    assert [c["metadata"]["page_break_type"] for c in pages] == ["explicit", "estimated"]
    # Headings shorter than 10 bytes ("Lists", "Data") are events too.
    assert pages[0]["metadata"]["headings"] == [{"level": 1, "text": "Introduction"}, {"level": 2, "text": "Lists"},
                                                {"level": 2, "text": "Data"}]
    assert "\nstep one\nstep two\n\nData\n" in pages[0]["content"]
    chunks, pictures = pb.chunk_docx_section_with_images(BASIC)
    assert chunks[0]["content_type"] == "image" and chunks[0]["metadata"]["alt_text"] == "Red square"
    assert len(pictures) == 1 and pictures[0][1].startswith(b"\x89PNG")


def test_pictures_in_the_event_modes():
    body = (para("A paragraph before the pictures.") + para(runs=picture("rId1", "Logo")) +
            para(runs=picture("rId1")) + para(runs=picture("rId2")) + para("A paragraph after the pictures."))
    parts = {"word/_rels/document.xml.rels": rels(("rId1", "image", "media/a.png"), ("rId2", "image", "media/b.emf")),
             "word/media/a.png": png(), "word/media/b.emf": b"emf"}
    data = make_docx(body, parts)
    for mode in ("sentence", "sliding_window", "page_aware"):
        chunks, pictures = pb.get_chunks_with_images_from_bytes(data, "a.docx", mode, 3, 1, 3, 15)
        assert [c["metadata"] for c in chunks[:2]] == [{"image_name": pictures[0][0], "alt_text": "Logo"},
                                                      {"image_name": pictures[0][0], "alt_text": ""}]
        assert chunks[2]["content_type"] == mode and len(pictures) == 1
    # Without the relationships part no picture resolves and the text is unchanged.
    bare = make_docx(body)
    chunks, pictures = pb.get_chunks_with_images_from_bytes(bare, "a.docx", "sentence", 3, 1, 3, 15)
    assert pictures == [] and chunks == pb.get_chunks_from_bytes(bare, "a.docx", "sentence", 3, 1, 3, 15)["chunks"]


def test_sentence_metadata_from_python():
    data = make_docx(para("He met Dr. Smith. Then he left.") + para("A list item here.",
                                                                     props='<w:numPr><w:numId w:val="1"/></w:numPr>'))
    chunks = pb.get_chunks_from_bytes(data, "a.docx", "sentence", 3, 1, 2, 15)["chunks"]
    assert [c["content"] for c in chunks] == ["He met Dr. Smith. Then he left.", "A list item here."]
    assert chunks[1]["metadata"]["source_paragraph_index"] == 1
    assert chunks[1]["metadata"]["source_paragraph_is_list"] is True


@pytest.mark.parametrize("mode", list(CLASSES))
def test_iterator_classes(mode, write_file):
    args = ARGS.get(mode, ())
    it = stream_fn(mode)(BASIC, *args)
    assert type(it).__name__ == CLASSES[mode]
    assert iter(it) is it
    first = list(it)
    assert first and list(it) == []
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(TypeError, match=f"No constructor defined for {CLASSES[mode]}"):
        getattr(pb, CLASSES[mode])()
    assert list(stream_fn(mode)(write_file("empty.docx", make_docx("")), *args)) == []


def test_one_iterator_shared_by_threads_hands_each_chunk_out_once():
    long_doc = make_docx("".join(para(f"Paragraph number {i} of a long document.") for i in range(2000)))
    expected = pb.get_chunks_from_bytes(long_doc, "a.docx", "sentence", 3, 1, 1, 15)["chunks"]
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "long.docx")
        open(path, "wb").write(long_doc)
        it = pb.chunk_docx_sentence_stream(path, 1)
    got = [[] for _ in range(4)]

    def drain(k):
        for c in it:
            got[k].append(c["content"])

    threads = [threading.Thread(target=drain, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted(sum(got, [])) == sorted(c["content"] for c in expected)


@pytest.mark.parametrize("call, exc, message", [
    (lambda p: pb.chunk_docx_sliding_window(p, 3, 3), ValueError, "^overlap must be less than window_size$"),
    (lambda p: pb.chunk_docx_sliding_window_stream(p, 0, 0), ValueError, "^window_size must be greater than 0$"),
    (lambda p: pb.chunk_docx_sentence(p, 0), ValueError, "^sentences_per_chunk must be greater than 0$"),
    (lambda p: pb.chunk_docx_page_aware_stream(p, 0), ValueError, "^paragraphs_per_page must be greater than 0$"),
    (lambda p: pb.chunk_docx_page_aware_with_images(p, 0), ValueError, "^paragraphs_per_page must be greater than 0$"),
    (lambda p: pb.chunk_docx_sentence(p, -1), OverflowError, None),
    (lambda p: pb.chunk_docx_section(p, 3), TypeError, None),
])
def test_argument_errors(call, exc, message):
    with pytest.raises(exc, match=message):
        call(BASIC)


def test_valid_edges_and_error_order(tmp_path, write_file):
    assert pb.chunk_docx_sliding_window(BASIC, 1, 0)["chunks"]
    huge = 2 ** 64 - 1
    assert len(pb.chunk_docx_sliding_window(BASIC, huge, huge - 1)["chunks"]) >= 1
    assert len(pb.chunk_docx_sentence(BASIC, huge)["chunks"]) == 1
    # The file is read before the sizes are checked.
    with pytest.raises(OSError):
        pb.chunk_docx_sentence(str(tmp_path / "missing.docx"), 0)
    bad = write_file("bad.docx", b"not a zip")
    with pytest.raises(RuntimeError, match="^DOCX is not a valid zip archive: "):
        pb.chunk_docx_semantic_stream(bad)
    with pytest.raises(RuntimeError, match="^Not a valid DOCX ZIP: "):
        pb.chunk_docx_section_with_images(bad)
    with pytest.raises(ValueError, match=r"^Expected a Word OOXML file"):
        pb.chunk_docx_page_aware("a.doc", 3)


def test_bytes_route_checks_sizes_before_reading():
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        pb.get_chunks_with_images_from_bytes(b"junk", "x.docx", "sentence", 3, 1, 0, 15)
    with pytest.raises(ValueError, match="^Unknown DOCX mode: Section$"):
        pb.get_chunks_from_bytes(b"junk", "x.docx", "Section", 3, 1, 3, 15)
    for mode in MODES:
        with pytest.raises(RuntimeError, match="^DOCX is not a valid zip archive: "):
            pb.get_chunks_from_bytes(b"junk", "x.docx", mode, 3, 1, 3, 15)


def _table(text):
    return f"<w:tbl><w:tr><w:tc>{para(text)}</w:tc></w:tr></w:tbl>"


LONG1, LONG2 = "The first long paragraph.", "The second long paragraph."
PAGE_BREAK = '<w:r><w:br w:type="page"/></w:r>'


# Texts under 10 bytes: a heading stands alone, anything else joins the next event on a line of
# its own; before a heading or at the end, the last one; with no event before them the short
# texts make one.
@pytest.mark.parametrize("body, events", [
    (para("Name") + para(LONG1), ["Name\n" + LONG1]),
    (para(LONG1) + para("Summary", style="Heading1") + para(LONG2), [LONG1, "Summary", LONG2]),
    (para("Summary", style="Heading1") + para("42") + para("7") + para(LONG1),
     ["Summary", "42\n7\n" + LONG1]),
    (para(LONG1) + para("See also") + para("Lists", style="Heading2") + para(LONG2),
     [LONG1 + "\nSee also", "Lists", LONG2]),
    (para("Draft") + para("Summary", style="Heading1") + para(LONG1), ["Draft", "Summary", LONG1]),
    (para(LONG1) + para("end"), [LONG1 + "\nend"]),
    # A table's separator line makes even a one-cell table long enough to stand alone.
    (_table("A B") + para(LONG1) + _table("1"), ["| A B | | --- |", LONG1, "| 1 | | --- |"]),
    (para("a") + para("b") + para("123456789"), ["a\nb\n123456789"]),
    (para("Title", style="Heading2"), ["Title"]),
    (para("") + para(" ") + para("Chapter 10"), ["Chapter 10"]),
], ids=["before", "heading", "short-heading-first", "before-heading", "first-before-heading", "at-end", "tables", "all-short",
        "heading-only", "blank"])
def test_short_texts_are_kept(body, events, write_file):
    data = make_docx(body)
    windows = pb.get_chunks_from_bytes(data, "a.docx", "sliding_window", 1, 0, 3, 15)["chunks"]
    assert [c["content"] for c in windows] == events
    words = " ".join(events).split()
    path = write_file("short.docx", data)
    for mode, args in (("sentence", (3,)), ("page_aware", (15,)), ("sliding_window", (1, 0))):
        chunks = plain_fn(mode)(path, *args)["chunks"]
        assert " ".join(c["content"] for c in chunks).split() == words, mode
        assert list(stream_fn(mode)(path, *args)) == chunks
        assert images_fn(mode)(path, *args) == (chunks, [])
    # The section mode never dropped short texts and is unchanged.
    if body == para("a") + para("b") + para("123456789"):
        assert [c["content"] for c in plain_fn("section")(path)["chunks"]] == ["a\nb\n123456789"]


def test_short_texts_keep_their_page_breaks():
    # "2" carries the break: it goes to the event before it, its text to the event after it.
    data = make_docx(para(LONG1) + para(runs=f"<w:r><w:t>2</w:t></w:r>{PAGE_BREAK}") + para(LONG2))
    pages = pb.get_chunks_from_bytes(data, "a.docx", "page_aware", 3, 1, 3, 15)["chunks"]
    assert [(c["content"], c["metadata"]["page_break_type"]) for c in pages] == [
        (LONG1, "explicit"), ("2\n" + LONG2, "estimated")]
    # Beside a picture the short text still joins the next paragraph; the picture keeps its place.
    parts = {"word/_rels/document.xml.rels": rels(("rId1", "image", "media/a.png")), "word/media/a.png": png()}
    data = make_docx(para("Fig") + para(runs=picture("rId1")) + para(LONG1) + para("x"), parts)
    chunks, pictures = pb.get_chunks_with_images_from_bytes(data, "a.docx", "sliding_window", 1, 0, 3, 15)
    assert [c["content"] for c in chunks] == [pictures[0][0], "Fig\n" + LONG1 + "\nx"]
    # A document of short texts and pictures only: the texts become one event where the first stood.
    data = make_docx(para("Fig") + para(runs=picture("rId1")) + para("x"), parts)
    chunks, pictures = pb.get_chunks_with_images_from_bytes(data, "a.docx", "sliding_window", 1, 0, 3, 15)
    assert [c["content"] for c in chunks] == [pictures[0][0], "Fig\nx"]

"""PowerPoint 97-2003 decks through their Python functions and the bytes routes: LibreOffice-made
decks (drawing text only) and decks of the test writer (slide lists, edit histories, dual storage,
hostile records)."""

import io
import os
import threading

import pytest

from support import ppt_writer as w
from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "ppt")
LO_DECK = os.path.join(FIXTURES, "lo_deck.ppt")

BREAK = "\n\n\n\n---\n\n\n\n"  # a slide separator between two parts
KEYS = ["source", "chunk_index", "total_chunks", "paragraph_type", "heading_level", "page_number", "slide_number",
        "slide_title", "section_heading", "section_heading_level", "heading_path", "document_metadata"]

MODES = [
    ("chunk_ppt", "chunk_ppt_structural_stream", "PptStructuralIterator", ()),
    ("chunk_ppt_section", "chunk_ppt_section_stream", "PptSectionIterator", ()),
    ("chunk_ppt_semantic", "chunk_ppt_semantic_stream", "PptSemanticIterator", ()),
    ("chunk_ppt_sliding_window", "chunk_ppt_sliding_window_stream", "PptSlidingWindowIterator", (3, 1)),
    ("chunk_ppt_sentence", "chunk_ppt_sentence_stream", "PptSentenceIterator", (3,)),
    ("chunk_ppt_page_aware", "chunk_ppt_page_aware_stream", "PptPageAwareIterator", (15,)),
]

# Three slides: a title with three body lines and a free text box, a slide with only a text box,
# and a titled slide with a sentence.
LIST_RUNS = [[(0, "Agenda"), (1, "Budget\rHiring\rRoadmap")], [], [(6, "Wrap-up"), (1, "We shipped on time.")]]
DRAWINGS = [["Agenda", "Free box"], ["Only a box"], ["Wrap-up"]]


def writer_deck(**kw):
    stream, cu = w.build_deck(LIST_RUNS, DRAWINGS)
    return w.ppt_file(stream, cu, **kw)


@pytest.fixture
def deck(write_file):
    return write_file("deck.ppt", writer_deck())


def from_bytes(data, name, mode="default"):
    return _native.get_chunks_from_bytes(data, name, mode, 3, 1, 3, 15)["chunks"]


def markdown_of(data, write_file, name="x.ppt"):
    return _native.ppt_to_markdown(write_file(name, data))


# --- real decks ----------------------------------------------------------------------------------


def test_libreoffice_deck_reads_its_drawing_text():
    # LibreOffice writes no slide-list text: every slide comes from its drawing; the empty second
    # slide keeps its number.
    md = _native.ppt_to_markdown(LO_DECK)
    assert md == ("## Quarterly Review\n\n- Revenue grew\n\n- Costs fell\n\n- Café margins held" + BREAK +
                  "## Next steps\n\nHire two engineers." + BREAK + "## Thank you")
    chunks = _native.chunk_ppt(LO_DECK)["chunks"]
    by_text = {c["content"]: c["metadata"] for c in chunks}
    assert by_text["Hire two engineers."]["slide_number"] == 3
    assert by_text["Hire two engineers."]["slide_title"] == "Next steps"
    assert all(c["metadata"]["document_metadata"] == {"source_type": "ppt", "total_slides": 4} for c in chunks)
    assert all(list(c["metadata"]) == KEYS for c in chunks)
    # olefile agrees on the stream the reader walks.
    olefile = pytest.importorskip("olefile")
    with olefile.OleFileIO(LO_DECK) as ole:
        assert ole.exists("PowerPoint Document") and ole.exists("Current User")


def test_writer_deck_merges_slide_list_and_text_boxes(deck):
    assert _native.ppt_to_markdown(deck) == (
        "## Agenda\n\n- Budget\n\n- Hiring\n\n- Roadmap\n\nFree box" + BREAK + "Only a box" + BREAK +
        "## Wrap-up\n\nWe shipped on time.")
    chunks = _native.chunk_ppt(deck)["chunks"]
    assert [c["metadata"]["chunk_index"] for c in chunks] == list(range(len(chunks)))
    assert {c["metadata"]["total_chunks"] for c in chunks} == {len(chunks)}
    meta = {c["content"]: c["metadata"] for c in chunks}
    assert meta["We shipped on time."]["slide_number"] == 3
    assert meta["We shipped on time."]["page_number"] == 3
    assert meta["We shipped on time."]["slide_title"] == "Wrap-up"
    assert meta["Only a box"]["slide_title"] is None
    assert meta["Only a box"]["document_metadata"]["total_slides"] == 3
    # An open heading carries over slides without one, and the next title closes it.
    assert [(c["metadata"]["heading_path"], c["metadata"]["section_heading"]) for c in chunks] == (
        [("Agenda", "Agenda")] * 6 + [("Wrap-up", "Wrap-up")] * 2)
    assert all(c["metadata"]["document_metadata"] == {"source_type": "ppt", "total_slides": 3} for c in chunks)


# --- the thirteen functions and the bytes routes -------------------------------------------------


@pytest.mark.parametrize("plain,stream,cls,args", MODES)
def test_every_mode_plain_and_streamed(deck, plain, stream, cls, args):
    result = getattr(_native, plain)(deck, *args)
    assert isinstance(result["native_ms"], float)
    it = getattr(_native, stream)(deck, *args)
    assert type(it).__name__ == cls
    assert list(it) == result["chunks"]
    assert list(it) == []
    assert result["chunks"], plain
    for c in result["chunks"]:
        assert list(c["metadata"]) == KEYS
        assert isinstance(c["metadata"]["heading_path"], (str, type(None)))
    with pytest.raises(TypeError):
        getattr(_native, cls)()


def long_deck(slides, title_only=0):
    """`slides` slides of four structural chunks (a title, two points, a text box), then
    `title_only` slides of one."""
    runs = [[(0, "Slide %d" % k), (1, "Point one of %d\rPoint two" % k)] for k in range(slides)]
    drawings = [["Slide %d" % k, "A text box on slide %d." % k] for k in range(slides)]
    runs += [[(0, "Closing %d" % k)] for k in range(title_only)]
    drawings += [["Closing %d" % k] for k in range(title_only)]
    stream, cu = w.build_deck(runs, drawings)
    return w.ppt_file(stream, cu)


# Chunk counts on both sides of the few hundred that a call converts at a time, and a deck of
# several such batches: every plain function agrees with its stream (which builds the whole list
# first), numbers its chunks without a gap and shares one document dict among them.
@pytest.mark.parametrize("slides,title_only", [(64, 0), (64, 1), (128, 1), (300, 0)])
def test_long_decks_agree_with_their_streams(write_file, slides, title_only):
    path = write_file("long.ppt", long_deck(slides, title_only))
    for plain, stream, _, args in MODES:
        chunks = getattr(_native, plain)(path, *args)["chunks"]
        assert chunks == list(getattr(_native, stream)(path, *args)), plain
        assert [c["metadata"]["chunk_index"] for c in chunks] == list(range(len(chunks))), plain
        assert {c["metadata"]["total_chunks"] for c in chunks} == {len(chunks)}, plain
        assert len({id(c["metadata"]["document_metadata"]) for c in chunks}) == 1, plain
        if plain == "chunk_ppt":
            assert len(chunks) == 4 * slides + title_only
            assert chunks[-1]["content"] == ("Closing %d" % (title_only - 1) if title_only else
                                             "A text box on slide %d." % (slides - 1))
    assert from_bytes(open(path, "rb").read(), path) == _native.chunk_ppt(path)["chunks"]


def test_keywords_docstrings_and_registration_order():
    names = _native.__all__
    ppt = [n for n in names if "ppt" in n.lower() and "pptx" not in n.lower()]
    images = ["chunk_ppt_%s_with_images" % m for m in
              ("structural", "section", "semantic", "sliding_window", "sentence", "page_aware")]
    assert ppt == ([m[0] for m in MODES] + [m[1] for m in MODES] + [m[2] for m in MODES] + images
                   + ["ppt_to_markdown", "ppt_to_markdown_with_images"])
    assert _native.chunk_ppt_sliding_window.__text_signature__ == "(file_path, window_size, overlap)"
    assert names.index("chunk_ppt") > names.index("chunk_pdf")


def test_keyword_arguments_and_defaults_agree(deck):
    a = _native.chunk_ppt_page_aware(file_path=deck, paragraphs_per_page=15)["chunks"]
    b = _native.chunk_ppt_page_aware(deck, 15)["chunks"]
    assert a == b
    with pytest.raises(OverflowError):
        _native.chunk_ppt_sentence(deck, -1)


def test_bytes_routes(deck):
    data = open(deck, "rb").read()
    chunks = from_bytes(data, "upload.ppt")
    assert chunks and all(c["metadata"]["source"] == "upload.ppt" for c in chunks)
    assert [c["content"] for c in chunks] == [c["content"] for c in _native.chunk_ppt(deck)["chunks"]]
    assert _native.get_markdown_from_bytes(data, "UPLOAD.PPT") == _native.ppt_to_markdown(deck)


def test_threads_give_the_same_chunks(deck):
    expected = _native.chunk_ppt_semantic(deck)["chunks"]
    results = []
    threads = [threading.Thread(target=lambda: results.append(_native.chunk_ppt_semantic(deck)["chunks"]))
               for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 4


# --- checks and their order ----------------------------------------------------------------------


def test_path_checks(tmp_path, write_file, deck):
    upper = write_file("DECK.PPT", open(deck, "rb").read())
    assert _native.chunk_ppt(upper)["chunks"]
    for bad in (str(tmp_path / "deck.pptx"), "ppt", ".pp"):
        with pytest.raises(ValueError, match=r"^Expected \.ppt file path, got: "):
            _native.chunk_ppt(bad)
    missing = str(tmp_path / "missing.ppt")
    with pytest.raises(OSError, match=r"^File not found: "):
        _native.ppt_to_markdown(missing)
    # Mode arguments after the path, before the file.
    with pytest.raises(OSError, match="File not found"):
        _native.chunk_ppt_sentence(missing, 0)
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        _native.chunk_ppt_sentence(deck, 0)
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        _native.chunk_ppt_sliding_window(deck, 3, 3)
    not_cfb = write_file("text.ppt", b"plain text, not a compound file")
    with pytest.raises(ValueError, match="overlap must be less than window_size"):
        _native.chunk_ppt_sliding_window(not_cfb, 3, 3)
    with pytest.raises(RuntimeError, match=r"^Cannot open \.ppt file \(invalid CFB format\): "):
        _native.chunk_ppt(not_cfb)


def test_unknown_mode_only_after_loading(deck, tmp_path):
    data = open(deck, "rb").read()
    with pytest.raises(ValueError, match="^Unknown PPT mode: bogus$"):
        from_bytes(data, "a.ppt", "bogus")
    with pytest.raises(RuntimeError, match="invalid CFB format"):
        from_bytes(b"junk", "a.ppt", "bogus")
    assert from_bytes(data, "a.ppt", "default") == from_bytes(data, "a.ppt", "structural")


# --- containers ----------------------------------------------------------------------------------

MISSING = "Missing 'PowerPoint Document' stream \u2014 not a valid .ppt file"
PP95 = "This is a PowerPoint 95 (or earlier) file, which is not supported. Convert it to .pptx first."


def test_containers(write_file):
    stream, cu = w.build_deck(LIST_RUNS, DRAWINGS)
    other_stream, other_cu = w.build_deck([[(0, "Other deck")]], [[]])
    cases = [
        ("dual storage", w.ppt_file(stream, cu, dual=True), "## Agenda"),
        # Both streams: the root one, with the root Current User.
        ("both", w.ppt_file(stream, cu, extra={"/PP97_DUALSTORAGE/PowerPoint Document": other_stream,
                                                "/PP97_DUALSTORAGE/Current User": other_cu}), "## Agenda"),
        # The dual storage's own Current User is used with its stream (the root one points nowhere).
        ("dual current user", w.ppt_file(stream, cu, dual=True, extra={"/Current User": w.current_user(3)}),
         "Free box"),
        ("current user as a storage", w.ppt_file(stream, None, storages=["/Current User"]), "Free box"),
        ("no current user", w.ppt_file(stream, None), "Free box"),
    ]
    for name, data, needle in cases:
        assert needle in markdown_of(data, write_file), name
    for data, message in [
        (w.compound_file({"/PP40": b"old"}), PP95),
        (w.compound_file({}, ["/PP40"]), PP95),
        (w.compound_file({"/WordDocument": b"x"}), MISSING),
        (w.compound_file({}, ["/PowerPoint Document"]), MISSING),
    ]:
        with pytest.raises(RuntimeError) as e:
            markdown_of(data, write_file)
        assert str(e.value) == message


def test_encrypted_deck_fails_other_tokens_scan(write_file):
    d = w.Deck()
    d.add(w.container(w.DOCUMENT, w.container(w.SLWT, w.slide_list([[(0, "Secret")]]))), 1)
    d.add(w.container(w.CRYPT_SESSION), 5)
    edit = d.commit(crypt_ref=5)
    with pytest.raises(RuntimeError, match=r"^Encrypted \.ppt files are not supported \(password protected\)$"):
        markdown_of(w.ppt_file(d.stream, w.current_user(edit, w.TOKEN_ENCRYPTED)), write_file)
    # The same token without a crypt session, or any other odd token: the stream is scanned.
    assert markdown_of(w.ppt_file(d.stream, w.current_user(edit, 0x12345678)), write_file) == "## Secret"
    plain = w.Deck()
    plain.add(w.container(w.DOCUMENT, w.container(w.SLWT, w.slide_list([[(0, "Open")]]))), 1)
    e2 = plain.commit()
    assert markdown_of(w.ppt_file(plain.stream, w.current_user(e2, w.TOKEN_ENCRYPTED)), write_file) == "## Open"


# --- slides, numbers and the edit history --------------------------------------------------------


def chunk_meta(data, write_file):
    return _native.chunk_ppt(write_file("m.ppt", data))["chunks"]


def test_total_slides_resolved_and_unresolved(write_file):
    runs = [[(0, "Slide %d" % k)] if k not in (3, 7) else [] for k in range(12)]
    stream, cu = w.build_deck(runs, [[] for _ in runs])
    resolved = chunk_meta(w.ppt_file(stream, cu), write_file)
    assert {c["metadata"]["document_metadata"]["total_slides"] for c in resolved} == {12}
    assert [c["metadata"]["slide_number"] for c in resolved] == [k + 1 for k in range(12) if k not in (3, 7)]
    # Without a Current User: one more than the highest slide with text.
    runs[11] = []
    stream, _ = w.build_deck(runs, [[] for _ in runs])
    unresolved = chunk_meta(w.ppt_file(stream, None), write_file)
    assert {c["metadata"]["document_metadata"]["total_slides"] for c in unresolved} == {11}


def test_edit_history_newest_text_wins(write_file):
    d = w.Deck()
    d.add(w.container(w.DOCUMENT, w.container(w.SLWT, w.slide_list([[(0, "Old title")]]))), 1)
    d.add(w.slide_record(), 2)
    first = d.commit()
    d.add(w.container(w.DOCUMENT, w.container(w.SLWT, w.slide_list([[(0, "New title")], [(0, "Added")]]))), 1)
    d.add(w.slide_record("box"), 3)
    second = d.commit(last_edit=first, ids=[1, 3])
    assert markdown_of(w.ppt_file(d.stream, w.current_user(second)), write_file) == \
        "## New title" + BREAK + "## Added\n\nbox"
    # Unresolved, the whole stream is scanned: both saves' slide lists.
    assert markdown_of(w.ppt_file(d.stream, None), write_file).startswith("## Old title")


def test_document_without_slide_list_reads_like_unresolved(write_file):
    stream, cu = w.build_deck([[], []], [["Agenda"], ["Body text here."]], with_list=False)
    chunks = chunk_meta(w.ppt_file(stream, cu), write_file)
    assert [c["content"] for c in chunks] == ["Agenda", "Body text here."]
    assert chunks[1]["metadata"]["slide_number"] == 2


# --- hostile decks -------------------------------------------------------------------------------


def hostile_cases():
    stream, cu = w.build_deck(LIST_RUNS, DRAWINGS)
    yield "current user cut", stream, cu[:10]
    yield "token", stream, w.current_user(len(stream) - 40, 0xDEADBEEF)
    yield "edit past the stream", stream, w.current_user(len(stream) + 100)
    d = w.Deck()
    d.add(w.container(w.DOCUMENT, w.container(w.SLWT, w.slide_list([[(0, "Loop")]]))), 1)
    pd = d.add(w.persist_directory(1, [0]))
    self_edit = len(d.stream)
    d.add(w.user_edit(self_edit, pd, 1))
    yield "edit pointing at itself", d.stream, w.current_user(self_edit)
    chain = w.Deck()
    chain.add(w.container(w.DOCUMENT, w.container(w.SLWT, w.slide_list([[(0, "Many edits")]]))), 1)
    last = 0
    for _ in range(5000):
        last = chain.commit(last_edit=last)
    yield "5000 edits", chain.stream, w.current_user(last)
    big = w.Deck()
    big.add(w.container(w.DOCUMENT, w.container(w.SLWT, w.slide_list([[(0, "Past body")]]))), 1)
    dir_off = big.add(w.rec(w.PERSIST_DIR, w.u32(1 | (4095 << 20)) + w.u32(0)))
    edit = big.add(w.user_edit(0, dir_off, 1))
    yield "persist count past its body", big.stream, w.current_user(edit)
    notes = w.Deck()
    notes.add(w.container(w.NOTES, w.chars("note text")), 1)
    notes.add(w.container(w.SLIDE, w.chars("slide text")), 2)
    notes_edit = notes.commit()
    yield "document id names notes", notes.stream, w.current_user(notes_edit)
    deep = w.chars("deep")
    for _ in range(40):
        deep = w.container(0x1000, deep)
    yield "40 deep", w.container(w.SLIDE, deep), None
    yield "recLen 2^32-1", w.rec(w.SLWT, w.slide_persist(1) + w.chars("Cut"), length=0xFFFFFFFF), None
    yield "a million empty records", w.rec(0x1234) * 1_000_000, None
    many = w.Deck()
    many.add(w.container(w.DOCUMENT, w.container(w.SLWT, w.text_header(0) + w.chars("Title") +
                                                  w.slide_persist(2) * 100_000)), 1)
    many.add(w.container(w.SLIDE, w.chars("x" * 100_000)), 2)
    many_edit = many.commit()
    yield "100000 atoms naming one slide", many.stream, w.current_user(many_edit)
    yield "odd atoms", w.container(w.SLWT, w.rec(w.TEXT_CHARS, b"H\0i\0!") + w.rec(w.TEXT_CHARS, b"\x00\xdcx\0") +
                                   w.text_bytes(b"\xef\xbb\xbfok\xff")), None
    yield "empty record stream", b"", None


@pytest.mark.parametrize("name,stream,cu", list(hostile_cases()), ids=lambda v: v if isinstance(v, str) else "")
def test_hostile_decks_never_fail_on_records(name, stream, cu, write_file):
    path = write_file("h.ppt", w.ppt_file(stream, cu))
    md = _native.ppt_to_markdown(path)
    chunks = _native.chunk_ppt(path)["chunks"]
    assert isinstance(md, str) and len(md) < 1_000_000
    assert all(list(c["metadata"]) == KEYS for c in chunks)


def test_hostile_results(write_file):
    results = {name: markdown_of(w.ppt_file(s, cu), write_file) for name, s, cu in hostile_cases()}
    assert results["edit pointing at itself"] == "## Loop"
    assert results["5000 edits"] == "## Many edits"
    assert results["persist count past its body"] == "## Past body"
    assert results["document id names notes"] == "## slide text"
    assert results["40 deep"] == ""
    assert results["recLen 2^32-1"] == "## Cut"
    assert results["100000 atoms naming one slide"] == "## Title\n\n" + "x" * 100_000
    assert results["odd atoms"] == "## Hi\n\n\ufffdx\n\nok\ufffd"
    assert results["empty record stream"] == ""
    assert results["a million empty records"] == ""


def test_writer_cross_checked_with_olefile():
    olefile = pytest.importorskip("olefile")
    stream, cu = w.build_deck(LIST_RUNS, DRAWINGS)
    big = stream * 40
    data = w.ppt_file(big, cu, dual=True, extra={"/Pictures": b"p" * 5000})
    with olefile.OleFileIO(io.BytesIO(data)) as ole:
        assert ole.openstream("PP97_DUALSTORAGE/PowerPoint Document").read() == big
        assert ole.openstream("PP97_DUALSTORAGE/Current User").read() == cu
        assert ole.openstream("Pictures").read() == b"p" * 5000

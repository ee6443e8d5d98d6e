"""Speaker notes of PowerPoint 97-2003 decks: each slide's notes page is read after the slide's own
text, marked "[Notes]" as the .pptx reader marks them, on the slide's number. Decks drawn with
python-pptx and saved as .ppt by LibreOffice (tests/fixtures/ppt/make_fixtures.py)."""
import os

import pytest

import py_brevora as pb
from py_brevora import _native
from support import ppt_writer as w

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "ppt")
NOTES_DECK = os.path.join(FIXTURES, "notes_deck.ppt")
NOTES_ONLY = os.path.join(FIXTURES, "notes_only.ppt")

BREAK = "\n\n\n\n---\n\n\n\n"
LAUNCH_NOTES = "[Notes]\nMention the beta feedback first.\nKeep it under five minutes."


def test_notes_follow_their_slide_in_markdown():
    assert pb.ppt_to_markdown(NOTES_DECK) == (
        "## Launch plan\n\nShip in March\n\n" + LAUNCH_NOTES + BREAK +
        "## Risks\n\nSupplier delays" + BREAK +
        "[Notes]\nOnly the speaker sees this line.")
    md, pictures = pb.ppt_to_markdown_with_images(NOTES_DECK)
    assert md == pb.ppt_to_markdown(NOTES_DECK) and pictures == []


def test_notes_chunks_carry_their_slide():
    chunks = pb.chunk_ppt(NOTES_DECK)["chunks"]
    by_text = {c["content"]: c["metadata"] for c in chunks}
    notes = [c for c in chunks if "[Notes]" in c["content"]]
    # A short body line and the notes after it make one chunk, as short paragraphs do.
    assert [c["content"] for c in notes] == ["Ship in March\n" + LAUNCH_NOTES, "[Notes]\nOnly the speaker sees this line."]
    first, last = notes[0]["metadata"], notes[1]["metadata"]
    assert (first["slide_number"], first["page_number"], first["slide_title"]) == (1, 1, "Launch plan")
    assert (last["slide_number"], last["slide_title"]) == (3, None)
    assert by_text["Supplier delays"]["slide_number"] == 2
    assert all(c["metadata"]["document_metadata"] == {"source_type": "ppt", "total_slides": 3} for c in chunks)


def test_a_deck_whose_only_text_is_its_notes_is_not_empty():
    md = pb.ppt_to_markdown(NOTES_ONLY)
    assert md == "[Notes]\nWelcome everyone and thank the hosts." + BREAK + "[Notes]\nClose with the roadmap."
    with open(NOTES_ONLY, "rb") as f:
        data = f.read()
    for chunks in (pb.chunk_ppt(NOTES_ONLY)["chunks"],
                   _native.get_chunks_from_bytes(data, "deck.ppt", "structural", 0, 0, 3, 15)["chunks"]):
        assert [(c["content"], c["metadata"]["slide_number"]) for c in chunks] == [
            ("[Notes]\nWelcome everyone and thank the hosts.", 1), ("[Notes]\nClose with the roadmap.", 2)]


@pytest.mark.parametrize("call, args", [
    (pb.chunk_ppt_section, ()), (pb.chunk_ppt_semantic, ()), (pb.chunk_ppt_sliding_window, (50, 5)),
    (pb.chunk_ppt_sentence, (3,)), (pb.chunk_ppt_page_aware, (15,)),
])
def test_every_mode_keeps_the_notes(call, args):
    for deck, want in ((NOTES_DECK, "Keep it under five minutes."), (NOTES_ONLY, "Close with the roadmap.")):
        text = "\n".join(c["content"] for c in call(deck, *args)["chunks"])
        assert want in text, call.__name__


def notes_deck(slides, notes_pages, notes_list=None, resolved=True):
    """A one-edit deck: `slides` are (body text, notesIdRef) pairs, `notes_pages` the texts of Notes
    records (persist ids 20..; page k names slide id 0x100 + k), `notes_list` the (persist id,
    notes id) entries of the notes list (default: notes page k has notes id 0x100 + k). Without
    `resolved` the deck has no Current User, so no edit history leads to its records."""
    d = w.Deck()
    if notes_list is None:
        notes_list = [(20 + k, 0x100 + k) for k in range(len(notes_pages))]
    listed = b"".join(w.rec(w.SLIDE_PERSIST, w.u32(p) + bytes(8) + w.u32(i) + bytes(4)) for p, i in notes_list)
    d.add(w.container(w.DOCUMENT, w.rec(0x03E9, bytes(40)),
                      w.container(w.SLWT, b"".join(w.slide_persist(k + 2) for k in range(len(slides)))),
                      w.container(w.SLWT, listed, instance=2)), 1)
    for k, (text, notes_id) in enumerate(slides):
        box = w.container(0xF004, w.text_header(1), w.chars(text))
        atom = w.rec(0x03EF, bytes(16) + w.u32(notes_id) + bytes(4))
        d.add(w.container(w.SLIDE, atom, w.container(0x040C, w.container(0xF002, box))), k + 2)
    for k, text in enumerate(notes_pages):
        box = w.container(0xF004, w.text_header(2), w.chars(text))
        atom = w.rec(0x03F1, w.u32(0x100 + k) + bytes(4))
        d.add(w.container(w.NOTES, atom, w.container(0x040C, w.container(0xF002, box))), 20 + k)
    edit = d.commit()
    return w.ppt_file(d.stream, w.current_user(edit) if resolved else None)


@pytest.mark.parametrize("slides, pages, notes_list, want", [
    ([("We shipped.", 0x100), ("We hired.", 0x101)], ["First\rpoints", "Second"], None,
     ["We shipped.\n\n[Notes]\nFirst\npoints", "We hired.\n\n[Notes]\nSecond"]),
    # No notes id, or one the notes list does not hold: no notes, the slide as before.
    ([("We shipped.", 0), ("We hired.", 0x1FF)], ["First"], None, ["We shipped.", "We hired."]),
    # A notes list entry whose record is a Slide, not a Notes page.
    ([("We shipped.", 0x100), ("We hired.", 0x101)], ["First"], [(2, 0x100), (20, 0x101)],
     ["We shipped.", "We hired.\n\n[Notes]\nFirst"]),
    # Two slides naming one notes page: it is read once, for the first.
    ([("We shipped.", 0x100), ("We hired.", 0x100)], ["Shared"], None, ["We shipped.\n\n[Notes]\nShared", "We hired."]),
    # Notes of only a slide number field and white space give nothing.
    ([("We shipped.", 0x100)], ["*", " \r "], [(20, 0x100), (21, 0x100)], ["We shipped."]),
], ids=["paired", "unnamed", "not a notes page", "shared", "noise only"])
def test_notes_pages_are_found_through_the_notes_list(slides, pages, notes_list, want):
    md = _native.get_markdown_from_bytes(notes_deck(slides, pages, notes_list), "deck.ppt")
    assert md.split(BREAK) == want


def test_without_an_edit_history_notes_pages_stand_for_textless_slides():
    # Nothing names a slide's notes page then: a deck whose slides hold text reads as before, one
    # whose slides hold none reads each notes page as a slide rather than nothing.
    texts = notes_deck([("We shipped.", 0x100)], ["First"], resolved=False)
    assert _native.get_markdown_from_bytes(texts, "deck.ppt") == "We shipped."
    blank = notes_deck([("", 0x100), ("", 0x101)], ["First", "Second"], resolved=False)
    chunks = _native.get_chunks_from_bytes(blank, "deck.ppt", "structural", 0, 0, 3, 15)["chunks"]
    assert [(c["content"], c["metadata"]["slide_number"]) for c in chunks] == [
        ("[Notes]\nFirst", 1), ("[Notes]\nSecond", 2)]
    # LibreOffice's deck without its Current User stream: its notes master is no slide's page.
    olefile = pytest.importorskip("olefile")
    with olefile.OleFileIO(NOTES_ONLY) as ole:
        stream = ole.openstream("PowerPoint Document").read()
    assert _native.get_markdown_from_bytes(w.ppt_file(stream), "deck.ppt") == pb.ppt_to_markdown(NOTES_ONLY)

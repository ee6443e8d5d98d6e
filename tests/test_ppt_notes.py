"""Speaker notes of PowerPoint 97-2003 decks: each slide's notes page is read after the slide's own
text, marked "[Notes]" as the .pptx reader marks them, on the slide's number. Decks drawn with
python-pptx and saved as .ppt by LibreOffice (tests/fixtures/ppt/make_fixtures.py)."""
import os

import pytest

import py_brevora as pb
from py_brevora import _native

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

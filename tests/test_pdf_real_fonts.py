"""Text of fonts as real producers write them: bitmap Type3 fonts, /ActualText spans and composite
fonts, each read from a file a real program made."""
import os

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


def fixture(name):
    return os.path.join(FIXTURES, name)


@pytest.mark.parametrize("name", ["bitmap_pdftex.pdf", "bitmap_dvipdfmx.pdf"])
def test_bitmap_type3_glyphs_named_by_their_codes_read_as_text(name):
    # pdfTeX names each glyph /a233, dvipdfmx /xE9 (and the quotes /x10 /x11, which name no text).
    md = _native.pdf_to_markdown(fixture(name))
    assert md.startswith("Bitmap glyphs keep their text") and "café, naïve, Übung and ça va." in md, md


def test_wrapped_japanese_lines_join_without_spaces():
    # Chromium breaks a Japanese paragraph between any two characters; English keeps its spaces.
    blocks = _native.pdf_to_markdown(fixture("cjk_wrapped.pdf")).split("\n\n")
    assert blocks == [
        "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
        "ニャーニャー泣いていた事だけは記憶している。",
        "This English paragraph wraps over its lines as well, and its lines are joined by spaces as always.",
    ], blocks


def test_accents_set_over_letters_read_as_accented_letters():
    # OT1 fonts have no accented letters: TeX draws the accent apart, raised over capitals.
    md = _native.pdf_to_markdown(fixture("accents_ot1.pdf"))
    assert "Café in Yucatán, für die Übung, École, garçon, île, Škoda, mañana." in md, md
    # A caret, a tilde or a backquote beside a letter is no accent of it.
    assert "a^b ~x ‘y‘" in md, md

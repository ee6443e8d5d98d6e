"""RTF through its Python functions: the loader, the pipeline and the bytes routes."""

import os

import pytest

from support.docx_package import make_docx, rels
from py_brevora import _native

DOC = (
    r"{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Times;}}{\info{\title Report}{\author Ann}}"
    r"{\stylesheet{\s1 heading 1;}}"
    r"{\pard\s1 Overview\par}"
    r"{\pard Caf\'e9 prices went up. They went up again.\par}"
    r"{\pard \u8364? and \u-10179?\u-8704? done\par}}"
)


def test_chunks_carry_document_metadata(write_file):
    path = write_file("r.rtf", DOC)
    chunks = _native.chunk_rtf(path)["chunks"]
    assert chunks
    meta = chunks[0]["metadata"]["document_metadata"]
    assert meta["source_type"] == "rtf"
    text = " ".join(c["content"] for c in chunks)
    assert "Café prices" in text and "€" in text and "\U00010000" not in text


def test_markdown_and_bytes_routes(write_file):
    path = write_file("r.RTF", DOC)
    md = _native.rtf_to_markdown(path)
    assert "Overview" in md and "Café" in md
    assert _native.get_markdown_from_bytes(DOC.encode(), "x.rtf") == md
    assert _native.get_chunks_from_bytes(DOC.encode(), "x.rtf", "default", 3, 1, 3, 15)["chunks"] == _native.chunk_rtf(path)["chunks"]
    chunks, images = _native.get_chunks_with_images_from_bytes(DOC.encode(), "x.rtf", "default", 3, 1, 3, 15)
    assert images == []


def test_mode_checks_with_and_without_text(write_file):
    empty = write_file("e.rtf", r"{\rtf1 }")
    assert _native.chunk_rtf(empty)["chunks"] == []
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        _native.chunk_rtf_sentence(empty, 0)
    with pytest.raises(ValueError, match="^Unknown MD mode: nonsense$"):
        _native.stream_rtf_chunks(empty, "nonsense", 3, 1, 3, 15)
    path = write_file("r.rtf", DOC)
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        _native.chunk_rtf_sentence(path, 0)
    with pytest.raises(ValueError, match="^Unknown MD mode: nonsense$"):
        _native.stream_rtf_chunks(path, "nonsense", 3, 1, 3, 15)


def test_errors(write_file):
    with pytest.raises(ValueError, match=r"^Expected \.rtf file path, got: a\.txt$"):
        _native.chunk_rtf("a.txt")
    with pytest.raises(RuntimeError):
        _native.rtf_to_markdown(write_file("not.rtf", "plain text"))


def test_millions_of_braces_return():
    data = b"{\\rtf1 " + b"{" * 1_000_000 + b"deep" + b"}" * 1_000_000 + b"}"
    assert "deep" in _native.get_markdown_from_bytes(data, "deep.rtf")


@pytest.mark.parametrize(
    "rtf, text",
    [
        (rb"{\rtf1 a\u0?b}", "ab"),
        (rb"{\rtf1 a\u99999999999?b}", "ab"),  # beyond the 32-bit range counts as 0
        (rb"{\rtf1 a\u-99999999999?b}", "ab"),
        (rb"{\rtf1 a\u2147483648?b}", "ab"),
        (rb"{\rtf1 a\u-65536?b}", "ab"),  # a negative unit that wraps to 0
        (rb"{\rtf1\uc2 a\u0\'41\'42b}", "ab"),  # the fallback is skipped all the same
        (rb"{\rtf1 a\u233?b}", "a\u00e9b"),
        (rb"{\rtf1 a\'00b}", "ab"),  # a NUL written as a hex byte
        (b"{\\rtf1 a\x00b}", "ab"),  # a raw NUL byte in the text
    ],
)
def test_unicode_values_that_count_as_zero_give_no_character(rtf, text):
    assert _native.get_markdown_from_bytes(rtf, "u.rtf") == text
    chunks = _native.get_chunks_from_bytes(rtf, "u.rtf", "default", 3, 1, 3, 15)["chunks"]
    assert [c["content"] for c in chunks] == [text]


LETTER = (r"{\rtf1\ansi First paragraph here.\par Second paragraph here.\par}")
PANDOC = os.path.join(os.path.dirname(__file__), "fixtures", "rtf", "paragraphs.rtf")


def test_paragraphs_stay_apart_on_every_route(write_file):
    path = write_file("letter.rtf", LETTER)
    want = "First paragraph here.\n\nSecond paragraph here."
    assert _native.rtf_to_markdown(path) == want
    assert _native.get_markdown_from_bytes(LETTER.encode(), "x.rtf") == want
    # The modes that count paragraphs see two of them: one page each.
    page = _native.chunk_rtf_page_aware(path, 1)["chunks"]
    assert [c["content"] for c in page] == ["First paragraph here.", "Second paragraph here."]
    # An RTF part imported into a Word document goes through the same reader.
    rels_xml = rels(("r", "aFChunk", "part.rtf"))
    docx = make_docx('<w:altChunk r:id="r"/>', {"word/_rels/document.xml.rels": rels_xml,
                                                 "word/part.rtf": LETTER})
    assert _native.get_markdown_from_bytes(docx, "x.docx") == want


def test_pandoc_letter_keeps_its_paragraphs():
    md = _native.rtf_to_markdown(PANDOC)
    assert md.startswith("Dear members,\n\nThis year was strong. We grew in every region.\n"
                         "A line break stays inside the paragraph.\n\n- \tFirst point\n- \tSecond point\n\n")
    assert "| Brno  | 12  |\n| Linz  | 7  |\n\nKind regards, The board" in md
    assert len(_native.chunk_rtf_page_aware(PANDOC, 1)["chunks"]) > 5


# One row per character set (or code page) a font can name: its 8-bit text as a writer escapes it, and the
# text it spells. The document's own code page is windows-1252 in every row.
@pytest.mark.parametrize(
    "charset, escaped, text",
    [
        (0, r"\'c9t\'e9", "Été"),
        (2, r"\'61\'b7", ""),  # a symbol font's text is dropped
        (77, r"Caf\'8e \'a5", "Café •"),  # Mac Roman
        (128, r"\'83\'65\'83\'58\'83\'67", "テスト"),
        (129, r"\'c7\'d1\'b1\'b9\'be\'ee", "한국어"),
        (130, r"\'d0e\'8bi\'d9\'31\'e0\'31", "한글\u3000伽"),  # Johab: two syllables, a symbol, a Hanja
        (134, r"\'d6\'d0\'ce\'c4", "中文"),
        (136, r"\'a4\'a4\'a4\'e5", "中文"),
        (161, r"\'c5\'eb\'eb\'dc\'e4\'e1", "Ελλάδα"),
        (162, r"\'ddstanbul \'f0", "İstanbul ğ"),
        (163, r"Vi\'ea\'f2t", "Vi\u00ea\u0323t"),  # the tone mark is a combining character
        (177, r"\'f9\'ec\'e5\'ed", "שלום"),
        (178, r"\'e3\'d1\'cd\'c8\'c7", "مرحبا"),
        (186, r"A\'e8i\'fb, R\'eega", "Ačiū, Rīga"),
        (204, r"\'cf\'f0\'e8\'e2\'e5\'f2", "Привет"),
        (222, r"\'ca\'c7\'d1\'ca\'b4\'d5", "สวัสดี"),
        (238, r"\'a3\'f3d\'9f", "Łódź"),
        (255, r"\'b3\'e4\'f8\'82", "│Σ°é"),  # OEM: code page 437
        # The Mac charsets: the CJK ones read as the Windows encodings they extend, Hebrew, Arabic
        # and Thai by the encoding that places their letters alike.
        (78, r"\'83\'65\'83\'58\'83\'67", "テスト"),
        (79, r"\'c7\'d1\'b1\'b9\'be\'ee", "한국어"),
        (80, r"\'d6\'d0\'ce\'c4", "中文"),
        (81, r"\'a4\'a4\'a4\'e5", "中文"),
        (83, r"\'f9\'ec\'e5\'ed", "שלום"),
        (84, r"\'e5\'d1\'cd\'c8\'c7", "مرحبا"),
        (85, r"\'b6\'ec\'ec\'c0\'e4\'e1", "Ελλάδα"),
        (86, r"\'dcstanbul \'db", "İstanbul ğ"),
        (87, r"\'ca\'c7\'d1\'ca\'b4\'d5", "สวัสดี"),
        (88, r"\'fc\'97d\'90", "Łódź"),
        (89, r"\'8f\'f0\'e8\'e2\'e5\'f2", "Привет"),
        # A Mac writer's font names its code page beside a charset the table reads otherwise.
        (r"\fcharset0\cpg10007", r"\'8f\'f0\'e8\'e2\'e5\'f2", "Привет"),
        (r"\fcharset77\cpg10029", r"\'fc\'97d\'90", "Łódź"),
        (r"\cpg1251", r"\'cf\'f0\'e8\'e2\'e5\'f2", "Привет"),
        # A code page the reader does not know leaves the charset's encoding.
        (r"\fcharset204\cpg99999", r"\'cf\'f0\'e8\'e2\'e5\'f2", "Привет"),
    ],
)
def test_font_charsets_decode_their_text(charset, escaped, text):
    font = r"\fcharset%d" % charset if isinstance(charset, int) else charset
    doc = (r"{\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1%s Any;}}" % font
           + r"\f0 one {\f1 " + escaped + r"} two\par}")
    assert _native.get_markdown_from_bytes(doc.encode(), "c.rtf") == f"one {text} two"


FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "rtf")


@pytest.mark.parametrize(
    "name, lines",
    [
        ("thai.rtf", ["Greeting in Thai:", "สวัสดีครับ", "ภาษาไทยเป็นภาษาราชการของประเทศไทย", "Price: 100 Baht"]),
        ("baltic.rtf", ["Lietuvių kalba: ačiū, žąsis, šešėlis.", "Latviešu valoda: Rīga, ģērbonis, ķēniņš.",
                        "Język polski: Łódź, źródło."]),
    ],
)
def test_text_in_fonts_of_other_charsets(name, lines):
    md = _native.rtf_to_markdown(os.path.join(FIXTURES, name))
    for line in lines:
        assert line in md.splitlines()

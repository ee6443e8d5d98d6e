import os

import pytest

import py_brevora as pb
from support.docx_package import make_docx, notes, para, picture, png, rels

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "docx")
BASIC = os.path.join(FIXTURES, "basic.docx")


def chunks_of(data, name="a.docx"):
    return pb.get_chunks_from_bytes(data, name, "default", 3, 1, 3, 15)["chunks"]


def kinds(chunks):
    return [c["content_type"] for c in chunks]


# ---- real documents ----

def test_basic_fixture_default_mode():
    result = pb.chunk_docx(BASIC)
    assert set(result) == {"chunks", "native_ms"}
    chunks = result["chunks"]
    assert kinds(chunks) == ["mixed_content", "mixed_content", "heading", "table", "plain_paragraph",
                             "plain_paragraph", "image", "plain_paragraph"]
    first = chunks[0]
    assert first["content"].startswith("Introduction\nThis paragraph has **bold** and *italic* words")
    assert first["content"].endswith("\nSee also")  # shorts move behind the section's other parts
    assert list(first["metadata"]) == ["footnotes", "endnotes", "page_number", "section_heading",
                                       "section_heading_level", "document_metadata"]
    assert first["metadata"]["document_metadata"] == {"header_text": "Quarterly report", "footer_text": None,
                                                      "image_count": 1}
    assert chunks[3]["content"] == "| Name | Value |\n| --- | --- |\n| alpha | 1 |\n| beta\\|gamma | 2 |"
    assert chunks[3]["metadata"]["section_heading"] is None  # a table closes the section
    assert chunks[6]["content"] == "[Image: Red square]"
    assert chunks[-1]["metadata"]["page_number"] == 2


def test_basic_fixture_markdown():
    md = pb.docx_to_markdown(BASIC)
    assert md.startswith("> Quarterly report\n\n# Introduction\n\n")
    assert "- first item\n- second item\n- third item\n1. step one\n2. step two\n\n## Data" in md
    assert "Visit [the site](https://example.com/) for more." in md
    assert "[Image: Red square]" in md
    text, pictures = pb.docx_to_markdown_with_images(BASIC)
    assert len(pictures) == 1
    name, data = pictures[0]
    assert data.startswith(b"\x89PNG") and name.endswith(".png")
    assert f"![]({name})" in text and "[Image: Red square]" not in text


def test_libreoffice_fixture_spanned_cells():
    md = pb.docx_to_markdown(os.path.join(FIXTURES, "travel_lo.docx"))
    assert md.startswith("# Travel notes\n\n")
    assert "| Rest day | Rest day |" in md
    assert "- Boots\n- Map" in md


def test_pictures_in_walk_order_and_named_once():
    ch, pictures = pb.chunk_docx_structural_with_images(BASIC)
    assert kinds(ch)[6:8] == ["image", "short_disconnected_paragraph"]
    assert ch[6]["metadata"] == {"image_name": pictures[0][0], "alt_text": "Red square"}
    assert ch[7]["content"] == "[Image: Red square]"


# ---- the structural builder on exact packages ----

def test_sections_shorts_and_notes():
    long_text = "A sentence of some length that is repeated. " * 14
    body = (para("Loose one") + para("Loose two") + para("Heading text", style="Heading1") + para("See also") +
            para(long_text.strip()) + para("Closing short") +
            '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>' +
            para(runs='<w:r><w:t>With a note.</w:t></w:r><w:r><w:footnoteReference w:id="1"/>'
                      '<w:footnoteReference w:id="9"/></w:r>'))
    data = make_docx(body, {"word/footnotes.xml": notes("footnote", [("1", "The note text")])})
    ch = chunks_of(data)
    assert kinds(ch) == ["short_disconnected_paragraph", "mixed_content", "table", "plain_paragraph"]
    assert ch[0]["content"] == "Loose one Loose two"
    assert ch[1]["content"] == "Heading text\n" + long_text.strip() + "\nSee also Closing short"
    assert ch[1]["metadata"]["section_heading_level"] == 1
    assert ch[3]["metadata"]["footnotes"] == [{"id": "1", "text": "The note text"}]


def test_heading_holding_only_a_picture_is_a_picture():
    body = para(style="Heading2", runs=picture("rId7", "Diagram")) + para("Some text after the picture.")
    parts = {"word/_rels/document.xml.rels": rels(("rId7", "image", "/word/media/d.png")),
             "word/media/d.png": png()}
    data = make_docx(body, parts)
    ch = chunks_of(data)
    assert ch[0]["content_type"] == "image" and ch[0]["content"] == "[Image: Diagram]"
    md = pb.get_markdown_from_bytes(data, "a.docx")
    assert md.startswith("[Image: Diagram]\n\n")
    md, pictures = pb.get_markdown_with_images_from_bytes(data, "a.docx")
    assert len(pictures) == 1 and md.startswith(f"![]({pictures[0][0]})")  # an absolute target resolves


def test_picture_references_and_missing_targets():
    body = (para(runs=picture("rId1", "Logo")) + para(runs=picture("rId1")) + para(runs=picture("rId2")) +
            para(runs=picture("rId3")))
    parts = {"word/_rels/document.xml.rels": rels(("rId1", "image", "media/a.png"), ("rId2", "image", "media/gone.png"),
                                                  ("rId3", "image", "media/b.emf")),
             "word/media/a.png": png(), "word/media/b.emf": b"emf"}
    ch, pictures = pb.get_chunks_with_images_from_bytes(make_docx(body, parts), "a.dotx", "default", 3, 1, 3, 15)
    image_chunks = [c for c in ch if c["content_type"] == "image"]
    assert [c["metadata"]["alt_text"] for c in image_chunks] == ["Logo", ""]
    assert len(pictures) == 1
    # Each picture first flushes the markers gathered before it; unresolved ones leave only text.
    assert [c["content"] if c["content_type"] != "image" else "IMG" for c in ch] == [
        "IMG", "[Image: Logo]", "IMG", "[Image]", "[Image]", "[Image]"]


# ---- Markdown rules ----

def test_markdown_lists_links_notes_and_breaks():
    numbering = ('<w:numbering xmlns:w="w"><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0">'
                 '<w:numFmt w:val="decimal"/></w:lvl></w:abstractNum><w:num w:numId="3"><w:abstractNumId w:val="0"/>'
                 '</w:num></w:numbering>')
    item = lambda t, lvl=0: para(t, props=f'<w:numPr><w:ilvl w:val="{lvl}"/><w:numId w:val="3"/></w:numPr>')
    link_runs = ('<w:hyperlink r:id="L1"><w:r><w:t>go</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> and </w:t></w:r>'
                 '<w:hyperlink r:id="L2"><w:r><w:t>g</w:t></w:r></w:hyperlink>')
    body = (item("a") + item("b", 1) + item("c") + item("d", 1) + para("Between lists.") + item("e") +
            para(runs=link_runs) +
            para(runs='<w:r><w:br w:type="page"/><w:t>Next page</w:t><w:footnoteReference w:id="2"/>'
                      '<w:footnoteReference w:id="2"/></w:r>') +
            para("x = 1", style="HTMLCode"))
    parts = {"word/numbering.xml": numbering,
             "word/_rels/document.xml.rels": rels(("L1", "hyperlink", "http://g.example/", "External"),
                                                   ("L2", "hyperlink", "http://h.example/", "External")),
             "word/footnotes.xml": notes("footnote", [("2", "Note two")])}
    md = pb.get_markdown_from_bytes(make_docx(body, parts), "a.docx")
    assert md == ("1. a\n  1. b\n2. c\n  2. d\n\nBetween lists.\n\n1. e\n\n"
                  # the second anchor "g" is found after the first link, not inside its target
                  "[go](http://g.example/) and [g](http://h.example/)\n\n"
                  "---\n\nNext page\n\n```\nx = 1\n```\n\n---\n\n[^2]: Note two\n[^2]: Note two")


def test_markdown_side_part_failures():
    big = "<w:footnotes>" + " " * (10485760 + 1 - len("<w:footnotes></w:footnotes>")) + "</w:footnotes>"
    data = make_docx(para("text"), {"word/footnotes.xml": big})
    with pytest.raises(RuntimeError, match=r"word/footnotes.xml is too large after decompression: 10485761 bytes "
                                           r"\(limit: 10485760 bytes\)"):
        pb.get_markdown_from_bytes(data, "a.docx")
    # A damaged notes part: the pinned read failure, in the default mode too.
    data = bytearray(make_docx(para("text"), {"word/footnotes.xml": notes("footnote", [("1", "x" * 50)])},
                               stored=True))
    at = bytes(data).rfind(b"x" * 50)
    data[at] ^= 0x01
    with pytest.raises(RuntimeError, match="^Failed to read word/footnotes.xml: "):
        pb.get_markdown_from_bytes(bytes(data), "a.docx")
    with pytest.raises(RuntimeError, match="^Failed to read word/footnotes.xml: "):
        chunks_of(bytes(data))


# ---- Python surface ----

def test_structural_iterator():
    it = pb.chunk_docx_structural_stream(BASIC)
    assert type(it).__name__ == "DocxStructuralIterator"
    assert iter(it) is it
    assert list(it) == pb.chunk_docx(BASIC)["chunks"]
    assert list(it) == []
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(TypeError, match="No constructor defined for DocxStructuralIterator"):
        pb.DocxStructuralIterator()


def test_empty_document_stream(write_file):
    path = write_file("empty.docx", make_docx(""))
    assert list(pb.chunk_docx_structural_stream(path)) == []


@pytest.mark.parametrize("fn", [pb.chunk_docx, pb.chunk_docx_structural_stream, pb.chunk_docx_structural_with_images,
                                pb.docx_to_markdown, pb.docx_to_markdown_with_images])
def test_path_errors(fn, write_file, tmp_path):
    with pytest.raises(ValueError, match=r"^Expected a Word OOXML file \(\.docx, \.docm, \.dotx, \.dotm\), got: a\.doc$"):
        fn("a.doc")
    with pytest.raises(OSError):
        fn(str(tmp_path / "missing.DOCX"))
    bad = write_file("bad.docm", b"not a zip")
    picture_fn = fn is pb.chunk_docx_structural_with_images
    prefix = "Not a valid DOCX ZIP: " if picture_fn else "DOCX is not a valid zip archive: "
    with pytest.raises(RuntimeError, match="^" + prefix):
        fn(bad)
    with pytest.raises(TypeError):
        fn(file_path=1)


def test_bytes_routes(write_file):
    data = open(BASIC, "rb").read()
    for ext in ("docx", "docm", "dotx", "dotm"):
        assert chunks_of(data, "x." + ext) == pb.chunk_docx(BASIC)["chunks"]
        assert pb.get_markdown_from_bytes(data, "x." + ext.upper()) == pb.docx_to_markdown(BASIC)
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        pb.get_chunks_from_bytes(b"junk", "x.docx", "sentence", 3, 1, 0, 15)
    with pytest.raises(RuntimeError):
        pb.get_markdown_with_images_from_bytes(b"junk", "x.docx")
    with pytest.raises(RuntimeError, match="^main document part 'word/document.xml' not found in DOCX$"):
        pb.get_markdown_from_bytes(make_docx("")[:0] or b"PK\x05\x06" + b"\0" * 18, "x.docx")


def test_libreoffice_notes_header_and_template_filters():
    report = os.path.join(FIXTURES, "report_lo.docx")
    (chunk,) = pb.chunk_docx(report)["chunks"]
    assert chunk["content_type"] == "mixed_content"
    assert chunk["metadata"]["footnotes"] == [{"id": "2", "text": "Counted by hand."}]
    assert chunk["metadata"]["document_metadata"]["header_text"] == "Field report"
    md = pb.docx_to_markdown(report)
    assert md.startswith("> Field report\n\n# Findings\n\n")
    assert md.endswith("- Replace the pumps\n---\n\n[^2]: Counted by hand.")
    plain = pb.docx_to_markdown(os.path.join(FIXTURES, "travel_lo.docx"))
    for ext in ("dotx", "docm"):
        assert pb.docx_to_markdown(os.path.join(FIXTURES, "travel_lo." + ext)) == plain


def test_tabs_in_notes_part_words_as_in_the_header():
    path = os.path.join(FIXTURES, "notes_tab_lo.docx")
    (chunk,) = pb.chunk_docx(path)["chunks"]
    meta = chunk["metadata"]
    assert [n["text"] for n in meta["footnotes"]] == ["Gauge north"]
    assert [n["text"] for n in meta["endnotes"]] == ["Sum of days"]
    assert meta["document_metadata"]["header_text"] == "Left Right"
    md = pb.docx_to_markdown(path)
    assert md.startswith("> Left Right\n\n")
    assert ": Gauge north" in md and ": Sum of days" in md


def test_nested_table_keeps_its_words_apart_and_every_table_has_its_separator():
    # python-docx: a table in a cell between two paragraphs of that cell, an empty one-cell table,
    # and a table of one row.
    md = pb.docx_to_markdown(os.path.join(FIXTURES, "nested_tables.docx"))
    assert md == ("| Text before Table; Between Text after |\n| --- |\n\nMiddle paragraph.\n\n|  |\n| --- |\n\n"
                  "After the empty table.\n\n| only | row |\n| --- | --- |")


def test_pandoc_fixture():
    guide = os.path.join(FIXTURES, "guide_pandoc.docx")
    chunks = pb.chunk_docx(guide)["chunks"]
    # The picture's caption paragraph makes no chunk; the code keeps its own.
    assert kinds(chunks) == ["mixed_content", "table", "code_block", "image"]
    assert chunks[0]["metadata"]["footnotes"] == [{"id": "20", "text": "Before the wind rises."}]
    assert chunks[2]["content"] == "count = tally(sightings)"
    md, pictures = pb.docx_to_markdown_with_images(guide)
    assert "1. Pack binoculars\n2. Pack a notebook\n  - pencil\n  - eraser\n\n| Bird | Season |" in md
    assert "[society site](https://birds.example.org/)" in md
    assert "```\ncount = tally(sightings)\n```" in md
    assert md.endswith("---\n\n[^20]: Before the wind rises.")
    assert len(pictures) == 1 and f"![]({pictures[0][0]})" in md


def test_many_links_in_one_paragraph_stay_cheap():
    count = 5000
    runs = "".join(f'<w:hyperlink r:id="L{i}"><w:r><w:t>a</w:t></w:r></w:hyperlink>' for i in range(count))
    targets = rels(*[(f"L{i}", "hyperlink", f"http://x/{i}", "External") for i in range(count)])
    md = pb.get_markdown_from_bytes(make_docx(para(runs=runs), {"word/_rels/document.xml.rels": targets}), "a.docx")
    assert md.count("](http://x/") == 1000  # the rest keep their text, unlinked
    assert md.count("a") >= count


# ---- runs that touch, links in cells, a table first (pandoc documents) ----

RUNS = os.path.join(FIXTURES, "runs_pandoc.docx")
TABLE_FIRST = os.path.join(FIXTURES, "table_first_pandoc.docx")


def markdown_routes(path):
    data = open(path, "rb").read()
    return [pb.docx_to_markdown(path), pb.docx_to_markdown_with_images(path)[0],
            pb.get_markdown_from_bytes(data, "x.docx"), pb.get_markdown_with_images_from_bytes(data, "x.docx")[0]]


@pytest.mark.parametrize("fault,wanted", [
    ("space before the punctuation after a link", "Text with [a link](https://example.org/x).\n"),
    ("space after bold and italic runs", "Some **bold**, then *italic*; and a [second link](https://example.org/y) here."),
    ("code tokens in runs of their own", '```\nprint("hello")\n```'),
    ("link target lost in a cell", "| apt | [apt site](https://example.org/apt) |"),
    ("link in a cell beside text and bars", "| a\\|b | see [pipe \\| site](https://example.org/p?a%7Cb) now |"),
])
def test_pandoc_runs_in_markdown(fault, wanted):
    for md in markdown_routes(RUNS):
        assert wanted in md, fault


def test_document_starting_with_a_table():
    for md in markdown_routes(TABLE_FIRST):
        assert md.startswith("| Key | Value |\n| --- | --- |\n| one | 1 |\n\nAfter the table.")


def mode_routes(path, modes):
    """Each mode's chunks through its plain, stream and picture functions."""
    for mode, args in modes.items():
        fn = pb.chunk_docx if mode == "structural" else getattr(pb, f"chunk_docx_{mode}")
        yield mode, fn(path, *args)["chunks"]
        yield mode, list(getattr(pb, f"chunk_docx_{mode}_stream")(path, *args))
        yield mode, getattr(pb, f"chunk_docx_{mode}_with_images")(path, *args)[0]


def test_pandoc_runs_in_every_mode():
    modes = {"structural": (), "section": (), "semantic": (), "sliding_window": (50, 10), "sentence": (2,),
             "page_aware": (2,)}
    for mode, chunks in mode_routes(RUNS, modes):
        text = "\n".join(c["content"] for c in chunks)
        for glued in (" .", " ,", " ;", "( ", " )"):
            assert glued not in text, (mode, glued)
        if mode != "sliding_window":  # windows cut between words
            assert "Text with a link." in text and 'print("hello")' in text, mode


# ---- code paragraphs ----

CODE = os.path.join(FIXTURES, "code_blocks_pandoc.docx")
MIGRATE = "def migrate(tenant):\n    if tenant.active:\n        return tenant.upgrade()\n    return None"
SETTINGS = "[server]\nport = 8080\n\n[client]\n  retries = 3"
CODE_MODES = {"structural": (), "section": (), "semantic": (), "sliding_window": (50, 10), "sentence": (2,),
              "page_aware": (20,)}


def test_pandoc_code_blocks_stay_whole_in_markdown():
    for md in markdown_routes(CODE):
        assert f"```\n{MIGRATE}\n```" in md and f"```\n{SETTINGS}\n```" in md
        assert md.count("```") == 4
        assert "Run the migration for every tenant before the release.\n\n```" in md


def test_pandoc_code_blocks_stay_whole_in_every_mode():
    for mode, chunks in mode_routes(CODE, CODE_MODES):
        text = "\n".join(c["content"] for c in chunks)
        assert MIGRATE in text and SETTINGS in text, mode
        assert "Done with the code." in text, mode
    chunks = pb.chunk_docx(CODE)["chunks"]
    assert [c["content"] for c in chunks if c["content_type"] == "code_block"] == [MIGRATE, SETTINGS]


def code_para(*runs, style="SourceCode"):
    return para(style=style, runs="".join(runs))


def r(text):
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


def bold(text):
    return f'<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">{text}</w:t></w:r>'


@pytest.mark.parametrize("runs, markdown", [
    # Body text that a Markdown reader would take for a block or for inline markup.
    (r("# Not a heading"), "\\# Not a heading"),
    (r("- not an item"), "\\- not an item"),
    (r("1. not numbered"), "1\\. not numbered"),
    (r("2*3*4 and [x] and &amp;amp;"), "2\\*3\\*4 and \\[x] and \\&amp;"),
    # The emphasis of runs stays markup, the text around and inside it is escaped.
    (bold("# Bold") + r(" then *stars*"), "**# Bold** then \\*stars\\*"),
    (r("\t") + bold("Tab first") + r(" # x"), "**Tab first** # x"),
    (r("snake_case stays"), "snake_case stays"),
    # A link's text is escaped as link text, its target as a destination.
    ('<w:hyperlink r:id="L1"><w:r><w:t>see [1]</w:t></w:r></w:hyperlink>' + r(" # after"),
     "[see \\[1\\]](http://g.example/a_\\(b\\)) # after"),
])
def test_markdown_body_text_reads_back_literally(runs, markdown):
    parts = {"word/_rels/document.xml.rels": rels(("L1", "hyperlink", "http://g.example/a_(b)", "External"))}
    md = pb.get_markdown_from_bytes(make_docx(para(runs=runs) + para("# Heading text", style="Heading1"), parts),
                                    "a.docx")
    assert md == markdown + "\n\n# # Heading text"


@pytest.mark.parametrize("body, markdown", [
    # A code paragraph holding a fence of its own gets a longer one.
    (para("x = 1</w:t><w:br/><w:t>```", style="HTMLCode"), "````\nx = 1\n```\n````"),
    (para("run ````` here", style="HTMLCode"), "``````\nrun ````` here\n``````"),
    # A body paragraph fenced for its backticks likewise.
    (para("Type ``` to fence"), "````\nType ``` to fence\n````"),
])
def test_markdown_code_fence_outlasts_the_code(body, markdown):
    assert pb.get_markdown_from_bytes(make_docx(body), "a.docx") == markdown


BR = "<w:r><w:br/></w:r>"


@pytest.mark.parametrize("body,wanted", [
    # a break inside a run: the text before it is the line before
    (code_para('<w:r><w:t>if x:</w:t><w:br/><w:t xml:space="preserve">    y()</w:t></w:r>'), "if x:\n    y()"),
    # blank lines before the first line and after the last say nothing; the first line's indent stays
    (code_para(BR, BR, r("  a"), BR, r("b  "), BR, BR), "  a\nb"),
    # a code style named otherwise, with a blank line in the middle
    (code_para(r("one"), BR, BR, r("\ttwo"), style="HTMLCode"), "one\n\n\ttwo"),
])
def test_code_paragraph_lines_make_one_block(body, wanted):
    data = make_docx(para("Intro text.") + body + para("After."))
    code = [c["content"] for c in chunks_of(data) if c["content_type"] == "code_block"]
    assert code == [wanted]
    assert f"```\n{wanted}\n```" in pb.get_markdown_from_bytes(data, "a.docx")


def test_lines_of_other_paragraphs_stay_records_of_their_own():
    data = make_docx(para(runs=r("first line") + BR + r("  second line")) + para(style="Heading1", runs=r("T") + BR + r("U")))
    md = pb.get_markdown_from_bytes(data, "a.docx")
    assert md == "first line\n\nsecond line\n\n# T\n\n# U"


def test_code_stays_whole_where_long_sections_and_pages_are_cut():
    prose = "".join(para(f"Paragraph {i} tells the reader one more thing about the settings below.") for i in range(40))
    code = code_para(r("[server]"), BR, r("  port = 8080"), BR, BR, r("[client]"), BR, r("  retries = 3"))
    data = make_docx(para("Settings", style="Heading1") + prose + code + prose)
    wanted = "[server]\n  port = 8080\n\n[client]\n  retries = 3"
    for mode, chunks in [("section", pb.get_chunks_from_bytes(data, "a.docx", "section", 3, 1, 3, 15)["chunks"]),
                         ("page_aware", pb.get_chunks_from_bytes(data, "a.docx", "page_aware", 3, 1, 3, 200)["chunks"])]:
        assert len(chunks) > 2, mode  # the section or page is cut into pieces
        assert sum(wanted in c["content"] for c in chunks) == 1, mode


# ---- a package whose entry names differ in case from its relationships' ----

def test_recased_part_names_read_as_the_original():
    # make_recased.py: word/Document.xml, word/Header1.xml, word/media/Image1.PNG.
    recased = os.path.join(FIXTURES, "recased.docx")
    assert pb.chunk_docx(recased)["chunks"] == pb.chunk_docx(BASIC)["chunks"]
    assert pb.docx_to_markdown(recased) == pb.docx_to_markdown(BASIC)
    text, pictures = pb.docx_to_markdown_with_images(recased)
    assert len(pictures) == 1 and pictures[0][1].startswith(b"\x89PNG") and f"![]({pictures[0][0]})" in text

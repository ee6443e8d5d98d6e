"""Word 97-2003 (.doc): LibreOffice-made files in every mode, the Python surface, the bytes routes,
and hand-built files for what LibreOffice never writes (hostile tables included)."""
import os
import struct

import pytest

import py_brevora as pb
from support.doc_writer import build_doc, build_streams, clx_bytes, compound_file, papx_grpprl

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures", "doc")
REPORT = os.path.join(FIXTURES, "report_lo.doc")
PLAIN = os.path.join(FIXTURES, "plain_lo.doc")
FIELDS = os.path.join(FIXTURES, "fields_lo.doc")

MODES = ["default", "structural", "section", "semantic", "sentence", "page_aware", "sliding_window"]
STREAM_OF = {
    "chunk_doc": ("chunk_doc_structural_stream", "DocStructuralIterator", ()),
    "chunk_doc_section": ("chunk_doc_section_stream", "DocSectionIterator", ()),
    "chunk_doc_semantic": ("chunk_doc_semantic_stream", "DocSemanticIterator", ()),
    "chunk_doc_sliding_window": ("chunk_doc_sliding_window_stream", "DocSlidingWindowIterator", (2, 1)),
    "chunk_doc_sentence": ("chunk_doc_sentence_stream", "DocSentenceIterator", (2,)),
    "chunk_doc_page_aware": ("chunk_doc_page_aware_stream", "DocPageAwareIterator", (4,)),
}
KEYS = ["source", "chunk_index", "total_chunks", "paragraph_type", "heading_level", "page_number", "section_heading",
        "section_heading_level", "heading_path", "list_level", "table_rows", "table_columns", "table_cells"]


def chunks_of(data, name="x.doc", mode="default", window=3, overlap=1, sentences=3, paragraphs=15):
    return pb.get_chunks_from_bytes(data, name, mode, window, overlap, sentences, paragraphs)["chunks"]


def markdown_of(data, name="x.doc"):
    return pb.get_markdown_from_bytes(data, name)


# ---- LibreOffice-made files ----

def test_fixture_streams_cross_check_with_olefile():
    olefile = pytest.importorskip("olefile")
    for path in (REPORT, PLAIN):
        ole = olefile.OleFileIO(path)
        wd = ole.openstream("WordDocument").read()
        assert struct.unpack_from("<H", wd, 0)[0] == 0xA5EC
        flags = struct.unpack_from("<H", wd, 10)[0]
        assert ole.exists("1Table" if flags & 0x0200 else "0Table")


def test_report_markdown():
    md = pb.doc_to_markdown(REPORT)
    lines = md.split("\n\n")
    # Twenty emoji before the first heading: CPs count UTF-16 code units, so styles stay put.
    assert lines[0] == "\U0001F600" * 20 + " Smiles first"
    assert "# Intro" in lines
    # LibreOffice puts outline headings on its outline list: the heading style wins over the list.
    assert "## Details" in lines
    assert "Name Value and a phone number 555-1234 kept whole." in lines
    assert "- first point" in lines and "- second point" in lines and "  - nested point" in lines
    assert "| Name | Qty | Note |\n| --- | --- | --- |\n| apple | 3 | red\\|green |\n| pear | 5 |  |" in lines
    assert "This paragraph starts a new page after a break." in lines
    assert "Before the box after the box." in lines  # the box's field keeps its result, not its instruction
    assert "## Quarterly Results" in lines  # a guessed heading
    assert "quiet closing line." in lines
    # Side stories follow the main document under their labels.
    for label, text in [("[Footnotes]", "The footnote text lives in its own story."),
                        ("[Comments]", "Please check this figure."),
                        ("[Text boxes]", "Text inside the box.")]:
        assert "# " + label in lines
        assert lines.index(text) > lines.index("# " + label)
    assert "# [Headers and footers]" in lines
    assert "Running header text" in md and "Running footer text" in md
    assert "---" not in lines  # LibreOffice writes page breaks as properties, not as characters


def test_fields_keep_their_results_and_numbered_headings_stay_headings():
    md = pb.doc_to_markdown(FIELDS)
    for instruction in ("HYPERLINK", "REF ", "PAGE", "TOC", "XE "):
        assert instruction not in md
    lines = md.split("\n\n")
    # The table of contents is a field whose result holds a link field per entry.
    assert lines[:2] == ["Overview 1", "Setup steps 1"]
    # Heading styles with outline numbering are headings, with as many marks as their level.
    assert ["# Overview", "## Setup steps", "### Level three", "#### Level four", "## Quarterly Results"] == [
        line for line in lines if line.startswith("#") and not line.startswith("# [")]
    assert "Read the online guide first." in lines
    assert "As Setup steps on page 1 says, this is page 1." in lines
    assert "An index term stays plain." in lines
    # Short body paragraphs that head no text stay body text; "Quarterly Results" heads a paragraph.
    assert ["P1", "P2", "Price List"] == lines[lines.index("An index term stays plain.") + 1:][:3]

    chunks = pb.chunk_doc(FIELDS)["chunks"]
    heads = [(c["content"], c["metadata"]["heading_level"]) for c in chunks if c["content_type"] == "heading"]
    assert heads == [("Overview", 1), ("Setup steps", 2), ("Level three", 3), ("Level four", 4),
                     ("Quarterly Results", 2), ("[Headers and footers]", 1)]
    four = next(c for c in chunks if c["content"] == "Level four")
    assert four["metadata"]["heading_path"] == "Overview > Setup steps > Level three > Level four"
    assert four["metadata"]["list_level"] is None


def test_report_default_chunks_and_metadata():
    result = pb.chunk_doc(REPORT)
    assert set(result) == {"chunks", "native_ms"}
    chunks = result["chunks"]
    for i, c in enumerate(chunks):
        assert list(c["metadata"]) == KEYS
        assert c["metadata"]["chunk_index"] == i
        assert c["metadata"]["total_chunks"] == len(chunks)
        assert c["metadata"]["source"] == REPORT
        assert c["metadata"]["page_number"] is None
    by_content = {c["content"]: c for c in chunks}
    intro = by_content["Intro"]
    assert intro["content_type"] == "heading"
    assert intro["metadata"]["heading_level"] == 1
    table = next(c for c in chunks if c["content_type"] == "table")
    assert (table["metadata"]["table_rows"], table["metadata"]["table_columns"], table["metadata"]["table_cells"]) == (3, 3, 9)
    assert table["metadata"]["heading_path"] == "Intro > Details"
    nested = by_content["nested point"]
    assert nested["content_type"] == "bullet_list"
    assert nested["metadata"]["list_level"] == 1


@pytest.mark.parametrize("mode", MODES)
def test_every_mode_from_path_and_bytes(mode):
    data = open(REPORT, "rb").read()
    from_bytes = chunks_of(data, "named.DOC", mode, 2, 1, 2, 4)
    assert from_bytes
    assert all(c["metadata"]["source"] == "named.DOC" for c in from_bytes)
    fn = {"default": "chunk_doc", "structural": "chunk_doc", "section": "chunk_doc_section",
          "semantic": "chunk_doc_semantic", "sentence": "chunk_doc_sentence", "page_aware": "chunk_doc_page_aware",
          "sliding_window": "chunk_doc_sliding_window"}[mode]
    args = STREAM_OF[fn][2]
    from_path = getattr(pb, fn)(REPORT, *args)["chunks"]
    strip = lambda cs: [(c["content"], c["content_type"], {k: v for k, v in c["metadata"].items() if k != "source"})
                        for c in cs]
    assert strip(from_path) == strip(from_bytes)


def test_plain_fixture_modes():
    sentences = pb.chunk_doc_sentence(PLAIN, 4)["chunks"]
    assert sentences[0]["content"] == ("Paragraph 1 says something short. It has two sentences. "
                                       "Paragraph 2 says something short. It has two sentences.")
    pages = pb.chunk_doc_page_aware(PLAIN, 3)["chunks"]
    assert [c["content"].count("\n\n") + 1 for c in pages] == [3, 3, 4]  # the header story's label does not count
    windows = pb.chunk_doc_sliding_window(PLAIN, 3, 1)["chunks"]
    assert len(windows) == 5
    assert all(c["content_type"] == "sliding_window" for c in windows)


# ---- Python surface ----

def test_registration_order():
    names = pb.__all__
    start = names.index("chunk_doc")
    assert names[start:start + 26] == [
        "chunk_doc", "chunk_doc_section", "chunk_doc_semantic", "chunk_doc_sliding_window", "chunk_doc_sentence",
        "chunk_doc_page_aware", "chunk_doc_structural_stream", "chunk_doc_section_stream", "chunk_doc_semantic_stream",
        "chunk_doc_sliding_window_stream", "chunk_doc_sentence_stream", "chunk_doc_page_aware_stream",
        "DocStructuralIterator", "DocSectionIterator", "DocSemanticIterator", "DocSlidingWindowIterator",
        "DocSentenceIterator", "DocPageAwareIterator",
        "chunk_doc_structural_with_images", "chunk_doc_section_with_images", "chunk_doc_semantic_with_images",
        "chunk_doc_sliding_window_with_images", "chunk_doc_sentence_with_images", "chunk_doc_page_aware_with_images",
        "doc_to_markdown", "doc_to_markdown_with_images"]
    assert names.index("docx_to_markdown_with_images") < start < names.index("chunk_csv")
    assert pb.chunk_doc.__text_signature__ == "(file_path)"
    assert pb.chunk_doc_sliding_window_stream.__text_signature__ == "(file_path, window_size, overlap)"
    assert pb.chunk_doc_page_aware.__text_signature__ == "(file_path, paragraphs_per_page)"
    assert pb.doc_to_markdown.__text_signature__ == "(file_path)"


@pytest.mark.parametrize("fn", sorted(STREAM_OF))
def test_streams_match_the_timed_functions(fn):
    stream_name, cls, args = STREAM_OF[fn]
    it = getattr(pb, stream_name)(REPORT, *args)
    assert type(it).__name__ == cls
    assert iter(it) is it
    assert list(it) == getattr(pb, fn)(REPORT, *args)["chunks"]
    assert list(it) == []
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(TypeError, match="No constructor defined for " + cls):
        getattr(pb, cls)()


def test_keywords_and_argument_errors():
    assert pb.chunk_doc_sentence(file_path=PLAIN, sentences_per_chunk=1)["chunks"]
    with pytest.raises(OverflowError):
        pb.chunk_doc_sentence(PLAIN, -1)
    with pytest.raises(TypeError):
        pb.chunk_doc(file_path=1)


@pytest.mark.parametrize("fn", [pb.chunk_doc, pb.chunk_doc_structural_stream, pb.doc_to_markdown])
def test_path_errors(fn, tmp_path):
    with pytest.raises(ValueError, match=r"^Expected \.doc file path, got: report\.docx$"):
        fn("report.docx")
    with pytest.raises(ValueError, match=r"^Expected \.doc file path, got: doc$"):
        fn("doc")
    missing = str(tmp_path / "a.doc")
    with pytest.raises(OSError, match="^File not found: " + missing + "$"):
        fn(missing)
    folder = tmp_path / "folder.doc"
    folder.mkdir()
    with pytest.raises(OSError, match=r"^Failed to read \.doc file: .*os error 21"):
        fn(str(folder))
    upper = tmp_path / "Report.DOC"
    upper.write_bytes(open(PLAIN, "rb").read())
    fn(str(upper))


def test_check_order(tmp_path):
    missing = str(tmp_path / "a.doc")
    with pytest.raises(OSError, match="^File not found: "):
        pb.chunk_doc_sentence(missing, 0)
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        pb.chunk_doc_sentence(PLAIN, 0)
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        pb.chunk_doc_sliding_window(PLAIN, 3, 3)
    junk = tmp_path / "junk.doc"
    junk.write_bytes(b"junk")
    with pytest.raises(ValueError, match="^window_size must be greater than 0$"):
        pb.chunk_doc_sliding_window(str(junk), 0, 5)
    # From bytes the arguments come first, then the document, then the mode name.
    with pytest.raises(ValueError, match="^paragraphs_per_page must be greater than 0$"):
        chunks_of(b"junk", mode="page_aware", paragraphs=0)
    with pytest.raises(RuntimeError, match=r"^Cannot open \.doc file \(invalid CFB format\): "):
        chunks_of(b"junk", mode="Default")
    with pytest.raises(ValueError, match="^Unknown DOC mode: Default$"):
        chunks_of(open(PLAIN, "rb").read(), mode="Default")


def test_bytes_routes():
    data = open(REPORT, "rb").read()
    assert markdown_of(data, "dir/x.Doc") == pb.doc_to_markdown(REPORT)
    chunks, pictures = pb.get_chunks_with_images_from_bytes(data, "x.doc", "default", 3, 1, 3, 15)
    assert pictures == [] and chunks == chunks_of(data, "x.doc")
    assert pb.get_markdown_with_images_from_bytes(data, "x.doc") == (pb.doc_to_markdown(REPORT), [])


# ---- hand-built files ----

STYLES = ("Normal", "heading 1", "heading 2", "List Bullet")


def test_hand_built_pieces_styles_and_page_breaks():
    text = "Title\rBody text that is long enough to be ordinary prose.\r\fAfter the break here.\rNext\r"
    data = build_doc(text, paras={0: papx_grpprl(istd=1), 1: papx_grpprl(istd=0), 3: papx_grpprl(istd=3)},
                     encodings=[(0, "c"), (20, "u"), (60, "c")], styles=STYLES)
    md = markdown_of(data)
    assert md == ("# Title\n\nBody text that is long enough to be ordinary prose.\n\n\n\n---\n\n\n\n"
                  "After the break here.\n\n- Next")
    chunks = chunks_of(data, mode="page_aware", paragraphs=15)
    assert [c["metadata"]["page_number"] for c in chunks] == [1, 2]


def test_hand_built_side_stories_and_counts():
    main, ftn, hdd = "Main text.\r", "A footnote.\r", "\r\r"
    data = build_doc(main + ftn + hdd, stories=(len(ftn), len(hdd)))
    assert markdown_of(data) == "Main text.\n\n# [Footnotes]\n\nA footnote."
    # Counts of -1 and 2^31-1: skipped, and read up to what the pieces hold.
    for counts in ((-1, len(ftn)), (len(ftn), 2**31 - 1), (2**31 - 1, 2**31 - 1)):
        md = markdown_of(build_doc(main + ftn, ccp={0: len(main), 1: counts[0], 2: counts[1]}))
        assert md.startswith("Main text.")
    assert markdown_of(build_doc(main, ccp={0: -1})) == ""


@pytest.mark.parametrize("kwargs, message", [
    ({"w_ident": 0xA5DC}, "Pre-Word 97 .doc files are not supported. Convert to .docx first."),
    ({"flags": 0x0300}, r"Encrypted .doc files are not supported \(password protected\)"),
    ({"w_ident": 0x00AB}, r"Not a Word .doc file \(unexpected magic 0x00AB\)"),
    ({"table_name": "0Table"}, "Missing /1Table stream \u2014 not a valid .doc file"),
    ({"clx": b"\x02\xff\xff\xff\xff"}, "CLX Plcpcd exceeds bounds"),
    ({"stsh": b"\x01" * 20, "cb_rg_fc_lcb": 20}, "FIB FibRgFcLcb missing entry index 33"),
])
def test_hand_built_failures(kwargs, message):
    data = build_doc("Some text.\r", **kwargs)
    with pytest.raises(RuntimeError, match="^" + message + "$"):
        markdown_of(data)
    with pytest.raises(RuntimeError, match="^" + message + "$"):
        chunks_of(data)


def test_no_table_stream_and_no_word_document():
    with pytest.raises(RuntimeError, match="^Missing WordDocument stream \u2014 not a valid .doc file$"):
        markdown_of(compound_file({"1Table": b"x"}))
    streams = build_streams("Text.\r")
    del streams["1Table"]
    with pytest.raises(RuntimeError, match="^Missing /1Table stream"):
        markdown_of(compound_file(streams))


def test_looping_word_document_chain():
    layout = {}
    data = bytearray(compound_file(build_streams("Loop text.\r"), layout=layout))
    # Point the stream's second sector back at its first.
    start = layout["WordDocument"]
    struct.pack_into("<I", data, layout["fat_offset"] + 4 * (start + 1), start)
    with pytest.raises(RuntimeError, match="^Failed to read WordDocument stream: "):
        markdown_of(bytes(data))


def test_pieces_past_the_stream_and_lone_surrogates():
    text = "Kept text.\r"
    clx = clx_bytes([0, 11, 30], [0x40000000 | (1024 * 2), 0x40000000 | 0x3FFFFFF0])
    assert markdown_of(build_doc(text, clx=clx)) == "Kept text."
    lone = "A\ud800B\udc00C text.\r"
    units = lone.encode("utf-16-le", "surrogatepass")
    streams = build_streams("x" * (len(units) // 2), encodings=[(0, "u")])
    # Write the lone surrogates straight into the WordDocument stream's text (at offset 1024).
    wd = bytearray(streams["WordDocument"])
    wd[1024:1024 + len(units)] = units
    streams["WordDocument"] = bytes(wd)
    md = markdown_of(compound_file(streams))
    assert md == "A\ufffdB\ufffdC text."


def test_wide_table_bomb_is_bounded():
    cells = "b\x07" * 100000 + "\x07"
    rows = "c\x07\x07" * 30000
    data = build_doc("a\x07\x07" + cells + rows + "\r")
    chunks = chunks_of(data)
    table = [c for c in chunks if c["content_type"] == "table"]
    assert table and table[0]["metadata"]["table_columns"] == 1000
    assert len(table[0]["content"]) <= (64 << 20) + 10000


def test_many_paragraph_marks():
    data = build_doc("\r" * (64 << 20))
    assert chunks_of(data) == []
    assert markdown_of(data) == ""


MANUAL = os.path.join(FIXTURES, "manual_lo.doc")


def test_body_lines_read_as_markup_are_escaped_in_markdown():
    data = open(MANUAL, "rb").read()
    routes = [pb.doc_to_markdown(MANUAL), pb.doc_to_markdown_with_images(MANUAL)[0], markdown_of(data),
              pb.get_markdown_with_images_from_bytes(data, "x.doc")[0]]
    for md in routes:
        assert md.split("\n\n") == [
            "# Installing",
            "Install the tools as root:",
            "\\# apt-get install live-build",
            "\\## not a heading either",
            "\\> a line that reads like a quote",
            "\\- a dash typed at the start",
            "1\\. a number typed at the start",
            "The #hash inside a line stays as it is.",
            "- \\# a list item holding a command",
            "# [Headers and footers]",  # a label: headings keep their text as written
            "Running header text",
            "Running footer text",
        ]
    # Chunks are text, not Markdown: they keep the lines as written.
    text = "\n".join(c["content"] for c in chunks_of(data))
    assert "# apt-get install live-build" in text and "\\#" not in text

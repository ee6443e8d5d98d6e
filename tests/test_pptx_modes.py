"""Presentations in the sentence, page-aware, sliding-window, section and semantic modes, with
chart tables, diagram texts and named sections in the slide text."""
import os

import pytest

import py_brevora as pb
from support.pptx_package import make_pptx, notes, para, presentation, rels, shape, slide, title

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pptx")
CHARTS = os.path.join(FIXTURES, "charts.pptx")
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def run(data, mode, window=3, overlap=1, sentences=3, paragraphs=15):
    return pb.get_chunks_from_bytes(data, "x.pptx", mode, window, overlap, sentences, paragraphs)["chunks"]


def deck(*bodies):
    return make_pptx([slide(*b) if isinstance(b, tuple) else slide(b) for b in bodies])


# ---- sentence ----

def test_sentence_groups_across_slides():
    data = deck((title("Q3 Results. Outlook"), shape("One. Two! Three?")), shape("Four. Five. Six."))
    chunks = run(data, "sentence", sentences=3)
    assert [c["content"] for c in chunks] == ["Q3 Results. Outlook One. Two!", "Three? Four. Five.", "Six."]
    assert [c["metadata"]["actual_sentence_count"] for c in chunks] == [3, 3, 1]
    assert chunks[1]["metadata"] == {"sentences_per_chunk": 3, "actual_sentence_count": 3, "chunk_index": 1,
                                     "source_slide": 1, "slide_range": [1, 2],
                                     "document_metadata": {"source_type": "pptx", "total_slides": 2}}
    assert {c["content_type"] for c in chunks} == {"sentence"}
    notes_only = make_pptx([slide()], {"ppt/slides/_rels/slide1.xml.rels": rels(
        ("r1", "notesSlide", "../notesSlides/n.xml")), "ppt/notesSlides/n.xml": notes("Only notes.")})
    assert run(notes_only, "sentence") == []
    assert len(run(data, "sentence", sentences=100)) == 1
    with pytest.raises(RuntimeError, match="^No slides found$"):
        run(make_pptx([]), "sentence")


# ---- page aware ----

def test_page_aware_counts_slides_with_text():
    data = deck(shape("A"), (), shape("C"), shape("D"))
    chunks = run(data, "page_aware", paragraphs=2)
    assert [(c["content"], c["metadata"]["slide_range"], c["metadata"]["slide_count"]) for c in chunks] == [
        ("A\n\nC", [1, 3], 2), ("D", [4, 4], 1)]
    assert list(chunks[0]["metadata"]) == ["slides_per_chunk", "slide_count", "slide_range", "page_break_type",
                                           "chunk_index", "document_metadata"]
    assert chunks[0]["metadata"]["page_break_type"] == "slide_boundary"
    assert {c["content_type"] for c in chunks} == {"page_aware"}


# ---- sliding window ----

def test_sliding_windows():
    data = deck(*[shape(str(i)) for i in range(1, 7)])
    chunks = run(data, "sliding_window", window=3, overlap=1)
    assert [(c["metadata"]["slide_range"], c["metadata"]["slide_count"]) for c in chunks] == [
        ([1, 3], 3), ([3, 5], 3), ([5, 6], 2)]
    assert chunks[1]["metadata"] == {"window_size": 3, "overlap": 1, "window_index": 1, "slide_range": [3, 5],
                                     "slide_count": 3, "chunk_index": 1, "truncated": False,
                                     "document_metadata": {"source_type": "pptx", "total_slides": 6}}
    assert len(run(data, "sliding_window", window=100, overlap=0)) == 1
    assert [c["content"] for c in run(data, "sliding_window", window=2, overlap=0)] == ["1\n\n2", "3\n\n4", "5\n\n6"]
    huge = 2**64 - 1
    assert len(run(data, "sliding_window", window=huge, overlap=huge - 1)) == 1


@pytest.mark.parametrize("size, truncated, length", [(6000, False, 6000), (6001, True, 5999)])
def test_window_cut(size, truncated, length):
    text = "x" * (size - 2) + " y"
    (chunk,) = run(deck(shape(text)), "sliding_window")
    assert chunk["metadata"]["truncated"] is truncated
    assert len(chunk["content"]) == length


def test_window_cut_keeps_characters_whole():
    (chunk,) = run(deck(shape("\u20ac" * 2001)), "sliding_window")
    assert chunk["metadata"]["truncated"] is True
    assert chunk["content"] == "\u20ac" * 2000


# ---- section ----

def test_named_sections():
    slides = [slide(title("One"), shape("a")), slide(title("Two"), shape("b")), slide(shape("c")),
              slide(), slide(shape("e"))]
    pres = presentation([256, 257, 258, 259, 260], [("Intro", [256, 257]), ("Results", [258, 259, 260]),
                                                    ("Empty", [259])])
    chunks = run(make_pptx(slides, {"ppt/presentation.xml": pres}), "section")
    got = [(c["content_type"], c["content"], c["metadata"]["slide_range"], c["metadata"]["slide_count"])
           for c in chunks]
    assert got == [("heading", "Intro", [1, 2], 2), ("section", "One\na\n\nTwo\nb", [1, 2], 2),
                   ("heading", "Results", [3, 5], 2), ("section", "c\n\ne", [3, 5], 2)]
    assert chunks[1]["metadata"]["split_part"] is None


def test_divider_heuristic_and_fallback():
    slides = [slide(title("Part A")), slide(title("T2"), shape("- x")), slide(title("T3"), shape("- y")),
              slide(title("Part B")), slide(shape("body"))]
    data = make_pptx(slides[:1], {"ppt/slides/_rels/slide1.xml.rels": rels(
        ("r1", "notesSlide", "../notesSlides/n.xml")), "ppt/notesSlides/n.xml": notes("Divider notes"),
        **{f"ppt/slides/slide{i}.xml": s for i, s in enumerate(slides[1:], 2)}})
    chunks = run(data, "section")
    got = [(c["content_type"], c["content"], c["metadata"]["slide_range"], c["metadata"]["slide_count"])
           for c in chunks]
    assert got == [("heading", "Part A\n\n[Notes]\nDivider notes", [1, 1], 0),
                   ("section", "T2\n- x\n\nT3\n- y", [2, 3], 2),
                   ("heading", "Part B", [4, 4], 0), ("section", "body", [5, 5], 1)]
    assert chunks[0]["metadata"]["section_heading"] == "Part A"
    fallback = run(deck(title("AGENDA"), title("CLOSING")), "section")
    assert [(c["content_type"], c["metadata"]) for c in fallback] == [
        ("heading", {"section_heading": "AGENDA", "slide_range": [1, 1], "slide_count": 1,
                     "document_metadata": {"source_type": "pptx", "total_slides": 2}}),
        ("heading", {"section_heading": "CLOSING", "slide_range": [2, 2], "slide_count": 1,
                     "document_metadata": {"source_type": "pptx", "total_slides": 2}})]
    intro = run(deck(shape("no title"), title("Div"), shape("after")), "section")
    assert intro[0]["metadata"]["section_heading"] == "Introduction"


@pytest.mark.parametrize("size, pieces", [(2000, 1), (2001, 2)])
def test_section_body_bound(size, pieces):
    chunks = run(deck(title("Div"), shape("w" * (size - 3) + " z.")), "section")
    body = [c for c in chunks if c["content_type"] == "section"]
    assert len(body) == pieces
    if pieces > 1:
        assert [c["metadata"]["split_part"] for c in body] == [1, 2]
        assert {c["metadata"]["split_total"] for c in body} == {2}


# ---- semantic ----

def test_semantic_rules():
    data = deck(shape("We review the budget process in detail for the new year and its many open questions here"),
                shape("Moreover the budget grows."), shape("However, a new topic starts here."),
                shape("Is this a question about something else entirely, and the answer comes next?"),
                shape("The answer follows on this slide with enough words to pass the short bound easily."),
                shape("Thank you!"), shape("Short one."))
    chunks = run(data, "semantic")
    got = [(c["metadata"]["slide_range"], c["metadata"]["merge_reasons"], c["metadata"]["primary_merge_reason"])
           for c in chunks]
    assert got == [([1, 2], ["elaboration"], "elaboration"),
                   ([3, 6], ["short_paragraph", "question_answer", "short_paragraph"], "short_paragraph"),
                   ([7, 7], ["single_unit"], "single_unit")]
    assert list(chunks[0]["metadata"]) == ["slide_range", "slide_count", "slide_title", "section_heading",
                                           "merge_reasons", "primary_merge_reason", "merge_reason",
                                           "keyword_density", "chunk_index", "document_metadata"]


@pytest.mark.parametrize("second, merged", [(498, True), (499, False)])
def test_semantic_size_bound(second, merged):
    first = "word " * 199 + "words"  # 1,000 bytes
    data = deck(shape(first), shape("moreover " + "b" * (second - 9)))
    chunks = run(data, "semantic")
    assert (len(chunks) == 1) is merged


def test_semantic_dividers_and_sections():
    slides = [slide(title("Intro")), slide(shape("alpha beta gamma delta text")), slide(shape("second"))]
    chunks = run(make_pptx(slides), "semantic")
    assert chunks[0]["metadata"]["has_body_content"] is False
    assert chunks[0]["metadata"]["merge_reasons"] == ["section_divider"]
    assert chunks[1]["metadata"]["section_heading"] == "Intro"
    assert [c["metadata"]["chunk_index"] for c in chunks] == list(range(len(chunks)))
    pres = presentation([256, 257, 258], [("Named", [257])])
    named = run(make_pptx([slide(shape("one here with words")), slide(shape("two")), slide(shape("three"))],
                          {"ppt/presentation.xml": pres}), "semantic")
    assert named[0]["metadata"]["section_heading"] is None


# ---- charts and diagrams ----

CHART = ('<c:chartSpace xmlns:c="c"><c:chart><c:plotArea><c:barChart>'
         '<c:ser><c:tx><c:strRef><c:strCache><c:pt idx="0"><c:v>Sales</c:v></c:pt></c:strCache></c:strRef></c:tx>'
         '<c:cat><c:strRef><c:strCache><c:pt idx="1"><c:v>Q2</c:v></c:pt><c:pt idx="0"><c:v>Q1</c:v></c:pt>'
         '</c:strCache></c:strRef></c:cat>'
         '<c:val><c:numRef><c:numCache><c:pt idx="0"><c:v>10</c:v></c:pt><c:pt idx="1"><c:v>12.50</c:v></c:pt>'
         '</c:numCache></c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>')


def chart_deck(chart_xml, rel_type="chart", target="../charts/chart1.xml", frames=1):
    frame = '<p:graphicFrame><a:graphic><a:graphicData><c:chart xmlns:c="c" r:id="rId2"/></a:graphicData></a:graphic></p:graphicFrame>'
    return make_pptx([slide(shape("Body"), *([frame] * frames))], {
        "ppt/slides/_rels/slide1.xml.rels": rels(("rId2", rel_type, target)),
        "ppt/charts/chart1.xml": chart_xml})


def test_chart_lines():
    (chunk,) = run(chart_deck(CHART), "default")
    assert chunk["content"] == "Body\nChart\nCategory | Sales\nQ1 | 10\nQ2 | 12.5"
    (twice,) = run(chart_deck(CHART, frames=2), "default")
    assert twice["content"] == chunk["content"]
    for other in ("chartUserShapes", "chartEx"):
        assert run(chart_deck(CHART, rel_type=other), "default")[0]["content"] == "Body"


def points(values, idx=None):
    return "".join(f'<c:pt idx="{i if idx is None else idx}"><c:v>{v}</c:v></c:pt>' for i, v in enumerate(values))


def series(name, values, cats=None):
    tx = f"<c:tx><c:v>{name}</c:v></c:tx>" if name else ""
    cat = f"<c:cat>{cats}</c:cat>" if cats else ""
    return f"<c:ser>{tx}{cat}<c:val>{values}</c:val></c:ser>"


def chart_of(*sers):
    return '<c:chartSpace xmlns:c="c"><c:plotArea>' + "".join(sers) + "</c:plotArea></c:chartSpace>"


@pytest.mark.parametrize("text, shown", [
    ("12.50", "12.5"), ("3", "3"), ("1e3", "1000"), ("0.1234567", "0.123457"), ("-0.0000001", "-0"),
    ("n/a", "n/a"), ("1,234", "1,234"), ("1e21", "1" + "0" * 21), ("NaN", "NaN"), ("inf", "inf"),
    (" 7 ", "7"), ("+7", "7"), ("1e-400", "0"), ("-1e-400", "-0"), ("1e400", "1e400"), ("+-1", "+-1"),
    ("0.0000005", "0"), ("0.0000015", "0.000002")])
def test_chart_value_text(text, shown):
    (chunk,) = run(chart_deck(chart_of(series("S", points([text])))), "default")
    assert chunk["content"].splitlines()[-1] == "1 | " + shown


# Whole slide texts (the page-aware mode puts no size cap on them).
def test_chart_tables_and_caps():
    sers = [series("Revenue", points(["1"])), series(None, points(["2"])), series("Revenue", points(["3"]))]
    (chunk,) = run(chart_deck(chart_of(*sers)), "page_aware")
    assert chunk["content"].splitlines()[2] == "Category | Revenue (1) | Series 2 | Revenue (3)"
    many = [series(f"S{i}", points([str(i)])) for i in range(30)]
    header = run(chart_deck(chart_of(*many)), "page_aware")[0]["content"].splitlines()[2]
    assert header.count(" | ") == 24
    cats = "".join(f'<c:pt idx="{i}"><c:v>c{i}</c:v></c:pt>' for i in range(250))
    rows = run(chart_deck(chart_of(series("S", points(["1"] * 250), cats))), "page_aware")[0]["content"]
    assert len(rows.splitlines()) == 3 + 200
    # Forged point indexes ask for no more rows than the chart holds.
    for idx in ("1000000000000", "18446744073709551615"):
        rows = run(chart_deck(chart_of(series("S", points(["5"], idx=idx)))), "page_aware")[0]["content"]
        assert len(rows.splitlines()) == 3 + 200
    for idx in ("-1", "abc"):
        rows = run(chart_deck(chart_of(series("S", points(["5"], idx=idx)))), "page_aware")[0]["content"]
        assert rows.splitlines()[-1] == "1 | 5"
    cut = chart_of(series("S", points(["5", "6"])))[:-40]
    assert run(chart_deck(cut), "page_aware")[0]["content"].endswith("1 | 5\n2 | 6")
    for target in ("slide1.xml", "../presentation.xml"):
        assert run(chart_deck(CHART, target=target), "page_aware")[0]["content"] == "Body"


DIAGRAM = ('<dgm:dataModel xmlns:dgm="d" xmlns:a="a"><dgm:ptLst>'
           '<dgm:pt type="doc"><dgm:t><a:p><a:r><a:t>Hello </a:t></a:r><a:r><a:t>world</a:t></a:r></a:p>'
           '<a:p><a:r><a:t>Hello</a:t></a:r><a:br/><a:r><a:t>world</a:t></a:r></a:p><a:p/></dgm:t></dgm:pt>'
           '<dgm:pt type="pres"><dgm:t><a:p><a:r><a:t>Skipped</a:t></a:r></a:p></dgm:t></dgm:pt>'
           '<dgm:pt><dgm:t><a:p><a:r><a:t>  </a:t></a:r></a:p></dgm:t></dgm:pt>'
           '</dgm:ptLst></dgm:dataModel>')


def test_diagram_lines():
    frame = ('<p:graphicFrame><a:graphic><a:graphicData><dgm:relIds xmlns:dgm="d" r:dm="rId3" r:lo="rId4"/>'
             '</a:graphicData></a:graphic></p:graphicFrame>')
    data = make_pptx([slide(shape("Body"), frame, frame)], {
        "ppt/slides/_rels/slide1.xml.rels": rels(("rId3", "diagramData", "../diagrams/data1.xml"),
                                                 ("rId4", "diagramLayout", "../diagrams/layout1.xml")),
        "ppt/diagrams/data1.xml": DIAGRAM})
    (chunk,) = run(data, "default")
    assert chunk["content"] == "Body\nHello world\nHelloworld"


def test_python_pptx_chart_deck():
    chunks = pb.chunk_pptx(CHARTS)["chunks"]
    text = "\n".join(c["content"] for c in chunks)
    assert "Chart\nCategory | East | West\nQ1 | 19.2 | 22.3" in text
    assert "Scatter" in text and "Series 1" not in text.split("Scatter")[1].split("\n\n")[0]


# ---- Python surface ----

def test_mode_functions():
    names = pb.__all__
    start = names.index("chunk_pptx")
    assert names[start:start + 6] == ["chunk_pptx", "chunk_pptx_section", "chunk_pptx_semantic",
                                      "chunk_pptx_sliding_window", "chunk_pptx_sentence", "chunk_pptx_page_aware"]
    data = open(CHARTS, "rb").read()
    assert pb.chunk_pptx_sentence(CHARTS, 2)["chunks"] == run(data, "sentence", sentences=2)
    assert pb.chunk_pptx_page_aware(CHARTS, 2)["chunks"] == run(data, "page_aware", paragraphs=2)
    assert pb.chunk_pptx_sliding_window(CHARTS, 2, 1)["chunks"] == run(data, "sliding_window", 2, 1)
    assert pb.chunk_pptx_section(CHARTS)["chunks"] == run(data, "section")
    assert pb.chunk_pptx_semantic(CHARTS)["chunks"] == run(data, "semantic")
    assert list(pb.stream_pptx_chunks(CHARTS, "semantic", 3, 1, 3, 15)) == run(data, "semantic")
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        pb.chunk_pptx_sentence(CHARTS, 0)
    with pytest.raises(ValueError, match="^paragraphs_per_page must be greater than 0$"):
        pb.chunk_pptx_page_aware(CHARTS, 0)
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        pb.chunk_pptx_sliding_window(CHARTS, 3, 3)


# ---- hostile parts ----

def test_hostile_parts_return_promptly():
    # A million nested diagram points stop at the XML reader's depth limit; the slide still reads.
    frame = '<dgm:relIds xmlns:dgm="d" r:dm="rId3"/>'
    nested = make_pptx([slide(shape("Body"), frame)], {
        "ppt/slides/_rels/slide1.xml.rels": rels(("rId3", "diagramData", "../diagrams/data1.xml")),
        "ppt/diagrams/data1.xml": "<dgm:pt>" * 1_000_000})
    assert [c["content"] for c in run(nested, "default")] == ["Body"]
    # 100,000 sections, ids past 2^32 and a broken end: the sections before the break count.
    sections = [("S%d" % i, [256 + i % 3]) for i in range(100_000)]
    pres = presentation([256, 257, 258], sections)[:-30]
    pres = pres.replace('<p14:sldId id="258"/>', '<p14:sldId id="4294967552"/>', 1)
    data = make_pptx([slide(shape("a")), slide(shape("b")), slide(shape("c"))], {"ppt/presentation.xml": pres})
    chunks = run(data, "section")
    assert 0 < len(chunks) <= 200_000
    assert chunks[0]["content"] == "S0"
    assert run(data, "semantic")[0]["metadata"]["section_heading"] is not None
    plus = presentation([256, 257], [("Plus", ["+257"])])
    chunks = run(make_pptx([slide(shape("a")), slide(shape("b"))], {"ppt/presentation.xml": plus}), "section")
    assert [c["content"] for c in chunks] == ["Plus", "b"]


def test_chart_point_index_with_plus():
    rows = run(chart_deck(chart_of(series("S", points(["5"], idx="+2")))), "page_aware")[0]["content"]
    assert rows.splitlines()[-3:] == ["1 |", "2 |", "3 | 5"]  # lines are trimmed in the slide text

"""What the chunks of one result share: one "document_metadata" dict, and nothing else mutable."""

import os
import random

import pytest

import py_brevora as p

DATA = os.path.join(os.path.dirname(__file__), "fixtures")

TXT = "TITLE\n=====\n\nFirst paragraph with words.\n\nSecond one here, also words.\n\n- a\n- b\n\nMore text.\n" * 20
MD = "# Head\n\nSome words here.\n\n## Sub\n\nMore words.\n\n- x\n- y\n\n```\ncode\n```\n" * 20
HTML = "<h1>Head</h1><p>Some words here.</p><h2>Sub</h2><p>More words.</p><ul><li>x</li></ul>" * 20
JSONL = "".join('{"id": %d, "name": "item %d", "tags": ["a", "b"]}\n' % (i, i) for i in range(40))
RTF = r"{\rtf1{\info{\title Report}{\author Kim}}" + r"\par Some words in a paragraph.\par\par More words.\par" * 20 + "}"
EML = ("From: a@example.com\r\nTo: b@example.com\r\nSubject: Notes\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
       "Content-Type: text/plain\r\n\r\n" + "A line of the body.\r\n\r\n" * 40)


def _list(result):
    return result["chunks"] if isinstance(result, dict) else list(result)


CALLS = {
    "chunk_txt": ("a.txt", TXT, lambda path: p.chunk_txt(path)),
    "chunk_txt_semantic": ("a.txt", TXT, lambda path: p.chunk_txt_semantic(path)),
    "chunk_md": ("a.md", MD, lambda path: p.chunk_md(path)),
    "chunk_md_sentence": ("a.md", MD, lambda path: p.chunk_md_sentence(path, 2)),
    "chunk_html": ("a.html", HTML, lambda path: p.chunk_html(path)),
    "chunk_html_page_aware": ("a.html", HTML, lambda path: p.chunk_html_page_aware(path, 2)),
    "bytes sliding_window": (
        "a.html", HTML,
        lambda path: p.get_chunks_from_bytes(open(path, "rb").read(), "a.html", "sliding_window", 3, 1, 3, 15)),
    "stream_md_chunks": ("a.md", MD, lambda path: p.stream_md_chunks(path, "default", 3, 1, 3, 15)),
    "stream_txt_chunks section": ("a.txt", TXT, lambda path: p.stream_txt_chunks(path, "section", 3, 1, 3, 15)),
    # Readers that flatten to Markdown: the document is held once in the native result.
    "chunk_json": ("a.jsonl", JSONL, lambda path: p.chunk_json(path)),
    "chunk_rtf_sentence": ("a.rtf", RTF, lambda path: p.chunk_rtf_sentence(path, 1)),
    "chunk_eml_sentence": ("a.eml", EML, lambda path: p.chunk_eml_sentence(path, 1)),
    "stream_eml_chunks": ("a.eml", EML, lambda path: p.stream_eml_chunks(path, "sentence", 3, 1, 1, 15)),
    "chunk_epub_sentence": ("pandoc3.epub", None, lambda path: p.chunk_epub_sentence(path, 1)),
    "chunk_epub_with_images": ("pandoc3.epub", None, lambda path: [
        c for c in p.chunk_epub_with_images(path, "sentence", 1, 3, 1, 1, 15, 1000)[0]
        if c["content_type"] != "image"]),
}


@pytest.mark.parametrize("name", sorted(CALLS))
def test_one_document_metadata_dict_per_result_and_fresh_everything_else(write_file, name):
    file_name, text, call = CALLS[name]
    path = os.path.join(DATA, "epub", file_name) if text is None else write_file(file_name, text)
    chunks = _list(call(path))
    assert len(chunks) > 3
    docs = [c["metadata"]["document_metadata"] for c in chunks]
    assert all(d is docs[0] for d in docs)
    assert docs[0]["source_type"] == file_name.split(".")[1]
    # Metadata dicts and the lists in them are each chunk's own.
    metas = [c["metadata"] for c in chunks]
    assert len({id(m) for m in metas}) == len(metas)
    containers = [v for m in metas for k, v in m.items() if isinstance(v, (list, dict)) and k != "document_metadata"]
    assert len({id(v) for v in containers}) == len(containers)
    # The shared dict holds what a fresh call gives, and a second call gets a dict of its own.
    again = _list(call(path))
    assert again[0]["metadata"]["document_metadata"] == docs[0]
    assert again[0]["metadata"]["document_metadata"] is not docs[0]
    # Keys keep their place: the shared dict sits where it always did.
    assert list(metas[0]) == list(again[0]["metadata"])


def test_changing_one_chunks_metadata_leaves_the_others_alone(write_file):
    chunks = p.chunk_md(write_file("a.md", MD))["chunks"]
    before = [dict(c["metadata"], document_metadata=None) for c in chunks[1:]]
    chunks[0]["metadata"]["section_heading"] = "changed"
    chunks[0]["metadata"]["extra"] = 1
    chunks[0]["content"] = "changed"
    assert [dict(c["metadata"], document_metadata=None) for c in chunks[1:]] == before


def test_changing_each_chunk_as_it_comes_leaves_the_next_ones_alone(write_file):
    # A stream converts chunk by chunk: what the caller does to one chunk's metadata before the
    # next is made must not show in the next.
    path = write_file("a.md", MD)
    expected = [dict(c["metadata"], document_metadata=None) for c in p.chunk_md(path)["chunks"]]
    got = []
    for c in p.stream_md_chunks(path, "default", 3, 1, 3, 15):
        m = c["metadata"]
        got.append(dict(m, document_metadata=None))
        for k in list(m):
            m[k] = [k]
        m.clear()
    assert got == expected


def test_changing_each_chunk_dict_as_it_comes_leaves_the_next_ones_alone(write_file):
    # Chunk dicts of one content type are made alike: what the caller does to one before the next
    # is made must not show in the next, whose keys, their order and values stay the call's.
    path = write_file("a.md", MD)
    expected = [(list(c), c["content"], c["content_type"]) for c in p.chunk_md(path)["chunks"]]
    got = []
    for c in p.stream_md_chunks(path, "default", 3, 1, 3, 15):
        got.append((list(c), c["content"], c["content_type"]))
        c["content_type"] = "changed"
        c["extra"] = 1
        del c["content"]
        c.clear()
    assert got == expected
    assert [k for k, _, _ in got] == [["content", "content_type", "metadata"]] * len(got)


@pytest.mark.parametrize("enabled_before", [True, False])
def test_collector_state_after_overlapping_calls_is_the_callers(write_file, enabled_before):
    import gc
    import threading

    path = write_file("a.md", MD * 50)
    was = gc.isenabled()
    (gc.enable if enabled_before else gc.disable)()
    try:
        states = []

        def work():
            for _ in range(5):
                p.chunk_md(path)
                states.append(gc.isenabled())

        threads = [threading.Thread(target=work) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert gc.isenabled() is enabled_before
        if not enabled_before:
            assert not any(states)
    finally:
        (gc.enable if was else gc.disable)()


def test_each_chunk_carries_its_own_sections_heading_and_level(write_file):
    # Neighbouring chunks share most metadata values, and the conversion reuses what it made for
    # the chunk before: a value that changes, or comes back after another, must still be each
    # chunk's own. Headings here repeat, alternate and change level.
    md = "".join(f"{'#' * level} {title}\n\nWords under {title}.\n\n- item\n- more\n\n"
                 for title, level in [("A", 1), ("B", 2), ("A", 1), ("A", 2), ("C", 3), ("B", 2)] * 3)
    path = write_file("a.md", md)
    for chunks in (p.chunk_md(path)["chunks"], list(p.stream_md_chunks(path, "default", 3, 1, 3, 15))):
        current = None
        for c in chunks:
            m = c["metadata"]
            if c["content_type"] == "heading":
                current = (c["content"], m["section_level"])
            assert (m["section_heading"], m["section_level"]) == current
        assert current == ("B", 2)


@pytest.mark.parametrize("length", [1, 3, 4, 7, 8, 9, 15, 16, 17, 24])
def test_headings_of_one_length_differing_in_one_byte_stay_apart(write_file, length):
    # Neighbouring headings are compared to tell whether a chunk's metadata is the one before:
    # two of the same length that differ in any single byte, first, last or between, are two.
    base = "".join("abcdefghijklmnopqrstuvwxyz"[i % 26] for i in range(length))
    titles = [base]
    for i in range(length):
        titles += [base[:i] + "Z" + base[i + 1:], base]
    md = "".join(f"## {t}\n\nWords under it.\n\n" for t in titles)
    path = write_file("a.md", md)
    for chunks in (p.chunk_md(path)["chunks"], list(p.stream_md_chunks(path, "default", 3, 1, 3, 15))):
        assert [c["content"] for c in chunks if c["content_type"] == "heading"] == titles
        current = None
        for c in chunks:
            if c["content_type"] == "heading":
                current = c["content"]
            assert c["metadata"]["section_heading"] == current


def test_each_chunk_carries_its_own_content_type(write_file):
    # Content types are looked up among the few a call has met: whatever order the kinds come
    # in, and however often one comes back after the others, each chunk keeps its own.
    blocks = {
        "heading": "## Part",
        "short_disconnected_paragraph": "A short line.",
        "plain_paragraph": "Words that run on for a while, " * 6 + "and end.",
        "long_single_paragraph": "Words that run on and on for a long while, " * 24 + "and end.",
        "bullet_list": "- one\n- two",
        "table": "| a | b |\n|---|---|\n| 1 | 2 |",
        "code_block": "```\nx = 1\n```",
    }
    rng = random.Random(5)
    prose = [k for k in blocks if k.endswith("paragraph")] * 6
    other = [k for k in blocks if not k.endswith("paragraph")] * 6
    rng.shuffle(prose)
    rng.shuffle(other)
    kinds = [k for pair in zip(prose, other) for k in pair]  # prose apart, so none is merged
    path = write_file("a.md", "\n\n".join(blocks[k] for k in kinds) + "\n")
    for chunks in (p.chunk_md(path)["chunks"], list(p.stream_md_chunks(path, "default", 3, 1, 3, 15))):
        assert [c["content_type"] for c in chunks] == kinds


def test_a_tables_column_name_lists_are_each_chunks_own(write_file):
    # Every chunk of a table carries its column names, which the conversion makes once: each
    # chunk's list must still be its own, change with the names where a wide row widens them, and
    # keep its value when the caller changes another chunk's list, in a whole result or a stream.
    rows = ["a,b"] + [f"{i},{i}" for i in range(4)] + ["x,y,z"] + [f"{i},{i}" for i in range(4)]
    path = write_file("t.csv", "\n".join(rows) + "\n")
    expected = [["a", "b"]] * 2 + [["a", "b", "Column 3"]] * 3
    for chunks in (p.chunk_csv(path, "row", 2, 3, 1, True)["chunks"],
                   p.chunk_csv_sliding_window(path, 2, 0, True)["chunks"],
                   p.stream_csv_chunks(path, "row", 2, 3, 1, True)):
        got = []
        for c in chunks:
            names = c["metadata"]["header_row"]
            got.append(list(names))
            assert type(names) is list and all(type(n) is str for n in names)
            names.append("changed")  # before the next chunk is made, when streamed
            names[0] = "changed"
        assert got == expected
    whole = p.chunk_csv(path, "row", 2, 3, 1, True)["chunks"]
    lists = [c["metadata"]["header_row"] for c in whole]
    assert len({id(n) for n in lists}) == len(lists)


def test_content_types_stay_each_calls_own_over_more_types_than_are_kept(write_file):
    # The dict each chunk's is copied from is kept per content type from call to call, a bounded
    # few of them: calls that between them meet more types than that, in turn and again in the
    # other order, each still give their chunks their own types.
    blocks = ["## Part", "Words that run on for a while, " * 6 + "and end.",
              "Words that run on and on for a long while, " * 24 + "and end.", "- one\n- two",
              "| a | b |\n|---|---|\n| 1 | 2 |", "```\nx = 1\n```"]
    md = write_file("a.md", "\n\n".join(blocks) + "\n")
    csv = write_file("t.csv", "a,b\n" + "".join(f"{i},{i % 3}\n" for i in range(9)))
    xlsx = os.path.join(DATA, "xlsx", "cyrillic.xlsx")
    calls = [
        (lambda: p.chunk_md(md),
         ["heading", "plain_paragraph", "long_single_paragraph", "bullet_list", "table", "code_block"]),
        (lambda: p.chunk_md_section(md), ["heading", "section"]),
        (lambda: p.chunk_md_semantic(md), ["heading", "semantic", "table", "code_block"]),
        (lambda: p.chunk_md_sentence(md, 2), ["heading", "sentence", "bullet_list", "table", "code_block"]),
        (lambda: p.chunk_md_page_aware(md, 2), ["heading"] + ["page_aware"] * 3),
        (lambda: p.chunk_md_sliding_window(md, 50, 10), ["sliding_window"]),
        (lambda: p.chunk_csv(csv, "row", 2, 3, 1, True), ["row_group"] * 5),
        (lambda: p.chunk_csv_sliding_window(csv, 2, 0, True), ["row_window"] * 5),
        (lambda: p.chunk_xlsx_row(xlsx, 2, True, [], True), ["row_document"] * 2),
        (lambda: p.chunk_xlsx_semantic(xlsx, 2, True, [], True), ["semantic_group"] * 2),
        (lambda: p.chunk_xlsx_sheet(xlsx, True, [], True, 4000), ["sheet"] * 2),
        (lambda: p.chunk_xlsx_table(xlsx, True, [], True, 4000), ["table_region"] * 2),
        (lambda: p.chunk_xlsx_page_aware(xlsx, True, [], True, 4000), ["sheet_region"] * 2),
    ]
    assert len({t for _, types in calls for t in types}) > 16
    for call, types in calls + calls[::-1] + calls:
        chunks = call()["chunks"]
        assert [c["content_type"] for c in chunks] == types
        assert all(list(c) == ["content", "content_type", "metadata"] for c in chunks)

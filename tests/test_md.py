"""Markdown through its Python functions and the bytes routes."""

import pytest

from py_brevora import _native

DOC = "---\ntitle: x\n---\n# Guide\n\nIntro text for the guide.\n\n## Setup\n\n- one\n- two\n\n```\ncode here\n```\n"

MODE_LIST = '["default", "structural", "section", "semantic", "sentence", "page_aware", "sliding_window"]'


def test_default_and_structural_are_one_mode(write_file):
    path = write_file("guide.md", DOC)
    chunks = _native.chunk_md(path)["chunks"]
    assert chunks == list(_native.stream_md_chunks(path, "structural", 3, 1, 3, 15))
    assert [c["content_type"] for c in chunks][:1] == ["heading"]
    assert all(c["metadata"]["document_metadata"] == {"source_type": "md"} for c in chunks)


def test_markdown_drops_front_matter_only(write_file):
    path = write_file("guide.MD", DOC)
    assert _native.md_to_markdown(path) == DOC.split("---\n", 2)[2]
    no_end = write_file("open.md", "---\ntitle: x\nbody\n")
    assert _native.md_to_markdown(no_end) == "---\ntitle: x\nbody\n"


@pytest.mark.parametrize("name", ["notes.markdown", "md", "x.md.txt"])
def test_path_test(name):
    with pytest.raises(ValueError) as info:
        _native.chunk_md(name)
    assert str(info.value) == f"Expected .md file path, got: {name}"


def test_mode_errors(write_file):
    path = write_file("a.md", DOC)
    with pytest.raises(ValueError) as info:
        _native.stream_md_chunks(path, "Default", 3, 1, 3, 15)
    assert str(info.value) == f"mode must be one of {MODE_LIST} for MD, got: 'Default'"
    with pytest.raises(ValueError, match="^paragraphs_per_page must be greater than 0$"):
        _native.chunk_md_page_aware(path, 0)
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        _native.chunk_md_sentence(path, 0)


def test_blank_file_and_bytes_routes(write_file):
    assert _native.chunk_md(write_file("blank.md", "  \n\n"))["chunks"] == []
    data = DOC.encode()
    path = write_file("a.md", data)
    assert _native.get_chunks_from_bytes(data, "A.MD", "default", 3, 1, 3, 15)["chunks"] == _native.chunk_md(path)["chunks"]
    assert _native.get_markdown_from_bytes(data, "a.md") == _native.md_to_markdown(path)
    chunks, images = _native.get_chunks_with_images_from_bytes(data, "a.md", "default", 3, 1, 3, 15)
    assert images == [] and chunks == _native.chunk_md(path)["chunks"]
    assert _native.get_markdown_with_images_from_bytes(data, "a.md") == (_native.md_to_markdown(path), [])


@pytest.mark.parametrize("mode", ["default", "section", "semantic", "sentence", "page_aware", "sliding_window"])
def test_delimiters_before_unicode_spaces_are_text(mode):
    # A "*" or "_" before a no-break or wide space opens no emphasis, so a later "_" in a word or
    # "*" closes none and nothing is lost; one before a letter still opens.
    runs = ["a_\u00a0y_z", "_\u00a0y_z", "*\u3000y*z", "x *\u2003 y* z", "_\u202fy__z"]
    doc = "# T\n\n" + "".join("See %s end.\n\n" % run for run in runs) + "An *\u00e9* and _word_.\n"
    got = _native.get_chunks_from_bytes(doc.encode(), "t.md", mode, 50, 1, 3, 15)["chunks"]
    text = " ".join(" ".join(c["content"] for c in got).split())
    for run in runs:
        assert " ".join(("See %s end." % run).split()) in text, (run, text)
    assert "An \u00e9 and word." in text


def test_hostile_markdown_returns():
    nested = ("- " * 2000 + "x\n") * 50 + "*" * 100_000 + "[" * 50_000 + "\n```\nunclosed"
    out = _native.get_chunks_from_bytes(nested.encode(), "x.md", "default", 3, 1, 3, 15)
    assert out["chunks"]


def test_markdown_converted_while_made_is_the_whole_result(write_file):
    # Large enough (over half a megabyte) for the core to run on a thread of its own and hand its
    # chunks over in many batches.
    text = "---\ntitle: t\n---\n" + "".join(
        f"## Part {i}\n\nSome *words* here, and `code`.\n\n- a\n- b\n\n```\nx = {i}\n```\n\nShort.\n\n"
        for i in range(8000))
    path = write_file("big.md", text)
    whole = list(_native.stream_md_chunks(path, "default", 3, 1, 3, 15))  # made before any is handed out
    result = _native.chunk_md(path)
    assert result["native_ms"] >= 0
    assert result["chunks"] == whole
    assert _native.get_chunks_from_bytes(text.encode(), "big.md", "default", 3, 1, 3, 15)["chunks"] == whole
    docs = {id(c["metadata"]["document_metadata"]) for c in result["chunks"]}
    assert len(docs) == 1
    assert _native.chunk_md_sentence(path, 2)["chunks"] == list(
        _native.stream_md_chunks(path, "sentence", 3, 1, 2, 15))


def test_markdown_converted_while_made_fails_as_before(write_file, tmp_path):
    with pytest.raises(OSError):
        _native.chunk_md(str(tmp_path / "missing.md"))
    with pytest.raises(ValueError, match="Expected .md file path"):
        _native.chunk_md(write_file("a.txt", "# x"))
    with pytest.raises(ValueError, match="overlap must be less than window_size"):
        _native.get_chunks_from_bytes(b"# x", "a.md", "sliding_window", 2, 2, 3, 15)
    with pytest.raises(ValueError, match="got: 'nope'"):
        _native.get_chunks_from_bytes(b"# x", "a.md", "nope", 3, 1, 3, 15)

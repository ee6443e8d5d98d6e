"""Plain text through its Python functions: path tests, modes, Markdown, bytes routes."""

import pytest

from py_brevora import _native


def test_path_extension_is_tested_without_regard_to_case(write_file):
    assert _native.chunk_txt(write_file("NOTES.TXT", "hello"))["chunks"][0]["content"] == "hello"
    assert _native.chunk_txt(write_file(".txt", "x"))["chunks"]
    for bad in ["notes.txt.bak", "notes"]:
        with pytest.raises(ValueError) as info:
            _native.chunk_txt(bad)
        assert str(info.value) == f"Expected .txt file path, got: {bad}"


def test_path_failure_wins_over_bad_numbers(tmp_path):
    with pytest.raises(OSError):
        _native.chunk_txt_sentence(str(tmp_path / "missing.txt"), 0)
    with pytest.raises(ValueError, match=r"^Expected \.txt file path, got: x\.md$"):
        _native.chunk_txt_sentence("x.md", 0)


def test_mode_names_are_exact(write_file):
    path = write_file("a.txt", "text")
    with pytest.raises(ValueError, match="^Unknown TXT mode: Default$"):
        _native.stream_txt_chunks(path, "Default", 3, 1, 3, 15)
    with pytest.raises(ValueError, match="^Unknown TXT mode: bogus$"):
        _native.stream_txt_chunks(path, "bogus", 0, 0, 0, 0)


def test_default_mode_structure(write_file):
    path = write_file("a.txt", "# Intro\n\nA paragraph under the intro heading.\n")
    chunks = _native.chunk_txt(path)["chunks"]
    assert [c["content_type"] for c in chunks] == ["heading", "short_disconnected_paragraph"]
    assert chunks[0]["content"] == "Intro"
    assert chunks[0]["metadata"] == {
        "footnotes_captions": [],
        "page_number": None,
        "section_heading": None,
        "document_metadata": {"source_type": "txt"},
    }
    assert list(chunks[0]["metadata"]) == ["footnotes_captions", "page_number", "section_heading", "document_metadata"]
    assert chunks[1]["metadata"]["section_heading"] == "Intro"


@pytest.mark.parametrize("content", [b"", b"   \n\t\n  "])
def test_blank_documents_give_no_chunks(write_file, content):
    assert _native.chunk_txt(write_file("b.txt", content))["chunks"] == []


def test_markdown_is_the_decoded_text(write_file):
    assert _native.txt_to_markdown(write_file("a.txt", b"a\r\nb\rc")) == "a\nb\nc"
    assert _native.txt_to_markdown(write_file("u.txt", b"\xff\xfeh\x00i\x00")) == "hi"
    assert _native.txt_to_markdown(write_file("bad.txt", b"ok \xff\xfe\xfd end")).startswith("ok ")


def test_bytes_routes_match_path_calls(write_file):
    data = b"# Title\n\nBody text of the document.\n\n- one\n- two\n"
    path = write_file("doc.txt", data)
    by_path = _native.chunk_txt(path)["chunks"]
    by_bytes = _native.get_chunks_from_bytes(data, "notes.TXT", "default", 3, 1, 3, 15)
    assert list(by_bytes) == ["chunks", "native_ms"]
    assert by_bytes["chunks"] == by_path
    chunks, images = _native.get_chunks_with_images_from_bytes(data, "a/b.txt/", "default", 3, 1, 3, 15)
    assert chunks == by_path and images == []
    assert _native.get_markdown_from_bytes(data, "x.txt") == data.decode()
    assert _native.get_markdown_with_images_from_bytes(data, "x.txt") == (data.decode(), [])


@pytest.mark.parametrize(
    "filename, chunk_msg, md_msg",
    [
        ("archive.tar.gz", "Unsupported file type '.gz'", "get_markdown does not support '.gz'"),
        ("README", "Unsupported file type '.'", "get_markdown does not support '.'"),
        (".rtf", "Unsupported file type '.'", "get_markdown does not support '.'"),
        ("name.", "Unsupported file type '.'", "get_markdown does not support '.'"),
        ("f.xyz", "Unsupported file type '.xyz'", "get_markdown does not support '.xyz'"),
    ],
)
def test_unknown_extensions(filename, chunk_msg, md_msg):
    for call in (
        lambda: _native.get_chunks_from_bytes(b"x", filename, "default", 3, 1, 3, 15),
        lambda: _native.get_chunks_with_images_from_bytes(b"x", filename, "default", 3, 1, 3, 15),
    ):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == chunk_msg
    for call in (
        lambda: _native.get_markdown_from_bytes(b"x", filename),
        lambda: _native.get_markdown_with_images_from_bytes(b"x", filename),
    ):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == md_msg


def test_bytes_subclass_is_read_in_place():
    class B(bytes):
        pass

    out = _native.get_chunks_from_bytes(B(b"hello there"), "a.txt", "default", 3, 1, 3, 15)
    assert out["chunks"][0]["content"] == "hello there"

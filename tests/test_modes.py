"""Every mode of every text family through the Python functions, streams and bytes routes."""

import pytest

from py_brevora import _native

DOCS = {
    "txt": "INTRODUCTION\n\nThe first paragraph has two sentences. Here is the second one.\n\n"
    "- item one\n- item two\n\nDetails\n=======\n\nMore prose follows here. It keeps going! Does it end?\n",
    "md": "# Introduction\n\nThe first paragraph has two sentences. Here is the second one.\n\n"
    "- item one\n- item two\n\n## Details\n\nMore prose follows here. It keeps going! Does it end?\n",
    "html": "<h1>Introduction</h1><p>The first paragraph has two sentences. Here is the second one.</p>"
    "<ul><li>item one</li><li>item two</li></ul><h2>Details</h2>"
    "<p>More prose follows here. It keeps going! Does it end?</p>",
    "rtf": r"{\rtf1{\stylesheet{\s1 heading 1;}}{\pard\s1 Introduction\par}"
    r"{\pard The first paragraph has two sentences. Here is the second one.\par}"
    r"{\pard More prose follows here. It keeps going! Does it end?\par}}",
}

MODES = [
    ("default", "", ()),
    ("section", "_section", ()),
    ("semantic", "_semantic", ()),
    ("sentence", "_sentence", (2,)),
    ("page_aware", "_page_aware", (2,)),
    ("sliding_window", "_sliding_window", (2, 1)),
]


def mode_args(mode, extra):
    window, overlap, sentences, paragraphs = 3, 1, 3, 15
    if mode == "sentence":
        sentences = extra[0]
    elif mode == "page_aware":
        paragraphs = extra[0]
    elif mode == "sliding_window":
        window, overlap = extra
    return window, overlap, sentences, paragraphs


@pytest.mark.parametrize("fmt", sorted(DOCS))
@pytest.mark.parametrize("mode, suffix, extra", MODES)
def test_function_stream_and_bytes_agree(write_file, fmt, mode, suffix, extra):
    data = DOCS[fmt].encode()
    path = write_file(f"doc.{fmt}", data)
    chunks = getattr(_native, f"chunk_{fmt}{suffix}")(path, *extra)["chunks"]
    assert chunks, (fmt, mode)
    for c in chunks:
        assert list(c) == ["content", "content_type", "metadata"]
        assert c["metadata"]["document_metadata"]["source_type"] == fmt
    args = mode_args(mode, extra)
    assert list(getattr(_native, f"stream_{fmt}_chunks")(path, mode, *args)) == chunks
    assert _native.get_chunks_from_bytes(data, f"doc.{fmt}", mode, *args)["chunks"] == chunks
    if mode != "default":
        expected_type = {"section": "section", "semantic": "semantic", "sentence": "sentence",
                         "page_aware": "page_aware", "sliding_window": "sliding_window"}[mode]
        assert expected_type in {c["content_type"] for c in chunks}


@pytest.mark.parametrize("fmt", sorted(DOCS))
def test_window_metadata_and_indexes(write_file, fmt):
    path = write_file(f"doc.{fmt}", DOCS[fmt])
    chunks = getattr(_native, f"chunk_{fmt}_sliding_window")(path, 2, 1)["chunks"]
    windows = [c for c in chunks if c["content_type"] == "sliding_window"]
    assert [w["metadata"]["window_index"] for w in windows] == list(range(len(windows)))
    for w in windows:
        assert w["metadata"]["window_size"] == 2 and w["metadata"]["overlap"] == 1


@pytest.mark.parametrize("fmt", sorted(DOCS))
@pytest.mark.parametrize(
    "suffix, args, message",
    [
        ("_sentence", (0,), "sentences_per_chunk must be greater than 0"),
        ("_page_aware", (0,), "paragraphs_per_page must be greater than 0"),
        ("_sliding_window", (0, 0), "window_size must be greater than 0"),
        ("_sliding_window", (3, 3), "overlap must be less than window_size"),
    ],
)
def test_mode_argument_errors(write_file, fmt, suffix, args, message):
    path = write_file(f"doc.{fmt}", DOCS[fmt])
    with pytest.raises(ValueError) as info:
        getattr(_native, f"chunk_{fmt}{suffix}")(path, *args)
    assert str(info.value) == message


@pytest.mark.parametrize("fmt", sorted(DOCS))
def test_huge_sizes_do_not_overflow(write_file, fmt):
    path = write_file(f"doc.{fmt}", DOCS[fmt])
    big = 2**64 - 1
    assert getattr(_native, f"chunk_{fmt}_sentence")(path, big)["chunks"]
    assert getattr(_native, f"chunk_{fmt}_page_aware")(path, big)["chunks"]
    assert getattr(_native, f"chunk_{fmt}_sliding_window")(path, big, big - 1)["chunks"]


# A document of each format that gives no chunks in the default mode, and the refusal of its family.
EMPTY_DOCUMENTS = [
    ("a.txt", b"", "Unknown TXT mode: bogus"),
    ("a.md", b"", "mode must be one of"),
    ("a.html", b"", "Unknown HTML mode: bogus"),
    ("a.rtf", rb"{\rtf1 }", "Unknown MD mode: bogus"),
    ("a.json", b"[]", "Unknown MD mode: bogus"),
    ("a.jsonl", b"", "Unknown MD mode: bogus"),
    ("a.ipynb", b'{"cells": [], "metadata": {}, "nbformat": 4, "nbformat_minor": 5}', "Unknown MD mode: bogus"),
    ("a.eml", b"X-Nothing: 1\n\n", "Unknown MD mode: bogus"),
]


@pytest.mark.parametrize("name, data, refusal", EMPTY_DOCUMENTS)
def test_an_empty_document_refuses_what_any_other_does(name, data, refusal):
    assert _native.get_chunks_from_bytes(data, name, "default", 3, 1, 3, 15)["chunks"] == []
    for mode, sizes, message in [
        ("bogus", (0, 0, 0, 0), refusal),
        ("sliding_window", (0, 0, 3, 15), "window_size must be greater than 0"),
        ("sentence", (3, 1, 0, 15), "sentences_per_chunk must be greater than 0"),
    ]:
        for call in (_native.get_chunks_from_bytes, _native.get_chunks_with_images_from_bytes):
            with pytest.raises(ValueError, match="^" + message):
                call(data, name, mode, *sizes)

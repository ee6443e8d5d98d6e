"""Plain text's records reuse the metadata storage of chunks an earlier call handed back: a call
gives the same chunks whatever ran before it on the thread, and each chunk's values are its own."""

import pytest

from py_brevora import _native

# Sections under short and long headings, prose before the first, and a heading-less code block.
DOC = "\n\n".join(
    ["Opening words before any heading, long enough to stand on their own as a paragraph."]
    + [
        f"{title}\n{'=' * len(title)}\n\nBody of {title}, a sentence or two.\n\n- one\n- two"
        for title in ["Intro", "A heading well past fifteen bytes", "Ünïcödé títle", "X" * 300]
    ]
    + ["$ git bisect start\n$ git bisect bad"]
)
OTHER = "\n\n".join(f"SECTION {i}\n\nOther text {i}." for i in range(300))


@pytest.mark.parametrize(
    "before",
    [
        lambda path, other: _native.chunk_txt(other),  # kept plain-text metadata, other headings
        lambda path, other: _native.chunk_txt_page_aware(other, 2),  # same format, other keys
        lambda path, other: _native.get_chunks_from_bytes(b"# T\n\ntext\n\n## U\n\nmore", "x.md", "default", 3, 1, 3, 15),
        lambda path, other: [_native.chunk_txt(path) for _ in range(3)],
    ],
)
def test_same_chunks_whatever_ran_before(write_file, before):
    path = write_file("doc.txt", DOC)
    other = write_file("other.txt", OTHER)
    first = _native.chunk_txt(path)["chunks"]
    before(path, other)
    again = _native.chunk_txt(path)["chunks"]
    assert again == first
    headings = [c["metadata"]["section_heading"] for c in again]
    assert headings[0] is None and "X" * 300 in headings and "A heading well past fifteen bytes" in headings
    # Every chunk's list is its own: changing one changes no other, in this call or the next.
    again[0]["metadata"]["footnotes_captions"].append("mine")
    assert all(c["metadata"]["footnotes_captions"] == [] for c in again[1:])
    assert _native.chunk_txt(path)["chunks"] == first

"""HTML through its Python functions and the bytes routes."""

import os

import pytest

from py_brevora import _native

PNG = b"\x89PNG\r\n\x1a\n"  # base64 "iVBORw0KGgo="
PAGE = (
    "<html><head><title>T</title></head><body><h1>Caf&eacute;</h1>"
    "<p>caf&eacute; &Uuml;ber &ccedil;a &AMP; &foo;</p>"
    '<img src="data:image/png;base64,iVBORw0KGgo=" alt="logo"></body></html>'
)


def test_named_references_resolve_with_the_full_table(write_file):
    path = write_file("a.html", PAGE)
    md = _native.html_to_markdown(path)
    assert "café Über ça & \\&foo;" in md  # an unknown reference stays text, escaped
    chunks = _native.chunk_html(path)["chunks"]
    assert any(c["content"] == "café Über ça & &foo;" for c in chunks)


def test_structural_alias_and_function_set(write_file):
    path = write_file("a.html", PAGE)
    assert _native.chunk_html_structural(path)["chunks"] == _native.chunk_html(path)["chunks"]
    assert "alias" in _native.chunk_html_structural.__doc__ or "another name" in _native.chunk_html_structural.__doc__
    names = _native.__all__
    start = names.index("chunk_html")
    assert names[start : start + 11] == [
        "chunk_html",
        "chunk_html_section",
        "chunk_html_semantic",
        "chunk_html_sentence",
        "chunk_html_page_aware",
        "chunk_html_sliding_window",
        "html_to_markdown",
        "stream_html_chunks",
        "chunk_html_with_images",
        "html_to_markdown_with_images",
        "chunk_html_structural",
    ]


def test_picture_variants(write_file):
    path = write_file("a.htm", PAGE)
    chunks, images = _native.chunk_html_with_images(path, "default", 3, 1, 3, 15)
    assert images == [(images[0][0], PNG)] and images[0][0].endswith(".png")
    assert chunks[0]["content_type"] == "image" and chunks[0]["content"] == images[0][0]
    md, images2 = _native.html_to_markdown_with_images(path)
    assert images2 == images and md.endswith(f"![]({images[0][0]})")
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        _native.chunk_html_with_images(path, "sentence", 3, 1, 0, 15)
    with pytest.raises(TypeError):
        _native.chunk_html_with_images(path)
    plain = write_file("p.html", "<p>no pictures</p>")
    assert _native.html_to_markdown_with_images(plain)[1] == []


def test_local_pictures_only_for_paths(tmp_path):
    (tmp_path / "pics").mkdir()
    (tmp_path / "pics" / "a.PNG").write_bytes(PNG + b"local")
    (tmp_path / "dir.png").mkdir()
    page = '<p>x</p><img src="pics/a.PNG"><img src="dir.png">'
    path = tmp_path / "page.html"
    path.write_text(page)
    _, images = _native.html_to_markdown_with_images(str(path))
    assert [data for _, data in images] == [PNG + b"local"]
    # Bytes carry no directory of their own: nothing is read from the disk.
    cwd = os.getcwd()
    try:
        os.chdir(tmp_path)
        _, images = _native.get_markdown_with_images_from_bytes(page.encode(), "page.html")
    finally:
        os.chdir(cwd)
    assert images == []


def test_bytes_routes(write_file):
    data = PAGE.encode()
    path = write_file("a.html", data)
    assert _native.get_chunks_from_bytes(data, "X.HTM", "default", 3, 1, 3, 15)["chunks"] == _native.chunk_html(path)["chunks"]
    assert _native.get_markdown_from_bytes(data, "x.html") == _native.html_to_markdown(path)
    chunks, images = _native.get_chunks_with_images_from_bytes(data, "x.html", "default", 3, 1, 3, 15)
    assert chunks[0]["content_type"] == "image" and images[0][1] == PNG


def test_path_errors(tmp_path):
    with pytest.raises(ValueError, match=r"^Expected \.html or \.htm file path, got: a\.txt$"):
        _native.chunk_html("a.txt")
    with pytest.raises(OSError):
        _native.chunk_html(str(tmp_path / "missing.html"))


def test_deeply_nested_tables_return():
    data = ("<table><tr><td>" * 20_000 + "deep" + "</td></tr></table>" * 20_000).encode()
    out = _native.get_markdown_from_bytes(data, "n.html")
    assert "deep" in out


WRAPPED_MD = """# A heading that is long enough for pandoc to wrap it over two lines of its HTML source output

1. The first numbered item is long enough that pandoc wraps its text onto a second line of source.
2. The second item is short.
3. The third numbered item is also long enough that pandoc wraps its text onto another source line.

- A bulleted item with a paragraph of its own that runs long enough to be wrapped by pandoc\u2019s writer. \
A second paragraph in the same item, which stays part of it.
- Short bullet
- A nested item whose text is long enough to be wrapped by the writer onto the next line too.

### Third level heading with code and a link wrapped

Body paragraph after the heading."""


def test_source_line_breaks_in_items_and_headings_are_white_space():
    # pandoc's HTML writer wraps long items and headings over several source lines.
    path = os.path.join(os.path.dirname(__file__), "fixtures", "html", "wrapped_pandoc.html")
    assert _native.html_to_markdown(path) == WRAPPED_MD
    chunks = _native.chunk_html(path)["chunks"]
    headings = [c["metadata"].get("section_heading") for c in chunks]
    assert "Third level heading with code and a link wrapped" in headings


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<ul><li> first line\nsecond line</li></ul>", "- first line second line"),
        ("<ol><li><p>a\nb</p></li><li>c</li></ol>", "1. a b\n2. c"),
        ("<ul><li>a<br>b</li></ul>", "- a b"),
        ("<ul><li>outer\n<ul><li>inner\nitem</li></ul></li></ul>", "- outer\n- inner item"),
        ("<h3>Two\n  lines<br>and a break</h3><p>body</p>", "### Two lines and a break\n\nbody"),
        # A paragraph keeps its source lines: Markdown joins them into one paragraph anyway.
        ("<p>Hello\nworld</p>", "Hello\nworld"),
    ],
)
def test_item_and_heading_stay_one_line(write_file, html, expected):
    assert _native.html_to_markdown(write_file("a.html", html)) == expected

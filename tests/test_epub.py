"""EPUB books: chapters chunked one by one, metadata, Markdown, pictures, and hostile books."""

import os

import pytest

from support import epub_builder as b
from py_brevora import _native

DATA = os.path.join(os.path.dirname(__file__), "fixtures", "epub")
MODES = ["default", "structural", "section", "semantic", "sentence", "page_aware", "sliding_window"]


def chunks_of(data, mode="default"):
    return _native.get_chunks_from_bytes(data, "book.epub", mode, 3, 1, 3, 15)["chunks"]


def text_chunks(chunks):
    return [c for c in chunks if c["content_type"] != "image"]


@pytest.fixture
def pandoc3():
    return os.path.join(DATA, "pandoc3.epub")


# ---------------------------------------------------------------- pandoc books


@pytest.mark.parametrize("name", ["pandoc3.epub", "pandoc2.epub"])
def test_pandoc_books_chunk_in_every_mode_with_book_metadata(name):
    path = os.path.join(DATA, name)
    for mode in MODES:
        chunks = _native.stream_epub_chunks(path, mode, 3, 1, 3, 15)
        chunks = list(chunks)
        assert chunks, mode
        first = chunks[0]["metadata"]
        keys = list(first)
        assert keys[-3:] == ["spine_index", "href", "is_navigation"]
        meta = first["document_metadata"]
        assert list(meta) == [
            "source_type", "title", "language", "creator", "identifier", "epub_version", "spine_count",
            "skipped_spine_items", "creators", "identifiers", "publishers", "contributors", "subjects",
            "languages", "toc",
        ]
        assert meta["source_type"] == "epub"
        assert meta["title"] == "A Small Test Book"
        assert meta["creator"] == "Jane Writer"
        assert meta["language"] == "en"
        assert meta["epub_version"] == ("3.0" if name == "pandoc3.epub" else "2.0")
        titles = [e["title"] for e in meta["toc"]]
        assert "First Chapter" in titles and "Second Chapter" in titles
        assert all(list(e) == ["title", "href"] for e in meta["toc"])
        indexes = [c["metadata"]["spine_index"] for c in chunks]
        assert indexes == sorted(indexes)
        assert all(c["metadata"]["href"].startswith("EPUB/") for c in chunks)
        assert all(c["metadata"]["document_metadata"] == meta for c in chunks)
    body = " ".join(c["content"] for c in _native.chunk_epub(path)["chunks"])
    assert "red square" in body and "Apple" in body and "footnote about the square" in body


def test_pandoc_book_markdown_and_pictures(pandoc3):
    md = _native.epub_to_markdown(pandoc3)
    assert md.startswith("# A Small Test Book\n\n---\n\n")
    assert "First Chapter" in md and "| Apple" in md
    md2, pictures = _native.epub_to_markdown_with_images(pandoc3)
    assert md2 == md
    assert [n for n, _ in pictures] == ["file0.png"]
    assert pictures[0][1].startswith(b"\x89PNG")
    chunks, pics = _native.chunk_epub_with_images(pandoc3, "default", 0, 3, 1, 3, 15, 0)
    assert pics == pictures
    assert chunks[0] == {
        "content": "file0.png",
        "content_type": "image",
        "metadata": {"image_name": "file0.png", "href": "EPUB/media/file0.png"},
    }
    assert all(c["content_type"] != "image" for c in chunks[1:])
    again, _ = _native.chunk_epub_with_images(pandoc3, "default", 100, 3, 1, 3, 15, 12345)
    assert again == chunks


def test_path_bytes_and_stream_agree(pandoc3):
    data = open(pandoc3, "rb").read()
    by_path = _native.chunk_epub_sentence(pandoc3, 2)["chunks"]
    assert _native.get_chunks_from_bytes(data, "x.EPUB", "sentence", 3, 1, 2, 15)["chunks"] == by_path
    assert list(_native.stream_epub_chunks(pandoc3, "sentence", 3, 1, 2, 15)) == by_path
    assert _native.get_markdown_from_bytes(data, "x.epub") == _native.epub_to_markdown(pandoc3)
    assert _native.get_markdown_with_images_from_bytes(data, "x.epub") == _native.epub_to_markdown_with_images(
        pandoc3
    )
    assert _native.get_chunks_with_images_from_bytes(data, "x.epub", "default", 3, 1, 3, 15) == (
        _native.chunk_epub_with_images(pandoc3, "default", 1, 3, 1, 3, 15, 1)
    )


NESTED_TOC = [
    {"title": "Part One", "href": "chap1.xhtml"},
    {"title": "Opening", "href": "chap1.xhtml"},
    {"title": "Inner", "href": "chap2.xhtml"},
    {"title": "Aside", "href": "chap2.xhtml"},
    {"title": "Closing", "href": "chap3b.xhtml"},
]


@pytest.mark.parametrize("name, spine", [("ebooklib.epub", ["nav", "chap1", "chap2", "chap3b"]),
                                         ("ebooklib_ncx.epub", ["chap1", "chap2", "chap3b"])])
def test_ebooklib_books(name, spine):
    # Nested sections (nav lists or NCX navPoints, parents first), a linear="no" chapter that is still
    # read, a dangling itemref listed as skipped, creators differing only in case, and an id given to
    # two items naming the later one.
    chunks = _native.chunk_epub(os.path.join(DATA, name))["chunks"]
    meta = chunks[0]["metadata"]["document_metadata"]
    assert meta["toc"] == NESTED_TOC
    assert meta["skipped_spine_items"] == ["ghost (no manifest item)"]
    assert meta["spine_count"] == len(spine)
    assert (meta["creator"], meta["creators"]) == ("Ann Lee", ["Ann Lee", "ann lee"])
    hrefs = []
    for c in chunks:
        if not hrefs or hrefs[-1] != c["metadata"]["href"]:
            hrefs.append(c["metadata"]["href"])
    assert hrefs == ["EPUB/%s.xhtml" % s for s in spine]
    assert sorted({c["metadata"]["spine_index"] for c in chunks}) == list(range(len(spine)))
    body = " ".join(c["content"] for c in chunks)
    assert "read only on request" in body and "closing words" in body and "loses its id" not in body
    md = _native.epub_to_markdown(os.path.join(DATA, name))
    assert md.startswith("# Nested Sections\n\n---\n\n") and md.endswith("# Closing\n\nThe closing words of the book.")


def test_ebooklib_cover_picture_marked_nav_is_the_nav():
    # The picture item whose properties are "cover-image nav" is the nav: the NCX beside it is not
    # read, and the picture gives no entries.
    path = os.path.join(DATA, "ebooklib_covernav.epub")
    chunks = _native.chunk_epub(path)["chunks"]
    assert chunks[0]["metadata"]["document_metadata"]["toc"] == []
    assert [c["content"] for c in chunks] == ["Only", "The only chapter."]
    _, pictures = _native.epub_to_markdown_with_images(path)
    assert [n for n, _ in pictures] == ["cover.png"] and pictures[0][1].startswith(b"\x89PNG")


def test_functions_registered_in_order():
    names = list(_native.__all__)
    start = names.index("chunk_epub")
    assert names[start : start + 10] == [
        "chunk_epub", "chunk_epub_section", "chunk_epub_semantic", "chunk_epub_sentence",
        "chunk_epub_page_aware", "chunk_epub_sliding_window", "epub_to_markdown", "stream_epub_chunks",
        "chunk_epub_with_images", "epub_to_markdown_with_images",
    ]
    assert names.index("stream_json_chunks") < start < names.index("chunk_rtf")
    assert _native.chunk_epub_with_images.__text_signature__ == (
        "(file_path, mode, rows_per_chunk, window_size, overlap, sentences_per_chunk, paragraphs_per_page,"
        " max_chunk_chars)"
    )


# ---------------------------------------------------------------- metadata and structure


def test_metadata_values_and_lists():
    meta = (
        "<dc:title>  </dc:title><dc:title>Tom &amp; Jerry</dc:title><dc:title>Later</dc:title>"
        "<dc:creator>Smith</dc:creator><dc:creator>smith</dc:creator><dc:creator>Smith</dc:creator>"
        "<dc:subject>Don&#8217;t</dc:subject><dc:publisher>P</dc:publisher><dc:contributor>C</dc:contributor>"
        "<dc:identifier>id-1</dc:identifier><dc:language>fr</dc:language><dc:language>en</dc:language>"
    )
    doc = chunks_of(b.book(metadata=meta))[0]["metadata"]["document_metadata"]
    assert doc["title"] == "Tom & Jerry"
    assert doc["creators"] == ["Smith", "smith"]
    assert doc["creator"] == "Smith"
    assert doc["subjects"] == ["Don\u2019t"]
    assert (doc["publishers"], doc["contributors"], doc["identifiers"]) == (["P"], ["C"], ["id-1"])
    assert (doc["language"], doc["languages"]) == ("fr", ["fr", "en"])
    assert doc["spine_count"] == 2
    assert doc["toc"] == [{"title": "One", "href": "ch1.xhtml"}, {"title": "Two", "href": "ch2.xhtml"}]


def test_untitled_book_has_null_title_and_no_title_line():
    data = b.book(metadata="")
    assert chunks_of(data)[0]["metadata"]["document_metadata"]["title"] is None
    md = _native.get_markdown_from_bytes(data, "b.epub")
    assert md.startswith("One") or md.startswith("# One")
    assert "Sample Book" not in md


def test_spine_index_skips_and_navigation():
    opf = b.opf(
        [("nav", "nav.xhtml", "application/xhtml+xml", "nav"), ("c1", "ch1.xhtml", "application/xhtml+xml"),
         ("c2", "ch2.xhtml", "application/xhtml+xml")],
        ["nav", "ghost", "c1", '<itemref idref="c2" linear="no"/>'],
    )
    data = b.book(opf_text=opf, chapters=[("ch1.xhtml", b.chapter("<p>Alpha text.</p>")),
                                          ("ch2.xhtml", b.chapter(""))])
    chunks = chunks_of(data)
    meta = chunks[0]["metadata"]["document_metadata"]
    assert meta["skipped_spine_items"] == ["ghost (no manifest item)"]
    assert meta["spine_count"] == 3
    # The nav is chunked as a chapter; the empty chapter keeps its index 2 and gives nothing.
    pairs = [(c["metadata"]["spine_index"], c["metadata"]["is_navigation"]) for c in chunks]
    assert pairs[0] == (0, True) and pairs[-1] == (1, False)
    assert sorted(set(pairs)) == [(0, True), (1, False)]
    assert chunks[-1]["metadata"]["href"] == "OEBPS/ch1.xhtml"


def test_repeated_pictures_keep_their_file_names():
    data = b.book(images=[("a.png", b.png(seed=1)), ("img/a.png", b.png(seed=2))])
    chunks, pictures = _native.get_chunks_with_images_from_bytes(data, "b.epub", "default", 3, 1, 3, 15)
    assert [n for n, _ in pictures] == ["a.png", "a.png"]
    assert pictures[0][1] != pictures[1][1]
    assert [c["metadata"]["href"] for c in chunks[:2]] == ["OEBPS/a.png", "OEBPS/img/a.png"]
    # The plain forms read no pictures.
    assert all(c["content_type"] != "image" for c in chunks_of(data))


def test_ncx_parent_entry_comes_before_its_children():
    ncx = (
        "<ncx><navMap><navPoint><navLabel><text>Part &amp; One</text></navLabel><content src='p1.xhtml'/>"
        "<navPoint><navLabel><text>Child</text></navLabel><content src='c1.xhtml'/></navPoint>"
        "<navPoint><navLabel><text>Child 2</text></navLabel><content src='c2.xhtml'/></navPoint></navPoint>"
        "<navPoint><navLabel><text>  </text></navLabel><content src='x.xhtml'/></navPoint>"
        "</navMap></ncx>"
    )
    opf = b.opf([("ncx", "toc.ncx", "application/x-dtbncx+xml"), ("c1", "ch1.xhtml", "application/xhtml+xml")],
                ["c1"])
    data = b.book(nav=None, opf_text=opf, extra=[("OEBPS/toc.ncx", ncx)])
    toc = chunks_of(data)[0]["metadata"]["document_metadata"]["toc"]
    assert toc == [
        {"title": "Part & One", "href": "p1.xhtml"},
        {"title": "Child", "href": "c1.xhtml"},
        {"title": "Child 2", "href": "c2.xhtml"},
    ]


def test_nav_choice_and_broken_nav():
    # The "cover-image nav" item is the nav; unreadable, it leaves the toc empty even with an NCX.
    opf = b.opf(
        [("n", "missing.xhtml", "application/xhtml+xml", "cover-image nav"),
         ("ncx", "toc.ncx", "application/x-dtbncx+xml"), ("c1", "ch1.xhtml", "application/xhtml+xml")],
        ["c1"],
    )
    ncx = "<ncx><navPoint><text>A</text><content src='ch1.xhtml'/></navPoint></ncx>"
    data = b.book(nav=None, opf_text=opf, extra=[("OEBPS/toc.ncx", ncx)])
    assert chunks_of(data)[0]["metadata"]["document_metadata"]["toc"] == []
    broken = '<html><body><a href="a.xhtml">A</a><a href="b.xhtml"> </a><a>no href</a><p>x</b><a href="c">C</a>'
    doc = chunks_of(b.book(nav=broken))[0]["metadata"]["document_metadata"]
    assert doc["toc"] == [{"title": "A", "href": "a.xhtml"}]


@pytest.mark.parametrize(
    "opf_path, href, entry",
    [
        ("content.opf", "ch1.xhtml", "ch1.xhtml"),
        ("OEBPS/content.opf", "../Text/a%20b.xhtml#f", "Text/a b.xhtml"),
        ("OEBPS/content.opf", "/x.xhtml", "OEBPS/x.xhtml"),
        ("OEBPS/content.opf", "../../etc/passwd", "etc/passwd"),
    ],
)
def test_hrefs_resolve_inside_the_archive(opf_path, href, entry):
    opf = b.opf([("c1", href, "application/xhtml+xml")], ["c1"])
    data = b.book(opf_path=opf_path, opf_text=opf, nav=None, chapters=[],
                  extra=[(entry, b.chapter("<p>Found it.</p>"))])
    chunks = chunks_of(data)
    assert chunks[0]["content"] == "Found it."
    assert chunks[0]["metadata"]["href"] == entry


def test_url_href_is_a_missing_entry():
    opf = b.opf([("c1", "https://x/a.html", "application/xhtml+xml"), ("c2", "ch1.xhtml", "application/xhtml+xml")],
                ["c1", "c2"])
    doc = chunks_of(b.book(opf_text=opf, nav=None))[0]["metadata"]["document_metadata"]
    assert doc["skipped_spine_items"] == ["OEBPS/https:/x/a.html"]


# ---------------------------------------------------------------- encodings


@pytest.mark.parametrize(
    "raw, expect",
    [
        ('<html><head><meta charset="windows-1252"/></head><body><p>caf\xe9 na\xefve</p></body></html>'
         .encode("latin-1"), "café naïve"),
        ("\ufeff<html><body><p>caf\u00e9 UTF-16</p></body></html>".encode("utf-16-le"), "café UTF-16"),
        ('<?xml version="1.0" encoding="Shift_JIS"?><html><body><p>日本語の文章です。これは章の本文です。</p>'
         "</body></html>".encode("shift_jis"), "日本語の文章です。これは章の本文です。"),
        # Invalid UTF-8: whatever the HTML reader makes of it, both outputs agree.
        (b"<html><body><p>bad \xff byte</p></body></html>", None),
    ],
)
def test_chapter_encodings_decode_alike_in_chunks_and_markdown(raw, expect):
    data = b.book(nav=None, chapters=[("ch1.xhtml", raw)], metadata="")
    chunks = chunks_of(data)
    if expect is not None:
        assert chunks[0]["content"] == expect
    assert _native.get_markdown_from_bytes(data, "b.epub") == chunks[0]["content"]
    assert "\0" not in chunks[0]["content"]


# ---------------------------------------------------------------- errors


BIG = b.chapter("<p>" + "x" * 4000 + "</p>")


@pytest.mark.parametrize(
    "data, message",
    [
        (b"", "Not a valid EPUB (zip) file: "),
        (b"random bytes, not an archive", "Not a valid EPUB (zip) file: "),
        (b.book()[:200], "Not a valid EPUB (zip) file: "),
        (b.book(container=False), "Not an EPUB: missing META-INF/container.xml"),
        (b.book(container="<container>&</container>"), "Bad container.xml: "),
        (b.book(container="<a>" * 10001), "Bad container.xml: "),
        (b.book(container="<container><rootfile/></container>"), "Not an EPUB: no rootfile in container.xml"),
        (b.book(container=b.CONTAINER.format(path="OEBPS/my%20book.opf"), opf_path="OEBPS/other.opf"),
         "EPUB OPF not found at OEBPS/my book.opf"),
        (b.book(opf_text="<package><manifest></package>"), "Bad OPF XML: "),
        (b.book(opf_text="<package>" + "<x>" * 10001), "Bad OPF XML: "),
        (b.book(opf_text=b.opf([], ["a", "b"])), "EPUB has no readable spine content"),
        (b.book(nav=None, chapters=[("ch1.xhtml", "<p>x</p>")], chapter_opts={"ch1.xhtml": {"flip_crc": True}}),
         "EPUB has no readable spine content"),
        (b.book(nav=None, chapters=[("ch1.xhtml", "<p>x</p>")], chapter_opts={"ch1.xhtml": {"encrypted": True}}),
         "EPUB has no readable spine content"),
        (b.book(nav=None, chapters=[("ch1.xhtml", "<p>x</p>")],
                extra=[("META-INF/encryption.xml",
                        '<encryption><EncryptedData><CipherData><CipherReference URI="OEBPS/ch1.xhtml"/>'
                        "</CipherData></EncryptedData></encryption>")]),
         "EPUB has no readable spine content"),
        (lambda: b.book(nav=None, chapters=[("ch1.xhtml", 1100 << 20)]), "decompression budget of "),
    ],
    ids=[
        "empty", "random", "truncated", "no-container", "bare-amp", "deep-container", "no-rootfile",
        "missing-opf", "malformed-opf", "deep-opf", "dangling", "crc", "zip-encrypted", "drm", "bomb",
    ],
)
def test_broken_books_fail_with_their_message(data, message):
    if callable(data):  # big ones are built only when their row runs
        data = data()
    with pytest.raises(RuntimeError) as err:
        chunks_of(data)
    assert str(err.value).startswith(message)
    if message.endswith(": ") and "zip" not in message:
        assert len(str(err.value)) > len(message)


def test_a_file_the_spine_names_again_is_read_once():
    # SiSU books list one manifest item per section, "file.xhtml#o8", all spined: each file's text
    # comes once, where the spine first names it. An idref listed 300,000 times is one chapter too.
    x = "application/xhtml+xml"
    manifest = [("c1", "ch1.xhtml", x), ("c1a", "ch1.xhtml#o8", x), ("c1b", "ch1.xhtml#o12", x),
                ("c2a", "ch2.xhtml#o3", x), ("c2", "ch2.xhtml", x)]
    data = b.book(opf_text=b.opf(manifest, ["c1", "c1a", "c2a", "c1b", "c2", "c1a"]))
    chunks = chunks_of(data)
    assert [(c["metadata"]["spine_index"], c["metadata"]["href"]) for c in chunks if c["content"].startswith("The")] == [
        (0, "OEBPS/ch1.xhtml"), (1, "OEBPS/ch2.xhtml")]
    assert chunks[0]["metadata"]["document_metadata"]["spine_count"] == 2
    md = _native.get_markdown_from_bytes(data, "book.epub")
    assert md.count("The first chapter has some text.") == md.count("The second chapter follows it.") == 1
    repeated = b.book(nav=None, chapters=[("ch1.xhtml", BIG)],
                      opf_text=b.opf([("c1", "ch1.xhtml", x)], ["c1"] * 300000))
    chunks = chunks_of(repeated)
    assert {c["metadata"]["spine_index"] for c in chunks} == {0}
    assert sum(c["content"].count("x") for c in chunks) == 4000


def test_one_broken_chapter_is_listed_and_skipped():
    data = b.book(chapter_opts={"ch1.xhtml": {"flip_crc": True}})
    chunks = chunks_of(data)
    assert chunks[0]["metadata"]["document_metadata"]["skipped_spine_items"] == ["OEBPS/ch1.xhtml"]
    assert "second chapter" in " ".join(c["content"] for c in chunks)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda p: _native.chunk_epub(p + ".zip"), ValueError, "Expected .epub file path, got: "),
        (lambda p: _native.stream_epub_chunks(p, "Default", 3, 1, 3, 15), ValueError,
         "mode must be one of [\"default\", \"structural\", \"section\", \"semantic\", \"sentence\", "
         "\"page_aware\", \"sliding_window\"] for EPUB, got: 'Default'"),
        (lambda p: _native.chunk_epub_sentence("/nonexistent/x.epub", 0), ValueError,
         "sentences_per_chunk must be greater than 0"),
        (lambda p: _native.chunk_epub_page_aware(p, 0), ValueError, "paragraphs_per_page must be greater than 0"),
        (lambda p: _native.chunk_epub_sliding_window(p, 3, 3), ValueError, "overlap must be less than window_size"),
        (lambda p: _native.chunk_epub("/nonexistent/x.epub"), OSError, ""),
        (lambda p: _native.epub_to_markdown("/nonexistent/x.Epub"), OSError, ""),
        (lambda p: _native.chunk_epub_with_images(p, "default", -1, 3, 1, 3, 15, 0), OverflowError, ""),
        (lambda p: _native.chunk_epub_with_images(p, "default", 0, 3, 1, 3, 15, "9"), TypeError, "max_chunk_chars"),
        (lambda p: _native.chunk_epub(p, 1), TypeError, ""),
    ],
)
def test_python_errors(pandoc3, call, exc, message):
    with pytest.raises(exc) as err:
        call(pandoc3)
    assert message in str(err.value)


def test_stream_fails_at_the_call(write_file):
    path = write_file("broken.epub", b"not a zip")
    with pytest.raises(RuntimeError, match="Not a valid EPUB"):
        _native.stream_epub_chunks(path, "default", 3, 1, 3, 15)


def test_bytes_form_checks_the_mode_before_the_book():
    with pytest.raises(ValueError, match="for EPUB, got: 'bogus'"):
        _native.get_chunks_from_bytes(b"", "b.epub", "bogus", 3, 1, 3, 15)


def test_duplicate_manifest_ids_and_hrefs_give_one_picture_each():
    # An id listed twice hands on its later item twice; two ids on one href give two pictures.
    manifest = [
        ("c1", "ch1.xhtml", "application/xhtml+xml"),
        ("p", "a.png", "image/png"),
        ("p", "b.png", "image/png"),
        ("q", "b.png", "image/png"),
    ]
    data = b.book(nav=None, opf_text=b.opf(manifest, ["c1"]),
                  extra=[("OEBPS/a.png", b.png(seed=1)), ("OEBPS/b.png", b.png(seed=2))])
    _, pictures = _native.get_markdown_with_images_from_bytes(data, "b.epub")
    assert [n for n, _ in pictures] == ["b.png", "b.png", "b.png"]
    assert len({p for _, p in pictures}) == 1


@pytest.mark.parametrize("doctype", [
    '<!DOCTYPE html [\n<!ENTITY nbsp "&#160;">\n<!ENTITY copy "&#169;">\n]>',
    '<!-- made by hand -->\n<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "xhtml11.dtd" '
    '[ <!ENTITY odd "a]>b"> <!-- a ] here --> ]>',
    "<!doctype html [<!ATTLIST p class CDATA #IMPLIED>]>",
])
def test_a_document_type_with_an_internal_subset_leaves_no_trace(doctype):
    page = b.chapter("<h1>Title</h1><p>Plain words.</p>", "T")
    page = page.replace("<html", doctype + "\n<html", 1)
    data = b.book(chapters=[("ch1.xhtml", page), ("ch2.xhtml", page)])
    markdown = _native.get_markdown_from_bytes(data, "x.epub")
    assert "Plain words." in markdown
    assert "]" not in markdown and "ENTITY" not in markdown and "ATTLIST" not in markdown
    for c in chunks_of(data):
        assert "]" not in c["content"], c["content"]


# ---------------------------------------------------------------- pages drawn in SVG, picture pages

SVG_NS = 'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"'


@pytest.mark.parametrize("svg, paragraphs", [
    # A fixed-layout page: one <text> per line, the picture behind it silent.
    ('<svg %s viewBox="0 0 600 800"><image xlink:href="p1.jpg"/><title>Page 1</title>'
     '<text x="10" y="20">Once upon a time</text><text x="10" y="40">there was a fox.</text></svg>' % SVG_NS,
     ["Once upon a time", "there was a fox."]),
    # Lines placed by their own tspans are set apart; runs of one line (no position) are not.
    ('<svg %s><text><tspan x="0" y="0">First line</tspan><tspan x="0" y="20">second line</tspan></text>'
     '<text>Bo<tspan font-weight="bold">ld</tspan><tspan dx="2">er</tspan></text></svg>' % SVG_NS,
     ["First line second line", "Bolder"]),
    # A prefixed element, markup escapes, CDATA and a textPath.
    ('<svg:svg xmlns:svg="http://www.w3.org/2000/svg"><svg:text>Fish &amp; chips</svg:text>'
     '<svg:text><![CDATA[1 < 2]]></svg:text><svg:text><svg:textPath>Around</svg:textPath></svg:text></svg:svg>',
     ["Fish & chips", "1 < 2", "Around"]),
    # Text of nested drawings, and an attribute value holding ">".
    ('<svg %s><g><svg><text data-x="a>b">Inner</text></svg></g><text>Outer</text></svg>' % SVG_NS,
     ["Inner", "Outer"]),
])
def test_text_drawn_in_svg_is_read(svg, paragraphs):
    data = b.book(nav=None, chapters=[("p.xhtml", b.chapter("<p>Before</p>" + svg + "<p>After</p>"))])
    md = _native.get_markdown_from_bytes(data, "book.epub")
    assert md.split("\n\n")[2:] == ["Before"] + paragraphs + ["After"]
    words = " ".join(c["content"] for c in text_chunks(chunks_of(data)))
    assert all(p in words for p in paragraphs) and "Page 1" not in words


def test_svg_page_cut_short_keeps_its_text():
    page = b.chapter('<svg %s><text>Cut short</text>' % SVG_NS)[: -len("</body></html>")]
    data = b.book(nav=None, chapters=[("p.xhtml", page)])
    assert _native.get_markdown_from_bytes(data, "book.epub").endswith("Cut short")


JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(range(256)) * 8


def test_picture_pages_of_the_spine_give_no_text():
    x = "application/xhtml+xml"
    svg_page = '<?xml version="1.0"?><svg %s><text x="5" y="5">Drawn words</text></svg>' % SVG_NS
    manifest = [("p1", "p1.jpg", "image/jpeg"), ("p2", "p2.xhtml", x), ("p3", "p3.svg", "image/svg+xml"),
                ("p4", "p4.xhtml", x)]
    data = b.book(nav=None, chapters=[], opf_text=b.opf(manifest, ["p1", "p2", "p3", "p4"]),
                  extra=[("OEBPS/p1.jpg", JPEG), ("OEBPS/p2.xhtml", b.chapter("<p>Words of page two.</p>")),
                         ("OEBPS/p3.svg", svg_page), ("OEBPS/p4.xhtml", JPEG)])  # p4: a picture misnamed
    chunks = text_chunks(chunks_of(data))
    assert [(c["metadata"]["spine_index"], c["content"]) for c in chunks] == [
        (1, "Words of page two."), (2, "Drawn words")]
    assert chunks[0]["metadata"]["document_metadata"]["skipped_spine_items"] == []
    assert _native.get_markdown_from_bytes(data, "book.epub") == (
        "# Sample Book\n\n---\n\nWords of page two.\n\n---\n\nDrawn words")
    # A comic of pictures only reads, giving its title and no text.
    comic = b.book(nav=None, chapters=[], opf_text=b.opf([("p1", "p1.jpg", "image/jpeg")], ["p1"]),
                   extra=[("OEBPS/p1.jpg", JPEG)])
    assert _native.get_markdown_from_bytes(comic, "book.epub") == "# Sample Book"
    assert text_chunks(chunks_of(comic)) == []


def test_fixed_layout_book_reads_its_drawn_pages_and_skips_its_picture_pages():
    # make_fixed_layout.py (ebooklib): SVG pages over pictures, JPEG pages in the spine, an SVG page.
    data = open(os.path.join(DATA, "fixed_layout.epub"), "rb").read()
    assert _native.get_markdown_from_bytes(data, "book.epub") == (
        "# The Lighthouse\n\n---\n\nThe lighthouse keeper woke early.\n\n"
        "Fog lay over the harbour and the boats were still.\n\n---\n\n"
        "She climbed all ninety steps & lit the lamp.\n\n3\n\n---\n\nThe end.")
    for mode in MODES:
        chunks = text_chunks(chunks_of(data, mode))
        # The semantic mode drops a chapter as short as the last one, as it does any.
        assert {0, 2} <= {c["metadata"]["spine_index"] for c in chunks} <= {0, 2, 4}, mode
        text = " ".join(c["content"] for c in chunks)
        assert "JFIF" not in text and "Page one" not in text, mode

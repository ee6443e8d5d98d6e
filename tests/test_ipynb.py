"""Jupyter notebooks through the Python functions and the bytes routes."""

import base64
import json
import os
import subprocess
import sys
import threading

import pytest
from hypothesis import given, settings, strategies as st

from py_brevora import _native

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "ipynb")
V4 = os.path.join(DATA, "v4_outputs.ipynb")
V3 = os.path.join(DATA, "v3_worksheets.ipynb")

IPYNB_FUNCTIONS = [
    "chunk_ipynb",
    "chunk_ipynb_section",
    "chunk_ipynb_semantic",
    "chunk_ipynb_sentence",
    "chunk_ipynb_page_aware",
    "chunk_ipynb_sliding_window",
    "ipynb_to_markdown",
    "stream_ipynb_chunks",
    "chunk_ipynb_with_images",
    "ipynb_to_markdown_with_images",
]

PNG_BYTES = b"\x89PNG\r\n\x1a\nfake picture bytes"
PNG_B64 = base64.b64encode(PNG_BYTES).decode()


def encode(nb):
    return nb if isinstance(nb, bytes) else json.dumps(nb).encode()


def markdown(nb):
    return _native.get_markdown_from_bytes(encode(nb), "x.ipynb")


def with_images(nb):
    return _native.get_markdown_with_images_from_bytes(encode(nb), "x.ipynb")


def chunks_with_images(nb, mode="default"):
    return _native.get_chunks_with_images_from_bytes(encode(nb), "x.ipynb", mode, 3, 1, 3, 15)


def doc_meta(nb):
    chunks = _native.get_chunks_from_bytes(encode(nb), "x.ipynb", "default", 3, 1, 3, 15)["chunks"]
    return chunks[0]["metadata"]["document_metadata"]


def cells(*cs, **top):
    return {"cells": list(cs), **top}


def code(source, *outputs):
    return {"cell_type": "code", "source": source, "outputs": list(outputs)}


def md(source, **extra):
    return {"cell_type": "markdown", "source": source, **extra}


def png_display(payload):
    return {"output_type": "display_data", "data": {"image/png": payload}}


# ---- the written fixtures --------------------------------------------------------------------

V4_MARKDOWN = (
    "# Analysis\n\nA chart: ![chart](attachment_chart.png.png)\n\n"
    "```python\nprint('hello')\n```\n\n```\nhello\n```\n\n"
    "```python\n1 / 0\n```\n\n"
    "```\n" + "-" * 75 + "\nZeroDivisionError: division by zero\n```\n\n"
    "```python\nplot()\n```\n\n![](output_image_1.png)\n\n```\n<Figure>\n```\n\n"
    "```python\ntable\n```\n\nHi\n\n"
    "```python\nnote\n```\n\n**bold** note\n\n"
    "Again: ![](attachment_chart.png.png)"
)

V3_MARKDOWN = "## Intro\n\nSome *text*.\n\n```\nx = 1\nx\n```\n\n###### Deep\n\nplain text"


def test_version4_fixture_markdown_pictures_and_metadata():
    assert _native.ipynb_to_markdown(V4) == V4_MARKDOWN
    text, pictures = _native.ipynb_to_markdown_with_images(V4)
    assert text == V4_MARKDOWN
    names = [n for n, _ in pictures]
    assert names == ["attachment_chart.png.png", "output_image_1.png"]
    assert all(b.startswith(b"\x89PNG") for _, b in pictures)

    chunks, all_pictures = _native.chunk_ipynb_with_images(V4, "default", 0, 3, 1, 3, 15, 0)
    # Both attachments named chart.png are kept, each with its chunk, in the order met.
    assert [n for n, _ in all_pictures] == ["attachment_chart.png.png", "output_image_1.png", "attachment_chart.png.png"]
    assert all_pictures[0][1] != all_pictures[2][1]
    assert [c["content"] for c in chunks[:3]] == [n for n, _ in all_pictures]
    assert all(c["content_type"] == "image" and c["metadata"] == {"image_name": c["content"]} for c in chunks[:3])
    assert all(c["content_type"] != "image" for c in chunks[3:]) and chunks[3:]

    meta = _native.chunk_ipynb(V4)["chunks"][0]["metadata"]["document_metadata"]
    assert meta == {
        "source_type": "ipynb",
        "language": "python",
        "kernel": "Python 3",
        "nbformat": "4.5",
        "cell_count": 7,
        "code_cell_count": 5,
        "markdown_cell_count": 2,
    }
    assert list(meta) == ["source_type", "language", "kernel", "nbformat", "cell_count", "code_cell_count",
                          "markdown_cell_count"]


def test_version3_worksheets_fixture():
    assert _native.ipynb_to_markdown(V3) == V3_MARKDOWN
    meta = _native.chunk_ipynb(V3)["chunks"][0]["metadata"]["document_metadata"]
    assert (meta["nbformat"], meta["language"], meta["kernel"]) == ("3.0", None, None)
    assert (meta["cell_count"], meta["code_cell_count"], meta["markdown_cell_count"]) == (5, 1, 1)


@pytest.mark.parametrize("mode", ["default", "section", "semantic", "sentence", "page_aware", "sliding_window"])
def test_every_mode_by_path_bytes_and_stream(mode):
    data = open(V4, "rb").read()
    by_bytes = _native.get_chunks_from_bytes(data, "n.ipynb", mode, 3, 1, 3, 15)["chunks"]
    streamed = list(_native.stream_ipynb_chunks(V4, mode, 3, 1, 3, 15))
    assert by_bytes and streamed == by_bytes
    with_pics, pics = _native.chunk_ipynb_with_images(V4, mode, 7, 3, 1, 3, 15, 9)
    assert with_pics[len(pics):] == by_bytes
    assert _native.get_chunks_with_images_from_bytes(data, "N.IPYNB", mode, 3, 1, 3, 15) == (with_pics, pics)
    if mode == "default":
        assert _native.chunk_ipynb(V4)["chunks"] == by_bytes


def test_bytes_markdown_routes():
    data = open(V4, "rb").read()
    assert _native.get_markdown_from_bytes(data, "a/b.ipynb") == V4_MARKDOWN
    text, pics = _native.get_markdown_with_images_from_bytes(data, "b.ipynb")
    assert (text, pics) == _native.ipynb_to_markdown_with_images(V4)


# ---- rendering rules ---------------------------------------------------------------------------

ERR_TB = ["\x1b[0;31mValueError\x1b[0m: bad", "  \x1b[1;32mline\x1b[0m 2", "\x1bkeep"]

RENDER_CASES = [
    pytest.param(
        cells(code(["x = 1\n", "x"], {"output_type": "execute_result", "data": {"text/plain": ["1"]}})),
        "```\nx = 1\nx\n```\n\n```\n1\n```",
        id="array-source-and-plain-result",
    ),
    pytest.param(
        cells(code("  \n", {"output_type": "stream", "name": "stdout", "text": "out\n"})),
        "```\nout\n```",
        id="blank-source-keeps-outputs",
    ),
    pytest.param(
        cells(code("", {"output_type": "error", "traceback": ERR_TB})),
        "```\nValueError: bad\n  line 2\n\x1bkeep\n```",
        id="ansi-removed-lone-escape-kept",
    ),
    pytest.param(
        cells(code("", {"output_type": "execute_result",
                        "data": {"text/html": "<b>Hi</b>  there", "text/plain": "plain"}})),
        "Hi there",
        id="html-wins-over-plain",
    ),
    pytest.param(
        cells(code("", {"output_type": "display_data",
                        "data": {"text/html": "<div> </div>", "text/x-rst": " *rst* ", "text/plain": "p"}})),
        "*rst*",
        id="blank-html-falls-to-rst",
    ),
    pytest.param(
        cells(code("", {"output_type": "display_data", "data": {"text/html": "a > b <unclosed tail"}})),
        "a b",
        id="stray-close-and-unclosed-tag",
    ),
    pytest.param(
        cells(code("", {"output_type": "pyout", "text": "skip"}, {"output_type": 3},
                    {"output_type": "display_data"})),
        "",
        id="unknown-output-types-skipped",
    ),
    pytest.param(cells({"cell_type": "raw", "source": "plain text"}, {"cell_type": "raw", "source": " \n "}),
                 "plain text", id="raw-cells"),
    pytest.param(cells({"source": "untyped"}, {"cell_type": 7, "source": "numeric type"}),
                 "untyped\n\nnumeric type", id="untyped-cells-read-as-raw"),
    pytest.param(cells(md(""), md("after")), "after", id="empty-markdown-cell"),
    pytest.param(
        cells(*[{"cell_type": "heading", "level": lv, "source": " H "} for lv in (2, 9, 0, "3", 2.0, -1, None)]),
        "\n\n".join(["## H", "###### H", "# H", "# H", "# H", "# H", "# H"]),
        id="heading-levels",
    ),
    pytest.param({"worksheets": [{"cells": "no"}, {"cells": [md("A")]}, 5, {"cells": [md("B")]}]},
                 "A\n\nB", id="worksheets-skip-bad-ones"),
    pytest.param({"cells": {}, "worksheets": [{"cells": [md("W")]}]}, "W", id="cells-object-falls-to-worksheets"),
    pytest.param(cells({"cell_type": "code", "input": "old = 1", "outputs": {}}), "```\nold = 1\n```",
                 id="input-source-outputs-object"),
    pytest.param(cells(md(5), code({"a": 1}), md(["a", 3, "b"])), "ab", id="source-wrong-types"),
    pytest.param(
        cells(code("", {"output_type": "error", "traceback": [1, "only", None]},
                   {"output_type": "stream", "text": 12}, {"output_type": "execute_result", "data": ["x"]})),
        "```\nonly\n```",
        id="traceback-numbers-and-wrong-data",
    ),
    pytest.param(
        cells(md("![](attachment:a.png)", attachments=[{"image/png": PNG_B64}])),
        "![](attachment:a.png)",
        id="attachments-array",
    ),
    # Code and output holding backticks of their own get a fence longer than any run of them.
    pytest.param(
        cells(code('s = """\n```py\nx\n```\n"""', {"output_type": "stream", "text": "````` out"})),
        '````\ns = """\n```py\nx\n```\n"""\n````\n\n``````\n````` out\n``````',
        id="fences-outlast-backticks",
    ),
]


@pytest.mark.parametrize("nb, expected", RENDER_CASES)
def test_rendering_rules(nb, expected):
    assert markdown(nb) == expected


def test_fence_language_kernel_and_format():
    table = [
        ({"kernelspec": {"name": "python3", "display_name": "Python 3", "language": "python"}},
         "python", "Python 3"),
        ({"language_info": {"name": "julia"}}, "julia", None),
        ({"kernelspec": {"display_name": None, "name": "ir"}}, None, None),
        ({"kernelspec": {"name": "ir"}, "language_info": {"name": 3}}, None, "ir"),
        ({"kernelspec": [{"language": "r", "name": "ir"}], "language_info": {"name": "julia"}}, "julia", None),
        ([], None, None),
    ]
    for metadata, language, kernel in table:
        nb = cells(code("x"), metadata=metadata, nbformat=4)
        meta = doc_meta(nb)
        assert (meta["language"], meta["kernel"], meta["nbformat"]) == (language, kernel, "4.0")
        assert markdown(nb) == "```{}\nx\n```".format(language or "")
    assert doc_meta(cells(md("x"), nbformat="4", nbformat_minor=[1]))["nbformat"] == '"4".[1]'
    assert doc_meta(cells(md("x")))["nbformat"] is None


def test_output_cap_counts_characters():
    for n, kept in [(4000, 4000), (4001, 4000), (5000, 4000)]:
        text = "é" * n + "\n\n  "
        out = markdown(cells(code("", {"output_type": "stream", "text": text})))
        body = out[len("```\n"):-len("\n```")]
        if n > kept:
            assert body == "é" * kept + "\n…[output truncated]"
        else:
            assert body == "é" * n
    # The cap applies after the trim of both ends for rich text, and split across array pieces.
    pieces = ["  "] + ["ab"] * 2500
    out = markdown(cells(code("", {"output_type": "execute_result", "data": {"text/markdown": pieces}})))
    assert out == "ab" * 2000 + "\n…[output truncated]"


# ---- pictures ------------------------------------------------------------------------------------

def b64_lines(data, width=76):
    text = base64.b64encode(data).decode()
    return "\n".join(text[i:i + width] for i in range(0, len(text), width)) + "\n"


PAYLOADS = [
    (PNG_B64, True),
    (b64_lines(PNG_BYTES * 20), True),
    ([PNG_B64[:8], " \n", PNG_B64[8:]], True),
    ("QQ==", True),
    ("QR==", False),  # stray bits after the last byte
    ("QQ", False),  # unpadded
    ("QQ=", False),
    ("QQ==QQ==", False),
    ("Q!Q=", False),
    # White space of any kind anywhere, padding split by it; a stray byte deep in a long line.
    ("\u00a0QU\u2003JD\u3000", True),
    (["QQ=", " =\n"], True),
    (PNG_B64 * 4 + "\u00e9", False),
    (PNG_B64[:20] + "-" + PNG_B64[21:], False),
    ("", False),
    ("  \n", False),
    (5, False),
    (None, False),
]


@pytest.mark.parametrize("payload, decodes", PAYLOADS)
def test_output_picture_payloads(payload, decodes):
    nb = cells(code("", png_display(payload), png_display(PNG_B64)))
    text, pics = with_images(nb)
    # The calls that hand out no pictures only check them, and name the same ones.
    assert markdown(nb) == text
    plain = _native.get_chunks_from_bytes(encode(nb), "x.ipynb", "default", 3, 1, 3, 15)["chunks"]
    assert plain == [c for c in chunks_with_images(nb)[0] if c["content_type"] != "image"]
    if decodes:
        assert [n for n, _ in pics] == ["output_image_1.png", "output_image_2.png"]
        assert text == "![](output_image_1.png)\n\n![](output_image_2.png)"
    else:
        # A payload that does not decode leaves no trace and does not advance the counter.
        assert [n for n, _ in pics] == ["output_image_1.png"]
        assert text == "![](output_image_1.png)"


def test_only_png_outputs_become_pictures():
    nb = cells(code("", {"output_type": "display_data", "data": {"image/jpeg": PNG_B64, "text/plain": "j"}}))
    assert with_images(nb) == ("```\nj\n```", [])


def test_attachment_names_and_references():
    nb = cells(
        md("![](attachment:a.png) and attachment:a.png again",
           attachments={"a.png": {"image/png": PNG_B64, "text/plain": "x", "image/": PNG_B64}}),
        md("![](attachment:../../../x.png) ![](attachment:dir\\evil.gif)",
           attachments={"../../../x.png": {"image/png": PNG_B64}, "dir\\evil.gif": {"image/gif": PNG_B64}}),
        md("![](attachment:) ![](attachment:b.png)",
           attachments={"": {"image/png": PNG_B64}, "b.png": {"image/png": PNG_B64}, "c": "notobject"}),
        md("![](attachment:bad.png)", attachments={"bad.png": {"image/png": "QR=="}}),
    )
    text, pics = with_images(nb)
    assert text == (
        "![](attachment_a.png.png) and attachment_a.png.png again\n\n"
        "![](attachment_x.png.png) ![](attachment_evil.gif.gif)\n\n"
        "![](attachment:) ![](attachment_b.png.png)\n\n"
        "![](attachment:bad.png)"
    )
    assert markdown(nb) == text
    assert [n for n, _ in pics] == [
        "attachment_a.png.png", "attachment_a.png.", "attachment_x.png.png", "attachment_evil.gif.gif",
        "attachment_.png", "attachment_b.png.png",
    ]
    assert all("/" not in n and "\\" not in n for n, _ in pics)


def test_repeated_attachment_names():
    nb = cells(*[md("![](attachment:p.png)", attachments={"p.png": {"image/png": PNG_B64}})] * 1000)
    chunks, pics = chunks_with_images(nb)
    assert len(pics) == 1000 and {n for n, _ in pics} == {"attachment_p.png.png"}
    assert sum(c["content_type"] == "image" for c in chunks) == 1000
    text, first = with_images(nb)
    assert first == [("attachment_p.png.png", PNG_BYTES)]
    assert text.count("![](attachment_p.png.png)") == 1000


# ---- errors and hostile input -----------------------------------------------------------------

ERROR_CASES = [
    (b'{"cells": [', "Not a valid .ipynb (JSON) file: EOF while parsing a list at line 1 column 12"),
    (b'{"cells": [}\n', "Not a valid .ipynb (JSON) file: expected value at line 1 column 12"),
    (b"[" * 100000, "Not a valid .ipynb (JSON) file: recursion limit exceeded at line 1 column 1001"),
    (b"\xff\xfe{\x00", "Not a valid .ipynb (JSON) file: EOF while parsing an object at line 1 column 2"),
]


@pytest.mark.parametrize("data, message", ERROR_CASES)
def test_invalid_json_is_a_runtime_error(data, message, write_file):
    with pytest.raises(RuntimeError, match="^" + message.replace("(", r"\(").replace(")", r"\)").replace(".", r"\.") + "$"):
        markdown(data)
    path = write_file("bad.ipynb", data)
    for call in (lambda: _native.ipynb_to_markdown(path), lambda: _native.chunk_ipynb(path),
                 lambda: _native.ipynb_to_markdown_with_images(path),
                 lambda: _native.stream_ipynb_chunks(path, "default", 3, 1, 3, 15)):
        with pytest.raises(RuntimeError):
            call()


ACCENTED = json.dumps(cells(md("Caf\u00e9 cr\u00e8me, na\u00efve r\u00e9sum\u00e9 \u00e0 la carte")), ensure_ascii=False)
ENCODED_CASES = [
    ("utf-8", ACCENTED.encode()),
    ("utf-8 with a mark", b"\xef\xbb\xbf" + ACCENTED.encode()),
    ("utf-16 with a mark", ACCENTED.encode("utf-16")),
    ("windows-1252", ACCENTED.encode("cp1252")),
]


@pytest.mark.parametrize("name, data", ENCODED_CASES, ids=[c[0] for c in ENCODED_CASES])
def test_notebooks_in_other_encodings_read_as_utf8(name, data):
    assert markdown(data) == "Caf\u00e9 cr\u00e8me, na\u00efve r\u00e9sum\u00e9 \u00e0 la carte"


@pytest.mark.parametrize("data", [ACCENTED.encode()[:-3], ACCENTED.encode("cp1252")[:-3]], ids=["utf-8", "windows-1252"])
def test_broken_json_is_reported_where_it_breaks_in_any_encoding(data):
    # Not at the first byte that is not UTF-8: the decoded text is what the error describes, up to
    # its last character (columns count characters).
    column = len(ACCENTED) - 2
    with pytest.raises(RuntimeError, match=rf"^Not a valid \.ipynb \(JSON\) file: EOF while parsing an object at line 1 column {column}$"):
        markdown(data)


@pytest.mark.parametrize("data", [b"[]", b"3", b'"cells"', b"{}", b'{"cells": 4}', b"null", b'{"worksheets": {}}'])
def test_json_that_is_no_notebook_reads_empty(data):
    assert markdown(data) == ""
    assert chunks_with_images(data) == ([], [])
    with pytest.raises(ValueError, match="^Unknown MD mode: no-such-mode$"):
        _native.get_chunks_from_bytes(data, "x.ipynb", "no-such-mode", 3, 1, 3, 15)


def test_mode_errors_pass_through():
    with pytest.raises(ValueError, match="overlap must be less than window_size"):
        _native.chunk_ipynb_sliding_window(V4, 2, 2)
    with pytest.raises(ValueError, match="sentences_per_chunk must be greater than 0"):
        _native.chunk_ipynb_sentence(V4, 0)
    with pytest.raises(ValueError):
        _native.stream_ipynb_chunks(V4, "nope", 3, 1, 3, 15)
    with pytest.raises(ValueError):
        _native.chunk_ipynb_with_images(V4, "nope", 1, 3, 1, 3, 15, 1)


def test_large_notebook_converted_while_made_is_the_whole_result(write_file):
    # Over two megabytes: the core runs on a thread of its own and hands its chunks over in
    # batches, by path and by bytes; the stream form makes them all before handing any out.
    nb = cells(*[c for i in range(14000) for c in (
        md(f"## Step {i}\n\nWe look at the *data* of step {i}, once more, at some length."),
        code(f"x = {i}", {"output_type": "stream", "name": "stdout", "text": f"out {i}\n"}))])
    data = encode(nb)
    assert len(data) > 2_200_000
    path = write_file("big.ipynb", data)
    whole = list(_native.stream_ipynb_chunks(path, "default", 3, 1, 3, 15))
    assert len(whole) > 14000
    made = _native.chunk_ipynb(path)["chunks"]
    assert made == whole
    assert _native.get_chunks_from_bytes(data, "big.ipynb", "default", 3, 1, 3, 15)["chunks"] == whole
    docs = {id(c["metadata"]["document_metadata"]) for c in made}
    assert len(docs) == 1
    with pytest.raises(ValueError, match="overlap must be less than window_size"):
        _native.get_chunks_from_bytes(data, "big.ipynb", "sliding_window", 2, 2, 3, 15)


def test_huge_outputs_are_capped():
    stream = "x" * (64 << 20)
    tb = "\x1b[31m" + "y" * (1 << 20) + "\x1b["
    html = "<p>" + "a  <i>b</i>\n" * (8 << 20) + "</p>"
    out = markdown(cells(code("", {"output_type": "stream", "text": stream},
                              {"output_type": "error", "traceback": [tb]},
                              {"output_type": "display_data", "data": {"text/html": html}})))
    assert out == ("```\n" + "x" * 4000 + "\n…[output truncated]\n```\n\n"
                   "```\n" + "y" * 4000 + "\n…[output truncated]\n```\n\n"
                   + "a b " * 1000 + "\n…[output truncated]")


def test_chunks_do_not_depend_on_the_calls_before_them():
    # A thread reuses the metadata of the chunks it converted for the records it builds next: what
    # a call returns must show nothing of what the calls before it held (long headings, levels).
    first = cells(*[md("# " + "Long heading {} ".format(i) * 8 + "\n\ntext {}".format(i)) for i in range(300)])
    second = cells(md("before any heading"), md("### Three\n\nbody"), code("x = 1"), md("# One\n\nlast"))

    def run(nb):
        return json.dumps(_native.get_chunks_from_bytes(encode(nb), "x.ipynb", "default", 3, 1, 3, 15)["chunks"])

    fresh = []
    thread = threading.Thread(target=lambda: fresh.append(run(second)))  # a thread that reused nothing
    thread.start()
    thread.join()
    run(first)
    assert run(second) == fresh[0]
    assert '"section_heading": null' in fresh[0]


def test_many_cells():
    nb = cells(*[md("c{}".format(i)) for i in range(100000)])
    text = markdown(nb)
    assert text.startswith("c0\n\nc1\n\n") and text.endswith("c99999")
    assert doc_meta(nb)["markdown_cell_count"] == 100000


def test_large_picture_payloads(tmp_path):
    # 60 MB of Base64 is decoded; 100 MB is skipped without decoding. The peak memory of the big
    # one is printed (run pytest -s to see it).
    ok = base64.b64encode(b"\0" * 45_000_000).decode()
    assert len(ok) == 60_000_000
    _, pics = with_images(cells(code("", png_display(ok))))
    assert [(n, len(b)) for n, b in pics] == [("output_image_1.png", 45_000_000)]
    del ok, pics

    path = tmp_path / "big.ipynb"
    with open(path, "w") as f:
        f.write('{"cells": [{"cell_type": "code", "source": "x", "outputs": [{"output_type": "display_data",'
                ' "data": {"image/png": "' + "A" * 100_000_000 + '"}}]}]}')
    # VmHWM, not ru_maxrss: the latter carries this process's peak across fork and exec.
    script = (
        "import sys\n"
        "from py_brevora import _native\n"
        "def hwm():\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith('VmHWM:'):\n"
        "            return int(line.split()[1])\n"
        "before = hwm()\n"
        "text, pics = _native.ipynb_to_markdown_with_images(sys.argv[1])\n"
        "after = hwm()\n"
        "assert text == '```\\nx\\n```' and pics == [], (text[:50], len(pics))\n"
        "print(before // 1024, after // 1024)\n"
    )
    res = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True,
                         env=dict(os.environ))
    assert res.returncode == 0, res.stderr
    before_mb, after_mb = map(int, res.stdout.split())
    print("100 MB payload notebook: peak RSS {} MB (module loaded: {} MB)".format(after_mb, before_mb))
    # The file is read whole and parsed in place; the payload is never copied or decoded.
    assert after_mb - before_mb < 250


# ---- generated notebooks -----------------------------------------------------------------------

words = st.text(alphabet="abcxyz019 *_", min_size=1, max_size=12).filter(lambda s: s.strip())
output = st.one_of(
    st.builds(lambda t: ("stream", t), words),
    st.builds(lambda t: ("plain", t), words),
    st.builds(lambda t: ("markdown", t), words),
    st.builds(lambda t: ("error", t), words),
)
cell = st.one_of(
    st.builds(lambda s: ("markdown", s, []), words),
    st.builds(lambda s, outs: ("code", s, outs), words, st.lists(output, max_size=3)),
    st.builds(lambda s: ("raw", s, []), words),
)


def build_output(kind, text):
    if kind == "stream":
        return {"output_type": "stream", "name": "stdout", "text": text}
    if kind == "error":
        return {"output_type": "error", "traceback": ["\x1b[31m" + text + "\x1b[0m"]}
    key = "text/plain" if kind == "plain" else "text/markdown"
    return {"output_type": "execute_result", "data": {key: text}}


@settings(max_examples=60, deadline=None)
@given(st.lists(cell, max_size=8))
def test_generated_notebooks_keep_every_text_in_order(spec):
    nb = cells(*[
        {"cell_type": kind, "source": src, "outputs": [build_output(*o) for o in outs]} if kind == "code"
        else {"cell_type": kind, "source": src}
        for kind, src, outs in spec
    ])
    text = markdown(nb)
    at = 0
    for _, src, outs in spec:
        # The Markdown as a whole is trimmed, so a first source may lose its leading blanks.
        for piece in [src.strip()] + [t.strip() for _, t in outs]:
            found = text.find(piece, at)
            assert found >= 0, (piece, text)
            at = found + len(piece)


# ---- the Python functions ------------------------------------------------------------------------

def test_functions_registered_after_json_before_rtf():
    names = list(_native.__all__)
    at = names.index("chunk_ipynb")
    assert names[at:at + len(IPYNB_FUNCTIONS)] == IPYNB_FUNCTIONS
    assert names.index("stream_json_chunks") < at < names.index("chunk_rtf")
    assert _native.chunk_ipynb_with_images.__text_signature__ == (
        "(file_path, mode, rows_per_chunk, window_size, overlap, sentences_per_chunk, paragraphs_per_page, "
        "max_chunk_chars)")
    assert _native.chunk_ipynb_sentence.__text_signature__ == "(file_path, sentences_per_chunk)"
    assert _native.ipynb_to_markdown_with_images.__text_signature__ == "(file_path)"
    assert _native.ipynb_to_markdown_with_images.__doc__.startswith("Converts ")


def test_paths_and_unused_arguments(write_file, tmp_path):
    data = open(V4, "rb").read()
    upper = write_file("notes.IPYNB", data)
    assert _native.ipynb_to_markdown(upper) == V4_MARKDOWN
    result = _native.chunk_ipynb(upper)
    assert set(result) == {"chunks", "native_ms"}
    for name in ("notes.json", "x.txt"):
        for path in (write_file(name, data), str(tmp_path / "missing" / name)):
            for call in (_native.ipynb_to_markdown, _native.ipynb_to_markdown_with_images, _native.chunk_ipynb):
                with pytest.raises(ValueError, match=r"^Expected \.ipynb file path, got: "):
                    call(path)
    with pytest.raises(OSError):
        _native.ipynb_to_markdown(str(tmp_path / "missing.ipynb"))
    with pytest.raises(OverflowError):
        _native.chunk_ipynb_with_images(upper, "default", -1, 3, 1, 3, 15, 0)
    with pytest.raises(OverflowError):
        _native.chunk_ipynb_with_images(upper, "default", 0, 3, 1, 3, 15, -1)
    with pytest.raises(TypeError):
        _native.chunk_ipynb_with_images(upper, "default", 0, 3, 1, 3, 15)
    a = _native.chunk_ipynb_with_images(upper, "default", 0, 3, 1, 3, 15, 0)
    b = _native.chunk_ipynb_with_images(file_path=upper, mode="default", rows_per_chunk=99, window_size=3,
                                        overlap=1, sentences_per_chunk=3, paragraphs_per_page=15,
                                        max_chunk_chars=2**64 - 1)
    assert isinstance(a, tuple) and len(a) == 2 and a == b


def test_code_holding_a_fence_stays_one_code_block():
    # Its longer fence is not closed by the fence lines of the code: the cell was cut in three.
    nb = cells(code('s = """\n```py\nx = 1\n```\n"""'), md("After the cell."))
    for mode in ("default", "structural", "sentence"):
        got = [(c["content_type"], c["content"]) for c in chunks_with_images(nb, mode)[0]]
        assert got[0] == ("code_block", '````\ns = """\n```py\nx = 1\n```\n"""\n````'), mode
        assert got[1][1] == "After the cell." and len(got) == 2, mode

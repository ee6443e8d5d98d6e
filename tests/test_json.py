"""JSON, JSON Lines and NDJSON through the Python functions and the bytes routes."""

import html
import json
import os
import random
import re

import pytest

from support import json_oracle as oracle
from py_brevora import _native

JSON_FUNCTIONS = [
    "chunk_json",
    "chunk_json_section",
    "chunk_json_semantic",
    "chunk_json_sentence",
    "chunk_json_page_aware",
    "chunk_json_sliding_window",
    "json_to_markdown",
    "stream_json_chunks",
]

ISO_639_3 = "/usr/share/iso-codes/json/iso_639-3.json"


def markdown(data, name="x.json"):
    if isinstance(data, str):
        data = data.encode("utf-8")
    return _native.get_markdown_from_bytes(data, name)


def literal(md):
    """The Markdown with its backslash escapes read back: keys and string values are escaped where
    they would read as markup, and the model renders them as written."""
    return re.sub(r"\\([!-/:-@\[-`{-~])", r"\1", md)


def chunks(data, name="x.json", mode="default"):
    if isinstance(data, str):
        data = data.encode("utf-8")
    return _native.get_chunks_from_bytes(data, name, mode, 3, 1, 3, 15)["chunks"]


# ---- generated trees against the Python model ------------------------------------------------


def random_string(rng):
    alphabet = "ab xyZ\n\t\"\\/é€\u2028\x01\x1f\U0001F600*#|-`"
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 8)))


def random_number(rng):
    return rng.choice(
        [
            rng.randint(-1000, 1000),
            rng.randint(-(2**63), 2**64 - 1),
            rng.randint(2**64, 2**80),
            -rng.randint(2**63 + 1, 2**80),
            rng.uniform(-1e6, 1e6),
            rng.uniform(-1, 1) * 10.0 ** rng.randint(-330, 307),
            -0.0,
            0.0,
            1e-5,
            1e-6,
            1e15,
            1e16,
        ]
    )


def random_tree(rng, depth):
    if depth >= 10 or rng.random() < 0.3:
        return rng.choice([None, True, False, random_number(rng), random_string(rng)])
    if rng.random() < 0.5:
        return [random_tree(rng, depth + 1) for _ in range(rng.randint(0, 4))]
    keys = [random_string(rng) for _ in range(rng.randint(0, 4))]
    return {k: random_tree(rng, depth + 1) for k in keys}


def test_generated_trees_match_the_model():
    rng = random.Random(20261213)
    for round_ in range(400):
        tree = random_tree(rng, 0)
        if round_ % 7 == 0:  # an envelope with a preamble
            tree = {"meta": random_tree(rng, 3), "items": [random_tree(rng, 1) for _ in range(3)], "n": 1}
        kwargs = rng.choice(
            [dict(), dict(indent=2), dict(ensure_ascii=False), dict(sort_keys=True, indent="\t")]
        )
        text = json.dumps(tree, **kwargs)
        expected = oracle.document_markdown(json.loads(text))
        assert literal(markdown(text)) == expected, text


def test_python_written_fixtures_and_their_lines_twins():
    rng = random.Random(7)
    records = [random_tree(rng, 1) for _ in range(60)]
    records = [r for r in records if not (isinstance(r, str) and r.strip(oracle.WHITE_SPACE) == "")]
    texts = [oracle.render_record(r) for r in records]
    for kwargs in (dict(indent=2), dict(ensure_ascii=False), dict(ensure_ascii=True, sort_keys=True)):
        doc = json.dumps(records, **kwargs)
        expected = oracle.document_markdown(json.loads(doc))
        assert literal(markdown(doc)) == expected
    lines = "\n".join(json.dumps(r, ensure_ascii=False) for r in records) + "\n"
    for name in ("x.jsonl", "x.ndjson"):
        assert literal(markdown(lines, name)) == oracle.join(texts)
        meta = chunks(lines, name)[0]["metadata"]["document_metadata"]
        assert meta == {
            "source_type": name.split(".")[1],
            "record_count": len(records),
            "top_level": "lines",
            "envelope_key": None,
        }


@pytest.mark.skipif(not os.path.exists(ISO_639_3), reason="iso-codes is not installed")
def test_real_iso_codes_table():
    data = open(ISO_639_3, "rb").read()
    md = markdown(data)
    assert literal(md) == oracle.document_markdown(json.loads(data))
    result = chunks(data)
    assert result
    meta = result[0]["metadata"]["document_metadata"]
    assert meta == {"source_type": "json", "record_count": 1, "top_level": "object", "envelope_key": None}
    assert all(c["metadata"]["record_range"] == [0, 0] for c in result)


# ---- record ranges ----------------------------------------------------------------------------


def test_record_ranges_follow_the_records(write_file):
    records = [{"id": i, "text": f"Record number {i} says something."} for i in range(40)]
    path = write_file("r.json", json.dumps({"count": 40, "results": records}))
    result = _native.chunk_json(path)
    assert set(result) == {"chunks", "native_ms"}
    ranges = [c["metadata"]["record_range"] for c in result["chunks"]]
    assert ranges[0][0] == 0 and ranges[-1][1] == 40
    for first, last in ranges:
        assert 0 <= first <= last <= 40
    covered = {r for first, last in ranges for r in range(first, last + 1)}
    assert covered == set(range(41))
    contents = "\n".join(c["content"] for c in result["chunks"])
    assert "Record number 39 says something." in contents and "count: 40" in contents
    for c in result["chunks"]:
        assert c["metadata"]["document_metadata"] == {
            "source_type": "json",
            "record_count": 41,
            "top_level": "object",
            "envelope_key": "results",
        }


# Past the ints Python keeps made, a range's numbers are shared between neighbouring chunks; a
# second call builds its records on the metadata the first one's chunks handed back, its ranges
# stamped anew. Either way each chunk's range names the records its text comes from.
@pytest.mark.parametrize("shape", ["a chunk per record", "records gathered into chunks"])
def test_record_ranges_past_small_numbers_name_the_records_of_their_chunk(write_file, shape):
    def record(i):
        text = f"Record number {i} says " + "something rather long to say. " * (12 if i % 3 == 0 else 1)
        return {"id": i, "text": text} if shape == "a chunk per record" else text

    path = write_file("r.json", json.dumps([record(i) for i in range(700)]))
    chunks = _native.chunk_json(path)["chunks"]
    named = 0
    for c in chunks:
        first, last = c["metadata"]["record_range"]
        for number in re.findall(r"Record number (\d+)", c["content"]):
            assert first <= int(number) <= last, (c["metadata"]["record_range"], number)
            named += 1
    assert named == 700
    ranges = [c["metadata"]["record_range"] for c in chunks]
    assert ranges[-1][1] == 699 and sum(first > 256 for first, _ in ranges) > 50
    assert any(first != last for first, last in ranges) == (shape != "a chunk per record")
    assert _native.chunk_json(path)["chunks"] == chunks


# Documents whose default chunks come from the records as they are read (key lines past the
# re-split size among them), and others that the pipeline chunks from their whole Markdown instead:
# a leading rule line (guarded from being taken for front matter), carriage returns, a fence that
# spans records, values holding HTML comments. "big" is over the size at which a call works on
# large buffers and gives its memory back when it ends.
MARKDOWN_TWINS = {
    "records": [{"id": i, "text": f"Record {i} says something about the weather."} for i in range(50)],
    "leading_rule": ["---\ntitle: x\n---", {"a": "after the rule"}],
    "carriage_returns": [{"a": "one\r\ntwo"}, {"b": "three\rfour"}],
    "table_and_heading": [{"t": "| a | b |\n|---|---|\n| 1 | 2 |"}, "# Heading\n\nSome prose that goes on."],
    "fence_across_records": ["```\ncode", {"x": "inside?"}, "```"],
    # Key lines past the re-split size between short ones, in one record and nested: each is cut
    # at its sentences (the last one hard, as it has none), the runs around it kept whole.
    "long_lines": [
        {
            "a": "short",
            "doc": " ".join(f"Sentence {i} of a long *description*." for i in range(80)),
            "b": "between",
            "nested": {"c": "x" * 1500, "d": "after"},
            "e": "last",
        },
        {"only": "One sentence. " * 120},
    ],
    # Values that hold HTML comments, which the literal text escapes.
    "escaped_comments": [
        {"desc": "<p>One</p>\n<!-- YAML\nadded: v1\n-->\n<p>Two</p>"},
        "<!-- a record that would open a comment",
        {"x": "--> would close it", "y": "\\<!-- after a backslash", "z": ["<!--", "-->"]},
        {"last": "text"},
    ],
    "big": [{"id": i, "name": f"item {i}", "words": "alpha beta gamma " * 20} for i in range(12000)],
}


@pytest.mark.parametrize("name", MARKDOWN_TWINS)
def test_default_chunks_are_those_of_the_markdown(write_file, name):
    path = write_file(name + ".json", json.dumps(MARKDOWN_TWINS[name]))
    md = _native.json_to_markdown(path)
    # A blank first line keeps the Markdown reader from taking a leading rule for front matter,
    # as the JSON reader's text is never read as having any.
    twin = write_file(name + ".md", "\n" + md)
    expected = [(c["content"], c["content_type"]) for c in _native.chunk_md(twin)["chunks"]]
    assert expected
    # Twice: the second call reads into what the first one left.
    for _ in range(2):
        got = _native.chunk_json(path)["chunks"]
        assert [(c["content"], c["content_type"]) for c in got] == expected
    assert chunks(open(path, "rb").read()) == got


@pytest.mark.parametrize("mode", ["default", "structural", "section", "semantic", "sentence", "page_aware", "sliding_window"])
def test_every_mode_stamps_ranges(mode):
    data = "\n".join(json.dumps({"title": f"T{i}", "body": "One. Two. Three."}) for i in range(30))
    result = chunks(data, "x.jsonl", mode)
    assert result
    for c in result:
        first, last = c["metadata"]["record_range"]
        assert 0 <= first <= last < 30


# ---- literal text -------------------------------------------------------------------------------

LITERAL_VALUES = [
    "obj.__init__",
    "2*3*4",
    "__utma=1.2.3",
    "[docs](https://e.com/d)",
    "______",
    "a `tick` and ~~tilde~~ and <b>tag</b> and &amp;",
    "C:\\dir\\*.txt \\",
    "# not a heading",
]
# Keys, values in arrays, a preamble, a record that is a bare string, a value nested past the
# expanded levels (compact JSON), and a value of several lines.
LITERAL_DOC = {
    "note": "*preamble* __value__",
    "items": [
        {v: v for v in LITERAL_VALUES},
        {"list": LITERAL_VALUES},
        "- a bare **string** record",
        {"a": {"b": {"c": {"d": {"e": {"f": {"g": {"h_i": ["x*y*z"]}}}}}}}},
        {"lines": "first *line*\n# second line\n- third line"},
    ],
}
LITERAL_TEXTS = LITERAL_VALUES + ["*preamble* __value__", "- a bare **string** record", '{"h_i":["x*y*z"]}',
                                  "first *line*", "# second line", "- third line"]


@pytest.mark.parametrize("mode", ["default", "structural", "section", "semantic", "sentence", "page_aware", "sliding_window"])
def test_keys_and_string_values_are_literal_in_chunks(mode):
    got = chunks(json.dumps(LITERAL_DOC), mode=mode)
    text = " ".join(" ".join(c["content"] for c in got).split())
    for literal_text in LITERAL_TEXTS:
        assert literal_text in text, (literal_text, text)
    if mode == "default":
        assert not {c["content_type"] for c in got} & {"heading", "code_block"}
        # key lines keep their keys: "key: value" as written
        assert "obj.__init__: obj.__init__" in text and "2*3*4: 2*3*4" in text


def test_keys_and_string_values_render_as_written():
    markdown_it = pytest.importorskip("markdown_it")
    md = markdown(json.dumps(LITERAL_DOC))
    rendered = markdown_it.MarkdownIt("commonmark").render(md)
    assert not re.search(r"<(h\d|em|code|a|del|pre|hr|b)\b", rendered)
    shown = " ".join(html.unescape(re.sub(r"<[^>]+>", " ", rendered)).split())
    for literal_text in LITERAL_TEXTS:
        assert literal_text in shown, (literal_text, shown)


# Runs whose "_" or "*" stands beside a no-break, wide or other unusual space, where a delimiter
# that may or may not open emphasis is easy to misjudge: every mode keeps them, and a CommonMark
# reader of the Markdown shows them, as written.
SPACED_RUNS = [
    "a_\u00a0y_z", "_\u00a0y_z", "a*\u00a0y*z", "*\u00a0y*z", "__\u2003y__z", "x_\u3000y_z",
    "_\u202fy_z", "**\u2009y**z", "a\u00a0_y_\u00a0b", "_\u2028y_z_ w", "*\u0085y_z* w", "_\u000by_ w",
]


@pytest.mark.parametrize("mode", ["default", "section", "semantic", "sentence", "page_aware", "sliding_window"])
def test_delimiters_beside_unusual_spaces_stay_in_chunks(mode):
    doc = {"k%d" % n: "see %s end" % run for n, run in enumerate(SPACED_RUNS)}
    text = " ".join(" ".join(c["content"] for c in chunks(json.dumps(doc), mode=mode)).split())
    for run in SPACED_RUNS:
        assert " ".join(("see %s end" % run).split()) in text, (run, text)


def test_delimiters_beside_unusual_spaces_render_as_written():
    markdown_it = pytest.importorskip("markdown_it")
    doc = {"k%d" % n: "see %s end" % run for n, run in enumerate(SPACED_RUNS)}
    rendered = markdown_it.MarkdownIt("commonmark").render(markdown(json.dumps(doc)))
    assert not re.search(r"<(em|strong)\b", re.sub(r"<strong>k\d+:</strong>", "", rendered)), rendered
    shown = " ".join(html.unescape(re.sub(r"<[^>]+>", " ", rendered)).split())
    for run in SPACED_RUNS:
        assert " ".join(("see %s end" % run).split()) in shown, (run, shown)


def test_plain_keys_and_values_are_written_as_they_stand():
    doc = [{"snake_case_key": "word_with_underscores", "n": 1.5, "url": "https://e.com/a_b?q=1&r=2"}]
    assert markdown(json.dumps(doc)) == (
        "- **snake_case_key:** word_with_underscores\n- **n:** 1.5\n- **url:** https://e.com/a_b?q=1&r=2"
    )


# ---- deep nesting -------------------------------------------------------------------------------


def nested(depth):
    """Arrays and objects in turn, `depth` levels, with a word at the bottom, as deep test files
    of other JSON readers nest them."""
    opens = ['{"k": ' if i % 2 else "[" for i in range(depth)]
    closes = ["}" if i % 2 else "]" for i in range(depth)]
    return "".join(opens) + '"bottom"' + "".join(reversed(closes))


@pytest.mark.parametrize("depth", [127, 128, 500, 994, 1000])
def test_nesting_python_reads_is_read(depth):
    text = nested(depth)
    md = markdown(text)
    # deep values are compact JSON on their key's line
    assert md.startswith("- **k:**\n  - **[0]:**\n    - **k:**\n")
    assert md.rstrip("]}").endswith('"bottom"')
    assert chunks(text) and chunks("[" * depth + "]" * depth)
    assert markdown(text + "\n" + text, "x.jsonl").startswith("- **[0]:**\n  - **k:**\n")


def test_nesting_beyond_python_is_refused_clearly():
    for depth in (1001, 5000, 1_000_000):
        with pytest.raises(RuntimeError, match="^Invalid JSON: recursion limit exceeded at line 1 column 1001$"):
            markdown("[" * depth + "]" * depth)
    # a line of JSON Lines too deep stays its own raw text, written as literal text
    deep = "[" * 1001 + "]" * 1001
    assert markdown(deep + '\n{"a": 1}', "x.jsonl") == "\\[" * 1001 + "]" * 1001 + "\n\n- **a:** 1"


# ---- Python functions --------------------------------------------------------------------------


def test_functions_registered_in_order():
    names = list(_native.__all__)
    positions = [names.index(n) for n in JSON_FUNCTIONS]
    assert positions == sorted(positions) and positions[-1] - positions[0] == 7
    assert names.index("stream_md_chunks") < positions[0] and positions[-1] < names.index("chunk_rtf")
    assert _native.chunk_json.__text_signature__ == "(file_path)"
    assert _native.chunk_json_sliding_window.__text_signature__ == "(file_path, window_size, overlap)"
    assert _native.stream_json_chunks.__text_signature__ == (
        "(file_path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page)"
    )


def test_fixed_modes_match_the_stream(write_file):
    path = write_file("d.json", json.dumps([{"h": "# Heading", "p": "Words here. More words."}] * 5))
    calls = [
        (_native.chunk_json(path), "default", 3, 1, 3, 15),
        (_native.chunk_json_section(path), "section", 3, 1, 3, 15),
        (_native.chunk_json_semantic(path), "semantic", 3, 1, 3, 15),
        (_native.chunk_json_sentence(path, 2), "sentence", 3, 1, 2, 15),
        (_native.chunk_json_page_aware(path, 4), "page_aware", 3, 1, 3, 4),
        (_native.chunk_json_sliding_window(path, 4, 2), "sliding_window", 4, 2, 3, 15),
    ]
    for result, *args in calls:
        assert list(_native.stream_json_chunks(path, *args)) == result["chunks"]
        assert _native.get_chunks_from_bytes(open(path, "rb").read(), "d.json", *args)["chunks"] == result["chunks"]
    assert _native.json_to_markdown(path) == markdown(open(path, "rb").read())
    assert _native.chunk_json(file_path=path)["chunks"] == calls[0][0]["chunks"]
    with pytest.raises(TypeError):
        _native.chunk_json()


def test_mode_errors_with_and_without_text(write_file):
    # A document without text refuses the same arguments as one with text.
    blank = write_file("blank.json", "[]")
    for path in (write_file("d.json", '[{"a": "some text"}]'), blank):
        with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
            _native.chunk_json_sentence(path, 0)
        with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
            _native.chunk_json_sliding_window(path, 2, 2)
        with pytest.raises(ValueError, match="^Unknown MD mode: nonsense$"):
            _native.stream_json_chunks(path, "nonsense", 3, 1, 3, 15)
    assert _native.chunk_json(blank)["chunks"] == []
    assert _native.json_to_markdown(blank) == ""


def test_names_and_paths(write_file, tmp_path):
    doc = b'{"a": 1}'
    for name in ("data.JSON", "DATA.NDJSON", "x.jsonl"):
        assert markdown(doc, name) == "- **a:** 1"
    for name in ("data.json5", "data"):
        with pytest.raises(ValueError, match=rf"^Expected \.json, \.jsonl or \.ndjson file path, got: .*/{name}$"):
            _native.json_to_markdown(write_file(name, doc))
    txt = write_file("x.txt", doc)
    with pytest.raises(ValueError, match=r"^Expected \.json, \.jsonl or \.ndjson file path, got: .*x\.txt$"):
        _native.json_to_markdown(txt)
    # The name is tested before the file is looked at.
    with pytest.raises(ValueError, match=r"^Expected \.json, \.jsonl or \.ndjson file path, got: .*missing\.txt$"):
        _native.json_to_markdown(str(tmp_path / "missing.txt"))
    with pytest.raises(OSError):
        _native.chunk_json(str(tmp_path / "missing.json"))


def test_bytes_routes():
    doc = b'[{"a": 1}, {"b": 2}]'
    for name in ("x.json", "X.Json", "dir/y.JSONL", "z.ndjson"):
        plain = _native.get_chunks_from_bytes(doc, name, "default", 3, 1, 3, 15)["chunks"]
        with_images, images = _native.get_chunks_with_images_from_bytes(doc, name, "default", 3, 1, 3, 15)
        assert with_images == plain and images == []
        md, images = _native.get_markdown_with_images_from_bytes(doc, name)
        assert md == _native.get_markdown_from_bytes(doc, name) and images == []
    with pytest.raises(RuntimeError, match="^Invalid JSON: "):
        _native.get_chunks_with_images_from_bytes(b"[1,", "x.json", "default", 3, 1, 3, 15)


# ---- errors and hostile input ------------------------------------------------------------------

PINNED = [
    (b"", "EOF while parsing a value at line 1 column 1"),
    (b"[1 2]", "expected ',' or ']' at line 1 column 4"),
    (b"x", "expected value at line 1 column 1"),
    (b"[1] 2", "trailing characters at line 1 column 5"),
    (b"[1,\n]", "trailing comma at line 2 column 1"),
    (b'{"a": 1,}', "trailing comma at line 1 column 9"),
    (b"[1,", "EOF while parsing a value at line 1 column 4"),
    (b'{"a": 1', "EOF while parsing an object at line 1 column 8"),
    (b"-a", "invalid number at line 1 column 2"),
    (b"{1: 2}", "key must be a string at line 1 column 2"),
    (b"[" * 1001, "recursion limit exceeded at line 1 column 1001"),
    (b"1e400", "number out of range at line 1 column 1"),
    (b"9" * 10000, "number out of range at line 1 column 1"),
    (b'"a\x01"', "control character in string at line 1 column 3"),
    (b"NaN", "expected value at line 1 column 1"),
    (b"[1, // c\n2]", "expected value at line 1 column 5"),
    (b"{'a': 1}", "key must be a string at line 1 column 2"),
    (b'"\\q"', "invalid escape at line 1 column 3"),
]


@pytest.mark.parametrize("data,description", PINNED)
def test_pinned_error_descriptions(data, description):
    with pytest.raises(RuntimeError) as info:
        markdown(data)
    assert str(info.value) == "Invalid JSON: " + description


def test_every_truncation_fails_cleanly():
    doc = '{"a": [1, 2.5e3, "x\\u00e9y", {"b": null}], "c": true, "d": "\u20ac"}'
    for cut in range(len(doc)):
        with pytest.raises(RuntimeError, match=r"^Invalid JSON: .* at line 1 column \d+$"):
            markdown(doc[:cut])


@pytest.mark.parametrize(
    "data,name,expected",
    [
        (b"-0", "x.json", "0"),
        (b"1e-400", "x.json", "0.0"),
        (b"-1e-400", "x.json", "-0.0"),
        (b'"\\ud800 \\udfff"', "x.json", "\ufffd \ufffd"),
        (b'"\\ud83d\\ude00"', "x.json", "\U0001F600"),
        (b"\xef\xbb\xbf[1]", "x.json", "1"),
        ('{"a": "caf\u00e9 cr\u00e8me"}'.encode("utf-16-le"), "x.json", "- **a:** caf\u00e9 cr\u00e8me"),
        ('{"a": "caf\u00e9 cr\u00e8me"}'.encode("utf-16-be"), "x.json", "- **a:** caf\u00e9 cr\u00e8me"),
        (b"\xff\xfe" + '["\u20ac"]'.encode("utf-16-le"), "x.json", "\u20ac"),
        # a broken line in the middle is a record of its own, written as literal text; later lines are read
        (b'{"a":1}\n[1,\n{"b":2}\n', "x.jsonl", "- **a:** 1\n\n\\[1,\n\n- **b:** 2"),
        (b"[" * 100000, "x.jsonl", "\\[" * 100000),
        (b"\xef\xbb\xbf{\"a\":1}\n\xef\xbb\xbf{\"b\":2}", "x.jsonl", "- **a:** 1\n\n\ufeff{\"b\":2}"),
        (b"NaN\n// c\n'a'", "x.ndjson", "NaN\n\n// c\n\n'a'"),
    ],
)
def test_documented_results(data, name, expected):
    assert markdown(data, name) == expected


def test_windows_1252_and_invalid_utf8_are_decoded_first():
    text = '[{"name": "Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e", "note": "d\u00e9j\u00e0 vu, na\u00efve fa\u00e7ade"}]'
    md = markdown(text.encode("cp1252"))
    assert literal(md) == oracle.document_markdown(json.loads(text))
    # A stray byte is not valid UTF-8, so the whole input is decoded by guess; the syntax holds.
    assert markdown(b'["ok", "\xff"]').startswith("ok\n\n")


def test_big_objects_and_strings():
    n = 1_000_000
    many = "{" + ",".join(f'"k{i}":{i}' for i in range(n)) + "}"
    md = markdown(many)
    assert md.count("\n") == n - 1 and md.endswith(f"- **k{n - 1}:** {n - 1}")
    repeated = "{" + ",".join(f'"k":{i}' for i in range(n)) + "}"
    assert markdown(repeated) == f"- **k:** {n - 1}"
    # keys equal in their first and last bytes, differing in the middle
    colliding = "{" + ",".join(f'"{"a" * 16}{i:08d}{"b" * 16}":0' for i in range(200_000)) + "}"
    assert markdown(colliding).count("\n") == 200_000 - 1
    big = "x" * (64 << 20)
    assert markdown(f'["{big}"]') == big
    assert markdown(f'{{"s":"{big}"}}\n', "x.jsonl") == "- **s:** " + big
    assert markdown(big + "\n[1]", "x.jsonl") == big + "\n\n- **[0]:** 1"


def test_concurrent_calls_agree(write_file):
    from concurrent.futures import ThreadPoolExecutor

    big = {"rows": [{f"k{j}": j for j in range(40)} for _ in range(300)], "note": "x"}
    path = write_file("t.json", json.dumps(big))
    expected = _native.chunk_json(path)["chunks"]
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda _: _native.chunk_json(path)["chunks"], range(8)))
    assert all(r == expected for r in results)

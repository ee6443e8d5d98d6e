"""E-mail messages and mbox mailboxes: the reader's choices, mailboxes, pictures and the Python surface."""

import html
import mailbox
import os
import re

import pytest

from support import eml_fixtures as fx
from py_brevora import _native

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "eml")


def md(data, name="x.eml"):
    return _native.get_markdown_from_bytes(data, name)


def chunks(data, name="x.eml", mode="default"):
    return _native.get_chunks_from_bytes(data, name, mode, 3, 1, 3, 15)["chunks"]


def pictures(data, name="x.eml"):
    return _native.get_markdown_with_images_from_bytes(data, name)[1]


def meta(data, name="x.eml"):
    return chunks(data, name)[0]["metadata"]["document_metadata"]


# ---- one message ------------------------------------------------------------------------------


def test_plain_message_renders_headers_body_and_metadata():
    data = fx.as_bytes(fx.plain())
    assert md(data) == (
        "# Report\n\n**From:** Ann <ann@example.com>  \n**To:** Bob <bob@example.com>, cy@example.com  \n"
        "**Date:** 2025-03-04T10:00:00+01:00\n\nHi there"
    )
    assert meta(data) == {
        "source_type": "eml",
        "subject": "Report",
        "from": "Ann <ann@example.com>",
        "to": ["Bob <bob@example.com>", "cy@example.com"],
        "cc": [],
        "bcc": [],
        "date": "2025-03-04T10:00:00+01:00",
        "message_id": "m1@example.com",
        "in_reply_to": [],
        "references": [],
        "has_attachments": False,
        "attachment_count": 0,
    }


@pytest.mark.parametrize(
    "message, expected",
    [
        (fx.alternative(), "plain wins"),
        (fx.html_only(), "Fish & chips"),
        (fx.plain(body="Grüße aus Köln", charset="iso-8859-1", cte="quoted-printable"), "Grüße aus Köln"),
        (fx.plain(body="Grüße aus Köln", charset="utf-8", cte="base64"), "Grüße aus Köln"),
        (fx.plain(body="Привет", charset="koi8-r", cte="8bit"), "Привет"),
    ],
)
def test_body_choice(message, expected):
    out = md(fx.as_bytes(message))
    assert expected in out
    assert "loses" not in out


def test_mislabelled_8bit_body_is_read_as_utf8_only_without_transfer_encoding():
    body = "Grüße ünd Öl " * 3
    head = b"Subject: s\r\nContent-Type: text/plain; charset=us-ascii\r\n"
    raw = head + b"\r\n" + body.encode("utf-8") + b"\r\nline two\r\n"
    out = md(raw)
    assert body.strip() in out and "\r" not in out and "line two" in out
    qp = head + b"Content-Transfer-Encoding: base64\r\n\r\n" + __import__("base64").b64encode(body.encode())
    assert body.strip() not in md(qp)


def test_text_labelled_base64_that_is_not_base64_stays_as_written():
    # Plain text and HTML sent as they stand under a base64 label: decoding would give noise.
    out = md(fx.as_bytes(fx.mislabelled_base64()))
    assert "Meeting moved to Friday, 10:00.\nBring the draft (v2)!" in out and "\ufffd" not in out
    html_only = fx.mislabelled_base64()
    html_only.set_payload([html_only.get_payload()[1]])
    assert md(fx.as_bytes(html_only)).endswith("\n\nMeeting moved to Friday.")
    # Real base64 still decodes, however its lines are broken.
    good = fx.plain(body="Grüße aus Köln, 10:00!", cte="base64")
    assert "Grüße aus Köln, 10:00!" in md(fx.as_bytes(good))


def test_text_parts_without_bodies_skip_non_prose():
    raw = (
        b"Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
        b"Content-Type: text/plain\nContent-Disposition: attachment\n\nprose here\n--b\n"
        b"Content-Type: text/css\nContent-Disposition: attachment\n\nbody{color:red}\n--b--\n"
    )
    out = md(raw)
    assert "prose here" in out


def test_every_inline_part_of_a_mixed_message_is_body_text():
    with open(os.path.join(DATA, "mixed_parts.eml"), "rb") as f:
        out = md(f.read())
    body, attachments = out.split("## Attachments")
    assert body.endswith(
        "Body in plain text.\n\n\\-- \nlist footer: unsubscribe at https://lists.example.org/\n\n"
        "Scanned by the gateway \\<ok>\n\nGrüße aus Köln\n\n"
    )
    assert "other alternative" not in out
    assert "attached notes" not in body
    assert "- notes.txt (text/plain)\n\nattached notes, not the body\n" in attachments


def multipart(subtype, *parts):
    boundary = f"b{len(subtype)}{len(parts)}{sum(map(len, parts))}"
    inner = "".join(f"--{boundary}\n{p}\n" for p in parts)
    return f"Content-Type: multipart/{subtype}; boundary={boundary}\n\n{inner}--{boundary}--\n"


def leaf(content_type, body, headers=""):
    head = f"Content-Type: {content_type}\n" if content_type else ""
    return f"{head}{headers}\n{body}\n"


TEXT_A, TEXT_B = leaf("text/plain", "alpha"), leaf(None, "bravo")


@pytest.mark.parametrize(
    "message, body",
    [
        # every inline part of a mixed message, in order; an HTML one as an HTML body is read
        (multipart("mixed", TEXT_A, TEXT_B, leaf("text/html", "<p>cats &amp; <b>dogs</b></p>")), "alpha\n\nbravo\n\ncats & dogs"),
        # one alternative is chosen, the footer after it kept
        (multipart("mixed", multipart("alternative", TEXT_A, leaf("text/html", "<p>other</p>")), TEXT_B), "alpha\n\nbravo"),
        (multipart("mixed", multipart("alternative", leaf("text/html", "<p>only html</p>")), TEXT_B), "only html\n\nbravo"),
        (multipart("alternative", multipart("mixed", TEXT_A, TEXT_B), leaf("text/html", "<p>other</p>")), "alpha\n\nbravo"),
        (multipart("alternative", TEXT_A, leaf("text/html", "<p>other</p>")), "alpha"),
        # a blank first part, or a blank text alternative whose HTML gives the body: nothing twice
        (multipart("mixed", leaf("text/plain", "  "), TEXT_B), "bravo"),
        (multipart("mixed", multipart("alternative", leaf("text/plain", " "), leaf("text/html", "<p>html</p>")), TEXT_B), "html\n\nbravo"),
        # attachments, named parts after the first and attached messages are not body text
        (
            multipart(
                "mixed",
                TEXT_A,
                leaf("text/plain", "attached", "Content-Disposition: attachment\n"),
                leaf("text/plain; name=n.txt", "named"),
                leaf("message/rfc822", "Subject: inner\n\nforwarded"),
                leaf("application/pdf", "%PDF-1.4", "Content-Disposition: inline\n"),
                TEXT_B,
            ),
            "alpha\n\nbravo",
        ),
    ],
)
def test_body_of_nested_structures(message, body):
    out = md(("Subject: s\n" + message).encode())
    assert out.split("\n\n## Attachments")[0] == "# s\n\n" + body


def flowed(body, params):
    return f"Subject: f\r\nContent-Type: text/plain; charset=utf-8{params}\r\n\r\n{body}".encode()


FLOWED = "A para \r\ngraph of  \r\nsoft lines.\r\nA fixed line\r\n> quoted soft \r\n> line\r\n>> deeper\r\n From here\r\n-- \r\nsig\r\n"


@pytest.mark.parametrize(
    "params, lines",
    [
        ("; format=flowed", ["A para graph of  soft lines.", "A fixed line", "> quoted soft line", ">> deeper",
                             "From here", "-- ", "sig"]),
        ('; format="Flowed"; delsp=yes', ["A paragraph of soft lines.", "A fixed line", "> quoted softline",
                                          ">> deeper", "From here", "-- ", "sig"]),
        # not flowed: every line stands as written
        ("", ["A para ", "graph of  ", "soft lines.", "A fixed line", "> quoted soft ", "> line", ">> deeper",
              " From here", "-- ", "sig"]),
    ],
)
def test_flowed_bodies_are_rejoined(params, lines):
    for mode in ("default", "sliding_window"):
        text = "\n".join(c["content"] for c in chunks(flowed(FLOWED, params), mode=mode))
        for line in lines:
            assert line.strip() in text, (mode, line, text)
    body = md(flowed(FLOWED, params)).split("\n\n", 1)[1]
    assert body.count("\n") == len(lines) - 1


def part(content_type, body, headers=""):
    return f"Content-Type: {content_type}\n{headers}\n{body}\n"


@pytest.mark.parametrize(
    "raw, body, attachments",
    [
        # blank and white-space lines before the headers
        ("\n \r\n\t\nSubject: s\n" + multipart("mixed", part("text/plain", "first part"),
                                                        part("text/plain", "c2Vjb25kIHBhcnQ=",
                                                             "Content-Transfer-Encoding: base64\n")),
         "first part\n\nsecond part", None),
        # a part whose type is not type/subtype is text/plain
        ("Subject: s\n" + multipart("mixed", part("text/plain", "alpha"), part("BINARY", "the binary part's words")),
         "alpha\n\nthe binary part's words", None),
        ("Subject: s\nContent-Type: text; charset=utf-8\n\nbare text type", "bare text type", None),
        # a forwarded news article is a message of its own
        ("Subject: s\n" + multipart("mixed", part("text/plain", "see below"),
                                      part("message/news", "Newsgroups: comp.mail\nSubject: Article\n"
                                                           "From: poster@news.example\n\nThe article's words.")),
         "see below", "- (unnamed) (message/rfc822)\n\n### Article\n\n**From:** poster@news.example\n\n"
                      "The article's words."),
        # inline enriched text is body text; as an alternative to plain text it says the same
        ("Subject: s\n" + multipart("mixed", part("text/plain", "alpha"),
                                      part("text/enriched", "<bold>Bold</bold> and <italic>it</italic>\nwraps\n\n"
                                                            "<color><param>red</param>a <<b> tag</color>")),
         "alpha\n\nBold and it wraps\na \\<b> tag", None),
        ("Subject: s\n" + multipart("alternative", part("text/plain", "plain words"),
                                      part("text/enriched", "<bold>plain</bold> words")),
         "plain words", None),
        ("Subject: s\n" + multipart("alternative", part("text/enriched", "<bold>only</bold> enriched")),
         "only enriched", None),
    ],
    ids=["blank-lines-first", "binary-type", "text-type", "news", "enriched", "enriched-alternative", "enriched-only"],
)
def test_messages_as_other_clients_read_them(raw, body, attachments):
    out = md(raw.encode())
    got_body, _, got_attachments = out.split("\n\n", 1)[1].partition("\n\n## Attachments\n\n")
    assert got_body == body
    assert (got_attachments or None) == attachments
    assert meta(raw.encode())["subject"] == "s"


LITERAL_BODY = [
    "Call obj.__init__ with 2*3*4 and the cookie __utma=1.2;",
    "[docs](https://e.com/d) and <user@example.org>, C:\\dir\\*.txt",
    "____",
    "# not a heading",
    "- not a list",
    "1. not a number",
    "> not a quote",
    "--",
]


@pytest.mark.parametrize("mode", ["default", "section", "semantic", "sentence", "page_aware", "sliding_window"])
@pytest.mark.parametrize("html", [False, True])
def test_plain_text_bodies_are_literal_in_chunks(mode, html):
    msg = fx.plain(subject="Literal", body="\n".join(LITERAL_BODY) + "\n")
    if html:
        msg.add_alternative("<p>html</p>", subtype="html")
    data = fx.as_bytes(msg)
    got = chunks(data, mode=mode)
    text = " ".join(" ".join(c["content"] for c in got).split())
    for line in LITERAL_BODY:
        assert line in text, (line, text)
    assert all(c["content_type"] not in ("heading", "bullet_list") or "Literal" in c["content"] for c in got)


def test_plain_text_bodies_render_as_written():
    markdown_it = pytest.importorskip("markdown_it")
    out = md(fx.as_bytes(fx.plain(subject="Literal", body="\n\n".join(LITERAL_BODY) + "\n")))
    body = out.split("\n\n", 2)[2]  # after the subject and the header lines
    rendered = markdown_it.MarkdownIt("commonmark").render(body)
    assert not re.findall(r"<(h\d|ul|ol|li|blockquote|hr|pre|code|a|em|strong)\b", rendered)
    shown = html.unescape(re.sub(r"<[^>]+>", "", rendered))
    for line in LITERAL_BODY:
        assert line + "\n" in shown, (line, shown)


@pytest.mark.parametrize(
    "headers, expected",
    [
        (b"Subject:    \nMessage-ID:\n", {"subject": None, "message_id": ""}),
        (b"From: a@x.org, b@y.org\n", {"from": "a@x.org"}),
        (b"From: Only Name <>\n", {"from": "Only Name"}),
        (b"To: team: a@x.org, B <b@x.org>;\n", {"to": ["a@x.org", "B <b@x.org>"]}),
        (b"In-Reply-To: <a@x>\nReferences: <r1@x> <r2@x>\n", {"in_reply_to": ["a@x"], "references": ["r1@x", "r2@x"]}),
        (b"Subject: =?utf-8?q?caf=C3=A9?=\n", {"subject": "café"}),
        (b"Subject: folded\n  across lines\n", {"subject": "folded  across lines"}),
    ],
)
def test_header_facts(headers, expected):
    m = meta(headers + b"\nbody\n")
    for key, value in expected.items():
        assert m[key] == value, key


def test_only_a_date_and_empty_message():
    assert md(b"Date: Tue, 04 Mar 2025 10:00:00 +0000\n\n") == "**Date:** 2025-03-04T10:00:00Z"
    assert md(b"X-Nothing: 1\n\n") == ""
    with pytest.raises(ValueError, match="^Unknown MD mode: no-such-mode$"):
        chunks(b"X-Nothing: 1\n\n", mode="no-such-mode")


def test_attachments_listed_with_readable_text():
    raw = (
        b"Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n--b\n"
        b"Content-Type: text/plain\nContent-Disposition: attachment; filename=a.txt\n\nattached words\n--b\n"
        b"Content-Type: text/javascript\nContent-Disposition: attachment; filename=s.js\n\nalert(1)\n--b\n"
        b"Content-Disposition: attachment\n\n\x00\x01binary\n--b\n"
        b"Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"\"\n\nxx\n--b--\n"
    )
    out = md(raw)
    assert "## Attachments\n\n- a.txt (text/plain)\n\nattached words\n" in out
    assert "- s.js (text/javascript)\n" in out and "alert" not in out
    assert "- (unnamed)\n" in out
    assert out.endswith("-  (application/octet-stream)")
    assert meta(raw)["attachment_count"] == 4


@pytest.mark.parametrize("controls, readable", [(1, True), (2, False)])
def test_readable_text_threshold(controls, readable):
    text = "a" * 10 + "\x01" * controls + "a" * (10 - controls)
    raw = (
        b"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n--b\n"
        b"Content-Type: text/plain\nContent-Disposition: attachment; filename=t.txt\n\n"
        + text.encode()
        + b"\n--b--\n"
    )
    assert ("aaaa" in md(raw).split("## Attachments")[1]) == readable


def test_picture_names_counter_and_dedup():
    data = fx.as_bytes(fx.with_pictures())
    names = [n for n, _ in pictures(data)]
    assert names == ["image_1.png", "image_2.jpg"]
    raw = (
        b"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n--b\n"
        b"Content-Type: image/png\nContent-Disposition: attachment\n\nPNG1\n--b\n"
        b"Content-Type: image/jpeg\nContent-Disposition: attachment\n\nJPG1\n--b\n"
        b"Content-Type: image/gif\nContent-Disposition: inline\n\nGIF1\n--b\n"
        b"Content-Type: image/png\nContent-Disposition: inline\n\nPNG1\n--b--\n"
    )
    assert pictures(raw) == [("image_1.png", b"PNG1"), ("image_2.jpg", b"JPG1"), ("inline_3.gif", b"GIF1")]


@pytest.mark.parametrize(
    "names, expected",
    [
        (["../../evil.png", "dir\\x.png"], ["evil.png", "x.png"]),
        (["", "  "], ["image_1.png", "image_2.png"]),
        (["a/..", "b/"], ["image_1.png", "image_2.png"]),
        (["same.png", "same.png"], ["same.png"]),
    ],
)
def test_picture_names_are_base_names(names, expected):
    data = fx.as_bytes(fx.with_named_pictures(names))
    assert [n for n, _ in pictures(data)] == expected
    out = md(data)
    for n in names:
        if n.strip():
            assert f"- {n} (image/png)" in out  # the Markdown keeps the full name


def test_attached_message_nested_rendering_and_pictures():
    data = fx.as_bytes(fx.forwarded())
    out = md(data)
    assert "- (unnamed) (message/rfc822)\n\n### Pictures\n" in out
    assert out.count("## Attachments") == 2
    cs, imgs = _native.get_chunks_with_images_from_bytes(data, "f.eml", "default", 3, 1, 3, 15)
    image_chunks = [c["content"] for c in cs if c["content_type"] == "image"]
    assert image_chunks == ["image_1.png", "image_1.png", "image_2.jpg"]
    assert [n for n, _ in imgs] == ["image_1.png", "image_2.jpg"]


def test_deeply_nested_forwards_do_not_overflow():
    raw = b"Subject: leaf\n\nbottom\n"
    for i in range(10000):
        raw = b"Subject: s%d\nContent-Type: message/rfc822\n\n" % i + raw
    out = md(raw)
    assert out.startswith("# s9999")
    assert "(message/rfc822)" in out


# ---- bad input --------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "data",
    [
        b"\x00\xff\xfe garbage \x80\x81",
        b"no colon header line\nand more\n\nbody",
        b"Subject: \xe9t\xe9\n\nb\xe9dy \x00 nul",
        b"Content-Type: multipart/mixed\n\n--x\nContent-Type: text/plain\n\nlost boundary\n",
        b"Content-Type: multipart/mixed; boundary=q\n\n--q\nContent-Type: text/plain\n\nno close line\n",
        b"Content-Type: multipart/mixed; boundary=q\n\nno delimiter at all\n",
        b"Content-Type: image/png\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment\n\n!!!###\n",
        b"Subject: " + b"s" * 200_000 + b"\n\nbody",
        b"To: " + b"a@b.c, " * 20_000 + b"\n\nbody",
    ],
    ids=["garbage", "no-colon", "8bit-nul", "no-boundary", "no-close", "no-delimiter", "bad-base64",
         "long-subject", "many-recipients"],
)
def test_hostile_messages_degrade(data):
    out = md(data)
    assert isinstance(out, str)
    assert isinstance(chunks(data), list)
    for mode in ("section", "sliding_window"):
        chunks(data, mode=mode)


def test_huge_headers_render_in_full():
    out = md(b"Subject: " + b"s" * 100_000_000 + b"\n\nbody")
    assert len(out) == 100_000_008 and out.endswith("\n\nbody")
    out = md(b"To: " + b"a@b.c, " * 1_000_000 + b"\n\nbody")
    assert out.count("a@b.c") == 1_000_000


@pytest.mark.parametrize(
    "data, mailbox_md, skipped",
    [
        (b"", "# Mailbox \u2014 0 messages", []),
        (b"  \r\n\t\n", "# Mailbox \u2014 1 message", ["message 1: not a parseable RFC822 message"]),
    ],
)
def test_empty_message_and_empty_mailbox_both_read(data, mailbox_md, skipped):
    # An empty file is a message with nothing in it, as it is a mailbox without messages.
    assert md(data) == ""
    assert chunks(data) == []
    markdown, images = _native.get_markdown_with_images_from_bytes(data, "x.eml")
    assert (markdown, images) == ("", [])
    assert md(data, "x.mbox") == mailbox_md
    assert meta(data, "x.mbox")["skipped_messages"] == skipped


# ---- mailboxes --------------------------------------------------------------------------------


def test_mailbox_by_mailbox_module(tmp_path):
    msgs = [fx.plain(subject="First", body="From here on, a body line.\nsecond"), fx.alternative(), fx.with_pictures()]
    data = fx.mbox_bytes(msgs, str(tmp_path / "m.mbox"))
    out = md(data, "m.mbox")
    assert out.startswith("# Mailbox \u2014 3 messages\n\n## Message 1\n\n### First")
    assert "From here on, a body line." in out and ">From" not in out
    assert "## Message 3" in out
    assert [n for n, _ in pictures(data, "m.mbox")] == ["msg3_image_1.png", "msg3_image_2.jpg"]
    cs = chunks(data, "m.mbox", "section")
    assert "message_index" not in cs[0]["metadata"]
    by_index = {c["metadata"].get("message_index") for c in cs}
    assert by_index == {None, 1, 2, 3}
    m1 = next(c for c in cs if c["metadata"].get("message_index") == 1)["metadata"]
    assert m1["message_subject"] == "First" and m1["message_id"] == "m1@example.com"
    assert m1["document_metadata"] == {"source_type": "mbox", "message_count": 3, "skipped_messages": []}
    imgs = _native.get_chunks_with_images_from_bytes(data, "m.mbox", "section", 3, 1, 3, 15)[0]
    assert all("message_index" not in c["metadata"] for c in imgs)


SEP = b"From sender Tue Mar  4 10:00:00 2025\n"


@pytest.mark.parametrize(
    "data, count, bodies",
    [
        (b"", 0, []),
        (SEP + b"Subject: a\n\nFrom here on\ntext\n", 1, ["From here on"]),
        (SEP + b"Subject: a\n\nFrom here on\nX-Header: v\n", 1, ["From here on"]),
        (SEP + b"Subject: a\n\nbody a\n" + SEP + b"Subject: b\n\nbody b\n", 2, ["body a", "body b"]),
        (SEP + b"Subject: a\n\nx\nFrom -\nSubject: b\n\ny\n", 2, ["x", "y"]),
        (b"\n" + SEP + b"Subject: b\n\ny\n", 2, ["y"]),
        (SEP + b"Subject: a\n\n>From the start\n>>From two\n>Fromage\n", 1,
         ["From the start", ">From two", ">Fromage"]),
        (b"Subject: lone\n\nno separator at all\n", 1, ["no separator at all"]),
    ],
)
def test_mailbox_split_rules(data, count, bodies):
    out = md(data, "x.mbox")
    assert out.startswith("# Mailbox \u2014 %d message%s" % (count, "" if count == 1 else "s"))
    for b in bodies:
        assert b in out
    assert meta(data, "x.mbox")["message_count"] == count


def test_mailbox_skips_unreadable_message_and_keeps_numbers():
    # Only text before the first separator can be blank; the parser finds no message in it.
    data = b" \n" + SEP + b"Subject: two\n\nsecond body\n" + SEP + b"Subject: three\n\nthird body\n"
    out = md(data, "x.mbox")
    assert "## Message 1" not in out and "## Message 2" in out and "## Message 3" in out
    cs = chunks(data, "x.mbox", "section")
    assert cs[0]["metadata"]["document_metadata"]["skipped_messages"] == [
        "message 1: not a parseable RFC822 message"
    ]
    assert {c["metadata"].get("message_index") for c in cs} == {None, 2, 3}


def test_mailbox_keys_follow_sections_not_look_alike_text():
    data = (
        SEP + b"Subject: Message 7\n\n# Message 2\n\nbody of one\n\nMessage 3\n"
        + SEP + b"Subject: two\n\nbody of two\n"
    )
    cs = chunks(data, "x.mbox", "section")
    for c in cs:
        if "body of one" in c["content"] or "Message 3" == c["content"].strip():
            assert c["metadata"]["message_index"] == 1
        if "body of two" in c["content"]:
            assert c["metadata"]["message_index"] == 2


def test_mailbox_heading_copied_into_a_body_does_not_move_keys():
    data = SEP + b"Subject: one\n\nintro\n\n## Message 2\n\nfake part\n" + SEP + b"Subject: two\n\nreal two\n"
    for mode in ("section", "default"):
        cs = chunks(data, "x.mbox", mode)
        fake = [c for c in cs if "fake part" in c["content"]]
        real = [c for c in cs if "real two" in c["content"]]
        assert fake and real
        assert {c["metadata"]["message_index"] for c in fake} == {1}, mode
        assert {c["metadata"]["message_index"] for c in real} == {2}, mode


def test_mailbox_fence_in_a_body_is_text_and_hides_no_section():
    data = SEP + b"Subject: a\n\n```\ncode\n" + b"".join(SEP + b"Subject: s\n\nb\n" for _ in range(5000))
    cs = chunks(data, "x.mbox", "section")
    assert any("```\ncode" in c["content"] for c in cs)
    assert {c["metadata"].get("message_index") for c in cs} - {None} == set(range(1, 5002))


def test_mailbox_of_many_tiny_messages():
    data = b"".join(SEP + b"Subject: s%d\n\nb\n" % i for i in range(20000))
    out = md(data, "x.mbox")
    assert out.startswith("# Mailbox \u2014 20000 messages") and "## Message 20000" in out
    every = b"".join(b"From line %d\n" % i for i in range(1000))
    assert md(SEP + b"Subject: s\n\n" + every, "x.mbox").startswith("# Mailbox \u2014 1 message\n")


# ---- Python surface ---------------------------------------------------------------------------

EML_FUNCTIONS = [
    "chunk_eml",
    "chunk_eml_section",
    "chunk_eml_semantic",
    "chunk_eml_sentence",
    "chunk_eml_page_aware",
    "chunk_eml_sliding_window",
    "eml_to_markdown",
    "stream_eml_chunks",
    "chunk_eml_with_images",
    "eml_to_markdown_with_images",
]


def test_functions_registered_in_order_before_json():
    names = list(_native.__all__)
    start = names.index("chunk_eml")
    assert names[start : start + 10] == EML_FUNCTIONS
    assert names.index("chunk_md") < start < names.index("chunk_json")
    assert _native.chunk_eml_with_images.__text_signature__ == (
        "(file_path, mode, rows_per_chunk, window_size, overlap, sentences_per_chunk, paragraphs_per_page, "
        "max_chunk_chars)"
    )


def test_path_functions(write_file):
    data = fx.as_bytes(fx.with_pictures())
    p = write_file("Mail.EML", data)
    assert _native.chunk_eml(p)["chunks"] == _native.chunk_eml(file_path=p)["chunks"]
    assert _native.eml_to_markdown(p) == md(data)
    text, imgs = _native.eml_to_markdown_with_images(p)
    assert [n for n, _ in imgs] == ["image_1.png", "image_2.jpg"] and imgs[0][1] == fx.PNG
    cs, imgs2 = _native.chunk_eml_with_images(p, "default", 0, 3, 1, 3, 15, 0)
    assert cs[0] == {"content": "image_1.png", "content_type": "image", "metadata": {"image_name": "image_1.png"}}
    streamed = list(_native.stream_eml_chunks(p, "section", 3, 1, 3, 15))
    assert streamed == _native.chunk_eml_section(p)["chunks"]
    box = write_file("box.MBOX", open(os.path.join(DATA, "three.mbox"), "rb").read())
    assert any("message_index" in c["metadata"] for c in _native.chunk_eml(box)["chunks"])


def test_path_and_argument_errors(write_file):
    p = write_file("m.eml", fx.as_bytes(fx.plain()))
    blank = write_file("blank.eml", b"X-A: 1\n\n")
    bad = write_file("mail.txt", b"Subject: x\n\ny")
    with pytest.raises(ValueError, match="^Expected .eml or .mbox file path, got: .*mail.txt$"):
        _native.chunk_eml(bad)
    with pytest.raises(ValueError, match="Expected .eml or .mbox"):
        _native.stream_eml_chunks(bad, "default", 3, 1, 3, 15)
    with pytest.raises(OSError):
        _native.eml_to_markdown(p + ".missing.eml")
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        _native.chunk_eml_sentence(p, 0)
    with pytest.raises(ValueError, match="^sentences_per_chunk must be greater than 0$"):
        _native.chunk_eml_sentence(blank, 0)
    with pytest.raises(ValueError, match="^overlap must be less than window_size$"):
        _native.chunk_eml_sliding_window(p, 3, 3)
    with pytest.raises(ValueError, match="^Unknown MD mode: nope$"):
        _native.chunk_eml_with_images(p, "nope", 0, 3, 1, 3, 15, 0)
    with pytest.raises(OverflowError):
        _native.chunk_eml_with_images(p, "default", -1, 3, 1, 3, 15, 0)
    with pytest.raises(TypeError):
        _native.chunk_eml()
    with pytest.raises(TypeError):
        _native.chunk_eml(p, 1)
    with pytest.raises(TypeError):
        _native.chunk_eml_sentence(p, "3")


def test_bytes_names_choose_message_or_mailbox():
    data = SEP + b"Subject: a\n\nbody\n"
    assert md(data, "x.eml").startswith("# a")
    assert md(data, "X.MBOX").startswith("# Mailbox")

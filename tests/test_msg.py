"""Outlook messages: the reader's choices over generated compound files, pictures, hostile
layouts and the Python surface."""

import os
import struct

import pytest

from support import msg_fixtures as fx
from support.msg_fixtures import PT_DOUBLE, PT_LONG, PT_SYSTIME, Message
from py_brevora import _native

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "msg")
MSG_FUNCTIONS = [
    "chunk_msg",
    "chunk_msg_section",
    "chunk_msg_semantic",
    "chunk_msg_sentence",
    "chunk_msg_page_aware",
    "chunk_msg_sliding_window",
    "msg_to_markdown",
    "stream_msg_chunks",
    "chunk_msg_with_images",
    "msg_to_markdown_with_images",
]


def md(data):
    return _native.get_markdown_from_bytes(data, "x.msg")


def chunks(data, mode="default"):
    return _native.get_chunks_from_bytes(data, "x.msg", mode, 3, 1, 3, 15)["chunks"]


def meta(data):
    return chunks(data)[0]["metadata"]["document_metadata"]


def report():
    m = Message()
    m.string(0x0037, "Quarterly report").string(0x0C1A, "Ann").string(0x5D01, "ann@example.com")
    m.string(0x1000, "Numbers are up.\r\n\r\nSee the attachment.")
    m.prop(PT_LONG, 0x0017, 2).prop(PT_SYSTIME, 0x0039, fx.filetime(2025, 3, 4, 9, 30))
    m.prop(PT_SYSTIME, 0x0E06, fx.filetime(2025, 3, 4, 9, 31))
    m.string(0x0070, "Quarterly report")
    m.recipient("Bob", "bob@example.com", 1).recipient("Cy", "cy@example.com", 1)
    m.recipient("Dee", "dee@example.com", 3)
    m.attachment("summary.pdf", b"%PDF-1.4", mime="application/pdf")
    return m


# ---- the message --------------------------------------------------------------------------------


def test_report_renders_and_describes_itself():
    data = report().bytes()
    assert md(data) == (
        "# Quarterly report\n\n**From:** Ann <ann@example.com>  \n"
        "**To:** Bob <bob@example.com>, Cy <cy@example.com>  \n**Sent:** 2025-03-04 09:30:00  \n"
        "**Importance:** High\n\nNumbers are up.\n\nSee the attachment.\n\n"
        "## Attachments\n\n- summary.pdf (application/pdf)"
    )
    assert meta(data) == {
        "source_type": "msg",
        "message_class": "IPM.Note",
        "subject": "Quarterly report",
        "from": "Ann <ann@example.com>",
        "to": ["Bob <bob@example.com>", "Cy <cy@example.com>"],
        "cc": [],
        "bcc": ["Dee <dee@example.com>"],
        "sent_date": "2025-03-04 09:30:00",
        "received_date": "2025-03-04 09:31:00",
        "importance": "High",
        "conversation_topic": "Quarterly report",
        "has_attachments": True,
        "attachment_count": 1,
    }


RTF = b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold} world\\par\nSecond\\par}"


@pytest.mark.parametrize(
    "build, body",
    [
        (lambda m: m.string(0x1000, "plain").binary(0x1013, b"<p>html</p>"), "plain"),
        (lambda m: m.string(0x1000, "  \0\0").binary(0x1013, b"<p>html</p>"), "html"),
        (lambda m: m.binary(0x1013, b"<p>caf\xe9</p>").prop(PT_LONG, 0x3FFD, 1252), "café"),
        (lambda m: m.binary(0x1013, "<p>привет</p>".encode("cp1251")).prop(PT_LONG, 0x3FFD, 1251), "привет"),
        (lambda m: m.binary(0x1013, b"\xef\xbb\xbf<p>\xc3\xa9</p>").prop(PT_LONG, 0x3FFD, 932), "é"),
        (lambda m: m.binary(0x1013, b"<p>\xe3\x81\x82</p>").prop(PT_LONG, 0x3FDE, 65001), "あ"),
        (lambda m: m.binary(0x1013, b"<p> </p>").string(0x1013, "<h2>Text form</h2>"), "## Text form"),
        (lambda m: m.binary(0x1013, b"<p></p>").binary(0x1009, fx.lzfu(RTF)), "Hello **bold** world\n\nSecond"),
        (lambda m: m.binary(0x1009, fx.mela(RTF)), "Hello **bold** world\n\nSecond"),
        (lambda m: m.binary(0x1009, fx.lzfu(b"{\\rtf1 \\par\\par }")), None),
    ],
)
def test_body_choice(build, body):
    m = Message().string(0x0037, "S")
    build(m)
    text = md(m.bytes())
    if body is None:
        assert text == "# S"
    else:
        assert text == "# S\n\n" + body


@pytest.mark.parametrize("mode", ["default", "section", "sentence", "sliding_window"])
def test_a_plain_text_body_stays_literal_in_chunks(mode):
    # A plain-text body is not Markdown: its underscores, stars, brackets and a line opening with
    # "#" or "- " read back as written, not as emphasis, links, headings or list items.
    lines = ["Call obj.__init__ with 2*3*4 and __utma= set.", "# not a heading", "- not an item",
             "See [docs](https://e.com/d) for more."]
    m = Message().string(0x0037, "S").string(0x1000, "\n".join(lines))
    text = "\n".join(c["content"] for c in chunks(m.bytes(), mode))
    for line in lines:
        assert line in text, (mode, line)
    assert not [c for c in chunks(m.bytes()) if c["content_type"] in ("heading", "bullet_list") and "not" in c["content"]]


@pytest.mark.parametrize(
    "rtf",
    [
        b"short",
        struct.pack("<IIII", 12, 10, 0x44434241, 0) + b"x",
        fx.mela(b"not rtf at all"),
        fx.lzfu(b"", raw_size=0),
    ],
)
def test_refused_rtf_body_is_no_body_and_the_message_reads_on(rtf):
    inner = Message(prefix="").string(0x0037, "Inner").binary(0x1009, rtf)
    m = Message().string(0x0037, "Outer").binary(0x1009, rtf).recipient("Bob", "bob@example.com")
    m.attachment(embedded=inner).attachment("second.txt", b"x")
    assert md(m.bytes()) == (
        "# Outer\n\n**To:** Bob <bob@example.com>\n\n## Attachments\n\n- Inner.msg\n\n**Subject:** Inner\n- second.txt"
    )


def test_recipients_and_display_fallbacks():
    m = Message().string(0x0037, "S")
    m.recipient("Exchange Only", "/O=ORG/OU=X/CN=RECIPIENTS/CN=EO", 1, addrtype="EX")
    m.recipient("With Smtp", "/O=ORG/CN=Recipients/CN=WS", 1, addrtype="EX", smtp="ws@example.com")
    m.recipient(None, "/o=org/cn=x", 1, addrtype="SMTP")  # neither name nor usable address: skipped
    m.recipient("No Kind", "nk@example.com")
    m.recipient("same@example.com", " same@example.com ", 2, addrtype=" smtp ")
    m.string(0x0E04, "ignored; to list").string(0x0E02, "Hidden One; Hidden Two")
    d = meta(m.bytes())
    assert d["to"] == ["Exchange Only", "With Smtp <ws@example.com>", "No Kind <nk@example.com>"]
    assert d["cc"] == ["same@example.com"]
    assert d["bcc"] == ["Hidden One; Hidden Two"]
    assert "Hidden" not in md(m.bytes())

    cc_only = Message().string(0x0037, "S").recipient("Cy", "cy@example.com", 2).string(0x0E04, "Ann; Bob")
    assert meta(cc_only.bytes())["to"] == ["Ann; Bob"]


@pytest.mark.parametrize("value, text", [(0, "Low"), (1, "Normal"), (2, "High"), (5, "Normal"), (4294967295, "Normal")])
def test_importance(value, text):
    m = Message().string(0x0037, "S").prop(PT_LONG, 0x0017, value)
    assert meta(m.bytes())["importance"] == text
    assert ("**Importance:**" in md(m.bytes())) == (text != "Normal")


def test_class_facts():
    appt = Message().string(0x001A, "IPM.Schedule.Meeting.Request").string(0x0037, "Sync")
    appt.named(fx.GUID_APPOINTMENT, [(0x820D, 1), (0x820E, 2), (0x8208, 3)])
    appt.prop(PT_SYSTIME, 0x8001, fx.filetime(2025, 5, 1, 10)).prop(PT_SYSTIME, 0x8002, fx.filetime(2025, 5, 1, 11))
    appt.string(0x8003, "Room 4")
    assert md(appt.bytes()) == (
        "# Sync\n\n**Start:** 2025-05-01 10:00:00  \n**End:** 2025-05-01 11:00:00  \n**Location:** Room 4"
    )
    assert meta(appt.bytes())["message_class"] == "IPM.Schedule.Meeting.Request"

    task = Message().string(0x001A, "IPM.TaskRequest").string(0x0037, "Do it")
    task.named(fx.GUID_TASK, [(0x8104, 1), (0x8105, 2), (0x8101, 3), (0x8102, 4)])
    task.prop(PT_SYSTIME, 0x8002, fx.filetime(2025, 6, 1)).prop(PT_LONG, 0x8003, 2)
    task.prop(PT_DOUBLE, 0x8004, 0.333)
    assert md(task.bytes()) == "# Do it\n\n**Due:** 2025-06-01 00:00:00  \n**Status:** Complete  \n**% Complete:** 33"
    for value, shown in [(float("nan"), "0"), (1e300, "9223372036854775807"), (-1e300, "-9223372036854775808"), (0.005, "1")]:
        t = Message().string(0x001A, "IPM.Task").string(0x0037, "T").named(fx.GUID_TASK, [(0x8102, 1)])
        t.prop(PT_DOUBLE, 0x8001, value)
        assert md(t.bytes()).endswith("**% Complete:** " + shown)

    contact = Message().string(0x001A, "ipm.contact").string(0x0037, "Ann Lee")
    for pid, value in [(0x3A00, "acct"), (0x3A09, "555-home"), (0x3A1B, "555-second"), (0x3A16, "Acme"), (0x3A08, "555-biz")]:
        contact.string(pid, value)
    assert md(contact.bytes()) == (
        "# Ann Lee\n\n**Company:** Acme  \n**Business Phone:** 555-biz  \n**Home Phone:** 555-home  \n**Account:** acct"
    )
    # Other classes get no facts, even with the named properties present.
    note = Message().string(0x0037, "N").named(fx.GUID_TASK, [(0x8101, 1)]).prop(PT_LONG, 0x8001, 2)
    assert md(note.bytes()) == "# N"


PNG = b"\x89PNG\r\n\x1a\n" + b"\0" * 16
JPEG = b"\xff\xd8\xff\xe0" + b"\0" * 16


def test_attachments_and_pictures():
    m = Message().string(0x0037, "Pics")
    m.attachment("photo.JPG", b"jpegdata")
    m.attachment(None, PNG, mime="image/png; name=x.png")
    m.attachment(None, JPEG, mime="application/octet-stream")
    m.attachment("logo.png", PNG).attachment("logo.png", PNG + b"2")
    m.attachment("empty.png", b"").attachment("missing.png")
    m.attachment("notes.txt", PNG)  # found by its data's signature, saved under its own name
    m.attachment("../../etc/evil.png", PNG).attachment("dir\\..", PNG)
    text, pics = _native.get_markdown_with_images_from_bytes(m.bytes(), "x.msg")
    assert [n for n, _ in pics] == ["photo.JPG", "image_2.png", "image_3.jpg", "logo.png", "notes.txt", "evil.png",
                                    "image_8.png"]
    assert text.endswith(
        "- photo.JPG\n- (unnamed) (image/png; name=x.png)\n- (unnamed) (application/octet-stream)\n- logo.png\n"
        "- logo.png\n- empty.png\n- missing.png\n- notes.txt\n- ../../etc/evil.png\n- dir\\.."
    )
    got, images = _native.get_chunks_with_images_from_bytes(m.bytes(), "x.msg", "default", 3, 1, 3, 15)
    image_chunks = [c["content"] for c in got if c["content_type"] == "image"]
    assert image_chunks.count("logo.png") == 2
    assert [n for n, _ in images].count("logo.png") == 1
    assert meta(m.bytes())["attachment_count"] == 10


def test_attached_messages():
    inner = Message().string(0x0037, "Inner subject").string(0x0C1A, "Zed").string(0x0C1F, "zed@example.com")
    inner.string(0x0C1E, "SMTP").string(0x0E04, "Ann; Bob").string(0x1000, "Inner body")
    inner.prop(PT_SYSTIME, 0x0039, fx.filetime(2024, 1, 2, 3, 4, 5)).prop(PT_LONG, 0x3FFD, 1251)
    inner.string(0x0070, "not shown")
    nameless = Message().binary(0x1013, b"<p>only a body</p>")
    bare = Message()
    m = Message().string(0x0037, "Fwd").attachment(embedded=inner).attachment("named.msg", embedded=nameless)
    m.attachment(embedded=bare).attachment("last.txt")
    assert md(m.bytes()) == (
        "# Fwd\n\n## Attachments\n\n- Inner subject.msg\n\n**Subject:** Inner subject  \n"
        "**From:** Zed <zed@example.com>  \n**To:** Ann; Bob  \n**Sent:** 2024-01-02 03:04:05\n\nInner body\n"
        "- named.msg\n\nonly a body\n- (unnamed)\n- last.txt"
    )


def test_string_forms_through_the_reader():
    m = Message().string(0x0037, b"Gr\xfc\xdfe").prop(PT_LONG, 0x3FFD, 1252)
    assert meta(m.bytes())["subject"] == "Grüße"
    m = Message().string(0x0037, b"\x82\xa0").prop(PT_LONG, 0x3FFD, 932)
    assert meta(m.bytes())["subject"] == "あ"
    m = Message()
    m.streams[fx.substg("", 0x0037, "001F")] = b"\0\0\0\0"
    m.streams[fx.substg("", 0x0037, "001E")] = b"eight-bit"
    assert meta(m.bytes())["subject"] == "eight-bit"


def test_blank_markdown_gives_no_chunks_but_checks_the_mode():
    m = Message().prop(PT_LONG, 0x0017, 1)
    assert md(m.bytes()) == ""
    assert _native.get_chunks_from_bytes(m.bytes(), "x.msg", "default", 3, 1, 3, 15)["chunks"] == []
    with pytest.raises(ValueError, match="^Unknown MD mode: no-such-mode$"):
        _native.get_chunks_from_bytes(m.bytes(), "x.msg", "no-such-mode", 3, 1, 3, 15)
    pics = Message().attachment(None, PNG).bytes()  # pictures only; the list item is text
    assert md(pics) == "## Attachments\n\n- (unnamed)"


def test_failures_through_bytes():
    with pytest.raises(RuntimeError, match=r"^Not a valid \.msg \(CFB\) file: "):
        md(b"not a compound file")
    with pytest.raises(RuntimeError, match=r"^Not an Outlook \.msg file \(no MAPI property streams found\)$"):
        md(fx.compound_file({"/other": b"x"}))
    only_subject = fx.compound_file({fx.substg("", 0x0037, "001F"): "Subject".encode("utf-16-le")})
    assert md(only_subject) == "# Subject"
    with pytest.raises(ValueError, match="Unknown MD mode: nope"):
        chunks(report().bytes(), mode="nope")


# ---- hostile layouts -----------------------------------------------------------------------------


def test_hostile_property_streams_and_maps():
    m = Message().string(0x0037, "S")
    m.fixed = [(PT_LONG, 0x0017, 2)] * 1000
    m.streams["/__properties_version1.0"] = fx.props(32, m.fixed) + b"\x01" * 5
    m.with_props = False
    assert meta(m.bytes())["importance"] == "High"
    # A named map of odd length, predefined GUID indexes and many entries resolves nothing wrongly.
    t = Message().string(0x001A, "IPM.Task").string(0x0037, "T").prop(PT_LONG, 0x8001, 2)
    t.streams["/__nameid_version1.0/__substg1.0_00020102"] = fx.GUID_TASK + b"xyz"
    t.streams["/__nameid_version1.0/__substg1.0_00030102"] = (
        struct.pack("<IHH", 0x8101, 1 << 1, 1) + struct.pack("<IHH", 0x8101, 2 << 1, 1)
    ) * 50000 + b"odd"
    assert md(t.bytes()) == "# T"
    # FILETIME 0 and the largest value.
    f = Message().string(0x0037, "F").prop(PT_SYSTIME, 0x0039, 0).prop(PT_SYSTIME, 0x0E06, 2**64 - 1)
    assert meta(f.bytes())["sent_date"] is None
    assert meta(f.bytes())["received_date"] == "60056-05-28 05:36:10"


def test_many_recipient_storages():
    m = Message().string(0x0037, "Many")
    for i in range(3000):
        m.recipient("R%d" % i, None, 2)
    d = meta(m.bytes())
    assert len(d["cc"]) == 3000 and d["cc"][0] == "R0" and d["cc"][-1] == "R2999"


def test_hostile_compound_files_fail_with_the_pinned_prefix():
    good = report().bytes()
    cases = [good[:100], good[:512], good[:1024]]
    loop_fat = bytearray(good)
    # Every FAT entry of the first FAT sector points at itself: every chain loops.
    first_fat = struct.unpack_from("<I", good, 76)[0]
    base = (first_fat + 1) * 512
    for k in range(128):
        struct.pack_into("<I", loop_fat, base + 4 * k, k)
    cases.append(bytes(loop_fat))
    huge = bytearray(good)
    struct.pack_into("<I", huge, 44, 0x7FFFFFFF)  # FAT sector count
    cases.append(bytes(huge))
    for data in cases:
        try:
            md(data)
        except RuntimeError as e:
            assert str(e).startswith(("Not a valid .msg (CFB) file: ", "Not an Outlook .msg file"))


# ---- the Python surface --------------------------------------------------------------------------


def test_functions_are_registered_before_the_eml_ones():
    names = list(_native.__all__)
    for n in MSG_FUNCTIONS:
        assert n in names
    assert names.index("msg_to_markdown_with_images") < names.index("chunk_eml")
    assert names.index("chunk_msg") > names.index("chunk_md")


def test_path_functions(tmp_path):
    data = report().bytes()
    path = tmp_path / "Mail.MSG"
    path.write_bytes(data)
    p = str(path)
    assert _native.msg_to_markdown(p) == md(data)
    assert _native.chunk_msg(file_path=p)["chunks"] == chunks(data)
    for name, args in [
        ("chunk_msg_section", ()),
        ("chunk_msg_semantic", ()),
        ("chunk_msg_sentence", (2,)),
        ("chunk_msg_page_aware", (5,)),
        ("chunk_msg_sliding_window", (3, 1)),
    ]:
        assert getattr(_native, name)(p, *args)["chunks"]
    assert list(_native.stream_msg_chunks(p, "default", 3, 1, 3, 15)) == chunks(data)
    got, pics = _native.chunk_msg_with_images(p, "default", 0, 3, 1, 3, 15, 0)
    assert got == chunks(data) and pics == []
    assert _native.msg_to_markdown_with_images(p) == (md(data), [])
    with pytest.raises(ValueError, match="sentences_per_chunk must be greater than 0"):
        _native.chunk_msg_sentence(p, 0)
    with pytest.raises(ValueError, match="overlap must be less than window_size"):
        _native.chunk_msg_sliding_window(p, 3, 3)
    with pytest.raises(OverflowError):
        _native.chunk_msg_with_images(p, "default", -1, 3, 1, 3, 15, 0)


def test_path_failures(tmp_path):
    bak = tmp_path / "mail.msg.bak"
    with pytest.raises(ValueError, match=r"^Expected \.msg file path, got: .*mail\.msg\.bak$"):
        _native.chunk_msg(str(bak))  # refused before reading: the file does not even exist
    with pytest.raises(ValueError, match=r"^Expected \.msg file path"):
        _native.stream_msg_chunks(str(bak), "default", 3, 1, 3, 15)
    with pytest.raises(OSError, match=r"^Failed to read \.msg file: "):
        _native.msg_to_markdown(str(tmp_path / "missing.msg"))
    with pytest.raises(TypeError):
        _native.chunk_msg()


# ---- files packed by an independent writer -------------------------------------------------------


def fixture(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


@pytest.mark.parametrize(
    "name, expected",
    [(n[:-4], n[:-4] + ".md") for n in sorted(os.listdir(DATA)) if n.endswith(".msg")] if os.path.isdir(DATA) else [],
)
def test_gsf_packed_fixtures(name, expected):
    with open(os.path.join(DATA, expected), encoding="utf-8") as f:
        assert md(fixture(name + ".msg")) == f.read()

"""Builds the e-mail test messages with Python's email and mailbox packages.

The tests import the builders; `python3 eml_fixtures.py` rewrites the committed copies in
tests/fixtures/eml/ (small files, kept so the reader can be tried on them by hand).
"""

import mailbox
import os
from email.message import EmailMessage
from email.policy import default

PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082"
)
JPEG = b"\xff\xd8\xff\xe0" + b"\x00\x10JFIF\x00" + b"\x11" * 40 + b"\xff\xd9"
GIF = b"GIF89a" + b"\x01\x00\x01\x00\x00\x00\x00;"


def plain(subject="Report", body="Hi there", charset="utf-8", cte=None, **headers):
    m = EmailMessage()
    if subject is not None:
        m["Subject"] = subject
    m["From"] = headers.pop("frm", "Ann <ann@example.com>")
    m["To"] = headers.pop("to", "Bob <bob@example.com>, cy@example.com")
    m["Date"] = headers.pop("date", "Tue, 04 Mar 2025 10:00:00 +0100")
    m["Message-ID"] = headers.pop("mid", "<m1@example.com>")
    for k, v in headers.items():
        m[k.replace("_", "-")] = v
    kwargs = {"charset": charset}
    if cte:
        kwargs["cte"] = cte
    m.set_content(body, **kwargs)
    return m


def alternative():
    m = plain(body="plain wins")
    m.add_alternative("<p>html <b>loses</b></p>", subtype="html")
    return m


def html_only():
    m = EmailMessage()
    m["Subject"] = "Html"
    m["From"] = "a@example.com"
    m.set_content("<html><body><p>Fish &amp; chips</p></body></html>", subtype="html")
    return m


def with_pictures():
    m = plain(subject="Pictures", body="See attached.")
    m.add_attachment(PNG, maintype="image", subtype="png")
    m.add_attachment(JPEG, maintype="image", subtype="jpeg")
    m.add_attachment(b"col1,col2\n1,2\n", maintype="text", subtype="csv", filename="data.csv")
    return m


def with_inline_picture():
    m = plain(subject="Inline", body="text body")
    m.add_alternative('<p>look <img src="cid:pic1"></p>', subtype="html")
    html = m.get_payload()[1]
    html.add_related(GIF, maintype="image", subtype="gif", cid="<pic1>")
    return m


def with_named_pictures(names):
    m = plain(subject="Named", body="names")
    for name in names:
        m.add_attachment(PNG, maintype="image", subtype="png", filename=name)
    return m


def forwarded():
    inner = with_pictures()
    outer = plain(subject="Fwd", body="forwarding")
    outer.add_attachment(PNG, maintype="image", subtype="png")
    outer.add_attachment(inner)
    return outer


def mbox_bytes(messages, path):
    """A mailbox written by Python's mailbox module (its own separators and >From quoting)."""
    if os.path.exists(path):
        os.remove(path)
    box = mailbox.mbox(path)
    for m in messages:
        box.add(m)
    box.flush()
    box.close()
    with open(path, "rb") as f:
        return f.read()


def mislabelled_base64():
    """A text part sent as it stands but labelled base64, as some mailers and list servers do; and
    an HTML alternative with the same fault."""
    m = plain(subject="Minutes", body="Meeting moved to Friday, 10:00.\nBring the draft (v2)!\n", cte="7bit")
    m.add_alternative("<p>Meeting moved to <b>Friday</b>.</p>\n", subtype="html", cte="7bit")
    for part in m.iter_parts():
        part.replace_header("Content-Transfer-Encoding", "base64")
    return m


def mixed_parts():
    """A list message: the text and HTML alternatives of the body, then inline parts as list
    servers and gateways add them (a footer, an HTML note, quoted-printable text), an attached
    text file and a picture."""
    m = plain(subject="Weekly notes", body="Body in plain text.")
    m.add_alternative("<p>Body in <b>HTML</b>, the other alternative.</p>", subtype="html")
    m.make_mixed()
    for content, subtype, cte in [
        ("-- \nlist footer: unsubscribe at https://lists.example.org/", "plain", None),
        ("<p>Scanned by the gateway &lt;ok&gt;</p>", "html", None),
        ("Grüße aus Köln", "plain", "quoted-printable"),
    ]:
        part = EmailMessage()
        part.set_content(content, subtype=subtype, cte=cte, disposition="inline")
        m.attach(part)
    m.add_attachment("attached notes, not the body", filename="notes.txt")
    m.add_attachment(PNG, maintype="image", subtype="png", filename="chart.png")
    return m


def as_bytes(m):
    return m.as_bytes(policy=default)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "eml")
    os.makedirs(out, exist_ok=True)
    for name, m in [
        ("plain.eml", plain()),
        ("alternative.eml", alternative()),
        ("pictures.eml", with_pictures()),
        ("forwarded.eml", forwarded()),
        ("mislabelled_base64.eml", mislabelled_base64()),
        ("mixed_parts.eml", mixed_parts()),
    ]:
        with open(os.path.join(out, name), "wb") as f:
            f.write(as_bytes(m))
    mbox_bytes(
        [plain(subject="First", body="From here on, a body line.\nsecond line"), alternative(), with_pictures()],
        os.path.join(out, "three.mbox"),
    )


if __name__ == "__main__":
    main()

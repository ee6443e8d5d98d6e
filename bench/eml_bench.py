"""E-mail figures, from one run, on inputs cached under bench/corpus/eml (not committed):
- 100+ MB of generated .eml files (plain, HTML-only, alternative, text and picture attachments,
  attached messages, encoded words, quoted-printable and base64 bodies), the same messages as one
  .mbox and a tenth of them as another, and mailboxes of 100,000 and 1,000,000 tiny messages;
- eml_to_markdown and chunk_eml against a Python peer building the same Markdown with the standard
  library (message_from_bytes with policy.default, the headers, get_body(("plain", "html")),
  iter_attachments, html2text for HTML-only bodies; html2text pip-installed here only);
- the .mbox against mailbox.mbox iteration with the same peer, and per-message time at 1,000,000
  tiny messages against 100,000;
- peak RSS of the Markdown functions over input + Markdown, of chunk_eml over chunk_md's on the same
  Markdown; per-MB time at a tenth of the size; two threads against one.

Usage: PYTHONPATH=build-dev/python python bench/eml_bench.py [--mb 100]
"""
import argparse
import email
import mailbox
import os
import random
import sys
import tempfile
from email import policy
from email.message import EmailMessage

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

OUT = os.path.join(common.CORPUS, "eml")


def _text(rng, paragraphs):
    return "\n\n".join(" ".join(common._sentence(rng) for _ in range(rng.randint(3, 6))) for _ in range(paragraphs))


def _html(rng, paragraphs):
    return "<html><body>" + "".join(
        f"<p>{common._sentence(rng)} <b>{rng.choice(common.WORDS)}</b> <a href='https://example.org/{i}'>link</a> "
        f"{common._sentence(rng)}</p>" + ("<ul><li>one</li><li>two</li></ul>" if i % 3 == 0 else "")
        for i in range(paragraphs)) + "</body></html>"


def message(n, rng):
    """One generated message; the kind turns with n."""
    kind = n % 7
    m = EmailMessage()
    # Non-ASCII header text leaves as RFC 2047 encoded words.
    m["Subject"] = f"Größe {n}: Grüße" if kind == 5 else f"Report {n}: {common._sentence(rng)}"
    m["From"] = f"Sender {n % 97} <s{n % 97}@example.com>"
    m["To"] = ", ".join(f"r{i}@example.org" for i in range(rng.randint(1, 4)))
    m["Date"] = "Tue, 04 Mar 2025 10:00:00 +0100"
    m["Message-ID"] = f"<m{n}@example.com>"
    body = _text(rng, rng.randint(3, 12))
    if kind == 0:
        m.set_content(body)
    elif kind == 1:
        m.set_content(_html(rng, rng.randint(4, 12)), subtype="html")
    elif kind == 2:
        m.set_content(body, cte="quoted-printable")
        m.add_alternative(_html(rng, 6), subtype="html")
    elif kind == 3:
        m.set_content(body, cte="base64")
        m.add_attachment(_text(rng, 20).encode(), maintype="text", subtype="plain", filename=f"notes{n}.txt")
    elif kind == 4:
        m.set_content(body)
        m.add_attachment(b"\x89PNG\r\n\x1a\n" + rng.randbytes(24_000), maintype="image", subtype="png",
                         filename=f"chart{n}.png")
    elif kind == 5:
        m.set_content("Grüße aus Köln. " + body, charset="utf-8", cte="quoted-printable")
    else:
        inner = EmailMessage()
        inner["Subject"] = f"Original {n}"
        inner["From"] = "orig@example.com"
        inner.set_content(_text(rng, 4))
        m.set_content("Forwarding the message below.\n\n" + body)
        m.add_attachment(inner)
    return m.as_bytes(policy=policy.SMTP)


def ensure_corpus(megabytes):
    """The .eml files (a list of paths), the .mbox of all of them and of a tenth, the tiny mailboxes."""
    eml_dir = os.path.join(OUT, f"messages-{megabytes}mb")
    full_box = os.path.join(OUT, f"all-{megabytes}mb.mbox")
    tenth_box = os.path.join(OUT, f"tenth-{megabytes}mb.mbox")
    if not os.path.exists(full_box):
        os.makedirs(eml_dir, exist_ok=True)
        rng = random.Random(1)
        total, n, raws = 0, 0, []
        while total < megabytes * 1_000_000:
            raw = message(n, rng)
            with open(os.path.join(eml_dir, f"{n:06d}.eml"), "wb") as f:
                f.write(raw)
            raws.append(raw)
            total += len(raw)
            n += 1
        for path, part in ((tenth_box, raws[: len(raws) // 10]), (full_box, raws)):
            tmp = path + ".partial"
            if os.path.exists(tmp):
                os.remove(tmp)
            box = mailbox.mbox(tmp)
            for raw in part:
                box.add(raw)
            box.close()
            os.replace(tmp, path)
    tiny = {}
    for count in (100_000, 1_000_000):
        def make(path, count=count):
            with open(path, "wb") as f:
                for i in range(count):
                    f.write(b"From a@example.com Tue Mar  4 10:00:00 2025\nSubject: m%d\nFrom: a@example.com\n\n"
                            b"Tiny body %d.\n\n" % (i, i))
        tiny[count] = common.cached(f"eml/tiny-{count}.mbox", make)
    files = sorted(os.path.join(eml_dir, n) for n in os.listdir(eml_dir))
    return files, full_box, tenth_box, tiny


def peer_markdown(raw, html2text):
    msg = email.message_from_bytes(raw, policy=policy.default) if isinstance(raw, bytes) else raw
    out = [f"# {msg.get('subject', '')}"]
    for name in ("from", "to", "cc", "date"):
        if msg.get(name):
            out.append(f"**{name.capitalize()}:** {msg[name]}")
    body = msg.get_body(("plain", "html"))
    if body is not None:
        text = body.get_content()
        if body.get_content_type() == "text/html":
            text = html2text.html2text(text)
        out.append(text)
    names = [f"- {a.get_filename()} ({a.get_content_type()})" for a in msg.iter_attachments()]
    if names:
        out.append("## Attachments\n\n" + "\n".join(names))
    return "\n\n".join(out)


def peer_mbox(path, html2text):
    box = mailbox.mbox(path, factory=lambda f: email.message_from_binary_file(f, policy=policy.default))
    return [peer_markdown(m, html2text) for m in box]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=int, default=100)
    args = ap.parse_args()
    import py_brevora as pb

    files, full_box, tenth_box, tiny = ensure_corpus(args.mb)
    eml_bytes = sum(os.path.getsize(p) for p in files)
    print(f"{len(files)} .eml files, {eml_bytes / 1e6:.1f} MB; {os.path.basename(full_box)} "
          f"{os.path.getsize(full_box) / 1e6:.1f} MB; tiny mailboxes of 100,000 and 1,000,000 messages")
    html2text = common.peer("html2text")

    t_md = common.best_cpu(lambda: [pb.eml_to_markdown(p) for p in files], repeat=1)
    t_chunk = common.best_cpu(lambda: [pb.chunk_eml(p) for p in files], repeat=1)
    print(f"  per file: eml_to_markdown {t_md:.2f} s, chunk_eml {t_chunk:.2f} s CPU over the {len(files)} files")
    if html2text:
        raws = []
        for p in files:
            with open(p, "rb") as f:
                raws.append(f.read())
        t_peer = common.best_cpu(lambda: [peer_markdown(r, html2text) for r in raws], repeat=1)
        print(f"  peer (email + html2text) {t_peer:.2f} s, from bytes already read: eml_to_markdown "
              f"{t_peer / t_md:.1f}x faster (at least 20x: {common.verdict(t_peer / t_md >= 20)}), chunk_eml "
              f"{t_peer / t_chunk:.1f}x (at least 10x: {common.verdict(t_peer / t_chunk >= 10)})")
        common.record("eml", "eml_to_markdown speed / email + html2text", t_peer / t_md, ">= 20")
        common.record("eml", "chunk_eml speed / email + html2text", t_peer / t_chunk, ">= 10")

    t_box_md = common.best_cpu(lambda: pb.eml_to_markdown(full_box), repeat=1)
    t_box_chunk = common.best_cpu(lambda: pb.chunk_eml(full_box), repeat=1)
    print(f"  .mbox: eml_to_markdown {t_box_md:.2f} s, chunk_eml {t_box_chunk:.2f} s")
    if html2text:
        t_peer_box = common.best_cpu(lambda: peer_mbox(full_box, html2text), repeat=1)
        print(f"  mailbox.mbox + peer {t_peer_box:.2f} s: eml_to_markdown {t_peer_box / t_box_md:.1f}x faster "
              f"(at least 20x: {common.verdict(t_peer_box / t_box_md >= 20)})")
        common.record("eml", ".mbox eml_to_markdown speed / mailbox + html2text", t_peer_box / t_box_md, ">= 20")

    per = {}
    for count, path in tiny.items():
        per[count] = common.best_cpu(lambda: pb.chunk_eml(path), repeat=1) / count
    ratio = per[1_000_000] / per[100_000]
    print(f"  tiny messages: chunk_eml {per[100_000] * 1e6:.2f} us/message at 100,000, {per[1_000_000] * 1e6:.2f} at "
          f"1,000,000: ratio {ratio:.2f} (at most 1.3: {common.verdict(ratio <= 1.3)})")
    common.record("eml", "chunk_eml per-message time, 1,000,000 / 100,000 tiny messages", ratio, "<= 1.3")

    md_path = os.path.join(tempfile.mkdtemp(), "box.md")
    markdown = pb.eml_to_markdown(full_box)
    with open(md_path, "w", encoding="utf-8") as f:
        f.write(markdown)
    box_size = os.path.getsize(full_box)
    md_size = os.path.getsize(md_path)
    for name in ("eml_to_markdown", "eml_to_markdown_with_images"):
        rss = common.peak_rss(f"py_brevora.{name}(sys.argv[1])", full_box) / (box_size + md_size)
        print(f"  {name} on the .mbox: peak RSS {rss:.2f}x (input + Markdown) (at most 5x: {common.verdict(rss <= 5)})")
        common.record("eml", f"{name} .mbox peak RSS / (input + Markdown)", rss, "<= 5")
    rss_md = common.peak_rss("py_brevora.chunk_md(sys.argv[1])", md_path)
    for name in ("chunk_eml", "chunk_eml_section", "chunk_eml_semantic"):
        rss = common.peak_rss(f"py_brevora.{name}(sys.argv[1])", full_box) / rss_md
        print(f"  {name} on the .mbox: peak RSS {rss:.2f}x chunk_md's on its Markdown "
              f"(at most 1.2x: {common.verdict(rss <= 1.2)})")
        common.record("eml", f"{name} .mbox peak RSS / chunk_md's", rss, "<= 1.2")
    os.remove(md_path)

    common.report_scaling("chunk_eml", lambda: pb.chunk_eml(tenth_box), t_box_chunk, box_size,
                          os.path.getsize(tenth_box), "eml")


if __name__ == "__main__":
    main()

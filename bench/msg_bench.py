"""Outlook .msg figures, from one run, on messages generated with the tests' compound-file writer
(tests/support/msg_fixtures.py) and cached under bench/corpus/msg (not committed): 2,000 messages with plain,
HTML or compressed-RTF bodies, recipients, text and picture attachments and an attached message now
and then, and 200 more for per-message time.
- msg_to_markdown and chunk_msg against extract-msg (PyPI, pip-installed here only) reading the
  subject, sender, recipients, date, body (html2text for an HTML-only body) and attachment names;
- peak RSS of one call on the largest message, per-message time at 200 against 2,000, two threads
  against one;
- one message of 3.1 MB whose body is plain text (UTF-16, lines wrapped at 76 with CR LF, as Outlook
  keeps one), chunk_msg against the same peer: the best of repeated calls, and the first call in a
  fresh interpreter (a script converting one file per process pays that one).

Usage: PYTHONPATH=build-dev/python python bench/msg_bench.py
"""
import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import common  # noqa: E402
from support import msg_fixtures as fx  # noqa: E402
from support.msg_fixtures import PT_LONG, PT_SYSTIME, Message  # noqa: E402

OUT = os.path.join(common.CORPUS, "msg")


def with_crc(stream):
    """The compressed-RTF stream with the CRC of its data filled in (the tests' writer leaves it 0,
    which our reader accepts and extract-msg refuses): CRC-32 from 0, without the final inversion."""
    crc = zlib.crc32(stream[16:], 0xFFFFFFFF) ^ 0xFFFFFFFF
    return stream[:12] + struct.pack("<I", crc) + stream[16:]


def message(n, rng):
    paragraphs = [" ".join(common._sentence(rng) for _ in range(rng.randint(3, 6))) for _ in range(rng.randint(4, 14))]
    m = Message().string(0x001A, "IPM.Note").string(0x0037, f"Status {n}: {common._sentence(rng).rstrip('.!?')}")
    m.named(b"", [])  # the (empty) named-property map every Outlook message carries
    m.string(0x0C1A, f"Sender {n % 31}").string(0x5D01, f"s{n % 31}@example.com")
    m.prop(PT_LONG, 0x3FFD, 65001).prop(PT_SYSTIME, 0x0039, fx.filetime(2025, 2, 3, 8, n % 60))
    for i in range(rng.randint(1, 4)):
        m.recipient(f"Reader {i}", f"r{i}@example.org", 1 if i else 2)
    kind = n % 3
    if kind == 0:
        m.string(0x1000, "\r\n\r\n".join(paragraphs))
    elif kind == 1:
        m.binary(0x1013, ("<html><body>" + "".join(f"<p>{p} <b>bold</b></p>" for p in paragraphs)
                          + "</body></html>").encode())
    else:
        rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 " + "".join(
            f"{p}\\par\n" for p in paragraphs) + "}"
        m.binary(0x1009, with_crc(fx.lzfu(rtf.encode("cp1252"))))
    if n % 4 == 0:
        m.attachment(f"chart{n}.png", b"\x89PNG\r\n\x1a\n" + rng.randbytes(16_000), mime="image/png")
    if n % 5 == 0:
        m.attachment(f"notes{n}.txt", "\n".join(paragraphs).encode(), mime="text/plain")
    if n % 10 == 0:
        inner = Message().string(0x001A, "IPM.Note").string(0x0037, f"Original {n}").string(0x0C1A, "Zed")
        inner.string(0x1000, paragraphs[0])
        m.attachment(embedded=inner)
    return m.bytes()


def ensure(count, seed):
    folder = os.path.join(OUT, f"set-{count}")
    done = os.path.join(folder, "done")
    if not os.path.exists(done):
        os.makedirs(folder, exist_ok=True)
        rng = random.Random(seed)
        for n in range(count):
            with open(os.path.join(folder, f"{n:05d}.msg"), "wb") as f:
                f.write(message(n, rng))
        open(done, "w").close()
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".msg"))


def large_plain():
    """A message of about 3.1 MB whose body is plain text, cached beside the sets."""
    path = os.path.join(OUT, "large-plain.msg")
    if not os.path.exists(path):
        import textwrap

        rng = random.Random(7)
        lines, size = [], 0
        while size < 1_540_000:
            p = " ".join(common._sentence(rng) for _ in range(rng.randint(3, 6)))
            lines += textwrap.wrap(p, 76) + [""]
            size += len(p) + 4
        m = Message().string(0x001A, "IPM.Note").string(0x0037, "Quarterly report, full text")
        m.named(b"", [])
        m.string(0x0C1A, "Sender").string(0x5D01, "sender@example.com")
        m.prop(PT_LONG, 0x3FFD, 65001).prop(PT_SYSTIME, 0x0039, fx.filetime(2025, 2, 3, 8, 1))
        m.recipient("Reader", "reader@example.org", 1)
        m.string(0x1000, "\r\n".join(lines))
        os.makedirs(OUT, exist_ok=True)
        with open(path, "wb") as f:
            f.write(m.bytes())
    return path


# One call's CPU time in a fresh interpreter, after the imports: ours, or the peer's.
FIRST_CALL = {
    "ours": "import py_brevora\ncall = lambda p: py_brevora.chunk_msg(p)\n",
    "peer": ("import logging, msg_bench, extract_msg, html2text\n"
             "logging.getLogger('extract_msg').setLevel(logging.ERROR)\n"
             "call = lambda p: msg_bench.peer_markdown(p, extract_msg, html2text)\n"),
}


def first_call_cpu(who, path, runs=7):
    """The median over `runs` fresh interpreters of the CPU time of their first call."""
    import statistics
    import subprocess

    code = FIRST_CALL[who] + "import sys, time\nt = time.process_time()\ncall(sys.argv[1])\nprint(time.process_time() - t)\n"
    env = common.child_env(HERE)
    times = [float(subprocess.run([sys.executable, "-c", code, path], capture_output=True, text=True, check=True,
                                  cwd=HERE, env=env).stdout.split()[-1]) for _ in range(runs)]
    return statistics.median(times)


def large_plain_body(pb, extract_msg, html2text):
    path = large_plain()
    ratio, ours = common.small_file_ratio(lambda: pb.chunk_msg(path),
                                          lambda: peer_markdown(path, extract_msg, html2text), calls=5, rounds=3)
    first_ours, first_peer = first_call_cpu("ours", path), first_call_cpu("peer", path)
    print(f"  {os.path.getsize(path) / 1e6:.1f} MB plain-text body: chunk_msg {ours * 1e3:.1f} ms, {ratio:.2f}x "
          f"extract-msg; first call in a fresh process {first_ours * 1e3:.1f} ms against {first_peer * 1e3:.1f} ms, "
          f"{first_peer / first_ours:.2f}x")
    common.record("msg", "chunk_msg speed / extract-msg, 3.1 MB plain-text body", ratio, ">= 1.5")
    common.record("msg", "chunk_msg speed / extract-msg, 3.1 MB plain-text body, first call", first_peer / first_ours,
                  ">= 1.5")


def peer_markdown(path, extract_msg, html2text):
    m = extract_msg.openMsg(path)
    try:
        out = [f"# {m.subject or ''}"]
        for label, value in (("From", m.sender), ("To", m.to), ("Cc", m.cc), ("Sent", m.date)):
            if value:
                out.append(f"**{label}:** {value}")
        body = m.body
        if not body and m.htmlBody:
            body = html2text.html2text(m.htmlBody.decode("utf-8", "replace"))
        out.append(body or "")
        names = [f"- {a.getFilename()}" for a in m.attachments]
        if names:
            out.append("## Attachments\n\n" + "\n".join(names))
        return "\n\n".join(out)
    finally:
        m.close()


def main():
    import py_brevora as pb

    big = ensure(2000, 1)
    small = ensure(200, 2)
    size = sum(os.path.getsize(p) for p in big)
    print(f"{len(big)} .msg files, {size / 1e6:.1f} MB; {len(small)} more for per-message time")
    t_md = common.best_cpu(lambda: [pb.msg_to_markdown(p) for p in big], repeat=2)
    t_chunk = common.best_cpu(lambda: [pb.chunk_msg(p) for p in big], repeat=2)
    t_img = common.best_cpu(lambda: [pb.chunk_msg_with_images(p, "default", 0, 3, 1, 3, 15, 0) for p in big], repeat=2)
    print(f"  msg_to_markdown {t_md:.2f} s, chunk_msg {t_chunk:.2f} s, chunk_msg_with_images {t_img:.2f} s CPU")
    extract_msg = common.peer("extract_msg", "extract-msg")
    html2text = common.peer("html2text")
    if extract_msg and html2text:
        import logging

        logging.getLogger("extract_msg").setLevel(logging.ERROR)
        t_peer = common.best_cpu(lambda: [peer_markdown(p, extract_msg, html2text) for p in big], repeat=1)
        print(f"  extract-msg peer {t_peer:.2f} s: msg_to_markdown {t_peer / t_md:.1f}x faster, chunk_msg "
              f"{t_peer / t_chunk:.1f}x")
        common.record("msg", "msg_to_markdown speed / extract-msg + html2text", t_peer / t_md)
        common.record("msg", "chunk_msg speed / extract-msg + html2text", t_peer / t_chunk)
        large_plain_body(pb, extract_msg, html2text)
    largest = max(big, key=os.path.getsize)
    rss = common.peak_rss("py_brevora.chunk_msg_with_images(sys.argv[1], 'default', 0, 3, 1, 3, 15, 0)", largest)
    print(f"  chunk_msg_with_images on the largest message ({os.path.getsize(largest) / 1e3:.0f} KB): peak RSS grew "
          f"{rss / 1e6:.1f} MB, {rss / os.path.getsize(largest):.1f}x the file")
    common.record("msg", "chunk_msg_with_images peak RSS / largest file", rss / os.path.getsize(largest))
    per_small = common.best_cpu(lambda: [pb.chunk_msg(p) for p in small], repeat=5) / len(small)
    print(f"  chunk_msg per-message time at 200 over 2,000: {per_small / (t_chunk / len(big)):.2f}")
    common.record("msg", "chunk_msg per-message time, 200 / 2,000 messages", per_small / (t_chunk / len(big)))
    speedup = common.thread_speedup(lambda: [pb.chunk_msg(p) for p in small], calls=2)
    print(f"  2 threads over 1: {speedup:.2f}x")
    common.record("msg", "chunk_msg 2 threads over 1", speedup)


if __name__ == "__main__":
    main()

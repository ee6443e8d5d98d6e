"""Memory a call on a container or a mailbox holds at its peak, against the size of its input.

Each call runs in a fresh interpreter, which reads its peak resident size (VmHWM) after importing
the module and again after the call: what the call held, its result included. The inputs are
written here beforehand, so that making them costs the child nothing.

- A package or compound file whose bulk is parts no call reads (embedded objects) is not copied
  into memory: the call's peak stays well below the file's size.
- A mailbox is held at no more than about five times its size, whether it is many messages, large
  attachments, long folded headers or a thread whose messages each name all those before them.
"""

import base64
import glob
import os
import random
import subprocess
import sys
import zipfile

import pytest

from support.compound_file import compound_file

# The address sanitizer's allocator keeps freed memory in its quarantine and adds its own shadow:
# its peaks say nothing of the library's.
pytestmark = pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", ""), reason="the sanitizer's allocator keeps freed memory"
)

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

PEAK_CHILD = """
import sys
import py_brevora._native as n

def hwm():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) << 10

base = hwm()
result = getattr(n, sys.argv[1])(sys.argv[2])
assert result, "nothing read"
print(hwm() - base)
"""


def peak_of_call(function, path):
    """How far the peak resident size of a fresh interpreter rose while `function(path)` ran."""
    res = subprocess.run([sys.executable, "-c", PEAK_CHILD, function, str(path)], capture_output=True, text=True,
                         timeout=600)
    assert res.returncode == 0, res.stderr[-2000:]
    return int(res.stdout.strip().splitlines()[-1])


# Embedded objects: incompressible bytes, as the compound files Office embeds mostly are once deflated.
OBJECT_BYTES = 6_000_000
OBJECTS = 4


def smallest(ext):
    return min(glob.glob(os.path.join(FIXTURES, "**", "*." + ext), recursive=True), key=os.path.getsize)


def with_embedded_parts(src, dest, folder):
    """`src`'s package with OBJECTS large parts added under `folder`, which nothing refers to."""
    rng = random.Random(7)
    with zipfile.ZipFile(src) as z, zipfile.ZipFile(dest, "w", zipfile.ZIP_DEFLATED) as out:
        for item in z.infolist():
            out.writestr(item, z.read(item.filename))
        for i in range(OBJECTS):
            out.writestr(f"{folder}oleObject{i + 1}.bin", rng.randbytes(OBJECT_BYTES))


def with_embedded_storage(src, dest):
    """`src`'s compound file rewritten with one large embedded object's storage added."""
    olefile = pytest.importorskip("olefile")
    with olefile.OleFileIO(src) as ole:
        streams = {"/" + "/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
    streams["/MBD00000001/\x01Ole10Native"] = random.Random(7).randbytes(OBJECTS * OBJECT_BYTES)
    with open(dest, "wb") as f:
        f.write(compound_file(streams))


# (extension, function, folder of the added parts; None for a compound file)
CONTAINERS = [
    ("xlsx", "xlsx_to_markdown", "xl/embeddings/"),
    ("docx", "chunk_docx", "word/embeddings/"),
    ("pptx", "chunk_pptx", "ppt/embeddings/"),
    ("odt", "chunk_odf", "Object 1/"),
    ("epub", "chunk_epub", "OEBPS/objects/"),
    ("xls", "xlsx_to_markdown", None),
    ("doc", "chunk_doc", None),
]


@pytest.mark.parametrize("ext, function, folder", CONTAINERS, ids=[c[0] for c in CONTAINERS])
def test_unread_parts_of_a_container_cost_no_memory(tmp_path, ext, function, folder):
    # The file was read whole into a fresh buffer: the call peaked above the file's size however
    # little of it the call read.
    path = tmp_path / f"embedded.{ext}"
    if folder is None:
        with_embedded_storage(smallest(ext), path)
    else:
        with_embedded_parts(smallest(ext), path, folder)
    size = path.stat().st_size
    assert size >= OBJECTS * OBJECT_BYTES
    peak = peak_of_call(function, path)
    assert peak <= 0.3 * size, f"peak {peak / size:.2f} times the file"


def message(i, attachment=b"", header_lines="", references=(), body_lines=20):
    refs = "".join(f" <t{k}@example.org>\n" for k in references)
    parts = [
        "From sender@example.org Wed Mar  5 10:00:00 2025\n",
        header_lines,
        f"From: Sender {i} <sender{i}@example.org>\nTo: list@example.org\n",
        f"Subject: Report number {i}\nDate: Wed, 05 Mar 2025 10:00:00 +0000\nMessage-ID: <t{i}@example.org>\n",
        f"References:{refs}" if refs else "",
        f'MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary="b{i}"\n\n--b{i}\n',
        "Content-Type: text/plain; charset=utf-8\n\n",
        "".join(f"Line {k} of message {i}, with a few words to read.\n" for k in range(body_lines)),
    ]
    if attachment:
        parts.append(f'\n--b{i}\nContent-Type: application/octet-stream; name="a{i}.bin"\n'
                     f"Content-Transfer-Encoding: base64\n\n{base64.encodebytes(attachment).decode()}")
    parts.append(f"\n--b{i}--\n\n")
    return "".join(parts)


def long_headers(i):
    """A long chain of folded Received lines and a subject folded over many lines."""
    received = "".join(f"Received: from relay{k}.example.org by mx.example.org;\n\tWed, 05 Mar 2025 10:00:{k % 60:02d} +0000\n"
                       for k in range(400))
    return received + "X-Topic: " + "\n ".join(f"term{k}" for k in range(2000)) + "\n"


# kind: (messages, bound of the peak over the mailbox's size)
MAILBOXES = {
    # Most of this peak is the result's own dicts, one a chunk, which vary by a few percent
    # from run to run with the interpreter's hash seed: the bound leaves room for that.
    "many messages": (lambda: (message(i) for i in range(12_000)), 6),
    "big attachments": (lambda: (message(i, attachment=random.Random(i).randbytes(1_000_000)) for i in range(12)), 5),
    "long headers": (lambda: (message(i, header_lines=long_headers(i)) for i in range(300)), 5),
    # Each message's list of references is the result's own, but its strs are the call's one str
    # per message-id: 8 bytes a reference in Python (it was some 80) beside the core's 64 for each
    # 20 of the mailbox.
    "long thread": (lambda: (message(i, references=range(i), body_lines=3) for i in range(1200)), 5),
}


@pytest.mark.parametrize("kind", list(MAILBOXES))
def test_a_big_mailbox_is_held_within_a_few_times_its_size(tmp_path, kind):
    # A long thread's references were copied onto every chunk of each message, in the core and
    # again as strs of their own in each chunk's list, and so was a long subject: the call peaked
    # at over twenty times the mailbox. Each message's keys are now held once for all its chunks.
    messages, bound = MAILBOXES[kind]
    path = tmp_path / "box.mbox"
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for text in messages():
            f.write(text)
    size = path.stat().st_size
    for function in ("chunk_eml", "eml_to_markdown"):
        peak = peak_of_call(function, path)
        assert peak <= bound * size, f"{function}: peak {peak / size:.2f} times the mailbox"

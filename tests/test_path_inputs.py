"""Path inputs: only regular files are read, and a page's local pictures only from its own folder."""

import json
import os
import socket
import struct
import subprocess
import sys
import zlib

import pytest

from py_brevora import _native

NOT_SUPPORTED = "Operation not supported (os error 95)"
IS_A_DIRECTORY = "Is a directory (os error 21)"

# (function, file name, extra arguments): every format's path reader, through lists, Markdown,
# a stream and the picture variants.
CALLS = [
    ("chunk_txt", "notes.txt", []),
    ("txt_to_markdown", "notes.txt", []),
    ("chunk_md_semantic", "notes.md", []),
    ("stream_md_chunks", "notes.md", ["default", 3, 1, 3, 15]),
    ("chunk_html", "page.html", []),
    ("html_to_markdown_with_images", "page.html", []),
    ("chunk_html_with_images", "page.html", ["default", 3, 1, 3, 15]),
    ("rtf_to_markdown", "doc.rtf", []),
    ("stream_rtf_chunks", "doc.rtf", ["default", 3, 1, 3, 15]),
]

# Runs every call on every path in a child process: a reader that blocked on a FIFO or read a
# device without end must fail this test, not hang the suite or exhaust the machine.
CHILD = r"""
import json, sys
from py_brevora import _native
out = []
for fn, path, args in json.loads(sys.argv[1]):
    try:
        getattr(_native, fn)(path, *args)
        out.append(["ok", ""])
    except Exception as e:
        out.append([type(e).__name__, str(e)])
print(json.dumps(out))
"""


def _limit_memory():
    # The sanitizer runtime reserves far more address space than any limit here would allow.
    if "asan" not in os.environ.get("LD_PRELOAD", ""):
        import resource

        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))


def _make(kind, path):
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "zero":
        os.symlink("/dev/zero", path)
    elif kind == "directory":
        os.mkdir(path)
    elif kind == "socket":
        # Bound by its base name from inside its directory: a full temporary path can exceed the
        # 108 bytes a socket address holds (parallel test workers nest deeper).
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        cwd = os.getcwd()
        os.chdir(os.path.dirname(path))
        try:
            s.bind(os.path.basename(path))  # the socket file stays after the socket is closed
        finally:
            os.chdir(cwd)
            s.close()


@pytest.mark.parametrize(
    "kind, message",
    [("fifo", NOT_SUPPORTED), ("zero", NOT_SUPPORTED), ("socket", NOT_SUPPORTED), ("directory", IS_A_DIRECTORY)],
)
def test_only_regular_files_are_read(tmp_path, kind, message):
    jobs = []
    for fn, name, args in CALLS:
        path = str(tmp_path / f"{fn}_{name}")
        if not os.path.lexists(path):
            _make(kind, path)
        jobs.append([fn, path, args])
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run(
        [sys.executable, "-c", CHILD, json.dumps(jobs)],
        capture_output=True, text=True, timeout=120, env=env, preexec_fn=_limit_memory,
    )
    assert done.returncode == 0, done.stderr
    results = json.loads(done.stdout)
    # A directory is refused with EISDIR, which Python raises as IsADirectoryError.
    raised = "IsADirectoryError" if kind == "directory" else "OSError"
    assert results == [[raised, message]] * len(CALLS)


def _png(width=1, height=1):
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    raw = b"".join(b"\0" + b"\xff\x00\x00" * width for _ in range(height))
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw))
        + chunk(b"IEND", b"")
    )


PNG = _png()
GIF = b"GIF89a\x01\x00\x01\x00\x00\x00\x00;"


@pytest.fixture
def site(tmp_path):
    """A page folder beside a private folder: site/page.html, site/pics, private/."""
    site = tmp_path / "site"
    (site / "pics" / "deep").mkdir(parents=True)
    (site / "pics" / "deep" / "red.png").write_bytes(PNG)
    (site / "logo.gif").write_bytes(GIF)
    (site / "notes.png").write_text("meeting notes, not a picture")
    (tmp_path / "private").mkdir()
    (tmp_path / "private" / "notes.png").write_bytes(PNG + b"private")
    (tmp_path / "site2").mkdir()
    (tmp_path / "site2" / "x.png").write_bytes(PNG + b"sibling")
    os.symlink("pics/deep/red.png", site / "inside.png")
    os.symlink(tmp_path / "private" / "notes.png", site / "outside.png")
    os.symlink("/etc/passwd", site / "pw.gif")
    return site


@pytest.mark.parametrize(
    "src, expected",
    [
        ("pics/deep/red.png", PNG),  # a real picture in a subfolder
        ("logo.gif", GIF),
        ("pics/../logo.gif", GIF),
        ("{site}/logo.gif", GIF),  # absolute, inside
        ("inside.png", PNG),  # symlink staying inside
        ("{tmp}/private/notes.png", None),  # absolute, outside
        ("../private/notes.png", None),
        ("../site2/x.png", None),  # a sibling folder whose name begins with the folder's
        ("outside.png", None),  # symlink leading out
        ("pw.gif", None),  # symlink to a system file
        ("notes.png", None),  # wrong bytes under a picture name
    ],
)
def test_local_pictures_stay_in_the_pages_folder(site, src, expected):
    src = src.format(site=site, tmp=site.parent)
    page = site / "page.html"
    page.write_text(f'<p>Text</p><img src="{src}" alt="pic">')
    md, images = _native.html_to_markdown_with_images(str(page))
    chunks, images2 = _native.chunk_html_with_images(str(page), "default", 3, 1, 3, 15)
    assert images2 == images
    if expected is None:
        assert images == [] and md == "Text"
        assert all(c["content_type"] != "image" for c in chunks)
    else:
        assert [data for _, data in images] == [expected]
        assert md == f"Text\n\n![]({images[0][0]})"
        assert chunks[0]["content_type"] == "image" and chunks[0]["metadata"]["alt_text"] == "pic"
    # Byte input reads no file at all, wherever the process stands.
    cwd = os.getcwd()
    try:
        os.chdir(site)
        assert _native.get_markdown_with_images_from_bytes(page.read_bytes(), "page.html") == ("Text", [])
    finally:
        os.chdir(cwd)

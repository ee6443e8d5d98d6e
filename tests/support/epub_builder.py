"""Exact EPUB packages for tests, built with zipfile: entry names, order, damage and DRM lists.

`book()` gives the bytes of a small valid book; its keyword arguments replace or add parts, so a
test states only what differs from the plain case.
"""

import io
import struct
import zipfile
import zlib

from support import repeated_parts

CONTAINER = (
    '<?xml version="1.0"?>\n'
    '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
    '<rootfiles><rootfile full-path="{path}" media-type="application/oebps-package+xml"/></rootfiles>'
    "</container>"
)


def png(width=1, height=1, seed=0):
    """A valid PNG whose bytes differ with `seed`."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes([seed & 0xFF] * 3 * width) for _ in range(height))
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw))
        + chunk(b"IEND", b"")
    )


def chapter(body, title="Chapter", head=""):
    return (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<html xmlns="http://www.w3.org/1999/xhtml"><head>'
        f"{head}<title>{title}</title></head><body>{body}</body></html>"
    )


def opf(manifest, spine, metadata='<dc:title>Sample Book</dc:title>', version="3.0"):
    """manifest: list of (id, href, media_type, properties or None); spine: list of idrefs or raw tags."""
    items = []
    for entry in manifest:
        if isinstance(entry, str):
            items.append(entry)
            continue
        id_, href, media, props = (list(entry) + [None])[:4]
        p = f' properties="{props}"' if props else ""
        items.append(f'<item id="{id_}" href="{href}" media-type="{media}"{p}/>')
    refs = [s if s.startswith("<") else f'<itemref idref="{s}"/>' for s in spine]
    ver = f' version="{version}"' if version is not None else ""
    return (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        f'<package xmlns="http://www.idpf.org/2007/opf"{ver} unique-identifier="id">'
        f'<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">{metadata}</metadata>'
        f'<manifest>{"".join(items)}</manifest><spine>{"".join(refs)}</spine></package>'
    )


NAV = (
    '<?xml version="1.0" encoding="utf-8"?>\n'
    '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>'
    '<nav epub:type="toc"><ol><li><a href="ch1.xhtml">One</a></li><li><a href="ch2.xhtml">Two</a></li></ol></nav>'
    "</body></html>"
)


def package(entries, mimetype=True):
    """entries: list of (name, bytes, str or a count of zero bytes) or (name, data, options) with options a dict of
    'stored' (bool), 'flip_crc' (bool), 'encrypted' (bool). Returns the archive bytes."""
    buf = io.BytesIO()
    flips = []
    bombs = []
    with zipfile.ZipFile(buf, "w") as z:
        if mimetype:
            z.writestr(zipfile.ZipInfo("mimetype"), b"application/epub+zip", compress_type=zipfile.ZIP_STORED)
        for entry in entries:
            name, data = entry[0], entry[1]
            opts = entry[2] if len(entry) > 2 else {}
            if isinstance(data, str):
                data = data.encode("utf-8")
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_STORED if opts.get("stored") else zipfile.ZIP_DEFLATED
            if isinstance(data, int):
                bombs.append((name, data))  # that many zero bytes, filled in below
                data = b"@"
            z.writestr(info, data)
            if opts.get("flip_crc"):
                flips.append(name)
            if opts.get("encrypted"):
                flips.append(("enc", name))
    out = buf.getvalue()
    for name, zeros in bombs:
        out = repeated_parts.filled(out, name, b"\0", zeros)
    out = bytearray(out)
    for f in flips:
        enc = isinstance(f, tuple)
        name = (f[1] if enc else f).encode("utf-8")
        _patch(out, name, enc)
    return bytes(out)


def _patch(out, name, encrypted):
    # Local header (30 bytes + name) and central header (46 bytes + name) of the entry.
    for sig, crc_off, flag_off, name_off in ((b"PK\x03\x04", 14, 6, 30), (b"PK\x01\x02", 16, 8, 46)):
        pos = 0
        while True:
            pos = out.find(sig, pos)
            if pos < 0:
                break
            n = struct.unpack_from("<H", out, pos + name_off - (2 if sig == b"PK\x03\x04" else 18))[0]
            if bytes(out[pos + name_off : pos + name_off + n]) == name:
                if encrypted:
                    flags = struct.unpack_from("<H", out, pos + flag_off)[0]
                    struct.pack_into("<H", out, pos + flag_off, flags | 1)
                else:
                    crc = struct.unpack_from("<I", out, pos + crc_off)[0]
                    struct.pack_into("<I", out, pos + crc_off, crc ^ 0xFFFFFFFF)
            pos += 4


def book(
    chapters=None,
    opf_path="OEBPS/content.opf",
    opf_text=None,
    container=None,
    nav=NAV,
    extra=(),
    metadata='<dc:title>Sample Book</dc:title><dc:creator>Ann Author</dc:creator><dc:language>en</dc:language>',
    images=(),
    chapter_opts=None,
    mimetype=True,
):
    """A book under OEBPS/: chapters is a list of (file name, xhtml) spined in order after the nav;
    images a list of (file name, bytes); extra a list of further entries."""
    if chapters is None:
        chapters = [
            ("ch1.xhtml", chapter("<h1>One</h1><p>The first chapter has some text.</p>", "One")),
            ("ch2.xhtml", chapter("<h1>Two</h1><p>The second chapter follows it.</p>", "Two")),
        ]
    base = opf_path.rsplit("/", 1)[0] + "/" if "/" in opf_path else ""
    manifest = []
    spine = []
    entries = []
    if nav is not None:
        manifest.append(("nav", "nav.xhtml", "application/xhtml+xml", "nav"))
        entries.append((base + "nav.xhtml", nav))
    for i, (name, text) in enumerate(chapters):
        manifest.append((f"c{i + 1}", name, "application/xhtml+xml"))
        spine.append(f"c{i + 1}")
        opts = (chapter_opts or {}).get(name, {})
        entries.append((base + name, text, opts))
    for i, (name, data) in enumerate(images):
        media = "image/png" if name.endswith(".png") else "image/jpeg"
        manifest.append((f"img{i + 1}", name, media))
        entries.append((base + name, data))
    if opf_text is None:
        opf_text = opf(manifest, spine, metadata)
    if container is None:
        container = CONTAINER.format(path=opf_path)
    head = [("META-INF/container.xml", container)] if container is not False else []
    return package(head + [(opf_path.replace("%20", " "), opf_text)] + entries + list(extra), mimetype=mimetype)

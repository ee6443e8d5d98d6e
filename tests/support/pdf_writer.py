"""A tiny PDF writer for the tests: pages of text in the standard fonts, with optional links,
pictures and encryption-free extras. Offsets and the cross-reference table are exact."""
import zlib


def _obj(body):
    return body if isinstance(body, bytes) else body.encode("latin-1")


def build(objects, root=1):
    """objects: list of bodies (bytes/str) numbered from 1. Returns the file bytes."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + _obj(body) + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, xref)
    return bytes(out)


def stream(data, extra="", compress=False):
    if isinstance(data, str):
        data = data.encode("latin-1")
    if compress:
        data = zlib.compress(data)
        extra += " /Filter /FlateDecode"
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra.encode()) + data + b"\nendstream"


def text_pdf(pages, fonts=("Helvetica", "Helvetica-Bold"), compress=True):
    """pages: list of content-stream texts using /F1, /F2 ... for the given base fonts."""
    objs = [None, None]  # 1 catalog, 2 pages
    font_ids = []
    for name in fonts:
        objs.append("<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % name)
        font_ids.append(len(objs))
    res = "<< /Font << %s >> >>" % " ".join("/F%d %d 0 R" % (k + 1, fid) for k, fid in enumerate(font_ids))
    kids = []
    for content in pages:
        objs.append(stream(content, compress=compress))
        cid = len(objs)
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources %s /Contents %d 0 R >>"
                    % (res, cid))
        kids.append(len(objs))
    objs[0] = "<< /Type /Catalog /Pages 2 0 R >>"
    objs[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    return build(objs)


def lines(items, x=72, top=720, size=11, lead=14, font="F1"):
    """Content drawing each (text, font, size) or text at successive baselines."""
    out = []
    y = top
    for it in items:
        if isinstance(it, str):
            it = (it, font, size)
        text, f, s = it
        esc = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        out.append("BT /%s %s Tf %s %s Td (%s) Tj ET" % (f, s, x, y, esc))
        y -= lead if s <= size else s * 1.6
    return "\n".join(out)

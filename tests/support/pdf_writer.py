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



def build_with_object_stream(objects, packed, root=1):
    """As build(), but the objects numbered in `packed` are held in one compressed object stream and
    the cross-reference table is a stream of its own (PDF 1.5)."""
    n = len(objects)
    stm_num, xref_num = n + 1, n + 2
    packed = [k for k in packed if 1 <= k <= n]
    heads, bodies = [], bytearray()
    for k in packed:
        heads.append(b"%d %d" % (k, len(bodies)))
        bodies += _obj(objects[k - 1]) + b"\n"
    head = b" ".join(heads) + b"\n"
    objstm = stream(head + bytes(bodies), "/Type /ObjStm /N %d /First %d" % (len(packed), len(head)), compress=True)
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    entries = {0: (0, 0, 0xFFFF)}
    for i, k in enumerate(packed):
        entries[k] = (2, stm_num, i)
    for num, body in [(k, objects[k - 1]) for k in range(1, n + 1) if k not in packed] + [(stm_num, objstm)]:
        entries[num] = (1, len(out), 0)
        out += b"%d 0 obj\n" % num + _obj(body) + b"\nendobj\n"
    entries[xref_num] = (1, len(out), 0)
    rows = b"".join(bytes([t]) + a.to_bytes(4, "big") + b.to_bytes(2, "big")
                    for t, a, b in (entries[k] for k in range(xref_num + 1)))
    out += b"%d 0 obj\n" % xref_num + stream(
        rows, "/Type /XRef /Size %d /W [1 4 2] /Root %d 0 R" % (xref_num + 1, root), compress=True)
    out += b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % entries[xref_num][1]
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

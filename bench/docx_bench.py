"""Word packages: end-to-end speed of chunk_docx and docx_to_markdown against the package floor
(inflate every part and scan its XML once, bench/pkg_bench floor), against python-docx (paragraph
and table text) and mammoth (Markdown) on the same files, peak memory over the inflated size,
per-MB time of a ten times smaller input, and two threads against one. With --modes: every other
mode against chunk_docx, each picture variant against its plain mode plus the picture reading,
each stream against its plain function, and each mode's per-MB time on the smaller input.

python-docx and mammoth are installed here for the comparison only; they are no dependencies.

Usage: PYTHONPATH=build-dev/python python bench/docx_bench.py [--mb 30] [--floor build-dev/bench/pkg_bench]
       PYTHONPATH=build-dev/python python bench/docx_bench.py --modes [--mb 30]
"""

import argparse
import glob
import io
import os
import random
import subprocess
import sys
import threading
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
from common import best_of, peak_rss_ratio  # noqa: E402
from common import best_cpu, record  # noqa: E402


HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "docx")
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures", "docx")
NS = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
      'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
      'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
      'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CT = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
      '<Override PartName="/word/document.xml" '
      'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
      '<Override PartName="/word/footnotes.xml" '
      'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/></Types>')


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;")


def runs(rng, text):
    out = []
    for i, word in enumerate(text.split(" ")):
        piece = esc(word + " ")
        r = rng.random()
        props = "<w:rPr><w:b/></w:rPr>" if r < 0.05 else "<w:rPr><w:i/></w:rPr>" if r < 0.08 else ""
        out.append(f'<w:r>{props}<w:t xml:space="preserve">{piece}</w:t></w:r>')
    return "".join(out)


def document(xml_bytes, seed, pictures):
    rng = random.Random(seed)
    parts, total, note = [], 0, 0
    while total < xml_bytes:
        r = rng.random()
        if r < 0.08:
            block = (f'<w:p><w:pPr><w:pStyle w:val="Heading{rng.randint(1, 3)}"/></w:pPr>'
                     f"{runs(rng, corpus._sentence(rng).rstrip('.?!'))}</w:p>")
        elif r < 0.18:
            block = "".join(f'<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/>'
                            f'<w:numId w:val="1"/></w:numPr></w:pPr>{runs(rng, corpus._sentence(rng))}</w:p>'
                            for _ in range(rng.randint(2, 6)))
        elif r < 0.22:
            rows = []
            for k in range(rng.randint(3, 8)):
                span = '<w:tcPr><w:gridSpan w:val="2"/></w:tcPr>' if k == 1 else ""
                cells = [f"<w:tc>{span}<w:p>{runs(rng, corpus._word(rng))}</w:p></w:tc>"]
                cells += [f"<w:tc><w:p>{runs(rng, corpus._word(rng))}</w:p></w:tc>" for _ in range(2 if not span else 1)]
                rows.append("<w:tr>" + "".join(cells) + "</w:tr>")
            block = ('<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>' + "".join(rows) +
                     "</w:tbl>")
        elif r < 0.25:
            note += 1
            block = (f"<w:p>{runs(rng, corpus._sentence(rng))}<w:r><w:footnoteReference w:id=\"{note}\"/></w:r>"
                     f'<w:hyperlink r:id="rIdLink"><w:r><w:t>{esc(corpus._word(rng))}</w:t></w:r></w:hyperlink></w:p>')
        elif r < 0.27:
            box = (f'<mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:docPr id="9" '
                   f'name="Text Box 1"/><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent><w:p>'
                   f"{runs(rng, corpus._sentence(rng))}</w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData>"
                   f"</a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict/></mc:Fallback>"
                   f"</mc:AlternateContent>")
            block = f"<w:p>{runs(rng, corpus._sentence(rng))}<w:r>{box}</w:r></w:p>"
        elif r < 0.28 and pictures:
            k = rng.randrange(pictures)
            block = (f'<w:p><w:r><w:drawing><wp:inline><wp:docPr id="{k + 10}" name="Picture {k}" '
                     f'descr="{esc(corpus._sentence(rng))}"/><a:graphic><a:graphicData><pic:pic><pic:blipFill>'
                     f'<a:blip r:embed="rIdImg{k}"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>'
                     f"</wp:inline></w:drawing></w:r></w:p>")
        else:
            block = f"<w:p>{runs(rng, corpus._paragraph(rng))}</w:p>"
        parts.append(block)
        total += len(block)
    body = "".join(parts)
    notes = "".join(f'<w:footnote w:id="{i}"><w:p><w:r><w:t>Note {i} {esc(corpus._sentence(rng))}</w:t></w:r></w:p>'
                    "</w:footnote>" for i in range(1, note + 1))
    return (f'<?xml version="1.0" encoding="UTF-8"?><w:document {NS}><w:body>{body}</w:body></w:document>',
            f"<w:footnotes {NS}>{notes}</w:footnotes>")


def make_docx(xml_bytes, seed, pictures=4, picture_bytes=200_000):
    rng = random.Random(seed)
    doc, notes = document(xml_bytes, seed, pictures)
    rels = [f'<Relationship Id="rIdLink" Type="{REL}/hyperlink" Target="https://example.com/" TargetMode="External"/>']
    rels += [f'<Relationship Id="rIdImg{k}" Type="{REL}/image" Target="media/image{k}.png"/>' for k in range(pictures)]
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CT)
        z.writestr("_rels/.rels", f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                                  f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="word/document.xml"/>'
                                  "</Relationships>")
        z.writestr("word/document.xml", doc)
        z.writestr("word/footnotes.xml", notes)
        z.writestr("word/_rels/document.xml.rels",
                   f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{"".join(rels)}'
                   "</Relationships>")
        for k in range(pictures):
            # Photo-like bytes: a PNG signature and incompressible data.
            z.writestr(f"word/media/image{k}.png", b"\x89PNG\r\n\x1a\n" + rng.randbytes(picture_bytes))
    return buf.getvalue()


def ensure_corpus(total_mb):
    os.makedirs(OUT, exist_ok=True)
    paths = []
    count = max(1, int(-(-total_mb // 2.5)))
    for i in range(count):
        p = os.path.join(OUT, f"gen{i:02d}.docx")
        if not os.path.exists(p):
            with open(p, "wb") as f:
                f.write(make_docx(8_000_000, seed=100 + i, pictures=4, picture_bytes=600_000))
        paths.append(p)
    small = os.path.join(OUT, "small.docx")
    if not os.path.exists(small):
        with open(small, "wb") as f:
            f.write(make_docx(800_000, seed=7, pictures=4, picture_bytes=30_000))
    return paths, small


def inflated_size(path):
    with zipfile.ZipFile(path) as z:
        return sum(i.file_size for i in z.infolist())


def ensure_tools():
    try:
        import docx  # noqa: F401
        import mammoth  # noqa: F401
    except ImportError:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", "python-docx", "mammoth"], check=True)


MODE_ARGS = {"structural": (), "section": (), "semantic": (), "sliding_window": (3, 1), "sentence": (3,),
             "page_aware": (15,)}


def picture_reading(paths):
    """The time to inflate every picture entry of the files once: the picture variants' extra work."""
    def read_all():
        for p in paths:
            with zipfile.ZipFile(p) as z:
                for name in z.namelist():
                    if name.startswith("word/media/"):
                        z.read(name)
    return best_cpu(read_all)


def modes(paths, small):
    import py_brevora as pb

    def plain(mode):
        return pb.chunk_docx if mode == "structural" else getattr(pb, f"chunk_docx_{mode}")

    t_default = best_cpu(lambda: [pb.chunk_docx(p) for p in paths])
    t_pictures = picture_reading(paths)
    print(f"  chunk_docx {t_default * 1e3:.1f} ms; reading the picture entries {t_pictures * 1e3:.1f} ms")
    print("  mode            plain/chunk_docx  images/(plain+pictures)  stream/plain  per-MB small/large")
    big_size, small_size = inflated_size(paths[0]), inflated_size(small)
    for mode, args in MODE_ARGS.items():
        fn = plain(mode)
        stream = getattr(pb, f"chunk_docx_{mode}_stream")
        images = getattr(pb, f"chunk_docx_{mode}_with_images")
        t_plain = best_cpu(lambda: [fn(p, *args) for p in paths])
        t_stream = best_cpu(lambda: [list(stream(p, *args)) for p in paths])
        t_images = best_cpu(lambda: [images(p, *args) for p in paths])
        per_big = best_cpu(lambda: fn(paths[0], *args)) / big_size
        per_small = best_cpu(lambda: fn(small, *args), repeat=10) / small_size
        print(f"  {mode:15} {t_plain / t_default:16.2f}  {t_images / (t_plain + t_pictures):23.2f}  "
              f"{t_stream / t_plain:12.2f}  {per_small / per_big:18.2f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=30)
    ap.add_argument("--floor", default=os.path.join(HERE, "..", "build-dev", "bench", "pkg_bench"))
    ap.add_argument("--modes", action="store_true")
    args = ap.parse_args()
    import py_brevora as pb

    if args.modes:
        paths, small = ensure_corpus(args.mb)
        paths += sorted(glob.glob(os.path.join(FIXTURES, "*.docx")))
        modes(paths, small)
        return

    ensure_tools()
    import docx
    import mammoth

    paths, small = ensure_corpus(args.mb)
    paths += sorted(glob.glob(os.path.join(FIXTURES, "*.docx")))
    total = sum(os.path.getsize(p) for p in paths)
    inflated = sum(inflated_size(p) for p in paths)
    print(f"corpus: {len(paths)} files, {total / 1e6:.1f} MB of .docx, {inflated / 1e6:.1f} MB inflated")

    out = subprocess.run([args.floor, "floor"] + paths, capture_output=True, text=True, check=True).stdout
    t_floor = sum(float(line.rsplit(",", 1)[-1].split()[-3]) for line in out.splitlines() if line.startswith("floor")) / 1e3
    t_chunk = best_cpu(lambda: [pb.chunk_docx(p) for p in paths])
    t_md = best_cpu(lambda: [pb.docx_to_markdown(p) for p in paths])
    print("  (CPU time of the process; the threads figure below is wall time)")
    print(f"  floor (inflate all, scan XML once)   {t_floor * 1e3:9.1f} ms")
    print(f"  chunk_docx                           {t_chunk * 1e3:9.1f} ms  ({t_floor / t_chunk * 100:.0f}% of floor speed)")
    print(f"  docx_to_markdown                     {t_md * 1e3:9.1f} ms  ({t_floor / t_md * 100:.0f}% of floor speed)")
    record("docx", "chunk_docx speed / floor's", t_floor / t_chunk * 100, unit="%")
    record("docx", "docx_to_markdown speed / floor's", t_floor / t_md * 100, unit="%")

    def python_docx_text(p):
        d = docx.Document(p)
        parts = [para.text for para in d.paragraphs]
        for t in d.tables:
            for row in t.rows:
                parts.extend(c.text for c in row.cells)
        return parts

    def mammoth_md(p):
        with open(p, "rb") as f:
            return mammoth.convert_to_markdown(f).value

    # The peers are timed on the files python-docx opens, and ours again on those: a package whose
    # part names differ in case from its relationships' (a fixture) is beyond it.
    def opens(p):
        try:
            docx.Document(p)
            return True
        except Exception:
            return False

    peer_paths = [p for p in paths if opens(p)]
    if len(peer_paths) < len(paths):
        print(f"  the peers skip {len(paths) - len(peer_paths)} file(s) python-docx cannot open: "
              + ", ".join(os.path.basename(p) for p in paths if p not in peer_paths))
    t_chunk_peer = best_cpu(lambda: [pb.chunk_docx(p) for p in peer_paths])
    t_md_peer = best_cpu(lambda: [pb.docx_to_markdown(p) for p in peer_paths])
    t_pd = best_cpu(lambda: [python_docx_text(p) for p in peer_paths], repeat=1)
    t_mm = best_cpu(lambda: [mammoth_md(p) for p in peer_paths], repeat=1)
    print(f"  python-docx text                     {t_pd * 1e3:9.1f} ms  (chunk_docx {t_pd / t_chunk_peer:.1f}x faster)")
    print(f"  mammoth Markdown                     {t_mm * 1e3:9.1f} ms  (docx_to_markdown {t_mm / t_md_peer:.1f}x faster)")
    record("docx", "chunk_docx speed / python-docx text's", t_pd / t_chunk_peer)
    record("docx", "docx_to_markdown speed / mammoth's", t_mm / t_md_peer)

    big = paths[0]
    ratio = peak_rss_ratio(big, "py_brevora.chunk_docx(sys.argv[1])")
    print(f"  peak RSS of chunk_docx: {ratio:.2f}x the file, "
          f"{ratio * os.path.getsize(big) / inflated_size(big):.2f}x its inflated size")
    record("docx", "chunk_docx peak RSS / file", ratio)
    ratio = peak_rss_ratio(big, "py_brevora.docx_to_markdown(sys.argv[1])")
    print(f"  peak RSS of docx_to_markdown: {ratio:.2f}x the file, "
          f"{ratio * os.path.getsize(big) / inflated_size(big):.2f}x its inflated size")
    record("docx", "docx_to_markdown peak RSS / file", ratio)

    per_mb_big = best_cpu(lambda: pb.chunk_docx(big)) / inflated_size(big)
    per_mb_small = best_cpu(lambda: pb.chunk_docx(small), repeat=10) / inflated_size(small)
    print(f"  per-MB time, ten times smaller input over the large one: {per_mb_small / per_mb_big:.2f}")
    record("docx", "chunk_docx per-MB time, 10x smaller / large input", per_mb_small / per_mb_big)

    def threads(n):
        ts = [threading.Thread(target=lambda: [pb.chunk_docx(p) for p in paths[:4]]) for _ in range(n)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    t_one = best_of(lambda: threads(1))
    t_two = best_of(lambda: threads(2))
    print(f"  2 threads speed-up over 1: {2 * t_one / t_two:.2f}x")
    record("docx", "chunk_docx 2 threads over 1", 2 * t_one / t_two)


if __name__ == "__main__":
    main()

"""Presentations: end-to-end speed of chunk_pptx, stream_pptx_chunks, every other mode and the
Markdown and picture functions (pptx_to_markdown, pptx_to_markdown_with_images,
chunk_pptx_with_images) against
the package floor (inflate every entry and scan each XML part once, bench/pkg_bench floor), against
markitdown's converter and a python-pptx loop over shapes, tables and notes; peak memory over the
input, per-slide time of 2,000 slides against 200, and two threads against one.

Decks are generated (cached under bench/corpus/pptx, not committed): titles, two-level bullets, a
table every 4th slide, notes every 2nd, a group, a picture every 5th, a chart (3 series x 12
categories) every 10th and a diagram every 20th; and a chart-heavy deck (one 24 x 200 chart per
slide). The peers come from bench/requirements-peers.txt (installed by `make bench`).

Usage: PYTHONPATH=build-dev/python python bench/pptx_bench.py [--floor build-dev/bench/pkg_bench]
"""
import argparse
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
OUT = os.path.join(HERE, "corpus", "pptx")
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
D = "http://schemas.openxmlformats.org/drawingml/2006/diagram"
NS = f'xmlns:p="{P}" xmlns:a="{A}" xmlns:r="{R}"'
REL = R
FRAME = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="8" name="Frame"/><p:cNvGraphicFramePr/><p:nvPr/>'
         "</p:nvGraphicFramePr><p:xfrm/><a:graphic>")


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;")


def para(text, level=0):
    return f'<a:p><a:pPr lvl="{level}"/><a:r><a:rPr lang="en-US"/><a:t>{esc(text)}</a:t></a:r></a:p>'


def sp(paragraphs, ph=None, sid=2):
    nv = f'<p:nvPr><p:ph {ph}/></p:nvPr>' if ph else "<p:nvPr/>"
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{sid}" name="Shape {sid}"/><p:cNvSpPr/>{nv}</p:nvSpPr><p:spPr/>'
            f'<p:txBody><a:bodyPr/><a:lstStyle/>{"".join(paragraphs)}</p:txBody></p:sp>')


def table(rng):
    rows = "".join("<a:tr h=\"0\">" + "".join(f"<a:tc><a:txBody><a:bodyPr/>{para(corpus._word(rng))}</a:txBody></a:tc>"
                                            for _ in range(4)) + "</a:tr>" for _ in range(rng.randint(3, 8)))
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="9" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/>'
            f'</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>{rows}</a:tbl></a:graphicData>'
            f"</a:graphic></p:graphicFrame>")


def chart_xml(series, categories, rng):
    sers = []
    for s in range(series):
        cats = "".join(f'<c:pt idx="{i}"><c:v>C{i}</c:v></c:pt>' for i in range(categories))
        vals = "".join(f'<c:pt idx="{i}"><c:v>{rng.uniform(0, 1000):.3f}</c:v></c:pt>' for i in range(categories))
        sers.append(f'<c:ser><c:idx val="{s}"/><c:tx><c:strRef><c:strCache><c:pt idx="0"><c:v>S{s}</c:v></c:pt>'
                    f"</c:strCache></c:strRef></c:tx><c:cat><c:strRef><c:strCache>{cats}</c:strCache></c:strRef>"
                    f"</c:cat><c:val><c:numRef><c:numCache>{vals}</c:numCache></c:numRef></c:val></c:ser>")
    return f'<c:chartSpace xmlns:c="{C}"><c:chart><c:plotArea><c:barChart>{"".join(sers)}</c:barChart></c:plotArea></c:chart></c:chartSpace>'


def diagram_xml(rng):
    pts = "".join(f'<dgm:pt modelId="{i}"><dgm:t><a:bodyPr/>{para(corpus._sentence(rng))}</dgm:t></dgm:pt>'
                  for i in range(5))
    return f'<dgm:dataModel xmlns:dgm="{D}" xmlns:a="{A}"><dgm:ptLst>{pts}</dgm:ptLst></dgm:dataModel>'


def make_deck(slides, seed, chart_heavy=False):
    rng = random.Random(seed)
    picture = b"\x89PNG\r\n\x1a\n" + rng.randbytes(20_000)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        # The package frame the peers need (our reader looks at none of it).
        ct = "application/vnd.openxmlformats-officedocument.presentationml"
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
                   '<Override PartName="/ppt/charts/chart{n}.xml" ContentType="x"/>'.replace("{n}", "0") +
                   "".join(f'<Override PartName="/ppt/charts/chart{n}.xml" ContentType="application/'
                           'vnd.openxmlformats-officedocument.drawingml.chart+xml"/>' for n in range(1, slides + 1)) +
                   f'<Override PartName="/ppt/presentation.xml" ContentType="{ct}.presentation.main+xml"/>' +
                   f'<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="{ct}.slideLayout+xml"/>'
                   f'<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="{ct}.slideMaster+xml"/>' +
                   "".join(f'<Override PartName="/ppt/slides/slide{n}.xml" ContentType="{ct}.slide+xml"/>'
                           f'<Override PartName="/ppt/notesSlides/notesSlide{n}.xml" ContentType="{ct}.notesSlide+xml"/>'
                           for n in range(1, slides + 1)) + "</Types>")
        z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                                  f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="ppt/presentation.xml"/>'
                                  "</Relationships>")
        z.writestr("ppt/_rels/presentation.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
                   f'<Relationship Id="rIdM" Type="{REL}/slideMaster" Target="slideMasters/slideMaster1.xml"/>' +
                   "".join(f'<Relationship Id="rIdS{n}" Type="{REL}/slide" Target="slides/slide{n}.xml"/>'
                           for n in range(1, slides + 1)) + "</Relationships>")
        rels_ns = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        z.writestr("ppt/slideMasters/slideMaster1.xml",
                   f'<p:sldMaster {NS}><p:cSld><p:spTree/></p:cSld><p:sldLayoutIdLst>'
                   '<p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>')
        z.writestr("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                   f'{rels_ns}<Relationship Id="rId1" Type="{REL}/slideLayout" '
                   'Target="../slideLayouts/slideLayout1.xml"/></Relationships>')
        z.writestr("ppt/slideLayouts/slideLayout1.xml", f'<p:sldLayout {NS}><p:cSld><p:spTree/></p:cSld></p:sldLayout>')
        z.writestr("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                   f'{rels_ns}<Relationship Id="rId1" Type="{REL}/slideMaster" '
                   'Target="../slideMasters/slideMaster1.xml"/></Relationships>')
        ids = "".join(f'<p:sldId id="{255 + n}" r:id="rIdS{n}"/>' for n in range(1, slides + 1))
        z.writestr("ppt/presentation.xml", f'<p:presentation {NS}><p:sldMasterIdLst><p:sldMasterId '
                                           f'id="2147483648" r:id="rIdM"/></p:sldMasterIdLst><p:sldIdLst>{ids}</p:sldIdLst>'
                                           '<p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/>'
                                           "</p:presentation>")
        z.writestr("ppt/media/image1.png", picture)
        for n in range(1, slides + 1):
            shapes = [sp([para(corpus._sentence(rng).rstrip(".?!"))], ph='type="title"')]
            rels = [("rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml")]
            if chart_heavy:
                rels.append(("rId2", "chart", f"../charts/chart{n}.xml"))
                z.writestr(f"ppt/charts/chart{n}.xml", chart_xml(24, 200, rng))
                shapes.append(FRAME + f'<a:graphicData uri="{C}"><c:chart xmlns:c="{C}" r:id="rId2"/>'
                              "</a:graphicData></a:graphic></p:graphicFrame>")
            else:
                body = []
                for _ in range(rng.randint(2, 5)):
                    body.append(para(corpus._sentence(rng)))
                    body += [para(corpus._sentence(rng), 1) for _ in range(rng.randint(0, 2))]
                shapes.append(sp(body, ph='idx="1"', sid=3))
                if n % 4 == 0:
                    shapes.append(table(rng))
                if n % 7 == 0:
                    shapes.append('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="4" name="Group"/><p:cNvGrpSpPr/><p:nvPr/>'
                                  "</p:nvGrpSpPr><p:grpSpPr/>" + sp([para(corpus._sentence(rng))], sid=5) +
                                  sp([para(corpus._sentence(rng))], sid=6) + "</p:grpSp>")
                if n % 5 == 0:
                    rels.append(("rId3", "image", "../media/image1.png"))
                    shapes.append('<p:pic><p:nvPicPr><p:cNvPr id="7" name="Picture"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
                                  '<p:blipFill><a:blip r:embed="rId3"/></p:blipFill><p:spPr/></p:pic>')
                if n % 10 == 0:
                    rels.append(("rId4", "chart", f"../charts/chart{n}.xml"))
                    z.writestr(f"ppt/charts/chart{n}.xml", chart_xml(3, 12, rng))
                    shapes.append(FRAME + f'<a:graphicData uri="{C}"><c:chart xmlns:c="{C}" r:id="rId4"/>'
                                  "</a:graphicData></a:graphic></p:graphicFrame>")
                if n % 20 == 0:
                    rels.append(("rId5", "diagramData", f"../diagrams/data{n}.xml"))
                    z.writestr(f"ppt/diagrams/data{n}.xml", diagram_xml(rng))
                    shapes.append(FRAME + f'<a:graphicData uri="{D}"><dgm:relIds xmlns:dgm="{D}" r:dm="rId5"/>'
                                  "</a:graphicData></a:graphic></p:graphicFrame>")
                if n % 2 == 0:
                    rels.append(("rId6", "notesSlide", f"../notesSlides/notesSlide{n}.xml"))
                    notes = sp([para(corpus._paragraph(rng))], ph='type="body"')
                    z.writestr(f"ppt/notesSlides/notesSlide{n}.xml",
                               f"<p:notes {NS}><p:cSld><p:spTree>{notes}</p:spTree></p:cSld></p:notes>")
            z.writestr(f"ppt/slides/slide{n}.xml",
                       f'<p:sld {NS}><p:cSld><p:spTree>{"".join(shapes)}</p:spTree></p:cSld></p:sld>')
            z.writestr(f"ppt/slides/_rels/slide{n}.xml.rels",
                       '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
                       "".join(f'<Relationship Id="{i}" Type="{REL}/{t}" Target="{tg}"/>' for i, t, tg in rels) +
                       "</Relationships>")
    return buf.getvalue()


def ensure_deck(name, slides, seed, chart_heavy=False):
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(make_deck(slides, seed, chart_heavy))
    return path


MODES = [("default", "chunk_pptx", lambda pb, p: pb.chunk_pptx(p)),
         ("section", "chunk_pptx_section", lambda pb, p: pb.chunk_pptx_section(p)),
         ("semantic", "chunk_pptx_semantic", lambda pb, p: pb.chunk_pptx_semantic(p)),
         ("sentence", "chunk_pptx_sentence", lambda pb, p: pb.chunk_pptx_sentence(p, 3)),
         ("page_aware", "chunk_pptx_page_aware", lambda pb, p: pb.chunk_pptx_page_aware(p, 15)),
         ("sliding_window", "chunk_pptx_sliding_window", lambda pb, p: pb.chunk_pptx_sliding_window(p, 3, 1))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--floor", default=os.path.join(HERE, "..", "build-dev", "bench", "pkg_bench"))
    args = ap.parse_args()
    import py_brevora as pb

    big = ensure_deck("deck2000.pptx", 2000, 1)
    small = ensure_deck("deck200.pptx", 200, 2)
    heavy = ensure_deck("charts200.pptx", 200, 3, chart_heavy=True)
    for path in (big, small, heavy):
        print(f"{os.path.basename(path)}: {os.path.getsize(path) / 1e6:.1f} MB")

    out = subprocess.run([args.floor, "floor", big], capture_output=True, text=True, check=True).stdout
    t_floor = sum(float(line.rsplit(",", 1)[-1].split()[-3]) for line in out.splitlines()
                  if line.startswith("floor")) / 1e3
    t_chunk = best_cpu(lambda: pb.chunk_pptx(big))
    t_stream = best_cpu(lambda: list(pb.stream_pptx_chunks(big, "default", 3, 1, 3, 15)))
    print("  (CPU time of the process; the threads figure below is wall time)")
    print(f"  floor (inflate all, scan XML once)   {t_floor * 1e3:9.1f} ms")
    print(f"  chunk_pptx                           {t_chunk * 1e3:9.1f} ms  ({t_floor / t_chunk * 100:.0f}% of floor speed)")
    print(f"  stream_pptx_chunks                   {t_stream * 1e3:9.1f} ms")
    for mode, name, call in MODES[1:]:
        t = best_cpu(lambda: call(pb, big))
        print(f"  {name:<36} {t * 1e3:9.1f} ms  ({t / t_chunk:.2f}x chunk_pptx)")
        record("pptx", f"{name} time / chunk_pptx's", t / t_chunk)
    t_md = best_cpu(lambda: pb.pptx_to_markdown(big))
    print(f"  pptx_to_markdown                     {t_md * 1e3:9.1f} ms  ({t_floor / t_md * 100:.0f}% of floor speed)")
    record("pptx", "chunk_pptx speed / floor's", t_floor / t_chunk * 100, unit="%")
    record("pptx", "pptx_to_markdown speed / floor's", t_floor / t_md * 100, unit="%")
    for name, call in (("pptx_to_markdown_with_images", pb.pptx_to_markdown_with_images),
                       ("chunk_pptx_with_images", pb.chunk_pptx_with_images)):
        t = best_cpu(lambda: call(big))
        print(f"  {name:<36} {t * 1e3:9.1f} ms")
    for mode, name, call in MODES:
        t = best_cpu(lambda: call(pb, heavy))
        print(f"  chart-heavy {name:<24} {t * 1e3:9.1f} ms")

    try:
        import pptx
        from markitdown import MarkItDown
    except ImportError:
        print("  peers: not installed (pip install -r bench/requirements-peers.txt)")
    else:
        def python_pptx_text(p):
            parts = []
            for s in pptx.Presentation(p).slides:
                for shape in s.shapes:
                    if shape.has_text_frame:
                        parts.append(shape.text_frame.text)
                    if getattr(shape, "has_table", False) and shape.has_table:
                        parts.extend(c.text for row in shape.table.rows for c in row.cells)
                if s.has_notes_slide:
                    parts.append(s.notes_slide.notes_text_frame.text)
            return parts

        md = MarkItDown()
        for name, peer in (("python-pptx loop", lambda: python_pptx_text(big)), ("markitdown", lambda: md.convert(big))):
            try:
                t = best_cpu(peer, repeat=1)
            except Exception as e:  # the generated decks carry only the parts our reader needs
                print(f"  {name:<36} could not read the generated deck ({type(e).__name__})")
                continue
            print(f"  {name:<36} {t * 1e3:9.1f} ms  (chunk_pptx {t / t_chunk:.1f}x faster, "
                  f"pptx_to_markdown {t / t_md:.1f}x faster)")
            record("pptx", f"chunk_pptx speed / {name}'s", t / t_chunk)
            record("pptx", f"pptx_to_markdown speed / {name}'s", t / t_md)

    for mode, name, call in MODES:
        ratio = peak_rss_ratio(big, f"py_brevora.get_chunks_from_bytes(open(sys.argv[1], 'rb').read(), 'x.pptx', "
                                    f"'{mode}', 3, 1, 3, 15)")
        per_big = best_cpu(lambda: call(pb, big)) / 2000
        per_small = best_cpu(lambda: call(pb, small), repeat=5) / 200
        print(f"  {mode:<15} peak RSS {ratio:.2f}x the file; per-slide time at 2,000 over 200: "
              f"{per_big / per_small:.2f}")
        record("pptx", f"mode {mode} peak RSS / file", ratio)
        record("pptx", f"mode {mode} per-slide time, 2,000 / 200 slides", per_big / per_small)

    for name, call, code in (
            ("pptx_to_markdown", pb.pptx_to_markdown, "get_markdown_from_bytes"),
            ("pptx_to_markdown_with_images", pb.pptx_to_markdown_with_images, "get_markdown_with_images_from_bytes")):
        ratio = peak_rss_ratio(big, f"py_brevora.{code}(open(sys.argv[1], 'rb').read(), 'x.pptx')")
        per_big = best_cpu(lambda: call(big)) / 2000
        per_small = best_cpu(lambda: call(small), repeat=5) / 200
        print(f"  {name:<29} peak RSS {ratio:.2f}x the file (pictures included); per-slide time at 2,000 over "
              f"200: {per_big / per_small:.2f}")
        record("pptx", f"{name} peak RSS / file", ratio)
        record("pptx", f"{name} per-slide time, 2,000 / 200 slides", per_big / per_small)

    def threads(n):
        ts = [threading.Thread(target=lambda: [pb.chunk_pptx(small) for _ in range(5)]) for _ in range(n)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    t_one = best_of(lambda: threads(1))
    t_two = best_of(lambda: threads(2))
    print(f"  2 threads speed-up over 1: {2 * t_one / t_two:.2f}x")
    record("pptx", "chunk_pptx 2 threads over 1", 2 * t_one / t_two)


if __name__ == "__main__":
    main()

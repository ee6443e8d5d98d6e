"""Writes the seed corpora of the pptx_bytes and pptx_parts fuzz targets from the presentation
fixtures and the tests' package builder.

Usage: python3 fuzz/seeds/make_pptx_seeds.py
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests"))

from support.pptx_package import (alternate, group, make_pptx, notes, notes_rels, para, rels, shape,  # noqa: E402
                                  slide, table, title)

SLIDE = slide(title("Quarterly &amp; results"), shape(para("Hel", "lo"), "Second"),
              group(shape("In a group")), table([["A", ""], ["C", "D"]]),
              alternate(shape("New"), shape("Old")),
              '<a:p><a:fld type="slidenum"><a:t>3</a:t></a:fld></a:p><c:chart r:id="rId2"/>')


CHART = ('<c:chartSpace xmlns:c="c"><c:plotArea><c:ser><c:tx><c:v>Sales</c:v></c:tx><c:cat>'
         '<c:pt idx="1"><c:v>Q2</c:v></c:pt><c:pt idx="0"><c:v>Q1</c:v></c:pt></c:cat><c:val>'
         '<c:pt idx="0"><c:v>10</c:v></c:pt><c:pt idx="+1"><c:v>1.5e3</c:v></c:pt></c:val></c:ser>'
         '</c:plotArea></c:chartSpace>')
DIAGRAM = ('<dgm:dataModel xmlns:dgm="d" xmlns:a="a"><dgm:ptLst><dgm:pt type="doc"><dgm:t><a:p><a:r>'
           '<a:t>Hello </a:t></a:r><a:r><a:t>world</a:t></a:r></a:p></dgm:t></dgm:pt><dgm:pt type="pres">'
           '<dgm:t><a:p><a:r><a:t>x</a:t></a:r></a:p></dgm:t></dgm:pt></dgm:ptLst></dgm:dataModel>')
PRESENTATION = ('<p:presentation xmlns:p="p" xmlns:p14="p14"><p:sldIdLst><p:sldId id="256"/></p:sldIdLst>'
                '<p14:sectionLst><p14:section name="Intro"><p14:sldIdLst><p14:sldId id="256"/></p14:sldIdLst>'
                '</p14:section></p14:sectionLst></p:presentation>')
SLIDE_RELS = rels(("r1", "notesSlide", "../notesSlides/notesSlide1.xml"), ("rId2", "chart", "../charts/chart1.xml"),
                  ("rId3", "diagramData", "../diagrams/data1.xml"))


def write(target, name, data):
    out = os.path.join(HERE, "..", "corpus", target)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def main():
    fixtures = os.path.join(ROOT, "tests", "fixtures", "pptx")
    for name in ("basic.pptx", "charts.pptx"):
        shutil.copy(os.path.join(fixtures, name), os.path.join(HERE, "..", "corpus", "pptx_bytes", name))
    write("pptx_bytes", "hand_built.pptx", make_pptx([SLIDE, slide()], {
        "ppt/slides/_rels/slide1.xml.rels": notes_rels(1),
        "ppt/notesSlides/notesSlide1.xml": notes("Speaker notes")}, stored=True))
    write("pptx_bytes", "no_slides.pptx", make_pptx([]))
    write("pptx_parts", "slide_rels_notes",
          SLIDE + "\0\0" + rels(("r1", "notesSlide", "../notesSlides/notesSlide1.xml"), quote="'") + "\0\0" +
          notes("Say &#x41; hi"))
    write("pptx_parts", "chart_diagram_sections",
          "\0\0".join([slide(title("Intro"), shape("Body"), '<c:chart r:id="rId2"/><dgm:relIds r:dm="rId3"/>'),
                       SLIDE_RELS, notes("N"), CHART, DIAGRAM, PRESENTATION]))
    write("pptx_parts", "rooted_notes",
          slide(shape("x")) + "\0\0" + rels(("r1", "notesSlide", "/ppt/notesSlides/notesSlide1.xml")) + "\0\0" +
          "<p:notes><a:p></p:notes>")


if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "..", "corpus", "pptx_bytes"), exist_ok=True)
    main()

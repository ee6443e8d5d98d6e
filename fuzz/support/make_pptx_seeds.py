"""Writes the seed corpora of the pptx_bytes and pptx_parts fuzz targets from the presentation
fixtures and the tests' package builder.

Usage: python3 fuzz/support/make_pptx_seeds.py
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests"))

from pptx_package import (alternate, group, make_pptx, notes, notes_rels, para, rels, shape,  # noqa: E402
                          slide, table, title)

SLIDE = slide(title("Quarterly &amp; results"), shape(para("Hel", "lo"), "Second"),
              group(shape("In a group")), table([["A", ""], ["C", "D"]]),
              alternate(shape("New"), shape("Old")),
              '<a:p><a:fld type="slidenum"><a:t>3</a:t></a:fld></a:p><c:chart r:id="rId2"/>')


def write(target, name, data):
    out = os.path.join(HERE, "..", "corpus", target)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def main():
    fixtures = os.path.join(ROOT, "tests", "fixtures", "pptx")
    for name in ("basic.pptx",):
        shutil.copy(os.path.join(fixtures, name), os.path.join(HERE, "..", "corpus", "pptx_bytes", name))
    write("pptx_bytes", "hand_built.pptx", make_pptx([SLIDE, slide()], {
        "ppt/slides/_rels/slide1.xml.rels": notes_rels(1),
        "ppt/notesSlides/notesSlide1.xml": notes("Speaker notes")}, stored=True))
    write("pptx_bytes", "no_slides.pptx", make_pptx([]))
    write("pptx_parts", "slide_rels_notes",
          SLIDE + "\0\0" + rels(("r1", "notesSlide", "../notesSlides/notesSlide1.xml"), quote="'") + "\0\0" +
          notes("Say &#x41; hi"))
    write("pptx_parts", "rooted_notes",
          slide(shape("x")) + "\0\0" + rels(("r1", "notesSlide", "/ppt/notesSlides/notesSlide1.xml")) + "\0\0" +
          "<p:notes><a:p></p:notes>")


if __name__ == "__main__":
    os.makedirs(os.path.join(HERE, "..", "corpus", "pptx_bytes"), exist_ok=True)
    main()

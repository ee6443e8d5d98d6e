"""Writes odfpy.odt and odfpy.odp: a numbered list style, a footnote, a nested table and a
picture in a frame; a deck with speaker notes. Test-only tool: pip install odfpy."""

import os

from odf.draw import Frame, Image, Page, TextBox
from odf.opendocument import OpenDocumentPresentation, OpenDocumentText
from odf.presentation import Notes
from odf.style import MasterPage, PageLayout
from odf.table import Table, TableCell, TableColumn, TableRow
from odf.text import H, List, ListItem, ListLevelStyleNumber, ListStyle, Note, NoteBody, NoteCitation, P

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..")
PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360000002000001e221bc330000000049454e44ae426082")


def cell(text):
    c = TableCell()
    c.addElement(P(text=text))
    return c


def text_document():
    doc = OpenDocumentText()
    numbered = ListStyle(name="Numbered")
    numbered.addElement(ListLevelStyleNumber(level=1, numformat="1", numsuffix="."))
    doc.automaticstyles.addElement(numbered)
    doc.text.addElement(H(outlinelevel=2, text="Odfpy heading"))
    p = P(text="Claim")
    note = Note(id="n1", noteclass="footnote")
    note.addElement(NoteCitation(text="1"))
    body = NoteBody()
    body.addElement(P(text="Source of the claim"))
    note.addElement(body)
    p.addElement(note)
    p.addText(" stands.")
    doc.text.addElement(p)
    lst = List(stylename=numbered)
    for t in ("alpha", "beta"):
        item = ListItem()
        item.addElement(P(text=t))
        lst.addElement(item)
    doc.text.addElement(lst)
    outer = Table(name="Outer")
    outer.addElement(TableColumn(numbercolumnsrepeated=2))
    row = TableRow()
    row.addElement(cell("Key"))
    holder = cell("Inner:")
    inner = Table(name="Inner")
    inner.addElement(TableColumn(numbercolumnsrepeated=2))
    irow = TableRow()
    irow.addElement(cell("x"))
    irow.addElement(cell("y"))
    inner.addElement(irow)
    holder.addElement(inner)
    row.addElement(holder)
    outer.addElement(row)
    doc.text.addElement(outer)
    href = doc.addPicture("Pictures/dot.png", "image/png", PNG)
    pic = P()
    frame = Frame(name="Dot", width="1cm", height="1cm", anchortype="as-char")
    frame.addElement(Image(href=href))
    pic.addElement(frame)
    doc.text.addElement(pic)
    doc.save(os.path.join(OUT, "odfpy.odt"))


def deck():
    doc = OpenDocumentPresentation()
    layout = PageLayout(name="L")
    doc.automaticstyles.addElement(layout)
    master = MasterPage(name="M", pagelayoutname=layout)
    doc.masterstyles.addElement(master)
    for n, (title, note) in enumerate([("Opening", "Welcome everyone"), ("Closing", "")], 1):
        page = Page(masterpagename=master, name="page%d" % n)
        frame = Frame(width="20cm", height="3cm", x="1cm", y="1cm")
        box = TextBox()
        box.addElement(P(text=title))
        frame.addElement(box)
        page.addElement(frame)
        if note:
            notes = Notes()
            nframe = Frame(width="15cm", height="5cm", x="1cm", y="1cm")
            nbox = TextBox()
            nbox.addElement(P(text=note))
            nframe.addElement(nbox)
            notes.addElement(nframe)
            page.addElement(notes)
        doc.presentation.addElement(page)
    doc.save(os.path.join(OUT, "odfpy.odp"))


if __name__ == "__main__":
    text_document()
    deck()

"""Writes the seed corpus of the xlsx_pictures fuzz target: a sheet's relationships, its drawing,
the drawing's relationships and an OpenDocument content.xml, joined by "\\0\\0", taken from the
picture fixtures in tests/fixtures/xlsx plus a few hand-made edge cases.

Usage: python3 fuzz/seeds/make_xlsx_picture_seeds.py
"""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "tests", "fixtures", "xlsx")
CORPUS = os.path.join(HERE, "..", "corpus", "xlsx_pictures")

SHEET_RELS = ('<Relationships><Relationship Id="rId1" Type="x/drawing" Target="../drawings/drawing1.xml"/>'
              '</Relationships>')
DRAWING_RELS = ('<Relationships><Relationship Id="rId1" Type="x/image" Target="../media/image1.png"/>'
                '<Relationship Id="rId2" Type="x/image" Target="/xl/media/image2.gif"/></Relationships>')


def pic(name, embed, descr=""):
    d = ' descr="%s"' % descr if descr else ""
    return ('<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="1" name="%s"%s/></xdr:nvPicPr><xdr:blipFill>'
            '<a:blip r:embed="%s"/></xdr:blipFill></xdr:pic>' % (name, d, embed))


def write(name, parts):
    os.makedirs(CORPUS, exist_ok=True)
    with open(os.path.join(CORPUS, name), "wb") as f:
        f.write(b"\0\0".join(p.encode() if isinstance(p, str) else p for p in parts))


def main():
    x = zipfile.ZipFile(os.path.join(DATA, "pictures.xlsx"))
    ods = zipfile.ZipFile(os.path.join(DATA, "pictures.ods")).read("content.xml")
    write("xlsxwriter", [x.read("xl/worksheets/_rels/sheet1.xml.rels"), x.read("xl/drawings/drawing1.xml"),
                         x.read("xl/drawings/_rels/drawing1.xml.rels"), ods])
    alternate = ('<xdr:wsDr><mc:AlternateContent><mc:Choice Requires="a14">%s</mc:Choice><mc:Fallback>%s'
                 '</mc:Fallback></mc:AlternateContent><xdr:grpSp>%s</xdr:grpSp></xdr:wsDr>'
                 % (pic("Picture 1", "rId1", "Q&amp;A"), pic("Logo", "rId1"), pic("In group", "rId2")))
    frames = ('<office:document-content><office:body><office:spreadsheet><table:table table:name="S">'
              '<draw:frame draw:name="Logo"><draw:image xlink:href="Pictures/a.png"/><svg:desc>D&amp;E</svg:desc>'
              '<draw:frame draw:name="Inner"><draw:image xlink:href="Pictures/a.png"/></draw:frame></draw:frame>'
              '</table:table><table:table><draw:frame><svg:title>T</svg:title>'
              '<draw:image xlink:href="./Pictures/a.png"/></draw:frame></table:table>'
              '</office:spreadsheet></office:body></office:document-content>')
    write("alternate_and_frames", [SHEET_RELS, alternate, DRAWING_RELS, frames])
    write("broken", [SHEET_RELS + "<Relationship", '<xdr:wsDr>%s<xdr:pic><x></xdr:pic>' % pic("A", "rId1"),
                     DRAWING_RELS, frames[:200]])


if __name__ == "__main__":
    main()

"""Writes the seed corpus of the xlsx_modes fuzz target: a mode byte, a parameter byte, then one
sheet, a table part, the sheet's relationships and xl/workbook.xml joined by "\\0\\0".

Usage: python3 fuzz/seeds/make_xlsx_modes_seeds.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "corpus", "xlsx_modes")
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def cell(ref, v):
    if isinstance(v, str):
        return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, v)
    return '<c r="%s"><v>%s</v></c>' % (ref, v)


def sheet(rows, row0=1):
    body = "".join('<row r="%d">%s</row>' % (row0 + i, "".join(cell("%s%d" % (chr(65 + j), row0 + i), v)
                                                                 for j, v in enumerate(r)))
                   for i, r in enumerate(rows))
    return "<worksheet %s><sheetData>%s</sheetData></worksheet>" % (NS, body)


ROWS = [["Region", "Amount", "Note"], ["North", 1, "a"], ["South", 2, "b"], ["North", 3, "c"], ["East", 4, "d"]]
TABLE = ('<table %s name="T" displayName="T" ref="A1:C5"><tableColumns count="3"><tableColumn id="1" name="Region"/>'
         '<tableColumn id="2"/><tableColumn id="3" name="Note"/></tableColumns></table>' % NS)
RELS = ('<Relationships><Relationship Id="rId1" Type="%s/table" Target="../tables/table1.xml"/>'
        '</Relationships>' % REL)


def workbook(defined):
    return ('<workbook %s><sheets><sheet name="S" sheetId="1" r:id="rId1" xmlns:r="%s"/></sheets>'
            '<definedNames>%s</definedNames></workbook>' % (NS, REL, defined))


AREA = '<definedName name="_xlnm.Print_Area" localSheetId="0">S!$A$1:$B$3,S!$B$2:$C$9,S!A:B</definedName>'


def seed(name, mode, params, parts):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes([mode, params]) + b"\0\0".join(p.encode() for p in parts))


def main():
    base = [sheet(ROWS), TABLE, RELS, workbook(AREA)]
    for mode in range(12):  # six modes, batch and stream
        seed("mode%02d" % mode, mode, 0x55, base)
    seed("offset_grid", 1, 0xC0, [sheet(ROWS, 4), TABLE.replace("A1:C5", "B4:XFD9"), RELS, workbook(AREA)])
    seed("bad_table", 1, 0x00, [sheet(ROWS), "<table ref='A1:B2'><x></table>", RELS, workbook("")])
    seed("bad_area", 4, 0x20, [sheet(ROWS), TABLE, RELS,
                               workbook('<definedName name="_xlnm.Print_Area" localSheetId="+18446744073709551616">'
                                        "S!$A$1:$B$2&amp;</definedName>")])
    seed("windows", 9, 0x1F, [sheet(ROWS * 5), "", "", workbook("")])


if __name__ == "__main__":
    main()

"""Writes the seed corpora of the xlsx_bytes, xlsx_parts and ods_content fuzz targets from the
spreadsheet fixtures in tests/fixtures/xlsx, plus a few hand-made edge cases.

xlsx_bytes seeds: one extension byte, then a whole workbook. xlsx_parts seeds: workbook.xml,
its relationships, sharedStrings.xml and one sheet, joined by "\\0\\0". ods_content seeds:
content.xml texts.

Usage: python3 fuzz/seeds/make_xlsx_seeds.py
"""
import glob
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "tests", "fixtures", "xlsx")
CORPUS = os.path.join(HERE, "..", "corpus")
EXTS = ["xlsx", "xlsm", "xltx", "xltm", "xlsb", "xls", "ods", ""]


def write(target, name, data):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    with open(os.path.join(CORPUS, target, name), "wb") as f:
        f.write(data)


def main():
    for path in sorted(glob.glob(os.path.join(DATA, "*.*"))):
        base = os.path.basename(path)
        ext = base.rsplit(".", 1)[1]
        if ext not in EXTS:
            continue
        data = open(path, "rb").read()
        write("xlsx_bytes", base, bytes([EXTS.index(ext)]) + data)
        if not zipfile.is_zipfile(path):  # BIFF8 workbooks have no parts to split out
            continue
        z = zipfile.ZipFile(path)
        names = z.namelist()
        if "xl/workbook.xml" in names:
            parts = [z.read("xl/workbook.xml"), z.read("xl/_rels/workbook.xml.rels"),
                     z.read("xl/sharedStrings.xml") if "xl/sharedStrings.xml" in names else b"",
                     z.read("xl/worksheets/sheet1.xml")]
            write("xlsx_parts", base, b"\0\0".join(parts))
        if "content.xml" in names:
            write("ods_content", base, z.read("content.xml"))
    write("xlsx_parts", "edge_cases", b"\0\0".join([
        b'<workbook><workbookPr date1904="1"/><sheets><sheet name="A&amp;B" r:id="rId1"/></sheets></workbook>',
        b'<Relationships><Relationship Id="rId1" Target="/xl/worksheets/sheet1.xml"/></Relationships>',
        b'<sst count="4294967295"><si><r><t>a_x0041_</t></r><rPh><t>skip</t></rPh><r><t>b</t></r></si>'
        b'<si><t>_xD83D__xDE00_</t></si></sst>',
        b'<worksheet><sheetData><row r="3"><c r="B3" t="s"><v>0</v></c><c t="s"><v>1</v></c>'
        b'<c r="A3" s="1"><v>45306.5</v></c><c s="2"><v>1</v></c><c t="e"><v>#SPILL!</v></c>'
        b'<c t="d"><v>2024-01-15T00:00:00</v></c><c t="b"><v>1</v></c><c t="inlineStr"><is><t>x|y</t></is></c>'
        b'</row><row><c r="XFD5"><v>1</v></c></row></sheetData></worksheet>']))
    write("ods_content", "edge_cases",
          b'<office:document-content><office:body><office:spreadsheet><table:table table:name="T">'
          b'<table:table-header-rows><table:table-row><table:table-cell office:value-type="string"><text:p>a'
          b'<text:s text:c="3"/>b<text:tab/>c<text:line-break/>d</text:p><text:p>e</text:p><office:annotation>'
          b'<text:p>note</text:p></office:annotation></table:table-cell><table:covered-table-cell/>'
          b'<table:table-cell office:value-type="percentage" office:value="0.25"/></table:table-row>'
          b'</table:table-header-rows><table:table-row-group><table:table-row table:number-rows-repeated="3">'
          b'<table:table-cell office:value-type="date" office:date-value="2024-01-15"/><table:table-cell '
          b'office:value-type="time" office:time-value="PT13H30M00S"/><table:table-cell office:value-type='
          b'"boolean" office:boolean-value="true"/><table:table-cell office:value-type="string" '
          b'calcext:value-type="error" office:string-value=""><text:p>#N/A</text:p></table:table-cell>'
          b'</table:table-row></table:table-row-group></table:table></office:spreadsheet></office:body>'
          b'</office:document-content>')


if __name__ == "__main__":
    main()

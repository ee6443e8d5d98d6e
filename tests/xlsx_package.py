"""Hand-built spreadsheet packages for exact edge cases: OOXML workbooks and OpenDocument
spreadsheets written with zipfile from the XML the tests give."""
import io
import zipfile

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def sheet_xml(rows_xml, dimension=None):
    dim = '<dimension ref="%s"/>' % dimension if dimension else ""
    return '<?xml version="1.0"?><worksheet %s>%s<sheetData>%s</sheetData></worksheet>' % (NS, dim, rows_xml)


def xlsx(sheets, shared=None, styles=None, date1904=False, extra_sheet_xml=None, extra_entries=None,
         workbook_xml=None, rels_xml=None):
    """sheets: list of (name, part xml, or a callable writing it to a file) for worksheets, in order. shared: list of <si> inner XML
    strings (or a whole part as str). Returns the package bytes."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types/>')
        entries = []
        rels = []
        for i, (name, xml) in enumerate(sheets, start=1):
            entries.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i, i))
            rels.append('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>' % (i, REL, i))
            if callable(xml):  # streams a large part: xml(file) writes it
                with z.open("xl/worksheets/sheet%d.xml" % i, "w", force_zip64=True) as f:
                    xml(f)
            else:
                z.writestr("xl/worksheets/sheet%d.xml" % i, xml)
        if extra_sheet_xml:
            entries.append(extra_sheet_xml)
        pr = '<workbookPr date1904="1"/>' if date1904 else ""
        z.writestr("xl/workbook.xml", workbook_xml or
                   '<?xml version="1.0"?><workbook %s>%s<sheets>%s</sheets></workbook>' % (NS, pr, "".join(entries)))
        if shared is not None:
            rels.append('<Relationship Id="rIdS" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % REL)
            part = shared if isinstance(shared, str) else \
                '<sst %s count="%d">%s</sst>' % (NS, len(shared), "".join("<si>%s</si>" % s for s in shared))
            z.writestr("xl/sharedStrings.xml", part)
        if styles is not None:
            rels.append('<Relationship Id="rIdY" Type="%s/styles" Target="styles.xml"/>' % REL)
            z.writestr("xl/styles.xml", styles)
        z.writestr("xl/_rels/workbook.xml.rels", rels_xml or
                   '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships">%s</Relationships>' % "".join(rels))
        for name, data in (extra_entries or {}).items():
            z.writestr(name, data)
    return out.getvalue()


def styles_xml(num_fmts, xf_fmt_ids):
    """num_fmts: {id: code}; xf_fmt_ids: the numFmtId of each cellXfs entry."""
    fmts = "".join('<numFmt numFmtId="%d" formatCode="%s"/>' % (i, c.replace('"', "&quot;"))
                   for i, c in num_fmts.items())
    xfs = "".join('<xf numFmtId="%d"/>' % i for i in xf_fmt_ids)
    return '<?xml version="1.0"?><styleSheet %s><numFmts>%s</numFmts><cellXfs>%s</cellXfs></styleSheet>' % (
        NS, fmts, xfs)


ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"')


def ods(tables_xml, mimetype="application/vnd.oasis.opendocument.spreadsheet"):
    """tables_xml: the <table:table> elements. mimetype None leaves the entry out."""
    content = ('<?xml version="1.0"?><office:document-content %s><office:body><office:spreadsheet>%s'
               '</office:spreadsheet></office:body></office:document-content>' % (ODS_NS, tables_xml))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        if mimetype is not None:
            z.writestr(zipfile.ZipInfo("mimetype"), mimetype)
        z.writestr("content.xml", content)
    return out.getvalue()


def replace_entry(data, name, new_bytes):
    """A copy of a package with one entry's data replaced."""
    src = zipfile.ZipFile(io.BytesIO(data))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for item in src.infolist():
            z.writestr(item, new_bytes if item.filename == name else src.read(item.filename))
    return out.getvalue()


def flip_crc(data, name):
    """A copy whose entry `name` carries a wrong CRC in both headers (the data is intact)."""
    buf = bytearray(data)
    info = zipfile.ZipFile(io.BytesIO(data)).getinfo(name)
    crc = info.CRC.to_bytes(4, "little")
    bad = (info.CRC ^ 0xFFFFFFFF).to_bytes(4, "little")
    start = info.header_offset
    # local header CRC at +14; central directory record holds it at +16
    assert buf[start + 14:start + 18] == crc
    buf[start + 14:start + 18] = bad
    pos = 0
    while True:
        pos = bytes(buf).find(b"PK\x01\x02", pos)
        if pos < 0:
            break
        n = int.from_bytes(buf[pos + 28:pos + 30], "little")
        if bytes(buf[pos + 46:pos + 46 + n]) == name.encode():
            buf[pos + 16:pos + 20] = bad
        pos += 4
    return bytes(buf)

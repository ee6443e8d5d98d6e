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


def col_letters(c):
    """0-based column to its letters."""
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def grid_xml(rows, row0=0, col0=0):
    """A sheet part from rows of values (str, int, float or None for an empty cell), its first cell at
    0-based (row0, col0); texts are inline strings."""
    out = []
    for i, values in enumerate(rows):
        cells = []
        for j, v in enumerate(values):
            if v is None:
                continue
            ref = "%s%d" % (col_letters(col0 + j), row0 + i + 1)
            if isinstance(v, str):
                text = v.replace("&", "&amp;").replace("<", "&lt;")
                cells.append('<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>' % (ref, text))
            else:
                cells.append('<c r="%s"><v>%r</v></c>' % (ref, v))
        if cells:
            out.append('<row r="%d">%s</row>' % (row0 + i + 1, "".join(cells)))
    return sheet_xml("".join(out))


def table_part(ref, name=None, display=None, columns=()):
    """A table part; a column None has no name attribute."""
    attrs = "".join(' %s="%s"' % (k, v) for k, v in (("name", name), ("displayName", display), ("ref", ref))
                    if v is not None)
    cols = "".join('<tableColumn id="%d"%s/>' % (i + 1, "" if c is None else ' name="%s"' % c)
                   for i, c in enumerate(columns))
    return '<?xml version="1.0"?><table %s%s><tableColumns>%s</tableColumns></table>' % (NS, attrs, cols)


def sheet_rels(targets):
    """Relationships of a sheet part: (type suffix, target) pairs."""
    rels = "".join('<Relationship Id="rId%d" Type="%s/%s" Target="%s"/>' % (i + 1, REL, t, target)
                   for i, (t, target) in enumerate(targets))
    return ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
            'relationships">%s</Relationships>' % rels)


def workbook_xml(names, defined=""):
    """xl/workbook.xml listing worksheets sheet1.. by name, with <definedNames> inner XML."""
    sheets = "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i, i) for i, n in enumerate(names, 1))
    dn = "<definedNames>%s</definedNames>" % defined if defined else ""
    return '<?xml version="1.0"?><workbook %s><sheets>%s</sheets>%s</workbook>' % (NS, sheets, dn)


def ods_table(name, rows):
    """A <table:table> of string and float cells (None: an empty cell)."""
    out = []
    for values in rows:
        cells = []
        for v in values:
            if v is None:
                cells.append("<table:table-cell/>")
            elif isinstance(v, str):
                cells.append('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>'
                             % v)
            else:
                cells.append('<table:table-cell office:value-type="float" office:value="%r"><text:p>%r</text:p>'
                             '</table:table-cell>' % (v, v))
        out.append("<table:table-row>%s</table:table-row>" % "".join(cells))
    return '<table:table table:name="%s">%s</table:table>' % (name, "".join(out))

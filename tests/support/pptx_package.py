"""Builds presentation packages over zipfile for exact edge cases: slide parts, their relationship
parts and notes, written in the order given (the readers never read [Content_Types].xml)."""
import io
import zipfile

NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
MC = 'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PRES_NS = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'


def para(*runs):
    return "<a:p>" + "".join(f"<a:r><a:t>{r}</a:t></a:r>" for r in runs) + "</a:p>"


def shape(*paragraphs, ph=None):
    """A text shape; `ph` is the attribute text of its placeholder ('type="title"', 'idx="0"')."""
    nv = f"<p:nvPr><p:ph {ph}/></p:nvPr>" if ph is not None else "<p:nvPr/>"
    body = "".join(p if p.startswith("<") else para(p) for p in paragraphs)
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/>{nv}</p:nvSpPr>'
            f"<p:txBody><a:bodyPr/>{body}</p:txBody></p:sp>")


def title(text, kind="title"):
    return shape(text, ph=f'type="{kind}"')


def cell(*paragraphs):
    return "<a:tc><a:txBody><a:bodyPr/>" + "".join(para(p) for p in paragraphs) + "</a:txBody></a:tc>"


def table(rows):
    body = "".join("<a:tr>" + "".join(cell(c) if c else cell() for c in row) + "</a:tr>" for row in rows)
    return ('<p:graphicFrame><a:graphic><a:graphicData><a:tbl>'
            f"{body}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>")


def group(*shapes):
    return "<p:grpSp>" + "".join(shapes) + "</p:grpSp>"


def alternate(choice, fallback):
    return (f'<mc:AlternateContent {MC}><mc:Choice Requires="p14">{choice}</mc:Choice>'
            f"<mc:Fallback>{fallback}</mc:Fallback></mc:AlternateContent>")


def slide(*shapes):
    return f'<?xml version="1.0"?><p:sld {NS}><p:cSld><p:spTree>{"".join(shapes)}</p:spTree></p:cSld></p:sld>'


def notes(*paragraphs):
    return ('<?xml version="1.0"?><p:notes ' + NS + '><p:cSld><p:spTree>'
            + shape(ph='type="sldImg"') + shape(*paragraphs, ph='type="body" idx="1"')
            + '</p:spTree></p:cSld></p:notes>')


def rels(*items, quote='"'):
    """items: (id, type suffix, target)."""
    q = quote
    out = "".join(f"<Relationship Id={q}{rid}{q} Type={q}{REL}/{kind}{q} Target={q}{target}{q}/>"
                  for rid, kind, target in items)
    return ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
            f'relationships">{out}</Relationships>')


def notes_rels(n):
    return rels(("rId1", "notesSlide", f"../notesSlides/notesSlide{n}.xml"))


def pic(rid, name="Picture 1", descr=None):
    d = f' descr="{descr}"' if descr is not None else ""
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="4" name="{name}"{d}/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            f'<p:blipFill><a:blip r:embed="{rid}"/></p:blipFill></p:pic>')


def bg(rid):
    return f'<p:bg><p:bgPr><a:blipFill><a:blip r:embed="{rid}"/></a:blipFill></p:bgPr></p:bg>'


def slide_with_bg(rid, *shapes):
    return (f'<?xml version="1.0"?><p:sld {NS}><p:cSld>{bg(rid)}<p:spTree>{"".join(shapes)}</p:spTree>'
            "</p:cSld></p:sld>")


def image_rels(*items):
    return rels(*[(rid, "image", target) for rid, target in items])


def presentation(main_ids, sections):
    ids = "".join(f'<p:sldId id="{i}" r:id="rId{i}"/>' for i in main_ids)
    secs = "".join(f'<p14:section name="{name}" id="{{X}}"><p14:sldIdLst>'
                   + "".join(f'<p14:sldId id="{i}"/>' for i in sids) + "</p14:sldIdLst></p14:section>"
                   for name, sids in sections)
    return (f'<?xml version="1.0"?><p:presentation {PRES_NS} xmlns:r="r" xmlns:p14="p14"><p:sldIdLst>{ids}'
            f'</p:sldIdLst><p:extLst><p:ext uri="x"><p14:sectionLst>{secs}</p14:sectionLst></p:ext></p:extLst>'
            "</p:presentation>")


CORE = ('<?xml version="1.0"?><cp:coreProperties xmlns:cp="cp" xmlns:dc="dc">'
        "<dc:title>{}</dc:title></cp:coreProperties>")


def make_pptx(slides=(), parts=None, stored=False):
    """`slides`: slide XML texts stored as ppt/slides/slide1.xml, 2, ...; `parts`: more entries
    (name -> str or bytes), written after them in the given order."""
    buf = io.BytesIO()
    method = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(buf, "w", method) as z:
        if "ppt/presentation.xml" not in (parts or {}):
            z.writestr("ppt/presentation.xml", f'<?xml version="1.0"?><p:presentation {NS}/>')
        for i, xml in enumerate(slides, 1):
            z.writestr(f"ppt/slides/slide{i}.xml", xml)
        for name, data in (parts or {}).items():
            z.writestr(name, data)
    return buf.getvalue()


def deck_with_notes(slide_xml, notes_xml, rels_text=None):
    return make_pptx([slide_xml], {"ppt/slides/_rels/slide1.xml.rels": rels_text or notes_rels(1),
                                   "ppt/notesSlides/notesSlide1.xml": notes_xml})

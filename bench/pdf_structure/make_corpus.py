"""Makes the PDF structure corpus: every source of sources/ printed by each producer, in one and in
two columns where the producer can, and a few Calc sheets with the rows they hold.

Producers: LibreOffice (pandoc's .docx and .odt, printed by soffice), WeasyPrint, headless
Chromium, wkhtmltopdf (HTML written here; wkhtmltopdf in one column only, its WebKit ignores CSS
columns when it paginates), xelatex (pandoc's LaTeX, code in verbatim) and ReportLab (platypus,
ragged and justified, two columns as two frames). Writes
<out>/<source>__<producer>__<N>col[__variant].pdf, the Calc sheets as
calc_<n>__libreoffice-calc__1col.pdf with calc_<n>.expected.json, and manifest.json that the
measure reads. A producer that fails is reported and left out; the others go on.

Usage: /work/main/.venv/bin/python bench/pdf_structure/make_corpus.py [OUT] (default /work/pdfcorpus)
"""
import html
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from functools import partial

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source  # noqa: E402

TIMEOUT = 240
JOBS = 4

CSS = """
@page { size: A4; margin: 2cm; }
body { font-family: "DejaVu Serif", serif; font-size: 10.5pt; line-height: 1.35; }
h1 { font-size: 20pt; margin: 0 0 10pt 0; }
h2 { font-size: 15pt; margin: 14pt 0 6pt 0; }
h3 { font-size: 12pt; }
p { margin: 0 0 7pt 0; text-align: %(align)s; }
pre { font-family: "DejaVu Sans Mono", monospace; font-size: 8.5pt; margin: 4pt 0 8pt 0;
      white-space: pre; break-inside: avoid; }
ul, ol { margin: 0 0 8pt 0; }
"""
TWO_COLUMNS = """
.flow { columns: 2; column-gap: 1cm; -webkit-column-count: 2; -webkit-column-gap: 1cm; }
pre { font-size: 7pt; }
"""


def inline_html(text):
    parts = re.split(r"(`[^`]+`)", text)
    return "".join(
        "<code>%s</code>" % html.escape(p[1:-1]) if p.startswith("`") and p.endswith("`") and len(p) > 1
        else html.escape(p)
        for p in parts
    )


def to_html(units, columns, align="left"):
    body = []
    for kind, list_kind, u in source.groups(units):
        if kind == "list":
            tag = "ol" if list_kind == "numbered" else "ul"
            body.append("<%s>%s</%s>" % (tag, "".join("<li>%s</li>" % inline_html(i["text"]) for i in u), tag))
        elif u["kind"] == "heading":
            body.append("<h%d>%s</h%d>" % (u["level"], inline_html(u["text"]), u["level"]))
        elif u["kind"] == "code":
            body.append("<pre><code>%s</code></pre>" % html.escape(u["text"]))
        elif u["kind"] == "item":  # typed with a dash
            body.append("<p>- %s</p>" % inline_html(u["text"]))
        else:
            body.append("<p>%s</p>" % inline_html(u["text"]))
    css = CSS % {"align": align} + (TWO_COLUMNS if columns == 2 else "")
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>%s</style></head>"
            "<body><div class='flow'>%s</div></body></html>" % (css, "\n".join(body)))


def to_pandoc_markdown(units):
    """Markdown pandoc reads back into the same units: typed items each a paragraph of their own."""
    out = []
    for kind, list_kind, u in source.groups(units):
        if kind == "list":
            out.append("\n".join(("%d. " % i["number"] if list_kind == "numbered" else "- ") + i["text"] for i in u))
        elif u["kind"] == "heading":
            out.append("#" * u["level"] + " " + u["text"])
        elif u["kind"] == "code":
            out.append("```\n%s\n```" % u["text"])
        elif u["kind"] == "item":
            out.append("\\- " + u["text"])
        else:
            out.append(u["text"])
    return "\n\n".join(out) + "\n"


def run(cmd, cwd=None, env=None):
    r = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True, timeout=TIMEOUT)
    if r.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (cmd[0], r.returncode, (r.stderr or r.stdout)[-400:]))
    return r


class Job:
    def __init__(self, name, producer, columns, variant, make):
        self.name, self.producer, self.columns, self.variant, self.make = name, producer, columns, variant, make

    @property
    def file(self):
        v = "__" + self.variant if self.variant else ""
        return "%s__%s__%dcol%s.pdf" % (self.name, self.producer, self.columns, v)


def weasyprint_pdf(units, columns, out, tmp):
    import weasyprint

    weasyprint.HTML(string=to_html(units, columns)).write_pdf(out)


def html_file(units, columns, tmp):
    path = os.path.join(tmp, "page-%d.html" % columns)
    with open(path, "w", encoding="utf-8") as f:
        f.write(to_html(units, columns))
    return path


def chromium_pdf(units, columns, out, tmp):
    page = html_file(units, columns, tmp)
    profile = os.path.join(tmp, "chromium-profile")
    run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
         "--no-pdf-header-footer", "--print-to-pdf=" + out, "file://" + page])


def wkhtmltopdf_pdf(units, columns, out, tmp):
    page = html_file(units, columns, tmp)
    run(["wkhtmltopdf", "--quiet", "--enable-local-file-access", "-s", "A4", "-T", "20mm", "-B", "20mm",
         "-L", "20mm", "-R", "20mm", page, out])


def xelatex_pdf(units, columns, out, tmp):
    md = os.path.join(tmp, "doc.md")
    with open(md, "w", encoding="utf-8") as f:
        f.write(to_pandoc_markdown(units))
    tex = os.path.join(tmp, "doc.tex")
    cmd = ["pandoc", md, "-s", "--no-highlight", "-o", tex, "-V", "geometry:margin=2.2cm", "-V", "papersize=a4"]
    if columns == 2:
        cmd += ["-V", "classoption=twocolumn"]
    run(cmd)
    run(["xelatex", "-interaction=nonstopmode", "-halt-on-error", "doc.tex"], cwd=tmp)
    shutil.copy(os.path.join(tmp, "doc.pdf"), out)


def reportlab_pdf(units, columns, out, tmp, justified):
    from reportlab.lib.enums import TA_JUSTIFY, TA_LEFT
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.styles import ParagraphStyle, getSampleStyleSheet
    from reportlab.lib.units import cm
    from reportlab.platypus import BaseDocTemplate, Frame, ListFlowable, ListItem, PageTemplate, Paragraph
    from reportlab.platypus import XPreformatted

    ss = getSampleStyleSheet()
    body = ParagraphStyle("body", parent=ss["BodyText"], alignment=TA_JUSTIFY if justified else TA_LEFT)
    code = ParagraphStyle("code", parent=ss["Code"], fontName="Courier", fontSize=7.5 if columns == 2 else 8.5,
                          leading=9.5 if columns == 2 else 10.5)
    heads = {1: ss["Heading1"], 2: ss["Heading2"], 3: ss["Heading3"]}

    def inline(text):
        return re.sub(r"`([^`]+)`", r'<font face="Courier">\1</font>',
                      html.escape(text, quote=False))

    story = []
    for kind, list_kind, u in source.groups(units):
        if kind == "list":
            story.append(ListFlowable(
                [ListItem(Paragraph(inline(i["text"]), body)) for i in u],
                bulletType="1" if list_kind == "numbered" else "bullet", start="1" if list_kind == "numbered" else None,
                leftIndent=14))
        elif u["kind"] == "heading":
            story.append(Paragraph(inline(u["text"]), heads[u["level"]]))
        elif u["kind"] == "code":
            story.append(XPreformatted(html.escape(u["text"], quote=False), code))
        elif u["kind"] == "item":
            story.append(Paragraph("- " + inline(u["text"]), body))
        else:
            story.append(Paragraph(inline(u["text"]), body))

    width, height = A4
    margin = 2 * cm
    doc = BaseDocTemplate(out, pagesize=A4, leftMargin=margin, rightMargin=margin, topMargin=margin,
                          bottomMargin=margin)
    if columns == 1:
        frames = [Frame(margin, margin, width - 2 * margin, height - 2 * margin, id="f1")]
    else:
        gap = 0.8 * cm
        w = (width - 2 * margin - gap) / 2
        frames = [Frame(margin, margin, w, height - 2 * margin, id="left"),
                  Frame(margin + w + gap, margin, w, height - 2 * margin, id="right")]
    doc.addPageTemplates([PageTemplate(id="page", frames=frames)])
    doc.build(story)


def soffice_pdf(docs, out_dir, tmp):
    """Prints the documents with one soffice run whose profile is ours alone, so that another user's
    LibreOffice on the machine neither blocks nor is blocked by it."""
    profile = "file://" + os.path.join(tmp, "lo-profile")
    run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf", "--outdir", out_dir]
        + docs)


def libreoffice_pdfs(jobs, out_dir, tmp):
    """Prints pandoc's .docx and .odt of every source with one soffice run of a private profile."""
    src_dir = os.path.join(tmp, "lo-src")
    pdf_dir = os.path.join(tmp, "lo-pdf")
    os.makedirs(src_dir)
    os.makedirs(pdf_dir)
    for job in jobs:
        md = os.path.join(src_dir, job.file[:-4] + ".md")
        with open(md, "w", encoding="utf-8") as f:
            f.write(to_pandoc_markdown(job.make))
        run(["pandoc", md, "-o", md[:-3] + "." + job.variant])
    docs = sorted(os.path.join(src_dir, f) for f in os.listdir(src_dir) if not f.endswith(".md"))
    soffice_pdf(docs, pdf_dir, tmp)
    made = []
    for job in jobs:
        pdf = os.path.join(pdf_dir, job.file)
        if os.path.exists(pdf):
            shutil.move(pdf, os.path.join(out_dir, job.file))
            made.append(job)
        else:
            print("  libreoffice: no PDF for", job.file, file=sys.stderr)
    return made


# The Calc sheets: six columns (three text, two numbers, one text), 120 rows and a header, no borders.
CALC_HEADER = ["Code", "Item", "Warehouse", "Quantity", "Unit price", "Status"]
ITEMS = ["Hex bolt M6", "Wood screw", "Hinge pair", "Cable tie pack", "Wall plug", "Door handle",
         "Shelf bracket", "Washer M8", "Gate latch", "Chain link", "Pipe clamp", "Drawer runner"]
PLACES = ["North yard", "Harbour", "Central", "East depot", "Riverside", "Old mill"]
STATUS = ["in stock", "low", "ordered", "discontinued", "reserved"]


def calc_rows(seed):
    rnd = random.Random(seed)
    rows = []
    for i in range(120):
        rows.append(["%s-%04d" % ("ABC"[seed % 3], i + 1 + 100 * seed), rnd.choice(ITEMS), rnd.choice(PLACES),
                     rnd.randint(0, 5000), round(rnd.uniform(0.05, 250), 2), rnd.choice(STATUS)])
    return rows


def calc_pdfs(out_dir, tmp, count=3):
    import openpyxl

    src_dir = os.path.join(tmp, "calc-src")
    os.makedirs(src_dir)
    names = []
    for n in range(1, count + 1):
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.append(CALC_HEADER)
        rows = calc_rows(n)
        for r in rows:
            ws.append(r)
        for row in ws.iter_rows(min_row=2):
            row[3].number_format = "0"
            row[4].number_format = "0.00"
        for col, width in zip("ABCDEF", (9, 15, 12, 9, 10, 13)):
            ws.column_dimensions[col].width = width
        # All six columns on one page across, the rows running on down the pages.
        ws.sheet_properties.pageSetUpPr.fitToPage = True
        ws.page_setup.fitToWidth = 1
        ws.page_setup.fitToHeight = 0
        name = "calc_%d__libreoffice-calc__1col" % n
        wb.save(os.path.join(src_dir, name + ".xlsx"))
        expected = [CALC_HEADER] + [[r[0], r[1], r[2], str(r[3]), "%.2f" % r[4], r[5]] for r in rows]
        with open(os.path.join(out_dir, "calc_%d.expected.json" % n), "w") as f:
            json.dump(expected, f, indent=0)
        names.append(name)
    soffice_pdf([os.path.join(src_dir, n + ".xlsx") for n in names], out_dir, tmp)
    return [{"file": n + ".pdf", "source": "calc_%d" % (i + 1), "producer": "libreoffice-calc", "columns": 1,
             "variant": "", "kind": "sheet", "expected": "calc_%d.expected.json" % (i + 1)}
            for i, n in enumerate(names) if os.path.exists(os.path.join(out_dir, n + ".pdf"))]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "/work/pdfcorpus"
    os.makedirs(out_dir, exist_ok=True)
    sources = source.load_all()
    tmp_root = tempfile.mkdtemp(prefix="pdfcorpus-")
    jobs = []
    lo_jobs = []
    for name, units in sources.items():
        for columns in (1, 2):
            jobs.append(Job(name, "weasyprint", columns, "", partial(weasyprint_pdf, units, columns)))
            jobs.append(Job(name, "chromium", columns, "", partial(chromium_pdf, units, columns)))
            if columns == 1:  # wkhtmltopdf's WebKit ignores CSS columns when it paginates
                jobs.append(Job(name, "wkhtmltopdf", columns, "", partial(wkhtmltopdf_pdf, units, columns)))
            jobs.append(Job(name, "xelatex", columns, "", partial(xelatex_pdf, units, columns)))
            for variant in ("ragged", "justified"):
                jobs.append(Job(name, "reportlab", columns, variant,
                                partial(reportlab_pdf, units, columns, justified=variant == "justified")))
        for variant in ("docx", "odt"):
            lo_jobs.append(Job(name, "libreoffice", 1, variant, units))

    def one(job):
        tmp = tempfile.mkdtemp(dir=tmp_root)
        try:
            job.make(os.path.join(out_dir, job.file), tmp)
            return job
        except Exception as e:  # a producer's failure is reported, the corpus goes on
            print("  %s: %s" % (job.file, e), file=sys.stderr)
            return None

    with ThreadPoolExecutor(JOBS) as pool:
        made = [j for j in pool.map(one, jobs) if j]
    try:
        made += libreoffice_pdfs(lo_jobs, out_dir, tmp_root)
    except Exception as e:
        print("  libreoffice:", e, file=sys.stderr)
    entries = [{"file": j.file, "source": j.name, "producer": j.producer, "columns": j.columns,
                "variant": j.variant, "kind": "prose"} for j in made]
    try:
        entries += calc_pdfs(out_dir, tmp_root)
    except Exception as e:
        print("  libreoffice-calc:", e, file=sys.stderr)
    with open(os.path.join(out_dir, "manifest.json"), "w") as f:
        json.dump({"sources": source.SOURCES, "files": sorted(entries, key=lambda e: e["file"])}, f, indent=1)
    shutil.rmtree(tmp_root, ignore_errors=True)
    print("%d PDFs in %s" % (len(entries), out_dir))


if __name__ == "__main__":
    main()

"""OpenDocument figures, from one run:
- the generated book (bench/common.py, the EPUB bench's text) as .odt made by pandoc and re-saved by
  LibreOffice, and an odfpy deck of 2,000 slides (notes on each, a table on every fourth), each with
  a copy at a tenth of the size; all cached under bench/corpus (not committed);
- odf_to_markdown against odfpy (`load`, then `teletype.extractText` over text:p and text:h),
  pip-installed here for the comparison only;
- odf_to_markdown against the package floor (bench/pkg_bench: inflate every entry, one XML scan);
- chunk_odf against odf_to_markdown + chunk_md on its Markdown;
- peak RSS over the inflated size, per-MB time at a tenth of the size, two threads against one.

Needs pandoc and LibreOffice (soffice) for the .odt inputs; a missing converter skips its input.

Usage: PYTHONPATH=build-dev/python python bench/odf_bench.py [--floor build-dev/bench/pkg_bench]
"""
import argparse
import contextlib
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402


def libreoffice_copy(src, dest_name):
    """`src` opened and saved again by LibreOffice headless, which writes no white space between
    elements (unlike pandoc)."""
    def make(path):
        with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as profile:
            subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                            "--convert-to", "odt:writer8", "--outdir", out, src],
                           check=True, capture_output=True, timeout=900)
            shutil.move(os.path.join(out, os.path.splitext(os.path.basename(src))[0] + ".odt"), path)

    return common.cached(dest_name, make)


def odfpy_deck(slides, dest_name):
    """A presentation written with odfpy: a title and three bullets per slide, speaker notes on each,
    a 4 x 5 table on every fourth."""
    def make(path):
        from odf import draw, style, table, text
        from odf.opendocument import OpenDocumentPresentation
        from odf.presentation import Notes

        def framed(parent, y, height, content, in_box=True):
            """`content` in a frame on `parent`, inside a text box unless `in_box` is false."""
            frame = draw.Frame(width="20cm", height=height, x="1cm", y=y)
            holder = draw.TextBox() if in_box else frame
            holder.addElement(content)
            if in_box:
                frame.addElement(holder)
            parent.addElement(frame)

        rng = random.Random(slides)
        doc = OpenDocumentPresentation()
        layout = style.PageLayout(name="L")
        doc.automaticstyles.addElement(layout)
        master = style.MasterPage(name="M", pagelayoutname=layout)
        doc.masterstyles.addElement(master)
        for n in range(1, slides + 1):
            page = draw.Page(name=f"page{n}", masterpagename=master)
            doc.presentation.addElement(page)
            framed(page, "1cm", "2cm", text.P(text=f"Slide {n}: {common._sentence(rng)}"))
            items = text.List()
            for _ in range(3):
                item = text.ListItem()
                item.addElement(text.P(text=" ".join(common._sentence(rng) for _ in range(2))))
                items.addElement(item)
            framed(page, "4cm", "10cm", items)
            if n % 4 == 0:
                grid = table.Table()
                grid.addElement(table.TableColumn(numbercolumnsrepeated=4))
                for r in range(5):
                    row = table.TableRow()
                    for c in range(4):
                        cell = table.TableCell()
                        cell.addElement(text.P(text=f"{common.WORDS[(r * 4 + c) % len(common.WORDS)]} {r}.{c}"))
                        row.addElement(cell)
                    grid.addElement(row)
                framed(page, "15cm", "5cm", grid, in_box=False)
            notes = Notes()
            framed(notes, "14cm", "8cm", text.P(text=" ".join(common._sentence(rng) for _ in range(3))))
            page.addElement(notes)
        doc.save(path)

    return common.cached(dest_name, make)


def odfpy_extract(path):
    from odf import teletype, text
    from odf.opendocument import load

    with contextlib.redirect_stdout(io.StringIO()):  # odfpy prints whole parts it cannot parse
        doc = load(path)
    out = [teletype.extractText(p) for p in doc.getElementsByType(text.P)]
    out += [teletype.extractText(h) for h in doc.getElementsByType(text.H)]
    return out


def inputs():
    """(label, full path, tenth path) of each input that could be made here."""
    out = []
    if shutil.which("pandoc"):
        full = common.pandoc(common.book_md("full"), "odf/book-pandoc.odt")
        tenth = common.pandoc(common.book_md("tenth"), "odf/book-pandoc-tenth.odt")
        out.append(("pandoc .odt", full, tenth))
        if shutil.which("soffice"):
            out.append(("LibreOffice .odt", libreoffice_copy(full, "odf/book-lo.odt"),
                        libreoffice_copy(tenth, "odf/book-lo-tenth.odt")))
        else:
            print("soffice not found: the LibreOffice .odt is skipped")
    else:
        print("pandoc not found: the .odt books are skipped")
    if common.peer("odf", "odfpy"):
        out.append(("odfpy deck .odp", odfpy_deck(2000, "odf/deck2000.odp"), odfpy_deck(200, "odf/deck200.odp")))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--floor", default=os.path.join(common.HERE, "..", "build-dev", "bench", "pkg_bench"))
    args = ap.parse_args()
    import py_brevora as pb

    odf = common.peer("odf", "odfpy")
    tmp = tempfile.mkdtemp()
    for label, full, tenth in inputs():
        size, inflated = os.path.getsize(full), common.inflated_size(full)
        print(f"{label}: {os.path.basename(full)}, {size / 1e6:.2f} MB, {inflated / 1e6:.1f} MB inflated")
        fmt = f"odf {label}"
        t_md = common.best_cpu(lambda: pb.odf_to_markdown(full))
        t_chunk = common.best_cpu(lambda: pb.chunk_odf(full))
        md_path = os.path.join(tmp, os.path.basename(full) + ".md")
        with open(md_path, "w", encoding="utf-8") as f:
            f.write(pb.odf_to_markdown(full))
        t_chunk_md = common.best_cpu(lambda: pb.chunk_md(md_path))
        print(f"  odf_to_markdown {t_md * 1e3:8.1f} ms CPU; chunk_odf {t_chunk * 1e3:8.1f} ms; "
              f"chunk_md on its Markdown {t_chunk_md * 1e3:8.1f} ms")
        ratio = t_chunk / (t_md + t_chunk_md)
        print(f"  chunk_odf / (odf_to_markdown + chunk_md) = {ratio:.2f} (at most 1.2: {common.verdict(ratio <= 1.2)})")
        common.record(fmt, "chunk_odf / (odf_to_markdown + chunk_md)", ratio, "<= 1.2")
        floor = common.package_floor(args.floor, full)
        if floor:
            share = floor[0] / t_md
            print(f"  floor {floor[0] * 1e3:.1f} ms: odf_to_markdown at {share * 100:.0f}% of the floor's speed "
                  f"(at least 50%: {common.verdict(share >= 0.5)})")
            common.record(fmt, "odf_to_markdown speed / floor's", share * 100, ">= 50", "%")
        else:
            print(f"  floor: {args.floor} not built (cmake --build build-dev --target pkg_bench)")
        if odf:
            t_peer = common.best_cpu(lambda: odfpy_extract(full), repeat=1)
            print(f"  odfpy load + extractText {t_peer:.2f} s: odf_to_markdown {t_peer / t_md:.1f}x faster "
                  f"(at least 10x: {common.verdict(t_peer / t_md >= 10)})")
            common.record(fmt, "odf_to_markdown speed / odfpy's", t_peer / t_md, ">= 10")
        common.report_peak_rss((("odf_to_markdown", "py_brevora.odf_to_markdown(sys.argv[1])"),
                                ("chunk_odf", "py_brevora.chunk_odf(sys.argv[1])")),
                               full, inflated, "the inflated size", 5, fmt)
        common.report_scaling("chunk_odf", lambda: pb.chunk_odf(tenth), t_chunk, inflated,
                              common.inflated_size(tenth), fmt)
    shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()

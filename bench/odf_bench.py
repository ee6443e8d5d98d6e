"""OpenDocument figures: a large pandoc-made .odt and an odfpy deck, against odfpy's own text
extraction, and chunk_odf against odf_to_markdown plus chunk_md. Run by hand; needs pandoc, and
pip-installs odfpy for the comparison only.

Usage: PYTHONPATH=build-dev/python python bench/odf_bench.py [--paragraphs 20000]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time

from py_brevora import _native


def best_of(fn, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


def make_markdown(paragraphs):
    parts = []
    for i in range(paragraphs):
        if i % 50 == 0:
            parts.append("## Section %d" % i)
        parts.append("Paragraph %d tells of [links](https://example.org/%d) and of many other things, "
                     "sentence after sentence. It goes on a while. It ends here." % (i, i))
        if i % 200 == 0:
            parts.append("| a | b |\n|---|---|\n| %d | x |" % i)
    return "\n\n".join(parts) + "\n"


def odfpy_extract(path):
    from odf import teletype, text
    from odf.opendocument import load

    doc = load(path)
    out = [teletype.extractText(p) for p in doc.getElementsByType(text.P)]
    out += [teletype.extractText(h) for h in doc.getElementsByType(text.H)]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--paragraphs", type=int, default=20000)
    args = ap.parse_args()
    tmp = tempfile.mkdtemp()
    for scale, n in (("full", args.paragraphs), ("tenth", args.paragraphs // 10)):
        md_path = os.path.join(tmp, "%s.md" % scale)
        odt = os.path.join(tmp, "%s.odt" % scale)
        with open(md_path, "w") as f:
            f.write(make_markdown(n))
        subprocess.run(["pandoc", md_path, "-o", odt], check=True)
        size_mb = os.path.getsize(odt) / 1e6
        t_md = best_of(lambda: _native.odf_to_markdown(odt))
        t_chunk = best_of(lambda: _native.chunk_odf(odt))
        md = _native.odf_to_markdown(odt)
        md_file = os.path.join(tmp, "%s.out.md" % scale)
        with open(md_file, "w") as f:
            f.write(md)
        t_md_chunk = best_of(lambda: _native.chunk_md(md_file))
        threads = [threading.Thread(target=_native.chunk_odf, args=(odt,)) for _ in range(2)]
        t = time.perf_counter()
        for th in threads:
            th.start()
        for th in threads:
            th.join()
        t_two = time.perf_counter() - t
        print("%s: %.2f MB odt, odf_to_markdown %.3f s (%.3f s/MB), chunk_odf %.3f s, "
              "markdown+chunk_md %.3f s, ratio %.2f, 2 threads speed-up %.2f"
              % (scale, size_mb, t_md, t_md / size_mb, t_chunk, t_md + t_md_chunk, t_chunk / (t_md + t_md_chunk),
                 2 * t_chunk / t_two))
        if scale == "full":
            try:
                import odf  # noqa: F401
            except ImportError:
                subprocess.run([sys.executable, "-m", "pip", "install", "-q", "odfpy"], check=True)
            t_odfpy = best_of(lambda: odfpy_extract(odt), repeat=1)
            print("odfpy extraction %.3f s: %.1fx slower than odf_to_markdown" % (t_odfpy, t_odfpy / t_md))


if __name__ == "__main__":
    main()

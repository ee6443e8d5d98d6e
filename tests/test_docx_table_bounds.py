"""Word tables without a grid: every row is padded to the widest one, and a span (capped at 1000
columns) can make that row wide from a few bytes. Such tables stop at the call's output budget
before their text is written or their rows fill memory; ordinary grid-less tables read as before."""
import os
import subprocess
import sys

import pytest

from py_brevora import _native
from support.docx_package import make_docx

BUDGET = r"^Output would exceed the budget of 268435456 bytes$"
WIDE = '<w:tc><w:tcPr><w:gridSpan w:val="2147483647"/></w:tcPr><w:p/></w:tc>'
NARROW = "<w:tr><w:tc><w:p/></w:tc></w:tr>"

# 100,000 narrow rows under one row of 1000 columns: 300 MB of padded Markdown from 40 KB; and
# 300,000 rows of one span each: 300 million columns.
PADDED = make_docx("<w:tbl><w:tr>" + WIDE + "</w:tr>" + NARROW * 100_000 + "</w:tbl>")
SPANNED = make_docx("<w:tbl>" + f"<w:tr>{WIDE}</w:tr>" * 300_000 + "</w:tbl>")

CALLS = {
    "markdown": lambda d: _native.get_markdown_from_bytes(d, "a.docx"),
    "chunks": lambda d: _native.get_chunks_from_bytes(d, "a.docx", "structural", 0, 0, 3, 15),
}


@pytest.mark.parametrize("doc", ["PADDED", "SPANNED"])
@pytest.mark.parametrize("call", list(CALLS))
def test_wide_gridless_tables_fail_on_the_budget(doc, call):
    data = globals()[doc]
    assert len(data) < 100_000
    with pytest.raises(RuntimeError, match=BUDGET):
        CALLS[call](data)


@pytest.mark.parametrize("doc, most_mib", [("PADDED", 64), ("SPANNED", 512)])
def test_the_refusal_comes_before_the_table_is_written(doc, most_mib):
    # Written whole, the padded table takes 480 MiB and the spanned rows, a string per column,
    # 10 GiB; refused at the budget, neither comes near.
    code = ("import resource, test_docx_table_bounds as t\n"
            f"doc = t.{doc}\n"
            "before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
            "try: t.CALLS['markdown'](doc)\n"
            "except RuntimeError: pass\n"
            "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)\n")
    here = os.path.dirname(os.path.abspath(__file__))
    module = os.path.dirname(os.path.dirname(os.path.abspath(_native.__file__)))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([module, here]))
    grown_kib = int(subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True,
                                   cwd=here, env=env).stdout)
    assert grown_kib < most_mib * 1024


def test_gridless_tables_within_the_budget_are_padded_as_before():
    md = _native.get_markdown_from_bytes(make_docx(
        "<w:tbl><w:tr>" + WIDE + "</w:tr>" + "<w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc></w:tr>" * 3 +
        "</w:tbl>"), "a.docx")
    lines = md.splitlines()
    assert len(lines) == 5 and lines[1] == "|" + " --- |" * 1000
    assert all(line == "| a |" + "  |" * 999 for line in lines[2:])

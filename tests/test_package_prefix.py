"""Packages with bytes before them (a self-extracting stub, a mail gateway's banner) read as the
packages alone, as Python's zipfile reads them: by the end record's place, the offsets moved by
the bytes in front."""

import io
import os
import zipfile

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures")
PACKAGES = [("docx/report_lo.docx", _native.docx_to_markdown), ("pptx/rich.pptx", _native.pptx_to_markdown),
            ("xlsx/two_sheets.xlsx", _native.xlsx_to_markdown), ("xlsx/two_sheets.ods", _native.xlsx_to_markdown),
            ("odf/writer.odt", _native.odf_to_markdown), ("epub/pandoc3.epub", _native.epub_to_markdown)]
PREFIXES = {"1 KiB stub": b"MZ\x90\x00PK\x03\x04" + bytes(range(256)) * 4, "one line": b"X-Banner: scanned\r\n"}


@pytest.mark.parametrize("source, to_markdown", PACKAGES, ids=[s for s, _ in PACKAGES])
@pytest.mark.parametrize("prefix", PREFIXES.values(), ids=PREFIXES.keys())
def test_a_package_behind_a_prefix_reads_as_the_package(tmp_path, source, to_markdown, prefix):
    path = os.path.join(FIXTURES, source)
    with open(path, "rb") as f:
        data = f.read()
    prefixed = tmp_path / os.path.basename(source)
    prefixed.write_bytes(prefix + data)
    # The reference reads every entry of the prefixed file as of the file alone.
    with zipfile.ZipFile(io.BytesIO(prefix + data)) as z, zipfile.ZipFile(io.BytesIO(data)) as plain:
        assert [(i.filename, z.read(i)) for i in z.infolist()] == [(i.filename, plain.read(i)) for i in plain.infolist()]
    expected = to_markdown(path)
    assert expected
    assert to_markdown(str(prefixed)) == expected
    assert _native.get_markdown_from_bytes(prefix + data, os.path.basename(source)) == expected

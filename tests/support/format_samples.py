"""The module's own format table, as the tests that walk every format read it, and a committed
document of each format that a test names none of: a new format brings `fixtures/<name>/sample.<ext>`
(one of its extensions) and no test outside its own has to list it."""

import re
from pathlib import Path

from py_brevora import _native

FIXTURES = Path(__file__).resolve().parent.parent / "fixtures"

FORMATS = {f["name"]: f for f in _native.__formats__}

# The format a function belongs to: the longest format name that is a word of its name.
_FORMAT_WORD = re.compile(
    r"(?:^|_)(" + "|".join(sorted(map(re.escape, FORMATS), key=len, reverse=True)) + r")(?:_|$)")


def format_of(function_name):
    """The format name of `function_name` ("chunk_docx_section" -> "docx"), None for the bytes
    functions, which name none."""
    m = _FORMAT_WORD.search(function_name)
    return m.group(1) if m else None


def sample_path(name):
    """fixtures/<name>/sample.<ext> for the first of the format's extensions that has one."""
    for ext in FORMATS[name]["extensions"]:
        path = FIXTURES / name / f"sample.{ext}"
        if path.is_file():
            return path
    raise AssertionError(f"format {name!r}: no fixtures/{name}/sample.<ext> to test it with")

#!/usr/bin/env python3
"""The layer checks catch what they are there for: faults planted in a scratch copy must fail them.

- an include up a layer, in both the quoted and the angle-bracket form;
- a namespace that names another folder, or none;
- a call up a layer with no include at all (a hand-written declaration), compiled into archives;
- a test folder named for no source folder;
- an include of a format's insides from the bindings.

    python3 library/tests/plant_faults.py <library/src> <bindings/src>
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import check_includes  # noqa: E402
import check_links  # noqa: E402
import check_test_folders  # noqa: E402


# (file, line): each planted alone, in a fresh copy.
PLANTS = [("text/headings.cpp", line) for line in (
    '#include "formats/docx/docx.h"', "#include <formats/docx/docx.h>", '#include "formats/pdf/layout/blocks.h"',
    "namespace brevora::docx {\n}", "namespace brevora::modes {\n}", "namespace brevora::text::common {\n}",
    "namespace brevora {\n}")] + [
    ("codecs/ole2/ole2.cpp", "namespace brevora::xml {\n}"),        # a codec opening another's name
    ("codecs/encoding/utf8.cpp", "namespace brevora::html_charset {\n}"),
    ("codecs/unicode.cpp", "namespace brevora::ole2 {\n}"),         # a single-file codec taking a folder's
    ("base/chunk.cpp", "namespace brevora::spreadsheet {\n}"),
    ("codecs/png.cpp", '#include "text/headings.h"'),
    # A stage folder of the PDF reader shares the reader's namespace, and no other; a sub-folder
    # of any other format keeps its own.
    ("formats/pdf/layout/lines.cpp", "namespace brevora::docx {\n}"),
    ("formats/spreadsheet/reader/biff8.cpp", "namespace brevora::spreadsheet {\n}"),
]


def planted_includes(src: pathlib.Path, scratch: pathlib.Path):
    for where, line in PLANTS:
        copy = scratch / "src"
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(src, copy)
        with open(copy / where, "a", encoding="utf-8") as f:
            f.write("\n" + line + "\n")
        yield where, line, list(check_includes.problems(copy))


# Includes the bindings may not make: a format's insides, in both forms, and a header that is
# nowhere. Each is planted alone beside the includes the bindings already make.
BINDING_PLANTS = ['#include "formats/csv/to_markdown.h"', "#include <formats/pdf/layout/blocks.h>",
                  '#include "formats/csv/nowhere.h"']


def planted_binding_includes(src: pathlib.Path, bindings: pathlib.Path, scratch: pathlib.Path):
    for line in BINDING_PLANTS:
        copy = scratch / "bindings"
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(bindings, copy)
        with open(copy / "families/table.cpp", "a", encoding="utf-8") as f:
            f.write("\n" + line + "\n")
        yield line, list(check_includes.binding_problems(src, copy))


def planted_call(scratch: pathlib.Path):
    """base calls a function that only formats defines; every other layer is an empty archive."""
    sources = {"base": "int defined_up_there(); int caller() { return defined_up_there(); }\n",
               "formats": "int defined_up_there() { return 1; }\n"}
    for layer in check_links.LAYERS:
        members = []
        if layer in sources:
            cpp = scratch / f"{layer}.cpp"
            cpp.write_text(sources[layer])
            obj = scratch / f"{layer}.o"
            subprocess.run(["g++", "-c", "-o", str(obj), str(cpp)], check=True)
            members.append(str(obj))
        subprocess.run(["ar", "rcs", str(scratch / f"libbrevora_{layer}.a"), *members], check=True)
    return list(check_links.problems(scratch))


def planted_test_folders(scratch: pathlib.Path):
    """Tests in a folder no source has, beside ones that mirror a format and a codec."""
    for folder in ("src/formats/docx/walker", "src/codecs/ole2", "tests/docx/walker", "tests/codecs/ole2",
                   "tests/support/docx", "tests/core"):
        (scratch / "mirror" / folder).mkdir(parents=True)
    return list(check_test_folders.problems(scratch / "mirror/tests", scratch / "mirror/src"))


def main() -> int:
    src, bindings = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        scratch = pathlib.Path(tmp)
        for where, line, found in planted_includes(src, scratch):
            if not any(p.startswith(where) for p in found):
                failures.append(f"the include check let through {line!r} in {where}")
        if list(check_includes.binding_problems(src, bindings)):
            failures.append("the bindings' own includes already fail the include check")
        for line, found in planted_binding_includes(src, bindings, scratch):
            if len(found) != 1 or not found[0].startswith("bindings/families/table.cpp: includes"):
                failures.append(f"the include check let through {line!r} in the bindings: {found}")
        found = planted_call(scratch)
        if not any("defined_up_there" in p and "layer formats" in p for p in found):
            failures.append(f"the link check let through a call from base into formats: {found}")
        found = planted_test_folders(scratch)
        if found != ["library/tests/core: no folder of library/src of that name"]:
            failures.append(f"the test-folder check did not single out tests/core: {found}")
    for line in failures:
        print(line)
    if not failures:
        print("every planted fault was caught")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

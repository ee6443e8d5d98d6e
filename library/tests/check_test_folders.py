#!/usr/bin/env python3
"""Fails on a folder of library/tests that names no folder of library/src, so that the test of a
piece is found where the piece lives.

A folder mirrors library/src/<folder>, or library/src/formats/<folder> (a format's tests stand at
the top, without formats/). The code the tests share lives in support/, which mirrors nothing.

    python3 library/tests/check_test_folders.py [library/tests [library/src]]
"""
import pathlib
import sys

SHARED = "support"


def problems(tests: pathlib.Path, src: pathlib.Path):
    for folder in sorted(p for p in tests.rglob("*") if p.is_dir()):
        here = folder.relative_to(tests)
        if here.parts[0] == SHARED or here.name == "__pycache__":
            continue
        if not ((src / here).is_dir() or (src / "formats" / here).is_dir()):
            yield f"library/tests/{here.as_posix()}: no folder of library/src of that name"


def main() -> int:
    here = pathlib.Path(__file__).resolve().parent
    tests = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here
    src = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else here.parent / "src"
    found = list(problems(tests, src))
    print("\n".join(found + [f"{len(found)} test folder(s) mirror no source folder"]) if found
          else "every test folder mirrors a source folder")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Fails on an include in library/src that points up a layer or into another format's private header.

Layers, lowest first: base, platform, text, modes, pipeline, formats, and the files at the top
(dispatch and the format table). A file may include its own layer and the ones below it. A format
reaches another format only through that format's own header, formats/<g>/<g>.h.

    python3 library/tests/layers/check_includes.py [library/src]
"""
import pathlib
import re
import sys

LAYERS = ["base", "platform", "text", "modes", "pipeline", "formats"]
TOP = len(LAYERS)
# Both forms: an angle-bracket include of a path under the source root reaches the same file.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
SOURCES = {".h", ".hpp", ".cpp", ".inc"}


def layer_of(path: str) -> int:
    first = path.split("/", 1)[0]
    return LAYERS.index(first) if first in LAYERS and "/" in path else TOP


def format_of(path: str):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "formats" else None


def problems(src: pathlib.Path):
    for file in sorted(p for p in src.rglob("*") if p.suffix in SOURCES):
        here = file.relative_to(src).as_posix()
        for quoted, angled in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            target = quoted or angled
            if angled and not (src / angled).is_file():
                continue  # a system or library header
            if not (src / target).is_file():
                yield f"{here}: includes {target}, which is not a path from the source root"
                continue
            if layer_of(target) > layer_of(here):
                yield f"{here}: includes {target}, a layer above its own"
                continue
            mine, theirs = format_of(here), format_of(target)
            if theirs and theirs != mine and target != f"formats/{theirs}/{theirs}.h":
                yield f"{here}: includes {target}, a private header of another format"


def main() -> int:
    default = pathlib.Path(__file__).resolve().parents[2] / "src"
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    if not (src / "dispatch.h").is_file():
        print(f"{src} is not the core's source root")
        return 2
    found = list(problems(src))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) break the layers")
        return 1
    print("every include points down, within its layer, or at another format's own header")
    return 0


if __name__ == "__main__":
    sys.exit(main())

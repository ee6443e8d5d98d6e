#!/usr/bin/env python3
"""Fails on an include in library/src that points up a layer or into another format's private header,
and on a namespace that does not match its file's folder.

Layers, lowest first: runtime, base, codecs, text, modes, formats, and the files at the top
(dispatch and the format table). A file may include its own layer and the ones below it. A format
reaches another format only through that format's own header, formats/<g>/<g>.h.

Namespaces: a format's files open brevora::<format>, the files of runtime/, text/ and modes/ open
brevora::<layer>, and in a sub-folder the next name is the sub-folder's
(formats/spreadsheet/reader: brevora::spreadsheet::reader, text/blocks/html: brevora::text::html);
deeper names are the file's own.
A format whose sub-folders are the stages of its one reader (STAGED: formats/pdf/syntax,
formats/pdf/layout, formats/docx/structural, formats/pptx/markdown, ...) keeps one namespace for
them all, brevora::<format>.
In codecs/ a sub-folder is one codec: its files open brevora::<sub-folder> (codecs/ole2:
brevora::ole2). A file directly in base/ or codecs/, or at the top, opens brevora, or a name of
its own below it, never one that a format, a layer or a codec sub-folder owns. No namespace is
called common or shared: they say nothing about what they hold.

The extension module (bindings/src) sits on the core's public surface only: the layers runtime,
base, codecs, text and modes, the files at the top (dispatch, the format table), the descriptor
formats/format.h and each format's own header formats/<f>/<f>.h, never a format's insides.

    python3 library/tests/check_includes.py [library/src] [bindings/src]
"""
import pathlib
import re
import sys

LAYERS = ["runtime", "base", "codecs", "text", "modes", "formats"]
TOP = len(LAYERS)
# Both forms: an angle-bracket include of a path under the source root reaches the same file.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
SOURCES = {".h", ".hpp", ".cpp", ".inc"}
# A namespace opened at the start of a line: `namespace a::b {` (aliases and `namespace {` are not).
OPENER = re.compile(r"^\s*namespace\s+([A-Za-z_][\w:]*)\s*\{", re.MULTILINE)
NAMED_LAYERS = {"runtime", "text", "modes"}
# Formats whose sub-folders are stages of one reader rather than readers of their own: a stage's
# files open the format's namespace, as the reader's files at its top do.
STAGED = {"pdf", "docx", "pptx"}
VAGUE = {"common", "shared"}


def layer_of(path: str) -> int:
    first = path.split("/", 1)[0]
    return LAYERS.index(first) if first in LAYERS and "/" in path else TOP


def format_of(path: str):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "formats" else None


def namespace_problem(here: str, namespace: str, formats: set, codecs: set):
    """Why a namespace opened in file `here` does not match its folder; None when it does."""
    names = namespace.split("::")
    if VAGUE & set(names):
        return f"opens namespace {namespace}, named for no folder"
    if names[0] != "brevora":
        return None  # nested in the file's own namespace
    names, folders = names[1:], here.split("/")[:-1]
    if folders and folders[0] == "formats":
        if len(folders) == 1:
            want = ["formats"]
        elif folders[1] in STAGED:
            want = folders[1:2]
        else:
            want = folders[1:2] + folders[2:][-1:]
    elif folders and folders[0] in NAMED_LAYERS:
        want = folders[:1] + folders[1:][-1:]
    elif len(folders) > 1 and folders[0] == "codecs":
        want = folders[1:2]
    else:
        if names and names[0] in formats | set(LAYERS) | codecs:
            return f"opens namespace {namespace}, which names a format, a layer or a codec this folder is not"
        return None
    if names[:len(want)] != want:
        return f"opens namespace {namespace}, not brevora::{'::'.join(want)} as its folder says"
    return None


def problems(src: pathlib.Path):
    formats = {p.name for p in (src / "formats").iterdir() if p.is_dir()} if (src / "formats").is_dir() else set()
    codecs = {p.name for p in (src / "codecs").iterdir() if p.is_dir()} if (src / "codecs").is_dir() else set()
    for file in sorted(p for p in src.rglob("*") if p.suffix in SOURCES):
        here = file.relative_to(src).as_posix()
        text = file.read_text(encoding="utf-8", errors="replace")
        code = re.sub(r"//[^\n]*", "", text)
        for namespace in OPENER.findall(code):
            why = namespace_problem(here, namespace, formats, codecs)
            if why:
                yield f"{here}: {why}"
        for quoted, angled in INCLUDE.findall(text):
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


def public(target: str) -> bool:
    """Whether a core header is one the bindings may include."""
    theirs = format_of(target)
    if theirs:
        return target == f"formats/{theirs}/{theirs}.h"
    return layer_of(target) < LAYERS.index("formats") or target == "formats/format.h" or "/" not in target


def binding_problems(src: pathlib.Path, bindings: pathlib.Path):
    """Includes of the bindings that reach past the core's public surface."""
    for file in sorted(p for p in bindings.rglob("*") if p.suffix in SOURCES):
        here = file.relative_to(bindings).as_posix()
        for quoted, angled in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            target = quoted or angled
            if (bindings / target).is_file() or (file.parent / target).is_file():
                continue  # the bindings' own
            if not (src / target).is_file():
                if quoted:
                    yield f"bindings/{here}: includes {target}, which is not a path from a source root"
                continue
            if not public(target):
                yield f"bindings/{here}: includes {target}, a core header outside its public surface"


def main() -> int:
    default = pathlib.Path(__file__).resolve().parents[1] / "src"
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    if not (src / "dispatch.h").is_file():
        print(f"{src} is not the core's source root")
        return 2
    found = list(problems(src))
    if len(sys.argv) > 2:
        found += binding_problems(src, pathlib.Path(sys.argv[2]))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) or namespace(s) break the layers")
        return 1
    print("every include points down, within its layer, or at another format's own header, "
          "every namespace matches its folder" + (", and the bindings include the core's public "
                                                  "surface only" if len(sys.argv) > 2 else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Fails when a layer's static library calls a function that only a layer above it defines.

The include check sees what a file includes; this one sees what the compiled code really calls, so
a hand-written declaration of a function up the layers (no include at all) is caught too. Each
layer's archive is read with nm: a symbol it needs must be defined in its own layer, in one below,
or outside the core (the C++ run-time and the libraries the core links).

    python3 library/tests/check_links.py <folder of libbrevora_*.a>
"""
import pathlib
import subprocess
import sys

# Lowest first; "core" is the top of src/ (dispatch and the format table).
LAYERS = ["runtime", "base", "codecs", "text", "modes", "formats", "core"]


def symbols(archive: pathlib.Path):
    """(defined, needed): the symbols an archive defines, and each it needs with the object needing it."""
    listing = subprocess.run(["nm", "-A", "--format=posix", str(archive)],
                             capture_output=True, text=True, check=True).stdout
    defined, needed = set(), {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) < 3:
            continue
        where, name, kind = fields[0].rstrip(":"), fields[1], fields[2]
        if kind == "U":
            needed.setdefault(name, where)
        elif kind != "?":
            defined.add(name)
    return defined, needed


def problems(folder: pathlib.Path):
    tables = [symbols(folder / f"libbrevora_{layer}.a") for layer in LAYERS]
    for at, layer in enumerate(LAYERS):
        reachable = set().union(*(defined for defined, _ in tables[: at + 1]))
        for name, where in sorted(tables[at][1].items()):
            if name in reachable:
                continue
            above = next((LAYERS[up] for up in range(at + 1, len(LAYERS)) if name in tables[up][0]), None)
            if above:
                yield f"{layer}: {where} calls {name}, which only layer {above} defines"


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = pathlib.Path(sys.argv[1])
    missing = [layer for layer in LAYERS if not (folder / f"libbrevora_{layer}.a").is_file()]
    if missing:
        print(f"{folder} lacks the archives of: {', '.join(missing)}")
        return 2
    found = list(problems(folder))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} call(s) run up the layers")
        return 1
    print("every call of the core's layers is defined in its own layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())

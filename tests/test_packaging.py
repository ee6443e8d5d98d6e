"""What a repaired wheel will carry, checked against the module the build made, without building a
wheel: every library the module reaches is either left to the system or bundled with a licence text
at hand, the package's own licence is there, and the module exports nothing but its init function."""

import re
import subprocess
from pathlib import Path

import pytest

from py_brevora import _native

ROOT = Path(__file__).resolve().parent.parent
LIBRARIES = ROOT / "tools" / "wheel_libraries.txt"


def _listed():
    system, bundle = set(), {}
    for line in LIBRARIES.read_text().splitlines():
        words = line.split("#", 1)[0].split()
        if words[:1] == ["system"]:
            system.add(words[1])
        elif words[:1] == ["bundle"]:
            bundle[words[1]] = words[2]
    return system, bundle


def _reached():
    out = subprocess.run(["ldd", _native.__file__], check=True, capture_output=True, text=True).stdout
    return dict(re.findall(r"^\s*(\S+) => (\S+) \(", out, re.M))


def _packages_of(paths):
    """{path: the Debian package that installed it}; merged /usr: dpkg may know either spelling."""
    spelled = {}
    for path in paths:
        for p in (path, path.replace("/usr/lib/", "/lib/", 1), path.replace("/lib/", "/usr/lib/", 1)):
            spelled[p] = path
    out = subprocess.run(["dpkg-query", "-S", *spelled], capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        package, _, p = line.partition(": ")
        if p in spelled:
            found[spelled[p]] = package.split(":")[0]
    return found


def test_every_library_the_module_reaches_is_listed_with_its_licence():
    reached = _reached()
    if any("san.so" in name for name in reached):
        pytest.skip("a sanitizer build links its run-time libraries")
    if any("py_brevora.libs" in path for path in reached.values()):
        pytest.skip("an installed wheel: its libraries are already bundled")
    system, bundle = _listed()
    assert sorted(set(reached) - system - set(bundle)) == [], f"add them to {LIBRARIES.name}"
    assert sorted((system | set(bundle)) - set(reached)) == [], f"no longer reached: drop them from {LIBRARIES.name}"
    real = {soname: str(Path(reached[soname]).resolve()) for soname in bundle}
    packages = _packages_of(real.values())
    for soname, package in bundle.items():
        assert packages.get(real[soname]) == package, soname
        assert Path(f"/usr/share/doc/{package}/copyright").is_file(), package


def test_every_package_whose_data_the_module_holds_has_its_licence_at_hand():
    data = [line.split("#", 1)[0].split()[1:] for line in LIBRARIES.read_text().splitlines()
            if line.split("#", 1)[0].split()[:1] == ["data"]]
    assert ["poppler-data", "cMap/"] in data  # the PDF reader's CJK code maps
    for package, files in data:
        assert Path(f"/usr/share/doc/{package}/copyright").is_file(), package
        assert files in Path(f"/usr/share/doc/{package}/copyright").read_text(), "the copyright file covers them"


def test_the_licence_is_mit_as_the_metadata_says():
    assert (ROOT / "LICENSE").read_text().startswith("MIT License\n")
    assert re.search(r'^license = \{ text = "MIT" \}$', (ROOT / "pyproject.toml").read_text(), re.M)


def test_the_module_exports_only_its_init_function():
    # fmt and the core stay inside: no clash with another extension's copies.
    out = subprocess.run(["nm", "-D", "--defined-only", _native.__file__], check=True, capture_output=True,
                         text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
    # A sanitizer build's instrumentation may add its own.
    assert {n for n in names if not n.startswith(("__asan", "__ubsan", "__odr_asan", "__sanitizer"))} == {
        "PyInit__native"}

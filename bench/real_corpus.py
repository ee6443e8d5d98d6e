"""Real-text corpora from Debian's documentation packages, made reproducibly.

The packages are fetched with `apt-get download` and unpacked with `dpkg-deb -x` into a cache
outside the repository (nothing is installed); their text, Markdown and HTML files are then
concatenated, in sorted path order, into one corpus file per kind. When a kind's files add up to
less than the size asked for, the whole set is repeated: the text stays real, only its amount grows.

Usage: python bench/real_corpus.py [--mb 50] [--html-mb 30]   (prints the corpus paths)
"""

import argparse
import gzip
import os
import subprocess
import sys
import tarfile

CACHE = os.environ.get("BREVORA_BENCH_CACHE", os.path.expanduser("~/.cache/py_brevora-bench"))
PACKAGES = [
    "python3.11-doc",
    "git-doc",
    "debian-policy",
    "debian-reference-en",
    "developers-reference",
    "nodejs-doc",
    "npm",
]
# Separates two documents in a concatenated corpus.
SEPARATOR = {"txt": b"\n\n", "md": b"\n\n", "html": b"\n"}


def _unpacked_root():
    debs = os.path.join(CACHE, "debs")
    root = os.path.join(CACHE, "root")
    stamp = os.path.join(root, ".unpacked")
    if os.path.exists(stamp):
        return root
    os.makedirs(debs, exist_ok=True)
    os.makedirs(root, exist_ok=True)
    have = os.listdir(debs)
    missing = [p for p in PACKAGES if not any(f.startswith(p + "_") for f in have)]
    if missing:
        subprocess.run(["apt-get", "download", *missing], cwd=debs, check=True)
    for f in sorted(os.listdir(debs)):
        if f.endswith(".deb"):
            subprocess.run(["dpkg-deb", "-x", os.path.join(debs, f), root], check=True)
    open(stamp, "w").close()
    return root


def unpacked_package(name, folder="packages"):
    """Root of Debian package `name`, downloaded and unpacked once into its own folder of the cache
    (nothing is installed); `folder` of the cache holds it."""
    root = os.path.join(CACHE, folder, name)
    stamp = os.path.join(root, ".unpacked")
    if os.path.exists(stamp):
        return root
    debs = os.path.join(CACHE, "debs")
    os.makedirs(debs, exist_ok=True)
    os.makedirs(root, exist_ok=True)
    if not any(f.startswith(name + "_") and f.endswith(".deb") for f in os.listdir(debs)):
        subprocess.run(["apt-get", "download", name], cwd=debs, check=True)
    for f in sorted(os.listdir(debs)):
        if f.startswith(name + "_") and f.endswith(".deb"):
            subprocess.run(["dpkg-deb", "-x", os.path.join(debs, f), root], check=True)
    open(stamp, "w").close()
    return root


def unpacked_sdist(name, version):
    """Root of the source distribution of `name` `version` from PyPI, downloaded with `pip download`
    and unpacked once into its own folder of the cache (nothing is installed)."""
    root = os.path.join(CACHE, "sdists", f"{name}-{version}")
    stamp = os.path.join(root, ".unpacked")
    if os.path.exists(stamp):
        return root
    archives = os.path.join(CACHE, "sdists", "archives")
    os.makedirs(archives, exist_ok=True)
    os.makedirs(root, exist_ok=True)
    subprocess.run([sys.executable, "-m", "pip", "download", "-q", "--no-deps", "--no-binary", ":all:",
                    "-d", archives, f"{name}=={version}"], check=True)
    prefix = f"{name}-{version}.".lower().replace("-", "_")
    for f in sorted(os.listdir(archives)):
        if f.lower().replace("-", "_").startswith(prefix) and f.endswith(".tar.gz"):
            with tarfile.open(os.path.join(archives, f)) as tar:
                if hasattr(tarfile, "data_filter"):
                    tar.extractall(root, filter="data")
                else:
                    tar.extractall(root)
    open(stamp, "w").close()
    return root


def find_files(root, names):
    """The path of each base name in `names` under `root` (a ".gz" copy decompressed beside it),
    in that order; a name not found is left out."""
    found = {}
    for d, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            base = f[:-3] if f.endswith(".gz") else f
            if base in names and base not in found:
                path = os.path.join(d, f)
                if f.endswith(".gz"):
                    plain = path[:-3]
                    if not os.path.exists(plain):
                        with open(plain, "wb") as out:
                            out.write(_read(path))
                    path = plain
                found[base] = path
    return [found[n] for n in names if n in found]


def _kind_of(name):
    """The corpus a file belongs to, or None. Compressed files count by their inner name."""
    if name.endswith(".gz"):
        name = name[:-3]
    base = name.rsplit("/", 1)[-1]
    if base.endswith(".md"):
        return "md"
    if base.endswith(".html"):
        return "html"
    if base.endswith(".txt") or base in ("copyright", "README", "NEWS") or base.startswith("README."):
        return "txt"
    return None


def _read(path):
    if path.endswith(".gz"):
        with gzip.open(path, "rb") as f:
            return f.read()
    with open(path, "rb") as f:
        return f.read()


def _sources(root, kind):
    found = []
    for d, _, files in os.walk(root):
        for f in files:
            p = os.path.join(d, f)
            if not os.path.islink(p) and _kind_of(p) == kind:
                found.append(p)
    return sorted(found)


def ensure(kind, size, out_dir=None):
    """Path of a corpus of `kind` ("txt", "md" or "html") of at least `size` bytes, made once."""
    out_dir = out_dir or os.path.join(CACHE, "corpora")
    path = os.path.join(out_dir, f"real_{kind}_{size / 1e6:g}mb.{kind}")
    if os.path.exists(path) and os.path.getsize(path) >= size:
        return path
    root = _unpacked_root()
    docs = [_read(p) for p in _sources(root, kind)]
    docs = [d for d in docs if d.strip()]
    if not docs:
        raise RuntimeError(f"no {kind} documents in {root}")
    os.makedirs(out_dir, exist_ok=True)
    tmp = path + ".part"
    total = 0
    with open(tmp, "wb") as f:
        while total < size:
            for d in docs:
                f.write(d)
                f.write(SEPARATOR[kind])
                total += len(d) + len(SEPARATOR[kind])
                if total >= size:
                    break
    os.replace(tmp, path)
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=50)
    ap.add_argument("--html-mb", type=float, default=30)
    args = ap.parse_args()
    for kind, mb in (("txt", args.mb), ("md", args.mb), ("html", args.html_mb)):
        print(ensure(kind, int(mb * 1e6)))


if __name__ == "__main__":
    main()

#!/bin/sh
# Makes the real compound files of the OLE2 reader's tests with LibreOffice 7.4 (headless; Writer
# and Calc) from the sources beside this script, then records with olefile (PyPI, test-time only) what each holds:
# every entry's path, kind, size and, for streams, the 64-bit FNV-1a hash of its bytes, and each
# storage's names in the directory's order (shorter first, then upper-cased) (expected.json).
# Run from this directory: sh make_fixtures.sh
set -e
work=$(mktemp -d)
cp letter.html table.csv "$work"/
# A presentation is left out: LibreOffice 7.4 writes a thumbnail of about 440 KB into every .ppt.
lo() { soffice -env:UserInstallation="file://$work/profile" --headless "$@" >/dev/null; }
( cd "$work" &&
  lo --convert-to 'doc:MS Word 97' letter.html &&
  lo --infilter='CSV:44,34,76,1' --convert-to 'xls:MS Excel 97' table.csv )
cp "$work"/letter.doc "$work"/table.xls .
rm -rf "$work"
python3 - <<'PY'
import json, olefile

def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h

def order_key(name):
    units = name.encode("utf-16-le")
    units = [int.from_bytes(units[i:i + 2], "little") for i in range(0, len(units), 2)]
    return (len(units), [ord(chr(u).upper()) if len(chr(u).upper()) == 1 and u < 0xD800 else u for u in units])
out = {}
for name in ["letter.doc", "table.xls"]:
    ole = olefile.OleFileIO(name)
    entries = []
    for path in ole.listdir(streams=True, storages=True):
        p = "/" + "/".join(path)
        if ole.get_type(path) == olefile.STGTY_STREAM:
            data = ole.openstream(path).read()
            entries.append({"path": p, "stream": True, "size": len(data), "fnv1a": fnv1a(data)})
        else:
            entries.append({"path": p, "stream": False})
    # Each storage's children, named in the directory's order.
    storages = {"/": []}
    for e in entries:
        parent, _, leaf = e["path"].rpartition("/")
        storages.setdefault(parent or "/", []).append(leaf)
        if not e["stream"]:
            storages.setdefault(e["path"], [])
    listing = {k: sorted(v, key=order_key) for k, v in storages.items()}
    out[name] = {"version": ole.dll_version, "entries": entries, "listing": listing}
    ole.close()
with open("expected.json", "w") as f:
    json.dump(out, f, indent=1, sort_keys=True)
    f.write("\n")
PY

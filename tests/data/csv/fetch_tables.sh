#!/bin/sh
# Copies small public-domain tables out of Debian packages (downloaded, unpacked, not installed):
# statsmodels' bundled datasets and tzdata's zone tables. Run from this directory.
set -eu
cd "${1:-.}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download python3-statsmodels tzdata >/dev/null)
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
for name in macrodata co2 sunspots longley nile elnino statecrime randhie; do
    src=$(find "$work/root" -path "*statsmodels/datasets/$name/*.csv" | head -n 1)
    cp "$src" "statsmodels_$name.csv"
done
for name in zone1970.tab iso3166.tab; do
    cp "$(find "$work/root" -name "$name" | head -n 1)" "tzdata_$name"
done

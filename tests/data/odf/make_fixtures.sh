#!/bin/sh
# Rebuilds the OpenDocument fixtures from the sources in src/: the flat documents through
# LibreOffice headless (one batch per kind), the Markdown through pandoc. Only this script needs
# the tools; the outputs are committed.
#   apt-get install libreoffice-writer-nogui libreoffice-impress-nogui pandoc; pip install odfpy
set -eu
cd "$(dirname "$0")"
if ! command -v soffice >/dev/null; then
    apt-get install -y libreoffice-writer-nogui libreoffice-impress-nogui
fi
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
soffice -env:UserInstallation="file://$profile" --headless --convert-to odt --outdir . src/writer.fodt >/dev/null
soffice -env:UserInstallation="file://$profile" --headless --convert-to odp --outdir . src/impress.fodp >/dev/null
pandoc src/pandoc.md -o pandoc.odt
python3 src/make_odfpy.py

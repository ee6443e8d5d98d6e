#!/bin/sh
# Rebuilds the RTF fixtures from their sources with LibreOffice Writer's RTF export
# (Debian: apt-get install libreoffice-writer-nogui). The .md files are the reader's expected
# Markdown, reviewed by hand; regenerate them only after checking the new output.
set -e
cd "$(dirname "$0")"
soffice --headless --infilter="HTML (StarWriter)" --convert-to 'rtf:Rich Text Format' basic.html structure.html
soffice --headless --convert-to 'rtf:Rich Text Format' letter.fodt
# pandoc (apt-get install pandoc) writes every paragraph as its own "{\pard ...\par}" group,
# bullets with "\bullet", a hard line break with "\line" and tables row by row.
pandoc -s paragraphs_source.md -t rtf -o paragraphs.rtf

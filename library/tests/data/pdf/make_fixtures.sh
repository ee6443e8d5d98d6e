#!/bin/sh
# Rebuilds the PDF fixtures from their sources with real tools (Debian: libreoffice-writer-nogui,
# ghostscript, qpdf). report.pdf: LibreOffice Writer's PDF export (TrueType subsets with ToUnicode,
# a table, a link, a list, two columns); report_locked.pdf: the same encrypted by qpdf with the
# user password "secret". letter.pdf: PostScript written here, turned into PDF by Ghostscript
# (standard Type 1 fonts without widths, an encoding with Differences, a hyphenated word).
# lists.pdf: lists.html imported into LibreOffice Writer and exported; its small type leaves a gap
# wider than the line's gap rule after the list markers, so they stand as a column of their own.
set -e
cd "$(dirname "$0")"
soffice --headless --convert-to pdf report.fodt >/dev/null
qpdf --encrypt secret owner 256 -- report.pdf report_locked.pdf
soffice --headless --infilter="HTML (StarWriter)" --convert-to pdf:writer_pdf_Export lists.html >/dev/null
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o letter.pdf letter.ps
# The expected Markdown, reviewed by hand; regenerate it only after checking the new output.

#!/usr/bin/env bash
# Installs what the project needs on a Debian machine: the C++ libraries and build tools from
# Debian's packages, the Python build and test tools from PyPI. Whatever is already there is kept.
set -euo pipefail

APT_PACKAGES=(g++ cmake ninja-build pkg-config ccache make
              libicu-dev libuchardet-dev nlohmann-json3-dev libfmt-dev libgtest-dev
              clang libclang-rt-14-dev
              libqpdf-dev libzip-dev zlib1g-dev libspng-dev
              ieee-data)  # ieee-data: a large real CSV (oui.csv) the CSV tests read in place
# The optional PDF page renderer, loaded at run time (poppler's GLib interface and cairo).
APT_PACKAGES+=(libpoppler-glib8 libcairo2)
# Test data: real JSON tables for the JSON reader's tests.
APT_PACKAGES+=(iso-codes)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

PY=${PYTHON:-python3}
need_pip=()
$PY -c 'import scikit_build_core' 2>/dev/null || need_pip+=("scikit-build-core>=0.9")
$PY -c 'import pytest' 2>/dev/null || need_pip+=("pytest")
$PY -c 'import hypothesis' 2>/dev/null || need_pip+=("hypothesis")
$PY -c 'import xdist' 2>/dev/null || need_pip+=("pytest-xdist")  # runs the Python suite on every core
$PY -c 'import nbformat' 2>/dev/null || need_pip+=("nbformat")  # writes the notebook test files
$PY -c 'import openpyxl' 2>/dev/null || need_pip+=("openpyxl")  # spreadsheet tests compare cell values
$PY -c 'import xlsxwriter' 2>/dev/null || need_pip+=("XlsxWriter")  # writes the spreadsheet fixtures
$PY -c 'import pptx' 2>/dev/null || need_pip+=("python-pptx")  # writes the presentation fixtures
$PY -c 'import olefile' 2>/dev/null || need_pip+=("olefile")  # cross-checks the Word 97-2003 test files
if [ ${#need_pip[@]} -gt 0 ]; then
  echo "setup: pip installing ${need_pip[*]}"
  $PY -m pip install -q "${need_pip[@]}"
fi

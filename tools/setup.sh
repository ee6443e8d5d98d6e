#!/usr/bin/env bash
# Installs what the project needs on a Debian machine: the C++ libraries and build tools from
# Debian's packages, the Python build and test tools from PyPI into the Python the make targets use.
# That Python is $PYTHON; when it is the project's own environment ($VENV/bin/python) and missing,
# it is made here with python3 -m venv (Debian's python3 refuses pip installs into itself).
# Whatever is already there is kept.
set -euo pipefail

APT_PACKAGES=(g++ cmake ninja-build pkg-config ccache make
              python3 python3-venv python3-dev  # the project environment and the extension's headers
              libicu-dev libuchardet-dev nlohmann-json3-dev libfmt-dev libgtest-dev
              libqpdf-dev zlib1g-dev libspng-dev
              ieee-data)  # ieee-data: a large real CSV (oui.csv) the CSV tests read in place
# The optional PDF page renderer, loaded at run time (poppler's GLib interface and cairo).
APT_PACKAGES+=(libpoppler-glib8 libcairo2)
# Adobe's CMap resources: the build makes the PDF reader's CJK code-map tables from them.
APT_PACKAGES+=(poppler-data)
# Test data: real JSON tables for the JSON reader's tests.
APT_PACKAGES+=(iso-codes)
# pyright (below) runs on Node.js; Debian's serves when the machine has none of its own.
command -v node >/dev/null || APT_PACKAGES+=(nodejs)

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
if [ -n "${VENV:-}" ] && [ "$PY" = "$VENV/bin/python" ] && [ ! -x "$PY" ]; then
  echo "setup: making the project environment $VENV"
  python3 -m venv "$VENV"
fi

# The abi3 module is found with CMake's Development.SABIModule, which CMake 3.26 brought; Debian 12
# has 3.25, so a newer one goes into the environment's bin folder, which the make targets put first.
cmake_ok() { PATH="$(dirname "$PY"):$PATH" cmake -P /dev/stdin <<<'if(CMAKE_VERSION VERSION_LESS 3.26)
message(FATAL_ERROR "old")
endif()' >/dev/null 2>&1; }
if ! cmake_ok; then
  echo "setup: pip installing cmake>=3.26"
  "$PY" -m pip install -q "cmake>=3.26"
fi

# module to import : requirement to install when the import fails
PIP_PACKAGES=(
  "scikit_build_core:scikit-build-core>=0.9"
  "pytest:pytest"
  "hypothesis:hypothesis"
  "xdist:pytest-xdist"      # runs the Python suite on every core
  "nbformat:nbformat"       # writes the notebook test files
  "openpyxl:openpyxl"       # spreadsheet tests compare cell values
  "xlsxwriter:XlsxWriter"   # writes the spreadsheet fixtures
  "pptx:python-pptx"        # writes the presentation fixtures
  "olefile:olefile"         # cross-checks the Word 97-2003 test files
  "pyxlsb:pyxlsb"           # cross-checks the binary workbook test files
  "numpy:numpy"             # NumPy booleans as flags
  "mypy:mypy"               # checks an example against the type stubs
  "pyright:pyright"         # the second type checker of the stubs (its wheel carries pyright; runs on node)
  "markdown_it:markdown-it-py"  # reads the readers' Markdown as a CommonMark renderer does
)
need_pip=()
for entry in "${PIP_PACKAGES[@]}"; do
  "$PY" -c "import ${entry%%:*}" 2>/dev/null || need_pip+=("${entry#*:}")
done
if [ ${#need_pip[@]} -gt 0 ]; then
  echo "setup: pip installing ${need_pip[*]}"
  "$PY" -m pip install -q "${need_pip[@]}"
fi

#!/usr/bin/env bash
# Runs the Python suite against the one abi3 module under Python 3.9 and 3.13 when pyenv has them.
set -euo pipefail
pkg_path=$1
jobs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
for v in 3.9 3.13; do
  py=""
  for cand in "$HOME"/.pyenv/versions/$v*/bin/python$v "$(command -v python$v || true)"; do
    [ -n "$cand" ] && [ -x "$cand" ] && { py=$cand; break; }
  done
  if [ -z "$py" ]; then
    echo "check_pythons: Python $v not found, skipped"
    continue
  fi
  venv="$root/build-venvs/py$v"
  [ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
  "$venv/bin/python" -c 'import pytest, hypothesis, xdist' 2>/dev/null || "$venv/bin/python" -m pip install -q pytest hypothesis pytest-xdist
  echo "check_pythons: Python $v"
  (cd "$root/tests" && PYTHONPATH="$pkg_path" "$venv/bin/python" -m pytest -q -p no:cacheprovider -n "$jobs" .)
done

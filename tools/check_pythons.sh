#!/usr/bin/env bash
# Runs the Python suite against the one abi3 module under Python 3.9 and 3.13, taken from pyenv
# (~/.pyenv/versions/3.9.*, 3.13.*) or from PATH (python3.9, python3.13). A missing Python is
# reported loudly; under CI (CI=true) it fails the run, since the check would otherwise pass unseen.
set -euo pipefail
pkg_path=$1
jobs=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
missing=()
for v in 3.9 3.13; do
  py=""
  for cand in "$HOME"/.pyenv/versions/$v.*/bin/python$v "$(command -v python$v || true)"; do
    [ -n "$cand" ] && [ -x "$cand" ] && { py=$cand; break; }
  done
  if [ -z "$py" ]; then
    missing+=("$v")
    echo "check_pythons: *** Python $v NOT FOUND: the suite did not run under it ***" >&2
    continue
  fi
  venv="$root/build-venvs/py$v"
  [ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
  "$venv/bin/python" -c 'import pytest, hypothesis, xdist' 2>/dev/null || "$venv/bin/python" -m pip install -q pytest hypothesis pytest-xdist
  echo "check_pythons: Python $v"
  (cd "$root/tests" && PYTHONPATH="$pkg_path" "$venv/bin/python" -m pytest -q -p no:cacheprovider -n "$jobs" .)
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "check_pythons: *** not checked under Python ${missing[*]} (install with: pyenv install ${missing[*]}) ***" >&2
  if [ "${CI:-}" = "true" ]; then
    echo "check_pythons: failing, since CI=true" >&2
    exit 1
  fi
fi

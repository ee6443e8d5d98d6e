#!/usr/bin/env bash
# Builds and runs json_parse_bench.cpp over the given JSON files. Needs rapidjson-dev and
# libsimdjson-dev (bench-only; not part of the build).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../library/src"
out="${TMPDIR:-/tmp}/brevora_json_parse_bench"
if [[ ! -f /usr/include/rapidjson/document.h || ! -f /usr/include/simdjson.h ]]; then
  echo "json parse bench skipped: install rapidjson-dev and libsimdjson-dev"
  exit 0
fi
g++ -std=c++20 -O2 -DNDEBUG -DFMT_HEADER_ONLY -I"$src" "$here/json_parse_bench.cpp" \
    "$src/platform/json_reader.cpp" "$src/platform/json_key_index.cpp" "$src/platform/json_value.cpp" \
    "$src/platform/json_writer.cpp" "$src/platform/unicode.cpp" -lsimdjson -licuuc -o "$out"
"$out" "$@"

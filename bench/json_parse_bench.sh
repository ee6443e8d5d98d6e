#!/usr/bin/env bash
# Builds and runs json_parse_bench.cpp over the given JSON files, against the library archives of
# an existing build (BUILD, default build-dev). Needs rapidjson-dev and libsimdjson-dev (bench-only;
# not part of the build).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../library/src"
build="${BUILD:-$here/../build-dev}"
out="${TMPDIR:-/tmp}/brevora_json_parse_bench"
if [[ ! -f /usr/include/rapidjson/document.h || ! -f /usr/include/simdjson.h ]]; then
  echo "json parse bench skipped: install rapidjson-dev and libsimdjson-dev"
  exit 0
fi
archives=("$build"/library/libbrevora_*.a)
if [[ ! -f "${archives[0]}" ]]; then
  echo "json parse bench skipped: no library build in $build"
  exit 0
fi
g++ -std=c++20 -O2 -DNDEBUG -I"$src" "$here/json_parse_bench.cpp" \
    -Wl,--start-group "${archives[@]}" -Wl,--end-group -lsimdjson -licuuc -o "$out"
"$out" "$@"

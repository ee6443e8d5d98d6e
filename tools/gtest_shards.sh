#!/usr/bin/env bash
# Runs each GoogleTest program given in JOBS shards at once (GoogleTest's own sharding), from the
# program's folder as ctest runs it, printing only failures and each shard's summary. Under the
# sanitizers a test process takes a quarter of a second to start, so one process per test, as ctest
# runs them, spent minutes of a CI run starting processes.
set -uo pipefail
jobs=$1
shift
failed=0
for bin in "$@"; do
  # Run from the program's own folder, so a path given relative to the caller's is made whole first.
  bin=$(realpath "$bin")
  dir=$(dirname "$bin")
  logs=()
  pids=()
  for ((i = 0; i < jobs; i++)); do
    log=$(mktemp)
    logs+=("$log")
    (cd "$dir" && GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i exec "$bin" --gtest_brief=1) >"$log" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < jobs; i++)); do
    if wait "${pids[$i]}"; then
      echo "$(basename "$bin") shard $((i + 1))/$jobs: $(grep -a -m1 'PASSED' "${logs[$i]}" || echo passed)"
    else
      failed=1
      echo "$(basename "$bin") shard $((i + 1))/$jobs FAILED:"
      cat "${logs[$i]}"
    fi
    rm -f "${logs[$i]}"
  done
done
exit $failed

#!/usr/bin/env bash
# Runs each GoogleTest program given in shards (GoogleTest's own sharding), JOBS at once, from the
# program's folder as ctest runs it, printing only failures and each shard's summary. Under the
# sanitizers a test process takes a quarter of a second to start, so one process per test, as ctest
# runs them, spent minutes of a CI run starting processes. Four shards per job rather than one: a
# few tests take a minute under the sanitizers, and with one shard per job the shard that drew them
# ran long after the others had finished.
set -uo pipefail
jobs=$1
shift
shards=$((jobs * 4))
failed=0
for bin in "$@"; do
  # Run from the program's own folder, so a path given relative to the caller's is made whole first.
  bin=$(realpath "$bin")
  dir=$(dirname "$bin")
  logs=()
  for ((i = 0; i < shards; i++)); do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    log=$(mktemp)
    logs+=("$log")
    ( (cd "$dir" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i exec "$bin" --gtest_brief=1) >"$log" 2>&1
      echo $? >"$log.rc" ) &
  done
  wait
  for ((i = 0; i < shards; i++)); do
    if [ "$(cat "${logs[$i]}.rc" 2>/dev/null)" = "0" ]; then
      echo "$(basename "$bin") shard $((i + 1))/$shards: $(grep -a -m1 'PASSED' "${logs[$i]}" || echo passed)"
    else
      failed=1
      echo "$(basename "$bin") shard $((i + 1))/$shards FAILED:"
      cat "${logs[$i]}"
    fi
    rm -f "${logs[$i]}" "${logs[$i]}.rc"
  done
done
exit $failed

#!/usr/bin/env bash
# Runs the state fuzzer once on each seed, without fuzzing: every seed must pass the fuzzer's checks.
set -euo pipefail
fuzzer=$1
corpus=$2

if [ ! -x "$fuzzer" ]; then
    echo "state fuzzer not built ($fuzzer); 'make fuzz-build' builds it"
    exit 77
fi

seeds=("$corpus"/*)
if ! output=$("$fuzzer" "${seeds[@]}" 2>&1); then
    echo "$output" | tail -n 60
    echo "FAIL: a seed broke the state fuzzer's checks"
    exit 1
fi

executed=$(echo "$output" | grep -c '^Executed ' || true)
echo "$executed of ${#seeds[@]} seeds ran through the state fuzzer's checks"
[ "$executed" -eq "${#seeds[@]}" ] || exit 1

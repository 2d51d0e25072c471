#!/usr/bin/env bash
# Runs the state fuzzer once on each seed, without fuzzing: every seed must pass the fuzzer's checks.
# The fuzzer is the first argument, or NEBRISK_STATE_FUZZER when set (`make test` sets it to the
# one built in its FUZZ_DIR). A fuzzer that is not there fails the test: nothing was checked.
set -euo pipefail
fuzzer=${NEBRISK_STATE_FUZZER:-$1}
corpus=$2

if [ ! -x "$fuzzer" ]; then
    echo "FAIL: no state fuzzer at $fuzzer; 'make fuzz-build' builds it"
    exit 1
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

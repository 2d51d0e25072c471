#!/usr/bin/env bash
# The sanitizer build's UndefinedBehaviorSanitizer stops a program at its first finding: the
# probe's sum near INT64_MAX must end it with an error, while an ordinary frame runs through.
set -uo pipefail
probe="$1"

out=$("$probe" 1000 2>&1)
if [[ $? -ne 0 || "$out" != *"carried on to frame 1512"* ]]; then
    echo "FAIL: the probe does not run on an ordinary frame: $out"
    exit 1
fi

out=$("$probe" 9223372036854775707 2>&1)
rc=$?
if [[ "$out" != *"runtime error: signed integer overflow"* ]]; then
    echo "FAIL: UndefinedBehaviorSanitizer did not report the overflow (exit $rc): $out"
    exit 1
fi
if [[ $rc -eq 0 || "$out" == *"carried on"* ]]; then
    echo "FAIL: UndefinedBehaviorSanitizer reported the overflow but the program carried on (exit $rc)"
    exit 1
fi
echo "UndefinedBehaviorSanitizer stopped the probe at the overflow (exit $rc)"

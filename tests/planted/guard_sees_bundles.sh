#!/usr/bin/env bash
# nebrisk-host's audio-thread guard sees an allocation made inside a loaded bundle: the planted
# plug-in allocates with operator new in every block, and in both formats the battery's audio
# cases must fail with it.
set -euo pipefail
host=$1
shift
[ $# -gt 0 ] || { echo "usage: $0 NEBRISK_HOST BUNDLE..." >&2; exit 2; }
failures=0

for bundle in "$@"; do
    log=$(mktemp)
    status=0
    NEBRISK_PLANTED_FAULT=allocation "$host" validate "$bundle" --audio-only --foreign >"$log" 2>&1 || status=$?
    # Each block of the case at 48 kHz allocates and frees once.
    line=$(grep -E '^FAIL  audio at 48000 Hz: audio thread: ' "$log" || true)
    if [ $status -eq 1 ] && [[ "$line" =~ [1-9][0-9]*\ operator\ new,\ [1-9][0-9]*\ operator\ delete ]]; then
        echo "PASS  $(basename "$bundle"): $line"
    else
        echo "FAIL  $(basename "$bundle"): nebrisk-host (exit $status) did not see the planted allocation"
        cat "$log"
        failures=$((failures + 1))
    fi
    rm -f "$log"
done

[ $failures -eq 0 ] || exit 1
echo "PASS"

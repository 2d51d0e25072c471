#!/usr/bin/env bash
# After a failed fuzzing pass: runs each input the fuzzer kept in the findings folder during this
# pass (newer than its .started mark) once more, then prints why it failed and the input in base 64
# last, where the tail of a CI log still shows them.
# Usage: report.sh FUZZER FINDINGS_DIR
set -uo pipefail
fuzzer=$1
findings=$2
mapfile -t inputs < <(find "$findings" -maxdepth 1 -type f ! -name .started -newer "$findings/.started" | sort)

if [ ${#inputs[@]} -eq 0 ]; then
    echo "state fuzzer failed without keeping an input (see its output above)"
    exit 0
fi

for input in "${inputs[@]}"; do
    echo "== finding $(basename "$input") ($(stat -c %s "$input") bytes)"
    "$fuzzer" -rss_limit_mb=2048 -timeout=30 "$input" 2>&1 |
        grep -E 'state fuzzer:|ERROR:|SUMMARY:|runtime error|#[0-9]+ .* in (LLVMFuzzerTestOneInput|Ravok|nebrisk|juce::XmlDocument|\(anonymous)' |
        head -n 20
    echo "input, base 64 (base64 -d > input, then: $fuzzer input):"
    base64 -w 100 "$input"
done

#!/usr/bin/env bash
# Every case of the battery that a plug-in in general must pass is shown to fail on the fault it
# exists for: the planted plug-in, clean, passes the case; with the fault switched on
# (NEBRISK_PLANTED_FAULT), the same case fails. A case that passes both ways proves nothing.
# The audio thread is not judged here (audio_thread_guard_sees_bundles proves that count): the
# planted LV2 runs on JUCE 7.0.5's client, which allocates when a block is longer than the last.
set -euo pipefail
host=$1
vst3=$2
lv2=$3

# fault | formats | the case's name (as nebrisk-host prints it, or the start of it)
table=(
    "emptyProgramName|vst3|programs: each named and selectable"
    "editorGrows|vst3 lv2|editor opened and closed ten times"
    "ignoresHostScale|vst3|editor under host scale factors"
    "oddBlockNaN|vst3 lv2|odd block sizes"
    "oversizedBlockNaN|lv2|a block twice the prepared size"
    "preparesOnce|vst3|sample-rate and block-size changes"
    "automationJump|vst3 lv2|automation: sub-blocks of random lengths"
    "automationJump|vst3|parameter thread safety"
    "dropsRestore|vst3 lv2|state: saved and restored in random order"
    "acceptsAnyLayout|vst3|buses: each layout offered"
    "bypassSilences|vst3 lv2|bypass: the input passes unchanged"
)

failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs one case; prints the case's result line; returns nebrisk-host's exit status.
run_case() {
    local fault=$1 bundle=$2 case=$3 status=0
    NEBRISK_PLANTED_FAULT=$fault "$host" validate "$bundle" --foreign --no-audio-thread-check --case "$case" >"$scratch/log" 2>&1 || status=$?
    grep -E "^(PASS|FAIL|SKIP)  $case" "$scratch/log" | head -n 1 || true
    return $status
}

for row in "${table[@]}"; do
    IFS='|' read -r fault formats case <<<"$row"
    for format in $formats; do
        bundle=$vst3
        [ "$format" = lv2 ] && bundle=$lv2

        status=0
        line=$(run_case none "$bundle" "$case") || status=$?
        if [ $status -ne 0 ] || [[ "$line" != PASS* ]]; then
            echo "FAIL  $format, clean: '$case' should pass (exit $status): $line"
            cat "$scratch/log"
            failures=$((failures + 1))
            continue
        fi

        status=0
        line=$(run_case "$fault" "$bundle" "$case") || status=$?
        if [ $status -eq 1 ] && [[ "$line" == FAIL* ]]; then
            echo "PASS  $format, $fault: $line"
        else
            echo "FAIL  $format, $fault: '$case' did not fail (exit $status): $line"
            cat "$scratch/log"
            failures=$((failures + 1))
        fi
    done
done

[ $failures -eq 0 ] || { echo "$failures planted faults not caught"; exit 1; }
echo "PASS"

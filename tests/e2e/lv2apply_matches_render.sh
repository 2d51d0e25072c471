#!/usr/bin/env bash
# Debian's lv2apply (lilv-utils) runs the built LV2 as the plainest host does: no features at all
# (no urid:map, no options), control ports set with -c, one frame per run. Its output must equal
# nebrisk-render's for the same settings to the bit, with the glitch sequencer on its own clock.
source "$(dirname "$0")/lib.sh"
bundle_parent=$1
render=$2
uri="https://nebrisk.example/plugins/tessit"
here=$(dirname "$0")

# Two seconds of two tones and noise, as 32-bit float at 48 kHz (lv2apply writes what it reads).
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$WORK/in.wav" \
    synth 2 sine 220 sine 331 synth 2 whitenoise amod 0.3 gain -6 >"$WORK/sox.log" 2>&1 \
    || fail "sox could not make the test signal"

export LV2_PATH="$bundle_parent"

# A sanitized plug-in needs ASan's runtime first in lv2apply's process; lv2apply's own leaks are
# not ours to judge there.
lv2apply=(lv2apply)
if [ -n "${NEBRISK_HOST_PRELOAD:-}" ]; then
    lv2apply=(env LD_PRELOAD="$NEBRISK_HOST_PRELOAD" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" lv2apply)
fi

# Each case: the settings as SYMBOL=VALUE, given to both the same way.
cases=(
    "drive=70 mode=3 mix=80"
    "drive=55 filterType=2 filterCutoff=1200 filterReso=3 output=-4 glitchOn=1 glitchChaos=0"
)

for settings in "${cases[@]}"; do
    read -ra pairs <<<"$settings"
    controls=() && sets=()
    for pair in "${pairs[@]}"; do
        controls+=(-c "${pair%%=*}" "${pair#*=}")
        sets+=(--set "$pair")
    done

    rm -f "$WORK/lv2apply.wav" "$WORK/render.wav"
    "${lv2apply[@]}" -i "$WORK/in.wav" -o "$WORK/lv2apply.wav" "${controls[@]}" "$uri" >"$WORK/lv2apply.log" 2>&1 \
        || fail "lv2apply failed for '$settings'"
    [ -s "$WORK/lv2apply.wav" ] || fail "lv2apply wrote nothing for '$settings'"
    "$render" "$WORK/in.wav" "$WORK/render.wav" "${sets[@]}" >"$WORK/render.log" 2>&1 \
        || fail "nebrisk-render failed for '$settings'"

    python3 "$here/compare_offset.py" "$WORK/lv2apply.wav" "$WORK/render.wav" 0 >"$WORK/compare.log" 2>&1 \
        || fail "lv2apply's output differs from nebrisk-render's for '$settings'"
done
echo "lv2apply: every case equals nebrisk-render to the bit"

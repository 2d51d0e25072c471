#!/usr/bin/env bash
# The .clap in our own CLAP host (nebrisk-clap-host, the CLAP headers alone): what it tells a host,
# renders bit-identical to nebrisk-render's at the same settings and tempo (glitch steps included,
# so they begin on the same samples), a state saved through CLAP that restores to the same sound
# and settings outside CLAP, and hostile state streams that change nothing.
set -euo pipefail
clap=$1
clap_host=$2
render=$3
here=$(dirname "$0")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/nebrisk-clap.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

same_audio() { # CLAP_RENDER REFERENCE WHAT
    python3 "$here/compare_offset.py" "$1" "$2" 0 >"$WORK/compare.log" 2>&1 ||
        fail "$3: the CLAP render differs from nebrisk-render's ($(tail -n 1 "$WORK/compare.log"))"
}

# Two seconds of two tones and noise, 32-bit float at 48 kHz.
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$WORK/in.wav" \
    synth 2 sine 220 sine 331 synth 2 whitenoise amod 0.3 gain -6 >/dev/null 2>&1 ||
    fail "sox could not make the test signal"

# What a host sees: the descriptor, stereo ports, the nine parameters with the choices as their
# index range and Glitch On stepped.
"$clap_host" "$clap" --describe >"$WORK/describe.txt" 2>"$WORK/describe.log" ||
    fail "the plug-in does not load: $(cat "$WORK/describe.log")"
for line in "id example.nebrisk.tessit" "name Nebrisk Tessit" "features audio-effect distortion stereo mono" \
    "param Mode | 0 | 3 | 0 |" "param Filter Type | 0 | 2 | 0 |" "param Glitch On | 0 | 1 | 0 | stepped"; do
    grep -qF "$line" "$WORK/describe.txt" || fail "the host is not told '$line'; it is told: $(cat "$WORK/describe.txt")"
done
if ! grep -qx "input 2 .*" "$WORK/describe.txt" || ! grep -qx "output 2 .*" "$WORK/describe.txt"; then
    fail "the ports are not one stereo input and one stereo output: $(cat "$WORK/describe.txt")"
fi
[ "$(grep -c '^param ' "$WORK/describe.txt")" -eq 9 ] || fail "the host does not see nine parameters"

# Renders: settings through CLAP's parameter events against nebrisk-render --set, and a pattern
# of tape stops and reverses (the glitches that draw no random numbers) through a state, at
# tempos whose steps fall between samples and blocks that do not divide them.
python3 "$here/ardour_session.py" block "$WORK/pattern.bin" drive=61.5 mode=3 filterCutoff=5000 filterType=1 \
    glitchOn=1 glitchChaos=20 row1=2000000030000000 row3=0004000000020001 || fail "could not write the state"
cases=(
    "120 512 settings"
    "137 441 settings"
    "120 512 pattern"
    "93.7 300 pattern"
    "174 1024 pattern"
)
for case in "${cases[@]}"; do
    read -r bpm block kind <<<"$case"
    if [ "$kind" = settings ]; then
        clap_args=(--set "Drive=72.5" --set "Mode=SOFT CLIP" --set "Filter Cutoff=3000" --set "Filter Resonance=2.5"
            --set "Mix=85" --set "Output=-3")
        render_args=(--set drive=72.5 --set mode=soft_clip --set filterCutoff=3000 --set filterReso=2.5 --set mix=85
            --set output=-3)
    else
        clap_args=(--load-state "$WORK/pattern.bin")
        render_args=(--state "$WORK/pattern.bin")
    fi
    "$clap_host" "$clap" "${clap_args[@]}" --bpm "$bpm" --block "$block" --render "$WORK/in.wav" "$WORK/clap.wav" \
        >"$WORK/clap.log" 2>&1 || fail "$case: nebrisk-clap-host failed: $(cat "$WORK/clap.log")"
    "$render" "$WORK/in.wav" "$WORK/ref.wav" "${render_args[@]}" --bpm "$bpm" --block "$block" >/dev/null 2>&1 ||
        fail "$case: nebrisk-render failed"
    same_audio "$WORK/clap.wav" "$WORK/ref.wav" "$case"
done

# A state saved through CLAP, after settings made through CLAP, holds them and restores outside
# CLAP to the same sound.
"$clap_host" "$clap" --load-state "$WORK/pattern.bin" --set "Drive=33" --set "Filter Type=BANDPASS" \
    --save-state "$WORK/saved.bin" --bpm 128 --render "$WORK/in.wav" "$WORK/clap.wav" >"$WORK/clap.log" 2>&1 ||
    fail "saving through CLAP failed: $(cat "$WORK/clap.log")"
python3 - "$WORK/saved.bin" "$here/../../tools/python" <<'EOF' || fail "the state saved through CLAP lacks its settings"
import sys
sys.path.insert(0, sys.argv[2])
import nebrisk_state
values, rows = nebrisk_state.parse_state(open(sys.argv[1], "rb").read())
values = nebrisk_state.float_values(values)
assert values["drive"] == 33 and values["filterType"] == 2 and values["mode"] == 3, values
assert rows[1] == "2000000030000000" and rows[3] == "0004000000020001", rows
EOF
"$render" "$WORK/in.wav" "$WORK/ref.wav" --state "$WORK/saved.bin" --bpm 128 >/dev/null 2>&1 ||
    fail "nebrisk-render does not restore the state saved through CLAP"
same_audio "$WORK/clap.wav" "$WORK/ref.wav" "state saved through CLAP"

# Hostile streams: each leaves the state as it was (saved before and after, byte for byte) and
# the plug-in renders on as before. An empty stream must be refused outright.
: >"$WORK/empty.bin"
head -c 3000 /dev/urandom >"$WORK/random.bin"
head -c 100 "$WORK/pattern.bin" >"$WORK/truncated.bin"
garbage=(--load-state "$WORK/empty.bin" --load-state "$WORK/random.bin" --load-state "$WORK/truncated.bin"
    --load-state "$WORK/in.wav")
"$clap_host" "$clap" --load-state "$WORK/pattern.bin" --save-state "$WORK/before.bin" "${garbage[@]}" \
    --save-state "$WORK/after.bin" --bpm 137 --block 441 --render "$WORK/in.wav" "$WORK/clap.wav" \
    >"$WORK/clap.log" 2>&1 || fail "the plug-in did not survive hostile state: $(cat "$WORK/clap.log")"
grep -qx "state refused" "$WORK/clap.log" || fail "an empty state stream was taken: $(cat "$WORK/clap.log")"
cmp -s "$WORK/before.bin" "$WORK/after.bin" || fail "a hostile state stream changed the state"
"$render" "$WORK/in.wav" "$WORK/ref.wav" --state "$WORK/pattern.bin" --bpm 137 --block 441 >/dev/null 2>&1 ||
    fail "nebrisk-render failed"
same_audio "$WORK/clap.wav" "$WORK/ref.wav" "after hostile state"
echo "PASS"

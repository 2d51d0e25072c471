#!/usr/bin/env bash
# The .clap in our own CLAP host (nebrisk-clap-host, on our CLAP declarations alone): the module's
# one export, the frozen parameter IDs and flags, text round trips, renders bit-identical to
# nebrisk-render's (tempos, block sizes, no transport, a transport event mid-block, parameter
# events on their sample, in-place buffers, another thread, another rate, mono, one channel given to
# stereo ports), state through hostile streams, a state of the earlier build, unload/reload of the
# module, the editor driven by the host's timers or descriptors, and what a hand on the editor
# changes sent to the host as gestures. In every run the host holds the plug-in's calls of its
# main-thread functions to its main thread and fails on the plug-in's word that the host broke
# CLAP's rules.
set -euo pipefail
clap=$1
clap_host=$2
render=$3
here=$(dirname "$0")
data="$here/../data"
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

host() { # ARGS... (output in $WORK/host.log)
    "$clap_host" "$clap" "$@" >"$WORK/host.log" 2>&1 || fail "nebrisk-clap-host $*: $(cat "$WORK/host.log")"
}

# Two seconds of two tones and noise, 32-bit float, at 48 kHz and at 44.1 kHz.
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$WORK/in.wav" \
    synth 2 sine 220 sine 331 synth 2 whitenoise amod 0.3 gain -6 >/dev/null 2>&1 ||
    fail "sox could not make the test signal"
sox -R -n -r 44100 -c 2 -b 32 -e floating-point "$WORK/in44.wav" \
    synth 1.5 sine 150 sine 440 synth 1.5 whitenoise amod 0.2 gain -6 >/dev/null 2>&1 ||
    fail "sox could not make the 44.1 kHz signal"

# The module exports clap_entry and nothing else.
exports=$(nm -D --defined-only "$clap" | awk '{print $3}')
[ "$exports" = "clap_entry" ] || fail "the module exports more than clap_entry: $exports"

# The parameter IDs of the earlier CLAP build: the unsigned 32-bit juce::String::hashCode() of each
# parameter ID, computed here on its own; flags and value ranges as that build gave them.
host --describe
python3 - "$WORK/host.log" <<'PY' || fail "the host is told other parameters or ports: $(cat "$WORK/host.log")"
import sys
lines = open(sys.argv[1]).read().splitlines()

def juce_hash(text):
    h = 0
    for c in text:
        h = (31 * h + ord(c)) & 0xffffffff
    return h

expected = [  # name, parameter ID, min, max, flags
    ("Drive", "drive", "0", "1", " automatable"),
    ("Mix", "mix", "0", "1", " automatable"),
    ("Output", "output", "0", "1", " automatable"),
    ("Mode", "mode", "0", "3", " stepped enum automatable"),
    ("Filter Cutoff", "filterCutoff", "0", "1", " automatable"),
    ("Filter Resonance", "filterReso", "0", "1", " automatable"),
    ("Filter Type", "filterType", "0", "2", " stepped enum automatable"),
    ("Glitch On", "glitchOn", "0", "1", " stepped automatable"),
    ("Glitch Chaos", "glitchChaos", "0", "1", " automatable"),
]
params = [l for l in lines if l.startswith("param ")]
assert len(params) == 9, params
for line, (name, pid, lo, hi, flags) in zip(params, expected):
    fields = [f.strip() for f in line[len("param "):].split("|")]
    assert fields[0] == str(juce_hash(pid)), (line, juce_hash(pid))
    assert fields[1] == name and fields[2] == lo and fields[3] == hi, line
    assert " " + fields[5] == flags, line
for want in ["id example.nebrisk.tessit", "name Nebrisk Tessit", "features audio-effect distortion stereo mono",
             "input 32768 2 stereo pair 1 Input", "output 1 2 stereo pair 32768 Output",
             "extension clap.latency yes", "extension clap.tail yes"]:
    assert want in lines, want
PY

# Texts: each parameter's own text reads back to the same value; garbage is refused.
host --check-texts

# Renders against nebrisk-render: settings through CLAP's parameter events, and a pattern of
# tape stops and reverses (the glitches that draw no random numbers) through a state.
python3 "$here/ardour_session.py" block "$WORK/pattern.bin" drive=61.5 mode=3 filterCutoff=5000 filterType=1 \
    glitchOn=1 glitchChaos=20 row1=2000000030000000 row3=0004000000020001 || fail "could not write the state"
settings_clap=(--set "Drive=72.5" --set "Mode=SOFT CLIP" --set "Filter Cutoff=3000 Hz" --set "Filter Resonance=2.5"
    --set "Mix=85 %" --set "Output=-3 dB")
settings_ref=(--set drive=72.5 --set mode=soft_clip --set filterCutoff=3000 --set filterReso=2.5 --set mix=85
    --set output=-3)
cases=( # bpm block kind host-options...
    "120 512 settings"
    "137 441 settings"
    "120 512 pattern"
    "93.7 300 pattern"
    "174 1024 pattern"
    "137 441 pattern --mid-block-transport"
    "137 441 pattern --events-every 100"
    "128 256 pattern --in-place"
    "128 333 pattern --second-thread"
    "120 512 settings --reset-first"
    "none 512 pattern --no-transport"
    "none 700 settings --no-transport"
)
for case in "${cases[@]}"; do
    read -r bpm block kind extra <<<"$case"
    if [ "$kind" = settings ]; then
        clap_args=("${settings_clap[@]}")
        render_args=("${settings_ref[@]}")
    else
        clap_args=(--load-state "$WORK/pattern.bin")
        render_args=(--state "$WORK/pattern.bin")
    fi
    tempo_clap=(--bpm "${bpm/none/120}")
    tempo_ref=(--bpm "$bpm")
    [ "$bpm" = none ] && tempo_ref=()
    # shellcheck disable=SC2086
    host "${clap_args[@]}" "${tempo_clap[@]}" --block "$block" $extra --render "$WORK/in.wav" "$WORK/clap.wav"
    "$render" "$WORK/in.wav" "$WORK/ref.wav" "${render_args[@]}" "${tempo_ref[@]}" --block "$block" >/dev/null 2>&1 ||
        fail "$case: nebrisk-render failed"
    same_audio "$WORK/clap.wav" "$WORK/ref.wav" "$case"
done

# Parameter events land on their sample: against a reference changed at that sample, and not
# against one changed a sample later.
host --load-state "$WORK/pattern.bin" --bpm 137 --block 512 --set-at 30000 "Drive=90" \
    --set-at 45111 "Mode=HARD CLIP" --set-at 60000 "Glitch On=Off" --render "$WORK/in.wav" "$WORK/clap.wav"
"$render" "$WORK/in.wav" "$WORK/ref.wav" --state "$WORK/pattern.bin" --bpm 137 --block 512 \
    --set-at 30000:drive=90 --set-at 45111:mode=0 --set-at 60000:glitchOn=0 >/dev/null 2>&1 || fail "nebrisk-render --set-at failed"
same_audio "$WORK/clap.wav" "$WORK/ref.wav" "parameter events at their samples"
"$render" "$WORK/in.wav" "$WORK/late.wav" --state "$WORK/pattern.bin" --bpm 137 --block 512 \
    --set-at 30000:drive=90 --set-at 45112:mode=0 --set-at 60000:glitchOn=0 >/dev/null 2>&1 || fail "nebrisk-render --set-at failed"
if python3 "$here/compare_offset.py" "$WORK/clap.wav" "$WORK/late.wav" 0 >/dev/null 2>&1; then
    fail "a change one sample later sounds the same: the check cannot see where an event lands"
fi

# Mono: the mono port configuration (selected while deactivated, refused while active, the ports
# then reporting one "mono" channel) plays as the processor does on a mono bus in nebrisk-render.
# Stereo ports given one channel each way: the one input feeds both sides and the left output is
# written, as the left of a stereo render of that input on both sides; nothing past the given
# channel is touched (the host checks).
sox -R "$WORK/in.wav" -b 32 -e floating-point "$WORK/mono.wav" remix 1 >/dev/null 2>&1 || fail "sox could not make the mono signal"
sox -R "$WORK/mono.wav" -b 32 -e floating-point "$WORK/dual.wav" remix 1 1 >/dev/null 2>&1 || fail "sox could not make the L=R signal"
same_channel() { # A CH B CH WHAT
    python3 "$here/same_channel.py" "$1" "$2" "$3" "$4" >"$WORK/compare.log" 2>&1 ||
        fail "$5: the CLAP render differs from nebrisk-render's ($(tail -n 1 "$WORK/compare.log"))"
}
host "${settings_clap[@]}" --block 441 --mono --render "$WORK/mono.wav" "$WORK/clap.wav"
"$render" "$WORK/mono.wav" "$WORK/ref.wav" "${settings_ref[@]}" --block 441 >/dev/null 2>&1 || fail "nebrisk-render failed in mono"
same_channel "$WORK/clap.wav" 0 "$WORK/ref.wav" 0 "mono"
host --load-state "$WORK/pattern.bin" --bpm 120 --mono --in-place --render "$WORK/mono.wav" "$WORK/clap.wav"
"$render" "$WORK/mono.wav" "$WORK/ref.wav" --state "$WORK/pattern.bin" --bpm 120 >/dev/null 2>&1 || fail "nebrisk-render failed in mono"
same_channel "$WORK/clap.wav" 0 "$WORK/ref.wav" 0 "mono with a pattern, in place"
host "${settings_clap[@]}" --block 300 --fewer-channels --render "$WORK/mono.wav" "$WORK/clap.wav"
"$render" "$WORK/dual.wav" "$WORK/ref.wav" "${settings_ref[@]}" --block 300 >/dev/null 2>&1 || fail "nebrisk-render failed"
same_channel "$WORK/clap.wav" 0 "$WORK/ref.wav" 0 "one channel given to stereo ports"

# Re-activation at another rate, in one session.
host --bpm 120 --render "$WORK/in.wav" "$WORK/first.wav" --render "$WORK/in44.wav" "$WORK/clap.wav"
"$render" "$WORK/in44.wav" "$WORK/ref.wav" --bpm 120 >/dev/null 2>&1 || fail "nebrisk-render failed at 44.1 kHz"
same_audio "$WORK/clap.wav" "$WORK/ref.wav" "re-activated at 44.1 kHz"

# State: saved and loaded one byte per call, the same bytes either way, and it plays the same.
host --load-state "$WORK/pattern.bin" --save-state "$WORK/saved.bin" --stream-chunk 1 --save-state "$WORK/saved1.bin"
cmp -s "$WORK/saved.bin" "$WORK/saved1.bin" || fail "a state written one byte per call differs"
host --stream-chunk 1 --load-state "$WORK/saved1.bin" --bpm 120 --render "$WORK/in.wav" "$WORK/clap.wav"
grep -qx "state taken" "$WORK/host.log" || fail "a state read one byte per call was refused: $(cat "$WORK/host.log")"
"$render" "$WORK/in.wav" "$WORK/ref.wav" --state "$WORK/pattern.bin" --bpm 120 >/dev/null 2>&1 || fail "nebrisk-render failed"
same_audio "$WORK/clap.wav" "$WORK/ref.wav" "state read one byte per call"

# A write that fails is reported as failed.
host --stream-fail-after 100 --save-state "$WORK/unused.bin"
grep -qx "failing save refused" "$WORK/host.log" || fail "a failing state write was reported as saved"

# A count the host cannot read is a usage error, not a crash.
for bad in .5 e5 -3 99999999999999999999; do
    rc=0
    "$clap_host" "$clap" --stream-fail-after "$bad" --describe >"$WORK/host.log" 2>&1 || rc=$?
    [ "$rc" -eq 2 ] || fail "--stream-fail-after $bad exited with $rc, not 2: $(tail -n 3 "$WORK/host.log")"
done

# Hostile streams: each refused, the state unchanged byte for byte.
: >"$WORK/empty.bin"
head -c 3000 /dev/urandom >"$WORK/random.bin"
head -c 100 "$WORK/pattern.bin" >"$WORK/truncated.bin"
host --load-state "$WORK/pattern.bin" --save-state "$WORK/before.bin" \
    --load-state "$WORK/empty.bin" --load-state "$WORK/random.bin" --load-state "$WORK/truncated.bin" \
    --load-state "$WORK/in.wav" --endless-state --stream-fail-after 50 --load-state "$WORK/pattern.bin" \
    --stream-fail-after never --save-state "$WORK/after.bin"
[ "$(grep -c '^state refused$' "$WORK/host.log")" -eq 6 ] ||
    fail "not every hostile stream was refused: $(cat "$WORK/host.log")"
cmp -s "$WORK/before.bin" "$WORK/after.bin" || fail "a refused state stream changed the state"

# A state saved before (the bytes every format's build writes) restores.
host --load-state "$data/fresh_state.bin"
grep -qx "state taken" "$WORK/host.log" || fail "the earlier state was refused: $(cat "$WORK/host.log")"

# Unload and reload of the module: the new instance starts fresh and plays as a fresh one.
host --load-state "$WORK/pattern.bin" --reload --reload --bpm 120 --render "$WORK/in.wav" "$WORK/clap.wav"
"$render" "$WORK/in.wav" "$WORK/ref.wav" --bpm 120 >/dev/null 2>&1 || fail "nebrisk-render failed"
same_audio "$WORK/clap.wav" "$WORK/ref.wav" "after unload and reload"
# The editor in a window of the host's own (under Xvfb in `make test`), its loop run from the
# host's main thread by the host's timers, by the host polling the descriptors the plug-in
# registers, or both: 820 x 700 times the host's scale, painted, opened and destroyed in several
# orders, nothing left registered; a host with neither sees the editor offered, but its
# creation refused. A fresh HOME keeps the user's editor scale setting out of it.
if [ -n "${DISPLAY:-}" ]; then
    mkdir -p "$WORK/home"
    HOME="$WORK/home" host --editor 1 --editor 1.5 --drivers timers --editor 1 --drivers fds --editor 1 \
        --drivers none --editor 1
    for want in "editor 820x700 then 820x700" "editor 1230x1050 then 1230x1050" \
        "editor offered, not created without timers or fds"; do
        grep -qxF "$want" "$WORK/host.log" || fail "the editor is not '$want': $(cat "$WORK/host.log")"
    done
    drivers=$(grep '^editor driven by ' "$WORK/host.log" | cut -d' ' -f4 | tr '\n' ' ')
    [ "$drivers" = "timers+fds timers+fds timers fds " ] ||
        fail "the editor's loop was not run by what each host offered ($drivers): $(cat "$WORK/host.log")"
    [ "$(grep -c '^editor registered left 0$' "$WORK/host.log")" -eq 4 ] ||
        fail "timers or descriptors left after destroy: $(cat "$WORK/host.log")"
    while read -r _ _ colours; do
        [ "$colours" -ge 50 ] || fail "the editor's picture is nearly blank ($colours colours)"
    done < <(grep '^editor colours ' "$WORK/host.log")
    # A hand on the editor (XTest), its loop driven by descriptors alone: RESET sends a gesture
    # with its value for each of its eight parameters, a drag on the Drive knob one gesture with
    # the values along the way, each ending at the value the plug-in then reports.
    HOME="$WORK/home" host --drivers fds --editor-gestures
    grep -q '^gestures from RESET: 8 parameters begun, valued and ended' "$WORK/host.log" ||
        fail "RESET's changes did not reach the host as gestures: $(cat "$WORK/host.log")"
    grep -Eq '^gestures from Drive: 1 parameters begun, valued and ended \(([3-9]|[1-9][0-9]+) values: Drive\)' \
        "$WORK/host.log" || fail "the Drive knob's drag did not reach the host as a gesture: $(cat "$WORK/host.log")"
else
    fail "no X display for the editor (run under xvfb-run, as make test does)"
fi
echo "PASS"

#!/usr/bin/env bash
# Debian's jalv hosts the built LV2 against a JACK dummy server; our small JACK client plays a
# test signal into it and records its output, which must equal nebrisk-render's output for the
# same settings (glitch off), apart from the start offset the JACK graph adds. On a busy machine
# JACK may report xruns: a late cycle's output misses the recording. The recording is compared
# everywhere but around the xruns; if that fails while there were xruns, it is made once more, on
# a fresh JACK server with 2048-frame cycles (four times the slack) and a fresh jalv (the first
# one's filters still hold the last recording's faint tail). The output says which it judged.
source "$(dirname "$0")/lib.sh"
bundle_parent=$1
render=$2
jack_loop=$3
uri="https://nebrisk.example/plugins/tessit"
here=$(dirname "$0")

# Three seconds of two tones and noise, as 32-bit float at 48 kHz.
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$WORK/in.wav" \
    synth 3 sine 220 sine 331 synth 3 whitenoise amod 0.3 gain -6 >"$WORK/sox.log" 2>&1 \
    || fail "sox could not make the test signal"
sox "$WORK/in.wav" -t f32 "$WORK/in.f32" || fail "sox could not convert the test signal"

# Settings away from the defaults, through a saved state that both hosts load.
python3 "$here/ardour_session.py" block "$WORK/state.bin" \
    drive=72.5 mode=1 filterCutoff=3000 filterReso=2.5 filterType=0 mix=85 output=-3 glitchOn=0 \
    || fail "could not write the state"
python3 "$here/ardour_session.py" lv2-state "$WORK/jalv-state" "$uri" "$WORK/state.bin" || fail "could not write the state"

"$render" "$WORK/in.wav" "$WORK/render.wav" --state "$WORK/state.bin" >"$WORK/render.log" 2>&1 \
    || fail "nebrisk-render failed"

record() {
    start_jack "$1"
    export LV2_PATH="$bundle_parent"
    start_jalv "$uri" "$WORK/jalv-state"
    "$jack_loop" "$WORK/in.f32" "$WORK/recorded.f32" nebrisk-jalv audio_in_1 audio_in_2 audio_out_1 audio_out_2 48000 \
        >"$WORK/loop.log" 2>&1 || fail "the JACK client could not play and record"
    xruns=$(wc -l <"$WORK/recorded.f32.xruns")
    echo "recorded at $1-frame cycles; JACK reported $xruns xruns"
}

compare() {
    python3 "$here/compare_offset.py" "$WORK/recorded.f32" "$WORK/render.wav" 24000 "$WORK/recorded.f32.xruns"
}

# Ends jalv and the JACK server of the first recording.
stop_jack_and_jalv() {
    local pid
    exec 3>&-
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${PIDS[@]}"; do
        wait_for 20 process_gone "$pid" || kill -9 "$pid" 2>/dev/null || true
    done
    PIDS=()
    rm -f "$WORK/jalv.in"
}

record 512
if ! compare; then
    [ "$xruns" -gt 0 ] || fail "jalv's output differs from nebrisk-render's"
    echo "recording again once, on a fresh JACK server and jalv"
    stop_jack_and_jalv
    record 2048
    compare || fail "jalv's output differs from nebrisk-render's"
fi
echo "PASS"

#!/usr/bin/env bash
# Debian's jalv hosts the built LV2 against a JACK dummy server; our small JACK client plays a
# test signal into it and records its output, which must equal nebrisk-render's output for the
# same settings (glitch off), apart from the start offset the JACK graph adds: once with the
# settings in a saved state (jalv -l), once on the control ports alone (jalv -c SYMBOL=VALUE, as
# nebrisk-render --set). On a busy machine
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

controls=(drive=80 mode=3 filterCutoff=5000 filterType=1 mix=70 output=-2 filterReso=1.5)
sets=() && for c in "${controls[@]}"; do sets+=(--set "$c"); done
"$render" "$WORK/in.wav" "$WORK/render-set.wav" "${sets[@]}" >"$WORK/render-set.log" 2>&1 \
    || fail "nebrisk-render --set failed"
args=() && for c in "${controls[@]}"; do args+=(-c "$c"); done

# record CYCLE NAME JALV_ARGS...: jalv with those arguments on a JACK server of CYCLE-frame
# cycles, recorded into NAME.f32.
record() {
    local cycle=$1 name=$2
    shift 2
    start_jack "$cycle"
    export LV2_PATH="$bundle_parent"
    mkfifo "$WORK/jalv.in"
    jalv -n nebrisk-jalv "$@" "$uri" <"$WORK/jalv.in" >"$WORK/jalv-$name.log" 2>&1 &
    PIDS+=($!)
    exec 3>"$WORK/jalv.in"
    wait_for 20 bash -c "jack_lsp | grep -q '^nebrisk-jalv:audio_out_2'" || fail "jalv did not register the plug-in's ports"
    "$jack_loop" "$WORK/in.f32" "$WORK/$name.f32" nebrisk-jalv audio_in_1 audio_in_2 audio_out_1 audio_out_2 48000 \
        >"$WORK/loop-$name.log" 2>&1 || fail "the JACK client could not play and record"
    xruns=$(wc -l <"$WORK/$name.f32.xruns")
    echo "$name: recorded at $cycle-frame cycles; JACK reported $xruns xruns"
}

compare() {
    python3 "$here/compare_offset.py" "$WORK/$1.f32" "$2" 24000 "$WORK/$1.f32.xruns"
}

# Ends jalv and the JACK server of a recording.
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

# judge NAME REFERENCE JALV_ARGS...: records jalv and compares with nebrisk-render's REFERENCE.
judge() {
    local name=$1 reference=$2
    shift 2
    record 512 "$name" "$@"
    if ! compare "$name" "$reference"; then
        [ "$xruns" -gt 0 ] || fail "jalv $* differs from nebrisk-render's output"
        echo "recording again once, on a fresh JACK server and jalv"
        stop_jack_and_jalv
        record 2048 "$name" "$@"
        compare "$name" "$reference" || fail "jalv $* differs from nebrisk-render's output"
    fi
    stop_jack_and_jalv
}

judge state "$WORK/render.wav" -l "$WORK/jalv-state"
judge controls "$WORK/render-set.wav" "${args[@]}"
echo "PASS"

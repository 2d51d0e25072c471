#!/usr/bin/env bash
# Debian's jalv hosts the built LV2 against a JACK dummy server; our small JACK client plays a
# test signal into it and records its output, which must equal nebrisk-render's output for the
# same settings (glitch off), apart from the start offset the JACK graph adds: once with the
# settings in a saved state (jalv -l), once on the control ports alone (jalv -c SYMBOL=VALUE,
# as nebrisk-render --set).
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

start_jack
export LV2_PATH="$bundle_parent"
start_jalv "$uri" "$WORK/jalv-state"

"$jack_loop" "$WORK/in.f32" "$WORK/recorded.f32" nebrisk-jalv audio_in_1 audio_in_2 audio_out_1 audio_out_2 48000 \
    >"$WORK/loop.log" 2>&1 || fail "the JACK client could not play and record"

python3 "$here/compare_offset.py" "$WORK/recorded.f32" "$WORK/render.wav" 24000 || fail "jalv's output differs from nebrisk-render's"

controls=(drive=80 mode=3 filterCutoff=5000 filterType=1 mix=70 output=-2 filterReso=1.5)
sets=() && for c in "${controls[@]}"; do sets+=(--set "$c"); done
"$render" "$WORK/in.wav" "$WORK/render-set.wav" "${sets[@]}" >"$WORK/render-set.log" 2>&1 \
    || fail "nebrisk-render --set failed"
args=() && for c in "${controls[@]}"; do args+=(-c "$c"); done
mkfifo "$WORK/jalv-c.in"
jalv -n nebrisk-jalv-c "${args[@]}" "$uri" <"$WORK/jalv-c.in" >"$WORK/jalv-c.log" 2>&1 &
PIDS+=($!)
exec 4>"$WORK/jalv-c.in"
wait_for 20 bash -c "jack_lsp | grep -q '^nebrisk-jalv-c:audio_out_2'" || fail "jalv -c did not register the plug-in's ports"
"$jack_loop" "$WORK/in.f32" "$WORK/recorded-c.f32" nebrisk-jalv-c audio_in_1 audio_in_2 audio_out_1 audio_out_2 48000 \
    >"$WORK/loop-c.log" 2>&1 || fail "the JACK client could not play and record jalv -c"
python3 "$here/compare_offset.py" "$WORK/recorded-c.f32" "$WORK/render-set.wav" 24000 \
    || fail "jalv ${args[*]} differs from nebrisk-render ${sets[*]}"
echo "PASS"

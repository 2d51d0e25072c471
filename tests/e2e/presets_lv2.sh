#!/usr/bin/env bash
# The factory preset bundle as LV2 hosts see it: lilv lists every preset for our URI, and jalv,
# loading a preset's file from the bundle, plays what nebrisk-render --preset renders, bit for bit.
# The audio is compared for the presets with the glitches off: with them on, the audio depends
# on where in the bar jalv starts and on the instance's random draws, which nothing can set.
source "$(dirname "$0")/lib.sh"
# lilv takes only absolute folders in LV2_PATH.
plugin_parent=$(realpath "$1")
presets_bundle=$(realpath "$2")
state_dir=$(realpath "$3")
render=$(realpath "$4")
jack_loop=$(realpath "$5")
uri="https://nebrisk.example/plugins/tessit"
here=$(dirname "$0")
export LV2_PATH="$plugin_parent:$(dirname "$presets_bundle")"
export NEBRISK_PRESET_PATH="$state_dir"

[ -s "$state_dir/index.tsv" ] || fail "no preset index at $state_dir/index.tsv"
cut -f2 "$state_dir/index.tsv" | sort >"$WORK/expected.txt"

# The names lilv lists under "Presets:" (the plug-in's bundle lists none of its own).
lv2info "$uri" >"$WORK/lv2info.log" 2>&1 || fail "lv2info cannot read the plug-in"
awk '/^\tPresets:/ { on = 1; next } on && /^$/ { exit } on { sub(/^[ \t]+/, ""); print }' \
    "$WORK/lv2info.log" | sort >"$WORK/listed.txt"
diff -u "$WORK/expected.txt" "$WORK/listed.txt" >"$WORK/names.log" || fail "lv2info does not list exactly the presets"
echo "lv2info lists all $(wc -l <"$WORK/expected.txt") presets for $uri"

# Both hosts get the same float samples: the loop is written as integer PCM, and the renderer's
# and sox's integer-to-float conversions differ in the last bit.
python3 "$here/../../tools/docs/drum_loop.py" "$WORK/loop.wav" 1 || fail "could not write the test loop"
sox "$WORK/loop.wav" -e floating-point -b 32 "$WORK/in.wav" 2>/dev/null || fail "sox could not convert the test loop"
sox "$WORK/in.wav" -t f32 "$WORK/in.f32" || fail "sox could not convert the test loop"

# jalv reads commands from its input: a FIFO held open on descriptor 3 while it runs, closed
# before jalv is stopped (also on a failure), or jalv would wait on it and never exit.
trap 'exec 3>&- 2>/dev/null; cleanup' EXIT

stop_jalv() {
    exec 3>&-
    kill "$1" 2>/dev/null || true
    wait_for 10 process_gone "$1" || kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

xruns() { grep -c "XRun" "$WORK/jackd.log" || true; }

# A long period, so that a busy machine rarely makes a client miss its cycle; the glitch-off
# audio does not depend on the block size.
start_jack 2048
compared=0
while IFS=$'\t' read -r slug name _; do
    grep -q 'id="glitchOn" value="0.0"' "$state_dir/$slug.state" || continue

    "$render" "$WORK/in.wav" "$WORK/$slug.wav" --preset "$slug" >"$WORK/render.log" 2>&1 \
        || fail "nebrisk-render --preset $slug failed"

    client="jalv-$slug"
    mkfifo "$WORK/$slug.in"
    jalv -n "$client" -l "$presets_bundle/$slug.ttl" "$uri" <"$WORK/$slug.in" >"$WORK/jalv.log" 2>&1 &
    jalv_pid=$!
    PIDS+=("$jalv_pid")
    exec 3>"$WORK/$slug.in"
    wait_for 20 bash -c "jack_lsp | grep -q '^$client:audio_out_2'" || fail "jalv did not start with $name"
    grep -qi "fail\|error" "$WORK/jalv.log" && fail "jalv reported a problem loading $name"

    # A missed cycle (an xrun) drops audio from the recording: such a take is played again.
    for take in 1 2 3; do
        before=$(xruns)
        "$jack_loop" "$WORK/in.f32" "$WORK/recorded.f32" "$client" audio_in_1 audio_in_2 audio_out_1 audio_out_2 \
            48000 >"$WORK/loop.log" 2>&1 || fail "the JACK client could not play and record"
        python3 "$here/compare_offset.py" "$WORK/recorded.f32" "$WORK/$slug.wav" 24000 >"$WORK/compare.log" 2>&1 \
            && break
        [ "$(xruns)" -gt "$before" ] || break
        echo "$name: take $take lost audio to an xrun; playing it again"
    done
    grep -q "^FAIL" "$WORK/compare.log" \
        && fail "jalv with $name differs from nebrisk-render --preset $slug: $(cat "$WORK/compare.log")"
    echo "$name: jalv matches nebrisk-render ($(cat "$WORK/compare.log"))"

    stop_jalv "$jalv_pid"
    compared=$((compared + 1))
done <"$state_dir/index.tsv"

[ "$compared" -ge 2 ] || fail "only $compared presets with the glitches off to compare"
echo "PASS"

#!/usr/bin/env bash
# Debian's Ardour 7 hosts both bundles headless: the Dummy backend at 48 kHz with 1024-frame
# cycles, sessions built by ardour7-lua and rendered by ardour7-export. For the LV2 and the VST3:
#   - Ardour finds and instantiates the plug-in;
#   - a setting exports bit-identical to nebrisk-render's output;
#   - a CRUSH block on every even step lands on Ardour's sixteenth-note grid at 120 and 90 BPM:
#     each change within one frame of its boundary, though the boundaries fall inside cycles;
#   - after reopening, the parameters and the pattern are still the plug-in's state, and Ardour's
#     own controls show the values the plug-in runs (the VST3's; the LV2's state is written into
#     the session without port values, as JUCE's client's sessions hold it, so its controls are
#     printed for the record only);
#   - Ardour lists the factory presets, loads ten in a row through the call its preset menu makes
#     (each must return: Ardour 7.3 used to freeze on a VST3's), and the last one's export is
#     bit-identical to nebrisk-render --preset's; both formats' controls show the preset's values;
#   - Ardour's descriptions of the LV2's control ports carry their units, choices, toggle and scale;
#   - after the preset's session is saved and reopened, both formats' controls read its values;
#   - Drive automated on Ardour's control in steps plays as nebrisk-render --set-at plays the same
#     steps, in both formats, but within some 1300 frames of each step.
# ardour_e2e.sh LV2_BUNDLE_PARENT VST3_BUNDLE NEBRISK_RENDER LV2_PRESETS_BUNDLE VST3_PRESETS_DIR PRESETS_STATE_DIR
source "$(dirname "$0")/lib.sh"
lv2_parent=$1
vst3_bundle=$2
render=$3
lv2_presets=$(realpath "$4")
vst3_presets=$(realpath "$5")
state_dir=$(realpath "$6")
here=$(cd "$(dirname "$0")" && pwd)
session_tool="$here/ardour_session.py"
judge="$here/ardour_grid.py"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
offset=24000    # the region starts half a second into the session
length=192000   # four seconds of signal

# Ten presets in a row; the last has its glitches off, so its audio is defined to the bit.
presets=("Radio Band" "Foldback Fuzz" "Hard Clip Crunch" "Bitcrush Lo-Fi" "Chaos Engine" "Buzz Gate"
    "Clean Glitch" "Stutter Gate" "Tape-Stop Drops" "Warm Saturation")
last_slug=warm-saturation
cut -f2 "$state_dir/index.tsv" | sort >"$WORK/factory.txt"

for tool in ardour7-lua ardour7-export "$scanner" sox python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian package ardour; scripts/install-deps.sh test)"
done

# Runs one of our Lua scripts in ardour7-lua, with a time limit.
run_lua() {
    local log=$1
    shift
    timeout 120 ardour7-lua "$@" >"$log" 2>&1 || fail "ardour7-lua $(basename "$1") failed (see $(basename "$log"))"
}

# ardour7-export hangs now and then and sometimes aborts on exit after writing the file, with
# or without a plug-in; rarely it renders the whole session a few frames early. Each export gets
# a time limit and two more tries, and the file is judged rather than the exit status.
export_snapshot() {
    local dir=$1 snapshot=$2 out=$3 try
    for try in 1 2 3; do
        rm -f "$out"
        timeout 40 ardour7-export -b float -o "$out" "$dir" "$snapshot" >"$WORK/export-$snapshot.log" 2>&1 || true
        if [ -s "$out" ] && python3 "$judge" aligned "$out" "$offset" "$length" >>"$WORK/export-$snapshot.log" 2>&1; then
            return 0
        fi
        echo "export of $snapshot, try $try: no usable file" >>"$WORK/exports.log"
    done
    fail "ardour7-export could not export $snapshot of $(basename "$dir")"
}

started=$(date +%s)

# The test signal (two tones and noise) and the settings: one block with the glitch stage off,
# the same with it on and a CRUSH block on every even step.
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$WORK/in.wav" \
    synth 4 sine 220 sine 331 synth 4 whitenoise amod 0.3 gain -6 >"$WORK/sox.log" 2>&1 \
    || fail "sox could not make the test signal"
settings=(drive=33 mix=40 output=-3 mode=1 filterCutoff=5000 filterReso=2.5 filterType=0 glitchChaos=30
    row2=1010101010101010)
python3 "$session_tool" block "$WORK/off.bin" "${settings[@]}" glitchOn=0 || fail "could not write the state"
# Drive's automation, steps at session samples (plain units): 75 from the start, 25 from a
# cycle's start, 50 from inside a cycle (values whose 0-to-1 form is exact in a float, so that
# the normalised VST3 controls and the render reach the same value). The first differs from the
# session's stored Drive (the default, 50): the state injected above does not write the session's
# port values, and a port that holds at the restore what it held before counts as unmoved. The
# reference renders the region's signal after as much silence as the session has before it.
drive_points=(0:75 72704:25 120341:50)
sox "$WORK/in.wav" "$WORK/in-session.wav" pad "${offset}s" 0 2>>"$WORK/sox.log" || fail "sox could not pad the test signal"
"$render" "$WORK/in-session.wav" "$WORK/render-automated.wav" --state "$WORK/off.bin" --set drive=75 \
    --set-at 72704:drive=25 --set-at 120341:drive=50 >"$WORK/render-automated.log" 2>&1 \
    || fail "nebrisk-render --set-at failed"

python3 "$session_tool" block "$WORK/on.bin" "${settings[@]}" glitchOn=1 || fail "could not write the state"
"$render" "$WORK/in.wav" "$WORK/render.wav" --state "$WORK/off.bin" >"$WORK/render.log" 2>&1 \
    || fail "nebrisk-render failed"
NEBRISK_PRESET_PATH="$state_dir" "$render" "$WORK/in.wav" "$WORK/render-preset.wav" --preset "$last_slug" \
    >"$WORK/render-preset.log" 2>&1 || fail "nebrisk-render --preset $last_slug failed"

# Ardour's headless tools only read the VST3 scan cache, which its own scanner writes; a cache
# no newer than the module (to the second) counts as stale.
mkdir -p "$HOME/.vst3"
cp -r "$vst3_bundle" "$HOME/.vst3/"
find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" "$HOME/.vst3/$(basename "$vst3_bundle")" \
    >"$WORK/scan.log" 2>&1 || fail "Ardour's VST3 scanner failed"
grep -q "Found Plugin: Nebrisk Tessit" "$WORK/scan.log" || fail "Ardour's VST3 scanner did not find the plug-in"
# Ours first, then the factory presets; the system's LV2 folder holds the class hierarchy Ardour
# files plug-ins under. The .vstpreset files go where Ardour looks for a VST3's presets.
export LV2_PATH="$lv2_parent:$(dirname "$lv2_presets"):/usr/lib/lv2"
mkdir -p "$HOME/.vst3/presets/Nebrisk/Nebrisk Tessit"
cp "$vst3_presets"/*.vstpreset "$HOME/.vst3/presets/Nebrisk/Nebrisk Tessit/"


# Ardour 7.3's Lua cannot import audio headless: record a moment from the Dummy backend so that
# Ardour writes the region's source files, then put the test signal into them.
run_lua "$WORK/record.log" "$here/ardour/record_base.lua" "$WORK/base" base
sources="$WORK/base/interchange/base/audiofiles"
left=$(find "$sources" -name '*%L.wav' | head -n 1)
right=$(find "$sources" -name '*%R.wav' | head -n 1)
[ -n "$left" ] && [ -n "$right" ] || fail "Ardour recorded no stereo source files"
sox "$WORK/in.wav" -e floating-point -b 32 "$left" remix 1 && sox "$WORK/in.wav" -e floating-point -b 32 "$right" remix 2 \
    || fail "sox could not write the source files"
rm -rf "$WORK/base/peaks"

status=0
for format in lv2 vst3; do
    dir="$WORK/$format"
    cp -r "$WORK/base" "$dir"
    mv "$dir/base.ardour" "$dir/$format.ardour"
    run_lua "$WORK/build-$format.log" "$here/ardour/build_session.lua" "$dir" "$format" "$format" "$offset" "$length"
    grep -q "^instantiated $format" "$WORK/build-$format.log" || fail "Ardour did not instantiate the $format"
    category=$(sed -n "s/^category $format //p" "$WORK/build-$format.log")
    echo "$format: discovered and instantiated, filed under \"$category\""
    case "$category" in *Distortion*) ;; *) echo "FAIL: Ardour files the $format under \"$category\", not with distortions"; status=1 ;; esac

    python3 "$session_tool" inject "$dir" plain "$format" "$WORK/off.bin" || fail "could not set the $format state"
    python3 "$session_tool" inject "$dir" t120 "$format" "$WORK/on.bin" || fail "could not set the $format state"
    python3 "$session_tool" inject "$dir" t90 "$format" "$WORK/on.bin" || fail "could not set the $format state"

    export_snapshot "$dir" plain "$WORK/$format-plain.wav"
    echo -n "$format: " && python3 "$judge" same "$WORK/$format-plain.wav" "$WORK/render.wav" "$offset" || status=1
    for bpm in 120 90; do
        export_snapshot "$dir" "t$bpm" "$WORK/$format-t$bpm.wav"
        echo -n "$format: " && python3 "$judge" grid "$WORK/$format-t$bpm.wav" "$WORK/render.wav" "$offset" "$bpm" 1 \
            || status=1
    done

    # Drive automated on Ardour's own control. The VST3's controls are normalised (Drive's range
    # is 0 to 100, linear).
    points=()
    for point in "${drive_points[@]}"; do
        value=${point#*:}
        [ "$format" = vst3 ] && value=$(python3 -c "print($value / 100)")
        points+=("${point%%:*}:$value")
    done
    run_lua "$WORK/automate-$format.log" "$here/ardour/automate.lua" "$dir" plain automated Drive "${points[@]}"
    grep -q "^automated Drive ${#points[@]}$" "$WORK/automate-$format.log" || fail "Ardour did not take the $format's automation"
    export_snapshot "$dir" automated "$WORK/$format-automated.wav"

    # Reopen, let the plug-in run, read Ardour's controls and save again.
    run_lua "$WORK/controls-$format.log" "$here/ardour/controls.lua" "$dir" t90 reopened
    python3 "$session_tool" holds "$dir" reopened "$format" "$WORK/on.bin" || status=1
    echo "$format: parameters and pattern survive save and reopen"
    if [ "$format" = vst3 ]; then
        python3 "$session_tool" controls "$WORK/controls-$format.log" "$WORK/on.bin" || status=1
        echo "$format: Ardour's controls show the restored values"
    else
        # The state went into the session without port values, as JUCE's client's sessions hold
        # it: the state plays, and Ardour's controls keep the values the session gives them.
        echo "$format: Ardour's controls (the session's port values; the state above is what plays):"
        grep "^control " "$WORK/controls-$format.log" | sed 's/^/    /'
    fi

    # The presets as a musician picks them. A load that never returns runs into the time limit.
    log="$WORK/presets-$format.log"
    loaded_at=$(date +%s)
    timeout -k 10 90 ardour7-lua "$here/ardour/load_presets.lua" "$dir" plain preset "${presets[@]}" >"$log" 2>&1 \
        || fail "$format: Ardour did not get through ${#presets[@]} preset loads ($(grep -c '^loaded ' "$log") returned; see $(basename "$log"))"
    echo "$format: ${#presets[@]} presets loaded in a row in $(($(date +%s) - loaded_at)) s (session load included)"
    sed -n 's/^listed //p' "$log" | sort >"$WORK/listed-$format.txt"
    if ! diff -u "$WORK/factory.txt" "$WORK/listed-$format.txt" >"$WORK/listed-$format.diff"; then
        echo "FAIL: Ardour does not list exactly the factory presets for the $format:"
        cat "$WORK/listed-$format.diff"
        status=1
    fi
    python3 "$session_tool" holds "$dir" preset "$format" "$state_dir/$last_slug.state" || status=1
    export_snapshot "$dir" preset "$WORK/$format-preset.wav"
    echo -n "$format: preset $last_slug: " && python3 "$judge" same "$WORK/$format-preset.wav" "$WORK/render-preset.wav" "$offset" \
        || status=1
    # Reopened, Ardour's controls read the values that play (the VST3's normalised).
    run_lua "$WORK/preset-reopened-$format.log" "$here/ardour/controls.lua" "$dir" preset preset-reopened
    plain=() && [ "$format" = lv2 ] && plain=(plain)
    python3 "$session_tool" controls "$WORK/preset-reopened-$format.log" "$state_dir/$last_slug.state" "${plain[@]}" \
        || status=1
    echo "$format: after save and reopen, Ardour's controls show the preset's values"
    if [ "$format" = vst3 ]; then
        python3 "$session_tool" controls "$log" "$state_dir/$last_slug.state" || status=1
        echo "$format: Ardour's controls show the preset's values"
    else
        python3 "$session_tool" controls "$log" "$state_dir/$last_slug.state" plain || status=1
        echo "$format: Ardour's controls show the preset's values"
        # Ardour reads a control port's unit (its print format), enumeration, toggle and scale.
        echo "$format: Ardour's descriptions of the controls:"
        grep "^desc " "$log" | sed 's/^/    /'
        for pair in "Drive|format=.*%" "Mix|format=.*%" "Output|format=.*dB" "Filter Cutoff|format=.*Hz" \
            "Glitch Chaos|format=.*%" "Mode|enumeration=true" "Filter Type|enumeration=true" \
            "Glitch On|toggled=true" "Filter Cutoff|logarithmic=true"; do
            name=${pair%|*}
            grep -q "^desc $name lower=.*${pair#*|}" "$log" \
                || { echo "FAIL: Ardour's description of $name lacks ${pair#*|}"; status=1; }
        done
    fi
done

# Both formats play the automation, and play it as the reference does, but around each step:
# there the exports differ from the reference and from each other for up to some 1300 frames
# (the LV2 from the step's sample on, the VST3 from up to 768 frames before it: JUCE's VST3
# wrapper applies a block's parameter changes at the block's start). The LV2 wrapper itself moves
# a port on its sample (Lv2Wrapper.AMovedPortActsFromTheSampleItsBlockStarts).
for pair in "lv2 render" "vst3 render" "lv2 vst3"; do
    set -- $pair
    [ "$2" = render ] && other="$WORK/render-automated.wav" || other="$WORK/$2-automated.wav"
    echo -n "automation, the $1 against the $2: "
    python3 "$judge" near "$WORK/$1-automated.wav" "$other" 2048 72704 120341 || status=1
done
for format in lv2 vst3; do
    cmp -s "$WORK/$format-automated.wav" "$WORK/$format-plain.wav" \
        && { echo "FAIL: the automation did not change the $format's export"; status=1; }
done

[ -f "$WORK/exports.log" ] && cat "$WORK/exports.log"
echo "run time: $(($(date +%s) - started)) s"
[ "$status" -eq 0 ] || fail "Ardour's results differ from the plug-in's defined behaviour"
echo "PASS"

#!/usr/bin/env bash
# Debian's Audacity 3.2 as a new user meets the LV2: the bundles copied into ~/.lv2, a first start
# that registers the plug-in (Audacity checks each new plug-in in a child process, and marks one it
# cannot load as invalid), then a second start driven through Audacity's scripting pipe: the
# effect applied with a factory preset picked by name, exported, and equal to nebrisk-render's
# output for that preset, bit for bit (Audacity drops the reported latency itself).
# Settings given to an LV2 effect by name through the pipe change nothing in Audacity 3.2.4, ours
# or any other (Ardour's ACE Reverb alike): the effect dialog was checked by hand (docs/hosts.md).
# The scripting pipe is only opened once no plug-in check runs: each check is an Audacity process
# of its own that loads the scripting module too, and recreates the pipe's FIFOs under the first
# one's feet.
source "$(dirname "$0")/lib.sh"
bundle_parent=$(realpath "$1")
presets_bundle=$(realpath "$2")
state_dir=$(realpath "$3")
render=$(realpath "$4")
here=$(dirname "$0")
config="$HOME/.config/audacity"

[ -n "${DISPLAY:-}" ] || fail "Audacity needs a display (the suite runs under xvfb-run)"
command -v audacity >/dev/null || fail "Audacity is not installed (scripts/install-deps.sh test installs it)"
module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$module" ] || fail "Audacity's scripting module $module is missing"

mkdir -p "$HOME/.lv2" "$config" "$HOME/audacity-temp"
cp -r "$bundle_parent/NebriskTessit.lv2" "$presets_bundle" "$HOME/.lv2/"

# The scripting module enabled (as Preferences > Modules does), no splash screen, and Audacity's
# unsaved projects kept in this test's folder, so that no earlier run's leftovers start a
# crash-recovery dialog.
cat >"$config/audacity.cfg" <<EOF
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -u -r "$module" +%Y-%m-%dT%H:%M:%S)
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$HOME/audacity-temp
EOF

audacity_pid=
start_audacity() {
    audacity >"$WORK/audacity-$1.log" 2>&1 &
    audacity_pid=$!
    PIDS+=("$audacity_pid")
}

stop_audacity() {
    kill "$audacity_pid" 2>/dev/null || true
    wait_for 20 process_gone "$audacity_pid" || kill -9 "$audacity_pid" 2>/dev/null || true
    wait "$audacity_pid" 2>/dev/null || true
    rm -rf "$HOME/audacity-temp"/*
}

# The registry's section for our plug-in, from its Path= line to the next section.
registry_entry() {
    awk '/^\[/ { on = 0 } /^Path=https:\/\/nebrisk\.example\/plugins\/tessit$/ { on = 1 } on' \
        "$config/pluginregistry.cfg" 2>/dev/null
}
export -f registry_entry
export config

# First start: Audacity finds the new plug-in and checks it.
start_audacity first
wait_for 90 bash -c 'registry_entry | grep -q "^Valid="' || fail "Audacity did not register the plug-in"
wait_for 30 bash -c "! pgrep -P $audacity_pid -x audacity" || fail "Audacity's plug-in checks did not end"
registry_entry >"$WORK/registry.log"
grep -qx "Valid=1" "$WORK/registry.log" || fail "Audacity refused the plug-in as invalid: $(cat "$WORK/registry.log")"
grep -qx "Enabled=1" "$WORK/registry.log" || fail "Audacity left the plug-in disabled: $(cat "$WORK/registry.log")"
grep -qx "EffectType=Process" "$WORK/registry.log" || fail "Audacity does not list the plug-in as an effect"
echo "first start: Audacity registered the plug-in as a valid, enabled effect"
stop_audacity

# Three seconds of two tones and noise, as 32-bit float at 48 kHz.
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$WORK/in.wav" \
    synth 3 sine 220 sine 331 synth 3 whitenoise amod 0.3 gain -6 >"$WORK/sox.log" 2>&1 \
    || fail "sox could not make the test signal"

# A factory preset with the glitches off (with them on, the audio depends on where the bar
# starts and on the instance's random draws).
preset_slug=radio-band
preset_name=$(awk -F '\t' -v s="$preset_slug" '$1 == s { print $2 }' "$state_dir/index.tsv")
[ -n "$preset_name" ] || fail "no preset $preset_slug in $state_dir/index.tsv"
NEBRISK_PRESET_PATH="$state_dir" "$render" "$WORK/in.wav" "$WORK/render-preset.wav" --preset "$preset_slug" \
    >>"$WORK/render.log" 2>&1 || fail "nebrisk-render --preset $preset_slug failed"

# apply NAME SETTINGS: the test signal imported into an empty project, the effect applied to all
# of it with SETTINGS, and the result exported as NAME.wav.
apply() {
    echo "SelectAll:"
    echo "RemoveTracks:"
    echo "Import2: Filename=$WORK/in.wav"
    echo "SelectAll:"
    echo "NebriskTessit: $2"
    echo "Export2: Filename=$WORK/$1.wav NumChannels=2"
}

# Second start: the plug-in is known, so no checks run and the scripting pipe is Audacity's own.
rm -f "/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)"
start_audacity second
wait_for 60 test -p "/tmp/audacity_script_pipe.to.$(id -u)" || fail "Audacity's scripting pipe did not appear"
sleep 1
pgrep -P "$audacity_pid" -x audacity >/dev/null && fail "Audacity checks plug-ins again at its second start"

mapfile -t commands < <(
    # Exports as 32-bit float WAV (WAV with libsndfile's float subtype).
    echo "SetPreference: Name=/FileFormats/ExportFormat_SF1_Type/WAV_10000 Value=65542"
    apply preset "Use_Preset=\"Factory Preset:$preset_name\""
)
# Each reply is waited for while Audacity works (a loaded machine slows the import, the effect
# and the export); a minute with no reply and no work of Audacity's fails.
python3 "$here/audacity_pipe.py" 60 "$audacity_pid" "${commands[@]}" >"$WORK/pipe.log" 2>&1 \
    || fail "Audacity's scripting failed: $(grep FAIL "$WORK/pipe.log")"
stop_audacity

for name in preset; do
    python3 "$here/compare_offset.py" "$WORK/$name.wav" "$WORK/render-$name.wav" 0 >"$WORK/compare-$name.log" 2>&1 \
        || fail "Audacity's $name result differs from nebrisk-render: $(cat "$WORK/compare-$name.log")"
    echo "$name: Audacity's result equals nebrisk-render's ($(cat "$WORK/compare-$name.log"))"
done
echo "PASS"

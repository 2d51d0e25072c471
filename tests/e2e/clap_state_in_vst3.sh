#!/usr/bin/env bash
# A state saved through CLAP is the block every format reads: the processor saves it back byte
# for byte, and the VST3, given it as a .vstpreset through JUCE's VST3 hosting, holds that state
# and plays what nebrisk-render plays from it.
set -euo pipefail
clap=$1
clap_host=$2
presets_tool=$3
host=$4
vst3=$5
render=$6
here=$(dirname "$0")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/nebrisk-clap-vst3.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$WORK/in.wav" \
    synth 2 sine 220 sine 331 synth 2 whitenoise amod 0.3 gain -6 >/dev/null 2>&1 ||
    fail "sox could not make the test signal"

# Settings made through CLAP on top of a loaded state; tape stops and reverses only, so the VST3's
# audio is compared too.
python3 "$here/ardour_session.py" block "$WORK/start.bin" mode=3 filterReso=0.71 glitchOn=1 glitchChaos=20 \
    row1=2000000030000000 row3=0004000000020001 || fail "could not write the state"
"$clap_host" "$clap" --load-state "$WORK/start.bin" --set "Drive=33" --set "Filter Type=BANDPASS" \
    --save-state "$WORK/saved.bin" >"$WORK/clap.log" 2>&1 || fail "saving through CLAP failed: $(cat "$WORK/clap.log")"

# The saved block as a preset file, then as the preset tool's .state and .vstpreset.
mkdir -p "$WORK/xml" "$WORK/vst3" "$WORK/state"
python3 - "$WORK/saved.bin" "$WORK/xml/from-clap.xml" "$here/../../tools/python" <<'EOF' || fail "the saved block does not unpack"
import sys
sys.path.insert(0, sys.argv[3])
import nebrisk_state
xml = nebrisk_state.unpack(open(sys.argv[1], "rb").read())
body = xml[xml.index("<Parameters"):]
open(sys.argv[2], "w").write('<?xml version="1.0" encoding="UTF-8"?>\n'
                             '<TessitPreset name="From Clap" description="Saved through CLAP.">' + body + "</TessitPreset>\n")
EOF
"$presets_tool" --vst3 "$WORK/vst3" --state "$WORK/state" "$WORK/xml" >"$WORK/presets.log" 2>&1 ||
    fail "the preset tool refused the state saved through CLAP: $(cat "$WORK/presets.log")"
cmp -s "$WORK/saved.bin" "$WORK/state/from-clap.state" ||
    fail "the processor does not save the CLAP block back byte for byte"

"$host" presets "$vst3" "$WORK/vst3" "$WORK/state" --render "$render" --input "$WORK/in.wav" >"$WORK/host.log" 2>&1 ||
    fail "the VST3 does not restore the state saved through CLAP: $(cat "$WORK/host.log")"
grep -qx "PASS  From Clap: same state, same audio" "$WORK/host.log" ||
    fail "the VST3's audio was not compared: $(cat "$WORK/host.log")"
echo "PASS"

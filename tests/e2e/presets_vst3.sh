#!/usr/bin/env bash
# Every factory .vstpreset loaded into the built VST3 through JUCE's VST3 hosting: the state it
# then saves equals the preset's, and where no effect draws random numbers its audio for a drum
# loop equals nebrisk-render --preset's, sample for sample.
source "$(dirname "$0")/lib.sh"
host=$1
vst3=$2
vst3_presets=$3
state_dir=$4
render=$5

python3 "$(dirname "$0")/../../tools/docs/drum_loop.py" "$WORK/in.wav" 2 || fail "could not write the test loop"
"$host" presets "$vst3" "$vst3_presets" "$state_dir" --render "$render" --input "$WORK/in.wav" | tee "$WORK/host.log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "nebrisk-host presets exited with $status"
audio=$(grep -c "same state, same audio" "$WORK/host.log" || true)
[ "$audio" -ge 6 ] || fail "only $audio presets had their audio compared"
echo "PASS"

#!/usr/bin/env bash
# jalv hosts the LV2 on a JACK dummy server (512-frame cycles) with a CRUSH block on every even
# step; our JACK client feeds it a constant signal and drives the JACK transport: stopped for
# two seconds, then rolling from one frame and, after a relocate, from another. jalv sends the
# plug-in a time:Position only when the transport changes. While stopped the step clock must run
# on its own; while rolling each step must follow the transport's frame. Cycles around an xrun
# JACK reports (a busy machine) are not judged; the judge says how many it left out.
# jalv_transport.sh LV2_BUNDLE_PARENT NEBRISK_JACK_TRANSPORT
source "$(dirname "$0")/lib.sh"
bundle_parent=$1
transport=$2
uri="https://nebrisk.example/plugins/tessit"
here=$(cd "$(dirname "$0")" && pwd)
step=6000   # a sixteenth note at 48 kHz and 120 BPM, the tempo a host that sends none leaves

python3 "$here/ardour_session.py" block "$WORK/state.bin" drive=0 mode=0 mix=100 output=0 filterType=0 \
    filterCutoff=20000 glitchOn=1 glitchChaos=100 row2=1010101010101010 || fail "could not write the state"
python3 "$here/ardour_session.py" lv2-state "$WORK/jalv-state" "$uri" "$WORK/state.bin" || fail "could not write the state"

start_jack
export LV2_PATH="$bundle_parent"
start_jalv "$uri" "$WORK/jalv-state"

# Rolling from frame 1,002,500 (2,500 into a step), then from 2,000,000 (a step boundary).
"$transport" nebrisk-jalv audio_in_1 audio_in_2 audio_out_1 audio_out_2 96000 1002500 2000000 96000 \
    "$WORK/cycles.txt" >"$WORK/transport.log" 2>&1 || fail "the JACK client could not drive the transport"

python3 "$here/jalv_transport.py" "$WORK/cycles.txt" "$step" "$WORK/cycles.txt.xruns" || fail "jalv's steps do not follow the transport as they should"
echo "PASS"

#!/usr/bin/env bash
# Our private test server must leave other JACK servers' files in /dev/shm alone: on a
# musician's machine they belong to a running JACK or PipeWire set-up.
source "$(dirname "$0")/lib.sh"

decoys=(/dev/shm/jack_sem.0_nebrisk-decoy-$$_system /dev/shm/jack-$$-0 /dev/shm/jack_db-decoy-$$)
cleanup_decoys() { rm -rf "${decoys[@]}"; }
trap 'cleanup_decoys; cleanup' EXIT
touch "${decoys[0]}" "${decoys[1]}"
mkdir -p "${decoys[2]}"

start_jack
jack_lsp >/dev/null || fail "the private server does not answer"

for decoy in "${decoys[@]}"; do
    [ -e "$decoy" ] || fail "starting the test server removed $decoy, which another server may own"
done
echo "PASS"

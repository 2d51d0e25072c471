#!/usr/bin/env bash
# The standalone app restores its state from the settings file on start and saves it on quit:
# a busy state placed under "filterState" comes back after a first run, and a second run
# restores and saves the very same block.
source "$(dirname "$0")/lib.sh"
app=$1
seed=$2 # a state block with every parameter off its default and a full pattern
here=$(cd "$(dirname "$0")" && pwd)
settings="$HOME/.config/Nebrisk Tessit.settings"

start_jack
write_jack_settings

# Put the busy state into the settings file, as the app itself would have saved it.
value=$(python3 "$here/state_block.py" encode "$seed")
sed -i "s|</PROPERTIES>|  <VALUE name=\"filterState\" val=\"$value\"/>\n</PROPERTIES>|" "$settings"

expected=$(cat <<'STATE'
drive 12.3000
filterCutoff 1234.0000
filterReso 3.2100
filterType 1.0000
glitchChaos 87.6000
glitchOn 1.0000
mix 45.6000
mode 2.0000
output -7.8000
row0 0123456789abcdef
row1 g000000000000000
row2 4000000020000000
row3 fedcba9876543210
row4 1111111111111111
STATE
)

run_app() {
    echo "run $1" >>"$WORK/app.log"
    start_app "$app"
    wait_for_app_ports
    sleep 1 # let the window settle, so the click on its close button is not lost under load
    quit_app "$APP_PID"
    grep -q 'name="filterState"' "$settings" || fail "run $1: no filterState saved on quit"
}

run_app 1
first=$(python3 "$here/state_block.py" show "$settings") || fail "run 1: unreadable filterState"
[ "$first" == "$expected" ] || fail "run 1 saved another state:
$first"
first_value=$(grep -o 'name="filterState" val="[^"]*"' "$settings")

run_app 2
second_value=$(grep -o 'name="filterState" val="[^"]*"' "$settings")
[ "$second_value" == "$first_value" ] || fail "run 2 saved another block than run 1:
$(python3 "$here/state_block.py" show "$settings")"

echo "state restored and saved unchanged across two runs"
echo "PASS"

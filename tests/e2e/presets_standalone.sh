#!/usr/bin/env bash
# The standalone app takes a factory preset's .state file as it is: placed in its settings file
# (where the app keeps the block its "Load a saved state..." entry reads from a file), the app
# restores it and, on quit, saves the very same bytes back.
source "$(dirname "$0")/lib.sh"
app=$1
preset_state=$2
here=$(cd "$(dirname "$0")" && pwd)
settings="$HOME/.config/Nebrisk Tessit.settings"

[ -s "$preset_state" ] || fail "no preset state at $preset_state"
start_jack
write_jack_settings
value=$(python3 "$here/state_block.py" encode "$preset_state")
sed -i "s|</PROPERTIES>|  <VALUE name=\"filterState\" val=\"$value\"/>\n</PROPERTIES>|" "$settings"

start_app "$app"
wait_for_app_ports
sleep 1 # let the window settle, so the click on its close button is not lost under load
quit_app "$APP_PID"

saved=$(grep -o 'name="filterState" val="[^"]*"' "$settings" | sed 's/.*val="//; s/"$//')
[ "$saved" == "$value" ] || fail "the app saved another block than the preset's:
$(python3 "$here/state_block.py" show "$settings")"
echo "$(basename "$preset_state"): restored and saved back unchanged"
echo "PASS"

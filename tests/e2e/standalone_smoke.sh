#!/usr/bin/env bash
# The standalone app starts against a JACK dummy server, shows its window and registers its ports,
# then quits cleanly when its window is closed.
source "$(dirname "$0")/lib.sh"
app=$1

start_jack
write_jack_settings

start_app "$app"
wait_for_app_ports
ports=$(jack_lsp | grep -c '^Nebrisk Tessit:' || true)
echo "window found; $ports JACK ports registered"

quit_app "$APP_PID"
grep -q 'filterState' "$HOME/.config/Nebrisk Tessit.settings" || fail "no filterState saved on quit"
echo "PASS"

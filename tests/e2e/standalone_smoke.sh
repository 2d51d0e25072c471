#!/usr/bin/env bash
# The standalone app starts against a JACK dummy server, shows its window and registers its ports,
# then quits cleanly when its window is closed.
source "$(dirname "$0")/lib.sh"
app=$1

start_jack
write_jack_settings

"$app" >"$WORK/app.log" 2>&1 &
app_pid=$!
PIDS+=($app_pid)

wait_for 60 window_of "Nebrisk Tessit" || fail "no window titled 'Nebrisk Tessit'"
wait_for 20 bash -c "jack_lsp | grep -q '^Nebrisk Tessit:'" || fail "the app registered no JACK ports"
ports=$(jack_lsp | grep -c '^Nebrisk Tessit:' || true)
echo "window found; $ports JACK ports registered"

quit_app "$app_pid"
grep -q 'filterState' "$HOME/.config/Nebrisk Tessit.settings" || fail "no filterState saved on quit"
echo "PASS"

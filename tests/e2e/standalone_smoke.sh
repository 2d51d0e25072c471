#!/usr/bin/env bash
# The standalone app starts against a JACK dummy server, shows its window and registers its ports,
# then quits cleanly on an interrupt.
source "$(dirname "$0")/lib.sh"
app=$1

start_jack
write_jack_settings

"$app" >"$WORK/app.log" 2>&1 &
app_pid=$!
PIDS+=($app_pid)

wait_for 30 window_of "Nebrisk Tessit" || fail "no window titled 'Nebrisk Tessit'"
wait_for 20 bash -c "jack_lsp | grep -q '^Nebrisk Tessit:'" || fail "the app registered no JACK ports"
ports=$(jack_lsp | grep -c '^Nebrisk Tessit:' || true)
echo "window found; $ports JACK ports registered"

kill -INT "$app_pid"
wait_for 20 bash -c "! kill -0 $app_pid" || fail "the app did not quit on SIGINT"
wait "$app_pid" && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the app exited with status $status"
grep -q 'filterState' "$HOME/.config/Nebrisk Tessit.settings" || fail "no filterState saved on quit"
echo "PASS"

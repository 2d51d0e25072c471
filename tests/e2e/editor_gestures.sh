#!/usr/bin/env bash
# Drives the standalone app's editor with real X input: a click and a drag on the glitch grid,
# then RESET, then CHAOS, each in its own run of the app. After each run the app is closed, and the
# pattern and parameters are read back from the state it saved.
# Screenshots go to the output folder (the build folder): the editor at rest and after each step.
source "$(dirname "$0")/lib.sh"
app=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
settings="$HOME/.config/Nebrisk Tessit.settings"
mkdir -p "$out"

# Editor geometry, fixed at 820 x 700: the grid at (42, 267), 90 px of labels, a 22 px header,
# cells of 40.375 x 75.8 px.
cell_x() { echo $((42 + 90 + $1 * 646 / 16 + 20)); }
cell_y() { echo $((267 + 22 + $1 * 379 / 5 + 37)); }

open_editor() {
    start_app "$app"
    sleep 2
    local wid
    wid=$(window_of "Nebrisk Tessit")
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    # The editor fills the window's content from the bottom, inside a one-pixel border.
    local border=$(((WIDTH - 820) / 2))
    ex=$((X + border))
    ey=$((Y + HEIGHT - border - 700))
}

# Moves to a point of the editor; the remaining arguments are more xdotool commands.
at() {
    local x=$1 y=$2
    shift 2
    xdotool mousemove $((ex + x)) $((ey + y)) "$@"
}

screenshot() {
    import -window root "$WORK/root.png"
    convert "$WORK/root.png" -crop "820x700+$ex+$ey" +repage "$out/$1.png"
}

state() { python3 "$here/read_state.py" "$settings" || fail "cannot read the saved state"; }
value_of() { awk -v k="$1" '$1 == k { print $2 }' "$WORK/state.txt"; }

expect_eq() {
    [ "$(value_of "$1")" = "$2" ] || fail "$1 is '$(value_of "$1")', expected '$2' ($3)"
}

start_jack
write_jack_settings

# Run 1: a click on CRUSH at step 6, a drag along STUTTER from step 3 to step 7.
open_editor
screenshot editor_at_rest
at "$(cell_x 5)" "$(cell_y 2)" click 1
sleep 0.3
at "$(cell_x 2)" "$(cell_y 0)" mousedown 1
for step in 3 4 5 6; do
    sleep 0.1
    at "$(cell_x $step)" "$(cell_y 0)"
done
sleep 0.1
xdotool mouseup 1
sleep 0.5
screenshot editor_after_grid
quit_app "$APP_PID"
state >"$WORK/state.txt"
cat "$WORK/state.txt"
expect_eq row0 0050000000000000 "the drag along STUTTER"
expect_eq row1 0000000000000000 "untouched"
expect_eq row2 0000010000000000 "the click on CRUSH"
expect_eq row3 0000000000000000 "untouched"
expect_eq row4 0000000000000000 "untouched"
echo "grid gestures: ok"

# Run 2: the pattern comes back from the settings file; RESET clears it and centres the parameters.
open_editor
at 507 243 click 1
sleep 0.5
screenshot editor_after_reset
quit_app "$APP_PID"
state >"$WORK/state.txt"
for r in 0 1 2 3 4; do
    expect_eq "row$r" 0000000000000000 "after RESET"
done
expect_eq drive 50.0 "RESET"
expect_eq mix 50.0 "RESET"
expect_eq output -9.0 "RESET"
expect_eq filterCutoff 2002.0 "RESET"
expect_eq mode 0.0 "RESET"
expect_eq filterType 0.0 "RESET"
echo "RESET: ok"

# Run 3: CHAOS fills the pattern with well-formed blocks and moves the parameters into their intervals.
open_editor
at 426 243 click 1
sleep 0.5
screenshot editor_after_chaos
quit_app "$APP_PID"
state >"$WORK/state.txt"
cat "$WORK/state.txt"
python3 - "$WORK/state.txt" "$here/../../tools/python" <<'PY' || fail "CHAOS left an unexpected state"
import sys
sys.path.insert(0, sys.argv[2])
from nebrisk_state import row_cells
values = dict(line.split() for line in open(sys.argv[1]))
cells = 0
for r in range(5):
    row = row_cells(values["row%d" % r])
    s = 0
    while s < 16:
        n = row[s]
        if n == 0:
            s += 1
            continue
        assert 1 <= n <= 4 and s + n <= 16, "row %d: block of %d at %d" % (r, n, s)
        assert not any(row[s + 1 : s + n]), "row %d: covered cells not 0" % r
        cells += 1
        s += n
assert cells > 0, "CHAOS placed no block"
for pid, lo, hi in (("drive", 10, 90), ("mix", 50, 100), ("output", -12, 3), ("glitchChaos", 20, 90)):
    v = float(values[pid])
    assert lo <= v <= hi, "%s = %s outside %s..%s" % (pid, v, lo, hi)
print("CHAOS: ok,", cells, "blocks")
PY
echo "PASS"

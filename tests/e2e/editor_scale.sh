#!/usr/bin/env bash
# The editor at other scales in the real standalone window, driven with xdotool:
# - bad `--scale` values: a one-line message and exit 2;
# - at 150 % and 200 %: the window holds a 1230 x 1050 / 1640 x 1400 editor, a click and a drag on
#   the grid edit the cells under the pointer (read back from the state the app saves), and the
#   200 % picture shrunk to 820 x 700 is close to the 100 % one;
# - the SCALE:// menu: choosing 150 % resizes the open window, and the next run opens at 150 %.
# Runs its own Xvfb with a screen large enough for the 200 % window.
if [ -z "${NEBRISK_SCALE_SCREEN:-}" ]; then
    NEBRISK_SCALE_SCREEN=1 exec xvfb-run -a -s "-screen 0 2048x1600x24" bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
app=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
settings="$HOME/.config/Nebrisk Tessit.settings"
unset XDG_CONFIG_HOME
scale_file="$HOME/.config/nebrisk-tessit/editor.settings"
mkdir -p "$out"

# Bad values are refused before any window opens.
for value in 0 99 300 big; do
    status=0
    timeout 30 "$app" --scale "$value" >"$WORK/refused.out" 2>"$WORK/refused.err" || status=$?
    [ "$status" -eq 2 ] || fail "--scale $value: exit status $status, expected 2"
    grep -q -- "--scale '$value' is not one of 100, 125, 150, 175, 200" "$WORK/refused.err" ||
        fail "--scale $value: no clear message, stderr was: $(cat "$WORK/refused.err")"
    [ "$(wc -l <"$WORK/refused.err")" -eq 1 ] || fail "--scale $value: more than one line of message"
done
[ ! -e "$scale_file" ] || fail "a refused --scale wrote the scale setting"
echo "bad --scale values: ok"

# Starts the app with its arguments, waits for the window and finds the editor of size $1 x $2
# in it: it fills the window's content from the bottom, inside a border of at most a pixel.
open_editor() {
    local width=$1 height=$2
    shift 2
    "$app" "$@" >>"$WORK/app.log" 2>&1 &
    APP_PID=$!
    PIDS+=("$APP_PID")
    wait_for 60 window_of "Nebrisk Tessit" || fail "no window titled 'Nebrisk Tessit'"
    wait_for 60 holds_editor "$width" "$height" || true # expect_editor says what is wrong
    sleep 2
    expect_editor "$width" "$height"
}

# True once the window holds a $1 x $2 editor: a loaded machine (or a sanitized build) lays the
# window out well after it appears, or after a scale is chosen.
holds_editor() {
    local wid
    wid=$(window_of "Nebrisk Tessit") || return 1
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    local border=$(((WIDTH - $1) / 2))
    ((border == 0 || border == 1)) && ((HEIGHT > $2))
}

expect_editor() {
    local width=$1 height=$2
    holds_editor "$width" "$height" ||
        fail "the window is ${WIDTH:-?} x ${HEIGHT:-?}: it does not hold a ${width} x ${height} editor"
    local border=$(((WIDTH - width) / 2))
    ex=$((X + border))
    ey=$((Y + HEIGHT - border - height))
    ew=$width
    eh=$height
}

screenshot() {
    import -window root "$WORK/root.png"
    convert "$WORK/root.png" -crop "${ew}x${eh}+$ex+$ey" +repage "$out/$1.png"
}

# A point of the editor in layout coordinates, at scale $1 (percent); more xdotool commands follow.
at() {
    local percent=$1 x=$2 y=$3
    shift 3
    xdotool mousemove $((ex + x * percent / 100)) $((ey + y * percent / 100)) "$@"
}

# Grid cells in layout coordinates: the grid at (42, 267), 90 px of labels, a 22 px header,
# cells of 40.375 x 75.8 px.
cell_x() { echo $((42 + 90 + $1 * 646 / 16 + 20)); }
cell_y() { echo $((267 + 22 + $1 * 379 / 5 + 37)); }

row_of() { awk -v k="row$1" '$1 == k { print $2 }' "$WORK/state.txt"; }

start_jack
write_jack_settings

# The 100 % picture, for comparison.
open_editor 820 700
screenshot scale_100
quit_app "$APP_PID"

for percent in 150 200; do
    open_editor $((820 * percent / 100)) $((700 * percent / 100)) --scale $percent
    screenshot "scale_$percent"
    # A click on CRUSH at step 6, then a drag along STUTTER from step 3 to step 7.
    at $percent "$(cell_x 5)" "$(cell_y 2)" click 1
    sleep 0.3
    at $percent "$(cell_x 2)" "$(cell_y 0)" mousedown 1
    for step in 3 4 5 6; do
        sleep 0.1
        at $percent "$(cell_x $step)" "$(cell_y 0)"
    done
    sleep 0.1
    xdotool mouseup 1
    sleep 0.5
    screenshot "scale_${percent}_after_grid"
    quit_app "$APP_PID"
    python3 "$here/read_state.py" "$settings" >"$WORK/state.txt" || fail "cannot read the saved state"
    [ "$(row_of 0)" = 0050000000000000 ] || fail "at $percent %: STUTTER is $(row_of 0) after the drag"
    [ "$(row_of 2)" = 0000010000000000 ] || fail "at $percent %: CRUSH is $(row_of 2) after the click"
    for r in 1 3 4; do
        [ "$(row_of $r)" = 0000000000000000 ] || fail "at $percent %: row $r is $(row_of $r)"
    done
    echo "grid at $percent %: ok"
    write_jack_settings # the next run starts from an empty pattern
done

# The 200 % picture shrunk to 820 x 700 against the 100 % one. The animation (rolling band,
# banner, cursor) differs between runs; the mean absolute error allows for that and for text
# drawn afresh, and the same picture without shrinking (its top-left corner) is far from it.
convert "$out/scale_200.png" -resize '820x700!' "$WORK/shrunk.png"
convert "$out/scale_200.png" -crop 820x700+0+0 +repage "$WORK/corner.png"
# compare exits 1 when the pictures differ at all, which they do.
mae() { { compare -metric MAE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'; }
close=$(mae "$out/scale_100.png" "$WORK/shrunk.png")
far=$(mae "$out/scale_100.png" "$WORK/corner.png")
echo "mean absolute error against 100 %: shrunk 200 % $close, unshrunk corner $far"
python3 -c "import sys; sys.exit(0 if float('$close') < 0.02 else 1)" ||
    fail "the shrunk 200 % picture differs from the 100 % one (MAE $close)"
python3 -c "import sys; sys.exit(0 if float('$far') > 0.02 else 1)" ||
    fail "the comparison cannot tell a wrong picture (MAE $far)"

# The menu: a right click on the title band, where no control lies; choose 150 % with a click. The
# menu is a window of its own: its title line, then 100 to 200 % in rows of one height, so 150 %
# is the fourth of six rows. A sanitized build under load opens it seconds late.
[ ! -e "$scale_file" ] || fail "--scale wrote the scale setting"
open_editor 820 700
at 100 300 30 click 3
wait_for 60 window_of menu || fail "no menu opened on a right click on the title band"
sleep 1
screenshot scale_menu
eval "$(xdotool getwindowgeometry --shell "$(window_of menu)")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 7 / 12))
sleep 0.5
xdotool click 1
wait_for 60 holds_editor 1230 1050 || true
sleep 1
expect_editor 1230 1050
screenshot scale_menu_150
quit_app "$APP_PID"
grep -q 'name="scalePercent" val="150"' "$scale_file" || fail "the choice was not stored in $scale_file"
echo "menu: ok"

# The next run opens at the stored 150 %.
open_editor 1230 1050
quit_app "$APP_PID"
echo "PASS"

#!/usr/bin/env bash
# Debian's jalv.gtk3 opens the LV2's editor (our X11 UI inside its GTK window) with the control
# ports set on its command line: the editor is there at its 820 x 700, and the Drive knob shows
# the port's value. Drive at 20 and at 80 in two runs: the knob's region differs between them far
# more than between two shots of one run (the scope and the step light move on their own).
# Screenshots go to the folder given.
# jalv_editor.sh LV2_BUNDLE_PARENT SCREENSHOT_DIR
source "$(dirname "$0")/lib.sh"
export LV2_PATH; LV2_PATH=$(realpath "$1")
shots=$2
uri="https://nebrisk.example/plugins/tessit"
mkdir -p "$shots"
for tool in jalv.gtk3 xdotool import compare convert; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test)"
done
start_jack 1024

# shot DRIVE NAME...: one jalv.gtk3 run with Drive at DRIVE, a screenshot of its window per NAME.
shot() {
    local drive=$1 pid window name
    shift
    jalv.gtk3 -c "drive=$drive" "$uri" >"$WORK/jalv-$drive.log" 2>&1 &
    pid=$!
    PIDS+=("$pid")
    wait_for 30 window_of "Nebrisk Tessit" || fail "jalv.gtk3 opened no window (see jalv-$drive.log)"
    window=$(window_of "Nebrisk Tessit")
    sleep 3
    for name in "$@"; do
        import -window "$window" "$WORK/$name.png" || fail "no screenshot of jalv's window"
        sleep 1
    done
    cp "$WORK/$1.png" "$shots/jalv-editor-drive-$drive.png"
    kill "$pid"
    wait_for 10 process_gone "$pid" || true
    grep -q "UI: *$uri:UI" "$WORK/jalv-$drive.log" || fail "jalv did not take the plug-in's UI"
}

shot 20 low
shot 80 high high-again

size=$(identify -format "%w %h" "$WORK/high.png")
read -r width height <<<"$size"
echo "jalv's window: $width x $height"
((width >= 820 && height >= 700)) || fail "jalv's window ($size) cannot hold the editor's 820 x 700"

# The Drive knob and its value, below jalv's menu bar (the editor's own layout at 100 %).
knob() { convert "$WORK/$1.png" -crop 120x150+320+100 +repage "$WORK/$1-knob.png"; }
for name in low high high-again; do knob "$name"; done
mae() { { compare -metric MAE "$WORK/$1-knob.png" "$WORK/$2-knob.png" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'; }
between=$(mae low high)
within=$(mae high high-again)
lit=$(convert "$WORK/high-knob.png" -colorspace Gray -format "%[fx:maxima]" info:)
echo "Drive knob: 20 against 80 differ by $between, one run's two shots by $within; brightest $lit"
python3 -c "import sys; sys.exit(0 if float('$lit') > 0.3 else 1)" || fail "the knob's region is dark: no editor drawn"
python3 -c "import sys; sys.exit(0 if float('$between') > 0.008 and float('$between') > 2.5 * float('$within') else 1)" \
    || fail "the Drive knob does not show the port's value"
echo "PASS"

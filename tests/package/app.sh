#!/usr/bin/env bash
# The packaged app, unpacked into a scratch root, starts under the display (Xvfb) against a JACK
# dummy server, carries the product icon on its window, and quits cleanly.
here=$(dirname "$0")
source "$here/lib.sh"
extract_deb
package_root=$ROOT
package_scratch=$SCRATCH
trap - EXIT
source "$here/../e2e/lib.sh"
trap 'cleanup; rm -rf "$package_scratch"' EXIT

start_jack
write_jack_settings
start_app "$package_root/usr/bin/NebriskTessit"
window=$(window_of "Nebrisk Tessit")

# _NET_WM_ICON holds width, height, then ARGB pixels row by row: the 128-pixel icon, and at the
# middle of its second step cell the hot pink of the SVG (ff2090). The window is found by its
# title as soon as it exists; the icon follows a moment later.
window_icon() { xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON | grep '^_NET_WM_ICON=' ; }
wait_for 20 window_icon || fail "the window has no icon (_NET_WM_ICON is not set)"
icon=$(window_icon | sed 's/^_NET_WM_ICON=//' | tr -d ' ')
IFS=, read -r -a words <<<"$icon"
[ "${#words[@]}" -eq $((2 + 128 * 128)) ] || fail "the window has no 128x128 icon (_NET_WM_ICON: ${icon:0:60})"
[ "${words[0]}" -eq 128 ] && [ "${words[1]}" -eq 128 ] || fail "the window icon is ${words[0]}x${words[1]}, expected 128x128"
pink=${words[$((2 + 103 * 128 + 53))]}
[ "$((pink & 0xffffffff))" -eq $((0xffff2090)) ] || fail "the icon's pink step cell reads $(printf '%08x' "$pink"), expected ffff2090"
echo "window icon 128x128, pink step cell $(printf '%08x' "$pink")"

quit_app "$APP_PID"
echo "PASS"

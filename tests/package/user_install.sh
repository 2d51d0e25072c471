#!/usr/bin/env bash
# `make install`'s layout: the user component installed into a scratch HOME puts the VST3 bundle
# in ~/.vst3, the LV2 bundle in ~/.lv2, the app in ~/.local/bin, and nothing else.
set -euo pipefail
build_dir=$1
home=$(mktemp -d "${TMPDIR:-/tmp}/nebrisk-user-install.XXXXXX")
trap 'rm -rf "$home"' EXIT

cmake --install "$build_dir" --component user --prefix "$home" >/dev/null
actual=$(cd "$home" && find . -type f | sort | tr '\n' ' ')
expected="./.local/bin/NebriskTessit ./.lv2/NebriskTessit.lv2/dsp.ttl ./.lv2/NebriskTessit.lv2/libNebriskTessit.so ./.lv2/NebriskTessit.lv2/manifest.ttl ./.lv2/NebriskTessit.lv2/ui.ttl ./.vst3/NebriskTessit.vst3/Contents/x86_64-linux/NebriskTessit.so "
[ "$actual" = "$expected" ] || { echo "FAIL: make install would write '$actual', expected '$expected'" >&2; exit 1; }
[ -x "$home/.local/bin/NebriskTessit" ] || { echo "FAIL: the installed app is not executable" >&2; exit 1; }
LV2_PATH="$home/.lv2" lv2ls 2>/dev/null | grep -qxF "https://nebrisk.example/plugins/tessit" ||
    { echo "FAIL: lv2ls does not list the LV2 installed into ~/.lv2" >&2; exit 1; }
echo "PASS: $actual"

#!/usr/bin/env bash
# `make install`'s layout: the user component installed into a scratch HOME puts the VST3 bundle
# in ~/.vst3, the LV2 bundle in ~/.lv2, the .clap in ~/.clap, the app in ~/.local/bin, the factory presets beside the
# plug-ins and in ~/.local/share/nebrisk-tessit, and nothing else.
set -euo pipefail
build_dir=$1
home=$(mktemp -d "${TMPDIR:-/tmp}/nebrisk-user-install.XXXXXX")
trap 'rm -rf "$home"' EXIT

cmake --install "$build_dir" --component user --prefix "$home" >/dev/null
files=$(cd "$home" && find . -type f | sort)
expected=(
    ./.local/bin/NebriskTessit
    ./.lv2/NebriskTessit.lv2/manifest.ttl
    ./.lv2/NebriskTessit.lv2/libNebriskTessit.so
    ./.vst3/NebriskTessit.vst3/Contents/x86_64-linux/NebriskTessit.so
    ./.clap/NebriskTessit.clap
    ./.lv2/NebriskTessit-presets.lv2/manifest.ttl
    "./.vst3/presets/Nebrisk/Nebrisk Tessit/Rewind and Brake.vstpreset"
    ./.local/share/nebrisk-tessit/presets/index.tsv
)
for f in "${expected[@]}"; do
    grep -qxF "$f" <<<"$files" || { echo "FAIL: make install would not write $f; it writes: $files" >&2; exit 1; }
done
stray=$(grep -vE '^\./(\.local/bin/NebriskTessit|\.clap/NebriskTessit\.clap|\.lv2/NebriskTessit(-presets)?\.lv2/|\.vst3/NebriskTessit\.vst3/|\.vst3/presets/Nebrisk/Nebrisk Tessit/|\.local/share/nebrisk-tessit/presets/)' <<<"$files" || true)
[ -z "$stray" ] || { echo "FAIL: make install would write outside the plug-in and preset folders: $stray" >&2; exit 1; }
[ -x "$home/.local/bin/NebriskTessit" ] || { echo "FAIL: the installed app is not executable" >&2; exit 1; }
LV2_PATH="$home/.lv2" lv2ls 2>/dev/null | grep -qxF "https://nebrisk.example/plugins/tessit" ||
    { echo "FAIL: lv2ls does not list the LV2 installed into ~/.lv2" >&2; exit 1; }
echo "PASS: $(wc -l <<<"$files") files in the per-user layout"

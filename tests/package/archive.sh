#!/usr/bin/env bash
# The portable archive unpacks to one folder holding exactly the documented layout (the two
# bundles, the .clap, the app, INSTALL and LICENSE), and the LV2 in it is found by lilv from there.
source "$(dirname "$0")/lib.sh"

tar -xzf "$ARCHIVE" -C "$SCRATCH"
top="$SCRATCH/$ARCHIVE_NAME"
[ -d "$top" ] || fail "the archive does not unpack to $ARCHIVE_NAME/ (it holds: $(ls "$SCRATCH"))"
[ "$(ls "$SCRATCH")" = "$ARCHIVE_NAME" ] || fail "the archive holds more than one top folder: $(ls "$SCRATCH")"

actual=$(cd "$top" && ls -A | sort | tr '\n' ' ')
expected="INSTALL LICENSE NebriskTessit NebriskTessit.clap NebriskTessit.lv2 NebriskTessit.vst3 "
[ "$actual" = "$expected" ] || fail "the archive holds '$actual', expected '$expected'"
[ -x "$top/NebriskTessit" ] || fail "the app in the archive is not executable"
[ -f "$top/NebriskTessit.lv2/manifest.ttl" ] || fail "the LV2 bundle has no manifest.ttl"
[ -f "$top/NebriskTessit.lv2/libNebriskTessit.so" ] || fail "the LV2 bundle has no binary"
[ -f "$top/NebriskTessit.vst3/Contents/x86_64-linux/NebriskTessit.so" ] || fail "the VST3 bundle has no binary"
file -b "$top/NebriskTessit.clap" | grep -q "ELF 64-bit LSB shared object" || fail "NebriskTessit.clap is not a shared object"
grep -q "GNU GENERAL PUBLIC LICENSE" "$top/LICENSE" || fail "LICENSE is not the GPL"
for line in "~/.lv2/" "~/.vst3/" "~/.clap/" "~/.local/bin/" "$VERSION"; do
    grep -qF "$line" "$top/INSTALL" || fail "INSTALL does not mention $line"
done
for binary in "$top/NebriskTessit.lv2/libNebriskTessit.so" "$top/NebriskTessit.vst3/Contents/x86_64-linux/NebriskTessit.so" \
    "$top/NebriskTessit.clap"; do
    file -b "$binary" | grep -q "not stripped" && fail "the archive's binaries are not stripped"
done

LV2_PATH="$top" lv2ls 2>/dev/null | grep -qxF "$URI" || fail "lv2ls does not list $URI from the unpacked archive"
echo "PASS: $actual"

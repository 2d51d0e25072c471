#!/usr/bin/env bash
# The plug-ins as installed by the Debian package, unpacked into a scratch root: lilv finds the
# LV2 there, and the VST3 passes nebrisk-host's validation battery run by the packaged nebrisk-host
# (with its packaged reference renderer). HOME is empty, so that no user-installed copy answers.
source "$(dirname "$0")/lib.sh"
extract_deb
export HOME="$SCRATCH/home"
mkdir -p "$HOME"

export LV2_PATH="$ROOT/usr/lib/lv2"
lv2ls | grep -qxF "$URI" || fail "lv2ls does not list $URI with LV2_PATH=$LV2_PATH (it lists: $(lv2ls | tr '\n' ' '))"
lv2info "$URI" >"$SCRATCH/lv2info.log" 2>&1 || fail "lv2info cannot read the packaged plug-in"
grep -qF "$ROOT/usr/lib/lv2/NebriskTessit.lv2/libNebriskTessit.so" "$SCRATCH/lv2info.log" ||
    fail "lv2info shows another binary than the packaged one: $(grep -i binary "$SCRATCH/lv2info.log")"
echo "lv2ls lists $URI from the package"

start=$(date +%s)
status=0
"$ROOT/usr/bin/nebrisk-host" validate "$ROOT/usr/lib/vst3/NebriskTessit.vst3" >"$SCRATCH/validate.log" 2>&1 || status=$?
end=$(date +%s)
cat "$SCRATCH/validate.log"
echo "validation took $((end - start)) s"
[ "$status" -eq 0 ] || fail "the packaged VST3 fails nebrisk-host validate (exit $status)"
grep -q "^PASS  output bit-identical" "$SCRATCH/validate.log" ||
    fail "the packaged reference renderer was not used: no bit-identical check passed"
echo "PASS"

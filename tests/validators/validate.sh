#!/usr/bin/env bash
# The field's validators on the built bundles: Steinberg's validator (-e, the extensive tests) on
# the VST3, pluginval at strictness 10 on the VST3 and on the LV2. Every run goes ahead even when
# an earlier one failed; the script fails when any of them reports a failure. Run by `make validate`.
set -uo pipefail

usage() {
    echo "usage: $0 --vst3-validator PATH --pluginval PATH --vst3 BUNDLE --lv2 BUNDLE --lv2-uri URI --logs DIR" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        --vst3-validator) vst3_validator=$2 ;;
        --pluginval) pluginval=$2 ;;
        --vst3) vst3=$2 ;;
        --lv2) lv2=$2 ;;
        --lv2-uri) lv2_uri=$2 ;;
        --logs) logs=$2 ;;
        *) usage ;;
    esac
    shift 2 || usage
done
for var in vst3_validator pluginval vst3 lv2 lv2_uri logs; do
    [ -n "${!var:-}" ] || usage
done
for f in "$vst3_validator" "$pluginval"; do
    [ -x "$f" ] || { echo "FAIL: no validator at $f" >&2; exit 1; }
done
for d in "$vst3" "$lv2"; do
    [ -d "$d" ] || { echo "FAIL: no bundle at $d" >&2; exit 1; }
done

rm -rf "$logs"
mkdir -p "$logs"
# JUCE's LV2 host scans ~/.lv2 and the system folders only, and takes the plug-in's URI: the
# bundle goes into a private HOME, where no installed copy can shadow it. The VST3 runs there too.
home="$logs/home"
mkdir -p "$home/.lv2"
cp -r "$lv2" "$home/.lv2/"

failures=()
summary=()

# Steinberg's validator ends with "Result: N tests passed, M tests failed".
log="$logs/vst3-validator.log"
HOME="$home" "$vst3_validator" -e "$vst3" >"$log" 2>&1
status=$?
result=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' "$log" | tail -n 1)
if [ $status -eq 0 ] && [[ "$result" =~ ", 0 tests failed" ]]; then
    summary+=("PASS  Steinberg validator -e, VST3: ${result#Result: }")
else
    grep -E 'Failed|ERROR|FAILED' "$log" | head -n 20
    failures+=("Steinberg validator -e, VST3: ${result:-no result line} (exit $status; $log)")
fi

# pluginval prints SUCCESS after its last test, or "*** FAILED" and exits 1.
run_pluginval() {
    local name=$1 plugin=$2 log="$logs/pluginval-$1.log"
    HOME="$home" xvfb-run -a -s "-screen 0 1280x1024x24" "$pluginval" --strictness-level 10 --validate-in-process \
        --output-dir "$logs" --validate "$plugin" >"$log" 2>&1
    local status=$?
    if [ $status -eq 0 ] && grep -qx 'SUCCESS' "$log" && ! grep -q '\*\*\* FAILED' "$log"; then
        summary+=("PASS  pluginval strictness 10, $name: $(grep -c '^Starting tests in: ' "$log") test groups")
    else
        grep -B 2 -A 4 -E '!!! Test [0-9]+ failed|\*\*\* FAILED' "$log" | head -n 40
        failures+=("pluginval strictness 10, $name: exit $status ($log)")
    fi
}
run_pluginval VST3 "$vst3"
run_pluginval LV2 "$lv2_uri"

printf '%s\n' "${summary[@]}"
if [ ${#failures[@]} -gt 0 ]; then
    printf 'FAIL  %s\n' "${failures[@]}"
    exit 1
fi
echo "PASS: both validators, both formats"

#!/usr/bin/env bash
# cmake/JucePatches.cmake on JUCE trees of our own making. On Debian's JUCE 7.0.5 each patch
# lands and the copies differ from the originals by exactly the patched lines; on a JUCE where
# any one patched text has changed (a newer JUCE, say), or occurs twice, the patching fails and
# names the file.
# juce_patches_test.sh JUCE_MODULES_DIR
set -euo pipefail
modules=$1
patches="$(cd "$(dirname "$0")/../.." && pwd)/cmake/JucePatches.cmake"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

wrapper=juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
common=juce_audio_processors/format_types/juce_VST3Common.h

# A JUCE tree holding what the patches read, copied from the given one.
make_tree() {
    mkdir -p "$1/juce_audio_processors/format_types"
    cp -r "$modules/juce_audio_plugin_client" "$1/"
    cp "$modules/$common" "$1/$common"
}

patch_tree() {
    cmake -DJUCE_MODULES="$1" -DOUT="$2" -P "$patches" >"$3" 2>&1
}

# Debian's JUCE: the patched lines and nothing else. diff lists changed lines as "<" and ">".
make_tree "$work/juce"
patch_tree "$work/juce" "$work/out" "$work/good.log" || { cat "$work/good.log"; fail "the patches do not apply to $modules"; }
changed() { diff "$modules/$1" "$work/out/$1" | tr -d '\r' | grep '^[<>]' || true; }
expected_common=$(printf '%s\n' \
    '<             const auto mapping = map[busIndex];' \
    '>             const auto& mapping = map[busIndex];' \
    '>     }' \
    '> ' \
    '>     void restartAsync (int32 newFlags)' \
    '>     {' \
    '>         flags.fetch_or (newFlags);' \
    '>         triggerAsyncUpdate();')
expected_wrapper=$(printf '%s\n' \
    '<         if (auto* handler = getComponentHandler())' \
    '<             handler->restartComponent (Vst::kParamValuesChanged);' \
    '>         if (getComponentHandler() != nullptr)' \
    '>             componentRestarter.restartAsync (Vst::kParamValuesChanged);')
[ "$(changed "$common")" = "$expected_common" ] || { changed "$common"; fail "the channel-mapper header is patched other than expected"; }
[ "$(changed "$wrapper")" = "$expected_wrapper" ] || { changed "$wrapper"; fail "the VST3 wrapper is patched other than expected"; }
diff -r -q -x juce_VST3_Wrapper.cpp "$modules/juce_audio_plugin_client" "$work/out/juce_audio_plugin_client" \
    || fail "the rest of the client module is not copied as it is"
echo "Debian's JUCE: patched lines only"

# One text changed at a time: what a newer JUCE might have, the file, the text as 7.0.5 has it
# (a sed pattern) and its replacement.
cases=(
    "the mapper's reference|$common|const auto mapping = map\[busIndex\];|const auto\& mapping = map[busIndex];"
    "the mapper's line twice|$common|const auto mapping = map\[busIndex\];|&\r\n            &"
    "a renamed restart argument|$common|    void restart (int32 newFlags)|    void restart (int32 flagsToSet)"
    "restart flags in a variable|$wrapper|            handler->restartComponent (Vst::kParamValuesChanged);|            handler->restartComponent (restartFlags);"
)
for case in "${cases[@]}"; do
    IFS='|' read -r what file old new <<<"$case"
    rm -rf "$work/changed" "$work/out"
    make_tree "$work/changed"
    sed -i "s|$old|$new|" "$work/changed/$file"
    cmp -s "$modules/$file" "$work/changed/$file" && fail "the case '$what' changed nothing in $file"
    if patch_tree "$work/changed" "$work/out" "$work/bad.log"; then
        fail "the patches applied to a JUCE with $what"
    fi
    grep -q "JUCE patch: the text to replace" "$work/bad.log" && grep -q "$work/changed/$file" "$work/bad.log" \
        || { cat "$work/bad.log"; fail "the failure does not name $file"; }
    echo "$what: refused"
done
echo "PASS"

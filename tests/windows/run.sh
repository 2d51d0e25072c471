#!/usr/bin/env bash
# `make windows-test`: the Windows build under Wine, against the Linux build.
#   run.sh LINUX_BUILD WINDOWS_BUILD
# Runs under Xvfb (the Makefile starts it). Wine's prefix is kept in WINDOWS_BUILD/wine; the
# renders, states, captures and logs go to WINDOWS_BUILD/windows-test. One line per check, then
# `N passed, N failed`; exit 1 on any failure.
set -uo pipefail

linux=$(realpath "$1")
win=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
out="$win/windows-test"
rm -rf "$out"
mkdir -p "$out"

vst3_linux="$linux/NebriskTessit_artefacts/Release/VST3/NebriskTessit.vst3"
# JUCE 7.0.5's VST3 hosting on Windows loads the DLL inside the bundle, not the bundle folder.
dll="$win/NebriskTessit_artefacts/Release/VST3/NebriskTessit.vst3/Contents/x86_64-win/NebriskTessit.vst3"
vst3_win="$dll"
host_win="$win/nebrisk-host_artefacts/Release/nebrisk-host.exe"
reference_win="$win/nebrisk-host_artefacts/Release/nebrisk-host-reference.exe"
states="$linux/presets/state"
vstpresets="$linux/presets/vst3"
objdump=x86_64-w64-mingw32-objdump

export WINEPREFIX="$win/wine" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or a browser, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

passed=0
failed=0
check() { # check NAME COMMAND...: runs the command, its output in the log, PASS or FAIL
    local name=$1 log
    shift
    log="$out/$(echo "$name" | tr -c 'A-Za-z0-9\n-' '_').log"
    if "$@" >"$log" 2>&1; then
        passed=$((passed + 1))
        echo "PASS  $name: $(tail -n 1 "$log" | tr -d '\r')"
    else
        failed=$((failed + 1))
        echo "FAIL  $name (log: $log)"
        sed 's/^/      /' "$log" | tr -d '\r' | tail -n 20
    fi
}

for f in "$vst3_linux" "$dll" "$host_win" "$reference_win" "$states/index.tsv"; do
    [ -e "$f" ] || { echo "run.sh: $f is missing (make windows, and the Linux build's nebrisk-host and VST3)" >&2; exit 2; }
done

# Windows programs with paths relative to $out: Wine maps the Unix root to Z:, and the programs'
# working directory is $out's.
wine_in_out() { (cd "$out" && timeout "${WINE_TIMEOUT:-900}" wine "$@"); }
rel() { realpath --relative-to="$out" "$1"; }

# --- the DLL on its own -----------------------------------------------------------------------

# Statically linked: only Windows' own DLLs are imported.
imports_only_system() {
    local imports
    imports=$("$objdump" -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    echo "$imports" | tr '\n' ' '
    echo
    ! echo "$imports" | grep -E -q 'libstdc|libgcc|libwinpthread|zlib|libz|libpng|libjpeg'
    echo "imports $(echo "$imports" | wc -l) DLLs, all Windows' own"
}
check "the DLL imports no MinGW runtime" imports_only_system

# GCC keeps the stack 16-byte aligned on Windows but may still address 32-byte stack slots with
# aligned AVX moves (GCC bug 54412), which fault when the slot lands on a 16-byte boundary.
no_aligned_ymm_stack() {
    local hits
    hits=$("$objdump" -d --no-show-raw-insn "$dll" |
        grep -E 'vmov(aps|apd|dqa|dqa32|dqa64|ntps|ntpd|ntdq)\s+.*%ymm.*\(%r(sp|bp)\)|vmov(aps|apd|dqa|dqa32|dqa64)\s+[-0-9a-fx]*\(%r(sp|bp)\),%ymm')
    echo "$hits" | head -n 20
    [ -z "$hits" ] && echo "no aligned 256-bit load or store on the stack in $(basename "$dll")"
}
check "no aligned 256-bit stack access in the DLL" no_aligned_ymm_stack

# --- Wine ----------------------------------------------------------------------------------------
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "(creating the Wine prefix $WINEPREFIX)"
    timeout 300 wineboot -i >"$out/wineboot.log" 2>&1
fi
wineserver -p 60

# --- parameters ----------------------------------------------------------------------------------
same_parameters() {
    "$linux/nebrisk-host_artefacts/Release/nebrisk-host" params "$vst3_linux" >"$out/params-linux.txt" || return 1
    wine_in_out "$(rel "$host_win")" params "$(rel "$vst3_win")" | tr -d '\r' >"$out/params-windows.txt" || return 1
    cat "$out/params-windows.txt"
    diff -u "$out/params-linux.txt" "$out/params-windows.txt" || return 1
    # the nine, and the bypass JUCE's VST3 wrapper adds
    [ "$(wc -l <"$out/params-windows.txt")" -eq 10 ] && echo "10 parameters, IDs, names and defaults as on Linux"
}
check "parameters as the Linux VST3 shows them" same_parameters

# --- renders against nebrisk-render --------------------------------------------------------------
# Soft clip alone may differ: Linux computes tanh with glibc's vector functions, Windows with the
# C library's scalar tanhf; both are within a few units in the last place.
soft_clip_tolerance=1e-5
sox -n -r 48000 -c 2 -b 32 -e floating-point "$out/input.wav" synth 4 sine 55-880 pinknoise gain -2 2>/dev/null ||
    { echo "run.sh: sox could not write the input" >&2; exit 2; }

render_pair() { # render_pair NAME TOLERANCE ARGS...: nebrisk-render and the Windows VST3, compared
    local name=$1 tolerance=$2
    shift 2
    "$linux/nebrisk-render" "$out/input.wav" "$out/$name-linux.wav" --bpm 120 "$@" || return 1
    wine_in_out "$(rel "$host_win")" render "$(rel "$vst3_win")" input.wav "$name-windows.wav" --bpm 120 "$@" ||
        return 1
    python3 "$here/compare.py" audio "$out/$name-linux.wav" "$out/$name-windows.wav" "$tolerance"
}

check "render: defaults, blocks of 512" render_pair defaults 0 --block 512
for block in 37 4096; do
    check "render: hard clip, drive 80, blocks of $block" render_pair hard-$block 0 --set mode=0 --set drive=80 --block $block
done
check "render: bitcrush, drive 70, blocks of 256" render_pair crush 0 --set mode=2 --set drive=70 --block 256
check "render: foldback, drive 90, blocks of 37" render_pair fold 0 --set mode=3 --set drive=90 --set filterType=2 --block 37
check "render: soft clip, drive 60 (tolerance $soft_clip_tolerance)" render_pair soft "$soft_clip_tolerance" \
    --set mode=1 --set drive=60 --block 512

# --- states ----------------------------------------------------------------------------------------
# Every factory preset's state, written on Linux, restored on Windows and saved there again: the
# saved state has the same values and pattern, and where the glitch effects draw no random
# numbers, nebrisk-render on Linux from the state Windows saved plays what Windows played.
while IFS=$'\t' read -r slug name _; do
    [ -n "$slug" ] || continue
    state="$states/$slug.state"
    mode=$(python3 -c "import sys; sys.path.insert(0, '$here/../../tools/python'); import nebrisk_state as n; \
print(n.parse_state(open('$state','rb').read())[0].get('mode'))")
    tolerance=0
    [ "${mode%%.*}" = "1" ] && tolerance=$soft_clip_tolerance
    state_round_trip() {
        wine_in_out "$(rel "$host_win")" render "$(rel "$vst3_win")" input.wav "state-$slug-windows.wav" \
            --state "$(rel "$state")" --save-state "state-$slug-windows.state" --bpm 120 || return 1
        python3 "$here/compare.py" state "$state" "$out/state-$slug-windows.state" || return 1
        if python3 "$here/compare.py" fixed "$state"; then
            # Linux renders from the state Windows saved, Windows rendered from Linux's.
            "$linux/nebrisk-render" "$out/input.wav" "$out/state-$slug-linux.wav" \
                --state "$out/state-$slug-windows.state" --bpm 120 || return 1
            python3 "$here/compare.py" audio "$out/state-$slug-linux.wav" "$out/state-$slug-windows.wav" "$tolerance"
        else
            echo "the same values and pattern (its glitch effects draw random numbers: audio not compared)"
        fi
    }
    check "state: $name, saved on Linux, restored on Windows and back" state_round_trip
done <"$states/index.tsv"

# Every factory .vstpreset through JUCE's VST3 hosting on Windows: the state the VST3 saves after
# loading it equals the preset's state written on Linux.
check "factory .vstpresets" wine_in_out "$(rel "$host_win")" presets "$(rel "$vst3_win")" "$(rel "$vstpresets")" \
    "$(rel "$states")"

# --- the battery ------------------------------------------------------------------------------------
# nebrisk-host's validation battery on the Windows VST3, against the Windows build's directly
# linked processor. The audio thread's allocations and waits are counted on Linux only.
check "validation battery" wine_in_out "$(rel "$host_win")" validate "$(rel "$vst3_win")" \
    --reference "$(rel "$reference_win")"

# --- the editor -------------------------------------------------------------------------------------
editor_paints() {
    wine_in_out "$(rel "$host_win")" editor "$(rel "$vst3_win")" editor || return 1
    convert "$out/editor-1.bmp" "$out/editor-opened.png" && convert "$out/editor-2.bmp" "$out/editor-repainted.png"
    echo "screenshots: $out/editor-opened.png, $out/editor-repainted.png"
}
check "editor: opens, and paints a change when made to repaint" editor_paints

wineserver -k 2>/dev/null || true
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

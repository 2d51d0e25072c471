#!/usr/bin/env bash
# Runs nebrisk-bench and nebrisk-host bench (ours in both formats and Debian's peers, in one
# run) and prints their figures as the Markdown tables docs/performance.md shows.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bench_table.sh BUILD_DIR [--seconds S]

Runs BUILD_DIR/nebrisk-bench, then BUILD_DIR/nebrisk-host bench on the built VST3 and LV2
bundles and on Debian's Calf Saturator, Calf Crusher and ZamTube, and prints both as Markdown
tables (ns per stereo frame / times real time). --seconds is nebrisk-host's audio per run.
Exit 1 when a benchmark fails or a bundle or peer is missing, 2 on bad usage.

  -h, --help   show this help
EOF
}

seconds=10
build=""

while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help)
            usage
            exit 0
            ;;
        --seconds)
            [ $# -ge 2 ] || { echo "bench_table.sh: --seconds needs a value" >&2; exit 2; }
            seconds="$2"
            shift 2
            ;;
        -*)
            echo "bench_table.sh: unknown option $1" >&2
            exit 2
            ;;
        *)
            [ -z "$build" ] || { echo "bench_table.sh: one build folder only" >&2; exit 2; }
            build="$1"
            shift
            ;;
    esac
done

[ -n "$build" ] || { usage >&2; exit 2; }

bench="$build/nebrisk-bench"
host="$build/nebrisk-host_artefacts/Release/nebrisk-host"
vst3="$build/NebriskTessit_artefacts/Release/VST3/NebriskTessit.vst3"
lv2="$build/NebriskTessit_artefacts/Release/LV2/NebriskTessit.lv2"
peers=(http://calf.sourceforge.net/plugins/Saturator http://calf.sourceforge.net/plugins/Crusher urn:zamaudio:ZamTube)

for file in "$bench" "$host"; do
    [ -x "$file" ] || { echo "bench_table.sh: $file is not built" >&2; exit 1; }
done
for bundle in "$vst3" "$lv2"; do
    [ -d "$bundle" ] || { echo "bench_table.sh: $bundle is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" >"$work/bench"

echo "nebrisk-bench (drive 100, ns per stereo frame / times real time):"
echo
awk '
    $1 == "worst_ratio_to_oversampler" || $1 ~ /^worst_ratio_to_oversampler_/ || $1 ~ /^glitch_idle_cost/ {
        footer[++nf] = "`" $0 "`"; next
    }
    $2 == "block" {
        name = $1
        if (!(name in seen)) { seen[name] = 1; order[++n] = name }
        cell[name, $3] = sprintf ("%.2f / %s", $4, $6)
        sizes[$3] = 1
    }
    END {
        print "| case | block 64 | block 512 |"
        print "|---|---:|---:|"
        for (i = 1; i <= n; ++i) {
            label = order[i]
            gsub ("_", " ", label); sub (/\+glitch all$/, " + all glitch rows", label)
            sub (/\+glitch idle$/, " + glitch on, no row active", label)
            print "| " label " | " cell[order[i], 64] " | " cell[order[i], 512] " |"
        }
        print ""
        for (i = 1; i <= nf; ++i) print footer[i]
    }' "$work/bench"
echo

status=0
"$host" bench "$vst3" "$lv2" "${peers[@]}" --seconds "$seconds" >"$work/host" || status=$?

echo "nebrisk-host bench (48 kHz stereo, $seconds s of audio per run, best of 5 rounds taken in turn, ns per frame / times real time):"
echo
# Columns: the plug-in's label (with spaces) then setting, block, ns, factor.
awk '
    NR <= 2 { next }
    /^nebrisk-host:/ { errors[++ne] = $0; next }
    NF >= 5 {
        factor = $NF; ns = $(NF - 1); block = $(NF - 2); setting = $(NF - 3)
        label = $1
        for (i = 2; i <= NF - 4; ++i) label = label " " $i
        name = label ", " setting
        if (setting == "default" && label !~ /^Nebrisk/) name = label
        if (!(name in seen)) { seen[name] = 1; order[++n] = name }
        cell[name, block] = ns " / " sprintf ("%.0f", factor) "x"
    }
    END {
        print "| plug-in | block 64 | block 512 |"
        print "|---|---|---|"
        for (i = 1; i <= n; ++i) print "| " order[i] " | " cell[order[i], 64] " | " cell[order[i], 512] " |"
        for (i = 1; i <= ne; ++i) print errors[i] > "/dev/stderr"
    }' "$work/host"

exit "$status"

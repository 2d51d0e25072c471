#!/usr/bin/env bash
# Builds both packages from the current build with cpack, into a folder of their own, and
# reports their sizes and the time it took.
set -euo pipefail
build_dir=$1
package_dir=$2
version=$3

rm -rf "$package_dir"
start=$(date +%s)
cpack --config "$build_dir/CPackConfig.cmake" -B "$package_dir" >"$build_dir/package-build.log" 2>&1 ||
    { tail -n 40 "$build_dir/package-build.log" >&2; echo "FAIL: cpack failed" >&2; exit 1; }
end=$(date +%s)

deb="$package_dir/nebrisk-tessit_${version}_amd64.deb"
archive="$package_dir/nebrisk-tessit-${version}-linux-x86_64.tar.gz"
for f in "$deb" "$archive"; do
    [ -f "$f" ] || { echo "FAIL: cpack did not write $f (it wrote: $(ls "$package_dir"))" >&2; exit 1; }
    echo "$(basename "$f"): $(du -k "$f" | cut -f1) KiB"
done
echo "cpack took $((end - start)) s"
echo "PASS"

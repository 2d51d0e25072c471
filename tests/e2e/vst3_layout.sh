#!/usr/bin/env bash
# The VST3 bundle has the standard Linux layout.
set -euo pipefail
bundle=$1
so="$bundle/Contents/x86_64-linux/NebriskTessit.so"
[ -d "$bundle/Contents" ] || { echo "FAIL: no Contents in $bundle"; exit 1; }
[ -f "$so" ] || { echo "FAIL: missing $so"; exit 1; }
# grep reads the whole list: with -q it would stop early, nm would die of SIGPIPE and pipefail
# would fail the check on a large (sanitizer) build.
nm -D --defined-only "$so" | grep ' GetPluginFactory$' >/dev/null || { echo "FAIL: $so exports no GetPluginFactory"; exit 1; }
echo "PASS"

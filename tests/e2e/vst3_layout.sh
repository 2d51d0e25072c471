#!/usr/bin/env bash
# The VST3 bundle has the standard Linux layout.
set -euo pipefail
bundle=$1
so="$bundle/Contents/x86_64-linux/NebriskTessit.so"
[ -d "$bundle/Contents" ] || { echo "FAIL: no Contents in $bundle"; exit 1; }
[ -f "$so" ] || { echo "FAIL: missing $so"; exit 1; }
nm -D --defined-only "$so" | grep -q ' GetPluginFactory$' || { echo "FAIL: $so exports no GetPluginFactory"; exit 1; }
echo "PASS"

#!/usr/bin/env bash
# What LV2 hosts read about the bundle: lilv files it as a distortion with a maker that has a
# name and a web site (no e-mail address pointing into the bundle), and each choice parameter
# offers one scale point per choice at the values a host sends and reads (0, 1, 2, ...).
# lv2_metadata.sh LV2_BUNDLE_PARENT
source "$(dirname "$0")/lib.sh"
bundle_parent=$(cd "$1" && pwd)
uri="https://nebrisk.example/plugins/tessit"
command -v lv2info >/dev/null || fail "lv2info is missing (Debian package lilv-utils)"

# The system's folder holds the LV2 class hierarchy.
LV2_PATH="$bundle_parent:/usr/lib/lv2" lv2info "$uri" >"$WORK/lv2info.log" 2>&1 || fail "lv2info failed"
grep -E "^\s*(Class|Author[^:]*):" "$WORK/lv2info.log"
grep -Eq "^\s*Class:\s+Distortion Plugin$" "$WORK/lv2info.log" || fail "the plug-in is not filed as a distortion"
grep -Eq "^\s*Author:\s+Nebrisk$" "$WORK/lv2info.log" || fail "the maker's name is missing"
grep -Eq "^\s*Author Homepage:\s+https://nebrisk.example$" "$WORK/lv2info.log" || fail "the maker's web site is missing"
if grep -Eq "^\s*Author Email:" "$WORK/lv2info.log"; then
    fail "the maker has an e-mail address that is not one"
fi

python3 - "$bundle_parent/NebriskTessit.lv2/dsp.ttl" <<'PY' || fail "a choice parameter's scale points do not match its choices"
import re, sys
text = open(sys.argv[1]).read()
choices = {"mode": 4, "filterType": 3}
for ident, count in choices.items():
    block = re.search(r"\nplug:" + ident + r"\n(.*?) \.\n", text, re.S)
    if not block:
        sys.exit(f"no parameter {ident}")
    body = block.group(1)
    maximum = float(re.search(r"lv2:maximum ([0-9.]+)", body).group(1))
    values = [float(v) for v in re.findall(r"rdf:value ([-0-9.e]+) ;", body)]
    print(f"{ident}: range 0..{maximum:g}, scale points at {', '.join(f'{v:g}' for v in values)}")
    if values != [float(i) for i in range(count)] or maximum != count - 1:
        sys.exit(f"{ident}: expected {count} points at 0..{count - 1}")
PY
echo "PASS"

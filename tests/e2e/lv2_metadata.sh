#!/usr/bin/env bash
# What LV2 hosts read about the bundle: lilv files it as a distortion with a maker that has a
# name and a web site (no e-mail address pointing into the bundle); each parameter has its unit
# and scale, and each choice parameter one scale point per choice at the values a host sends and
# reads (0, 1, 2, ...); lv2_validate finds nothing else wrong; the bundle itself lists no preset.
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

# The bundle as RDF: serdi (Debian's serd) parses each file into N-Triples for the checks below.
bundle="$bundle_parent/NebriskTessit.lv2"
for tool in serdi lv2_validate; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages serdi, lv2-dev and sordi)"
done
serdi -o ntriples "$bundle/dsp.ttl" >"$WORK/dsp.nt" 2>"$WORK/serdi.log" || fail "serdi cannot parse dsp.ttl"

# Each parameter as hosts read it: values stay atom:Float; units where a value has one; the
# choices' scale points one per choice at 0, 1, 2, ...; the scale's port properties.
python3 - "$WORK/dsp.nt" <<'PY' || fail "a parameter's description is wrong or incomplete"
import collections, re, sys
LV2, UNITS = "http://lv2plug.in/ns/lv2core#", "http://lv2plug.in/ns/extensions/units#"
PLUG = "https://nebrisk.example/plugins/tessit:"
triple = re.compile(r'^(\S+) <([^>]+)> (.+) \.$')
facts = collections.defaultdict(list)
for line in open(sys.argv[1]):
    match = triple.match(line.strip())
    if match:
        subject, predicate, obj = match.groups()
        facts[subject, predicate].append(obj)

def get(subject, predicate):
    return facts.get((subject, predicate), [])

def literal(obj):
    return re.match(r'^"([^"]*)"', obj).group(1)

# parameter, unit, port properties, number of choices
table = [
    ("drive", "pc", [], 0),
    ("mix", "pc", [], 0),
    ("output", "db", [], 0),
    ("mode", None, ["lv2core#enumeration"], 4),
    ("filterCutoff", "hz", ["port-props#logarithmic"], 0),
    ("filterReso", None, [], 0),
    ("filterType", None, ["lv2core#enumeration"], 3),
    ("glitchOn", None, ["lv2core#toggled"], 0),
    ("glitchChaos", "pc", [], 0),
]
wrong = []
for ident, unit, properties, choices in table:
    subject = f"<{PLUG}{ident}>"
    ranges = get(subject, "http://www.w3.org/2000/01/rdf-schema#range")
    if ranges != ["<http://lv2plug.in/ns/ext/atom#Float>"]:
        wrong.append(f"{ident}: range {ranges}, not atom:Float alone")
    units = get(subject, UNITS + "unit")
    if units != ([f"<{UNITS}{unit}>"] if unit else []):
        wrong.append(f"{ident}: units {units}, expected {unit}")
    have = sorted(p.split("/")[-1].rstrip(">") for p in get(subject, LV2 + "portProperty"))
    if not set(properties) <= set(have):
        wrong.append(f"{ident}: port properties {have}, expected {properties}")
    if choices:
        maximum = float(literal(get(subject, LV2 + "maximum")[0]))
        points = sorted((float(literal(get(p, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value")[0])),
                         literal(get(p, "http://www.w3.org/2000/01/rdf-schema#label")[0]))
                        for p in get(subject, LV2 + "scalePoint"))
        print(f"{ident}: range 0..{maximum:g}, scale points " + ", ".join(f"{v:g} {label}" for v, label in points))
        if [v for v, _ in points] != [float(i) for i in range(choices)] or maximum != choices - 1:
            wrong.append(f"{ident}: expected {choices} points at 0..{choices - 1}")
        if len({label for _, label in points}) != choices or "" in {label for _, label in points}:
            wrong.append(f"{ident}: the scale points need distinct labels")
    print(f"{ident}: unit {unit or '-'}, port properties {', '.join(have) or '-'}")
for message in wrong:
    print("FAIL: " + message, file=sys.stderr)
sys.exit(1 if wrong else 0)
PY

# lv2_validate checks every file against Debian's LV2 schemas. Its one complaint left is the port
# properties on parameters (JUCE writes the choices' ones too): LV2's schema allows them on ports.
lv2_validate "$bundle"/*.ttl >"$WORK/validate.log" 2>&1 || true
python3 - "$WORK/validate.log" <<'PY' || fail "lv2_validate finds more than port properties on parameters"
import re, sys
text = open(sys.argv[1]).read()
errors = re.findall(r"^error: (.*)\n((?:[ \t]+\S.*\n?)*)", text, re.M)
allowed, other = 0, []
for message, detail in errors:
    lines = [line.strip() for line in detail.splitlines()]
    if (message == "Subject not in domain <http://lv2plug.in/ns/lv2core#Port>" and len(lines) >= 2
            and lines[0].startswith("https://nebrisk.example/plugins/tessit:")
            and lines[1] == "http://lv2plug.in/ns/lv2core#portProperty"):
        allowed += 1
    else:
        other.append(f"{message}: {' '.join(lines)}")
found = re.search(r"Found (\d+) errors?", text)
if errors == [] and found:
    sys.exit("could not read lv2_validate's errors")
print(f"lv2_validate: {allowed} port properties on parameters, {len(other)} other errors")
for line in other:
    print("    " + line)
sys.exit(1 if other else 0)
PY

# The plug-in's one program is no preset: hosts list the factory presets only.
awk '/^\tPresets:/ { on = 1; next } on && /^$/ { exit } on { sub(/^[ \t]+/, ""); print }' "$WORK/lv2info.log" \
    >"$WORK/presets.txt"
[ ! -s "$WORK/presets.txt" ] || fail "the bundle lists presets: $(tr '\n' ',' <"$WORK/presets.txt")"
echo "PASS"

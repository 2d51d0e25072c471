#!/usr/bin/env bash
# What LV2 hosts read about the bundle: lilv files it as a distortion with a maker that has a
# name and a web site (no e-mail address pointing into the bundle); each parameter is a control
# port with its unit and scale, and each choice one scale point per choice at the values a host
# sends and reads (0, 1, 2, ...); lv2_validate finds nothing wrong; the bundle lists no preset.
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

# Each parameter as hosts read it: a control input at its index after the nine ports JUCE's
# client had, its ID as symbol and its name; units where a value has one; the choices' scale
# points one per choice at 0, 1, 2, ...; the scale's port properties; the atom ports optional.
python3 - "$WORK/dsp.nt" <<'PY' || fail "a port's description is wrong or incomplete"
import collections, re, sys
LV2, UNITS = "http://lv2plug.in/ns/lv2core#", "http://lv2plug.in/ns/extensions/units#"
PPROPS = "http://lv2plug.in/ns/ext/port-props#"
RDF, RDFS = "http://www.w3.org/1999/02/22-rdf-syntax-ns#", "http://www.w3.org/2000/01/rdf-schema#"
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

ports = {literal(get(s, LV2 + "symbol")[0]): s for (s, p), objs in list(facts.items())
         if p == RDF + "type" and f"<{LV2}Port>" not in objs and get(s, LV2 + "index")}

# symbol, name, unit, port properties, number of choices
table = [
    ("drive", "Drive", "pc", [], 0),
    ("mix", "Mix", "pc", [], 0),
    ("output", "Output", "db", [], 0),
    ("mode", "Mode", None, [LV2 + "integer", LV2 + "enumeration"], 4),
    ("filterCutoff", "Filter Cutoff", "hz", [PPROPS + "logarithmic"], 0),
    ("filterReso", "Filter Resonance", None, [], 0),
    ("filterType", "Filter Type", None, [LV2 + "integer", LV2 + "enumeration"], 3),
    ("glitchOn", "Glitch On", None, [LV2 + "toggled"], 0),
    ("glitchChaos", "Glitch Chaos", "pc", [], 0),
]
wrong = []
for index, (symbol, name, unit, properties, choices) in enumerate(table, start=9):
    port = ports.get(symbol)
    if port is None:
        wrong.append(f"no port {symbol}")
        continue
    types = get(port, RDF + "type")
    if not {f"<{LV2}InputPort>", f"<{LV2}ControlPort>"} <= set(types):
        wrong.append(f"{symbol}: not a control input ({types})")
    if [literal(i) for i in get(port, LV2 + "index")] != [str(index)]:
        wrong.append(f"{symbol}: index {get(port, LV2 + 'index')}, expected {index}")
    if [literal(n) for n in get(port, LV2 + "name")] != [name]:
        wrong.append(f"{symbol}: name {get(port, LV2 + 'name')}, expected {name}")
    units = get(port, UNITS + "unit")
    if units != ([f"<{UNITS}{unit}>"] if unit else []):
        wrong.append(f"{symbol}: units {units}, expected {unit}")
    have = sorted(p.strip("<>") for p in get(port, LV2 + "portProperty"))
    if have != sorted(properties):
        wrong.append(f"{symbol}: port properties {have}, expected {properties}")
    if choices:
        maximum = float(literal(get(port, LV2 + "maximum")[0]))
        points = sorted((float(literal(get(p, RDF + "value")[0])), literal(get(p, RDFS + "label")[0]))
                        for p in get(port, LV2 + "scalePoint"))
        print(f"{symbol}: range 0..{maximum:g}, scale points " + ", ".join(f"{v:g} {label}" for v, label in points))
        if [v for v, _ in points] != [float(i) for i in range(choices)] or maximum != choices - 1:
            wrong.append(f"{symbol}: expected {choices} points at 0..{choices - 1}")
        if len({label for _, label in points}) != choices or "" in {label for _, label in points}:
            wrong.append(f"{symbol}: the scale points need distinct labels")
    print(f"{symbol} ({index}, \"{name}\"): unit {unit or '-'}, port properties "
          + (", ".join(p.split("#")[-1] for p in have) or "-"))
for symbol in ("in", "out"):
    if f"<{LV2}connectionOptional>" not in get(ports.get(symbol, ""), LV2 + "portProperty"):
        wrong.append(f"the atom port {symbol} is not optional: a host with audio and controls only could not run us")
for message in wrong:
    print("FAIL: " + message, file=sys.stderr)
sys.exit(1 if wrong else 0)
PY

# lv2_validate checks every file against Debian's LV2 schemas: nothing may be wrong.
lv2_validate "$bundle"/*.ttl >"$WORK/validate.log" 2>&1 || true
grep -E "^error:|Found [0-9]+ error" "$WORK/validate.log" | sed 's/^/    /'
grep -q "^Found 0 errors" "$WORK/validate.log" || fail "lv2_validate finds errors"

# The plug-in's one program is no preset: hosts list the factory presets only.
awk '/^\tPresets:/ { on = 1; next } on && /^$/ { exit } on { sub(/^[ \t]+/, ""); print }' "$WORK/lv2info.log" \
    >"$WORK/presets.txt"
[ ! -s "$WORK/presets.txt" ] || fail "the bundle lists presets: $(tr '\n' ',' <"$WORK/presets.txt")"
echo "PASS"

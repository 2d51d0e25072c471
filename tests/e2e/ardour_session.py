#!/usr/bin/env python3
"""The plug-in's saved state inside an Ardour 7 session.

  ardour_session.py block OUT.bin id=value... rowN=16DIGITS...
      writes a state block (JUCE's XML envelope) with the given parameters and pattern rows;
      parameters not named keep their defaults, rows not named are empty
  ardour_session.py inject SESSION_DIR SNAPSHOT lv2|vst3 BLOCK.bin
      puts the block into the snapshot as the plug-in's state: for the LV2, the state string in
      a copy of the state folder the snapshot names under plugins/, which the snapshot then
      names; for the VST3, the component chunk inside the snapshot's XML, with its offsets and
      sizes
  ardour_session.py lv2-state DIR URI BLOCK.bin
      writes an LV2 state folder holding the block, as jalv -l reads it
  ardour_session.py show SESSION_DIR SNAPSHOT lv2|vst3
      prints the state the snapshot holds: "rowN DIGITS" lines, then "id value" lines
  ardour_session.py holds SESSION_DIR SNAPSHOT lv2|vst3 BLOCK.bin
      the state the snapshot holds must have the block's pattern and parameter values
  ardour_session.py controls CONTROLS.txt BLOCK.bin [plain]
      CONTROLS.txt holds "control NAME VALUE" lines as Ardour shows a VST3's parameters
      (normalised, named as the plug-in names them), or with "plain" as it shows the LV2's
      control ports (plain values): each must show the block's value

Exit status 1 with a one-line message when a file or the plug-in's entry is missing."""
import base64
import os
import re
import shutil
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "python"))
import nebrisk_state  # noqa: E402
from nebrisk_state import from_juce_base64, to_juce_base64  # noqa: E402

DEFAULTS = {"drive": 50, "filterCutoff": 20000, "filterReso": 0.707, "filterType": 0, "glitchChaos": 50,
            "glitchOn": 0, "mix": 100, "mode": 0, "output": 0}
STATE_KEY = re.compile(r'(<[^>]*:StateString>\s*")([^"]*)(")')


def fail(message):
    print("ardour_session.py: " + message, file=sys.stderr)
    sys.exit(1)


def make_block(args):
    values, rows = dict(DEFAULTS), ["0" * nebrisk_state.STEPS] * nebrisk_state.ROWS
    for arg in args:
        key, _, value = arg.partition("=")
        if key.startswith("row") and key[3:].isdigit() and int(key[3:]) < len(rows):
            rows[int(key[3:])] = value
        elif key in values:
            values[key] = float(value)
        else:
            fail(f"unknown setting '{arg}'")
    try:
        return nebrisk_state.build_state({i: f"{v:g}" for i, v in values.items()}, rows)
    except nebrisk_state.StateError as error:
        fail(str(error))


def parse_block(block):
    try:
        values, rows = nebrisk_state.parse_state(block)
        numbers = nebrisk_state.float_values(values)
    except nebrisk_state.StateError as error:
        fail(f"the stored state: {error}")
    return [f"row{r} {text}" for r, text in enumerate(rows)] + [f"{i} {v:g}" for i, v in numbers.items()]


def snapshot_path(session_dir, snapshot):
    path = os.path.join(session_dir, snapshot + ".ardour")
    if not os.path.isfile(path):
        fail(f"no snapshot {path}")
    return path


def plugin_processor(root, fmt):
    for proc in root.iter("Processor"):
        if proc.get("type") == fmt and proc.get("name") == "Nebrisk Tessit":
            return proc
    fail(f"the session has no {fmt} Nebrisk Tessit")


def lv2_state_file(session_dir, snapshot):
    root = ET.parse(snapshot_path(session_dir, snapshot)).getroot()
    proc = plugin_processor(root, "lv2")
    node = proc.find("lv2")
    if node is None or not node.get("state-dir"):
        fail("the LV2 entry names no state folder")
    path = os.path.join(session_dir, "plugins", proc.get("id"), node.get("state-dir"), "state.ttl")
    if not os.path.isfile(path):
        fail(f"no LV2 state file {path}")
    return path


# A VST3 chunk as Ardour stores it: "VST3", version, class ID (32 characters), the offset of the
# chunk list; the component state; then "List", an entry count and per entry an ID, offset, size.
def vst3_component(chunk):
    if chunk[:4] != b"VST3":
        fail("the VST3 chunk has no VST3 header")
    list_at = struct.unpack_from("<q", chunk, 40)[0]
    if chunk[list_at:list_at + 4] != b"List":
        fail("the VST3 chunk has no chunk list")
    for n in range(struct.unpack_from("<i", chunk, list_at + 4)[0]):
        ident, offset, size = struct.unpack_from("<4sqq", chunk, list_at + 8 + 20 * n)
        if ident == b"Comp":
            return offset, size
    fail("the VST3 chunk has no component state")


def vst3_chunk_node(root):
    proc = plugin_processor(root, "vst3")
    node = proc.find("vst3/chunk")
    if node is None or not node.text:
        fail("the VST3 entry holds no chunk")
    return node


def inject(session_dir, snapshot, fmt, block):
    if fmt == "lv2":
        # Snapshots saved without a change in between share one state folder: this snapshot gets
        # a copy of its own, named in its XML.
        old_path = lv2_state_file(session_dir, snapshot)
        text = open(old_path).read()
        if not STATE_KEY.search(text):
            fail(f"no state string in {old_path}")
        folder = "nebrisk-" + snapshot
        new_dir = os.path.join(os.path.dirname(os.path.dirname(old_path)), folder)
        if os.path.dirname(old_path) != new_dir:
            shutil.rmtree(new_dir, ignore_errors=True)
            shutil.copytree(os.path.dirname(old_path), new_dir)
        with open(os.path.join(new_dir, "state.ttl"), "w") as f:
            f.write(STATE_KEY.sub(lambda m: m.group(1) + to_juce_base64(block) + m.group(3), text, count=1))
        path = snapshot_path(session_dir, snapshot)
        xml = open(path).read()
        at = xml.index('state-dir="', xml.index('type="lv2"')) + len('state-dir="')
        with open(path, "w") as f:
            f.write(xml[:at] + folder + xml[xml.index('"', at):])
        return

    path = snapshot_path(session_dir, snapshot)
    text = open(path).read()
    tree = ET.fromstring(text)
    old = base64.b64decode(vst3_chunk_node(tree).text)
    offset, size = vst3_component(old)
    component = old[offset:offset + size]
    # JUCE appends its private data after the block; it is kept as it was.
    try:
        tail = component[nebrisk_state.block_size(component):]
    except nebrisk_state.StateError as error:
        fail(f"the VST3 component state: {error}")
    new_component = block + tail
    chunk = old[:40] + struct.pack("<q", 48 + len(new_component)) + new_component
    chunk += b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", 48, len(new_component))
    encoded = base64.b64encode(chunk).decode()
    # The XML is edited as text so that everything else stays byte for byte as Ardour wrote it.
    start = text.index(">", text.index('type="vst3"'))
    chunk_open = text.index("<chunk>", start) + len("<chunk>")
    chunk_close = text.index("</chunk>", chunk_open)
    with open(path, "w") as f:
        f.write(text[:chunk_open] + encoded + text[chunk_close:])


def stored_state(session_dir, snapshot, fmt):
    if fmt == "lv2":
        path = lv2_state_file(session_dir, snapshot)
        match = STATE_KEY.search(open(path).read())
        if not match:
            fail(f"no state string in {path}")
        try:
            block = from_juce_base64(match.group(2))
        except nebrisk_state.StateError as error:
            fail(f"{path}: {error}")
    else:
        chunk = base64.b64decode(vst3_chunk_node(ET.parse(snapshot_path(session_dir, snapshot)).getroot()).text)
        offset, size = vst3_component(chunk)
        block = chunk[offset:offset + size]
    return parse_block(block)


# Ranges and skews of the nine parameters, for the normalised values a VST3 host shows.
RANGES = {"Drive": ("drive", 0, 100, 1), "Mix": ("mix", 0, 100, 1), "Output": ("output", -24, 6, 1),
          "Mode": ("mode", 0, 3, 1), "Filter Cutoff": ("filterCutoff", 20, 20000, 0.3),
          "Filter Resonance": ("filterReso", 0.1, 10, 0.5), "Filter Type": ("filterType", 0, 2, 1),
          "Glitch On": ("glitchOn", 0, 1, 1), "Glitch Chaos": ("glitchChaos", 0, 100, 1)}


def settings_of(lines):
    return dict(line.split(" ", 1) for line in lines)


def holds(session_dir, snapshot, fmt, block):
    stored = settings_of(stored_state(session_dir, snapshot, fmt))
    wanted = settings_of(parse_block(block))
    wrong = [f"{key}: {stored.get(key)} instead of {value}" for key, value in wanted.items()
             if key.startswith("row") and stored.get(key) != value
             or not key.startswith("row") and abs(float(stored.get(key, "nan")) - float(value)) > 1e-3]
    for line in wrong:
        print(f"FAIL: {snapshot} ({fmt}) {line}")
    return 1 if wrong else 0


def controls(path, block, plain=False):
    wanted = settings_of(parse_block(block))
    shown, wrong = {}, []
    for line in open(path):
        if line.startswith("control "):
            name, _, value = line[len("control "):].rstrip("\n").rpartition(" ")
            shown[name] = float(value)
    for name, (ident, lo, hi, skew) in RANGES.items():
        expected = float(wanted[ident]) if plain else ((float(wanted[ident]) - lo) / (hi - lo)) ** skew
        tolerance = (hi - lo) * 1e-5 if plain else 1e-3
        if name not in shown:
            wrong.append(f"no control {name}")
        elif abs(shown[name] - expected) > tolerance:
            wrong.append(f"{name} shows {shown[name]:g}, the plug-in runs {wanted[ident]} ({expected:.4f})")
    for line in wrong:
        print("FAIL: " + line)
    return 1 if wrong else 0


def write_lv2_state(folder, uri, block):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "manifest.ttl"), "w") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                f"<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <{uri}> ;\n\trdfs:seeAlso <state.ttl> .\n")
    with open(os.path.join(folder, "state.ttl"), "w") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                f"<>\n\ta pset:Preset ;\n\tlv2:appliesTo <{uri}> ;\n"
                f"\tstate:state [\n\t\t<{uri}:StateString> \"{to_juce_base64(block)}\"\n\t] .\n")


def main():
    args = sys.argv[1:]
    if args[:1] == ["block"] and len(args) >= 2:
        with open(args[1], "wb") as f:
            f.write(make_block(args[2:]))
    elif args[:1] == ["inject"] and len(args) == 5 and args[3] in ("lv2", "vst3"):
        with open(args[4], "rb") as f:
            inject(args[1], args[2], args[3], f.read())
    elif args[:1] == ["lv2-state"] and len(args) == 4:
        with open(args[3], "rb") as f:
            write_lv2_state(args[1], args[2], f.read())
    elif args[:1] == ["show"] and len(args) == 4 and args[3] in ("lv2", "vst3"):
        print("\n".join(stored_state(args[1], args[2], args[3])))
    elif args[:1] == ["holds"] and len(args) == 5 and args[3] in ("lv2", "vst3"):
        with open(args[4], "rb") as f:
            sys.exit(holds(args[1], args[2], args[3], f.read()))
    elif args[:1] == ["controls"] and len(args) in (3, 4) and args[3:] in ([], ["plain"]):
        with open(args[2], "rb") as f:
            sys.exit(controls(args[1], f.read(), args[3:] == ["plain"]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()

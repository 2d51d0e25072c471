#!/usr/bin/env python3
"""Writes the plug-in's saved state with the given parameter values, twice: as the raw state
block (JUCE's XML envelope) for nebrisk-render --state, and as an LV2 state folder for jalv -l,
where the JUCE LV2 wrapper keeps the same block as JUCE base-64 text.
  make_state.py STATE.bin STATE_DIR URI id=value..."""
import os
import struct
import sys

IDS = ["drive", "filterCutoff", "filterReso", "filterType", "glitchChaos", "glitchOn", "mix", "mode", "output"]
DEFAULTS = {"drive": 50, "filterCutoff": 20000, "filterReso": 0.707, "filterType": 0, "glitchChaos": 50,
            "glitchOn": 0, "mix": 100, "mode": 0, "output": 0}
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    bits = int.from_bytes(data, "little")
    chars = ((len(data) * 8) + 5) // 6
    return f"{len(data)}." + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(chars))


def main():
    block_path, state_dir, uri = sys.argv[1:4]
    values = dict(DEFAULTS)
    for arg in sys.argv[4:]:
        key, value = arg.split("=", 1)
        values[key] = float(value)

    params = "".join(f'<PARAM id="{i}" value="{values[i]:g}"/>' for i in IDS)
    rows = "".join(f' row{r}="{"0" * 16}"' for r in range(5))
    xml = f'<?xml version="1.0" encoding="UTF-8"?> <Parameters>{params}<GlitchGrid{rows}/></Parameters>'
    text = xml.encode("utf-8")
    block = struct.pack("<II", 0x21324356, len(text)) + text + b"\0"

    with open(block_path, "wb") as f:
        f.write(block)

    os.makedirs(state_dir, exist_ok=True)
    with open(os.path.join(state_dir, "manifest.ttl"), "w") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                f"<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <{uri}> ;\n\trdfs:seeAlso <state.ttl> .\n")
    with open(os.path.join(state_dir, "state.ttl"), "w") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                f"<>\n\ta pset:Preset ;\n\tlv2:appliesTo <{uri}> ;\n"
                f"\tstate:state [\n\t\t<{uri}:StateString> \"{juce_base64(block)}\"\n\t] .\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Reads and writes the "filterState" value of the standalone app's settings file.

JUCE keeps the state block in its own base-64 form: the byte count, a dot, then six bits per
character, least significant bits first, from the alphabet below.

  state_block.py encode BLOCK_FILE        prints the settings value for a state block
  state_block.py show SETTINGS_FILE       prints the state held in the settings file, one item per line
"""
import sys
import xml.etree.ElementTree as ET

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def encode(data):
    bits = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(ALPHABET[(bits >> (6 * i)) & 63] for i in range(chars))


def decode(text):
    count, _, chars = text.partition(".")
    bits = 0
    for i, c in enumerate(chars):
        bits |= ALPHABET.index(c) << (6 * i)
    return (bits & ((1 << (8 * int(count))) - 1)).to_bytes(int(count), "little")


def show(settings_path):
    values = [v for v in ET.parse(settings_path).getroot().iter("VALUE") if v.get("name") == "filterState"]
    if not values:
        sys.exit("no filterState in " + settings_path)
    block = decode(values[0].get("val"))
    if block[:4] != b"VC2!" or block[-1] != 0:
        sys.exit("filterState is not a state block")
    root = ET.fromstring(block[8:-1])
    for element in root:
        if element.tag == "PARAM":
            print(f"{element.get('id')} {float(element.get('value')):.4f}")
        elif element.tag == "GlitchGrid":
            for n in range(5):
                print(f"row{n} {element.get(f'row{n}')}")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("encode", "show"):
        sys.exit(__doc__)
    if sys.argv[1] == "encode":
        with open(sys.argv[2], "rb") as f:
            print(encode(f.read()))
    else:
        show(sys.argv[2])

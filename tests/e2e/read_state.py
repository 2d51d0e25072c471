#!/usr/bin/env python3
"""Prints the plug-in state the standalone app saved under "filterState" in its settings file.

Output, one item a line: "rowN <16 hex digits>" for the glitch pattern, then "<param id> <value>".
The value is JUCE's MemoryBlock base-64 form ("<size>.<chars>", its own alphabet, bits taken from
the least significant end), holding XML behind the 8-byte "VC2!" header.
"""
import struct
import sys
import xml.etree.ElementTree as ET

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_memory_block(text):
    size_text, _, chars = text.partition(".")
    size = int(size_text)
    data = bytearray(size)
    for i, c in enumerate(chars):
        value = ALPHABET.index(c)
        for j in range(6):
            bit = i * 6 + j
            if bit // 8 < size and (value >> j) & 1:
                data[bit // 8] |= 1 << (bit % 8)
    return bytes(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: read_state.py SETTINGS_FILE")
    settings = ET.parse(sys.argv[1]).getroot()
    values = [v.get("val") for v in settings.iter("VALUE") if v.get("name") == "filterState"]
    if not values or not values[0]:
        sys.exit("no filterState in " + sys.argv[1])
    block = decode_memory_block(values[0])
    magic, length = struct.unpack_from("<II", block)
    if magic != 0x21324356:
        sys.exit("filterState is not an XML state block")
    root = ET.fromstring(block[8 : 8 + length].decode("utf-8"))
    grid = root.find("GlitchGrid")
    for r in range(5):
        print("row%d %s" % (r, grid.get("row%d" % r)))
    for param in root.iter("PARAM"):
        print(param.get("id"), param.get("value"))


if __name__ == "__main__":
    main()

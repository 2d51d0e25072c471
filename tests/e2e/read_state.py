#!/usr/bin/env python3
"""Prints the plug-in state the standalone app saved under "filterState" in its settings file.

Output, one item a line: "rowN <16 hex digits>" for the glitch pattern, then "<param id> <value>"
with the value's text as saved.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "python"))
import nebrisk_state  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: read_state.py SETTINGS_FILE")
    try:
        values, rows = nebrisk_state.parse_state(nebrisk_state.block_from_settings(sys.argv[1]))
    except nebrisk_state.StateError as error:
        sys.exit(f"read_state.py: {error}")
    for r, text in enumerate(rows):
        print("row%d %s" % (r, text))
    for ident, value in values.items():
        print(ident, value)


if __name__ == "__main__":
    main()

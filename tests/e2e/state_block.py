#!/usr/bin/env python3
"""Reads and writes the "filterState" value of the standalone app's settings file, where JUCE
keeps the state block in its own base-64 form.

  state_block.py encode BLOCK_FILE        prints the settings value for a state block
  state_block.py show SETTINGS_FILE       prints the state held in the settings file, one item per line
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "python"))
import nebrisk_state  # noqa: E402


def show(settings_path):
    values, rows = nebrisk_state.parse_state(nebrisk_state.block_from_settings(settings_path))
    for ident, value in nebrisk_state.float_values(values).items():
        print(f"{ident} {value:.4f}")
    if any(text is not None for text in rows):
        for n, text in enumerate(rows):
            print(f"row{n} {text}")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("encode", "show"):
        sys.exit(__doc__)
    try:
        if sys.argv[1] == "encode":
            with open(sys.argv[2], "rb") as f:
                print(nebrisk_state.to_juce_base64(f.read()))
        else:
            show(sys.argv[2])
    except nebrisk_state.StateError as error:
        sys.exit(f"state_block.py: {error}")

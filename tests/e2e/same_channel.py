#!/usr/bin/env python3
"""Checks that one channel of a 32-bit float WAV file holds another file's channel bit for bit.
  same_channel.py A.wav CHANNEL_A B.wav CHANNEL_B
Channels count from 0; the files may have different channel counts. Exit 1 with the first
difference when they are not the same."""
import array
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "python"))
import nebrisk_wav  # noqa: E402


def channel(path, index):
    try:
        channels, _, body = nebrisk_wav.float_data(open(path, "rb").read())
    except ValueError as error:
        sys.exit(f"{path}: {error}")
    if index >= channels:
        sys.exit(f"{path} has no channel {index}")
    bits = array.array("I")
    bits.frombytes(body[:len(body) - len(body) % 4])
    return bits[index::channels]


a, b = channel(sys.argv[1], int(sys.argv[2])), channel(sys.argv[3], int(sys.argv[4]))
if len(a) != len(b):
    sys.exit(f"{len(a)} frames against {len(b)}")
for i, (x, y) in enumerate(zip(a, b)):
    if x != y:
        fx, fy = struct.unpack("<2f", struct.pack("<2I", x, y))
        sys.exit(f"first difference at frame {i}: {fx!r} against {fy!r}")
print(f"{len(a)} frames the same")

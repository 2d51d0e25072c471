#!/usr/bin/env python3
"""Checks that one channel of a 32-bit float WAV file holds another file's channel bit for bit.
  same_channel.py A.wav CHANNEL_A B.wav CHANNEL_B
Channels count from 0; the files may have different channel counts. Exit 1 with the first
difference when they are not the same."""
import array
import struct
import sys


def channel(path, index):
    raw = open(path, "rb").read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise SystemExit(f"{path} is not a WAV file")
    pos, fmt = 12, None
    while pos + 8 <= len(raw):
        chunk, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, bits)
        elif chunk == b"data":
            if fmt is None or fmt[0] != 3 or fmt[2] != 32 or index >= fmt[1]:
                raise SystemExit(f"{path}: no channel {index} of 32-bit float (format {fmt})")
            bits = array.array("I")
            bits.frombytes(body[:len(body) - len(body) % 4])
            return bits[index::fmt[1]]
        pos += 8 + size + (size & 1)
    raise SystemExit(f"{path}: no audio data")


a, b = channel(sys.argv[1], int(sys.argv[2])), channel(sys.argv[3], int(sys.argv[4]))
if len(a) != len(b):
    sys.exit(f"{len(a)} frames against {len(b)}")
for i, (x, y) in enumerate(zip(a, b)):
    if x != y:
        fx, fy = struct.unpack("<2f", struct.pack("<2I", x, y))
        sys.exit(f"first difference at frame {i}: {fx!r} against {fy!r}")
print(f"{len(a)} frames the same")

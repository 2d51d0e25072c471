#!/usr/bin/env python3
"""Compares a recording with a reference render, allowing only for a start offset: the recording
is the render delayed by a whole number of frames. Each file is raw interleaved stereo float32,
or a 32-bit float WAV (read here: sox would clip it to full scale on conversion).
  compare_offset.py RECORDED RENDERED MAX_OFFSET_FRAMES [TOLERANCE]
Prints the offset and the largest difference; exit 1 when they do not match."""
import array
import struct
import sys

TOLERANCE = float(sys.argv[4]) if len(sys.argv) > 4 else 1.0e-6


def load(path):
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] == b"RIFF" and raw[8:12] == b"WAVE":
        raw = wav_float_data(raw)
    data = array.array("f")
    data.frombytes(raw)
    return data


def wav_float_data(raw):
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
            if fmt != (3, 2, 32):
                sys.exit(f"FAIL: expected stereo 32-bit float WAV, found format {fmt}")
            return body
        pos += 8 + size + (size & 1)
    sys.exit("FAIL: no audio data in the WAV file")


def main():
    recorded, rendered, max_offset = load(sys.argv[1]), load(sys.argv[2]), int(sys.argv[3])
    frames = len(rendered) // 2
    first = next((i for i, v in enumerate(rendered) if abs(v) > 1.0e-4), None)
    if first is None:
        print("FAIL: the render is silent")
        return 1

    best = None
    for offset in range(0, max_offset + 1):
        if 2 * offset + len(rendered) > len(recorded):
            break
        # A cheap check on the first loud sample before the full comparison.
        if abs(recorded[first + 2 * offset] - rendered[first]) > TOLERANCE:
            continue
        worst = max(abs(recorded[2 * offset + i] - rendered[i]) for i in range(len(rendered)))
        if best is None or worst < best[1]:
            best = (offset, worst)
        if worst <= TOLERANCE:
            break

    if best is None:
        print(f"FAIL: no offset up to {max_offset} frames lines the recording up with the render")
        return 1

    offset, worst = best
    print(f"offset {offset} frames, {frames} frames compared, largest difference {worst:.3g}")
    if worst > TOLERANCE:
        print(f"FAIL: largest difference {worst:.3g} above {TOLERANCE}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

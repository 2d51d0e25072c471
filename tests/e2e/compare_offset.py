#!/usr/bin/env python3
"""Compares a recording with a reference render, allowing only for a start offset: the recording
must hold the render's samples bit for bit, delayed by a whole number of frames. Each file is raw
interleaved stereo float32, or a 32-bit float WAV (read here: sox would clip it to full scale on
conversion).
  compare_offset.py RECORDED RENDERED MAX_OFFSET_FRAMES [XRUNS]
XRUNS (nebrisk-jack-loop's RECORDED.xruns) holds the recorded frame at each xrun JACK reported:
the recording is not compared within XRUN_MARGIN frames of those, and must be exact everywhere
else, at one offset.
Prints the offset found; when there is none, the closest offset and how far it is off. Exit 1
when no offset gives an exact copy. (ardour_grid.py reads WAV files with wav_float_data.)"""
import array
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "python"))
import nebrisk_wav  # noqa: E402

# Only to line a failing recording up for the report: the pass itself is exact.
NEAR = 1.0e-3
# Frames left out on either side of a reported xrun: the report comes a cycle or two after the
# late one, and a recording under load differed over some five 512-frame cycles around each.
XRUN_MARGIN = 8192


def load(path):
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] == b"RIFF" and raw[8:12] == b"WAVE":
        raw = wav_float_data(raw)
    if len(raw) % 8:
        raise ValueError(f"{path} does not hold whole stereo float32 frames")
    values, bits = array.array("f"), array.array("I")
    values.frombytes(raw)
    bits.frombytes(raw)
    return values, bits


def wav_float_data(raw):
    channels, _, body = nebrisk_wav.float_data(raw)
    if channels != 2:
        raise ValueError(f"expected stereo 32-bit float WAV, found {channels} channels")
    return body


def read_spans(path):
    """The recorded frames [start, end) left out around each xrun, merged."""
    spans = []
    for x in sorted(int(line) for line in open(path) if line.strip()):
        start, end = max(0, x - XRUN_MARGIN), x + XRUN_MARGIN
        if spans and start <= spans[-1][1]:
            spans[-1][1] = max(spans[-1][1], end)
        else:
            spans.append([start, end])
    return spans


def kept(frames, offset, spans):
    """The rendered frame ranges [a, b) compared at an offset: all but those recorded in a span."""
    ranges, a = [], 0
    for start, end in spans:
        start, end = min(frames, max(0, start - offset)), min(frames, end - offset)
        if end <= a:
            continue
        if start > a:
            ranges.append((a, start))
        a = max(a, end)
    if a < frames:
        ranges.append((a, frames))
    return ranges


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        (recorded, recorded_bits), (rendered, rendered_bits) = load(sys.argv[1]), load(sys.argv[2])
        spans = read_spans(sys.argv[4]) if len(sys.argv) == 5 else []
    except (OSError, ValueError) as error:
        print(f"FAIL: {error}")
        return 1
    max_offset = int(sys.argv[3])
    n, frames = len(rendered), len(rendered) // 2
    first = next((i for i, v in enumerate(rendered) if abs(v) > 1.0e-4), None)
    if first is None:
        print("FAIL: the render is silent")
        return 1
    if spans:
        print(f"JACK reported xruns while recording: recorded frames {[tuple(s) for s in spans]} are not compared")

    offsets = [o for o in range(0, max_offset + 1) if 2 * o + n <= len(recorded)]
    for offset in offsets:
        start = 2 * offset
        ranges = kept(frames, offset, spans)
        # A cheap look at the first loud sample before the whole comparison.
        if any(a <= first // 2 < b for a, b in ranges) and recorded_bits[start + first] != rendered_bits[first]:
            continue
        if all(recorded_bits[start + 2 * a:start + 2 * b] == rendered_bits[2 * a:2 * b] for a, b in ranges):
            compared = sum(b - a for a, b in ranges)
            if compared < frames // 2:
                print(f"FAIL: offset {offset} frames, but only {compared} of {frames} frames lie clear of the xruns")
                return 1
            print(f"offset {offset} frames, {compared} frames compared, bit-identical"
                  + (f" ({frames - compared} left out around xruns)" if compared < frames else ""))
            return 0

    closest = None
    for offset in offsets:
        start = 2 * offset
        if abs(recorded[start + first] - rendered[first]) <= NEAR:
            indices = [i for a, b in kept(frames, offset, spans) for i in range(2 * a, 2 * b)]
            diffs = [i for i in indices if recorded_bits[start + i] != rendered_bits[i]]
            worst = max((abs(recorded[start + i] - rendered[i]) for i in diffs), default=0.0)
            if closest is None or len(diffs) < closest[1]:
                closest = (offset, len(diffs), worst, diffs[0] // 2 if diffs else -1)

    if closest is None:
        print(f"FAIL: no offset up to {max_offset} frames lines the recording up with the render")
    else:
        offset, count, worst, frame = closest
        print(f"FAIL: not bit-identical; closest at offset {offset} frames, {count} of {n} samples differ, "
              f"by up to {worst:.3g}, the first at rendered frame {frame}")
    return 1


if __name__ == "__main__":
    sys.exit(main())

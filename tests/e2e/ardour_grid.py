#!/usr/bin/env python3
"""Judges Ardour's exports of the plug-in against nebrisk-render's.

  ardour_grid.py aligned EXPORT.wav OFFSET LENGTH
      the export is complete (OFFSET + LENGTH frames) and silent before OFFSET, where the signal
      starts: a plug-in without latency cannot sound before its input
  ardour_grid.py same EXPORT.wav RENDER.wav OFFSET
      the export, from frame OFFSET on, must equal the render sample for sample
  ardour_grid.py near EXPORT.wav OTHER.wav WINDOW FRAME...
      two exports of the same session must be equal sample for sample, except within WINDOW
      frames of each FRAME (where an automation step lies); prints the spans where they differ
  ardour_grid.py grid EXPORT.wav CLEAN.wav OFFSET BPM TOLERANCE
      the export ran a CRUSH block on every even step; CLEAN is the same setting rendered with
      the glitch stage off. A frame is "altered" where the export differs from CLEAN. Every step
      boundary of the host's sixteenth-note grid (sample 0 is position 0) inside the signal must
      see the change within TOLERANCE frames of the boundary. Prints each boundary's offset and
      the altered share of even and odd steps.

Both files are stereo 32-bit float WAV at 48 kHz. Exit status 1 on a mismatch, 2 on bad input."""
import array
import math
import sys

import compare_offset

RATE = 48000


def frames(path):
    """The frames of a stereo 32-bit float WAV file, as (left, right) pairs."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    try:
        body = compare_offset.wav_float_data(raw)
    except ValueError as error:
        raise ValueError(f"{path}: {error}") from None
    data = array.array("f")
    data.frombytes(body[:len(body) - len(body) % 8])
    return list(zip(data[0::2], data[1::2]))


def aligned(export_path, offset, length):
    export = frames(export_path)
    if len(export) < offset + length:
        print(f"FAIL: the export has {len(export)} frames, expected {offset + length}")
        return 1
    early = next((i for i in range(offset) if export[i] != (0.0, 0.0)), None)
    if early is not None:
        print(f"FAIL: the export sounds at frame {early}, before the signal starts at {offset}")
        return 1
    return 0


def same(export_path, render_path, offset):
    export, render = frames(export_path), frames(render_path)
    if len(export) < offset + len(render):
        print(f"FAIL: the export has {len(export)} frames, expected {offset + len(render)}")
        return 1
    if any(x != (0.0, 0.0) for x in export[:offset]):
        print("FAIL: the export is not silent before the region")
        return 1
    differing = [i for i, r in enumerate(render) if export[offset + i] != r]
    if differing:
        i = differing[0]
        print(f"FAIL: {len(differing)} of {len(render)} frames differ, the first at frame {i}: "
              f"{export[offset + i]} against {render[i]}")
        return 1
    print(f"bit-identical: {len(render)} frames")
    return 0


def near(export_path, other_path, window, points):
    export, other = frames(export_path), frames(other_path)
    if len(export) != len(other):
        print(f"FAIL: the exports have {len(export)} and {len(other)} frames")
        return 1
    spans = []
    for i, (a, b) in enumerate(zip(export, other)):
        if a != b:
            if spans and spans[-1][1] >= i - window:
                spans[-1][1] = i + 1
            else:
                spans.append([i, i + 1])
    outside = [(lo, hi) for lo, hi in spans if not any(p - window <= lo and hi <= p + window for p in points)]
    print("differ in " + (", ".join(f"{lo}-{hi}" for lo, hi in spans) or "no frame"))
    for lo, hi in outside:
        print(f"FAIL: frames {lo} to {hi} differ, further than {window} frames from any step")
    return 1 if outside else 0


def grid(export_path, clean_path, offset, bpm, tolerance):
    export, clean = frames(export_path), frames(clean_path)
    n = len(clean)
    if len(export) < offset + n:
        print(f"FAIL: the export has {len(export)} frames, expected {offset + n}")
        return 1
    altered = [export[offset + i] != clean[i] for i in range(n)]
    step_length = RATE * 60.0 / (bpm * 4.0)

    # Steps lying wholly inside the signal, by absolute frame.
    first_step = int(-(-offset // step_length))
    last_step = int((offset + n) // step_length) - 1
    shares = {0: [], 1: []}
    for step in range(first_step, last_step):
        start, end = int(round(step * step_length)) - offset, int(round((step + 1) * step_length)) - offset
        shares[step % 2].append(sum(altered[start:end]) / (end - start))

    failures, offsets = [], []
    half = int(step_length // 2)
    for step in range(first_step + 1, last_step):
        boundary = math.ceil(step * step_length) - offset
        lo, hi = boundary - half, boundary + half
        window = altered[lo:hi]
        if step % 2 == 0:  # clean to altered
            hits = [i for i, a in enumerate(window) if a]
            at = lo + hits[0] if hits else hi
        else:  # altered to clean
            hits = [i for i, a in enumerate(window) if a]
            at = lo + hits[-1] + 1 if hits else lo
        delay = at - boundary
        offsets.append(delay)
        if abs(delay) > tolerance:
            failures.append(f"step {step % 16} at frame {boundary + offset}: change {delay:+d} frames away")

    even, odd = shares[0], shares[1]
    print(f"{bpm:g} BPM, step {step_length:g} frames, tolerance {tolerance}: {len(offsets)} boundaries, "
          f"change {min(offsets)} to {max(offsets)} frames after the boundary (mean {sum(offsets) / len(offsets):.0f})")
    print(f"altered share: even steps {100 * sum(even) / len(even):.1f} % (min {100 * min(even):.1f} %), "
          f"odd steps {100 * sum(odd) / len(odd):.1f} % (max {100 * max(odd):.1f} %)")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    try:
        if args[:1] == ["aligned"] and len(args) == 4:
            return aligned(args[1], int(args[2]), int(args[3]))
        if args[:1] == ["same"] and len(args) == 4:
            return same(args[1], args[2], int(args[3]))
        if args[:1] == ["near"] and len(args) >= 5:
            return near(args[1], args[2], int(args[3]), [int(a) for a in args[4:]])
        if args[:1] == ["grid"] and len(args) == 6:
            return grid(args[1], args[2], int(args[3]), float(args[4]), int(args[5]))
    except (OSError, ValueError) as error:
        print(f"ardour_grid.py: {error}", file=sys.stderr)
        return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())

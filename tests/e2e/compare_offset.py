#!/usr/bin/env python3
"""Compares a recording with a reference render, both raw interleaved stereo float32, allowing
only for a start offset: the recording is the render delayed by a whole number of frames.
Prints the offset and the largest difference; exit 1 when they do not match."""
import array
import sys

TOLERANCE = 1.0e-6


def load(path):
    data = array.array("f")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    return data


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

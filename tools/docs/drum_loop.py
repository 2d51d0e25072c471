#!/usr/bin/env python3
"""Writes a short drum-like test loop: kick on beats 1 and 3, snare on 2 and 4, closed hats on
every eighth, at 120 beats per minute, as a stereo 32-bit float WAV at 48 kHz. The noise comes
from a fixed seed, so the file is the same on every run.
  drum_loop.py OUTPUT.wav [BARS]"""
import math
import random
import struct
import sys

RATE = 48000
BPM = 120.0


def kick(t):
    # A sine that falls from 150 Hz to 45 Hz, with a fast decay.
    phase = 2 * math.pi * (45 * t + (150 - 45) * 0.03 * (1 - math.exp(-t / 0.03)))
    return 0.9 * math.sin(phase) * math.exp(-t / 0.18)


def snare(t, noise):
    return (0.45 * noise * math.exp(-t / 0.07) + 0.35 * math.sin(2 * math.pi * 190 * t) * math.exp(-t / 0.05))


def hat(t, noise, previous):
    # Noise minus its previous sample: most of its energy above a few kHz.
    return 0.25 * (noise - previous) * math.exp(-t / 0.015)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    bars = int(sys.argv[2]) if len(sys.argv) == 3 else 2
    rng = random.Random(20261213)
    beat = int(RATE * 60 / BPM)
    length = bars * 4 * beat
    left, right = [0.0] * length, [0.0] * length

    events = []
    for b in range(bars * 4):
        start = b * beat
        events.append(("kick" if b % 2 == 0 else "snare", start))
        events.append(("hat", start))
        events.append(("hat", start + beat // 2))

    for kind, start in events:
        span = min(length - start, int(RATE * 0.5))
        previous = 0.0
        for i in range(span):
            t = i / RATE
            noise = rng.uniform(-1.0, 1.0)
            if kind == "kick":
                v = kick(t)
                pan = (1.0, 1.0)
            elif kind == "snare":
                v = snare(t, noise)
                pan = (0.9, 1.0)
            else:
                v = hat(t, noise, previous)
                pan = (1.0, 0.7)
            previous = noise
            left[start + i] += v * pan[0] * 0.5
            right[start + i] += v * pan[1] * 0.5

    frames = b"".join(struct.pack("<ff", l, r) for l, r in zip(left, right))
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    with open(sys.argv[1], "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(frames)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(frames)) + frames)


if __name__ == "__main__":
    main()

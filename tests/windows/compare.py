#!/usr/bin/env python3
"""What `make windows-test` compares between the Linux and the Windows build.

  compare.py audio A.wav B.wav TOLERANCE   two 32-bit float WAV renders: same length, and no
                                           sample further apart than TOLERANCE (0: the same bits)
  compare.py state A.state B.state         two saved states: the same values and pattern
  compare.py fixed STATE                   exit 0 when the state's audio is fixed by its settings
                                           (no glitch effect that draws random numbers), else 1
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "python"))
import nebrisk_state  # noqa: E402
import nebrisk_wav  # noqa: E402


def float_samples(path):
    """The interleaved samples of a 32-bit float WAV file, as raw bytes and as floats."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        channels, _, samples = nebrisk_wav.float_data(data)
    except ValueError as error:
        sys.exit(f"{path}: {error}")
    return channels, samples, struct.unpack(f"<{len(samples) // 4}f", samples)


def compare_audio(a, b, tolerance):
    channels_a, bytes_a, floats_a = float_samples(a)
    channels_b, bytes_b, floats_b = float_samples(b)
    if channels_a != channels_b or len(floats_a) != len(floats_b):
        print(f"shapes differ: {channels_a} channels x {len(floats_a)} samples against "
              f"{channels_b} x {len(floats_b)}")
        return 1
    if bytes_a == bytes_b:
        print("the same bits")
        return 0
    worst = max(abs(x - y) if x == x and y == y else float("inf") for x, y in zip(floats_a, floats_b))
    differing = sum(1 for x, y in zip(floats_a, floats_b) if struct.pack("<f", x) != struct.pack("<f", y))
    print(f"{differing} of {len(floats_a)} samples differ, by up to {worst:.3g} (tolerance {tolerance:g})")
    return 0 if worst <= tolerance and tolerance > 0 else 1


def compare_state(a, b):
    with open(a, "rb") as f:
        state_a = nebrisk_state.parse_state(f.read())
    with open(b, "rb") as f:
        state_b = nebrisk_state.parse_state(f.read())
    values_a, rows_a = nebrisk_state.float_values(state_a[0]), state_a[1]
    values_b, rows_b = nebrisk_state.float_values(state_b[0]), state_b[1]
    if values_a != values_b or rows_a != rows_b:
        print(f"the states differ:\n  {values_a} {rows_a}\n  {values_b} {rows_b}")
        return 1
    print("the same values and pattern")
    return 0


def fixed_by_settings(path):
    """Glitches off, or only TAPE STOP and REVERSE (rows 1 and 3), which draw no random numbers."""
    with open(path, "rb") as f:
        values, rows = nebrisk_state.parse_state(f.read())
    if float(values.get("glitchOn", "0")) < 0.5:
        return 0
    return 0 if all(rows[r] is None or set(rows[r]) <= {"0"} for r in (0, 2, 4)) else 1


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "audio":
        return compare_audio(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    if len(sys.argv) == 4 and sys.argv[1] == "state":
        return compare_state(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 3 and sys.argv[1] == "fixed":
        return fixed_by_settings(sys.argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())

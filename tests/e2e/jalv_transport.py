#!/usr/bin/env python3
"""Judges the record nebrisk-jack-transport made of jalv running the LV2 with a CRUSH block on
every even step, fed 0.3 left and 0.7 right. A sample that differs from the input by more than a
hundredth is crushed (every crush depth the pattern's chaos allows moves one of the two levels by
0.04 or more); each cycle's record has its middle sample, its first sample and the offset where
the signal first changes within it.

  jalv_transport.py CYCLES.txt STEP_FRAMES [XRUNS.txt]

- transport stopped: the step clock runs on its own, so crushed and clean alternate in runs of a
  step's worth of cycles;
- transport rolling: each sample is crushed exactly when its JACK transport frame lies in an even
  step (frame 0 is step 0): a cycle's first sample has its step's state, and a step boundary
  inside a cycle changes the signal within one sample of it. Allowed: the graph's delay of a
  whole number of cycles and, after the transport starts or relocates, the cycles the message
  takes to arrive.
- around each xrun JACK reported (XRUNS.txt: the cycle count at each report) the record is not
  judged: a busy machine's late cycle loses or repeats a block on its way through the graph. A
  stopped step that touches those cycles is left out, and the graph's delay may differ on either
  side of them. Everywhere else the checks hold as strictly as without xruns.
Exit status 1 when either fails, 2 on bad input."""
import collections
import math
import sys

SETTLE = 3  # cycles after a start or relocate before the position must hold
# Cycles left out on either side of a reported xrun: the report comes from JACK's notification
# thread a cycle or two after the late one, and the graph needs a few cycles to be on time again
# (a recording under load differed over some five cycles around each).
XRUN_MARGIN = 8
MIN_SEGMENT = 20  # judged cycles a stretch between xruns needs to be given its own graph delay


def read_xruns(path):
    if path is None:
        return []
    return [int(line) for line in open(path) if line.strip()]


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    step = float(sys.argv[2])
    cycles = []
    for line in open(sys.argv[1]):
        rolling, frame, left, right, first_left, first_right, change = line.split()
        crushed = max(abs(float(left) - 0.3), abs(float(right) - 0.7)) > 0.01
        first_crushed = max(abs(float(first_left) - 0.3), abs(float(first_right) - 0.7)) > 0.01
        cycles.append((rolling == "1", int(frame), crushed, first_crushed, int(change)))
    if not cycles:
        print("FAIL: no cycles recorded")
        return 1
    xruns = read_xruns(sys.argv[3] if len(sys.argv) == 4 else None)
    excluded = set()
    for x in xruns:
        excluded.update(range(x - XRUN_MARGIN, x + XRUN_MARGIN + 1))
    if xruns:
        left_out = len(excluded & set(range(len(cycles))))
        print(f"JACK reported {len(xruns)} xruns while recording (at cycles {xruns[:10]}): "
              f"{left_out} cycles around them are not judged")
        if left_out > len(cycles) // 2:
            print("FAIL: too many xruns to judge the record (is the machine overloaded?)")
            return 1

    status = 0
    first_rolling = next((i for i, c in enumerate(cycles) if c[0]), len(cycles))
    runs, start = [], 0  # (first cycle, length) of each run of equal states while stopped
    for i in range(1, first_rolling + 1):
        if i == first_rolling or cycles[i][2] != cycles[i - 1][2]:
            runs.append((start, i - start))
            start = i
    # The first run started before the recording, the last one ends where the transport starts.
    full_runs = [length for first, length in runs[1:-1] if not excluded & set(range(first - 1, first + length + 1))]
    print(f"stopped: {first_rolling} cycles, runs of {full_runs}")
    if len(full_runs) < 3:
        print("FAIL: while the transport is stopped the steps do not run")
        status = 1

    rolling = [(i, c) for i, c in enumerate(cycles) if c[0]]
    if len(rolling) < 50:
        print("FAIL: the transport hardly rolled")
        return 1
    steps = collections.Counter(b[1][1] - a[1][1] for a, b in zip(rolling, rolling[1:]))
    frames_per_cycle = steps.most_common(1)[0][0]
    cycles_per_step = step / frames_per_cycle
    if len(full_runs) >= 3 and any(abs(r - cycles_per_step) > 1 for r in full_runs):
        print(f"FAIL: stopped, a step lasts {full_runs} cycles instead of {cycles_per_step:.1f}")
        status = 1

    # Cycles right after the transport starts or jumps are not judged, nor those around an xrun.
    # Each stretch between xruns is one segment with its own graph delay.
    judged = []  # (segment, cycle)
    since_jump, segment = 0, 0
    for n, (i, c) in enumerate(rolling):
        jump = n == 0 or c[1] != rolling[n - 1][1][1] + frames_per_cycle
        since_jump = 0 if jump else since_jump + 1
        if i in excluded:
            if judged and judged[-1][0] == segment:
                segment += 1
            continue
        if since_jump >= SETTLE:
            judged.append((segment, i))

    def off_the_steps(i, lag):
        """True when cycle i, made while the transport was at cycle i - lag's frame, is not
        crushed on the even steps' samples to within one sample."""
        frame = cycles[i - lag][1]
        first_step = math.floor(frame / step)
        boundary = math.ceil((first_step + 1) * step) - frame
        expected_change = boundary if boundary < frames_per_cycle else -1
        _, _, _, first_crushed, change = cycles[i]
        if first_crushed != (first_step % 2 == 0):
            return True
        if (change < 0) != (expected_change < 0):
            return True
        return change >= 0 and abs(change - expected_change) > 1

    def best_lag(members):
        best = None
        for lag in range(0, 4):
            lag_wrong = [i for i in members if i - lag >= 0 and cycles[i - lag][0] and off_the_steps(i, lag)]
            if best is None or len(lag_wrong) < len(best[1]):
                best = (lag, lag_wrong)
        return best

    # A stretch too short to show its own delay is judged at the delay that fits the whole record.
    overall_lag = best_lag([i for _, i in judged])[0]
    wrong, lags = [], []
    for seg in sorted({s for s, _ in judged}):
        members = [i for s, i in judged if s == seg]
        if len(members) >= MIN_SEGMENT:
            lag, seg_wrong = best_lag(members)
        else:
            lag = overall_lag
            seg_wrong = [i for i in members if i - lag >= 0 and cycles[i - lag][0] and off_the_steps(i, lag)]
        lags.append(lag)
        wrong += seg_wrong
    jumps = [rolling[n][1][1] for n in range(len(rolling)) if n == 0 or rolling[n][1][1] != rolling[n - 1][1][1] + frames_per_cycle]
    print(f"rolling: {len(rolling)} cycles from frames {jumps}, {len(judged)} judged, graph delay {lags} cycles, "
          f"{len(wrong)} off the transport's steps")
    for i in wrong[:5]:
        around = " ".join(f"{cycles[k][1]}:{'C' if cycles[k][3] else '-'}@{cycles[k][4]}"
                          for k in range(i - 3, min(i + 3, len(cycles))))
        print(f"  cycle {i}: frame:state around it {around}")
    if len(judged) < 200:
        print(f"FAIL: only {len(judged)} rolling cycles could be judged")
        status = 1
    if wrong:
        print(f"FAIL: while rolling the steps do not follow the JACK transport (first at cycle {wrong[0]})")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())

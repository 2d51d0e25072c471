#!/usr/bin/env python3
"""The JACK end-to-end tests' judges on records made here, not by JACK: a record as a healthy
run makes it, and the same record with a fault planted in it. The judges leave out what lies
around a reported xrun, and nothing else: a timing fault away from the xruns, or a disturbance
where JACK reported none, still fails them.

  judges_test.py"""
import array
import math
import os
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
STEP = 6000  # a sixteenth at 120 BPM, 48 kHz
PERIOD = 512


def run_judge(script, *args):
    result = subprocess.run([sys.executable, os.path.join(HERE, script), *args], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class TransportRecord:
    """What nebrisk-jack-transport records of jalv with CRUSH on the even steps: 300 cycles
    stopped (the own clock), then rolling from frame 1,002,500 and, after a relocate, from
    2,000,000, 188 cycles each; each output cycle shows the transport `lag` cycles earlier."""

    def __init__(self):
        self.frames = [0] * 300 + [1002500 + PERIOD * k for k in range(188)] + [2000000 + PERIOD * k for k in range(188)]
        self.rolling = [False] * 300 + [True] * 376
        self.lag = [1] * len(self.frames)
        self.own_phase = 1234  # samples the own clock had counted when the record began
        self.xruns = []
        self.overrides = {}  # cycle -> (middle crushed, first crushed, change)

    def state(self, i):
        if i in self.overrides:
            return self.overrides[i]
        source = i - self.lag[i]
        if source < 0 or not self.rolling[source]:
            # The own clock: step k begins k steps after its start, crushed on even steps.
            start = self.own_phase + PERIOD * i
            crushed = lambda s: math.floor(s / STEP) % 2 == 0
            change = next((k for k in range(1, PERIOD) if crushed(start + k) != crushed(start)), -1)
            return crushed(start + PERIOD // 2), crushed(start), change
        frame = self.frames[source]
        first_step = math.floor(frame / STEP)
        boundary = math.ceil((first_step + 1) * STEP) - frame
        change = boundary if boundary < PERIOD else -1
        middle = math.floor((frame + PERIOD // 2) / STEP) % 2 == 0
        return middle, first_step % 2 == 0, change

    def write(self, folder, with_xruns=True):
        path = os.path.join(folder, "cycles.txt")
        with open(path, "w") as f:
            for i, (frame, rolling) in enumerate(zip(self.frames, self.rolling)):
                middle, first, change = self.state(i)
                level = lambda crushed, clean: clean - 0.05 if crushed else clean
                f.write(f"{int(rolling)} {frame} {level(middle, 0.3)} {level(middle, 0.7)} "
                        f"{level(first, 0.3)} {level(first, 0.7)} {change}\n")
        with open(path + ".xruns", "w") as f:
            f.writelines(f"{x}\n" for x in (self.xruns if with_xruns else []))
        return path, path + ".xruns"


class TransportJudge(unittest.TestCase):
    def judge(self, record, with_xruns=True):
        with tempfile.TemporaryDirectory() as folder:
            cycles, xruns = record.write(folder, with_xruns)
            return run_judge("jalv_transport.py", cycles, str(STEP), xruns)

    def assert_judged(self, record, passes, why):
        status, output = self.judge(record)
        self.assertEqual(status, 0 if passes else 1, f"{why}\n{output}")

    def garble(self, record, first, count):
        """A late cycle's damage: the states of `count` cycles inverted, a change where none is."""
        for i in range(first, first + count):
            middle, first_crushed, _ = record.state(i)
            record.overrides[i] = (not middle, not first_crushed, 100)

    def test_a_healthy_record_passes(self):
        self.assert_judged(TransportRecord(), True, "a record without faults")

    def test_damage_around_a_reported_xrun_is_left_out(self):
        record = TransportRecord()
        self.garble(record, 420, 5)
        record.xruns = [422]
        self.assert_judged(record, True, "damage around a reported xrun")

    def test_the_same_damage_without_an_xrun_fails(self):
        record = TransportRecord()
        self.garble(record, 420, 5)
        self.assert_judged(record, False, "damage where JACK reported no xrun")

    def test_a_boundary_three_samples_late_away_from_the_xruns_fails(self):
        record = TransportRecord()
        late = next(i for i in range(560, 640) if record.state(i)[2] >= 0)
        middle, first, change = record.state(late)
        record.overrides[late] = (middle, first, change + 3)
        record.xruns = [420]
        self.assert_judged(record, False, "a step boundary three samples late, far from the xrun")

    def test_the_graph_delay_may_change_at_an_xrun_only(self):
        record = TransportRecord()
        record.lag = [1] * 430 + [2] * (len(record.frames) - 430)
        self.assert_judged(record, False, "the delay changed where JACK reported no xrun")
        record.xruns = [430]
        self.assert_judged(record, True, "the delay changed at a reported xrun")

    def test_a_stopped_step_lengthened_at_an_xrun_is_left_out_and_elsewhere_fails(self):
        record = TransportRecord()
        # The own clock losing a cycle: every state from cycle 150 on comes a cycle later.
        shifted = {i: record.state(i - 1) for i in range(150, 300)}
        record.overrides.update(shifted)
        self.assert_judged(record, False, "a stopped step a cycle longer, no xrun reported")
        record.xruns = [150]
        self.assert_judged(record, True, "a stopped step a cycle longer at a reported xrun")
        record.xruns = [60]
        self.assert_judged(record, False, "a stopped step a cycle longer, the xrun elsewhere")

    def test_xruns_everywhere_judge_nothing_and_fail(self):
        record = TransportRecord()
        record.xruns = list(range(0, len(record.frames), 12))
        self.assert_judged(record, False, "a record that is all xruns")


class RenderJudge(unittest.TestCase):
    """compare_offset.py: a recording that holds the render 300 frames late, bit for bit."""

    FRAMES = 48000
    OFFSET = 300

    def setUp(self):
        rng = random.Random(29)
        self.render = array.array("f", (rng.uniform(-0.5, 0.5) for _ in range(2 * self.FRAMES)))
        self.recorded = array.array("f", [0.0] * (2 * self.OFFSET)) + self.render + array.array("f", [0.0] * 2000)

    def judge(self, xruns):
        with tempfile.TemporaryDirectory() as folder:
            paths = [os.path.join(folder, name) for name in ("recorded.f32", "render.f32", "recorded.f32.xruns")]
            for path, data in zip(paths, (self.recorded, self.render)):
                with open(path, "wb") as f:
                    data.tofile(f)
            with open(paths[2], "w") as f:
                f.writelines(f"{x}\n" for x in xruns)
            return run_judge("compare_offset.py", paths[0], paths[1], "2000", paths[2])

    def assert_judged(self, xruns, passes, why):
        status, output = self.judge(xruns)
        self.assertEqual(status, 0 if passes else 1, f"{why}\n{output}")

    def garble(self, first_frame, count):
        for i in range(2 * first_frame, 2 * (first_frame + count)):
            self.recorded[i] = 0.0

    def test_an_exact_recording_passes(self):
        self.assert_judged([], True, "an exact copy")

    def test_lost_cycles_around_a_reported_xrun_are_left_out(self):
        self.garble(20000, 2400)
        self.assert_judged([21000], True, "lost cycles around a reported xrun")

    def test_xruns_in_the_tail_after_the_render(self):
        self.assert_judged([self.OFFSET + self.FRAMES + 9000], True, "an xrun in the tail alone")
        self.garble(self.OFFSET + self.FRAMES - 100, 100)
        self.assert_judged([self.OFFSET + self.FRAMES + 1500], True, "an xrun just after the render's end")
        self.assert_judged([self.OFFSET + self.FRAMES + 9000], False, "an xrun too far to reach the damage")

    def test_the_same_loss_without_an_xrun_fails(self):
        self.garble(20000, 2400)
        self.assert_judged([], False, "lost cycles where JACK reported no xrun")

    def test_one_sample_off_away_from_the_xruns_fails(self):
        self.recorded[2 * 40000 + 1] += 1.0e-6
        self.assert_judged([21000], False, "one sample changed far from the xrun")

    def test_xruns_everywhere_judge_nothing_and_fail(self):
        self.garble(0, self.FRAMES)
        self.assert_judged(list(range(0, self.FRAMES + 2000, 4000)), False, "a recording that is all xruns")


if __name__ == "__main__":
    unittest.main()

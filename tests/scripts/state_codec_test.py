#!/usr/bin/env python3
"""Checks the scripts' state module (tools/python/nebrisk_state.py) against what the plug-in and
JUCE write: the fresh-processor fixture, the factory presets' saved states and the JUCE base-64
text nebrisk-presets wrote for them, the parameter list of the built LV2 bundle, and the
parameter table as nebrisk-param-table prints it.

  state_codec_test.py FRESH_STATE.bin LV2_BUNDLE PRESET_STATES_DIR PRESET_LV2_BUNDLE PARAM_TABLE_TOOL

Every input must be there: a missing one is a failure, not a skip."""
import glob
import json
import os
import random
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "python"))
import nebrisk_state as ns  # noqa: E402
from nebrisk_state import StateError  # noqa: E402

FRESH_STATE = LV2_BUNDLE = PRESET_STATES = PRESET_LV2 = PARAM_TABLE_TOOL = None

# The fresh processor's settings, as the product defines its defaults (the resonance is stored
# on its 0.01 grid, as the float nearest 0.71).
FRESH_VALUES = {"drive": 50.0, "mix": 100.0, "output": 0.0, "mode": 0.0, "filterCutoff": 20000.0,
                "filterReso": 0.71, "filterType": 0.0, "glitchOn": 0.0, "glitchChaos": 50.0}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class CodecTest(unittest.TestCase):
    def assert_both_ways(self, encode, decode, cases):
        """encode(value) == text and decode(text) == value for each (value, text)."""
        for value, text in cases:
            with self.subTest(text=text):
                self.assertEqual(encode(value), text)
                self.assertEqual(decode(text), value)

    def assert_refused(self, function, cases):
        """Each case, given to the function, raises StateError."""
        for case in cases:
            with self.subTest(case=case):
                with self.assertRaises(StateError):
                    function(case)


class FixtureFromTheProcessor(CodecTest):
    """tests/data/fresh_state.bin is the block a fresh processor writes, byte for byte."""

    def setUp(self):
        self.block = read(FRESH_STATE)

    def test_parses_to_the_defaults_and_an_empty_pattern(self):
        values, rows = ns.parse_state(self.block)
        self.assertEqual(sorted(values), sorted(ns.PARAM_IDS), "the fixture holds the nine parameters")
        for ident, number in ns.float_values(values).items():
            self.assertAlmostEqual(number, FRESH_VALUES[ident], places=6, msg=ident)
        self.assertEqual(rows, ["0" * 16] * 5)

    def test_the_processor_writes_parameters_in_saved_order(self):
        values, _ = ns.parse_state(self.block)
        self.assertEqual(tuple(values), ns.SAVED_ORDER)

    def test_building_the_same_settings_gives_the_same_bytes(self):
        values, rows = ns.parse_state(self.block)
        self.assertEqual(ns.build_state(values, rows), self.block)

    def test_unpack_and_pack_are_inverse(self):
        self.assertEqual(ns.pack(ns.unpack(self.block)), self.block)
        self.assertEqual(ns.block_size(self.block), len(self.block))


class PresetsWrittenByJuce(CodecTest):
    """nebrisk-presets saves each preset through the processor and writes the LV2 preset's state
    string with juce::MemoryBlock::toBase64Encoding: our base-64 must match JUCE's both ways."""

    def setUp(self):
        self.states = sorted(glob.glob(os.path.join(PRESET_STATES, "*.state")))
        self.ttls = {os.path.splitext(os.path.basename(p))[0]: p
                     for p in glob.glob(os.path.join(PRESET_LV2, "*.ttl"))}
        self.assertTrue(self.states, f"no saved states under {PRESET_STATES} (build NebriskPresets)")

    def juce_text(self, slug):
        self.assertIn(slug, self.ttls, f"no LV2 preset file for {slug}")
        match = re.search(r':StateString>\s*"([^"]*)"', read_text(self.ttls[slug]))
        self.assertIsNotNone(match, f"no state string in {self.ttls[slug]}")
        return match.group(1)

    def test_base64_matches_juce_both_ways(self):
        for path in self.states:
            slug = os.path.splitext(os.path.basename(path))[0]
            with self.subTest(preset=slug):
                block, text = read(path), self.juce_text(slug)
                self.assertEqual(ns.to_juce_base64(block), text)
                self.assertEqual(ns.from_juce_base64(text), block)

    def test_every_preset_parses_and_rebuilds_to_its_bytes(self):
        whole_rows = 0
        for path in self.states:
            with self.subTest(preset=os.path.basename(path)):
                block = read(path)
                values, rows = ns.parse_state(block)
                self.assertEqual(tuple(values), ns.SAVED_ORDER)
                for text in rows:
                    self.assertEqual(ns.row_text(ns.row_cells(text)), text)
                    whole_rows += ns.row_cells(text).count(16)
                self.assertEqual(ns.build_state(values, rows), block)
        self.assertGreater(whole_rows, 0, "no preset has a 16-step block: 'g' went unchecked against real data")


class ParameterIds(CodecTest):
    def test_host_order_is_the_built_bundles_order(self):
        # The control inputs after the nine ports JUCE's client had, by index: symbol = ID.
        ttl = read_text(os.path.join(LV2_BUNDLE, "dsp.ttl"))
        ports = re.findall(r"lv2:ControlPort ;\n\t\tlv2:index (\d+) ;\n\t\tlv2:symbol \"(\w+)\"", ttl)
        listed = [symbol for index, symbol in sorted((int(i), s) for i, s in ports) if index >= 9]
        self.assertEqual(tuple(listed), ns.PARAM_IDS)

    def test_saved_order_is_sorted(self):
        self.assertEqual(ns.SAVED_ORDER, ("drive", "filterCutoff", "filterReso", "filterType", "glitchChaos",
                                          "glitchOn", "mix", "mode", "output"))

    def test_building_needs_the_nine_and_no_other(self):
        values = {i: "0" for i in ns.PARAM_IDS}
        rows = ["0" * 16] * 5
        broken = [({k: v for k, v in values.items() if k != "mix"}, rows), (dict(values, gain="1"), rows),
                  (values, rows[:4]), (values, rows[:4] + ["0" * 15])]
        self.assert_refused(lambda case: ns.build_state(*case), broken)


class ParameterTable(CodecTest):
    """What the module knows of the parameters is the plug-in's parameter table."""

    def setUp(self):
        printed = subprocess.run([PARAM_TABLE_TOOL], check=True, capture_output=True, text=True).stdout
        self.table = json.loads(printed)

    def test_ids_are_the_tables_in_its_order(self):
        self.assertEqual(ns.PARAM_IDS, tuple(row["id"] for row in self.table))

    def test_a_state_needs_every_parameter_of_the_table(self):
        values = {row["id"]: "0" for row in self.table}
        rows = ["0" * 16] * 5
        ns.build_state(values, rows)
        for row in self.table:
            with self.subTest(missing=row["id"]):
                with self.assertRaises(StateError):
                    ns.build_state({k: v for k, v in values.items() if k != row["id"]}, rows)

    def test_fresh_values_are_the_defaults_hosts_are_told(self):
        self.assertEqual(FRESH_VALUES, {row["id"]: row["hostDefault"] for row in self.table})


class JuceBase64(CodecTest):
    def test_known_texts(self):
        # Worked by hand: six bits a character from the least significant end, '.' is 0, 'A' 1, '+' 63.
        self.assert_both_ways(ns.to_juce_base64, ns.from_juce_base64, [
            (b"", "0."), (b"\x01", "1.A."), (b"\x40", "1..A"), (b"\xff\xff\xff", "3.++++"), (b"VC2!", "4.VMjLg.")])

    def test_round_trip_of_random_blocks(self):
        rng = random.Random(1)
        for size in list(range(0, 40)) + [531, 1000]:
            data = bytes(rng.randrange(256) for _ in range(size))
            self.assertEqual(ns.from_juce_base64(ns.to_juce_base64(data)), data, f"{size} bytes")

    def test_broken_texts_are_refused(self):
        self.assert_refused(ns.from_juce_base64,
                            ["", "AAAA", "x.AA", "-1.", "3.+++", "3.+++++", "3.++*+", "2.A A", "1.A.\n"])


class Rows(CodecTest):
    def test_digits_both_ways(self):
        self.assert_both_ways(ns.row_text, ns.row_cells, [
            ([0] * 16, "0000000000000000"), ([16] + [0] * 15, "g000000000000000"),
            (list(range(16)), "0123456789abcdef"), ([4, 0, 0, 0] * 4, "4000400040004000"),
            ([0] * 15 + [16], "000000000000000g")])

    def test_broken_rows_are_refused(self):
        self.assert_refused(ns.row_cells,
                            ["", "0" * 15, "0" * 17, "h" + "0" * 15, "G" + "0" * 15, "A" + "0" * 15, " " * 16, None])
        self.assert_refused(ns.row_text, [[0] * 15, [0] * 17, [17] + [0] * 15, [-1] + [0] * 15, [1.0] + [0] * 15])


class Envelope(CodecTest):
    TEXT = '<?xml version="1.0" encoding="UTF-8"?> <Parameters/>'

    def test_layout(self):
        block = ns.pack(self.TEXT)
        self.assertEqual(block[:8], b"VC2!" + len(self.TEXT).to_bytes(4, "little"))
        self.assertEqual(block[8:], self.TEXT.encode() + b"\0")
        self.assertEqual(ns.unpack(block), self.TEXT)

    def test_data_behind_the_block_is_left_to_the_host(self):
        block = ns.pack(self.TEXT)
        self.assertEqual(ns.unpack(block + b"host data"), self.TEXT)
        self.assertEqual(ns.block_size(block + b"host data"), len(block))

    def test_broken_blocks_are_refused(self):
        good = ns.pack(self.TEXT)
        self.assert_refused(ns.unpack, [
            b"",                                                        # empty
            good[:8],                                                   # the header alone
            good[3::-1] + good[4:],                                     # magic number reversed
            b"CcnK" + good[4:],                                         # another format's magic number
            good[:-5],                                                  # truncated
            good[:-1],                                                  # no zero byte
            ns.envelope_header(1000) + good[8:],                        # length beyond the data
            ns.envelope_header(len(self.TEXT) - 1) + good[8:],          # zero byte not where the length says
            ns.pack(b"<a>\xff\xfe</a>"),                                # not UTF-8
        ])

    def test_broken_xml_is_refused(self):
        self.assert_refused(lambda text: ns.parse_state(ns.pack(text)), ["hello", "<Parameters>", "<Params/>", ""])

    def test_state_without_a_grid_has_no_rows(self):
        values, rows = ns.parse_state(ns.pack('<Parameters><PARAM id="drive" value="1.5"/></Parameters>'))
        self.assertEqual(values, {"drive": "1.5"})
        self.assertEqual(rows, [None] * 5)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    FRESH_STATE, LV2_BUNDLE, PRESET_STATES, PRESET_LV2, PARAM_TABLE_TOOL = sys.argv[1:6]
    for path in (FRESH_STATE, LV2_BUNDLE, PRESET_STATES, PRESET_LV2, PARAM_TABLE_TOOL):
        if not os.path.exists(path):
            sys.exit(f"FAIL: {path} is missing")
    unittest.main(argv=sys.argv[:1], verbosity=2)

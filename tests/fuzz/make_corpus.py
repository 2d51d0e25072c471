#!/usr/bin/env python3
"""Writes the state fuzzer's seed corpus: real state blocks and the edge cases of the reader.

Run from the repository root: python3 tests/fuzz/make_corpus.py
The default block is the byte-exact fixture of a fresh processor (tests/data/fresh_state.bin).
"""
import pathlib
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests" / "fuzz" / "corpus"
sys.path.insert(0, str(ROOT / "tools" / "python"))
from nebrisk_state import (PARAM_IDS, ROOT_TAG, SAVED_ORDER, XML_DECLARATION, envelope_header,  # noqa: E402
                           grid_element, param_elements)

# Values in JUCE's number format, as a processor writes them.
BUSY = {"drive": "12.30000019073486", "filterCutoff": "1234.0", "filterReso": "3.210000038146973",
        "filterType": "1.0", "glitchChaos": "87.59999847412109", "glitchOn": "1.0",
        "mix": "45.59999847412109", "mode": "2.0", "output": "-7.800000190734863"}
DEFAULTS = {"drive": "50.0", "filterCutoff": "20000.0", "filterReso": "0.7100000381469727",
            "filterType": "0.0", "glitchChaos": "50.0", "glitchOn": "0.0", "mix": "100.0",
            "mode": "0.0", "output": "0.0"}
ZERO = "0" * 16


def block(text, length=None, zero=True):
    """An envelope around any text, with any length in its header and with or without the zero byte."""
    data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text
    return envelope_header(len(data) if length is None else length) + data + (b"\0" if zero else b"")


def params(values=BUSY, skip=(), order=SAVED_ORDER):
    return param_elements((i, values[i]) for i in order if i not in skip)


def grid(*rows):
    return grid_element(rows)


def state(children, root=ROOT_TAG):
    return f"{XML_DECLARATION}<{root}>{children}</{root}>"


FULL_GRID = grid("0123456789abcdef", "g000000000000000", "4000000020000000", "fedcba9876543210", "1111111111111111")
FULL = state(params() + FULL_GRID)

SEEDS = {
    "full_pattern": block(FULL),
    "defaults_in_host_order": block(state(params(DEFAULTS, order=PARAM_IDS) + grid(*[ZERO] * 5))),
    "root_lower_case": block(state(params() + FULL_GRID, "parameters")),
    "row2_a": block(state(params() + '<GlitchGrid row2="a"/>')),
    "short_long_and_odd_rows": block(state(params() + grid("12", "0123456789abcdefg0123", "x-?Gz", "", "ABCDEF"))),
    "missing_grid": block(state(params())),
    "two_grids_not_last": block(state(grid("1") + params() + grid("2") + "<Extra/>")),
    "missing_params": block(state(params(skip=("drive", "mix", "glitchOn")) + FULL_GRID)),
    "param_without_value": block(state(params(skip=("mode",)) + '<PARAM id="mode"/>' + FULL_GRID)),
    "hostile_values": block(state(param_elements([("drive", "nan"), ("filterCutoff", "inf"), ("filterReso", "-inf"),
                                                  ("filterType", "1e39"), ("glitchChaos", "loud"), ("glitchOn", "NaN"),
                                                  ("mix", ""), ("mode", "-1e300"), ("output", "0x10")]) + FULL_GRID)),
    "huge_exponents": block(state(param_elements([("drive", "5e00000390000019000"), ("filterCutoff", "5e-390000019000"),
                                                  ("filterReso", "1" + "0" * 300), ("filterType", "2E+7"), ("glitchChaos", "1e-7"),
                                                  ("glitchOn", "1e0"), ("mix", "4.5e1"), ("mode", "0e999"), ("output", "-1e1")]))),
    "duplicate_attributes": block(state('<PARAM id="drive" value="20" value="80"/>'
                                        '<PARAM id="mix" id="drive" base64:value="AAAA"/>' + params(skip=("drive", "mix")))),
    # A second PARAM for an ID, a misspelt value attribute and a cut-off grid: the block written
    # afterwards must hold the values that run.
    "params_twice_misspelt_and_cut_grid": block(state(params(skip=("glitchOn",)) + '<PARAM id="glitchOn" valulue="50.0"/>'
                                                      + '<PARAM id="filterCutoff" value="20000.0"/>'
                                                      + '<GlitchGrid row0="0?1004" row3="fedcba9876543210"/>')),
    "other_elements_with_parameter_ids": block(state('<APRAM id="drive" value="5e0000039000"/>' + params()
                                                     + '<X id="mix"/>' + FULL_GRID)),
    "foreign_content": block(f'{XML_DECLARATION}<Parameters host="x&amp;y"><!-- c --><Extra a="1"><Inner b="&#10;&lt;"/>'
                             f'text<![CDATA[<x>]]></Extra>{params()}{FULL_GRID}</Parameters>'),
    "nested_foreign": block(state(params() + "<D>" * 20 + "</D>" * 20)),
    "length_larger_than_data": block(FULL, length=100000),
    "text_ends_at_zero_byte": block(FULL + "\0<junk"),
    "lead_byte_at_end": block(FULL + "\udcf0", length=100000, zero=False),
    "eight_bytes": block(FULL)[:8],
    "reversed_magic": block(FULL)[3::-1] + block(FULL)[4:],
    "length_zero": block(FULL, length=0),
    "length_negative": block(FULL, length=0xFFFFFFFF),
    "text_empty": block("\0"),
    "truncated": block(FULL)[:200],
    "wrong_root": block(state(params(), "Params")),
    "not_xml": block("hello"),
    "invalid_utf8": block(b"\xff\xfe\xc3<\xf0\x9f"),
    "lead_bytes_cut_off": block(state(params(skip=("output",)) + '<PARAM id="output" value="-7.8' + "\udcff" * 22),
                                length=len(state(params(skip=("output",)))) - len("</Parameters>") + 33),
    "lead_byte_without_continuation": block(state(params()) + '<E a="\udce0x"/>'),
    "stray_bytes_after_an_entity": block(state(params() + '<E a="x&\udca3\udca3y"/>')),
    "hex_escape_at_end": block(XML_DECLARATION + '<Parameters a="&#x1f'),
    "beyond_unicode": block(f'{XML_DECLARATION}<Parameters a="&#x1FFFFF;&#xFFFFFFFF;">{params()}{FULL_GRID}</Parameters>'),
    "processing_instruction_before_text": block(state("<?pi x?>text" + params())),
    "doctype_entities": block('<!DOCTYPE Parameters [<!ENTITY a "&a;&a;">]><Parameters v="&a;">' + params() + "</Parameters>"),
}


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(ROOT / "tests" / "data" / "fresh_state.bin", OUT / "default")
    # Inputs the fuzzer found, kept as they were: exponent_digit_in_a_stray_byte, binary_attribute_of_a_huge_size.

    for name, data in SEEDS.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()

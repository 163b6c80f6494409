#!/usr/bin/env python3
"""Writes the fuzzer's seed inputs: JSON texts that once crashed or misread the reader.

Each seed is one run step of the fuzzer (call_fuzzer.cpp) that reads a text given in the input:
  1        flags byte: not a multiple of 8, so the step passes no flags
  23       the step: read JSON text (JsonStep)
  1        no indent
  0        read a text rather than write a tree
  0        the text comes from the input (FuzzJsonText)
  n n      its length, high byte first, then its bytes, a unit each
Run it again when that layout changes: python3 make_seeds.py
"""
import os

TEXTS = [
    "1.11111111111111111e-342",
    "0." + "0" * 348 + "1",
    "0." + "0" * 347 + "1",
    "[0e-23]",
    "0e-28",
    "-0e-60",
    "1.8e308",
    "18e307",
    "10e308",
    "100e307",
    "1.7976931348623159e308",
    "1e309",
    "0e400",
    "-0e400",
    "0.0e99999",
    "1" + "0" * 400 + "e-400",
    "1e-324",
    "2e-324",
    "[1e23,-1.439999976451246]",
    '{"type":"U8","value":18446744073709551616}',
    '{"type":"I8","value":-9223372036854775809}',
    '{"type":"I4","value":100000000000000000000}',
    '"\\ud800"',
    '"a\\udbffb"',
    '"\\ude00\\ud83d"',
    '"\\udc00"',
    '"a\\udfffb"',
    '"\\udc00\\udc00"',
]


def step(text):
    data = text.encode("ascii")
    assert len(data) < 65536
    return bytes([1, 23, 1, 0, 0, len(data) >> 8, len(data) & 255]) + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for i, text in enumerate(TEXTS):
        with open(os.path.join(here, "number-%02d" % i), "wb") as f:
            f.write(step(text))
    with open(os.path.join(here, "numbers-all"), "wb") as f:
        f.write(b"".join(step(t) for t in TEXTS))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the files packed into the -lh2- and -lh3- fixtures (tools/make_fixtures.sh).

Each is made by a rule simple enough for the tests to make the same bytes
again (tests/support/lharc2_inputs.h), so that an extraction is compared
with the original whole:
  BITS.BIN    N bytes "0" or "1", the top bit of a xorshift32 sequence
              (seed 2027): short copies from anywhere in the window, many
              of them (N = 345000 for -lh2-: more than 8000h copies and
              symbols, so both of its trees are halved; 100000 for -lh3-:
              several blocks)
  NOISE.BIN   4000 bytes of 7 random bits each (xorshift32, seed 1994):
              nearly no copies, long codes
  REPEAT.BIN  40000 "A", the bytes 0 to 255 eight times, 20000 "B": the
              longest copies
  EMPTY.TXT   no bytes (jLHA stores it, -lh0-)
Usage: lharc2_inputs.py FOLDER BITS_LENGTH
"""
import os
import sys


def xorshift32(seed):
    x = seed
    while True:
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        yield x


def main():
    folder, bits_length = sys.argv[1], int(sys.argv[2])
    numbers = xorshift32(2027)
    bits = bytes(0x30 + (next(numbers) >> 31) for _ in range(bits_length))
    numbers = xorshift32(1994)
    noise = bytes(next(numbers) >> 25 for _ in range(4000))
    repeat = b"A" * 40000 + bytes(range(256)) * 8 + b"B" * 20000
    for name, data in (("BITS.BIN", bits), ("NOISE.BIN", noise), ("REPEAT.BIN", repeat), ("EMPTY.TXT", b"")):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()

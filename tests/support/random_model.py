#!/usr/bin/env python3
"""Independent model of the random generators and the clock start offset.

Written from the formulas, not from the C++ code, with Python's unbounded
integers; prints the values that tests/Base/rtl/RandomTest.cpp and
tests/Platform/Exe/ExeTimeTest.cpp expect. Run: python3 tests/support/random_model.py
"""

M32 = 0xFFFFFFFF


def mwc(seed1, seed2, n):
    w = seed1 or 0x1F123BB5
    z = seed2 or 0x159A55E5
    out = []
    for _ in range(n):
        z = 36969 * (z & 0xFFFF) + (z >> 16)
        if z == 0:
            z = 0x159A55E5
        w = 18000 * (w & 0xFFFF) + (w >> 16)
        if w == 0:
            w = 0x1F123BB5
        out.append(((z << 16) + w) & M32)
    return out


def park_miller(seed, n):
    # True arithmetic: 48271 * (x mod 44488) - 3399 * (x div 44488); a negative
    # result takes 2^31 (one more than the modulus).
    x = seed or 123459876
    out = []
    for _ in range(n):
        s = 48271 * (x % 44488) - 3399 * (x // 44488)
        if s < 0:
            s += 1 << 31
        if s == 0:
            s = 123459876
        x = s
        out.append(x)
    return out


def crt15(seed, n):
    x = seed
    out = []
    for _ in range(n):
        x = (x * 214013 + 2531011) % (1 << 32)
        out.append((x >> 16) & 0x7FFF)
    return out


def clock_start(t):
    start = 0x7FFF0000 + (t & 0xFFFF) if t & 0x80 else 0xFFFF0000 + (t & 0xFFFF)
    offset = (start - t) % (1 << 32)
    if offset % 2 == 0:
        offset += 1
    return (t + offset) % (1 << 32)


def hexes(values):
    return ", ".join("0x%08X" % v for v in values)


if __name__ == "__main__":
    print("mwc default:", hexes(mwc(0, 0, 6)))
    print("mwc 1,2:", hexes(mwc(1, 2, 4)))
    print("park-miller default:", hexes(park_miller(0, 6)))
    print("park-miller 1:", ", ".join(str(v) for v in park_miller(1, 3)))
    print("crt15 from 1:", ", ".join(str(v) for v in crt15(1, 6)))
    print("crt15 from 12345:", ", ".join(str(v) for v in crt15(12345, 4)))
    for t in (0x80, 0x12345, 0xFFFFFFFF, 0, 0x7F, 0xABCD80):
        print("clock start t=0x%X: 0x%08X" % (t, clock_start(t)))

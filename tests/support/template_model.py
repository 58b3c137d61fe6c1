#!/usr/bin/env python3
"""Independent model of the skill and equipment template codes.

Written from the format description only: fields are appended to a bit
stream least significant bit first, the stream is cut into 6-bit groups from
its first bit and each group is spelled with the base64 alphabet, no padding.

    template_model.py check FILE

FILE holds one template per line:
    S primary secondary id:value ... | skill*8 = CODE
    E slot,item,style,extra,extra... ... = CODE
For every line the model encodes the fields and decodes the code, and both
must agree with the line. It also writes FILE.model with its own code per
line. Exit status 0 when everything agreed.
"""
import sys

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, width, value):
        assert 0 <= value < (1 << width) or (width == 0 and value == 0), (width, value)
        for i in range(width):
            self.bits.append((value >> i) & 1)

    def spell(self):
        bits = list(self.bits)
        # The writer flushes whole bytes, then every 6-bit group is spelled.
        while len(bits) % 8:
            bits.append(0)
        out = []
        for k in range(0, len(bits), 6):
            group = bits[k:k + 6] + [0] * (6 - len(bits[k:k + 6]))
            out.append(ALPHABET[sum(b << i for i, b in enumerate(group))])
        return "".join(out)


class Reader:
    def __init__(self, code):
        self.bits = []
        for ch in code:
            if ch not in ALPHABET:
                break
            v = ALPHABET.index(ch)
            self.bits.extend((v >> i) & 1 for i in range(6))
        while len(self.bits) % 8:
            self.bits.append(0)
        self.pos = 0
        self.short = False

    def get(self, width):
        v = 0
        for i in range(width):
            if self.pos < len(self.bits):
                v |= self.bits[self.pos] << i
            else:
                self.short = True
            self.pos += 1
        return v


def bit_length(v):
    return v.bit_length()


def encode_skill(primary, secondary, attribs, skills):
    w = Bits()
    w.put(4, 14)
    w.put(4, 0)
    larger = max(primary, secondary)
    e = 0 if larger < 16 else (bit_length(larger) - 3) // 2
    w.put(2, e)
    w.put(2 * e + 4, primary)
    w.put(2 * e + 4, secondary)
    w.put(4, len(attribs))
    largest = max([1] + [a for a, _ in attribs])
    g = 0 if bit_length(largest) <= 4 else bit_length(largest) - 4
    w.put(4, g)
    for a, v in attribs:
        w.put(g + 4, a)
        w.put(4, v)
    largest = max([1] + skills)
    s = 0 if bit_length(largest) <= 8 else bit_length(largest) - 8
    w.put(4, s)
    for sk in skills:
        w.put(s + 8, sk)
    return w.spell()


def encode_equip(entries):
    w = Bits()
    w.put(4, 15)
    w.put(4, 0)
    w.put(4, 9)
    w.put(4, 9)
    w.put(3, len(entries))
    for slot, item, style, extras in entries:
        w.put(3, slot)
        w.put(9, item)
        w.put(2, len(extras))
        w.put(4, style)
        for x in extras:
            w.put(9, x)
    return w.spell()


def decode(code):
    """Fields of a well-formed code, or None when the data runs out."""
    r = Reader(code)
    kind = r.get(4)
    if kind in (14, 15):
        if r.get(4) != 0:
            return None
    if kind in (15, 1):
        iw, xw = r.get(4), r.get(4)
        entries = []
        for _ in range(r.get(3)):
            slot, item, n, style = r.get(3), r.get(iw), r.get(2), r.get(4)
            entries.append((slot, item, style, [r.get(xw) for _ in range(n)]))
        return None if r.short else ("E", entries)
    e = r.get(2)
    primary, secondary = r.get(2 * e + 4), r.get(2 * e + 4)
    count = r.get(4)
    g = r.get(4)
    attribs = [(r.get(g + 4), r.get(4)) for _ in range(min(count, 12))]
    s = r.get(4)
    skills = [r.get(s + 8) for _ in range(8)]
    return None if r.short else ("S", primary, secondary, attribs, skills)


def parse(line):
    fields, code = line.split("=")
    fields, code = fields.split(), code.strip()
    if fields[0] == "S":
        bar = fields.index("|")
        attribs = [tuple(int(x) for x in f.split(":")) for f in fields[3:bar]]
        skills = [int(x) for x in fields[bar + 1:]]
        return ("S", int(fields[1]), int(fields[2]), attribs, skills), code
    entries = []
    for f in fields[1:]:
        nums = [int(x) for x in f.split(",")]
        entries.append((nums[0], nums[1], nums[2], nums[3:]))
    return ("E", entries), code


def encode(t):
    return encode_skill(*t[1:]) if t[0] == "S" else encode_equip(t[1])


def check(path):
    bad = 0
    model_codes = []
    with open(path) as f:
        lines = [ln for ln in f.read().splitlines() if ln.strip()]
    for n, line in enumerate(lines, 1):
        t, code = parse(line)
        mine = encode(t)
        model_codes.append(mine)
        if mine != code:
            print(f"line {n}: model encodes {mine}, given {code}")
            bad += 1
        got = decode(code)
        if got != t:
            print(f"line {n}: model decodes {code} as {got}, given {t}")
            bad += 1
    with open(path + ".model", "w") as f:
        f.write("\n".join(model_codes) + "\n")
    return bad == 0 and len(lines) > 0


def selftest():
    assert encode_skill(1, 0, [], [0] * 8) == "OQAAAAAAAAAAAAAA"
    assert encode_equip([]) == "PkJA"
    assert decode("PkJA") == ("E", [])
    assert decode("OQAAAAAAAAAAAAAA") == ("S", 1, 0, [], [0] * 8)
    assert decode("OQAAAAAAAAAA") is None


if __name__ == "__main__":
    selftest()
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(0 if check(sys.argv[2]) else 1)
    print(__doc__)
    sys.exit(2)

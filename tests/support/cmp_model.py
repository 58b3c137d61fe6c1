#!/usr/bin/env python3
"""Independent model of the compressed stream format, for cross-checking.

Written from the format description only: a straightforward decoder and a
simple encoder (greedy matching, fixed 8192-symbol blocks, heap-built Huffman
codes) whose choices differ from the production encoder on purpose, so that
each side decodes a stream the other did not shape.

    cmp_model.py check DIR   for every NAME.data in DIR (with NAME.ref when
                             present): decode NAME.cmp and compare, and write
                             the model's own stream to NAME.model.cmp
    cmp_model.py decode STREAM SIZE [REF] > OUT
    cmp_model.py encode INPUT [REF] > STREAM
"""
import heapq
import os
import sys

# RFC 1951 length codes 257..285 and distance codes 0..29.
LEN_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99,
            115, 131, 163, 195, 227, 258]
LEN_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025,
             1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577]
DIST_EXTRA = [0, 0, 0, 0] + [i // 2 for i in range(2, 28)]

RUN_CODE_LENGTHS = {
    3: [8, 9, 10], 4: [0, 7, 11, 12], 5: [6, 41, 42, 224], 6: [4, 5, 32, 40, 43, 44, 64, 74],
    7: [3, 13, 37, 38, 39, 72, 73], 8: [36, 71, 75, 76, 105, 106],
    9: [35, 70, 96, 99, 103, 104, 136, 137, 160, 232],
    10: [1, 2, 45, 67, 68, 69, 101, 102, 128, 135, 138, 168, 169, 192, 201, 233],
    11: [14, 77, 100, 107, 108, 132, 133, 139, 164, 165, 170, 200, 229],
    12: [131, 134, 166, 167, 199, 202, 231], 13: [34, 46, 140, 196, 228, 230],
    14: [78, 109, 198, 236], 15: [15, 16, 17, 141, 171, 172, 204, 234],
}


class Corrupt(Exception):
    pass


def run_code_lengths():
    lengths = [16] * 256
    for n, values in RUN_CODE_LENGTHS.items():
        for v in values:
            lengths[v] = n
    return lengths


def assign_codes(lengths):
    """The code rule: counter starts at 0; per length n (ascending), each symbol
    of that length in increasing order takes the n-bit code c, c decreasing;
    after length n, c = 2c + 1. Length 0 marks an unused symbol (the code of no
    bits is handled by the caller). Returns {symbol: (n, code)}; None if
    over-subscribed."""
    codes = {}
    c = 1  # after length 0, which no code has here
    for n in range(1, 32):
        for s, ln in enumerate(lengths):
            if ln == n:
                if c < 0 or c >= (1 << n):
                    return None
                codes[s] = (n, c)
                c -= 1
        c = 2 * c + 1
    return codes


# ---------------------------------------------------------------------------
# Bits


class BitReader:
    def __init__(self, data):
        words = len(data) // 4
        # Stream order: each little-endian word is read from its top bit.
        swapped = bytearray()
        for w in range(words):
            swapped += data[4 * w:4 * w + 4][::-1]
        self.buf = bytes(swapped) + bytes(8)
        self.total = 32 * words
        self.pos = 0

    def peek(self, n):
        if n == 0:
            return 0
        p = self.pos
        if p >= self.total:
            return 0
        first = p >> 3
        chunk = int.from_bytes(self.buf[first:first + ((p & 7) + n + 7) // 8], "big")
        width = ((p & 7) + n + 7) // 8 * 8
        v = (chunk >> (width - (p & 7) - n)) & ((1 << n) - 1)
        # Zero bits past the last whole word.
        over = p + n - self.total
        if over > 0:
            v &= ~((1 << over) - 1)
        return v

    def read(self, n):
        v = self.peek(n)
        self.pos += n
        return v

    def overrun(self):
        return self.pos > self.total


class BitWriter:
    def __init__(self):
        self.value = 0
        self.bits = 0

    def put(self, v, n):
        assert 0 <= v < (1 << n) or (n == 0 and v == 0)
        self.value = (self.value << n) | v
        self.bits += n

    def getvalue(self):
        pad = (-self.bits) % 32
        total = self.bits + pad
        raw = (self.value << pad).to_bytes(total // 8, "big")
        out = bytearray()
        for w in range(total // 32):
            out += raw[4 * w:4 * w + 4][::-1]
        return bytes(out)


# ---------------------------------------------------------------------------
# Huffman tables


class Decoder:
    """Maps the next bits to a symbol through a prefix table."""

    def __init__(self, codes, zero_bit_symbol=None):
        self.zero = zero_bit_symbol
        self.max = max((n for n, _ in codes.values()), default=0)
        self.codes = {}
        for s, (n, c) in codes.items():
            self.codes[(n, c)] = s
        self.table = None
        if self.zero is None and self.max <= 16 and codes:
            self.table = [None] * (1 << self.max)
            for s, (n, c) in codes.items():
                lo = c << (self.max - n)
                for k in range(lo, lo + (1 << (self.max - n))):
                    self.table[k] = (s, n)

    def decode(self, reader):
        if self.zero is not None:
            return self.zero
        if self.table is not None:
            hit = self.table[reader.peek(self.max)]
            if hit is None:
                raise Corrupt("undecodable code")
            reader.pos += hit[1]
            return hit[0]
        code = 0
        for n in range(1, self.max + 1):
            code = (code << 1) | reader.read(1)
            s = self.codes.get((n, code))
            if s is not None:
                return s
        raise Corrupt("undecodable code")


RUN_DECODER = Decoder(assign_codes(run_code_lengths()))
RUN_CODES = assign_codes(run_code_lengths())


def read_table(reader):
    n = reader.read(16)
    lengths = [0] * n
    s = n
    while s > 0:
        b = RUN_DECODER.decode(reader)
        length, run = b & 31, (b >> 5) + 1
        if run > s:
            raise Corrupt("run below symbol 0")
        for _ in range(run):
            s -= 1
            lengths[s] = length
    if reader.overrun():
        raise Corrupt("stream ends inside a table")
    if n == 0:
        return Decoder({})  # decodes nothing
    if n == 1 and lengths[0] == 0:
        return Decoder({}, zero_bit_symbol=0)
    if not any(lengths):
        return Decoder({}, zero_bit_symbol=n - 1)
    codes = assign_codes(lengths)
    if codes is None:
        raise Corrupt("over-subscribed lengths")
    return Decoder(codes)


def huffman_lengths(freq):
    """Code lengths from frequencies with a heap; a single used symbol gets 0."""
    used = [s for s, f in enumerate(freq) if f]
    lengths = [0] * len(freq)
    if len(used) < 2:
        return lengths
    heap = [(freq[s], s, [s]) for s in used]
    heapq.heapify(heap)
    tie = len(freq)
    while len(heap) > 1:
        fa, _, a = heapq.heappop(heap)
        fb, _, b = heapq.heappop(heap)
        for s in a + b:
            lengths[s] += 1
        heapq.heappush(heap, (fa + fb, tie, a + b))
        tie += 1
    assert max(lengths) <= 31
    return lengths


def write_table(writer, lengths):
    n = 0
    for s, ln in enumerate(lengths):
        if ln:
            n = s + 1
    # A table whose single used symbol has no bits still names it.
    if n == 0 and getattr(lengths, "only", None) is not None:
        n = lengths.only + 1
    writer.put(n, 16)
    s = n - 1
    while s >= 0:
        run = 1
        while run < 8 and s - run >= 0 and lengths[s - run] == lengths[s]:
            run += 1
        b = lengths[s] | ((run - 1) << 5)
        bits, code = RUN_CODES[b]
        writer.put(code, bits)
        s -= run


class Lengths(list):
    only = None


def build_code(freq):
    lengths = Lengths(huffman_lengths(freq))
    used = [s for s, f in enumerate(freq) if f]
    if len(used) == 1:
        lengths.only = used[0]
        return lengths, {used[0]: (0, 0)}
    return lengths, assign_codes(lengths)


# ---------------------------------------------------------------------------
# Stream


def value_class(v):
    if v < 4:
        return v
    hb = v.bit_length() - 1
    return 2 * hb + ((v >> (hb - 1)) & 1)


def class_extra(c):
    return 0 if c < 4 else c // 2 - 1


def class_base(c):
    return c if c < 4 else (2 + (c & 1)) << (c // 2 - 1)


def length_code(length):
    for k in range(28, -1, -1):
        if LEN_BASE[k] <= length:
            return k
    raise ValueError(length)


def match_length(reader, k, bias, written, size):
    length = LEN_BASE[k] - 3 + reader.read(LEN_EXTRA[k]) + bias + 1
    if written + length > size:
        raise Corrupt("match past the end")
    return length


def decode(stream, size, ref=None):
    if len(stream) == size:
        return bytes(stream)
    if len(stream) > size:
        raise Corrupt("stream longer than the data")
    r = BitReader(stream)
    method = r.read(4)
    x = r.read(4)
    if method > 1:
        raise Corrupt("unknown method")
    q = r.read(4) if method == 1 else 0
    ref = ref or b""
    out = bytearray()
    cursor = 0
    prev_ref = 0
    while len(out) < size:
        lit = read_table(r)
        dist = read_table(r)
        pos = read_table(r) if method == 1 else None
        count = (r.read(4) + 1) * 4096
        if r.overrun():
            raise Corrupt("stream ends early")
        while count and len(out) < size:
            count -= 1
            s = lit.decode(r)
            if s < 256:
                out.append(s)
                cursor += 1
            elif s < 285:
                length = match_length(r, s - 256, x, len(out), size)
                d = dist.decode(r)
                if d >= 30:
                    raise Corrupt("distance symbol without a distance")
                distance = DIST_BASE[d] + r.read(DIST_EXTRA[d])
                if distance > len(out):
                    raise Corrupt("distance beyond the data")
                for _ in range(length):
                    out.append(out[-distance])
                cursor += length
            elif method == 1 and s < 314:
                length = match_length(r, s - 285, q, len(out), size)
                m = pos.decode(r)
                if m >= 124:
                    raise Corrupt("position symbol out of range")
                c = m // 2
                magnitude = class_base(c) + r.read(class_extra(c))
                position = cursor + (-magnitude if m % 2 else magnitude)
                if position < 0 or position + length > len(ref):
                    raise Corrupt("reference range outside the reference")
                out += ref[position:position + length]
                if abs(position - prev_ref) <= q + 256:
                    cursor = position + length
                else:
                    cursor += length
                prev_ref = position
            else:
                raise Corrupt("literal/length symbol out of range")
            if r.overrun():
                raise Corrupt("stream ends early")
    if r.overrun():
        raise Corrupt("stream ends early")
    return bytes(out)


def encode(data, ref=None):
    """Greedy parse; always a coded stream (the caller decides about raw)."""
    with_ref = bool(ref)
    symbols = []  # ("lit", b) | ("self", length, distance) | ("ref", length, delta)
    heads = {}
    ref_index = {}
    if with_ref:
        for p in range(len(ref) - 5):
            ref_index.setdefault(ref[p:p + 6], []).append(p)
    cursor = 0
    prev_ref = 0
    i = 0
    n = len(data)
    while i < n:
        best = (0, None)
        key = data[i:i + 3]
        if len(key) == 3:
            for cand in reversed(heads.get(key, [])[-8:]):
                if i - cand > 32768:
                    break
                length = 0
                while length < 258 and i + length < n and data[cand + length] == data[i + length]:
                    length += 1
                if length > best[0]:
                    best = (length, ("self", length, i - cand))
        if with_ref and i + 6 <= n:
            cands = [cursor] + ref_index.get(data[i:i + 6], [])[:16]
            for cand in cands:
                if cand < 0 or cand + 6 > len(ref):
                    continue
                length = 0
                while length < 261 and i + length < n and cand + length < len(ref) and \
                        ref[cand + length] == data[i + length]:
                    length += 1
                if length >= 6 and length > best[0] and abs(cand - cursor) < (1 << 31):
                    best = (length, ("ref", length, cand))
        length, sym = best
        if length >= 3 and not (sym[0] == "ref" and length < 6):
            if sym[0] == "self":
                symbols.append(sym)
                cursor += length
            else:
                position = sym[2]
                symbols.append(("ref", length, position - cursor))
                if abs(position - prev_ref) <= 5 + 256:
                    cursor = position + length
                else:
                    cursor += length
                prev_ref = position
            step = length
        else:
            symbols.append(("lit", data[i]))
            cursor += 1
            step = 1
        for j in range(i, min(i + step, n - 2)):
            heads.setdefault(data[j:j + 3], []).append(j)
        i += step

    w = BitWriter()
    w.put(1 if with_ref else 0, 4)
    w.put(2, 4)
    if with_ref:
        w.put(5, 4)
    block = 8192
    for start in range(0, len(symbols), block):
        chunk = symbols[start:start + block]
        lit_freq = [0] * (314 if with_ref else 285)
        dist_freq = [0] * 30
        pos_freq = [0] * 124
        coded = []
        for sym in chunk:
            if sym[0] == "lit":
                lit_freq[sym[1]] += 1
                coded.append((sym[1], 0, 0, None))
            elif sym[0] == "self":
                k = length_code(sym[1])
                c = value_class(sym[2] - 1)
                lit_freq[256 + k] += 1
                dist_freq[c] += 1
                coded.append((256 + k, sym[1] - LEN_BASE[k], LEN_EXTRA[k],
                              ("d", c, (sym[2] - 1) - class_base(c), class_extra(c))))
            else:
                k = length_code(sym[1] - 3)
                delta = sym[2]
                c = value_class(abs(delta))
                m = 2 * c + (0 if delta > 0 else 1)
                lit_freq[285 + k] += 1
                pos_freq[m] += 1
                coded.append((285 + k, sym[1] - 3 - LEN_BASE[k], LEN_EXTRA[k],
                              ("p", m, abs(delta) - class_base(c), class_extra(c))))
        lit_len, lit_codes = build_code(lit_freq)
        dist_len, dist_codes = build_code(dist_freq)
        write_table(w, lit_len)
        write_table(w, dist_len)
        if with_ref:
            pos_len, pos_codes = build_code(pos_freq)
            write_table(w, pos_len)
        w.put((len(chunk) + 4095) // 4096 - 1, 4)
        for s, extra, extra_bits, second in coded:
            n_bits, code = lit_codes[s]
            w.put(code, n_bits)
            w.put(extra, extra_bits)
            if second:
                kind, c, ev, eb = second
                n_bits, code = (dist_codes if kind == "d" else pos_codes)[c]
                w.put(code, n_bits)
                w.put(ev, eb)
    return w.getvalue()


def check(directory):
    failures = 0
    names = sorted(f[:-5] for f in os.listdir(directory) if f.endswith(".data"))
    for name in names:
        base = os.path.join(directory, name)
        data = open(base + ".data", "rb").read()
        ref = open(base + ".ref", "rb").read() if os.path.exists(base + ".ref") else None
        stream = open(base + ".cmp", "rb").read()
        try:
            got = decode(stream, len(data), ref)
            if got != data:
                print(f"{name}: model decodes the stream into different bytes")
                failures += 1
        except Corrupt as e:
            print(f"{name}: model refuses the stream: {e}")
            failures += 1
        with open(base + ".model.cmp", "wb") as f:
            f.write(encode(data, ref))
    print(f"{len(names)} streams checked, {failures} failed")
    return 1 if failures else 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "check":
        return check(argv[1])
    if len(argv) >= 3 and argv[0] == "decode":
        ref = open(argv[3], "rb").read() if len(argv) > 3 else None
        try:
            sys.stdout.buffer.write(decode(open(argv[1], "rb").read(), int(argv[2]), ref))
        except Corrupt as e:
            print(f"corrupt data: {e}", file=sys.stderr)
            return 1
        return 0
    if len(argv) >= 2 and argv[0] == "encode":
        ref = open(argv[2], "rb").read() if len(argv) > 2 else None
        sys.stdout.buffer.write(encode(open(argv[1], "rb").read(), ref))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

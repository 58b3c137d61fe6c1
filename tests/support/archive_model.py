#!/usr/bin/env python3
"""Independent reader of the data archive file, for cross-checking the core.

Written from the format description only: the header, the file table, the
directory, the chains of streams and their trailers (compressed contents
decoded by cmp_model.decode), the loading rules, and the repair that takes
the newest table a scan of the file finds and drops every file with a stream
whose stored bytes no longer match their CRC.

    archive_model.py dump IMAGE [--scan]
        prints the listing of the archive the file opens as
    archive_model.py check IMAGE EXPECTED [--scan]
        compares with a listing written by the tests; EXPECTED may leave out
        "content" lines, and every one it has must match
    archive_model.py checkdir DIR
        check for every NAME.img with NAME.txt in DIR (--scan when NAME
        ends in ".scan")

--scan ignores the recorded table and takes what the repair's scan finds.

Listing lines, sorted, numbers in decimal:
    table OFFSET GENERATION
    id ID MINID MAXID                      (the ids naming the id's file)
    stream MINID STREAM SIZE TRAILER CRC   (stored size and CRC, trailer included)
    content MINID STREAM LENGTH CRC | content MINID STREAM corrupt
A file with no usable archive lists "none".
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cmp_model  # noqa: E402

ARCHIVE_MAGIC = 0x1A425133
TABLE_MAGIC = 0x1A74664D
ENTRY = 24
CHUNK = 1 << 20
USED, HEAD = 1, 2
FLAG_REPAIR = 2


class Invalid(Exception):
    pass


def crc32(data):
    return zlib.crc32(data) & 0xFFFFFFFF


class Entry:
    __slots__ = ("offset", "size", "trailer", "flags", "stream", "next", "crc")

    def __init__(self, raw):
        (self.offset, self.size, self.trailer, self.flags, self.stream, self.next,
         self.crc) = struct.unpack("<QIHBBII", raw)

    def zero(self):
        return not (self.offset or self.size or self.trailer or self.flags or self.stream or
                    self.next or self.crc)


def read_header(data):
    if len(data) < 32:
        return None
    magic, hsize, block, hcrc, toff, tsize, flags = struct.unpack_from("<IIIIQII", data, 0)
    if magic != ARCHIVE_MAGIC or hsize < 32:
        return None
    if block < 1 or block > 65536 or block & (block - 1):
        return None
    if crc32(data[0:12]) != hcrc:
        return None
    return {"block": block, "offset": toff, "size": tsize, "flags": flags}


class State:
    """A loaded table with its directory: entries, ids -> head."""

    def __init__(self, offset, generation, entries, ids):
        self.offset = offset
        self.generation = generation
        self.entries = entries
        self.ids = ids

    def chain(self, head):
        i = head
        while i:
            yield i
            i = self.entries[i].next

    def drop_file(self, head):
        for i in list(self.chain(head)):
            self.entries[i] = Entry(bytes(ENTRY))
        self.ids = {k: v for k, v in self.ids.items() if v != head}


def load_table(data, block, offset, size):
    """Loading step 2, then step 3; raises Invalid."""
    n = len(data)
    if offset > n or size > n - offset:
        raise Invalid("table beyond the file")
    if size % ENTRY or size // ENTRY < 16:
        raise Invalid("table size")
    count = size // ENTRY
    raw = data[offset:offset + size]
    magic, generation, zero, stored_count = struct.unpack_from("<IIII", raw, 0)
    if magic != TABLE_MAGIC or zero != 0 or stored_count != count:
        raise Invalid("table header")
    entries = [Entry(raw[i * ENTRY:(i + 1) * ENTRY]) for i in range(count)]
    for i in (1, 2, 3):
        e = entries[i]
        if e.trailer != 0 or e.flags != 3 or e.stream != 0 or e.next != 0:
            raise Invalid("reserved entry")
    if entries[1].offset != 0 or entries[1].size != 32 or entries[1].crc != 0:
        raise Invalid("header entry")
    if entries[3].offset != offset or entries[3].size != size:
        raise Invalid("table entry")
    if crc32(raw[0:72] + raw[96:]) != entries[3].crc:
        raise Invalid("table CRC")
    if any(not entries[i].zero() for i in range(4, 16)):
        raise Invalid("entries 4 to 15 in use")
    for i, e in enumerate(entries):
        if i == 0 or not e.size:
            continue
        if e.offset % block or e.offset + e.size > n:
            raise Invalid("extent")
    for i in range(16, count):
        e = entries[i]
        if not e.flags & USED:
            if not e.zero():
                raise Invalid("free entry not zero")
            continue
        if e.flags not in (1, 3) or e.trailer > e.size:
            raise Invalid("entry")
        if e.next and not 16 <= e.next < count:
            raise Invalid("next link")
    # Chains: each used entry in exactly one, reached from a head; no stream twice.
    seen = set()
    for h in range(16, count):
        if entries[h].flags != 3:
            continue
        streams = set()
        i = h
        while i:
            if i in seen:
                raise Invalid("cycle or shared entry")
            seen.add(i)
            if i != h and entries[i].flags != 1:
                raise Invalid("head inside a chain")
            if entries[i].stream in streams:
                raise Invalid("stream twice")
            streams.add(entries[i].stream)
            i = entries[i].next
    if any(entries[i].flags & USED and i not in seen for i in range(16, count)):
        raise Invalid("entry in no chain")
    # Extents never overlap.
    extents = sorted((e.offset, e.size) for i, e in enumerate(entries) if i and e.size)
    end = 0
    for off, sz in extents:
        if off < end:
            raise Invalid("overlap")
        end = (off + sz + block - 1) // block * block
    state = State(offset, generation, entries, {})
    load_directory(data, state)
    return state


def load_directory(data, state):
    entries = state.entries
    if not any(e.flags & USED for e in entries[16:]):
        return
    d = entries[2]
    if not d.size or d.trailer or d.size % 8:
        raise Invalid("directory size")
    raw = data[d.offset:d.offset + d.size]
    if crc32(raw) != d.crc:
        raise Invalid("directory CRC")
    ids = {}
    for k in range(d.size // 8):
        fid, head = struct.unpack_from("<II", raw, 8 * k)
        if fid == 0 or head == 0 or head >= 0x80000000:
            continue
        if fid in ids:
            raise Invalid("id in two slots")
        ids[fid] = head
    count = len(entries)
    heads = {i for i in range(16, count) if entries[i].flags == 3}
    # What only one side knows goes: ids of no head, heads of no id.
    state.ids = {fid: h for fid, h in ids.items() if h in heads}
    named = set(state.ids.values())
    for h in sorted(heads - named):
        state.drop_file(h)


def sweep(data, state):
    """Drops every file with a stream whose stored bytes fail their CRC."""
    for i in range(16, len(state.entries)):
        e = state.entries[i]
        if not e.flags & USED:
            continue
        if crc32(data[e.offset:e.offset + e.size] if e.size else b"") == e.crc:
            continue
        head = i
        while state.entries[head].flags != 3:
            head = next(j for j, p in enumerate(state.entries) if p.flags & USED and p.next == head)
        state.drop_file(head)


def scan(data, block):
    best = None
    for at in range(0, len(data), CHUNK):
        length = min(CHUNK, len(data) - at)
        for pos in range(0, length - ENTRY + 1, block):
            magic, _, zero, count = struct.unpack_from("<IIII", data, at + pos)
            if magic != TABLE_MAGIC or zero != 0 or count < 16 or count * ENTRY > 0xFFFFFFFF:
                continue
            try:
                cand = load_table(data, block, at + pos, count * ENTRY)
            except Invalid:
                continue
            # Newer by the signed 32-bit difference; a tie keeps the first found.
            if best is None or 0 < (cand.generation - best.generation) & 0xFFFFFFFF < 0x80000000:
                best = cand
    return best


def open_archive(data, force_scan=False):
    h = read_header(data)
    if h is None:
        return None
    state = None
    if h["size"] and not force_scan:
        try:
            state = load_table(data, h["block"], h["offset"], h["size"])
        except Invalid:
            state = None
        if state is not None and not h["flags"] & FLAG_REPAIR:
            return state
    if state is None:
        state = scan(data, h["block"])
        if state is None:
            return None
    sweep(data, state)
    return state


def trailer_content(stored, trailer):
    """The stream's contents, or None when its trailer or packed data is corrupt."""
    body = stored[:len(stored) - trailer]
    tail = stored[len(stored) - trailer:]
    unpacked = 0
    pos = 0
    while pos < len(tail):
        if pos + 4 > len(tail):
            return None
        length, kind = struct.unpack_from("<HH", tail, pos)
        if length < 4 or pos + length > len(tail):
            return None
        if kind == 0x8001:
            if length != 8:
                return None
            unpacked = struct.unpack_from("<I", tail, pos + 4)[0]
        elif kind & 0x8000:
            return None
        pos += length
    if not unpacked:
        return body
    try:
        return cmp_model.decode(body, unpacked)
    except (cmp_model.Corrupt, IndexError):
        return None


def listing(data, state):
    if state is None:
        return ["none"]
    lines = [f"table {state.offset} {state.generation}"]
    by_head = {}
    for fid, h in state.ids.items():
        by_head.setdefault(h, []).append(fid)
    for h, fids in by_head.items():
        lo, hi = min(fids), max(fids)
        for fid in fids:
            lines.append(f"id {fid} {lo} {hi}")
        for i in state.chain(h):
            e = state.entries[i]
            stored = data[e.offset:e.offset + e.size] if e.size else b""
            lines.append(f"stream {lo} {e.stream} {e.size} {e.trailer} {crc32(stored)}")
            content = trailer_content(stored, e.trailer)
            if content is None:
                lines.append(f"content {lo} {e.stream} corrupt")
            else:
                lines.append(f"content {lo} {e.stream} {len(content)} {crc32(content)}")
    return sorted(lines)


def compare(image, expected_path, force_scan):
    data = open(image, "rb").read()
    got = listing(data, open_archive(data, force_scan))
    expected = [l.strip() for l in open(expected_path).read().splitlines() if l.strip()]
    mine = set(got)
    problems = [f"missing here: {l}" for l in expected if l not in mine]
    told = set(expected)
    problems += [f"not expected: {l}" for l in got if l not in told and not l.startswith("content ")]
    for p in problems[:20]:
        print(f"{image}: {p}")
    return not problems


def main(argv):
    force_scan = "--scan" in argv
    args = [a for a in argv if a != "--scan"]
    if len(args) == 2 and args[0] == "dump":
        data = open(args[1], "rb").read()
        print("\n".join(listing(data, open_archive(data, force_scan))))
        return 0
    if len(args) == 3 and args[0] == "check":
        return 0 if compare(args[1], args[2], force_scan) else 1
    if len(args) == 2 and args[0] == "checkdir":
        names = sorted(f[:-4] for f in os.listdir(args[1]) if f.endswith(".img"))
        failed = 0
        for name in names:
            base = os.path.join(args[1], name)
            if not compare(base + ".img", base + ".txt", name.endswith(".scan")):
                failed += 1
        print(f"{len(names)} archives read, {failed} disagree")
        return 1 if failed or not names else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

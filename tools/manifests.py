#!/usr/bin/env python3
"""Writes src/Base/rtl/ConstManifest.cpp: the three compiled-in file-id lists.

Each list is sorted, unique, and starts and ends at its given first and last
id; the ids between are drawn by a fixed-seed generator, so running the tool
again writes the same file.
"""
import random
import sys

LISTS = [(4711, 0x2064, 0x5CA1F), (3649, 0x20CE, 0x5C845), (109, 0x17EF2, 0x5BC9E)]


def make(count, first, last, rng):
    inner = rng.sample(range(first + 1, last), count - 2)
    return [first] + sorted(inner) + [last]


def main(path):
    rng = random.Random(0x5845)
    out = ["// Written by tools/manifests.py; do not edit.",
           '#include "Base/rtl/ConstManifestApi.h"', "", "namespace {", ""]
    for n, (count, first, last) in enumerate(LISTS):
        ids = make(count, first, last, rng)
        assert len(ids) == count and ids == sorted(set(ids))
        out.append(f"const uint32_t kManifest{n}[{count}] = {{")
        for i in range(0, count, 8):
            out.append("    " + ", ".join(f"0x{v:X}" for v in ids[i:i + 8]) + ",")
        out.append("};")
        out.append("")
    out += ["}  // namespace", "",
            "const uint32_t* ConstManifestGet(uint32_t index, uint32_t* count) {",
            "  switch (index) {"]
    for n, (count, _, _) in enumerate(LISTS):
        out.append(f"    case {n}: *count = {count}; return kManifest{n};")
    out += ["    default: *count = 0; return nullptr;", "  }", "}", ""]
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/Base/rtl/ConstManifest.cpp")

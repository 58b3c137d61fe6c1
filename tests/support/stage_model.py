#!/usr/bin/env python3
"""Independent model of the texture-stage pass builder, for cross-checking.

Written from the builder's description only (groups, the sets T, O, E, U,
the leading extra input, the texture stage, the trailing extra input and the
pass-ending rules), with Python sets of absolute stage numbers instead of
the renderer's per-group bit sets, and every pass built from scratch.

    stage_model.py check FILE   FILE holds cases written by the renderer's
                                test:  "case N LIMIT codes... flags..."
                                followed by "pass COUNT LAST (op alpha flags tex)*"
                                lines or one "fail" line, then "end".
                                Exits 1 and prints the first differences.
"""
import sys

EXCHANGED = [0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24] + [24] * 9
NONE = 24


class Impossible(Exception):
    pass


def extra_code(flags):
    if flags & 0x1:
        return 3
    if flags & 0x100000:
        return 7
    if flags & 0x2:
        return 13
    if flags & 0x4:
        return 14
    return NONE


def replaces(c):
    return c in (0, 1, 2)


def reads_alpha(c):
    return c > 15 or EXCHANGED[c] > 15 or c in (11, 12)


def scan(codes, flags, g):
    """The group at g: (stages, T, O, E, U, stopped at a 0x400000 stage)."""
    n = len(codes)
    f = 1 if replaces(codes[g]) else 0
    lead = g + f
    T, O, E, U = set(), set(), set(), set()
    stages = []
    unfoldables = 0
    stopped = False
    i = g
    while i < n:
        if i != g and flags[i] & 0x400000:
            stopped = True
            break
        c = extra_code(flags[i])
        cannot_fold = False
        if c != NONE:
            if not (lead < n and codes[lead] == c and c in (3, 4, 6, 13)):
                if unfoldables >= 1:
                    break
                if i != g and EXCHANGED[codes[i]] == NONE:
                    break
                cannot_fold = True
        if i > lead:
            lc = codes[lead]
            if codes[i] != lc or lc not in (3, 4, 6, 13) or (f == 0 and lc not in (3, 13)):
                break
        if cannot_fold:
            unfoldables += 1
        if flags[i] & 0x200000:
            if c == NONE:
                raise Impossible("extra-only stage without an extra input")
            O.add(i)
        else:
            T.add(i)
            if c != NONE:
                E.add(i)
            if cannot_fold:
                U.add(i)
        stages.append(i)
        i += 1
    if not stages:
        raise Impossible("empty group")
    return stages, T, O, E, U, stopped


def build(codes, flags, wanted, limits):
    """Records (colour op, alpha op, flags, texture) of pass `wanted`, and the last-pass flag."""
    n = len(codes)
    st = {"P": 0, "R": 0, "B": 0, "X": 0, "lit": False, "own": False, "out": []}
    g = 0
    while g < n:
        stages, T, O, E, U, stopped = scan(codes, flags, g)
        reaches_last = stages[-1] == n - 1
        if st["R"] == 0:
            st["B"] = codes[g]
        st["X"] = 0

        def limit():
            return limits[st["P"]]

        def emit(op, alpha, fl, stage, textured):
            if st["R"] >= limit():
                raise Impossible("pass over its limit")
            if st["P"] == wanted:
                rf = fl | (0x400000 if st["own"] else 0) | (0x80000 if st["lit"] else 0)
                st["out"].append((op, alpha, rf, stage if textured else -1))
            st["R"] += 1
            if fl & 0x80000:
                st["lit"] = True
            if fl & 0x400000:
                st["own"] = True
            if stage is not None:
                (T if textured else O).discard(stage)

        while T or O or E or U:
            before = st["R"]
            B = st["B"]
            # Leading extra input.
            if st["R"] == 0 and (T & E):
                if U:
                    if len(U) != 1 or not (U <= T):
                        raise Impossible("unfoldable set")
                    pick = min(U)
                else:
                    cand = (T & E) - U
                    pick = min(cand) if cand else None
                go = pick is not None
                if go and pick != g and replaces(codes[g]):
                    x = EXCHANGED[codes[pick]]
                    if x == NONE:
                        raise Impossible("no exchanged code")
                    if x > 15 and limit() < 2:
                        go = False
                    else:
                        st["X"] = x
                if go:
                    c = extra_code(flags[pick])
                    X = st["X"]
                    alpha = c if (X and reads_alpha(X)) or reads_alpha(B) else 16
                    emit(c, alpha, flags[pick], pick, True)
                    E.discard(pick)
                    U.discard(pick)
            # Texture stage.
            if st["R"] + 1 != limit():
                cand = (T | O) - U
                if cand:
                    s = min(cand)
                    if st["R"] == 0:
                        op = 0
                    else:
                        if st["R"] == 1 and st["X"] and not replaces(codes[s]):
                            raise Impossible("exchanged code before a non-replacing stage")
                        op = st["X"] if codes[s] == 0 else codes[s]
                    alpha = 16 if (st["R"] != 0 or not reads_alpha(st["B"])) else op
                    emit(op, alpha, flags[s], s, s in T)
            # Trailing extra input.
            if (st["R"] + 1 != limit() and not (T - U) and (E - U)
                    and not (st["X"] and st["R"] == 1)):
                s = min(E - U)
                c = extra_code(flags[s])
                if st["R"] == 0:
                    if not flags[s] & 0x100007:
                        raise Impossible("trailing stage without extra input")
                    st["B"] = c
                    op = 0
                else:
                    op = c
                alpha = op if (st["R"] == 0 and reads_alpha(st["B"])) else 16
                emit(op, alpha, flags[s], s, False)
                E.discard(s)
                U.discard(s)
            # Does the pass end?  A counts the stages still to draw; the
            # extra-only stages count too, or they would be left behind.
            A = E | T | O
            B = st["B"]
            ends = (st["R"] + 1 == limit()
                    or (U and not (A - U))
                    or (not replaces(B) and (B not in (3, 13) or not A))
                    or (reaches_last and not A)
                    or (stopped and not A)
                    or st["own"])
            if not ends:
                if st["R"] == before:
                    raise Impossible("no progress")
                continue
            if st["R"] == 0:
                raise Impossible("empty pass")
            emit(B, 24, 0, None, False)
            P = st["P"]
            if P < wanted and st["R"] != limits[P]:
                raise Impossible("limit not echoed")
            last = not A and reaches_last
            count = st["R"]
            st.update(R=0, B=codes[stages[-1]], X=0, lit=False, own=False)
            if P == wanted:
                return st["out"], count, last
            if last:
                raise Impossible("asked beyond the last pass")
            st["P"] += 1
        g = stages[-1] + 1
    raise Impossible("stages ran out")


def run_case(codes, flags, limit):
    """Every pass in order until the last-pass flag: list of (count, last, records), or None."""
    passes = []
    limits = []
    while True:
        limits.append(limit)
        try:
            recs, count, last = build(codes, flags, len(passes), limits)
        except Impossible:
            return None
        limits[-1] = count
        passes.append((count, int(last), recs))
        if last:
            return passes
        if len(passes) > 4 * len(codes) + 4:
            return None


def parse(path):
    cases = []
    cur = None
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "case":
                n, limit = int(w[1]), int(w[2])
                vals = [int(v) for v in w[3:]]
                cur = {"codes": vals[:n], "flags": vals[n:2 * n], "limit": limit, "passes": [], "fail": False}
            elif w[0] == "pass":
                count, last = int(w[1]), int(w[2])
                v = [int(x) for x in w[3:]]
                recs = [tuple(v[i:i + 4]) for i in range(0, len(v), 4)]
                cur["passes"].append((count, last, recs))
            elif w[0] == "fail":
                cur["fail"] = True
            elif w[0] == "end":
                cases.append(cur)
    return cases


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "check":
        print(__doc__)
        return 2
    cases = parse(sys.argv[2])
    bad = 0
    for c in cases:
        got = run_case(c["codes"], c["flags"], c["limit"])
        want = None if c["fail"] else c["passes"]
        if got != want:
            bad += 1
            if bad <= 5:
                print("codes %s flags %s limit %d:\n  renderer %s\n  model    %s"
                      % (c["codes"], [hex(x) for x in c["flags"]], c["limit"], want, got))
    print("%d cases, %d differ" % (len(cases), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

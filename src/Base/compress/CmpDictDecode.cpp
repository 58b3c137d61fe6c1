// Decoder of the compressed stream. Every length, distance and reference range
// is checked against what the output and the reference hold before a byte is
// copied; a stream that ends early, or goes on past the output's end, fails
// instead of decoding padding or dropping its tail.
#include "Base/compress/CmpDictInternal.h"
#include "Base/compress/CmpHuffApi.h"

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned kDistSymbols = 30;  // 30 and 31 have no distance
// The farthest distance a code gives: the last base with all its extra bits.
constexpr size_t kMaxDistance = kCmpDistBase[kDistSymbols - 1] + (1u << kCmpDistExtra[kDistSymbols - 1]) - 1;
constexpr unsigned kPosSymbols = CMP_DICT_POS_SYMBOLS;

constexpr uint32_t kLiteral = 0, kSelf = 1, kRef = 2;
constexpr unsigned kLitBits = 11, kDistBits = 10, kPosBits = 10;

// Room the fast loop needs per step: two literals, the longest match (256 +
// 15) and the 31-byte overshoot of the wide copy.
constexpr size_t kOutMargin = 2 + 271 + 31;
// Room the fast loop's tail needs per step (see RunFast): two literals, and a
// match's overshoot, its length being checked by itself.
constexpr size_t kMatchOvershoot = 31;
constexpr size_t kTailOutMargin = 2 + kMatchOvershoot;
// A step refills at most eight times (two literals and a reference match,
// with long codes); each reads 8 bytes and takes at most a word.
constexpr size_t kInMargin = 7 * 4 + 8;
// The most a step of the fast loop writes (a literal and the longest match)
// and takes from the input. A step consumes at most 127 bits (a long literal
// code, a long length code with its extra bits and a long position code with
// 29 extra bits). The reader holds 0 to 63 bits, so k steps move it on by at
// most (127k + 63) / 8 bytes: under 16 a step and 8 more.
constexpr size_t kStepOut = 1 + 271;
constexpr size_t kStepIn = 16, kStepsInSlack = 8;
// Room in the output below which the tail takes over from the fast loop:
// counted at the most a step writes, the steps left there would be few and
// would be counted again often.
constexpr size_t kTailRoom = 8192;

struct PosClass {
  uint32_t base;
  uint32_t extra;
};
struct PosClasses {
  PosClass c[kPosSymbols / 2];
  constexpr PosClasses() : c{} {
    for (unsigned k = 0; k < kPosSymbols / 2; ++k) {
      if (k < 4) {
        c[k] = {k, 0};
      } else {
        uint32_t e = k / 2 - 1;
        c[k] = {(2u + (k & 1)) << e, e};
      }
    }
  }
};
constexpr PosClasses kPos;

struct Decoder {
  CmpIoReader in;
  uint8_t* outBegin;
  uint8_t* out;
  uint8_t* outEnd;
  const uint8_t* ref;
  int64_t refSize;
  int64_t cursorAdj;  // reference cursor minus bytes written
  int64_t prevRef;
  int64_t nearRange;  // Q + 256
  unsigned litGuess;  // code length of most literals in the block, or 0
  bool joined;        // `join` holds the block's joined matches
  CmpHuffDecoder lit, dist, pos;
  uint64_t join[1u << kLitBits];
};

// A match decodes two symbols, each lookup waiting for the one before. Where
// a length with its extra bits and the distance code after it fit in the
// first-level bits together, one lookup can give both: `join` holds the
// literal/length entry in its low half and, in its high half, an entry of
// the distance that takes the bits of both codes and the distance's extra
// bits (or an invalid entry where they do not fit). Its value is then the
// distance, read like any entry's.
//
// The joined entry takes at most kJoinMaxBits, so a step's refill covers it
// after a literal as well (11 + 21 bits).
constexpr unsigned kJoinMaxBits = 21;
// The table costs about as much as a few thousand matches save, so it is
// built for long blocks alone. The encoder rounds a block's count up to 4096
// symbols, so one counted at 16384 or more holds over 12288; the output left
// matters only where it is too short for those. 64 KiB takes in the last long
// block of a megabyte, which a higher bound left to two lookups a match.
constexpr ptrdiff_t kJoinMinOutput = 65536;
constexpr uint32_t kJoinMinSymbols = 16384;

void BuildJoinedMatches(const CmpHuffDecoder& lit, const CmpHuffDecoder& dist, uint64_t* join) {
  constexpr uint32_t kEntries = 1u << kLitBits;
  constexpr uint32_t kDistEntries = 1u << kDistBits;
  // uniform[j]: the largest k for which the 2^k distance entries from j (a
  // multiple of 2^k) are all the same, worked out a level at a time.
  uint8_t uniform[kDistEntries] = {};
  for (unsigned k = 1; k <= kDistBits; ++k) {
    const uint32_t half = 1u << (k - 1);
    for (uint32_t j = 0; j < kDistEntries; j += 2 * half)
      if (uniform[j] == k - 1 && uniform[j + half] == k - 1 && dist.entry[j] == dist.entry[j + half])
        uniform[j] = (uint8_t)k;
  }
  for (uint32_t i = 0; i < kEntries; ++i) {
    const uint32_t e = lit.entry[i];
    uint32_t m = CMP_HUFF_KIND_INVALID;
    const unsigned n = CmpHuffTotalBits(e);
    // A length whose code and extra bits, n in all, are the top of i.
    if ((e & CMP_HUFF_KIND_MASK) == (kSelf << CMP_HUFF_KIND_SHIFT) && n >= 1 && n < kLitBits) {
      // The distance lookup reads the 10 bits after the length's, of
      // which the last n - 1 are not in i: the entry counts only where every
      // value of them gives the same one (its code lies in the known bits).
      const uint32_t j = ((i << n) & (kEntries - 1)) >> 1;
      const uint32_t de = dist.entry[j];
      const unsigned dn = CmpHuffTotalBits(de);
      if (uniform[j] >= n - 1 && (de & CMP_HUFF_KIND_MASK) == 0 && n + dn <= kJoinMaxBits) {
        // The bits the joined entry reads are the length's followed by the
        // distance's own; without extra bits those are its code alone, which
        // its value must not count.
        uint32_t v = CmpHuffValue(de);
        if ((de & CMP_HUFF_NO_EXTRA) == CMP_HUFF_NO_EXTRA) v -= j >> (kDistBits - dn);
        const uint32_t code = i >> (kLitBits - n);
        const unsigned total = n + dn;
        m = (kSelf << CMP_HUFF_KIND_SHIFT) | ((v - (code << dn)) & 0xFFFF) << 16 | (63 - total) << 6 | total;
      }
    }
    join[i] = (uint64_t)m << 32 | e;
  }
}

// Literals are decoded one after another, each lookup waiting for the length
// of the code before it. When literals of one code length take five eighths
// of the first-level table or more (data that hardly compresses makes up
// most of the block), the lookup after a literal is started with that length
// assumed, so two literals take about the time of one; after a wrong guess
// the lookup is made as usual. Returns that length, or 0 when there is none.
// Every 8th first-level entry is enough to tell.
constexpr ptrdiff_t kGuessMinOutput = 16384;
unsigned LiteralGuess(const CmpHuffDecoder& t) {
  const unsigned entries = 1u << t.firstBits;
  unsigned perLength[64] = {};
  for (unsigned i = 0; i < entries; i += 8) {
    const uint32_t e = t.entry[i];
    perLength[e & 63] += (e & CMP_HUFF_KIND_MASK) == (kLiteral << CMP_HUFF_KIND_SHIFT);
  }
  unsigned best = 1;
  for (unsigned n = 2; n <= t.firstBits; ++n)
    if (perLength[n] > perLength[best]) best = n;
  return perLength[best] * 8 >= entries / 8 * 5 ? best : 0;
}

template <size_t kChunk>
inline void CopyChunks(uint8_t* o, const uint8_t* s, size_t len) {
  uint8_t* e = o + len;
  do {
    memcpy(o, s, kChunk);
    o += kChunk;
    s += kChunk;
  } while (o < e);
}

// Copies a match inside the output; `len` bytes plus up to 31 beyond may be
// written, so the caller leaves a margin. Kept inline by force: as a call it
// costs text about 3%.
[[gnu::always_inline]] inline void CopyMatchFast(uint8_t* o, size_t dist, size_t len) {
  const uint8_t* s = o - dist;
  // Most matches are short: their first two chunks are copied whatever the
  // length, so only longer ones take the loop (and its branch). Both chunks
  // are loaded before either is stored: a load that overlapped the store just
  // made could not be served from it and would wait for it. Where the match
  // reaches into its own output, the second chunk is copied again from the
  // bytes now written; a match of 16 bytes or less lies in the first chunk
  // alone, so one test settles the common case.
  if (dist >= 16) {
    uint8_t a[16], b[16];
    memcpy(a, s, 16);
    memcpy(b, s + 16, 16);
    memcpy(o, a, 16);
    memcpy(o + 16, b, 16);
    if (len > 16 && (len > dist || len > 32)) [[unlikely]] {
      memcpy(o + 16, s + 16, 16);
      if (len > 32) CopyChunks<16>(o + 32, s + 32, len - 32);
    }
  } else if (dist >= 8) {
    uint64_t a, b;
    memcpy(&a, s, 8);
    memcpy(&b, s + 8, 8);
    memcpy(o, &a, 8);
    memcpy(o + 8, &b, 8);
    if (len > dist) {
      memcpy(o + 8, s + 8, 8);
      if (len > 16) CopyChunks<8>(o + 16, s + 16, len - 16);
    }
  } else if (dist == 1) {
    const uint64_t v = *s * 0x0101010101010101ull;
    uint8_t* e = o + len;
    do {
      memcpy(o, &v, 8);
      memcpy(o + 8, &v, 8);
      memcpy(o + 16, &v, 8);
      memcpy(o + 24, &v, 8);
      o += 32;
    } while (o < e);
  } else {
    // Short period (2 to 7): the period's bytes repeated to fill 8 (bytes
    // past the period that the load reads are masked off), then 8 bytes at
    // a time from a whole number of periods back.
    uint64_t v;
    memcpy(&v, s, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    v &= ~0ull >> (64 - 8 * dist);
    v |= v << (8 * dist);
    if (dist < 4) v |= v << (16 * dist);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    memcpy(o, &v, 8);
    // The smallest whole number of periods of 8 bytes or more.
    static constexpr uint8_t kPeriods[8] = {0, 0, 8, 9, 8, 10, 12, 14};
    const size_t period = kPeriods[dist];
    for (size_t i = 8; i < len; i += 8) memcpy(o + i, o + i - period, 8);
  }
}

// Decodes a code longer than the first level and its extra bits. The entry
// returned carries the whole value and takes no more bits.
[[gnu::noinline]] uint32_t DecodeLongEntry(const CmpHuffDecoder& t, CmpIoReader& in) {
  const uint32_t e = CmpHuffDecodeLong(&t, &in);
  const unsigned ex = CmpHuffExtraBits(e);
  in.Skip(CmpHuffTotalBits(e) - ex);
  in.Refill();
  const uint32_t value = CmpHuffValue(e) + in.Peek(ex);
  in.Skip(ex);
  in.Refill();
  return CmpHuffWholeEntry(e & CMP_HUFF_KIND_MASK, value);
}

// Decodes one symbol and consumes its code and extra bits; its value is
// CmpHuffSymbol(window, entry). The reader must hold the
// table's first-level bits plus the symbol's extra bits; a long code refills
// by itself.
inline uint32_t DecodeEntry(const CmpHuffDecoder& t, CmpIoReader& in, unsigned bits, uint64_t& window) {
  window = in.bits;
  const uint32_t e = t.entry[window >> (64 - bits)];
  if ((e & CMP_HUFF_KIND_MASK) == CMP_HUFF_KIND_LONG) [[unlikely]]
    return DecodeLongEntry(t, in);
  in.Skip(CmpHuffTotalBits(e));
  return e;
}

// Copies a reference match at `delta` from the reference cursor and moves the
// cursor: past the match when it lands near the previous one, else it stays
// in step with the output. The output must have room for `len` bytes.
inline bool Reference(Decoder& d, uint8_t* o, uint32_t len, int64_t delta) {
  const int64_t written = o - d.outBegin;
  const int64_t position = d.cursorAdj + written + delta;
  if (position < 0 || position > d.refSize - (int64_t)len) return false;
  memcpy(o, d.ref + position, len);
  const int64_t gap = position - d.prevRef;
  if (gap <= d.nearRange && gap >= -d.nearRange) d.cursorAdj = position - written;
  d.prevRef = position;
  return true;
}

// The fast loop's reader: the bits, the bit count and the next word, in
// locals of the loop that nothing takes the address of, so they stay in
// registers. The caller guarantees the input margin.
//
// A refill merges the next two words in at the fill line, so afterwards all
// 64 bits are the stream's own even where `count` does not cover them yet
// (merging those bits again later changes nothing). A lookup can therefore
// read the bits before the refill that goes with it: the refill is then off
// the chain of dependent lookups, and only the bits a symbol takes must be
// counted.
//
// Only the low six bits of `count` mean anything (it never exceeds 63): an
// entry is subtracted whole, which saves masking out its bit count.
struct FastBits {
  uint64_t bits;
  unsigned count;
  const uint8_t* p;

  // At least 32 counted bits afterwards, without a branch.
  void Refill() {
    bits |= CmpIoLoadPair(p) >> (count & 63);
    p += (~count & 32) >> 3;  // a word is taken below 32 bits
    count |= 32;
  }
  uint32_t Entry(const uint32_t* table, unsigned firstBits) const { return table[bits >> (64 - firstBits)]; }
  void Consume(uint32_t e) {
    bits <<= CmpHuffTotalBits(e);
    count -= e;
  }
  void Skip(unsigned n) {
    bits <<= n;
    count -= n;
  }
  // `n` (0 to 29) plain bits, refilled for first.
  uint32_t Get(unsigned n) {
    Refill();
    const uint32_t v = (uint32_t)((bits >> 32) >> (32 - n));
    Skip(n);
    return v;
  }
  // A code longer than the first level: takes its code and extra bits and
  // returns an entry of the whole value that takes no more bits (or the
  // invalid entry, taking nothing).
  uint32_t LongCode(const CmpHuffDecoder& t) {
    Refill();
    const uint32_t e = CmpHuffLongEntry(&t, (uint32_t)(bits >> 32));
    if ((e & CMP_HUFF_KIND_MASK) == CMP_HUFF_KIND_INVALID) return e;
    const unsigned ex = CmpHuffExtraBits(e);
    Skip(CmpHuffTotalBits(e) - ex);
    const uint32_t value = CmpHuffValue(e) + Get(ex);
    Refill();
    return CmpHuffWholeEntry(e & CMP_HUFF_KIND_MASK, value);
  }
};

// A reference match whose position-class entry `pe` was decoded: the class's
// extra bits (up to 29, read on their own) complete the distance from the
// reference cursor, and the match is copied. False for an entry that is no
// class or a position outside the reference.
template <typename Reader>
inline bool ReferenceAtClass(Decoder& d, Reader& in, uint8_t* o, uint32_t len, uint32_t pe) {
  if ((pe & CMP_HUFF_KIND_MASK) != 0) return false;
  const uint32_t cls = CmpHuffValue(pe);
  const PosClass& pc = kPos.c[cls & 63];
  const int64_t magnitude = (int64_t)pc.base + in.Get(pc.extra);
  return Reference(d, o, len, (cls >> 6) & 1 ? -magnitude : magnitude);
}

// The fast loop: runs while the input and output have the margins above, so
// refills and copies need no bounds checks. Returns at a step boundary with
// the work left in `count` for the careful loop; false on corrupt data.
//
// Each symbol is looked up, refilled for and then consumed: a refill leaves
// at least 32 counted bits, enough for any first-level code with its extra
// bits (at most 23), and the most taken after a refill (a position's 29
// extra bits) leaves more than the 22 bits the next lookups read. A literal
// (at most 11 bits) and the symbol after it share one refill: a second
// literal or a length code with its extra bits takes at most 16 more.
//
// Once the output holds more bytes than the farthest distance reaches, no
// distance can point before its start: the loop for that part (kFar) leaves
// the test out. It takes over from the other at a point where that counts
// its steps again.
//
// The tail (kTail) runs on over the output's last kTailRoom bytes (all of a
// small output), where the room left is small beside the longest match:
// each match is checked to fit before it is taken, so only the last few
// bytes are left to the careful loop, which small outputs would otherwise
// spend a good part of their time in.
//
// With kJoin the literal/length lookups read the table of joined matches
// (see BuildJoinedMatches), which decodes most short matches in one lookup.
template <bool kWithRef, bool kGuess = false, bool kTail = false, bool kFar = false, bool kJoin = false>
[[gnu::always_inline]] inline bool RunFast(Decoder& d, uint32_t& count) {
  static_assert(!(kJoin && (kGuess || kTail)), "joined matches run in the main loops alone");
  constexpr size_t kMargin = kTail ? kTailOutMargin : kOutMargin;
  if ((size_t)(d.in.end - d.in.p) < kInMargin || (size_t)(d.outEnd - d.out) < kMargin) return true;
  FastBits in{d.in.bits, d.in.count, d.in.p};
  const uint8_t* const inLimit = d.in.end - kInMargin;
  uint8_t* o = d.out;
  uint8_t* const outBegin = d.outBegin;
  uint8_t* const outLimit = d.outEnd - kMargin;
  uint8_t* const outEnd = d.outEnd;
  const uint32_t* const litTable = d.lit.entry;
  const uint32_t* const distTable = d.dist.entry;
  const uint64_t* const joinTable = d.join;
  uint32_t n = count;
  bool ok = true;
  in.Refill();
  // The entry of the next literal/length code is looked up at the end of the
  // step before, ahead of the match copy: a mispredicted branch in the copy
  // then does not delay the lookup.
  uint32_t e, m = CMP_HUFF_KIND_INVALID;
  const auto lookup = [&]() {
    if constexpr (kJoin) {
      const uint64_t em = joinTable[in.bits >> (64 - kLitBits)];
      e = (uint32_t)em;
      m = (uint32_t)(em >> 32);
    } else {
      e = in.Entry(litTable, kLitBits);
    }
  };
  lookup();
  // A match whose distance was decoded, the next lookup made ahead of its
  // copy: false for a distance before the output's start. Inline by force,
  // as a call it would cost a third more instructions.
  const auto copyMatch = [&](size_t distance, uint32_t len) __attribute__((always_inline)) {
    if (!kFar && distance > (size_t)(o - outBegin)) return false;
    lookup();
    CopyMatchFast(o, distance, len);
    o += len;
    return true;
  };
  // A step decodes at most three symbols, so the block's count needs no
  // check inside it. Rather than test the three limits at every step, the
  // loop works out how many steps are sure to stay within them and tests
  // again when those have run.
  //
  // Away from the output's end a step is counted at the most it can write.
  // Close to it (the tail) that would count few steps at a time, so there a
  // step is counted at the two bytes a step without a match writes, and a
  // match that ends past `outStop` (where the steps left could pass the
  // limit) has the limits tested again. The tail counts a quarter of the
  // room, so that point lies half the room away.
  uint8_t* outStop = o;
  const auto stepsInBounds = [&]() -> size_t {
    if (n < 3 || in.p > inLimit || o > outLimit) return 0;
    // The near loop gives way to the far one, which waits for it.
    if (!kTail && kFar != (o - outBegin >= (ptrdiff_t)kMaxDistance)) return 0;
    const size_t room = (size_t)(outLimit - o);
    if (!kTail && room < kTailRoom) return 0;
    const size_t byOut = kTail ? room / 4 + 1 : room / kStepOut + 1;
    const size_t inRoom = (size_t)(inLimit - in.p);
    const size_t byIn = inRoom < kStepsInSlack ? 1 : (inRoom - kStepsInSlack) / kStepIn + 1;
    const size_t steps = std::min(std::min<size_t>(n / 3, byOut), byIn);
    if (kTail) outStop = outLimit - 2 * (steps - 1);
    return steps;
  };
  // The steps run in an inner loop whose test is the count alone.
  size_t steps;
  while ((steps = stepsInBounds()) != 0) {
    do {
      // Speculative lookup of a second literal (see LiteralGuess); it does not
      // wait for the first.
      uint32_t guessed = 0;
      if constexpr (kGuess) guessed = litTable[(in.bits << d.litGuess) >> (64 - kLitBits)];
      in.Refill();
      if ((e & CMP_HUFF_KIND_MASK) == (kLiteral << CMP_HUFF_KIND_SHIFT)) {
        const bool hit = kGuess && CmpHuffTotalBits(e) == d.litGuess;
        in.Consume(e);
        *o++ = (uint8_t)CmpHuffValue(e);
        --n;
        if (hit)
          e = guessed;
        else
          lookup();
        if ((e & CMP_HUFF_KIND_MASK) == (kLiteral << CMP_HUFF_KIND_SHIFT)) {
          in.Consume(e);
          *o++ = (uint8_t)CmpHuffValue(e);
          --n;
          lookup();
          continue;
        }
      }
      if constexpr (kJoin) {
        if ((m & CMP_HUFF_KIND_MASK) == (kSelf << CMP_HUFF_KIND_SHIFT)) {
          const uint64_t window = in.bits;
          in.Consume(m);
          const size_t distance = CmpHuffSymbol(window, m);
          const uint32_t len = CmpHuffSymbol(window, e);
          --n;
          if (!copyMatch(distance, len)) {
            ok = false;
            goto done;
          }
          continue;
        }
      }
      if ((e & CMP_HUFF_KIND_MASK) == CMP_HUFF_KIND_LONG) [[unlikely]] {
        // Whatever the code turns out to be, the longest match must fit.
        if (kTail && (size_t)(outEnd - o) < kOutMargin) goto done;
        e = in.LongCode(d.lit);
        if ((e & CMP_HUFF_KIND_MASK) == (kLiteral << CMP_HUFF_KIND_SHIFT)) {
          *o++ = (uint8_t)CmpHuffValue(e);
          --n;
          lookup();
          continue;
        }
      }
      uint64_t window = in.bits;
      const uint32_t len = CmpHuffSymbol(window, e);
      // In the tail, a match that ends past `outStop` has the limits tested
      // again after it, and one too long for the room left goes to the careful
      // loop, its code not yet taken (`outStop` lies before the point where
      // that could be).
      if (kTail && (ptrdiff_t)len > outStop - o) [[unlikely]] {
        if (len + kMatchOvershoot > (size_t)(outEnd - o)) goto done;
        steps = 1;  // the last, so the limits are tested after it
      }
      in.Consume(e);
      const uint32_t kind = e & CMP_HUFF_KIND_MASK;
      --n;
      if (kind == (kSelf << CMP_HUFF_KIND_SHIFT)) {
        uint32_t de = in.Entry(distTable, kDistBits);
        in.Refill();
        if ((de & CMP_HUFF_KIND_MASK) != 0) [[unlikely]] {
          if ((de & CMP_HUFF_KIND_MASK) != CMP_HUFF_KIND_LONG) {
            ok = false;
            goto done;
          }
          de = in.LongCode(d.dist);
          if ((de & CMP_HUFF_KIND_MASK) != 0) {
            ok = false;
            goto done;
          }
        }
        window = in.bits;
        in.Consume(de);
        const size_t distance = CmpHuffSymbol(window, de);
        if (!copyMatch(distance, len)) {
          ok = false;
          goto done;
        }
        continue;
      }
      if (!kWithRef || kind != (kRef << CMP_HUFF_KIND_SHIFT)) {
        ok = false;
        goto done;
      }
      uint32_t pe = in.Entry(d.pos.entry, kPosBits);
      in.Refill();
      if ((pe & CMP_HUFF_KIND_MASK) == CMP_HUFF_KIND_LONG) [[unlikely]]
        pe = in.LongCode(d.pos);
      in.Consume(pe);
      if (!ReferenceAtClass(d, in, o, len, pe)) {
        ok = false;
        goto done;
      }
      o += len;
      lookup();
    } while (--steps != 0);
  }
done:
  count = n;
  d.in.bits = in.bits;
  d.in.count = in.count & 63;
  d.in.p = in.p;
  d.out = o;
  return ok;
}

// The careful loop: checks every refill, length and copy against the ends.
// Decodes up to `count` symbols, false on corrupt data.
template <bool kWithRef>
bool RunCareful(Decoder& d, uint32_t& count) {
  CmpIoReader in = d.in;
  uint8_t* o = d.out;
  uint8_t* const outBegin = d.outBegin;
  uint8_t* const outEnd = d.outEnd;
  uint32_t n = count;
  bool ok = true;
  while (n && o != outEnd) {
    // A refill leaves 32 bits: enough for a first-level literal/length code
    // and its extra bits (11 + 5).
    in.Refill();
    uint64_t window;
    const uint32_t e = DecodeEntry(d.lit, in, kLitBits, window);
    const uint32_t kind = e & CMP_HUFF_KIND_MASK;
    --n;
    if (kind == (kLiteral << CMP_HUFF_KIND_SHIFT)) {
      *o++ = (uint8_t)CmpHuffValue(e);
      continue;
    }
    const uint32_t len = CmpHuffSymbol(window, e);
    if (len > (size_t)(outEnd - o)) {
      ok = false;
      break;
    }
    // A distance code and its extra bits take up to 10 + 13 bits.
    in.Refill();
    if (kind == (kSelf << CMP_HUFF_KIND_SHIFT)) {
      const uint32_t de = DecodeEntry(d.dist, in, kDistBits, window);
      const size_t distance = CmpHuffSymbol(window, de);
      if ((de & CMP_HUFF_KIND_MASK) != 0 || distance > (size_t)(o - outBegin)) {
        ok = false;
        break;
      }
      const uint8_t* from = o - distance;
      if (distance >= len)
        memcpy(o, from, len);
      else
        for (size_t i = 0; i < len; ++i) o[i] = from[i];
      o += len;
      continue;
    }
    if (!kWithRef || kind != (kRef << CMP_HUFF_KIND_SHIFT)) {
      ok = false;
      break;
    }
    const uint32_t pe = DecodeEntry(d.pos, in, kPosBits, window);
    if (!ReferenceAtClass(d, in, o, len, pe)) {
      ok = false;
      break;
    }
    o += len;
  }
  count = n;
  d.in = in;
  d.out = o;
  return ok;
}

// True when the literal/length code is the flat one: the 256 literals alone,
// 8 bits each. Symbol b then has the code 255 - b, so each byte of the stream
// is the inverted literal.
bool FlatLiterals(const CmpHuffDecoder& t) {
  if (t.maxLen != 8 || t.firstBits < 8) return false;
  const unsigned step = 1u << (t.firstBits - 8);
  for (unsigned c = 0; c < 256; ++c) {
    const uint32_t e = t.entry[c * step];
    if (e != CmpHuffFirstEntry(CmpHuffPayload(kLiteral, 255 - c), 8, c)) return false;
  }
  return true;
}

// Stores 8 bytes, the most significant first.
inline void StoreFirstByteHigh(uint8_t* p, uint64_t v) {
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
  v = __builtin_bswap64(v);
#endif
  memcpy(p, &v, 8);
}

// A block of the flat code: every 32 bits of the stream become four bytes,
// taken straight from the stream's words at the reader's bit offset while the
// input and the output hold them; the careful loop takes the rest.
void RunFlat(Decoder& d, uint32_t& count) {
  CmpIoReader& in = d.in;
  if (in.padWords) return;
  // The word holding the next unread bit, and that bit's offset in it.
  const unsigned held = (in.count + 31) / 32;
  const uint8_t* const q = in.p - 4 * held;
  const unsigned shift = 32 * held - in.count;
  const size_t whole = (size_t)(in.end - q) / 4;
  const size_t words = std::min<size_t>(std::min<size_t>(count, (size_t)(d.outEnd - d.out)) / 4,
                                        whole ? whole - 1 : 0);
  uint8_t* const o = d.out;
  size_t k = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step from five words: each word shifted into place from
  // itself and the next, inverted, its bytes turned most significant first.
  // A word shifted by 32 becomes 0, so no shift needs no case of its own.
  {
    const __m128i left = _mm_cvtsi32_si128((int)shift), right = _mm_cvtsi32_si128((int)(32 - shift));
    const __m128i ones = _mm_set1_epi32(-1);
    for (; k + 4 <= words; k += 4) {
      const __m128i x = _mm_loadu_si128((const __m128i*)(q + 4 * k));
      const __m128i y = _mm_loadu_si128((const __m128i*)(q + 4 * k + 4));
      __m128i v = _mm_xor_si128(_mm_or_si128(_mm_sll_epi32(x, left), _mm_srl_epi32(y, right)), ones);
      v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
      v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
      _mm_storeu_si128((__m128i*)(o + 4 * k), v);
    }
  }
#endif
  // Eight bytes a step from three words; the last word goes alone.
  if (shift) {
    for (; k + 3 <= words; k += 2) {
      const uint64_t v = CmpIoLoadPair(q + 4 * k) << shift | CmpIoLoad32(q + 4 * k + 8) >> (32 - shift);
      StoreFirstByteHigh(o + 4 * k, ~v);
    }
  } else {
    for (; k + 2 <= words; k += 2) StoreFirstByteHigh(o + 4 * k, ~CmpIoLoadPair(q + 4 * k));
  }
  for (; k < words; ++k) {
    const uint32_t v = ~(uint32_t)((CmpIoLoadPair(q + 4 * k) << shift) >> 32);
    CmpIoStore32(o + 4 * k, __builtin_bswap32(v));
  }
  count -= (uint32_t)(4 * words);
  d.out = o + 4 * words;
  in.p = q + 4 * words;
  in.bits = 0;
  in.count = 0;
  if (shift) {
    in.Refill();
    in.Skip(shift);
  }
}

// Entry payloads of the three alphabets for the length biases X and Q.
struct Payloads {
  uint32_t lit[CMP_DICT_LIT_SYMBOLS_REF];
  uint32_t dist[kDistSymbols];
  uint32_t pos[kPosSymbols];
  constexpr Payloads(unsigned x, unsigned q) : lit{}, dist{}, pos{} {
    for (unsigned b = 0; b < 256; ++b) lit[b] = CmpHuffPayload(kLiteral, b);
    for (unsigned k = 0; k < 29; ++k) {
      lit[CMP_DICT_SELF_LENGTHS + k] = CmpHuffPayload(kSelf, kCmpLenBase[k] - 3u + x + 1u, kCmpLenExtra[k]);
      lit[CMP_DICT_REF_LENGTHS + k] = CmpHuffPayload(kRef, kCmpLenBase[k] - 3u + q + 1u, kCmpLenExtra[k]);
    }
    for (unsigned k = 0; k < kDistSymbols; ++k) dist[k] = CmpHuffPayload(0, kCmpDistBase[k], kCmpDistExtra[k]);
    for (unsigned m = 0; m < kPosSymbols; ++m) pos[m] = CmpHuffPayload(0, (m >> 1) | (m & 1) << 6);
  }
};
// Those of the biases the encoder writes, made once: small streams would
// otherwise spend a noticeable share of their time on them.
constexpr Payloads kUsualPayloads(CMP_DICT_SELF_BIAS, CMP_DICT_REF_BIAS);

// kFast false decodes with the careful loop alone, the measure the fast loop
// must match.
template <bool kFast>
[[gnu::always_inline]] inline bool Decode(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize,
                                          const uint8_t* ref, size_t refSize) {
  Decoder d;
  d.in.Init(in, inSize);
  d.outBegin = d.out = out;
  d.outEnd = out + outSize;
  d.ref = ref;
  d.refSize = ref ? (int64_t)refSize : 0;
  d.cursorAdj = 0;
  d.prevRef = 0;
  const unsigned method = d.in.Get(4);
  const unsigned x = d.in.Get(4);
  if (method > 1) return false;
  const bool withRef = method == 1;
  const unsigned q = withRef ? d.in.Get(4) : 0;
  d.nearRange = (int64_t)q + 256;
  // Method 0 has no reference lengths, so Q does not matter there.
  const bool usual = x == CMP_DICT_SELF_BIAS && (!withRef || q == CMP_DICT_REF_BIAS);
  std::optional<Payloads> own;
  if (!usual) own.emplace(x, q);
  const Payloads& payloads = usual ? kUsualPayloads : *own;
  const uint32_t* const litPayload = payloads.lit;
  const uint32_t* const distPayload = payloads.dist;
  const uint32_t* const posPayload = payloads.pos;
  const unsigned litSymbols = withRef ? CMP_DICT_LIT_SYMBOLS_REF : CMP_DICT_LIT_SYMBOLS_PLAIN;
  while (d.out != d.outEnd) {
    if (!CmpHuffReadTable(&d.lit, &d.in, kLitBits, litPayload, litSymbols) ||
        !CmpHuffReadTable(&d.dist, &d.in, kDistBits, distPayload, kDistSymbols) ||
        (withRef && !CmpHuffReadTable(&d.pos, &d.in, kPosBits, posPayload, kPosSymbols)))
      return false;
    uint32_t count = (d.in.Get(4) + 1) * 4096;
    if (d.in.Overrun()) return false;
    // The guess pays off over long runs of literals only.
    d.litGuess = d.outEnd - d.out >= kGuessMinOutput ? LiteralGuess(d.lit) : 0;
    // Blocks whose literals are mostly of one length take the guess instead.
    d.joined = kFast && !withRef && !d.litGuess && count >= kJoinMinSymbols && d.outEnd - d.out >= kJoinMinOutput;
    if (d.joined) BuildJoinedMatches(d.lit, d.dist, d.join);
    bool ok;
    if constexpr (kFast)
      if (FlatLiterals(d.lit)) RunFlat(d, count);
    if constexpr (!kFast)
      ok = withRef ? RunCareful<true>(d, count) : RunCareful<false>(d, count);
    else
      ok = withRef ? RunFast<true>(d, count) && RunFast<true, false, false, true>(d, count) &&
                         RunFast<true, false, true>(d, count) && RunCareful<true>(d, count)
                 : (d.litGuess ? RunFast<false, true>(d, count) && RunFast<false, true, false, true>(d, count)
                    : d.joined ? RunFast<false, false, false, false, true>(d, count) &&
                                     RunFast<false, false, false, true, true>(d, count)
                               : RunFast<false>(d, count) && RunFast<false, false, false, true>(d, count)) &&
                       RunFast<false, false, true>(d, count) && RunCareful<false>(d, count);
    if (!ok || d.in.Overrun()) return false;
  }
  // The stream must end with the output: bits left over would be data that
  // the output has no room for.
  return d.in.AtEnd();
}

}  // namespace

namespace {

// The fast decoder twice: as built, and for processors with the BMI2 shifts,
// which take their count from any register in one operation. The fast loop's
// chain of dependent steps is mostly shifts by a symbol's bit count, so they
// shorten it noticeably. A sanitizer build makes the first only: the second is
// the same code in other instructions, and would double the file's compile.
[[gnu::noinline]] bool DecodeFast(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize,
                                  const uint8_t* ref, size_t refSize) {
  return Decode<true>(out, outSize, in, inSize, ref, refSize);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define CMP_DECODE_BMI2 1
[[gnu::noinline, gnu::target("bmi,bmi2")]] bool DecodeFastBmi2(uint8_t* out, size_t outSize, const uint8_t* in,
                                                           size_t inSize, const uint8_t* ref, size_t refSize) {
  return Decode<true>(out, outSize, in, inSize, ref, refSize);
}
#endif

}  // namespace

bool CmpDictDecode(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize,
                   const uint8_t* ref, size_t refSize) {
#ifdef CMP_DECODE_BMI2
  // Initialised here, so a call from a static constructor sees it too.
  static const bool bmi2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  }();
  if (bmi2) return DecodeFastBmi2(out, outSize, in, inSize, ref, refSize);
#endif
  return DecodeFast(out, outSize, in, inSize, ref, refSize);
}

bool CmpDictDecodeCareful(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize,
                          const uint8_t* ref, size_t refSize) {
  return Decode<false>(out, outSize, in, inSize, ref, refSize);
}

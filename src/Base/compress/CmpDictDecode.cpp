// Decoder of the compressed stream. Every length, distance and reference range
// is checked against what the output and the reference hold before a byte is
// copied; a stream that ends early fails instead of decoding padding.
#include "Base/compress/CmpDict.h"
#include "Base/compress/CmpHuffApi.h"

#include <cstring>



namespace {

constexpr unsigned kLitSymbolsPlain = 285;
constexpr unsigned kLitSymbolsRef = 314;
constexpr unsigned kDistSymbols = 30;  // 30 and 31 have no distance
constexpr unsigned kPosSymbols = 124;

constexpr uint32_t kLiteral = 0, kSelf = 1, kRef = 2;
constexpr unsigned kLitBits = 11, kDistBits = 10, kPosBits = 10;

// Room the fast loop needs per step: a literal, the longest match (256 + 15)
// and a 16-byte overshoot of the wide copy.
constexpr size_t kOutMargin = 1 + 272 + 16;
// A step (a literal and a match, with long codes) consumes at most 107 bits,
// so its refills move on by five words at most.
constexpr size_t kInMargin = 32;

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
  CmpHuffDecoder lit, dist, pos;
};

// Literals are decoded one after another, each lookup waiting for the length
// of the code before it. When most literal codes of a block have one length
// (data that hardly compresses), the lookup after a literal is started with
// that length assumed, so two literals take about the time of one.
// Returns that length, or 0 when there is none. Every 8th first-level entry
// is enough to tell.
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
  return perLength[best] * 4 >= entries / 8 * 3 ? best : 0;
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

// Copies a match inside the output; `len` bytes plus up to 15 beyond may be
// written, so the caller leaves a margin.
inline void CopyMatchFast(uint8_t* o, size_t dist, size_t len) {
  const uint8_t* s = o - dist;
  if (dist >= 16) {
    CopyChunks<16>(o, s, len);
  } else if (dist >= 8) {
    CopyChunks<8>(o, s, len);
  } else if (dist == 1) {
    const uint64_t v = *s * 0x0101010101010101ull;
    uint8_t* e = o + len;
    do {
      memcpy(o, &v, 8);
      memcpy(o + 8, &v, 8);
      o += 16;
    } while (o < e);
  } else {
    // Short period: lay down 8 bytes of the pattern one by one, then copy
    // 8 bytes at a time from a whole number of periods back.
    for (size_t i = 0; i < 8; ++i) o[i] = s[i];
    const size_t period = dist * ((8 + dist - 1) / dist);
    for (size_t i = 8; i < len; i += 8) memcpy(o + i, o + i - period, 8);
  }
}

// Decodes a code longer than the first level and its extra bits. The entry
// returned carries the whole value and no extra bits.
[[gnu::noinline]] uint32_t DecodeLongEntry(const CmpHuffDecoder& t, CmpIoReader& in) {
  const uint32_t e = CmpHuffDecodeLong(&t, &in);
  const unsigned ex = CmpHuffExtraBits(e);
  in.Skip(CmpHuffTotalBits(e) - ex);
  in.Refill();
  const uint32_t value = CmpHuffValue(e) + in.Peek(ex);
  in.Skip(ex);
  in.Refill();
  return (e & CMP_HUFF_KIND_MASK) | value << 16;
}

// Decodes one symbol and consumes its code and extra bits; its value is
// CmpHuffValue(entry) + CmpHuffExtra(window, entry). The reader must hold the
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

// Decodes up to `count` symbols. kFast runs while the input and output have
// the margins above, so refills and copies need no bounds checks; it returns
// with `count` unchanged work left for the careful loop. Returns false on
// corrupt data.
// Tops the reader up to at least 32 bits without a branch: the next two words
// are merged in at the fill line and only a whole word is counted as taken.
// The bits of the word not taken are the stream's own, so merging them again
// later changes nothing. Needs 8 readable bytes at `p`.
inline void RefillFlat(CmpIoReader& in) {
  const uint64_t next = (uint64_t)CmpIoLoad32(in.p) << 32 | CmpIoLoad32(in.p + 4);
  in.bits |= next >> in.count;
  const unsigned words = (63 - in.count) >> 5;  // 1 below 32 bits, else 0
  in.p += 4 * words;
  in.count += 32 * words;
}

template <bool kFast, bool kWithRef, bool kGuess = false, bool kFlat = false>
bool Run(Decoder& d, uint32_t& count) {
  CmpIoReader in = d.in;
  uint8_t* o = d.out;
  uint8_t* const outBegin = d.outBegin;
  uint8_t* const outEnd = d.outEnd;
  uint32_t n = count;
  bool ok = true;
  // Refills when fewer than `need` bits are left: asking only for what the
  // next code needs keeps the branch rarer and better predicted.
  auto refill = [&in](unsigned need) {
    if constexpr (kFast && kFlat) {
      RefillFlat(in);
    } else if (in.count < need) {
      if constexpr (kFast)
        in.RefillUnchecked();
      else
        in.Refill();
    }
  };
  while (n) {
    if constexpr (kFast) {
      if ((size_t)(in.end - in.p) < kInMargin || (size_t)(outEnd - o) < kOutMargin) break;
    } else {
      if (o == outEnd) break;
    }
    // A refill leaves 32 bits: enough for a first-level literal/length code
    // and its extra bits (11 + 5), or two first-level literals.
    refill(32);
    uint64_t window;
    // Speculative lookup of a second literal (see LiteralGuess); it does not
    // wait for the first.
    uint32_t guessed = 0;
    if constexpr (kGuess) guessed = d.lit.entry[(in.bits << d.litGuess) >> (64 - kLitBits)];
    uint32_t e = DecodeEntry(d.lit, in, kLitBits, window);
    uint32_t kind = e & CMP_HUFF_KIND_MASK;
    --n;
    if (kind == (kLiteral << CMP_HUFF_KIND_SHIFT)) {
      *o++ = (uint8_t)CmpHuffValue(e);
      if constexpr (!kFast) continue;
      // The refill left room for a second first-level code (a literal, or a
      // length code and its extra bits): take it without a refill or the
      // margin checks. A long or undecodable code starts over.
      if (!n) continue;
      const uint32_t e2 = kGuess && CmpHuffTotalBits(e) == d.litGuess
                              ? guessed
                              : d.lit.entry[in.bits >> (64 - kLitBits)];
      kind = e2 & CMP_HUFF_KIND_MASK;
      if (kind == (kLiteral << CMP_HUFF_KIND_SHIFT)) {
        in.Skip(CmpHuffTotalBits(e2));
        *o++ = (uint8_t)CmpHuffValue(e2);
        --n;
        continue;
      }
      if (kind != (kSelf << CMP_HUFF_KIND_SHIFT) && kind != (kRef << CMP_HUFF_KIND_SHIFT)) continue;
      window = in.bits;
      in.Skip(CmpHuffTotalBits(e2));
      e = e2;
      --n;
    }
    const uint32_t len = CmpHuffValue(e) + CmpHuffExtra(window, e);
    if constexpr (!kFast) {
      if (len > (size_t)(outEnd - o)) {
        ok = false;
        break;
      }
    }
    // A distance code and its extra bits take up to 10 + 13 bits.
    refill(kDistBits + 13);
    if (kind == (kSelf << CMP_HUFF_KIND_SHIFT)) {
      const uint32_t de = DecodeEntry(d.dist, in, kDistBits, window);
      const size_t distance = CmpHuffValue(de) + CmpHuffExtra(window, de);
      if ((de & CMP_HUFF_KIND_MASK) != 0 || distance > (size_t)(o - outBegin)) {
        ok = false;
        break;
      }
      if constexpr (kFast) {
        CopyMatchFast(o, distance, len);
      } else {
        const uint8_t* from = o - distance;
        for (size_t i = 0; i < len; ++i) o[i] = from[i];
      }
      o += len;
      continue;
    }
    if (!kWithRef || kind != (kRef << CMP_HUFF_KIND_SHIFT)) {
      ok = false;
      break;
    }
    // Position classes carry up to 29 extra bits, read on their own.
    const uint32_t pe = DecodeEntry(d.pos, in, kPosBits, window);
    const uint32_t cls = CmpHuffValue(pe);
    if ((pe & CMP_HUFF_KIND_MASK) != 0) {
      ok = false;
      break;
    }
    const PosClass& pc = kPos.c[cls & 63];
    refill(32);
    int64_t magnitude = (int64_t)pc.base + in.Peek(pc.extra);
    in.Skip(pc.extra);
    int64_t written = o - outBegin;
    int64_t position = d.cursorAdj + written + ((cls >> 6) & 1 ? -magnitude : magnitude);
    if (position < 0 || position > d.refSize - (int64_t)len) {
      ok = false;
      break;
    }
    memcpy(o, d.ref + position, len);
    o += len;
    int64_t gap = position - d.prevRef;
    int64_t cursor = (gap <= d.nearRange && gap >= -d.nearRange) ? position + (int64_t)len
                                                                 : d.cursorAdj + written + (int64_t)len;
    d.cursorAdj = cursor - (written + (int64_t)len);
    d.prevRef = position;
  }
  count = n;
  d.in = in;
  d.out = o;
  return ok;
}

void BuildPayloads(uint32_t* lit, unsigned x, unsigned q, uint32_t* dist, uint32_t* pos) {
  for (unsigned b = 0; b < 256; ++b) lit[b] = CmpHuffPayload(kLiteral, b);
  for (unsigned k = 0; k < 29; ++k) {
    lit[256 + k] = CmpHuffPayload(kSelf, kCmpLenBase[k] - 3u + x + 1u, kCmpLenExtra[k]);
    lit[285 + k] = CmpHuffPayload(kRef, kCmpLenBase[k] - 3u + q + 1u, kCmpLenExtra[k]);
  }
  for (unsigned k = 0; k < kDistSymbols; ++k)
    dist[k] = CmpHuffPayload(0, kCmpDistBase[k], kCmpDistExtra[k]);
  for (unsigned m = 0; m < kPosSymbols; ++m) pos[m] = CmpHuffPayload(0, (m >> 1) | (m & 1) << 6);
}

}  // namespace

bool CmpDictDecode(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize,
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
  uint32_t litPayload[kLitSymbolsRef], distPayload[kDistSymbols], posPayload[kPosSymbols];
  BuildPayloads(litPayload, x, q, distPayload, posPayload);
  const unsigned litSymbols = withRef ? kLitSymbolsRef : kLitSymbolsPlain;
  while (d.out != d.outEnd) {
    if (!CmpHuffReadTable(&d.lit, &d.in, kLitBits, litPayload, litSymbols) ||
        !CmpHuffReadTable(&d.dist, &d.in, kDistBits, distPayload, kDistSymbols) ||
        (withRef && !CmpHuffReadTable(&d.pos, &d.in, kPosBits, posPayload, kPosSymbols)))
      return false;
    uint32_t count = (d.in.Get(4) + 1) * 4096;
    if (d.in.Overrun()) return false;
    // Blocks of hardly compressible data interleave literals and short
    // matches, so whether a refill is due is a coin toss: those refill
    // without a branch. Elsewhere the branch predicts well and is cheaper.
    d.litGuess = LiteralGuess(d.lit);
    bool ok = withRef     ? Run<true, true>(d, count) && Run<false, true>(d, count)
              : d.litGuess ? Run<true, false, true, true>(d, count) && Run<false, false>(d, count)
                           : Run<true, false>(d, count) && Run<false, false>(d, count);
    if (!ok || d.in.Overrun()) return false;
  }
  return true;
}

// Encoder of the compressed stream: hash-chain match search with one-step
// lazy evaluation, symbols buffered per block and written with the block's own
// Huffman tables. With a reference it also looks for matches in the
// reference, trying the position the decoder predicts first (an edited copy
// mostly continues where the last reference match ended).
#include "Base/compress/CmpDictInternal.h"
#include "Base/compress/CmpHuffApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr unsigned kLitSymbols = CMP_DICT_LIT_SYMBOLS_REF;
constexpr unsigned kCmpDictEncodePosSymbols = CMP_DICT_POS_SYMBOLS;

constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kRefMinMatch = 6;
constexpr unsigned kRefMaxMatch = 261;

// Window: the chain array holds one entry per position modulo its size, and a
// candidate is taken only while its entry cannot have been reused.
constexpr unsigned kWindowBits = 15;
constexpr uint32_t kWindow = 1u << kWindowBits;
constexpr uint32_t kCmpDictEncodeMaxDistance = kWindow - 1;

// Search effort: the speed of the fastest deflate encoders at about the size
// of their default level.
constexpr unsigned kMaxChain = 32;
constexpr unsigned kFirstChain = 8;      // after this many candidates a match of kEnoughLength ends the search
constexpr unsigned kEnoughLength = 10;
constexpr unsigned kGoodLength = 8;      // a pending match this long quarters the next search
constexpr unsigned kNiceLength = 32;     // a match this long ends the search
constexpr unsigned kLazyLimit = 6;       // a pending match this long is taken without looking further
constexpr unsigned kTooFar = 4096;       // 3-byte matches farther back cost more than literals
constexpr unsigned kRefChain = 32;
constexpr unsigned kShortBits = 12;      // 3-byte table: one newest position per hash
constexpr unsigned kInsertAll = 32;      // matches up to this long have every position entered
constexpr uint32_t kSkipAfter = 256;     // positions without a match before searching fewer
constexpr uint32_t kSkipMax = 16;        // widest step between searches then
constexpr unsigned kSkipMinMatch = 8;    // shortest match taken while stepping
constexpr unsigned kRefHashBits = 18;

constexpr uint32_t kBlockChunk = 4096;
constexpr uint32_t kBlockMax = 65536;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// Length of the common prefix of a and b, at most `max`.
inline unsigned MatchLength(const uint8_t* a, const uint8_t* b, unsigned max) {
  unsigned n = 0;
  while (n + 8 <= max) {
    uint64_t x = Load64(a + n) ^ Load64(b + n);
    if (x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      return n + (unsigned)__builtin_clzll(x) / 8;
#else
      return n + (unsigned)__builtin_ctzll(x) / 8;
#endif
    }
    n += 8;
  }
  while (n < max && a[n] == b[n]) ++n;
  return n;
}

// Class of a distance - 1 or a position magnitude: the symbol of RFC 1951's
// distance code, extended upward.
constexpr unsigned ValueClass(uint32_t v) {
  if (v < 4) return v;
  unsigned hb = 31 - (unsigned)__builtin_clz(v);
  return 2 * hb + ((v >> (hb - 1)) & 1);
}
inline unsigned ClassExtra(unsigned c) { return c < 4 ? 0 : c / 2 - 1; }

// Class of a distance - 1 below the window: the values below 256 directly,
// the rest from their top 8 bits (a class 14 higher than those bits' own).
struct DistanceClasses {
  uint8_t cls[512];
  constexpr DistanceClasses() : cls{} {
    for (unsigned v = 0; v < 256; ++v) cls[v] = (uint8_t)ValueClass(v);
    for (unsigned t = 2; t < 256; ++t) cls[256 + t] = (uint8_t)(ValueClass(t) + 14);
  }
  unsigned operator()(uint32_t v) const { return v < 256 ? cls[v] : cls[256 + (v >> 7)]; }
};
constexpr DistanceClasses kDistanceClass;

struct LengthCodes {
  uint8_t code[kMaxMatch + 1];
  constexpr LengthCodes() : code{} {
    for (unsigned k = 0; k < 29; ++k) {
      unsigned top = k == 27 ? 257 : kCmpLenBase[k] + (1u << kCmpLenExtra[k]) - 1;
      for (unsigned l = kCmpLenBase[k]; l <= top && l <= kMaxMatch; ++l) code[l] = (uint8_t)k;
    }
  }
};
constexpr LengthCodes kLenCode;

struct Match {
  uint32_t len;
  uint32_t dist;     // self match
  int64_t refPos;    // reference match
  bool ref;
};

struct Encoder {
  const uint8_t* in;
  uint32_t size;
  const uint8_t* ref;
  uint32_t refSize;

  // Block buffers.
  uint16_t* sym;    // literal, 256 + (len - 3) self match, 512 + (len - 6) reference match
  uint16_t* dist;   // distance - 1 per self match
  int32_t* delta;   // position delta per reference match
  uint32_t nsym, ndist, ndelta;
  uint32_t litFreq[kLitSymbols];
  uint32_t distFreq[32];
  uint32_t posFreq[kCmpDictEncodePosSymbols];
  uint64_t extraBits;
  uint32_t matches;
  // The block as it stood at the last chunk boundary, so that the chunk
  // since then can be weighed (and cut off) on its own.
  struct {
    uint32_t litFreq[kLitSymbols];
    uint32_t distFreq[32];
    uint32_t posFreq[kCmpDictEncodePosSymbols];
    uint64_t extraBits;
    uint32_t ndist, ndelta, matches;
  } at;

  // Reference cursor, as the decoder keeps it.
  int64_t cursor, prevRef;

  // Match search.
  uint32_t* head;  // position + 1 of the newest entry per hash, 0 empty
  // Per position + 1 mod window (the form the walk holds, so a step is one
  // load and a subtraction): how far back the previous position of its hash
  // lies, kWindow when none is near enough. Half the size of positions keeps
  // more of the walk in the first-level cache.
  uint16_t* chain;
  unsigned hashShift;  // 64 less the hash's bits
  uint32_t* head3;  // newest position + 1 per 3-byte hash
  uint32_t short3;  // head3's entry for the position inserted last, before it
  uint32_t* refHead;
  uint32_t* refChain;

  CmpIoWriter w;
  uint8_t* outBegin;
  uint64_t capacityBits;
  bool full;
};

// The chains hash 6 bytes: candidates that share that many tend to extend,
// so few are walked. Shorter matches come from the 3-byte table.
inline size_t HashLong(const uint8_t* p, unsigned shift) {
  return (size_t)(((Load64(p) << 16) * 0x9E3779B97F4A7C15ull) >> shift);
}
inline uint32_t HashShort(const uint8_t* p) {
  return ((Load32(p) & 0xFFFFFF) * 0x9E3779B1u) >> (32 - kShortBits);
}
inline uint32_t Hash6(const uint8_t* p) {
  return (uint32_t)(((Load64(p) << 16) * 0x9E3779B97F4A7C15ull) >> (64 - kRefHashBits));
}

// Enters positions from .. to - 1 (each with 8 readable bytes) into the
// chains and the 3-byte table, keeping the table's previous entry for the
// last of them for the search there. The tables are held in locals: stores
// through them could otherwise alias the encoder's fields and reload them.
// One index runs the loop and only the last position reads the 3-byte
// table's entry, so each position costs a few instructions less.
[[gnu::always_inline]] inline void InsertOne(uint32_t* head, uint16_t* chain, uint32_t* head3,
                                             const uint8_t* p, unsigned shift, size_t pos1,
                                             uint32_t& old3) {
  const size_t h = HashLong(p, shift);
  const uint32_t back = (uint32_t)pos1 - head[h];
  chain[pos1 & (kWindow - 1)] = (uint16_t)(back < kWindow ? back : kWindow);
  head[h] = (uint32_t)pos1;
  uint32_t* const slot3 = head3 + HashShort(p);
  old3 = *slot3;
  *slot3 = (uint32_t)pos1;
}

inline void InsertRange(Encoder& e, uint32_t from, uint32_t to) {
  if (from >= to) return;
  uint32_t* const head = e.head;
  uint16_t* const chain = e.chain;
  uint32_t* const head3 = e.head3;
  const unsigned shift = e.hashShift;
  // Positions + 1, as the tables hold them, from a pointer moved with them.
  const uint8_t* const base = e.in - 1;
  uint32_t old3;
  for (size_t pos1 = (size_t)from + 1; pos1 < to; ++pos1) InsertOne(head, chain, head3, base + pos1, shift, pos1, old3);
  InsertOne(head, chain, head3, base + to, shift, to, old3);
  e.short3 = old3;
}

// Longest self match at i longer than `best` (0 when none).
[[gnu::always_inline]] inline Match SearchSelf(const Encoder& e, uint32_t i, unsigned best, unsigned chainLen) {
  Match m{0, 0, 0, false};
  const uint8_t* p = e.in + i;
  const unsigned maxLen = std::min<uint32_t>(kMaxMatch, e.size - i);
  if (best >= maxLen) return m;
  const unsigned nice = std::min(kNiceLength, maxLen);
  if (best < kMinMatch - 1) best = kMinMatch - 1;
  // Positions + 1 as signed values: a link of kWindow steps to or below the
  // limit even near the start.
  const int32_t limit = (int32_t)(i > kCmpDictEncodeMaxDistance ? i - kCmpDictEncodeMaxDistance : 0);
  int32_t cand = (int32_t)(i + 1) - e.chain[(i + 1) & (kWindow - 1)];  // i was inserted just before
  // The 3-byte table's candidate, tested with one branch: whether it takes
  // the test is hard to foresee, and a missed guess costs more than the test.
  const int32_t near3 = (int32_t)e.short3;
  const uint32_t skip3 = (uint32_t)((near3 <= limit) | (near3 == cand));
  const uint8_t* c3 = e.in + ((near3 - 1) & ((int32_t)skip3 - 1));
  if ((((Load32(c3) ^ Load32(p)) & 0xFFFFFF) | skip3) == 0) {
    unsigned len = MatchLength(c3, p, maxLen);
    if (len > best) {
      best = len;
      m.len = len;
      m.dist = (uint32_t)(p - c3);
      if (len >= nice) return m;
    }
  }
  // Text shares many 6-byte prefixes, so its longer matches sit deep in the
  // chain; once a fair match is in hand the rest of the walk seldom pays.
  // A candidate can beat `best` only where its two bytes ending at `best`
  // agree: that one compare rejects most of them.
  // Candidates are walked as positions + 1 in a 64-bit value, so the bytes
  // ending at `best` are one load from a base moved along with `best`.
  const uint16_t* chain = e.chain;
  const uint8_t* in = e.in;
  const int64_t low = limit;
  int64_t at = cand;
  const uint8_t* tailBase = in + best - 2;
  uint16_t tail = Load16(p + best - 1);
  bool stop = false;
  auto tryCandidate = [&]() {
    if (Load16(tailBase + at) != tail) return;
    const uint8_t* c = in + at - 1;
    unsigned len = MatchLength(c, p, maxLen);
    if (len > best) {
      best = len;
      m.len = len;
      m.dist = (uint32_t)(p - c);
      if (len >= nice) {
        stop = true;
        return;
      }
      tailBase = in + best - 2;
      tail = Load16(p + best - 1);
    }
  };
  unsigned head = std::min(chainLen, kFirstChain);
  unsigned rest = chainLen - head;
  for (; head && at > low; --head) {
    tryCandidate();
    if (stop) break;
    at -= chain[at & (kWindow - 1)];
  }
  if (!stop && !head && best < kEnoughLength) {
    for (; rest && at > low; --rest) {
      tryCandidate();
      if (stop || best >= kEnoughLength) break;
      at -= chain[at & (kWindow - 1)];
    }
  }
  if (m.len == kMinMatch && m.dist > kTooFar) m.len = 0;
  return m;
}

// Longest reference match at i longer than `best`, trying the predicted
// position first; equal lengths prefer the position nearer the prediction.
inline Match SearchRef(const Encoder& e, uint32_t i, unsigned best, int64_t predicted) {
  Match m{0, 0, 0, true};
  const uint8_t* p = e.in + i;
  const unsigned maxLen = std::min<uint32_t>(kRefMaxMatch, e.size - i);
  if (best < kRefMinMatch - 1) best = kRefMinMatch - 1;
  if (best >= maxLen || e.size - i < 8) return m;
  int64_t bestGap = 0;
  if (predicted >= 0 && predicted + kRefMinMatch <= e.refSize) {
    unsigned len = MatchLength(e.ref + predicted, p, std::min<int64_t>(maxLen, e.refSize - predicted));
    if (len > best) {
      best = len;
      m.len = len;
      m.refPos = predicted;
      if (len >= maxLen) return m;
    }
  }
  uint32_t cand = e.refHead[Hash6(p)];
  unsigned chainLen = kRefChain;
  while (cand && chainLen--) {
    uint32_t c = cand - 1;
    cand = e.refChain[c];
    if (c + best >= e.refSize || e.ref[c + best] != p[best]) continue;
    unsigned len = MatchLength(e.ref + c, p, std::min<uint32_t>(maxLen, e.refSize - c));
    int64_t gap = (int64_t)c - predicted;
    if (gap < 0) gap = -gap;
    if (len > best || (len == best && m.len && gap < bestGap)) {
      best = len;
      m.len = len;
      m.refPos = c;
      bestGap = gap;
      if (len >= maxLen) break;
    }
  }
  return m;
}

bool FlushBlock(Encoder& e, bool withRef);
void SplitBlock(Encoder& e, bool withRef, bool literalTail);
void SplitAtCheck(Encoder& e, bool withRef);

// n log2 n, 0 for 0.
inline double NLog2NSlow(uint32_t n) { return n ? n * std::log2((double)n) : 0.0; }
// Most counts weighed are those of one chunk or less: theirs come from a
// table of the same values, made once.
struct NLog2NTable {
  double v[kBlockChunk + 1];
  NLog2NTable() {
    for (uint32_t n = 0; n <= kBlockChunk; ++n) v[n] = NLog2NSlow(n);
  }
};
inline double NLog2N(uint32_t n) {
  static const NLog2NTable table;
  return n <= kBlockChunk ? table.v[n] : NLog2NSlow(n);
}

// Bits a code of its own saves the last chunk, and one of their own the
// symbols before it, against one code for both (entropy estimates).
double SplitGain(const uint32_t* now, const uint32_t* at, unsigned symbols) {
  double merged = 0, before = 0, chunk = 0;
  uint32_t m = 0, b = 0;
  for (unsigned s = 0; s < symbols; ++s) {
    if (!now[s]) continue;
    merged += NLog2N(now[s]);
    before += NLog2N(at[s]);
    chunk += NLog2N(now[s] - at[s]);
    m += now[s];
    b += at[s];
  }
  return (NLog2N(m) - merged) - (NLog2N(b) - before) - (NLog2N(m - b) - chunk);
}

double ChunkSplitGain(const Encoder& e, bool withRef) {
  const unsigned litSymbols = withRef ? CMP_DICT_LIT_SYMBOLS_REF : CMP_DICT_LIT_SYMBOLS_PLAIN;
  double gain = SplitGain(e.litFreq, e.at.litFreq, litSymbols) + SplitGain(e.distFreq, e.at.distFreq, 32);
  if (withRef) gain += SplitGain(e.posFreq, e.at.posFreq, kCmpDictEncodePosSymbols);
  return gain;
}

// A new block costs its tables and the decoder's time to build them: the last
// chunk is cut off only where its statistics differ by more than that, not
// after a fixed count of matches where nothing has changed.
constexpr double kSplitBits = 2000;

[[gnu::noinline]] void CheckChunk(Encoder& e, bool withRef) {
  // Where the data turns from matches to plain literals or back, the block is
  // cut at the chunk boundary: a block of literals alone can take the flat
  // code, which the decoder reads as a copy.
  const bool chunkPlain = e.matches == e.at.matches, beforePlain = e.at.matches == 0;
  if (e.nsym > kBlockChunk && chunkPlain != beforePlain) {
    SplitBlock(e, withRef, chunkPlain);
  } else if (e.nsym > kBlockChunk && ChunkSplitGain(e, withRef) > kSplitBits) {
    SplitAtCheck(e, withRef);
  } else if (e.nsym == kBlockMax) {
    FlushBlock(e, withRef);
  }
  memcpy(e.at.litFreq, e.litFreq, sizeof e.litFreq);
  memcpy(e.at.distFreq, e.distFreq, sizeof e.distFreq);
  memcpy(e.at.posFreq, e.posFreq, sizeof e.posFreq);
  e.at.extraBits = e.extraBits;
  e.at.ndist = e.ndist;
  e.at.ndelta = e.ndelta;
  e.at.matches = e.matches;
}

inline void CheckBlockEnd(Encoder& e, bool withRef) {
  if (e.nsym % kBlockChunk == 0) CheckChunk(e, withRef);
}

inline void EmitLiteral(Encoder& e, uint8_t b, bool withRef) {
  e.sym[e.nsym++] = b;
  e.litFreq[b]++;
  e.cursor += 1;
  CheckBlockEnd(e, withRef);
}

[[gnu::always_inline]] inline void EmitMatch(Encoder& e, const Match& m, bool withRef) {
  if (!m.ref) {
    unsigned k = kLenCode.code[m.len];
    unsigned c = kDistanceClass(m.dist - 1);
    e.sym[e.nsym++] = (uint16_t)(256 + m.len - kMinMatch);
    e.dist[e.ndist++] = (uint16_t)(m.dist - 1);
    e.litFreq[CMP_DICT_SELF_LENGTHS + k]++;
    e.distFreq[c]++;
    e.extraBits += kCmpLenExtra[k] + kCmpDistExtra[c];
    e.cursor += m.len;
  } else {
    unsigned k = kLenCode.code[m.len - 3];
    int64_t d = m.refPos - e.cursor;
    unsigned c = d > 0 ? 2 * ValueClass((uint32_t)d) : 2 * ValueClass((uint32_t)-d) + 1;
    e.sym[e.nsym++] = (uint16_t)(512 + m.len - kRefMinMatch);
    e.delta[e.ndelta++] = (int32_t)d;
    e.litFreq[CMP_DICT_REF_LENGTHS + k]++;
    e.posFreq[c]++;
    e.extraBits += kCmpLenExtra[k] + ClassExtra(c / 2);
    int64_t gap = m.refPos - e.prevRef;
    const int64_t nearRange = CMP_DICT_REF_BIAS + 256;
    e.cursor = (gap <= nearRange && gap >= -nearRange ? m.refPos : e.cursor) + m.len;
    e.prevRef = m.refPos;
  }
  e.matches++;
  CheckBlockEnd(e, withRef);
}

uint64_t SymbolBits(const CmpHuffEncoder& t, const uint32_t* freq, unsigned n) {
  uint64_t bits = 0;
  for (unsigned s = 0; s < n; ++s) bits += (uint64_t)freq[s] * t.length[s];
  return bits;
}

const CmpHuffEncoder& FlatCode() {
  static const CmpHuffEncoder flat = [] {
    CmpHuffEncoder t{};
    uint32_t freq[kLitSymbols] = {};
    for (unsigned b = 0; b < 256; ++b) freq[b] = 1;
    CmpHuffBuildTable(&t, kLitSymbols, freq, nullptr);
    return t;
  }();
  return flat;
}

void ResetBlock(Encoder& e) {
  e.nsym = e.ndist = e.ndelta = 0;
  memset(e.litFreq, 0, sizeof e.litFreq);
  memset(e.distFreq, 0, sizeof e.distFreq);
  memset(e.posFreq, 0, sizeof e.posFreq);
  e.extraBits = 0;
  e.matches = 0;
}

// Blocks this long write their symbols through tables made for the block
// when matches are frequent enough for a branch on each symbol's kind to be
// guessed wrong often; where literals dominate, that branch is cheaper.
constexpr uint32_t kFastWriteMin = 1024;

// Writes a plain block's symbols with one code per symbol (a match's length
// code joined to its extra bits) and one per distance, each put storing its
// word whether or not the word is complete: the word at the write position
// is stored again until it is, and no branch on the fill is left to guess
// wrong. The caller makes sure 4 bytes past the block's last word are
// inside the output. False, with nothing written, when some code and its
// extra bits would pass 32 bits.
bool WriteSymbolsFast(Encoder& e, const CmpHuffEncoder& lit, const CmpHuffEncoder& dist, CmpIoWriter& w) {
  uint32_t symCode[512];
  uint8_t symLen[512];
  for (unsigned b = 0; b < 256; ++b) {
    symCode[b] = lit.code[b];
    symLen[b] = lit.length[b];
  }
  for (unsigned len = kMinMatch; len <= kMaxMatch; ++len) {
    const unsigned k = kLenCode.code[len], n = lit.length[CMP_DICT_SELF_LENGTHS + k] + kCmpLenExtra[k];
    if (n > 32) return false;
    symCode[256 + len - kMinMatch] =
        (uint32_t)((uint64_t)lit.code[CMP_DICT_SELF_LENGTHS + k] << kCmpLenExtra[k]) | (len - kCmpLenBase[k]);
    symLen[256 + len - kMinMatch] = (uint8_t)n;
  }
  // Every class a distance below the window can take (30 and 31 unused).
  uint32_t distCode[32], distMask[32];
  uint8_t distLen[32];
  for (unsigned c = 0; c < 32; ++c) {
    const unsigned ex = ClassExtra(c), n = dist.length[c] + ex;
    if (n > 32) return false;
    distCode[c] = (uint32_t)((uint64_t)dist.code[c] << ex);
    distMask[c] = (1u << ex) - 1;
    distLen[c] = (uint8_t)n;
  }
  // The slot past the block's last distance may hold one of the next
  // block's (a split keeps them at the front): it is read as 0 and kept.
  uint16_t* const past = e.dist + e.ndist;
  const uint16_t kept = *past;
  *past = 0;
  uint64_t acc = w.acc;
  unsigned fill = w.fill;
  uint8_t* out = w.p;
  auto put = [&](uint32_t value, unsigned n) {
    acc = (acc << n) | value;
    fill += n;
    const unsigned whole = fill >> 5;  // fill stays below 64
    fill -= whole << 5;
    CmpIoStore32(out, (uint32_t)(acc >> fill));
    out += whole << 2;
  };
  const uint16_t* sym = e.sym;
  const uint16_t* dp = e.dist;
  for (uint32_t j = 0, n = e.nsym; j < n; ++j) {
    const unsigned s = sym[j];
    const uint32_t match = s >> 8;  // symbols stay below 512
    put(symCode[s], symLen[s]);
    const uint32_t v = *dp;
    dp += match;
    const unsigned c = kDistanceClass(v);
    const uint32_t keep = 0u - match;
    put((distCode[c] | (v & distMask[c])) & keep, distLen[c] & keep);
  }
  *past = kept;
  w.acc = acc;
  w.fill = fill;
  w.p = out;
  return true;
}

bool FlushBlock(Encoder& e, bool withRef) {
  if (e.full || e.nsym == 0) return !e.full;
  const unsigned litSymbols = withRef ? CMP_DICT_LIT_SYMBOLS_REF : CMP_DICT_LIT_SYMBOLS_PLAIN;
  CmpHuffEncoder lit, dist, pos;
  CmpHuffBuildTable(&lit, litSymbols, e.litFreq, nullptr);
  CmpHuffBuildTable(&dist, 32, e.distFreq, nullptr);
  if (withRef) CmpHuffBuildTable(&pos, kCmpDictEncodePosSymbols, e.posFreq, nullptr);
  uint64_t litBits = SymbolBits(lit, e.litFreq, litSymbols) + CmpHuffTableBits(&lit);
  // Literals alone that their own code hardly shortens take the flat code of
  // 8 bits each, which decodes many times faster; at most 1% is given up.
  if (e.matches == 0 && litBits * 100 >= (uint64_t)e.nsym * 8 * 99) {
    const CmpHuffEncoder& flat = FlatCode();
    lit.symbols = flat.symbols;
    std::copy(flat.length, flat.length + litSymbols, lit.length);
    std::copy(flat.code, flat.code + litSymbols, lit.code);
    litBits = (uint64_t)e.nsym * 8 + CmpHuffTableBits(&lit);
  }
  uint64_t bits = litBits + CmpHuffTableBits(&dist) + 4 + e.extraBits + SymbolBits(dist, e.distFreq, 32);
  if (withRef) bits += CmpHuffTableBits(&pos) + SymbolBits(pos, e.posFreq, kCmpDictEncodePosSymbols);
  if (e.w.BitsFrom(e.outBegin) + bits > e.capacityBits) {
    e.full = true;
    return false;
  }
  CmpIoWriter w = e.w;
  CmpHuffWriteLengths(&lit, &w);
  CmpHuffWriteLengths(&dist, &w);
  if (withRef) CmpHuffWriteLengths(&pos, &w);
  w.Put((e.nsym + kBlockChunk - 1) / kBlockChunk - 1, 4);
  const uint64_t endBits = e.w.BitsFrom(e.outBegin) + bits;
  if (!withRef && e.nsym >= kFastWriteMin && e.matches >= e.nsym / 4 &&
      endBits / 32 * 4 + 4 <= e.capacityBits / 8 &&
      WriteSymbolsFast(e, lit, dist, w)) {
    EDASSERT(w.BitsFrom(e.outBegin) == endBits);
    e.w = w;
    ResetBlock(e);
    return true;
  }
  const uint16_t* dp = e.dist;
  const int32_t* pp = e.delta;
  for (uint32_t j = 0; j < e.nsym; ++j) {
    unsigned s = e.sym[j];
    if (s < 256) {
      w.Put(lit.code[s], lit.length[s]);
      continue;
    }
    if (s < 512) {
      unsigned len = s - 256 + kMinMatch;
      unsigned k = kLenCode.code[len];
      w.Put(lit.code[CMP_DICT_SELF_LENGTHS + k], lit.length[CMP_DICT_SELF_LENGTHS + k]);
      w.Put(len - kCmpLenBase[k], kCmpLenExtra[k]);
      uint32_t v = *dp++;
      unsigned c = ValueClass(v);
      unsigned ex = ClassExtra(c);
      w.Put(dist.code[c], dist.length[c]);
      w.Put(v & ((1u << ex) - 1), ex);
    } else {
      unsigned len = s - 512 + kRefMinMatch - 3;
      unsigned k = kLenCode.code[len];
      w.Put(lit.code[CMP_DICT_REF_LENGTHS + k], lit.length[CMP_DICT_REF_LENGTHS + k]);
      w.Put(len - kCmpLenBase[k], kCmpLenExtra[k]);
      int64_t d = *pp++;
      uint32_t v = (uint32_t)(d > 0 ? d : -d);
      unsigned c = ValueClass(v);
      unsigned m = 2 * c + (d > 0 ? 0 : 1);
      unsigned ex = ClassExtra(c);
      w.Put(pos.code[m], pos.length[m]);
      w.Put(v & (uint32_t)(((uint64_t)1 << ex) - 1), ex);
    }
  }
  EDASSERT(w.BitsFrom(e.outBegin) == endBits);
  e.w = w;
  ResetBlock(e);
  return true;
}

// Writes the block up to the last chunk boundary and keeps the chunk, with
// its distances and deltas, as the start of the next.
void SplitAtCheck(Encoder& e, bool withRef) {
  const uint32_t head = e.nsym - kBlockChunk;
  uint32_t litFreq[kLitSymbols], distFreq[32], posFreq[kCmpDictEncodePosSymbols];
  for (unsigned s = 0; s < kLitSymbols; ++s) litFreq[s] = e.litFreq[s] - e.at.litFreq[s];
  for (unsigned s = 0; s < 32; ++s) distFreq[s] = e.distFreq[s] - e.at.distFreq[s];
  for (unsigned s = 0; s < kCmpDictEncodePosSymbols; ++s) posFreq[s] = e.posFreq[s] - e.at.posFreq[s];
  const uint32_t ndist = e.ndist - e.at.ndist, ndelta = e.ndelta - e.at.ndelta, matches = e.matches - e.at.matches;
  const uint64_t extraBits = e.extraBits - e.at.extraBits;
  memcpy(e.litFreq, e.at.litFreq, sizeof litFreq);
  memcpy(e.distFreq, e.at.distFreq, sizeof distFreq);
  memcpy(e.posFreq, e.at.posFreq, sizeof posFreq);
  e.nsym = head;
  e.ndist = e.at.ndist;
  e.ndelta = e.at.ndelta;
  e.matches = e.at.matches;
  e.extraBits = e.at.extraBits;
  if (!FlushBlock(e, withRef)) return;
  memmove(e.sym, e.sym + head, sizeof(uint16_t) * kBlockChunk);
  memmove(e.dist, e.dist + e.at.ndist, sizeof(uint16_t) * ndist);
  if (withRef) memmove(e.delta, e.delta + e.at.ndelta, sizeof(int32_t) * ndelta);
  memcpy(e.litFreq, litFreq, sizeof litFreq);
  memcpy(e.distFreq, distFreq, sizeof distFreq);
  memcpy(e.posFreq, posFreq, sizeof posFreq);
  e.nsym = kBlockChunk;
  e.ndist = ndist;
  e.ndelta = ndelta;
  e.matches = matches;
  e.extraBits = extraBits;
}

// Writes all but the block's last chunk as a block of its own and keeps the
// chunk as the start of the next. One side holds literals alone: the chunk
// when `literalTail`, else everything before it; the other side's counts are
// the block's less that side's literals.
void SplitBlock(Encoder& e, bool withRef, bool literalTail) {
  const uint32_t head = e.nsym - kBlockChunk;
  uint16_t chunk[kBlockChunk];
  memcpy(chunk, e.sym + head, sizeof chunk);
  uint32_t plain[256] = {};
  const uint16_t* from = literalTail ? chunk : e.sym;
  const uint32_t plainCount = literalTail ? kBlockChunk : head;
  for (uint32_t j = 0; j < plainCount; ++j) plain[from[j]]++;
  const uint32_t ndist = e.ndist, ndelta = e.ndelta, matches = e.matches;
  const uint64_t extraBits = e.extraBits;
  uint32_t litFreq[kLitSymbols], distFreq[32], posFreq[kCmpDictEncodePosSymbols];
  memcpy(litFreq, e.litFreq, sizeof litFreq);
  memcpy(distFreq, e.distFreq, sizeof distFreq);
  memcpy(posFreq, e.posFreq, sizeof posFreq);
  for (unsigned b = 0; b < 256; ++b) litFreq[b] -= plain[b];  // the side with matches
  e.nsym = head;
  if (literalTail) {
    memcpy(e.litFreq, litFreq, sizeof litFreq);
  } else {
    // The matches' distances stay at the front of their buffers: the block
    // written now has none.
    memset(e.litFreq, 0, sizeof e.litFreq);
    memcpy(e.litFreq, plain, sizeof plain);
    memset(e.distFreq, 0, sizeof e.distFreq);
    memset(e.posFreq, 0, sizeof e.posFreq);
    e.extraBits = 0;
    e.ndist = e.ndelta = 0;
    e.matches = 0;
  }
  if (!FlushBlock(e, withRef)) return;
  memcpy(e.sym, chunk, sizeof chunk);
  e.nsym = kBlockChunk;
  if (literalTail) {
    memcpy(e.litFreq, plain, sizeof plain);
  } else {
    memcpy(e.litFreq, litFreq, sizeof litFreq);
    memcpy(e.distFreq, distFreq, sizeof distFreq);
    memcpy(e.posFreq, posFreq, sizeof posFreq);
    e.extraBits = extraBits;
    e.ndist = ndist;
    e.ndelta = ndelta;
    e.matches = matches;
  }
}

template <bool kWithRef>
void Parse(Encoder& e) {
  const uint32_t size = e.size;
  const uint32_t hashEnd = size >= 8 ? size - 7 : 0;  // positions with 8 readable bytes
  Match prev{0, 0, 0, false};
  bool havePrev = false;
  uint32_t i = 0;
  uint32_t misses = 0;  // positions searched in a row without a match
  while (i < size && !e.full) {
    Match cur{0, 0, 0, false};
    if (i < hashEnd) {
      InsertRange(e, i, i + 1);
      if (!(havePrev && prev.len >= kLazyLimit)) {
        unsigned chainLen = havePrev && prev.len >= kGoodLength ? kMaxChain / 4 : kMaxChain;
        unsigned best = havePrev ? prev.len : 0;
        cur = SearchSelf(e, i, best, chainLen);
        if constexpr (kWithRef) {
          // The cursor counts what has been emitted; the pending byte or
          // match at i - 1 is not yet.
          int64_t predicted = e.cursor + (havePrev ? 1 : 0);
          Match r = SearchRef(e, i, std::max<unsigned>(best, cur.len), predicted);
          if (r.len > cur.len && r.len > best) cur = r;
        }
      }
    }
    if (havePrev && prev.len && cur.len <= prev.len) {
      EmitMatch(e, prev, kWithRef);
      uint32_t end = i - 1 + prev.len;
      // Inside a long match only its last positions are entered: a run
      // repeats from there just as well, and entering every one costs.
      uint32_t j = prev.len > kInsertAll ? end - kInsertAll / 2 : i + 1;
      InsertRange(e, j, std::min(end, hashEnd));
      i = end;
      havePrev = false;
      misses = 0;
      continue;
    }
    if (havePrev) EmitLiteral(e, e.in[i - 1], kWithRef);
    if (!kWithRef && !(havePrev && prev.len) && ++misses > kSkipAfter) {
      // Data that does not compress: search only every few positions and
      // take short matches there for chance (they would cut the run of
      // literals that can be written as plain bytes).
      if (cur.len < kSkipMinMatch) {
        const uint32_t step = std::min(1 + ((misses - kSkipAfter) >> 4), kSkipMax);
        for (uint32_t k = 0; k < step && i < size && !e.full; ++k) EmitLiteral(e, e.in[i++], kWithRef);
        havePrev = false;
        continue;
      }
    }
    misses = cur.len ? 0 : misses;
    prev = cur;
    havePrev = true;
    ++i;
  }
  if (havePrev && !e.full) {
    if (prev.len)
      EmitMatch(e, prev, kWithRef);
    else
      EmitLiteral(e, e.in[size - 1], kWithRef);
  }
}

void BuildRefChains(Encoder& e) {
  if (e.refSize < 8) return;
  for (uint32_t r = 0; r + 8 <= e.refSize; ++r) {
    uint32_t h = Hash6(e.ref + r);
    e.refChain[r] = e.refHead[h];
    e.refHead[h] = r + 1;
  }
}

}  // namespace

size_t CmpDictEncode(uint8_t* out, size_t capacity, const uint8_t* in, size_t inSize,
                     const uint8_t* ref, size_t refSize) {
  EDASSERT(inSize < 0x80000000u && refSize < 0x80000000u && capacity % 4 == 0);
  if (capacity < 4 || inSize == 0) return 0;
  const bool withRef = ref != nullptr;
  // Hash table sized to the input, so small inputs do not pay for clearing it.
  unsigned hashBits = 10;
  while (hashBits < 15 && (1u << hashBits) < inSize) ++hashBits;
  const size_t blockCap = std::min<size_t>(kBlockMax, inSize + 1);
  // One block for the state and every table: a single allocation that the
  // heap keeps for the next call instead of several it maps and unmaps.
  const size_t headBytes = sizeof(uint32_t) << hashBits;
  const size_t chainBytes = (sizeof(uint16_t) * std::min<size_t>(kWindow, inSize) + 7) & ~(size_t)7;
  const size_t head3Bytes = sizeof(uint32_t) << kShortBits;
  const size_t refHeadBytes = withRef ? sizeof(uint32_t) << kRefHashBits : 0;
  const size_t refChainBytes = withRef ? sizeof(uint32_t) * (refSize + 1) : 0;
  const size_t deltaBytes = withRef ? sizeof(int32_t) * blockCap : 0;
  const size_t symBytes = sizeof(uint16_t) * blockCap;
  const size_t stateBytes = (sizeof(Encoder) + 7) & ~(size_t)7;
  uint8_t* block = (uint8_t*)MEMALLOC(stateBytes + headBytes + chainBytes + refHeadBytes +
                                          refChainBytes + deltaBytes + 2 * symBytes + sizeof(uint16_t) + head3Bytes, 0);
  uint8_t* at = block;
  auto take = [&at](size_t bytes) {
    uint8_t* p = at;
    at += bytes;
    return p;
  };
  Encoder& e = *new (take(stateBytes)) Encoder{};
  e.head = (uint32_t*)memset(take(headBytes), 0, headBytes);
  e.chain = (uint16_t*)take(chainBytes);
  e.head3 = (uint32_t*)memset(take(head3Bytes), 0, head3Bytes);
  e.refHead = (uint32_t*)memset(take(refHeadBytes), 0, refHeadBytes);
  e.refChain = (uint32_t*)take(refChainBytes);
  e.delta = (int32_t*)take(deltaBytes);
  e.sym = (uint16_t*)take(symBytes);
  e.dist = (uint16_t*)take(symBytes + sizeof(uint16_t));  // and the slot the block writer reads past the last
  e.in = in;
  e.size = (uint32_t)inSize;
  e.ref = ref;
  e.refSize = withRef ? (uint32_t)refSize : 0;
  e.hashShift = 64 - hashBits;
  if (withRef) BuildRefChains(e);
  e.outBegin = out;
  e.capacityBits = (uint64_t)capacity * 8;
  e.w.Init(out);
  e.w.Put(withRef ? 1 : 0, 4);
  e.w.Put(CMP_DICT_SELF_BIAS, 4);
  if (withRef) e.w.Put(CMP_DICT_REF_BIAS, 4);
  if (withRef)
    Parse<true>(e);
  else
    Parse<false>(e);
  FlushBlock(e, withRef);
  size_t written = e.full ? 0 : (size_t)(e.w.Flush() - out);
  MemFree(block);
  return written;
}

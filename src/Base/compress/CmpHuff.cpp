// Canonical Huffman codes: length computation, tables on the wire, decoding.
#include "Base/compress/CmpHuffApi.h"
#include "Base/rtl/AssertApi.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned kMaxBits = CMP_HUFF_MAX_BITS;

// Code lengths of the 256 run bytes; the code itself follows from them.
struct FixedRun {
  uint8_t len;
  uint8_t lo, hi;
};
constexpr FixedRun kFixedRuns[] = {
    {3, 8, 10},    {4, 0, 0},     {4, 7, 7},     {4, 11, 12},   {5, 6, 6},     {5, 41, 42},
    {5, 224, 224}, {6, 4, 5},     {6, 32, 32},   {6, 40, 40},   {6, 43, 44},   {6, 64, 64},
    {6, 74, 74},   {7, 3, 3},     {7, 13, 13},   {7, 37, 39},   {7, 72, 73},   {8, 36, 36},
    {8, 71, 71},   {8, 75, 76},   {8, 105, 106}, {9, 35, 35},   {9, 70, 70},   {9, 96, 96},
    {9, 99, 99},   {9, 103, 104}, {9, 136, 137}, {9, 160, 160}, {9, 232, 232}, {10, 1, 2},
    {10, 45, 45},  {10, 67, 69},  {10, 101, 102}, {10, 128, 128}, {10, 135, 135}, {10, 138, 138},
    {10, 168, 169}, {10, 192, 192}, {10, 201, 201}, {10, 233, 233}, {11, 14, 14}, {11, 77, 77},
    {11, 100, 100}, {11, 107, 108}, {11, 132, 133}, {11, 139, 139}, {11, 164, 165}, {11, 170, 170},
    {11, 200, 200}, {11, 229, 229}, {12, 131, 131}, {12, 134, 134}, {12, 166, 167}, {12, 199, 199},
    {12, 202, 202}, {12, 231, 231}, {13, 34, 34},  {13, 46, 46},  {13, 140, 140}, {13, 196, 196},
    {13, 228, 228}, {13, 230, 230}, {14, 78, 78},  {14, 109, 109}, {14, 198, 198}, {14, 236, 236},
    {15, 15, 17},  {15, 141, 141}, {15, 171, 172}, {15, 204, 204}, {15, 234, 234},
};

// Canonical codes (RFC 1951 order, every bit inverted) from lengths.
void AssignCodes(const uint8_t* length, unsigned symbols, uint32_t* code) {
  uint32_t counts[kMaxBits + 1] = {};
  for (unsigned s = 0; s < symbols; ++s) counts[length[s]]++;
  counts[0] = 0;
  uint32_t next[kMaxBits + 1];
  uint32_t c = 0;
  next[0] = 0;
  for (unsigned n = 1; n <= kMaxBits; ++n) {
    c = (c + counts[n - 1]) << 1;
    next[n] = c;
  }
  for (unsigned s = 0; s < symbols; ++s) {
    unsigned n = length[s];
    code[s] = n ? (uint32_t)((((uint64_t)1 << n) - 1) - next[n]++) : 0;
  }
}

struct FixedCode {
  CmpHuffEncoder enc;
  CmpHuffDecoder dec;
  // Two run bytes from one lookup where both codes lie in the first-level
  // bits: the bits both take, then the length and run of each (a second run
  // of 0 where its code does not fit). 0 where the first code is longer.
  uint32_t pairs[1u << CMP_HUFF_FIRST_BITS_MAX];
  static constexpr unsigned kPairLen1 = 5, kPairRun1 = 10, kPairLen2 = 14, kPairRun2 = 19;
  static unsigned PairBits(uint32_t p) { return p & 31; }
  static unsigned PairLen(uint32_t p, unsigned at) { return (p >> at) & 31; }
  static unsigned PairRun(uint32_t p, unsigned at) { return (p >> at) & 15; }
  FixedCode() {
    uint8_t length[256];
    for (unsigned b = 0; b < 256; ++b) length[b] = 16;
    for (const FixedRun& r : kFixedRuns)
      for (unsigned b = r.lo; b <= r.hi; ++b) length[b] = r.len;
    enc.symbols = 256;
    std::copy(length, length + 256, enc.length);
    AssignCodes(length, 256, enc.code);
    uint32_t payload[256];
    for (unsigned b = 0; b < 256; ++b) payload[b] = CmpHuffPayload(0, b);
    bool ok = CmpHuffBuildDecoder(&dec, length, 256, -1, CMP_HUFF_FIRST_BITS_MAX, payload, 256);
    EDASSERT(ok);
    constexpr unsigned kBits = CMP_HUFF_FIRST_BITS_MAX, kMask = (1u << kBits) - 1;
    for (unsigned i = 0; i <= kMask; ++i) {
      const uint32_t first = dec.entry[i];
      if ((first & CMP_HUFF_KIND_MASK) != 0) {
        pairs[i] = 0;
        continue;
      }
      const unsigned n1 = CmpHuffTotalBits(first), b1 = CmpHuffValue(first);
      const uint32_t second = dec.entry[(i << n1) & kMask];
      const unsigned n2 = CmpHuffTotalBits(second), b2 = CmpHuffValue(second);
      const bool both = (second & CMP_HUFF_KIND_MASK) == 0 && n1 + n2 <= kBits;
      pairs[i] = (both ? n1 + n2 : n1) | (b1 & 31) << kPairLen1 | ((b1 >> 5) + 1) << kPairRun1 |
                 (both ? (b2 & 31) << kPairLen2 | ((b2 >> 5) + 1) << kPairRun2 : 0);
    }
  }
};

const FixedCode& Fixed() {
  static const FixedCode fixed;
  return fixed;
}

// Symbols of each code length in increasing order, the order their codes
// take. Tables arrive as runs of up to eight symbols of one length, highest
// symbols first, so each list grows downwards from its top; a run goes in
// with one 16-byte store ending at the list's top, its lanes below the run
// landing where lower symbols go later or in the slack below the list. At
// most CMP_HUFF_MAX_SYMBOLS symbols are placed in all.
struct CodeOrder {
  static constexpr unsigned kCap = CMP_HUFF_MAX_SYMBOLS + 8;
  uint16_t top[kMaxBits + 1];  // first symbol of each list
  uint16_t sym[kMaxBits + 1][kCap];

  CodeOrder() { std::fill(top, top + kMaxBits + 1, (uint16_t)kCap); }
  // Symbols lo .. lo + run - 1 (run 0 to 8), all of length n, going below
  // those of the list that begins at `at`.
  void Store(unsigned n, unsigned at, unsigned lo, unsigned run) {
#if defined(__SSE2__)
    const __m128i lanes = _mm_add_epi16(_mm_set1_epi16((short)(lo + run - 8)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    _mm_storeu_si128((__m128i*)(sym[n] + at - 8), lanes);
#else
    for (unsigned k = 0; k < run; ++k) sym[n][at - run + k] = (uint16_t)(lo + k);
#endif
  }
  void Place(unsigned n, unsigned lo, unsigned run) {
    const unsigned at = top[n];
    top[n] = (uint16_t)(at - run);
    Store(n, at, lo, run);
  }
  // Two runs, the second below the first. Both tops are read before either
  // is written, so a list that gets both waits for its last write once.
  void PlaceTwo(unsigned n1, unsigned lo1, unsigned run1, unsigned n2, unsigned lo2, unsigned run2) {
    const unsigned at1 = top[n1], top2 = top[n2];
    // Selected with a mask: which lists the runs go to is anyone's guess.
    const unsigned same = 0u - (unsigned)(n1 == n2);
    const unsigned at2 = (top2 & ~same) | ((at1 - run1) & same);
    top[n1] = (uint16_t)(at1 - run1);
    top[n2] = (uint16_t)(at2 - run2);
    Store(n1, at1, lo1, run1);
    Store(n2, at2, lo2, run2);
  }
  uint32_t Count(unsigned n) const { return kCap - top[n]; }
  const uint16_t* List(unsigned n) const { return sym[n] + top[n]; }
};

// First-level entries of the codes of one length, their span (2^kLog
// entries each) a constant: most codes cover a handful of entries, which then
// take one or two stores and no loop. Codes take the table from `position`
// down, each the entries its code begins: the code of an entry is its
// position shifted right, so no code needs to be worked out per symbol.
template <unsigned kLog>
[[gnu::always_inline]] inline void FillLength(uint32_t* entry, size_t& position, unsigned n,
                                              const uint16_t* symbols, uint32_t known, uint32_t beyond,
                                              const uint32_t* payload) {
  constexpr size_t kSpan = (size_t)1 << kLog;
  const auto fill = [entry](size_t at, uint32_t e) {
    uint32_t* p = entry + at;
    if constexpr (kSpan == 1) {
      p[0] = e;
    } else if constexpr (kSpan == 2) {
      const uint64_t two = (uint64_t)e << 32 | e;
      memcpy(p, &two, 8);
    } else {
      const uint32_t four[4] = {e, e, e, e};
      for (size_t k = 0; k < kSpan; k += 4) memcpy(p + k, four, sizeof four);
    }
  };
  for (uint32_t j = 0; j < known; ++j) {
    position -= kSpan;
    fill(position, CmpHuffFirstEntry(payload[symbols[j]], n, (uint32_t)(position >> kLog)));
  }
  for (uint32_t j = 0; j < beyond; ++j) {
    position -= kSpan;
    fill(position, CMP_HUFF_KIND_INVALID);
  }
}

void SetAllInvalid(CmpHuffDecoder* t) {
  std::fill(t->entry, t->entry + (1u << t->firstBits), CMP_HUFF_KIND_INVALID);
  t->maxLen = 0;
}

// Builds the decoder from the symbols with payloads in code order and the
// number of codes per length held by symbols beyond them (which sort after
// every payload symbol of the same length and decode as invalid).
bool BuildDecoder(CmpHuffDecoder* t, const CodeOrder& order, const uint32_t* beyond, const uint32_t* payload) {
  const unsigned fb = t->firstBits;
  uint32_t knownCounts[kMaxBits + 1], counts[kMaxBits + 1];
  for (unsigned n = 0; n <= kMaxBits; ++n) knownCounts[n] = order.Count(n);
  counts[0] = 0;
  int64_t left = 1;  // unused code space, in units of 2^-n after length n
  unsigned maxLen = 0;
  for (unsigned n = 1; n <= kMaxBits; ++n) {
    counts[n] = knownCounts[n] + beyond[n];
    left = left * 2 - counts[n];
    if (left < 0) return false;  // over-subscribed
    if (counts[n]) maxLen = n;
  }
  const bool complete = left == 0;
  t->maxLen = maxLen;
  uint32_t c = 0;
  uint16_t pos = 0;
  // The scan for long codes reads lengths up to the longest alone.
  for (unsigned n = 1; n <= maxLen; ++n) {
    c = (c + counts[n - 1]) << 1;
    t->first[n] = c;
    t->limit[n] = ((uint64_t)c + counts[n]) << (32 - n);
    t->start[n] = pos;
    t->known[n] = (uint16_t)knownCounts[n];
    if (n > fb) pos = (uint16_t)(pos + knownCounts[n]);
  }
  if (!complete) std::fill(t->entry, t->entry + (1u << fb), CMP_HUFF_KIND_INVALID);
  size_t position = (size_t)1 << fb;
  for (unsigned n = 1; n <= std::min(maxLen, fb); ++n) {
    if (!counts[n]) continue;
    const uint16_t* symbols = order.List(n);
    switch (fb - n) {
#define CMP_HUFF_FILL(k) \
  case k: FillLength<k>(t->entry, position, n, symbols, knownCounts[n], beyond[n], payload); break;
      CMP_HUFF_FILL(0) CMP_HUFF_FILL(1) CMP_HUFF_FILL(2) CMP_HUFF_FILL(3) CMP_HUFF_FILL(4) CMP_HUFF_FILL(5)
      CMP_HUFF_FILL(6) CMP_HUFF_FILL(7) CMP_HUFF_FILL(8) CMP_HUFF_FILL(9) CMP_HUFF_FILL(10)
#undef CMP_HUFF_FILL
    }
  }
  static_assert(CMP_HUFF_FIRST_BITS_MAX <= 11, "a fill for each span");
  // Longer codes: their first-level entries send the lookup to the scan.
  for (unsigned n = fb + 1; n <= maxLen; ++n) {
    const uint16_t* symbols = order.List(n);
    for (uint32_t j = 0; j < knownCounts[n]; ++j) t->longEntry[t->start[n] + j] = payload[symbols[j]] + n;
    for (uint32_t j = 0; j < counts[n]; ++j) {
      const uint32_t code = (uint32_t)((((uint64_t)1 << n) - 1) - (t->first[n] + j));
      t->entry[code >> (n - fb)] = CMP_HUFF_KIND_LONG;
    }
  }
  return true;
}

// The one symbol's code has no bits (its extra bits may follow).
void BuildZeroBit(CmpHuffDecoder* t, uint32_t payload) {
  const uint32_t e = payload == CMP_HUFF_KIND_INVALID ? payload : CmpHuffFirstEntry(payload, 0, 0);
  std::fill(t->entry, t->entry + (1u << t->firstBits), e);
  t->maxLen = 0;
}

}  // namespace

unsigned CmpHuffSortByFreq(const uint32_t* freq, unsigned symbols, uint16_t* order) {
  unsigned used = 0;
  for (unsigned s = 0; s < symbols; ++s)
    if (freq[s]) order[used++] = (uint16_t)s;
  std::stable_sort(order, order + used, [freq](uint16_t a, uint16_t b) { return freq[a] > freq[b]; });
  return used;
}

void CmpHuffLengthCounts(unsigned used, const uint32_t* sortedFreq, unsigned maxBits,
                         uint32_t counts[CMP_HUFF_MAX_BITS + 1]) {
  EDASSERT(maxBits >= 1 && maxBits <= kMaxBits);
  EDASSERT(used <= CMP_HUFF_MAX_SYMBOLS);
  std::fill(counts, counts + kMaxBits + 1, 0u);
  if (used == 0) return;
  if (used == 1) {
    counts[0] = 1;  // the code of no bits
    return;
  }
  EDASSERT(((uint64_t)1 << maxBits) >= used);
  // In-place minimum-redundancy lengths over ascending weights
  // (Moffat and Katajainen): A[i] ends as the depth of the i-th lightest.
  uint64_t a[CMP_HUFF_MAX_SYMBOLS];
  const int n = (int)used;
  for (int i = 0; i < n; ++i) {
    EDASSERT(sortedFreq[n - 1 - i] != 0);
    a[i] = sortedFreq[n - 1 - i];
  }
  a[0] += a[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < n - 1; ++next) {
    if (leaf >= n || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = (uint64_t)next;
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = (uint64_t)next;
    } else {
      a[next] += a[leaf++];
    }
  }
  a[n - 2] = 0;
  for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
  int avail = 1, usedNodes = 0, depth = 0, next = n - 1;
  root = n - 2;
  while (avail > 0) {
    while (root >= 0 && (int)a[root] == depth) {
      ++usedNodes;
      --root;
    }
    while (avail > usedNodes) {
      a[next--] = (uint64_t)depth;
      --avail;
    }
    avail = 2 * usedNodes;
    ++depth;
    usedNodes = 0;
  }
  uint32_t deep[CMP_HUFF_MAX_SYMBOLS + 1] = {};
  unsigned maxDepth = 0;
  for (int i = 0; i < n; ++i) {
    deep[a[i]]++;
    maxDepth = std::max(maxDepth, (unsigned)a[i]);
  }
  // Limit the depth (ISO/IEC 10918-1 K.3): two leaves of the deepest level
  // become one a level up, and a leaf higher up splits into two.
  for (unsigned i = maxDepth; i > maxBits; --i) {
    while (deep[i] > 0) {
      unsigned j = i - 2;
      while (deep[j] == 0) --j;
      deep[i] -= 2;
      deep[i - 1] += 1;
      deep[j + 1] += 2;
      deep[j] -= 1;
    }
  }
  for (unsigned i = 1; i <= maxBits; ++i) counts[i] = deep[i];
}

void CmpHuffBuildTable(CmpHuffEncoder* table, unsigned symbols, const uint32_t* freq,
                       CmpIoWriter* out) {
  EDASSERT(symbols <= CMP_HUFF_MAX_SYMBOLS);
  uint16_t order[CMP_HUFF_MAX_SYMBOLS];
  unsigned used = CmpHuffSortByFreq(freq, symbols, order);
  uint32_t sorted[CMP_HUFF_MAX_SYMBOLS];
  unsigned highest = 0;
  for (unsigned i = 0; i < used; ++i) {
    sorted[i] = freq[order[i]];
    highest = std::max<unsigned>(highest, order[i] + 1u);
  }
  uint32_t counts[kMaxBits + 1];
  CmpHuffLengthCounts(used, sorted, kMaxBits, counts);
  table->symbols = highest;
  std::fill(table->length, table->length + symbols, 0);
  unsigned i = 0;
  for (unsigned n = 1; n <= kMaxBits; ++n)
    for (uint32_t k = 0; k < counts[n]; ++k) table->length[order[i++]] = (uint8_t)n;
  AssignCodes(table->length, highest, table->code);
  if (out) CmpHuffWriteLengths(table, out);
}

template <typename Sink>
static void ForEachRunByte(const CmpHuffEncoder* table, Sink sink) {
  int s = (int)table->symbols - 1;
  while (s >= 0) {
    unsigned len = table->length[s];
    EDASSERT(len <= kMaxBits);
    int r = 1;
    while (r < 8 && s - r >= 0 && table->length[s - r] == len) ++r;
    sink(len | (unsigned)(r - 1) << 5);
    s -= r;
  }
}

uint32_t CmpHuffTableBits(const CmpHuffEncoder* table) {
  const CmpHuffEncoder& fx = Fixed().enc;
  uint32_t bits = 16;
  ForEachRunByte(table, [&](unsigned b) { bits += fx.length[b]; });
  return bits;
}

void CmpHuffWriteLengths(const CmpHuffEncoder* table, CmpIoWriter* out) {
  EDASSERT(table->symbols <= 0xFFFF);
  const CmpHuffEncoder* fx = &Fixed().enc;
  out->Put(table->symbols, 16);
  ForEachRunByte(table, [&](unsigned b) { CmpHuffPutSymbol(fx, out, b); });
}

bool CmpHuffBuildDecoder(CmpHuffDecoder* table, const uint8_t* lengths, unsigned symbols,
                         int zeroBitSymbol, unsigned firstBits, const uint32_t* payload,
                         unsigned payloadCount) {
  EDASSERT(firstBits >= 1 && firstBits <= CMP_HUFF_FIRST_BITS_MAX);
  EDASSERT(payloadCount <= CMP_HUFF_MAX_SYMBOLS);
  table->firstBits = firstBits;
  if (zeroBitSymbol >= 0) {
    BuildZeroBit(table, (unsigned)zeroBitSymbol < payloadCount ? payload[zeroBitSymbol]
                                                               : CMP_HUFF_KIND_INVALID);
    return true;
  }
  uint32_t beyond[kMaxBits + 1] = {};
  for (unsigned s = payloadCount; s < symbols; ++s) {
    if (lengths[s] > kMaxBits) return false;
    if (lengths[s]) beyond[lengths[s]]++;
  }
  const unsigned known = std::min(symbols, payloadCount);
  CodeOrder order;
  for (unsigned s = known; s-- > 0;) {
    if (lengths[s] > kMaxBits) return false;
    order.Place(lengths[s], s, 1);
  }
  if (!BuildDecoder(table, order, beyond, payload)) {
    SetAllInvalid(table);
    return false;
  }
  return true;
}

namespace {

// A table's lengths as they are read: the symbols with payloads in code
// order, and the number of codes per length of the symbols beyond them.
struct TableLengths {
  CodeOrder order;
  uint32_t beyond[kMaxBits + 1] = {};
};

// Reads the run bytes of `n` symbols; false for a run past symbol 0. The
// reader is the caller's copy, so its state stays in registers.
bool ReadRuns(CmpIoReader& r, unsigned n, unsigned payloadCount, TableLengths& t) {
  const FixedCode& fixed = Fixed();
  // A run byte's code takes at most 16 bits: the reader holds that many.
  const auto decode = [&]() { return CmpHuffValue(CmpHuffDecode(&fixed.dec, &r)); };
  unsigned s = n;
  // Symbols beyond the payloads come first, one at a time.
  while (s > payloadCount) {
    r.Refill();
    const uint32_t b = decode();
    const unsigned len = b & 31, run = (b >> 5) + 1;
    if (run > s) return false;
    for (unsigned k = 0; k < run; ++k) {
      --s;
      if (s < payloadCount)
        t.order.Place(len, s, 1);
      else
        t.beyond[len]++;
    }
  }
  // Most run bytes come two to a lookup; the last of the table, and those
  // of long codes, come alone. Far from the input's end the refill needs no
  // test.
  while (s > 0) {
    if (r.end - r.p >= 8)
      r.RefillFast();
    else
      r.Refill();
    const uint32_t pair = fixed.pairs[r.bits >> (64 - CMP_HUFF_FIRST_BITS_MAX)];
    const unsigned run1 = FixedCode::PairRun(pair, FixedCode::kPairRun1);
    const unsigned run2 = FixedCode::PairRun(pair, FixedCode::kPairRun2);
    if (pair == 0 || run1 + run2 >= s) [[unlikely]] {
      const uint32_t b = decode();
      const unsigned run = (b >> 5) + 1;
      if (run > s) return false;
      s -= run;
      t.order.Place(b & 31, s, run);
      continue;
    }
    r.Skip(FixedCode::PairBits(pair));
    // A second run of 0 places nothing: its store lands below its list.
    t.order.PlaceTwo(FixedCode::PairLen(pair, FixedCode::kPairLen1), s - run1, run1,
                     FixedCode::PairLen(pair, FixedCode::kPairLen2), s - run1 - run2, run2);
    s -= run1 + run2;
  }
  return true;
}

}  // namespace

bool CmpHuffReadTable(CmpHuffDecoder* table, CmpIoReader* in, unsigned firstBits,
                      const uint32_t* payload, unsigned payloadCount) {
  EDASSERT(firstBits >= 1 && firstBits <= CMP_HUFF_FIRST_BITS_MAX);
  EDASSERT(payloadCount <= CMP_HUFF_MAX_SYMBOLS);
  table->firstBits = firstBits;
  CmpIoReader r = *in;
  const unsigned n = r.Get(16);
  TableLengths t;
  const bool read = ReadRuns(r, n, payloadCount, t);
  *in = r;
  if (!read || in->Overrun()) {
    SetAllInvalid(table);
    return false;
  }
  if (n == 0) {
    SetAllInvalid(table);  // nothing can be decoded from an empty table
    return true;
  }
  bool anyLength = t.order.Count(0) < std::min(n, payloadCount);
  for (unsigned k = 1; k <= kMaxBits; ++k) anyLength |= t.beyond[k] != 0;
  if (!anyLength) {
    unsigned z = n - 1;
    BuildZeroBit(table, z < payloadCount ? payload[z] : CMP_HUFF_KIND_INVALID);
    return true;
  }
  t.beyond[0] = 0;
  if (!BuildDecoder(table, t.order, t.beyond, payload)) {
    SetAllInvalid(table);
    return false;
  }
  return true;
}

uint32_t CmpHuffLongEntry(const CmpHuffDecoder* table, uint32_t window) {
  const uint32_t u = ~window;
  for (unsigned n = table->firstBits + 1; n <= table->maxLen; ++n) {
    if (u < table->limit[n]) {
      uint32_t idx = (u >> (32 - n)) - table->first[n];
      return idx < table->known[n] ? table->longEntry[table->start[n] + idx] : CMP_HUFF_KIND_INVALID;
    }
  }
  return CMP_HUFF_KIND_INVALID;
}

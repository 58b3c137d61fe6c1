// Canonical Huffman codes: length computation, tables on the wire, decoding.
#include "Base/compress/CmpHuffApi.h"
#include "Base/rtl/AssertApi.h"

#include <algorithm>
#include <cstring>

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
  }
};

const FixedCode& Fixed() {
  static const FixedCode fixed;
  return fixed;
}

// Tables are rebuilt for every block, and most codes cover a handful of
// first-level entries: fill them four at a time.
[[gnu::always_inline]] inline void FillEntries(uint32_t* p, size_t count, uint32_t e) {
  if (count < 4) {
    p[0] = e;
    if (count == 2) p[1] = e;
    return;
  }
  const uint32_t four[4] = {e, e, e, e};
  if (count == 4) {
    memcpy(p, four, sizeof four);
    return;
  }
  // Spans are powers of two: eight entries a step from here on.
  for (uint32_t* end = p + count; p != end; p += 8) {
    memcpy(p, four, sizeof four);
    memcpy(p + 4, four, sizeof four);
  }
}

void SetAllInvalid(CmpHuffDecoder* t) {
  std::fill(t->entry, t->entry + (1u << t->firstBits), CMP_HUFF_KIND_INVALID);
  t->maxLen = 0;
}

// Builds the decoder from the lengths of the symbols that have payloads, the
// number of them per length, and the number of codes per length held by
// symbols beyond them (which sort after every payload symbol of the same
// length and decode as invalid).
bool BuildDecoder(CmpHuffDecoder* t, const uint8_t* length, unsigned known, const uint32_t* knownCounts,
                  const uint32_t* beyond, const uint32_t* payload) {
  const unsigned fb = t->firstBits;
  uint32_t counts[kMaxBits + 1] = {};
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
  for (unsigned n = 1; n <= kMaxBits; ++n) {
    c = (c + counts[n - 1]) << 1;
    t->first[n] = c;
    t->limit[n] = ((uint64_t)c + counts[n]) << (32 - n);
    t->start[n] = pos;
    t->known[n] = (uint16_t)knownCounts[n];
    if (n > fb) pos = (uint16_t)(pos + knownCounts[n]);
  }
  if (!complete) std::fill(t->entry, t->entry + (1u << fb), CMP_HUFF_KIND_INVALID);
  // Symbols in code order: by length, equal lengths in increasing order (a
  // counting sort), the symbols beyond the payloads after them.
  // Unused symbols go to a slot past the used ones, so the loop has no
  // branch that the lengths would make unpredictable.
  uint16_t order[CMP_HUFF_MAX_SYMBOLS + 1];
  uint16_t at[kMaxBits + 1];
  uint16_t sum = 0;
  for (unsigned n = 1; n <= kMaxBits; ++n) {
    at[n] = sum;
    sum = (uint16_t)(sum + knownCounts[n]);
  }
  at[0] = sum;
  for (unsigned s = 0; s < known; ++s) {
    const unsigned n = length[s];
    order[at[n]] = (uint16_t)s;
    at[n] = (uint16_t)(at[n] + (n != 0));
  }
  // Codes take the first-level table from its top down, each the entries its
  // code begins: the code of an entry is its position shifted right, so no
  // code needs to be worked out per symbol.
  size_t position = (size_t)1 << fb;
  unsigned k = 0;
  const auto fillLength = [&](unsigned n, size_t span) {
    for (uint32_t j = 0; j < knownCounts[n]; ++j) {
      position -= span;
      FillEntries(t->entry + position, span,
                  CmpHuffFirstEntry(payload[order[k++]], n, (uint32_t)(position >> (fb - n))));
    }
    for (uint32_t j = 0; j < beyond[n]; ++j) {
      position -= span;
      FillEntries(t->entry + position, span, CMP_HUFF_KIND_INVALID);
    }
  };
  // The spans of the two longest lengths are constants to the fill, so it
  // does not test them at every symbol.
  for (unsigned n = 1; n <= std::min(maxLen, fb); ++n) {
    if (n + 2 <= fb)
      fillLength(n, (size_t)1 << (fb - n));
    else if (n + 1 == fb)
      fillLength(n, 2);
    else
      fillLength(n, 1);
  }
  // Longer codes: their first-level entries send the lookup to the scan.
  for (unsigned n = fb + 1; n <= maxLen; ++n) {
    for (uint32_t j = 0; j < knownCounts[n]; ++j) t->longEntry[t->start[n] + j] = payload[order[k++]] + n;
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
  unsigned known = std::min(symbols, payloadCount);
  uint32_t knownCounts[kMaxBits + 1] = {};
  for (unsigned s = 0; s < known; ++s) {
    if (lengths[s] > kMaxBits) return false;
    knownCounts[lengths[s]]++;
  }
  if (!BuildDecoder(table, lengths, known, knownCounts, beyond, payload)) {
    SetAllInvalid(table);
    return false;
  }
  return true;
}

bool CmpHuffReadTable(CmpHuffDecoder* table, CmpIoReader* in, unsigned firstBits,
                      const uint32_t* payload, unsigned payloadCount) {
  EDASSERT(firstBits >= 1 && firstBits <= CMP_HUFF_FIRST_BITS_MAX);
  EDASSERT(payloadCount <= CMP_HUFF_MAX_SYMBOLS);
  table->firstBits = firstBits;
  const CmpHuffDecoder* fx = &Fixed().dec;
  const unsigned n = in->Get(16);
  // A run of lengths is stored as 8 bytes ending at its last symbol: the
  // bytes below the run belong to symbols read later, which overwrite them,
  // and the first 8 bytes of the buffer take what falls below symbol 0.
  uint8_t lengthBuf[8 + CMP_HUFF_MAX_SYMBOLS];
  uint8_t* const length = lengthBuf + 8;
  uint32_t knownCounts[kMaxBits + 1] = {};
  uint32_t beyond[kMaxBits + 1] = {};
  unsigned firstLength = 0;  // length given to symbol 0 (matters when n == 1)
  unsigned s = n;
  while (s > 0) {
    in->Refill();
    uint32_t b = CmpHuffValue(CmpHuffDecode(fx, in));
    unsigned len = b & 31, run = (b >> 5) + 1;
    if (run > s) {
      SetAllInvalid(table);
      return false;
    }
    if (s <= payloadCount) [[likely]] {
      const uint64_t eight = len * 0x0101010101010101ull;
      memcpy(length + s - 8, &eight, 8);
      knownCounts[len] += run;
      s -= run;
    } else {
      for (unsigned k = 0; k < run; ++k) {
        --s;
        if (s < payloadCount) {
          length[s] = (uint8_t)len;
          knownCounts[len]++;
        } else {
          beyond[len]++;
        }
      }
    }
    if (s == 0) firstLength = len;
  }
  beyond[0] = 0;
  bool anyLength = knownCounts[0] < std::min(n, payloadCount);
  for (unsigned k = 1; k <= kMaxBits; ++k) anyLength |= beyond[k] != 0;
  if (in->Overrun()) {
    SetAllInvalid(table);
    return false;
  }
  if (n == 0) {
    SetAllInvalid(table);  // nothing can be decoded from an empty table
    return true;
  }
  if (!anyLength || (n == 1 && firstLength == 0)) {
    unsigned z = n - 1;
    BuildZeroBit(table, z < payloadCount ? payload[z] : CMP_HUFF_KIND_INVALID);
    return true;
  }
  unsigned known = std::min(n, payloadCount);
  if (!BuildDecoder(table, length, known, knownCounts, beyond, payload)) {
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

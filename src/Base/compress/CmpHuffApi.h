#pragma once
// Canonical Huffman codes of the compressed stream: code lengths, the tables
// as they travel (alphabet size and run-length coded lengths) and decoding.
//
// Codes follow from the lengths alone: the canonical codes of RFC 1951 with
// every bit inverted. Codes are at most 31 bits; a table of one symbol (or
// with no lengths at all) gives a code of no bits.
#include "Base/compress/CmpIoApi.h"

constexpr unsigned CMP_HUFF_MAX_BITS = 31;
// Largest alphabet the compressor uses (literal/length symbols with reference).
constexpr unsigned CMP_HUFF_MAX_SYMBOLS = 320;

// Encoder side ------------------------------------------------------------

struct CmpHuffEncoder {
  uint32_t symbols;  // alphabet size sent: highest used symbol + 1
  uint8_t length[CMP_HUFF_MAX_SYMBOLS];
  uint32_t code[CMP_HUFF_MAX_SYMBOLS];
};

// Symbols with a nonzero frequency in order of decreasing frequency (ties in
// increasing symbol order). Returns how many there are.
unsigned CmpHuffSortByFreq(const uint32_t* freq, unsigned symbols, uint16_t* order);

// Number of codes of each length 0..31 (counts[0..31]) for `used` frequencies
// sorted in decreasing order, limited to `maxBits` (at most 31). The first
// symbol of the order takes the shortest length.
void CmpHuffLengthCounts(unsigned used, const uint32_t* sortedFreq, unsigned maxBits,
                         uint32_t counts[CMP_HUFF_MAX_BITS + 1]);

// Builds the code of `symbols` frequencies (at most CMP_HUFF_MAX_SYMBOLS) and,
// when `out` is given, writes the table to it.
void CmpHuffBuildTable(CmpHuffEncoder* table, unsigned symbols, const uint32_t* freq,
                       CmpIoWriter* out);

// Bits that writing the table takes.
uint32_t CmpHuffTableBits(const CmpHuffEncoder* table);
void CmpHuffWriteLengths(const CmpHuffEncoder* table, CmpIoWriter* out);

inline void CmpHuffPutSymbol(const CmpHuffEncoder* table, CmpIoWriter* out, unsigned symbol) {
  out->Put(table->code[symbol], table->length[symbol]);
}

// Decoder side ------------------------------------------------------------
//
// A payload is what the caller gives a symbol: bits 0-5 and 8-11 the count of
// extra bits that follow its code (at most 15), bits 12-14 its kind and bits
// 16-31 a value of the caller's choice.
//
// A first-level entry is 32 bits: bits 0-5 the bits the symbol takes (its code
// plus the extra bits), bits 6-11 a shift S, bits 12-14 the kind and bits
// 16-31 the value less the symbol's code shifted past its extra bits. The
// symbol's value is then that field plus the bits the symbol took read as one
// number (CmpHuffSymbol), so code and extra bits go in one shift and the
// value costs an add: no mask to build and no field to extract. A symbol
// without extra bits keeps its value as given and S is 63, which reads no
// bits. Codes longer than the first-level table take a short canonical scan;
// their entries (CmpHuffLongEntry) are the payload plus the code length.

constexpr uint32_t CMP_HUFF_KIND_SHIFT = 12;
constexpr uint32_t CMP_HUFF_KIND_LONG = 6u << CMP_HUFF_KIND_SHIFT;     // code longer than the first level
constexpr uint32_t CMP_HUFF_KIND_INVALID = 7u << CMP_HUFF_KIND_SHIFT;  // no code begins with these bits
constexpr uint32_t CMP_HUFF_KIND_MASK = 7u << CMP_HUFF_KIND_SHIFT;
constexpr uint32_t CMP_HUFF_NO_EXTRA = 63u << 6;  // S of a symbol without extra bits
// Payload of a symbol: kind 0-5, a value below 2^16 and `extra` bits (at most
// 15) that follow its code.
constexpr uint32_t CmpHuffPayload(uint32_t kind, uint32_t value, uint32_t extra = 0) {
  return (kind << CMP_HUFF_KIND_SHIFT) | (value << 16) | (extra << 8) | extra;
}
constexpr uint32_t CmpHuffValue(uint32_t entry) { return entry >> 16; }
constexpr unsigned CmpHuffTotalBits(uint32_t entry) { return entry & 63; }
// Extra bits of a payload or of a long code's entry.
constexpr unsigned CmpHuffExtraBits(uint32_t entry) { return (entry >> 8) & 15; }
// First-level entry of a symbol with payload `payload` whose code of `n`
// bits (as it stands in the stream) is `code`.
constexpr uint32_t CmpHuffFirstEntry(uint32_t payload, unsigned n, uint32_t code) {
  const unsigned extra = CmpHuffExtraBits(payload);
  const unsigned total = (payload & 63) + n;
  if (!extra) return (payload & ~0xF00u) + n + CMP_HUFF_NO_EXTRA;
  const uint32_t value = (CmpHuffValue(payload) - (code << extra)) & 0xFFFF;
  return (payload & CMP_HUFF_KIND_MASK) | value << 16 | (63 - total) << 6 | total;
}
// Entry of a decoded symbol whose bits are all taken: kind and whole value.
constexpr uint32_t CmpHuffWholeEntry(uint32_t kind, uint32_t value) {
  return kind | value << 16 | CMP_HUFF_NO_EXTRA;
}
// The value of the symbol of first-level entry `entry` from `window`, the
// reader's bits before the entry was consumed.
inline uint32_t CmpHuffSymbol(uint64_t window, uint32_t entry) {
  // The symbol's bits, code and extra, as a number: the window shifted by 64
  // less its total bits, done as a shift by one and one by S so that a symbol
  // without extra bits reads nothing.
  const uint32_t bits = (uint32_t)((window >> 1) >> ((entry >> 6) & 63));
  return (CmpHuffValue(entry) + bits) & 0xFFFF;
}

constexpr unsigned CMP_HUFF_FIRST_BITS_MAX = 11;

struct CmpHuffDecoder {
  unsigned firstBits;  // width of the first-level table
  unsigned maxLen;
  // Canonical scan for long codes, on the inverted 32-bit window.
  uint64_t limit[CMP_HUFF_MAX_BITS + 1];  // left-aligned end of the codes up to each length
  uint32_t first[CMP_HUFF_MAX_BITS + 1];  // first canonical code of each length
  uint16_t start[CMP_HUFF_MAX_BITS + 1];  // position of that length's symbols in `longSym`
  uint16_t known[CMP_HUFF_MAX_BITS + 1];  // symbols of that length that have a payload
  uint32_t longEntry[CMP_HUFF_MAX_SYMBOLS];
  uint32_t entry[1u << CMP_HUFF_FIRST_BITS_MAX];
};

// Reads one table from the stream and builds the decoder. `payload` gives the
// entry payload of symbols 0..payloadCount-1; symbols beyond decode as
// invalid. Returns false when the table cannot be read (a run past symbol 0,
// over-subscribed lengths, or the stream ends inside it); the table is then
// left with every entry invalid.
bool CmpHuffReadTable(CmpHuffDecoder* table, CmpIoReader* in, unsigned firstBits,
                      const uint32_t* payload, unsigned payloadCount);

// Builds a decoder from known lengths (lengths[s] for s < symbols; 0 unused).
// `zeroBitSymbol` names the one symbol that gets the code of no bits, or -1.
bool CmpHuffBuildDecoder(CmpHuffDecoder* table, const uint8_t* lengths, unsigned symbols,
                         int zeroBitSymbol, unsigned firstBits, const uint32_t* payload,
                         unsigned payloadCount);

// Entry of a code longer than the first level from the next 32 bits of the
// stream. Returns an invalid entry when no code matches.
uint32_t CmpHuffLongEntry(const CmpHuffDecoder* table, uint32_t window);

// The same from a reader (refills it, consumes nothing).
inline uint32_t CmpHuffDecodeLong(const CmpHuffDecoder* table, CmpIoReader* in) {
  in->Refill();
  return CmpHuffLongEntry(table, (uint32_t)(in->bits >> 32));
}

// Decodes one entry and consumes its code and extra bits. The reader must
// hold at least `firstBits` plus the extra bits, and a long code must fit
// with its extra bits in the 32 bits the scan refills to; invalid entries
// consume nothing.
inline uint32_t CmpHuffDecode(const CmpHuffDecoder* table, CmpIoReader* in) {
  uint32_t e = table->entry[in->bits >> (64 - table->firstBits)];
  if ((e & CMP_HUFF_KIND_MASK) == CMP_HUFF_KIND_LONG) e = CmpHuffDecodeLong(table, in);
  in->Skip(CmpHuffTotalBits(e));
  return e;
}

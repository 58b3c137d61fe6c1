// Canonical Huffman tables of the height tiles: code assignment from hand
// count tables, the one-look-up and per-length paths, the empty table, the
// tables that are refused, and round trips of forged codes up to 18 bits.
#include "Engine/Map/TrnCodecApi.h"
#include "support/content/ContentTerrain.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A stored table: width field, 18 counts, the symbols.
void PutTable(ContentMsbBits* b, uint32_t countBits, const std::vector<uint32_t>& counts,
              const std::vector<uint32_t>& symbols) {
  // The width goes out less one, so the 11-bit counts used by CheckCodes are announced as 10.
  b->Put(countBits - 1, 8);
  // All 18 counts are written, with zero for the lengths a hand table leaves off, so {1} means one
  // code of one bit and nothing longer.
  for (uint32_t len = 1; len <= 18; ++len) {
    const uint32_t c = len <= counts.size() ? counts[len - 1] : 0;
    // A field wider than 32 bits goes out in two parts. At 45 bits that is 13 zero bits, then the
    // 32 that hold the count, which leaves the count at the low end of its field.
    if (countBits > 32) b->Put(0, countBits - 32);
    b->Put(c, countBits > 32 ? 32 : countBits);
  }
  // No symbol count is stored: the reader has to add up the length counts to know how many to
  // take. A table meant to be accepted therefore needs as many symbols here as its counts sum to.
  for (uint32_t s : symbols) b->Put(s, 10);
}

// Forged bytes, a reader at their start and room for a table.
struct Forged {
  // The reader points into these bytes, so they must live as long as anything is read or decoded.
  ContentBytes bytes;
  TrnBitReader reader;
  std::unique_ptr<TrnHuffman> table = std::make_unique<TrnHuffman>();
  explicit Forged(const ContentMsbBits& b) : bytes(b.Bytes()) {
    TrnBitReaderStart(&reader, bytes.data(), bytes.data() + bytes.size());
  }
  // Reading leaves the reader just behind the table, which is why Decode can follow without
  // repositioning.
  bool Read() { return TrnHuffmanRead(&reader, table.get()); }
  uint32_t Decode() { return TrnHuffmanDecode(table.get(), &reader); }
};

// The code is text because its leading zeros count: "0" and "00" are different codes.
struct Code {
  const char* bits;  // the code, most significant bit first
  uint32_t symbol;
};

// Symbols stand in code order, the shortest length first and rising codes within a length. That
// order is what ties each symbol to its code.
struct TableCase {
  const char* what;
  std::vector<uint32_t> counts;  // lengths 1, 2, ...
  std::vector<uint32_t> symbols;
  std::vector<Code> codes;
};

// Reads the table, then each code followed by a marker; the symbol must come
// back and exactly the code's bits be consumed.
void CheckCodes(const TableCase& c) {
  SCOPED_TRACE(c.what);
  // Each code gets its own stream with the whole table in front, so a wrong length for one code
  // cannot shift the ones after it.
  for (const Code& code : c.codes) {
    ContentMsbBits b;
    PutTable(&b, 11, c.counts, c.symbols);
    const size_t tableBits = b.BitCount();
    for (const char* p = code.bits; *p; ++p) b.Put(*p == '1', 1);
    // The marker is 1010101011 in binary. A decode that takes one bit too many or too few reads a
    // different value from it.
    b.Put(0x2AB, 10);  // marker
    Forged f(b);
    ASSERT_TRUE(f.Read());
    // The table must end exactly where PutTable stopped, before the code is decoded.
    EXPECT_EQ(TrnBitReaderAvailable(&f.reader), f.bytes.size() * 8 - tableBits);
    EXPECT_EQ(f.Decode(), code.symbol) << code.bits;
    EXPECT_EQ(TrnBitReaderRead(&f.reader, 10), 0x2ABu) << "bits consumed by " << code.bits;
  }
}

TEST(TrnHuffman, CanonicalCodesFromCountTables) {
  // Codes count up within a length and double on the way to the next. For {0, 2, 3, 2} they are 00
  // and 01, then 10 doubled to 100, 101, 110, then 111 doubled to 1110 and 1111. With {1, 0, 2, 0,
  // 4} the code after 0 is 1, which doubles twice to 100 because length 2 is empty. A code that no
  // length holds gives symbol 0 and uses up 18 bits.
  const TableCase cases[] = {
      {"two lengths, incremented then doubled",
       {0, 2, 3, 2},
       {7, 3, 900, 1, 5, 1022, 0},
       {{"00", 7}, {"01", 3}, {"100", 900}, {"101", 1}, {"110", 5}, {"1110", 1022}, {"1111", 0}}},
      {"an empty length still doubles",
       {1, 0, 2, 0, 4},
       {42, 43, 44, 1, 2, 3, 4},
       {{"0", 42}, {"100", 43}, {"101", 44}, {"11000", 1}, {"11001", 2}, {"11010", 3}, {"11011", 4}}},
      {"one code per length down to 18 bits",
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
       {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28},
       {{"0", 10},
        {"10", 11},
        {"11111110", 17},
        {"111111110", 18},
        {"1111111110", 19},
        {"11111111111110", 23},
        {"11111111111111110", 26},
        {"111111111111111110", 27},
        {"111111111111111111", 28}}},
      {"only long codes",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
       {500, 501, 502},
       {{"000000000000000000", 500}, {"000000000000000010", 502}, {"111111111111111111", 0}}},
      {"an incomplete table answers 0 for a code it lacks",
       {1},
       {77},
       {{"0", 77}, {"111111111111111111", 0}}},
  };
  for (const TableCase& c : cases) CheckCodes(c);
}

TEST(TrnHuffman, ShortCodesLookUpOnceLongOnesByLength) {
  ContentMsbBits b;
  // The code of length l is l - 1 ones and a zero, except that both 10-bit codes begin with nine
  // ones. Symbols are numbered so that length l starts at symbol l - 1.
  PutTable(&b, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  Forged f(b);
  ASSERT_TRUE(f.Read());
  EXPECT_EQ(f.table->symbolCount, 11u);
  // A code of length l fills 2^(8 - l) entries of the first table.
  for (uint32_t len = 1; len <= 8; ++len) {
    // The code is shifted to the top of a byte. For length 3 the code 110 gives first = 0xC0 and
    // span = 32, so entries 0xC0 to 0xDF all answer it.
    const uint32_t first = (0xFFu << (9 - len)) & 0xFF;
    const uint32_t span = 1u << (8 - len);
    for (uint32_t e = first; e < first + span; ++e) {
      EXPECT_EQ(f.table->fastLength[e], len) << e;
      EXPECT_EQ(f.table->fastSymbol[e], len - 1) << e;
    }
  }
  EXPECT_EQ(f.table->fastLength[0xFF], 0) << "the prefix of the long codes";
  EXPECT_EQ(f.table->firstCode[9], 0x1FE);
  EXPECT_EQ(f.table->lastCode[9], 0x1FE);
  // Nine shorter codes come first, so the symbols of length 10 start at index 9. Their first code
  // is (0x1FE + 1) * 2 = 0x3FE.
  EXPECT_EQ(f.table->firstIndex[10], 9);
  EXPECT_EQ(f.table->firstCode[10], 0x3FE);
  EXPECT_EQ(f.table->lastCode[10], 0x3FF);
  // No code is as low as -1, so a length marked this way cannot match.
  for (uint32_t len = 11; len <= 18; ++len) EXPECT_EQ(f.table->lastCode[len], -1) << len;
}

TEST(TrnHuffman, AllZeroCountsDecodeSymbolZeroFromEighteenBits) {
  ContentMsbBits b;
  PutTable(&b, 1, {}, {});
  const size_t tableBits = b.BitCount();
  // Eighteen ones are the bits the empty table must consume, and the 0x15 behind them shows that
  // it stopped there.
  b.Put(0x3FFFF, 18);
  b.Put(0x15, 5);
  Forged f(b);
  ASSERT_TRUE(f.Read());
  EXPECT_EQ(f.table->symbolCount, 0u);
  EXPECT_EQ(f.Decode(), 0u);
  EXPECT_EQ(TrnBitReaderAvailable(&f.reader), f.bytes.size() * 8 - tableBits - 18);
  EXPECT_EQ(TrnBitReaderRead(&f.reader, 5), 0x15u);
}

TEST(TrnHuffman, RefusesTablesThatWouldIndexBeyondTheirArrays) {
  struct Refused {
    const char* what;
    uint32_t countBits;
    std::vector<uint32_t> counts;
  };
  // The numbers sit just past what fits. After 0, only 10 and 11 remain at length 2, so three
  // codes are too many. After 0 and 10, a quarter of the 2048 codes of 11 bits remain, 512 against
  // 600. The table with 1000 and 25 symbols has room for its codes and fails on the total of 1025
  // alone.
  const Refused cases[] = {
      {"three codes of one bit", 2, {3}},
      {"a length over-subscribed after shorter ones", 3, {1, 3}},
      {"a length of 8 bits over-subscribed", 10, {0, 0, 0, 0, 0, 0, 0, 257}},
      {"a long length over-subscribed", 11, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 600}},
      {"more than 1024 symbols", 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 25}},
      {"a count above 2^32 in a wide field", 40, {}},
  };
  for (const Refused& c : cases) {
    ContentMsbBits b;
    if (c.countBits == 40) {
      b.Put(39, 8);
      // This makes the first count 2^32. Its low 32 bits are zero, so a reader that kept only
      // those would take the table for an empty one.
      b.Put(1, 8);  // the high byte of the first count set
      b.Put(0, 32);
      for (int i = 1; i < 18; ++i) b.Put(0, 20), b.Put(0, 20);
    } else {
      PutTable(&b, c.countBits, c.counts, {});
    }
    // With 1100 symbols in the stream, a refusal of the smaller counts cannot come from running
    // out of bits.
    for (int i = 0; i < 1100; ++i) b.Put(i & 1023, 10);  // symbols enough for any count
    Forged f(b);
    EXPECT_FALSE(f.Read()) << c.what;
  }
}

TEST(TrnHuffman, WideCountFieldsReadWhole) {
  ContentMsbBits b;
  // Four codes of two bits are 00 to 11, so the bits 10 stand for the third symbol, 7.
  PutTable(&b, 45, {0, 4}, {9, 8, 7, 6});
  b.Put(2, 2);
  Forged f(b);
  ASSERT_TRUE(f.Read());
  EXPECT_EQ(f.Decode(), 7u);
}

// Frequencies that make a tree 18 deep: a Fibonacci run of 19 symbols.
std::vector<uint64_t> DeepFrequencies() {
  std::vector<uint64_t> freq(1024, 0);
  uint64_t a = 1, b = 1;
  for (uint32_t i = 0; i < 19; ++i) {
    // The symbols run from 1000 down to 406 in steps of 33, which spreads them over the alphabet
    // and gives the rarest the highest numbers.
    freq[1000 - 33 * i] = a;
    const uint64_t next = a + b;
    a = b;
    b = next;
  }
  return freq;
}

TEST(TrnHuffman, ForgedCodesRoundTripAndTablesCutShortFail) {
  const std::vector<uint64_t> freq = DeepFrequencies();
  const std::vector<uint32_t> lengths = ContentHuffmanLengths(freq, 18);
  uint32_t longest = 0;
  for (uint32_t l : lengths) longest = std::max(longest, l);
  // Without a code of the full 18 bits the round trip would not reach the longest length, so the
  // test stops here.
  ASSERT_EQ(longest, 18u);

  std::vector<uint32_t> used;
  for (uint32_t s = 0; s < 1024; ++s) {
    if (freq[s]) used.push_back(s);
  }
  for (bool fixed : {false, true}) {
    ContentMsbBits b;
    const std::vector<ContentHuffCode> codes =
        ContentHuffmanWrite(fixed ? ContentHuffmanFixedLengths(freq) : lengths, &b);
    // Taken before the message is added and rounded up to whole bytes, so each cut below this size
    // loses at least one bit of the table.
    const size_t tableBytes = (b.BitCount() + 7) / 8;
    std::mt19937 rng(7);
    std::vector<uint32_t> message;
    for (int i = 0; i < 3000; ++i) {
      // Symbols are drawn evenly and not by frequency, so the 18-bit codes turn up about as often
      // as the short ones, some 158 times each in 3000 draws.
      const uint32_t s = used[rng() % used.size()];
      message.push_back(s);
      b.Put(codes[s].code, codes[s].length);
    }
    Forged f(b);
    ASSERT_TRUE(f.Read());
    for (size_t i = 0; i < message.size(); ++i) {
      ASSERT_EQ(f.Decode(), message[i]) << "symbol " << i << (fixed ? " fixed" : "");
    }
    EXPECT_FALSE(TrnBitReaderOverran(&f.reader));

    // Every cut inside the table fails; heap copies let AddressSanitizer
    // see a read beyond.
    for (size_t cut = 0; cut < tableBytes; ++cut) {
      std::vector<uint8_t> part(f.bytes.begin(), f.bytes.begin() + ptrdiff_t(cut));
      TrnBitReaderStart(&f.reader, part.data(), part.data() + part.size());
      EXPECT_FALSE(f.Read()) << "cut at " << cut;
    }
  }
}

}  // namespace

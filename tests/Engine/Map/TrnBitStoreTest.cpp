// The terrain's bit store: fields of every width at every offset against the
// forge's independent bit builder, the end of the range, alignment, and the
// misuse that stays fatal.
#include "Engine/Map/TrnBitStoreApi.h"
#include "support/content/ContentTerrain.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// One write: the low `bits` bits hold `value`. The width must be 1 to 31 and the value must fit
// it, because the writer asserts on anything else.
struct Field {
  uint32_t value, bits;
};

// Puts the fields through both writers; answers our bytes.
std::vector<uint8_t> WriteBoth(const std::vector<Field>& fields, ContentMsbBits* ref) {
  // A field is at most 31 bits, so four bytes for each plus eight spare always hold the output,
  // and `lost` must stay zero. The 0xEE fill makes a byte the writer failed to set show up in the
  // comparison.
  std::vector<uint8_t> buf(fields.size() * 4 + 8, 0xEE);
  TrnBitWriter w;
  TrnBitWriterStart(&w, buf.data(), buf.data() + buf.size());
  for (const Field& f : fields) {
    TrnBitWriterWrite(&w, f.value, f.bits);
    ref->Put(f.value, f.bits);
  }
  // Flush has to come before the bytes are used: it pushes out the pending bits and returns the
  // byte count, which trims the unused 0xEE tail.
  buf.resize(TrnBitWriterFlush(&w));
  EXPECT_EQ(w.lost, 0u);
  return buf;
}

TEST(TrnBitStore, EveryWidthAtEveryOffsetRoundTrips) {
  // The fixed seed makes a failing width and offset repeat on the next run.
  std::mt19937 rng(158);
  for (uint32_t n = 1; n <= 31; ++n) {
    for (uint32_t offset = 0; offset < 32; ++offset) {
      const uint32_t top = (1u << n) - 1;
      // All ones, a random pattern, the top bit alone and zero: for n = 3 these are 7, something
      // in 0 to 7, 4 and 0.
      for (uint32_t value : {top, uint32_t(rng()) & top, 1u << (n - 1), 0u}) {
        std::vector<Field> fields;
        // A lead-in of `offset` bits in pieces, the field, then a tail that
        // crosses the next word.
        for (uint32_t left = offset; left;) {
          // Offset 31 becomes pieces of 13, 13 and 5 bits.
          const uint32_t piece = left > 13 ? 13 : left;
          fields.push_back({uint32_t(rng()) & ((1u << piece) - 1), piece});
          left -= piece;
        }
        fields.push_back({value, n});
        fields.push_back({0x5A5A5A5Au & 0x7FFFFFFF, 31});
        ContentMsbBits ref;
        const std::vector<uint8_t> bytes = WriteBoth(fields, &ref);
        ASSERT_EQ(bytes, ref.Bytes()) << "n " << n << " offset " << offset;

        TrnBitReader r;
        TrnBitReaderStart(&r, bytes.data(), bytes.data() + bytes.size());
        for (const Field& f : fields) {
          ASSERT_EQ(TrnBitReaderRead(&r, f.bits), f.value) << "n " << n << " offset " << offset;
        }
        // Only the padding of the last byte may remain: 33 bits written make five bytes and leave
        // 7 bits.
        EXPECT_LT(TrnBitReaderAvailable(&r), 8u);
        EXPECT_FALSE(TrnBitReaderOverran(&r));
      }
    }
  }
}

TEST(TrnBitStore, PeekDoesNotConsume) {
  const uint8_t bytes[] = {0xA5, 0x0F, 0xC3, 0x3C, 0x81};
  TrnBitReader r;
  TrnBitReaderStart(&r, bytes, bytes + sizeof bytes);
  EXPECT_EQ(TrnBitReaderPeek(&r, 4), 0xAu);
  EXPECT_EQ(TrnBitReaderPeek(&r, 12), 0xA50u);
  EXPECT_EQ(TrnBitReaderAvailable(&r), 40u);
  EXPECT_EQ(TrnBitReaderRead(&r, 4), 0xAu);
  // After four bits are consumed the stream goes on 50 FC 33 C8 1, so 31 bits are the first 32
  // shifted down by one.
  EXPECT_EQ(TrnBitReaderPeek(&r, 31), 0x50FC33C8u >> 1);
  EXPECT_EQ(TrnBitReaderRead(&r, 28), 0x50FC33Cu);
  EXPECT_EQ(TrnBitReaderAvailable(&r), 8u);
  EXPECT_EQ(TrnBitReaderRead(&r, 8), 0x81u);
}

TEST(TrnBitStore, PastTheEndGivesZerosAndNothingAvailable) {
  // No length is a whole number of four-byte words, and the empty range is included.
  const std::vector<uint8_t> cases[] = {{}, {0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  for (const auto& bytes : cases) {
    // Copied to the heap so that AddressSanitizer sees any read beyond.
    std::vector<uint8_t> owned(bytes);
    const uint8_t* begin = owned.data();
    TrnBitReader r;
    TrnBitReaderStart(&r, begin, begin + owned.size());
    const uint32_t total = uint32_t(owned.size() * 8);
    if (total >= 3) {
      // Stops three bits short of the end, in steps a single skip accepts: 40 bits give 37,
      // skipped as 31 and 6.
      for (uint32_t left = total - 3; left;) {
        const uint32_t piece = left > 31 ? 31 : left;
        TrnBitReaderSkip(&r, piece);
        left -= piece;
      }
      EXPECT_EQ(TrnBitReaderPeek(&r, 10), 7u << 7) << "three real ones then zeros";
    }
    // Peeking beyond the end does not count as an overrun; only consuming does.
    EXPECT_FALSE(TrnBitReaderOverran(&r));
    // The real bits stay at the top of the result, with the 28 missing ones below them as zeros.
    EXPECT_EQ(TrnBitReaderRead(&r, 31), total >= 3 ? 7u << 28 : 0u);
    EXPECT_EQ(TrnBitReaderAvailable(&r), 0u);
    EXPECT_TRUE(TrnBitReaderOverran(&r));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TrnBitReaderRead(&r, 31), 0u);
    EXPECT_EQ(TrnBitReaderAvailable(&r), 0u);
    // The count stops at the size of the range, however many bits were asked for.
    EXPECT_EQ(TrnBitReaderBytesUsed(&r), owned.size());
  }
}

TEST(TrnBitStore, AlignSkipsToTheNextByte) {
  const uint8_t bytes[] = {0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A};
  TrnBitReader r;
  TrnBitReaderStart(&r, bytes, bytes + sizeof bytes);
  TrnBitReaderAlign(&r);
  EXPECT_EQ(TrnBitReaderBytesUsed(&r), 0u) << "already on a boundary";
  TrnBitReaderSkip(&r, 3);
  // A byte begun counts as used, so three bits already give 1.
  EXPECT_EQ(TrnBitReaderBytesUsed(&r), 1u);
  TrnBitReaderAlign(&r);
  EXPECT_EQ(TrnBitReaderRead(&r, 8), 0x12u);
  // From bit 16 this reaches bit 33, and aligning moves to bit 40, the start of 0x9A.
  TrnBitReaderSkip(&r, 17);
  TrnBitReaderAlign(&r);
  EXPECT_EQ(TrnBitReaderRead(&r, 8), 0x9Au);
  EXPECT_EQ(TrnBitReaderBytesUsed(&r), 6u);
}

TEST(TrnBitStore, WriterKeepsToItsRangeAndCountsWhatIsLost) {
  uint8_t buf[8];
  std::fill(buf, buf + 8, 0xEE);
  TrnBitWriter w;
  // The range ends three bytes before the array does, so those bytes must keep their 0xEE.
  TrnBitWriterStart(&w, buf, buf + 5);
  TrnBitWriterWrite(&w, 0x12345678 >> 1, 31);
  TrnBitWriterWrite(&w, 0, 1);
  TrnBitWriterWrite(&w, 0x7FF, 11);
  // The four writes make 64 bits, 12 34 56 78 and then four 0xFF bytes. Five bytes fit and three
  // are lost.
  TrnBitWriterWrite(&w, 0x1FFFFF, 21);
  EXPECT_EQ(TrnBitWriterFlush(&w), 5u);
  EXPECT_EQ(w.lost, 3u);
  const uint8_t expect[] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), std::vector<uint8_t>(expect, expect + 8));

  TrnBitWriterStart(&w, buf, buf + 8);
  TrnBitWriterWrite(&w, 1, 1);
  // Ten bits in all, 1 00000000 1, which pad out to 0x80 0x40.
  TrnBitWriterWrite(&w, 1, 9);
  EXPECT_EQ(TrnBitWriterFlush(&w), 2u) << "a partial byte is written zero-padded";
  EXPECT_EQ(buf[0], 0x80);
  EXPECT_EQ(buf[1], 0x40);
}

TEST(TrnBitStore, MisuseIsFatal) {
  const uint8_t bytes[8] = {};
  uint8_t out[8];
  TrnBitReader r;
  TrnBitReaderStart(&r, bytes, bytes + 8);
  TrnBitWriter w;
  TrnBitWriterStart(&w, out, out + 8);
  EXPECT_XQ_ASSERT(TrnBitReaderRead(&r, 0), "TrnBitStore");
  EXPECT_XQ_ASSERT(TrnBitReaderRead(&r, 32), "TrnBitStore");
  EXPECT_XQ_ASSERT(TrnBitReaderPeek(&r, 0), "TrnBitStore");
  // The range holds 64 bits, so it is the width of 40 that is refused, not running off the end.
  EXPECT_XQ_ASSERT(TrnBitReaderSkip(&r, 40), "TrnBitStore");
  EXPECT_XQ_ASSERT(TrnBitWriterWrite(&w, 0, 0), "TrnBitStore");
  EXPECT_XQ_ASSERT(TrnBitWriterWrite(&w, 0, 32), "TrnBitStore");
  // 8 needs four bits, so a value too wide for its field is fatal rather than cut down.
  EXPECT_XQ_ASSERT(TrnBitWriterWrite(&w, 8, 3), "TrnBitStore");
}

}  // namespace

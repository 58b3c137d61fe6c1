/*
 * Checks the bit writer and reader as a pair: fields of 0 to 32 bits are packed into a byte array,
 * lowest bits first, and read back with the same widths in the same order. The stream stores no
 * widths, so both sides must agree on them. The writer holds an unfinished byte until it is
 * flushed, which is why the tests flush before looking at the output. Running out of input sets an
 * error flag on the reader, whereas wrong arguments assert.
 */
#include "Base/rtl/BitIoApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const BitByteArray& array) { return {array.begin(), array.end()}; }

// A later field goes above the earlier ones: 5 in three bits, then 1 in five bits, gives 5 + (1 <<
// 3) = 0x0D. Fields may cross bytes, and a flush fills the last byte with zeros, so 12 bits of
// 0xABC become BC 0A.
TEST(BitIo, WriterPacksLowBitsFirst) {
  struct Case {
    std::vector<std::pair<uint32_t, uint32_t>> fields;  // (width, value)
    std::vector<uint8_t> bytes;
  } cases[] = {
      {{{3, 5}, {5, 1}}, {0x0D}},
      {{{4, 0xB}, {4, 0xA}}, {0xAB}},
      {{{1, 1}}, {0x01}},
      {{{0, 0}}, {}},
      {{{32, 0x12345678}}, {0x78, 0x56, 0x34, 0x12}},
      {{{7, 0x7F}, {32, 0xFFFFFFFF}, {1, 0}}, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {{{12, 0xABC}}, {0xBC, 0x0A}},
  };
  for (const Case& c : cases) {
    BitByteArray out;
    BitWriter writer;
    BitWriterInit(&writer, &out);
    for (auto [width, value] : c.fields) BitWriterPut(&writer, width, value);
    BitWriterFlush(&writer);
    EXPECT_EQ(Bytes(out), c.bytes);
    BitWriterFlush(&writer);  // nothing held: no extra byte
    EXPECT_EQ(Bytes(out), c.bytes);
  }
}

TEST(BitIo, ReaderFieldsAndEnd) {
  const uint8_t ab = 0xAB;
  BitReader reader;
  BitReaderInit(&reader, &ab, 1);
  EXPECT_FALSE(BitReaderAtEnd(&reader));
  EXPECT_EQ(BitReaderRead(&reader, 4), 0xBu);
  // A byte counts as used once its first bit is read, although four of its bits are still unread.
  EXPECT_EQ(BitReaderBytesUsed(&reader), 1u);
  EXPECT_FALSE(BitReaderAtEnd(&reader));
  EXPECT_EQ(BitReaderRead(&reader, 4), 0xAu);
  EXPECT_TRUE(BitReaderAtEnd(&reader));
  EXPECT_FALSE(BitReaderError(&reader));

  // A read of 0 bits at the end is no error; any other read is.
  EXPECT_EQ(BitReaderRead(&reader, 0), 0u);
  EXPECT_FALSE(reader.error);
  EXPECT_EQ(BitReaderRead(&reader, 1), 0u);
  EXPECT_TRUE(reader.error);

  // Running out in the middle of a field: what is there, zeros above it.
  BitReaderInit(&reader, &ab, 1);
  EXPECT_EQ(BitReaderRead(&reader, 12), 0xABu);
  EXPECT_TRUE(reader.error);
  EXPECT_TRUE(BitReaderAtEnd(&reader));
  EXPECT_EQ(BitReaderRead(&reader, 32), 0u);

  const uint8_t three[] = {0x01, 0x02, 0x03};
  BitReaderInit(&reader, three, 3);
  EXPECT_EQ(BitReaderRead(&reader, 4), 0x1u);
  // The three bytes form 0x030201; after the low four bits are taken, 0x3020 remains.
  EXPECT_EQ(BitReaderRead(&reader, 32), 0x3020u);  // 20 bits left, zeros above
  EXPECT_TRUE(reader.error);

  BitReaderClear(&reader);
  EXPECT_TRUE(BitReaderAtEnd(&reader));
  EXPECT_EQ(BitReaderBytesUsed(&reader), 0u);
  BitReaderInit(&reader, nullptr, 0);
  EXPECT_EQ(BitReaderRead(&reader, 8), 0u);
  EXPECT_TRUE(reader.error);
}

TEST(BitIo, RandomRoundTrips) {
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::pair<uint32_t, uint32_t>> fields;
    BitByteArray out;
    BitWriter writer;
    BitWriterInit(&writer, &out);
    size_t totalBits = 0;
    int count = (int)(rng() % 300);
    for (int i = 0; i < count; ++i) {
      uint32_t width = rng() % 33;
      // Shifting a 32-bit one by 32 is undefined in C++, so the full width skips the mask. Masking
      // matters because the writer asserts on a value too wide for its field.
      uint32_t value = width == 32 ? (uint32_t)rng() : (uint32_t)rng() & ((1u << width) - 1);
      fields.emplace_back(width, value);
      BitWriterPut(&writer, width, value);
      totalBits += width;
    }
    BitWriterFlush(&writer);
    ASSERT_EQ(out.Count(), (totalBits + 7) / 8);

    BitReader reader;
    BitReaderInit(&reader, out);  // the array form under its other name
    for (auto [width, value] : fields) ASSERT_EQ(BitReaderNeed(&reader, width), value);
    EXPECT_FALSE(reader.error);
    // At most seven padding bits remain, all in a byte already counted as used.
    EXPECT_EQ(BitReaderBytesUsed(&reader), out.Count());
    // Padding of the last byte reads as zeros without error, then the end.
    EXPECT_EQ(BitReaderRead(&reader, (uint32_t)(out.Count() * 8 - totalBits)), 0u);
    EXPECT_TRUE(BitReaderAtEnd(&reader));
    EXPECT_FALSE(reader.error);
  }
}

TEST(BitIo, ProgrammingErrorsAssert) {
  BitByteArray out;
  BitWriter writer;
  BitWriterInit(&writer, &out);
  EXPECT_XQ_ASSERT(BitWriterPut(&writer, 3, 8), "wider than its field");
  // A field of width 0 can carry just the value 0.
  EXPECT_XQ_ASSERT(BitWriterPut(&writer, 0, 1), "wider than its field");
  // The value 0 would fit, so it is the width itself that is refused.
  EXPECT_XQ_ASSERT(BitWriterPut(&writer, 33, 0), "wider than 32");
  BitWriterClear(&writer);
  EXPECT_XQ_ASSERT(BitWriterPut(&writer, 1, 1), "detached");
  BitWriterFlush(&writer);  // detached and empty: nothing to do
  // The refused fields left nothing behind in the array.
  EXPECT_EQ(out.Count(), 0u);

  BitReader reader;
  BitReaderInitArray(&reader, out);
  // The array is empty, yet the width check asserts instead of reporting the end of the data
  // through the error flag.
  EXPECT_XQ_ASSERT(BitReaderRead(&reader, 33), "more than 32");
}

}  // namespace

// The bounds-checked byte cursor: every read that would pass the end fails
// and leaves the cursor where it was; numbers are little-endian.
#include "Base/rtl/ByteReaderApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ByteReader, TakesUpToTheEndAndRefusesOneMoreWithoutMoving) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  // A take of n from each start position: it fits exactly when start + n <= 5.
  for (size_t start = 0; start <= bytes.size(); ++start) {
    for (size_t n = 0; n <= bytes.size() + 1; ++n) {
      ByteReader r{bytes.data(), bytes.size()};
      ASSERT_NE(r.Take(start), nullptr);
      const uint8_t* before = r.pos;
      const uint8_t* got = r.Take(n);
      if (start + n <= bytes.size()) {
        EXPECT_EQ(got, bytes.data() + start) << start << "+" << n;
        EXPECT_EQ(r.Left(), bytes.size() - start - n);
      } else {
        EXPECT_EQ(got, nullptr) << start << "+" << n;
        EXPECT_EQ(r.pos, before);
      }
    }
  }
}

TEST(ByteReader, HugeCountsFailWithoutWrapping) {
  const uint8_t bytes[4] = {};
  ByteReader r{bytes, sizeof bytes};
  r.Take(1);
  EXPECT_EQ(r.Take(SIZE_MAX), nullptr);
  EXPECT_EQ(r.Take(SIZE_MAX - 1), nullptr);
  EXPECT_EQ(r.Peek(SIZE_MAX), nullptr);
  EXPECT_EQ(r.Left(), 3u);
}

TEST(ByteReader, NumbersAreLittleEndianAndACutNumberLeavesItsOutput) {
  const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  ByteReader r{bytes, sizeof bytes};
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(r.U8(&a));
  ASSERT_TRUE(r.U16(&b));
  ASSERT_TRUE(r.U32(&c));
  EXPECT_EQ(a, 0x11u);
  EXPECT_EQ(b, 0x3322u);
  EXPECT_EQ(c, 0x77665544u);
  EXPECT_TRUE(r.AtEnd());

  ByteReader cut{bytes, 3};
  uint32_t v = 0xDEAD;
  EXPECT_FALSE(cut.U32(&v));
  EXPECT_EQ(v, 0xDEADu);
  EXPECT_EQ(cut.Left(), 3u);
  EXPECT_EQ(cut.Peek(3), bytes);
  EXPECT_EQ(cut.Left(), 3u);  // a peek does not move
}

TEST(ByteReader, AnEmptyBlockReadsNothing) {
  ByteReader r{nullptr, size_t(0)};
  uint32_t v;
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.U8(&v));
  EXPECT_EQ(r.Take(1), nullptr);
}

}  // namespace

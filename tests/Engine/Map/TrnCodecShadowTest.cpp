// Shadow rows as run bytes: hand rows of known runs, rows one after another,
// what the decoder refuses, and random chunk bitmaps both ways.
#include "Engine/Map/TrnCodecApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A row of runs, the first of 0 bits (length 0 when the row starts with 1).
std::vector<uint8_t> RowOfRuns(const std::vector<uint32_t>& runs, uint32_t* bits) {
  *bits = 0;
  // The total is needed first, to size the row in whole bytes: 9 bits take 2.
  for (uint32_t r : runs) *bits += r;
  std::vector<uint8_t> row((*bits + 7) / 8, 0);
  uint32_t at = 0, value = 0;
  for (uint32_t r : runs) {
    for (uint32_t i = 0; i < r; ++i, ++at) {
      // The leftmost bit is the highest of its byte, so bit 9 is 0x40 in byte 1.
      if (value) row[at / 8] |= uint8_t(0x80 >> (at % 8));
    }
    // Flips after an empty run too, which is how a leading 0 makes the row start with 1 bits.
    value ^= 1;
  }
  return row;
}

TEST(TrnCodecShadow, RunsOfKnownRows) {
  struct Case {
    const char* what;
    std::vector<uint32_t> runs;
    std::vector<uint8_t> coded;
  };
  // A byte below 255 is a run's length and ends it; 255 stands for 254 bits with the same value
  // going on. So 600 is 254 + 254 + 92, 255 is 254 + 1, and 508 is 254 followed by a closing 254
  // rather than two 255s and a 0.
  const Case cases[] = {
      {"600 zero bits", {600}, {255, 255, 92}},
      {"a row starting with a 1", {0, 5, 3}, {0, 5, 3}},
      {"one 1 bit", {0, 1}, {0, 1}},
      {"254 bits toggle", {254, 2}, {254, 2}},
      {"255 bits", {255, 1}, {255, 1, 1}},
      {"508 bits", {508}, {255, 254}},
      {"509 bits", {509, 3}, {255, 255, 1, 3}},
      {"long runs of both values", {1, 255, 509, 254}, {1, 255, 1, 255, 255, 1, 254}},
      {"a row of 9 bits", {4, 4, 1}, {4, 4, 1}},
  };
  for (const Case& c : cases) {
    uint32_t bits;
    const std::vector<uint8_t> row = RowOfRuns(c.runs, &bits);
    // The buffer is sized by the bound, then cut to the length the encoder returns, so the
    // comparison also checks that length.
    std::vector<uint8_t> out(TrnShadowEncodeBound(bits, 1));
    const size_t n = TrnShadowEncode(row.data(), bits, row.size(), 1, out.data(), out.data() + out.size());
    out.resize(n);
    EXPECT_EQ(out, c.coded) << c.what;

    // Filled with ones so that unused bits show: in the 9-bit row, the last seven bits of byte 1
    // must come back as 0.
    std::vector<uint8_t> back(row.size(), 0xFF);
    // Decodes the hand-written bytes rather than the encoder's output, so a mistake shared by both
    // directions cannot hide.
    ASSERT_TRUE(TrnShadowDecode(c.coded.data(), c.coded.data() + c.coded.size(), back.data(), bits, back.size(), 1))
        << c.what;
    EXPECT_EQ(back, row) << c.what << " (bits past the row zeroed)";
  }
}

TEST(TrnCodecShadow, RowsFollowOneAnother) {
  // Three rows of 12 bits in a stride of 3 bytes; the third byte of each
  // row is not part of it and stays as it was.
  const uint8_t rows[9] = {0x00, 0x00, 0x77, 0xF0, 0x10, 0x77, 0x0F, 0xF0, 0x77};
  uint8_t coded[64];
  const size_t n = TrnShadowEncode(rows, 12, 3, 3, coded, coded + sizeof coded);
  // Runs stop at the row's end and each row begins again with 0 bits. The first row is 12 zeros;
  // the second starts with a 1, hence 0, then 4, 7, 1; the third is 4 zeros and 8 ones.
  const std::vector<uint8_t> expect = {12, 0, 4, 7, 1, 4, 8};
  ASSERT_EQ(std::vector<uint8_t>(coded, coded + n), expect);
  uint8_t back[9];
  std::fill(back, back + 9, 0x55);
  ASSERT_TRUE(TrnShadowDecode(coded, coded + n, back, 12, 3, 3));
  // The source has 0x77 in the third bytes but 0x55 is expected, since neither direction carries
  // them over.
  const uint8_t want[9] = {0x00, 0x00, 0x55, 0xF0, 0x10, 0x55, 0x0F, 0xF0, 0x55};
  EXPECT_EQ(std::vector<uint8_t>(back, back + 9), std::vector<uint8_t>(want, want + 9));
}

TEST(TrnCodecShadow, DecodeRefusesRunsThatDoNotFitTheRow) {
  struct Case {
    const char* what;
    uint32_t bits, rows;
    std::vector<uint8_t> coded;
  };
  // A row must be filled exactly. 5 + 6 overshoots 10 bits, 5 + 4 leaves one open, and 255 already
  // means 254 bits, too many for 200. Empty runs are legal but make no progress, so the end of the
  // bytes still has to be noticed.
  const Case cases[] = {
      {"a run past the row", 10, 1, {11}},
      {"runs adding up past the row", 10, 1, {5, 6}},
      {"a long run past a short row", 200, 1, {255}},
      {"the bytes end inside the row", 10, 1, {5, 4}},
      {"only empty runs, then the end", 10, 1, {0, 0, 0}},
      {"nothing at all", 1, 1, {}},
      {"the second row missing", 8, 2, {8}},
      {"the second row too long", 8, 2, {8, 4, 5}},
  };
  for (const Case& c : cases) {
    const size_t stride = (c.bits + 7) / 8;
    std::vector<uint8_t> dst(stride * c.rows);
    std::vector<uint8_t> coded(c.coded);  // on the heap: a read beyond is seen
    EXPECT_FALSE(TrnShadowDecode(coded.data(), coded.data() + coded.size(), dst.data(), c.bits, stride, c.rows))
        << c.what;
  }
}

TEST(TrnCodecShadow, RandomChunkBitmapsRoundTrip) {
  // 34 bytes hold exactly 272 bits, so rows have no spare bits and whole bitmaps can be compared.
  constexpr uint32_t kRows = 272, kStride = 34, kBits = 272;
  std::mt19937 rng(158);
  // Densities 0 and 100 give rows of a single value, each a run longer than 254 bits; those
  // between mix run lengths.
  for (int density : {0, 1, 8, 50, 92, 100}) {
    for (int blobby = 0; blobby < 2; ++blobby) {
      std::vector<uint8_t> bitmap(kRows * kStride, 0);
      for (uint32_t y = 0; y < kRows; ++y) {
        uint32_t value = rng() % 100 < uint32_t(density);
        for (uint32_t x = 0; x < kBits; ++x) {
          // Blobs keep a value for a while; noise draws every bit.
          if (!blobby || rng() % 40 == 0) value = rng() % 100 < uint32_t(density);
          if (value) bitmap[y * kStride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
      }
      std::vector<uint8_t> coded(TrnShadowEncodeBound(kBits, kRows));
      const size_t n = TrnShadowEncode(bitmap.data(), kBits, kStride, kRows, coded.data(), coded.data() + coded.size());
      // The encoder returns 0 when the output does not fit, as checked below. This also keeps n -
      // 1 from wrapping.
      ASSERT_GT(n, 0u);
      coded.resize(n);
      // A pattern other than zero, so that 0 bits the decoder fails to write are noticed.
      std::vector<uint8_t> back(kRows * kStride, 0xA5);
      ASSERT_TRUE(TrnShadowDecode(coded.data(), coded.data() + n, back.data(), kBits, kStride, kRows))
          << "density " << density;
      EXPECT_EQ(back, bitmap) << "density " << density << (blobby ? " blobs" : " noise");

      // An output range one byte short is refused, not overrun.
      std::vector<uint8_t> small(n - 1);
      EXPECT_EQ(TrnShadowEncode(bitmap.data(), kBits, kStride, kRows, small.data(), small.data() + small.size()), 0u);
    }
  }
}

// Besides rows of no bits, this covers a row wider than its stride: 17 bits do not fit in 2 bytes.
TEST(TrnCodecShadow, RowsOfNoBitsAreFatal) {
  uint8_t buf[4] = {};
  EXPECT_XQ_ASSERT(TrnShadowEncode(buf, 0, 1, 1, buf, buf + 4), "TrnCodecShadow");
  EXPECT_XQ_ASSERT(TrnShadowEncode(buf, 17, 2, 1, buf, buf + 4), "TrnCodecShadow");
  EXPECT_XQ_ASSERT(TrnShadowDecode(buf, buf + 4, buf, 0, 1, 1), "TrnCodecShadow");
}

}  // namespace

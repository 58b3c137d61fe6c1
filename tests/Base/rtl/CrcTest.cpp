#include "Base/rtl/CrcApi.h"

#include "support/TestAssert.h"

#include "support/TestRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using CrcFn = uint32_t (*)(uint32_t, const void*, size_t);

struct Kernel {
  const char* name;
  CrcFn fn;
};

// Every kernel the machine can run: the dispatcher and each path behind it.
std::vector<Kernel> Kernels() {
  std::vector<Kernel> k = {{"Crc32", Crc32}, {"Crc32Table", Crc32Table}};
  if (Crc32HasClmul()) k.push_back({"Crc32Clmul", Crc32Clmul});
  if (Crc32HasVclmul()) k.push_back({"Crc32Vclmul", Crc32Vclmul});
  return k;
}

uint32_t ZlibCrc(uint32_t crc, const uint8_t* p, size_t n) {
  // zlib takes at most 4 GiB per call; tests stay far below.
  return uint32_t(crc32(crc, p, uInt(n)));
}

TEST(Crc32, KnownValues) {
  struct Case {
    std::string text;
    uint32_t crc;
  } cases[] = {
      {"", 0},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      // 80 bytes: long enough for the folding path, with a 16-byte remainder.
      {std::string(80, 'x'), 0},
  };
  cases[4].crc = ZlibCrc(0, reinterpret_cast<const uint8_t*>(cases[4].text.data()), 80);
  for (const auto& k : Kernels())
    for (const auto& c : cases)
      EXPECT_EQ(k.fn(0, c.text.data(), c.text.size()), c.crc) << k.name << " \"" << c.text << '"';
}

TEST(Crc32, EmptyBlockKeepsRunningValue) {
  for (const auto& k : Kernels()) {
    EXPECT_EQ(k.fn(0xCBF43926, "", 0), 0xCBF43926u) << k.name;
    EXPECT_EQ(k.fn(0x12345678, nullptr, 0), 0x12345678u) << k.name;
  }
}

TEST(Crc32, ChainingAtEverySplitPoint) {
  // 300 bytes: both halves cross the folding threshold at some splits.
  auto data = RandomBytes(300, 1);
  uint32_t whole = ZlibCrc(0, data.data(), data.size());
  for (const auto& k : Kernels())
    for (size_t split = 0; split <= data.size(); ++split) {
      uint32_t first = k.fn(0, data.data(), split);
      ASSERT_EQ(k.fn(first, data.data() + split, data.size() - split), whole)
          << k.name << " split " << split;
    }
}

TEST(Crc32, MatchesZlibOnRandomLengthsAndAlignments) {
  std::mt19937 rng(7);
  auto pool = RandomBytes((1 << 20) + 64, 2);
  auto check = [&](size_t offset, size_t len, uint32_t start) {
    uint32_t want = ZlibCrc(start, pool.data() + offset, len);
    for (const auto& k : Kernels())
      ASSERT_EQ(k.fn(start, pool.data() + offset, len), want)
          << k.name << " offset " << offset << " length " << len << " start " << start;
  };
  for (size_t len = 0; len <= 300; ++len) check(len % 16, len, 0);
  for (int i = 0; i < 2000; ++i) {
    size_t len = rng() % (i < 1500 ? 5000 : 1 << 20);
    check(rng() % 64, len, i % 3 ? uint32_t(rng()) : 0);
  }
}

TEST(Crc32, CombineOfPartsEqualsTheWhole) {
  auto data = RandomBytes(600000, 3);
  const size_t splits[] = {0, 1, 3, 4, 7, 64, 255, 4096, 131072, 599999, 600000};
  uint32_t whole = ZlibCrc(0, data.data(), data.size());
  for (size_t split : splits) {
    uint32_t a = Crc32(0, data.data(), split);
    uint32_t b = Crc32(0, data.data() + split, data.size() - split);
    EXPECT_EQ(Crc32Combine(a, b, data.size() - split), whole) << "split " << split;
  }
  // Many parts folded left to right, as a reader of parts does.
  uint32_t folded = 0;
  for (size_t at = 0; at < data.size(); at += 131072) {
    size_t n = std::min<size_t>(131072, data.size() - at);
    folded = Crc32Combine(folded, Crc32(0, data.data() + at, n), n);
  }
  EXPECT_EQ(folded, whole);
  // Lengths past 32 bits: a run of zero bytes has a CRC that zlib can give.
  EXPECT_EQ(Crc32Combine(0x12345678u, 0, 0), 0x12345678u);
  EXPECT_EQ(Crc32Combine(ZlibCrc(0, data.data(), 10), ZlibCrc(0, data.data() + 10, 20), 20),
            ZlibCrc(0, data.data(), 30));
}

TEST(Crc32, NullDataWithLengthIsProgrammingError) {
  EXPECT_XQ_ASSERT(Crc32(0, nullptr, 1), "data");
  EXPECT_XQ_ASSERT(Crc32Table(0, nullptr, 100), "data");
}

TEST(HashCalc, EmptyBlockIsTheSeed) {
  uint32_t h = 0;
  HashCalc(&h, "", 0);
  EXPECT_EQ(h, 0x325D1EAEu);
  EXPECT_EQ(HashCalc(nullptr, 0), 0x325D1EAEu);
  EXPECT_EQ(HashCalc(nullptr, size_t{0}, 77), 77u);
}

TEST(HashCalc, TableKeepsItsFixedEntries) {
  // From seed 0 one byte b gives T[0] ^ T[b]: the fixed entries show through.
  const std::pair<uint8_t, uint32_t> fixed[] = {
      {1, 0xA6F1D482}, {2, 0xBE24628F}, {3, 0x35699E30}, {4, 0xC87EE224},
      {5, 0x04BA0097}, {6, 0x791F0EAF}, {7, 0xA162D466}, {255, 0xFE23282B}};
  for (auto [byte, entry] : fixed)
    EXPECT_EQ(HashCalc(&byte, 1, 0), 0x2EB3C21Du ^ entry) << int(byte);
}

TEST(HashCalc, FormsAgreeAndChain) {
  auto data = RandomBytes(40, 3);
  uint32_t whole = HashCalc(data.data(), data.size());
  uint32_t out = 0;
  HashCalc(&out, data.data(), data.size());
  EXPECT_EQ(out, whole);
  for (size_t split = 0; split <= data.size(); ++split)
    EXPECT_EQ(HashCalc(data.data() + split, data.size() - split, HashCalc(data.data(), split)), whole)
        << split;

  for (uint32_t v : {0x12345678u, 0u, 0xFFFFFFFFu, 0x80000001u, 0x00FF00FEu}) {
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    EXPECT_EQ(HashDword(v), HashCalc(le, 4)) << v;
  }
  // Every value of every byte, the first byte's folded steps included.
  for (uint32_t b = 0; b < 256; ++b) {
    const uint8_t le[4] = {uint8_t(b), uint8_t(255 - b), uint8_t(b * 7), uint8_t(b * 13 + 1)};
    const uint32_t v = le[0] | uint32_t(le[1]) << 8 | uint32_t(le[2]) << 16 | uint32_t(le[3]) << 24;
    EXPECT_EQ(HashDword(v), HashCalc(le, 4)) << v;
  }
}

TEST(HashCalc, SpreadsSequentialKeysOverBuckets) {
  // Hash tables mask the hash; consecutive ids must not pile into few buckets.
  constexpr int kBuckets = 1024, kKeys = 64 * kBuckets;
  std::vector<int> count(kBuckets);
  for (uint32_t id = 0; id < kKeys; ++id) ++count[HashDword(id) & (kBuckets - 1)];
  int worst = *std::max_element(count.begin(), count.end());
  EXPECT_LT(worst, 2 * 64) << "a bucket holds " << worst << " of an expected 64";
}

}  // namespace

// Height tiles: the inverse block transform, hand-made tiles for the plain
// and escaped coefficients, forge-encoded grids of every kind of terrain
// decoded back exactly, and streams cut short.
#include "Engine/Map/TrnCodecApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentTerrain.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Each case sets one coefficient, so the expected heights are that coefficient's own pattern over
// the 4 x 4 block, row by row. The forward transform must then give back the same sixteen
// coefficients.
TEST(TrnCodecHeight, InverseTransformOfSingleCoefficients) {
  struct Case {
    const char* what;
    int index;
    int32_t value;
    std::vector<int32_t> heights;
  };
  // An index is 4 * row pattern + column pattern, and a positive value lowers the left or upper
  // half and raises the other. Index 15 multiplies "bottom rows" by "right pair", so (0, 0, -1, 1)
  // down times (0, 0, -1, 1) across gives 1, -1 in row 2 and -1, 1 in row 3.
  const Case cases[] = {
      {"the mean", 0, 5, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
      {"left against right", 1, 1, {-1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1}},
      {"top against bottom", 4, 1, {-1, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"left pair", 2, 3, {-3, 3, 0, 0, -3, 3, 0, 0, -3, 3, 0, 0, -3, 3, 0, 0}},
      {"right pair", 3, 2, {0, 0, -2, 2, 0, 0, -2, 2, 0, 0, -2, 2, 0, 0, -2, 2}},
      {"top rows", 8, 1, {-1, -1, -1, -1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"bottom rows", 12, -1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, -1, -1, -1, -1}},
      {"a corner detail", 15, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, 0, 0, -1, 1}},
  };
  for (const Case& c : cases) {
    // The input starts at zero, but h is left unset: the inverse has to write all sixteen heights
    // itself.
    int32_t q[16] = {}, h[16];
    q[c.index] = c.value;
    TrnHeightBlockInverse(q, h);
    EXPECT_EQ(std::vector<int32_t>(h, h + 16), c.heights) << c.what;
    int32_t back[16];
    ASSERT_TRUE(ContentTrnHeightForward(h, back)) << c.what;
    EXPECT_EQ(std::vector<int32_t>(back, back + 16), std::vector<int32_t>(q, q + 16)) << c.what;
  }
}

// A hand-made tile: every block's first value from `firsts`, its fifteen
// coefficients through a table of two codes, 512 as "0" and 1023 as "1".
struct HandTile {
  int32_t baseOffset = 0;
  // Stored less one in four bits, so the width must be 1 to 16; escapeBits follows the same rule.
  uint32_t baseBits = 16;
  int32_t escapeOffset = 0;
  uint32_t escapeBits = 1;
  // Absolute values, not differences. None may be below baseOffset, and the difference has to fit
  // in baseBits.
  int32_t firsts[64] = {};
  // Escaped coefficients: block, index 1-15, raw bits.
  struct Escape {
    // Blocks count along the tile, eight to a row. An entry with index 0 would be ignored, because
    // Bytes() looks up escapes from index 1 on.
    int block, index;
    uint32_t raw;
  };
  std::vector<Escape> escapes;

  ContentBytes Bytes() const {
    ContentMsbBits b;
    // The mask keeps the low 16 bits of a signed offset in two's complement, so -300 goes out as
    // 0xFED4.
    b.Put(uint32_t(baseOffset) & 0xFFFF, 16);
    b.Put(baseBits - 1, 4);
    b.Put(uint32_t(escapeOffset) & 0xFFFF, 16);
    b.Put(escapeBits - 1, 4);
    b.Align();
    // A length of 0 means the symbol has no code. With only two symbols in use, one bit each is
    // enough.
    std::vector<uint32_t> lengths(1024, 0);
    lengths[512] = 1;
    lengths[1023] = 1;
    ContentHuffmanWrite(lengths, &b);
    for (int block = 0; block < 64; ++block) {
      b.Put(uint32_t(firsts[block] - baseOffset), baseBits);
      for (int i = 1; i < 16; ++i) {
        const Escape* e = nullptr;
        for (const Escape& x : escapes) {
          // The search does not stop at a match, so of two escapes for the same place the later
          // one counts.
          if (x.block == block && x.index == i) e = &x;
        }
        // The single bit is the code itself: 0 for a zero coefficient, 1 for an escape, whose raw
        // bits follow at once.
        b.Put(e ? 1 : 0, 1);
        if (e) b.Put(e->raw, escapeBits);
      }
    }
    b.Align();
    return b.Bytes();
  }
};

// Finds value i of a block in a tile stored as 32 rows of 32. Block 9, value 15 is row 4 + 3 and
// column 4 + 3, so element 7 * 32 + 7 = 231.
float At(const std::vector<float>& tile, int block, int i) {
  return tile[size_t((block / 8 * 4 + i / 4) * 32 + block % 8 * 4 + i % 4)];
}

TEST(TrnCodecHeight, ZeroCoefficientsGiveFlatBlocks) {
  HandTile t;
  t.baseOffset = -300;
  // The largest difference is 29 * 63 = 1827, which fits in 11 bits (up to 2047) but not in 10.
  t.baseBits = 11;
  for (int block = 0; block < 64; ++block) t.firsts[block] = -300 + 29 * block;
  const ContentBytes bytes = t.Bytes();
  const uint8_t* cursor = bytes.data();
  // No block has the height -1, so a value the decoder failed to write cannot pass as a right one.
  std::vector<float> out(1024, -1.0f);
  ASSERT_TRUE(TrnHeightDecode(32, 32, &cursor, bytes.data() + bytes.size(), out.data()));
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
  for (int block = 0; block < 64; ++block) {
    for (int i = 0; i < 16; ++i) ASSERT_EQ(At(out, block, i), float(-300 + 29 * block)) << block << " " << i;
  }
}

TEST(TrnCodecHeight, EscapesTakeTheirRawBitsPlusTheOffset) {
  HandTile t;
  t.baseOffset = 1000;
  // All first values equal the offset, so each is stored as a difference of 0 in the narrowest
  // width.
  t.baseBits = 1;
  t.escapeOffset = -1000;
  t.escapeBits = 12;
  for (int& f : t.firsts) f = 1000;
  // With 12 raw bits and an offset of -1000 these become -963, 3095 and -1000, which covers both
  // ends of the raw range. They sit in the first block, one inside and the last.
  t.escapes = {{0, 1, 37}, {9, 15, 4095}, {63, 4, 0}};
  const ContentBytes bytes = t.Bytes();
  const uint8_t* cursor = bytes.data();
  std::vector<float> out(1024);
  ASSERT_TRUE(TrnHeightDecode(32, 32, &cursor, bytes.data() + bytes.size(), out.data()));
  for (int block = 0; block < 64; ++block) {
    int32_t q[16] = {1000}, h[16];
    for (const auto& e : t.escapes) {
      if (e.block == block) q[e.index] = int32_t(e.raw) - 1000;
    }
    TrnHeightBlockInverse(q, h);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(At(out, block, i), float(h[i])) << block << " " << i;
  }
  // A fixed number beside the loop above, which relies on the inverse transform for its expected
  // values. The left half subtracts coefficient 1: 1000 - (-963) = 1963.
  EXPECT_EQ(At(out, 0, 0), 1000.0f + 963.0f) << "q(1) = 37 - 1000 sits left of the mean";
}

// ---- Forged grids -----------------------------------------------------------------

enum class Kind { Flat, Sloped, Spiky, FullRange, Hilly };

// The same seed gives the same grid. The kinds computed here yield multiples of 16, all within the
// signed 16-bit range.
std::vector<float> MakeGrid(Kind kind, uint32_t w, uint32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  // Integer division drops the remainder toward zero, so 1999 becomes 1984 and -1999 becomes
  // -1984.
  auto q16 = [](int64_t v) { return float(v / 16 * 16); };
  std::vector<float> rows(size_t(w) * h);
  const int64_t base = int64_t(rng() % 4000) - 2000;
  // Slopes are signed 64-bit so that multiplying by the unsigned x and y keeps a negative slope
  // negative instead of wrapping.
  const int64_t sx = int64_t(rng() % 97) - 48, sy = int64_t(rng() % 97) - 48;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      float& v = rows[size_t(y) * w + x];
      switch (kind) {
        case Kind::Flat: v = q16(base); break;
        case Kind::Sloped: v = q16(base + sx * x + sy * y); break;
        case Kind::Spiky: v = q16(base + (rng() % 9 == 0 ? int64_t(rng() % 8000) - 4000 : 0)); break;
        // Runs from -32768 to 4095 * 16 - 32768 = 32752.
        case Kind::FullRange: v = float(int32_t(rng() % 4096) * 16 - 32768); break;
        case Kind::Hilly: break;
      }
    }
  }
  // The loop leaves hilly cells at zero; the whole grid is replaced here.
  if (kind == Kind::Hilly) rows = ContentTrnHillyHeights(w, h, seed);
  return rows;
}

// The decoder's expected output: quantised heights in tile order.
std::vector<float> TileOrder(const std::vector<float>& rows, uint32_t w, uint32_t h) {
  std::vector<float> out;
  for (uint32_t ty = 0; ty < h / 32; ++ty) {
    for (uint32_t tx = 0; tx < w / 32; ++tx) {
      for (uint32_t i = 0; i < 1024; ++i) {
        // In a grid 96 wide, value 33 of tile (1, 1) comes from row 32 + 1 and column 32 + 1.
        // Quantising here lets the test ask for exact equality.
        out.push_back(float(ContentTrnQuantiseHeight(rows[size_t(ty * 32 + i / 32) * w + tx * 32 + i % 32])));
      }
    }
  }
  return out;
}

TEST(TrnCodecHeight, ForgedGridsDecodeExactly) {
  const struct {
    const char* what;
    Kind kind;
  } kinds[] = {{"flat", Kind::Flat},
               {"sloped", Kind::Sloped},
               {"spiky", Kind::Spiky},
               {"full 16-bit range", Kind::FullRange},
               {"hilly", Kind::Hilly}};
  for (const auto& k : kinds) {
    for (ContentTrnTable table : {ContentTrnTable::Fixed, ContentTrnTable::Huffman}) {
      for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(std::string(k.what) + (table == ContentTrnTable::Fixed ? " fixed" : " huffman") +
                     " seed " + std::to_string(seed));
        // Three tiles by two, so a mix-up of width and height or of tile order shows.
        const uint32_t w = 96, h = 64;
        const std::vector<float> rows = MakeGrid(k.kind, w, h, seed);
        ContentBytes bytes;
        std::string error;
        ASSERT_TRUE(ContentTrnHeights(w, h, rows, table, &bytes, &error)) << error;
        const size_t used = bytes.size();
        bytes.insert(bytes.end(), {0xAB, 0xCD});  // what follows is not touched
        const uint8_t* cursor = bytes.data();
        std::vector<float> out(size_t(w) * h);
        ASSERT_TRUE(TrnHeightDecode(w, h, &cursor, bytes.data() + bytes.size(), out.data()));
        // The end pointer passed in includes the two extra bytes, so the decoder must find the end
        // of the heights from the stream alone.
        EXPECT_EQ(size_t(cursor - bytes.data()), used);
        ASSERT_EQ(out, TileOrder(rows, w, h));
      }
    }
  }
}

TEST(TrnCodecHeight, StreamsCutAtEveryByteFail) {
  for (ContentTrnTable table : {ContentTrnTable::Fixed, ContentTrnTable::Huffman}) {
    ContentBytes bytes;
    std::string error;
    ASSERT_TRUE(ContentTrnHeights(64, 32, MakeGrid(Kind::Spiky, 64, 32, 9), table, &bytes, &error)) << error;
    std::vector<float> out(64 * 32);
    // The full length is left out, as that stream is valid. Late cuts fall after much of the data
    // has been decoded, and the call must still fail with the cursor where it started.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      // A heap copy of exactly the cut length: AddressSanitizer sees any
      // read beyond it.
      const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
      const uint8_t* cursor = part.data();
      ASSERT_FALSE(TrnHeightDecode(64, 32, &cursor, part.data() + part.size(), out.data())) << "cut " << cut;
      EXPECT_EQ(cursor, part.data());
    }
  }
}

// One call has a bad width and the other a bad height, each beside a valid 32. The buffers hold
// one element, so the check has to come before any decoding.
TEST(TrnCodecHeight, GridsOfPartTilesAreFatal) {
  const uint8_t bytes[1] = {};
  const uint8_t* cursor = bytes;
  float out[1];
  EXPECT_XQ_ASSERT(TrnHeightDecode(48, 32, &cursor, bytes + 1, out), "TrnCodecHeight");
  EXPECT_XQ_ASSERT(TrnHeightDecode(32, 20, &cursor, bytes + 1, out), "TrnCodecHeight");
}

}  // namespace

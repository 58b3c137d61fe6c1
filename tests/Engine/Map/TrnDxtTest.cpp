// The terrain's block encoders: the DXT5 alpha block, the DXT1 reduction of
// a 2 x 2 square, the combination of layers, and the start-up tables. The
// references here decode, average or blend and re-encode step by step in
// plain code, and compare in floating point where the encoders approximate.
#include "Engine/Map/TrnCodecApi.h"
#include "Engine/Map/TrnDxtInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Block8 = std::array<uint8_t, 8>;
using Record = std::array<uint8_t, 16>;

struct Rgb {
  int b, g, r;  // 5-6-5 channel values
  bool operator==(const Rgb&) const = default;
};

uint32_t Pack(const Rgb& c) { return uint32_t(c.r << 11 | c.g << 5 | c.b); }
Rgb Unpack(uint32_t v) { return {int(v & 31), int(v >> 5 & 63), int(v >> 11)}; }

Block8 MakeBlock(uint32_t c0, uint32_t c1, uint32_t indices) {
  return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
          uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}
uint32_t C0(const uint8_t* b) { return uint32_t(b[0] | b[1] << 8); }
uint32_t C1(const uint8_t* b) { return uint32_t(b[2] | b[3] << 8); }
uint32_t Indices(const uint8_t* b) { return uint32_t(b[4] | b[5] << 8 | b[6] << 16) | uint32_t(b[7]) << 24; }

// Integer four-colour decode, texel 4 * row + column, rounding (x + 1) / 3.
std::array<Rgb, 16> DecodeInt(const uint8_t* b) {
  const Rgb c0 = Unpack(C0(b)), c1 = Unpack(C1(b));
  const Rgb pal[4] = {c0, c1,
                      {(2 * c0.b + c1.b + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.r + c1.r + 1) / 3},
                      {(c0.b + 2 * c1.b + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.r + 2 * c1.r + 1) / 3}};
  std::array<Rgb, 16> out;
  for (int t = 0; t < 16; ++t) out[size_t(t)] = pal[Indices(b) >> (2 * t) & 3];
  return out;
}

struct RgbF {
  double b, g, r;
};

// Exact-thirds decode in floats, texel 4 * row + column.
std::array<RgbF, 16> DecodeFloat(const uint8_t* b) {
  const Rgb c0 = Unpack(C0(b)), c1 = Unpack(C1(b));
  auto mix = [&](double w0) {
    return RgbF{w0 * c0.b + (1 - w0) * c1.b, w0 * c0.g + (1 - w0) * c1.g, w0 * c0.r + (1 - w0) * c1.r};
  };
  const RgbF pal[4] = {mix(1), mix(0), mix(2.0 / 3), mix(1.0 / 3)};
  std::array<RgbF, 16> out;
  for (int t = 0; t < 16; ++t) out[size_t(t)] = pal[Indices(b) >> (2 * t) & 3];
  return out;
}

// The encoding steps written out plainly: texels by row and column, end
// points by key (part * 16 + 4 * column + row), levels, the block.
Block8 EncodeRef(const std::array<Rgb, 16>& texels) {
  int keyMin = 1 << 30, keyMax = -1;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) {
      const Rgb& t = texels[size_t(4 * row + c)];
      const int key = (3 * t.r + 5 * t.g + t.b) * 16 + 4 * c + row;
      keyMin = std::min(keyMin, key);
      keyMax = std::max(keyMax, key);
    }
  }
  auto byNumber = [&](int n) { return texels[size_t(4 * (n % 4) + n / 4)]; };
  const Rgb e1 = byNumber(keyMin & 15), e2 = byNumber(keyMax & 15);
  const int kmin = keyMin >> 4, r = (keyMax >> 4) - kmin;
  uint32_t indices = 0;
  for (int t = 0; t < 16; ++t) {
    const int k = 3 * texels[size_t(t)].r + 5 * texels[size_t(t)].g + texels[size_t(t)].b - kmin;
    int level = 0;
    if (r >= 7) {
      const int b = std::min(0x30000 / r, 0xFFFF), d = 0x8000 / b;
      level = ((k + d) * b) >> 16;
    } else if (r > 0) {
      level = (6 * k + r) / (2 * r);  // round(3 k / r), halves up
    }
    const uint32_t index[4] = {0, 2, 3, 1};
    indices |= index[level] << (2 * t);
  }
  const uint32_t p1 = Pack(e1), p2 = Pack(e2);
  return p1 >= p2 ? MakeBlock(p1, p2, indices) : MakeBlock(p2, p1, indices ^ 0x55555555u);
}

Block8 Solid(const Rgb& c) { return MakeBlock(Pack(c), Pack(c), 0); }

// Four blocks of a square in a row of blocks `stride` bytes long.
std::vector<uint8_t> Square(const Block8& tl, const Block8& tr, const Block8& bl, const Block8& br, size_t stride) {
  std::vector<uint8_t> bytes(2 * stride, 0xEE);
  std::memcpy(&bytes[0], tl.data(), 8);
  std::memcpy(&bytes[8], tr.data(), 8);
  std::memcpy(&bytes[stride], bl.data(), 8);
  std::memcpy(&bytes[stride + 8], br.data(), 8);
  return bytes;
}

Block8 Reduce(const std::vector<uint8_t>& square, size_t stride) {
  Block8 out;
  TrnDxt1ReduceQuad(square.data(), stride, out.data());
  return out;
}

// ---- Tables -------------------------------------------------------------------------

TEST(TrnDxtTables, StartUpValues) {
  const TrnDxtTables& t = TrnDxtGetTables();
  EXPECT_EQ(t.alphaRecip[0], 0u);
  EXPECT_EQ(t.alphaRecip[1], 0x70000u);
  EXPECT_EQ(t.alphaRecip[255], 0x70000u / 255);
  const struct {
    uint32_t r, scale, round;
  } rows[] = {{0, 1, 0x8000}, {1, 0xFFFF, 0}, {2, 0xFFFF, 0}, {3, 0xFFFF, 0}, {4, 0xC000, 0},
              {7, 0x30000 / 7, 1}, {439, 0x30000 / 439, 0x8000 / (0x30000 / 439)}};
  for (const auto& row : rows) {
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(t.dxt1Scale[row.r].lane[lane], row.scale) << row.r;
      EXPECT_EQ(t.dxt1Round[row.r].lane[lane], row.round) << row.r;
      EXPECT_EQ(t.dxt1Range[row.r].lane[lane], row.r) << row.r;
    }
  }
  const uint8_t index[8] = {0, 2, 3, 4, 5, 6, 7, 1};
  EXPECT_EQ(std::memcmp(t.dxt5Index, index, 8), 0);
}

// ---- DXT5 alpha ---------------------------------------------------------------------

TEST(TrnDxt5Alpha, EqualBytesGiveOneEndPointAndIndicesZero) {
  for (uint32_t v : {0u, 77u, 255u}) {
    uint8_t src[4 * 6];
    std::memset(src, int(v), sizeof src);
    uint8_t out[16], half[2 * 6];
    TrnDxt5AlphaBlock(src, 6, 0xF81F07E0u, out, half);
    EXPECT_EQ(out[0], 255 - v);
    EXPECT_EQ(out[1], 255 - v);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(out[i], 0) << "index byte " << i;
    const uint8_t colour[8] = {0xE0, 0x07, 0x1F, 0xF8, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out + 8, colour, 8), 0) << "colour word, then indices 0";
    EXPECT_EQ(half[0], v);
    EXPECT_EQ(half[7], v);
  }
}

TEST(TrnDxt5Alpha, HalfSizeAveragesTruncate) {
  // Rows 5 bytes apart; the averages go over the source's corner.
  uint8_t src[20] = {1, 2, 10, 11, 99, 3, 5, 12, 14, 99, 200, 201, 0, 0, 99, 202, 203, 0, 3, 99};
  uint8_t out[16];
  TrnDxt5AlphaBlock(src, 5, 0, out, src);
  EXPECT_EQ(src[0], (1 + 2 + 3 + 5) >> 2);
  EXPECT_EQ(src[1], (10 + 11 + 12 + 14) >> 2);
  EXPECT_EQ(src[5], (200 + 201 + 202 + 203) >> 2);
  EXPECT_EQ(src[6], (0 + 0 + 0 + 3) >> 2);
  EXPECT_EQ(src[4], 99) << "outside the 2 x 2 output";
  EXPECT_EQ(out[0], 255 - 0);
  EXPECT_EQ(out[1], 255 - 203);
}

TEST(TrnDxt5Alpha, RandomBlocksDecodeWithinOnePaletteStep) {
  std::mt19937 rng(5);
  for (int n = 0; n < 4000; ++n) {
    uint8_t src[16];
    const uint32_t lo = rng() % 256, span = rng() % (256 - lo);
    for (uint8_t& v : src) v = uint8_t(lo + (span ? rng() % (span + 1) : 0));
    uint8_t out[16], half[8];
    TrnDxt5AlphaBlock(src, 4, 0, out, half);
    const int a0 = out[0], a1 = out[1];
    int pal[8] = {a0, a1};
    for (int i = 2; i < 8; ++i) pal[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
    ASSERT_TRUE(a0 > a1 || a0 == a1);
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(out[2 + i]) << (8 * i);
    const int m = *std::min_element(src, src + 16), M = *std::max_element(src, src + 16);
    const double step = (M - m) / 7.0;
    for (int t = 0; t < 16; ++t) {
      const int decoded = 255 - pal[bits >> (3 * t) & 7];
      ASSERT_LE(std::abs(decoded - src[t]), step + 1.0) << "block " << n << " texel " << t;
      if (src[t] == m || src[t] == M) ASSERT_EQ(decoded, src[t]) << "end points are exact";
    }
  }
}

// The distance between a block's end points per channel.
RgbF Span(const uint8_t* b) {
  const Rgb c0 = Unpack(C0(b)), c1 = Unpack(C1(b));
  return {double(std::abs(c0.b - c1.b)), double(std::abs(c0.g - c1.g)), double(std::abs(c0.r - c1.r))};
}

// What the encoders may lose per texel beyond half a level step, in channel
// units: truncation, thirds and 5-6-5 rounding, and for blue (the key's
// lightest weight) texels that share a level by key but not by blue.
constexpr RgbF kSlack = {4.0, 6.0, 3.0};

// Errors of decoded texels against float references, gathered for an RMS in
// 5-bit units (green halved).
struct ErrorSum {
  double sumSq = 0;
  int count = 0;
  double Rms() const { return std::sqrt(sumSq / count); }

  // Within half a level step of the block's span plus the slack.
  void Check(const RgbF& o, const RgbF& want, const RgbF& span, int record) {
    EXPECT_LE(std::abs(o.b - want.b), span.b / 6 + kSlack.b) << record;
    EXPECT_LE(std::abs(o.g - want.g), span.g / 6 + kSlack.g) << record;
    EXPECT_LE(std::abs(o.r - want.r), span.r / 6 + kSlack.r) << record;
    sumSq += (o.b - want.b) * (o.b - want.b) + (o.g - want.g) * (o.g - want.g) / 4 + (o.r - want.r) * (o.r - want.r);
    count += 3;
  }
};

// ---- DXT1 reduction -----------------------------------------------------------------

TEST(TrnDxt1Reduce, UniformSquareGivesThatColourAndIndicesZero) {
  std::mt19937 rng(1);
  for (const Rgb& c : {Rgb{0, 0, 0}, Rgb{31, 63, 31}, Rgb{7, 40, 19}}) {
    // Both end points the colour: any indices decode to it.
    const Block8 b = MakeBlock(Pack(c), Pack(c), rng());
    const Block8 out = Reduce(Square(b, b, b, b, 64), 64);
    EXPECT_EQ(out, MakeBlock(Pack(c), Pack(c), 0));
  }
}

TEST(TrnDxt1Reduce, EndPointsAndTheirOrder) {
  const Rgb a{0, 0, 1}, b{3, 0, 0};  // equal colour parts 3; a packs larger
  const Rgb lowKey{0, 10, 0}, highKey{0, 0, 20};  // parts 50 < 60, packed 0x0140 < 0xA000
  const Rgb inOrderLow{0, 0, 10}, inOrderHigh{0, 20, 0};  // parts 30 < 100, packed 0x5000 > 0x0280
  struct Case {
    const char* what;
    Rgb tl, tr, bl, br;
    Block8 expect;
  };
  const Case cases[] = {
      {"equal parts: texel 0 gives E1, kept in order", a, a, a, b, MakeBlock(Pack(a), Pack(b), 0)},
      {"equal parts: texel 0 gives E1, swapped", b, a, a, a, MakeBlock(Pack(a), Pack(b), 0x55555555)},
      // Left half the low key (level 0), right half the high key (level 3):
      // P1 < P2 swaps, so the left takes index 1 and the right index 0.
      {"swapped with the indices", lowKey, highKey, lowKey, highKey, MakeBlock(Pack(highKey), Pack(lowKey), 0x05050505)},
      {"kept in order", inOrderLow, inOrderHigh, inOrderLow, inOrderHigh,
       MakeBlock(Pack(inOrderLow), Pack(inOrderHigh), 0x50505050)},
  };
  for (const Case& c : cases) {
    const Block8 out = Reduce(Square(Solid(c.tl), Solid(c.tr), Solid(c.bl), Solid(c.br), 16), 16);
    EXPECT_EQ(out, c.expect) << c.what;
  }
  // The swapped block decodes to the texels of the unswapped one.
  const Block8 out = Reduce(Square(Solid(lowKey), Solid(highKey), Solid(lowKey), Solid(highKey), 16), 16);
  const auto texels = DecodeInt(out.data());
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(texels[size_t(4 * row + c)], c < 2 ? lowKey : highKey) << row << c;
  }
}

TEST(TrnDxt1Reduce, SmallRangesRoundExactlyAndLargeOnesUseTheTables) {
  // Blue alone: the colour part is the blue value. Top-left 0, top-right r,
  // bottom-left j, bottom-right r - j.
  for (int r = 1; r <= 24; ++r) {
    for (int j = 0; j <= r; ++j) {
      const Rgb tl{0, 0, 0}, tr{r, 0, 0}, bl{j, 0, 0}, br{r - j, 0, 0};
      const Block8 out = Reduce(Square(Solid(tl), Solid(tr), Solid(bl), Solid(br), 16), 16);
      std::array<Rgb, 16> texels;
      for (int t = 0; t < 16; ++t) {
        const int row = t / 4, c = t % 4;
        texels[size_t(t)] = row < 2 ? (c < 2 ? tl : tr) : (c < 2 ? bl : br);
      }
      ASSERT_EQ(out, EncodeRef(texels)) << "r " << r << " j " << j;
      if (r <= 6) {
        const int level = int(std::floor(3.0 * j / r + 0.5));
        const uint32_t index[4] = {0, 2, 3, 1};
        // Blue r packs above blue 0, so the block is swapped to (r, 0) and
        // each index to its partner.
        EXPECT_EQ(Indices(out.data()) >> 16 & 3, index[level] ^ 1) << "r " << r << " j " << j;
      }
    }
  }
}

// Source squares whose texels lie along one line from a darker to a lighter
// colour, as neighbouring blocks of a smooth texture do. The encoders order
// texels by a brightness key, so along such a line they lose little; a line
// along which the key hardly changes (red up as green goes down) is not
// what they are made for.
std::vector<uint8_t> LineSquare(std::mt19937& rng, size_t stride) {
  Rgb a = {int(rng() % 32), int(rng() % 64), int(rng() % 32)};
  Rgb b = {int(rng() % 32), int(rng() % 64), int(rng() % 32)};
  if (a.b > b.b) std::swap(a.b, b.b);
  if (a.g > b.g) std::swap(a.g, b.g);
  if (a.r > b.r) std::swap(a.r, b.r);
  auto on = [&](double s) {
    return Rgb{int(std::lround(a.b + s * (b.b - a.b))), int(std::lround(a.g + s * (b.g - a.g))),
               int(std::lround(a.r + s * (b.r - a.r)))};
  };
  Block8 q[4];
  for (Block8& blk : q) {
    const double s0 = (rng() % 1001) / 1000.0, s1 = (rng() % 1001) / 1000.0;
    blk = MakeBlock(Pack(on(s0)), Pack(on(s1)), rng());
  }
  return Square(q[0], q[1], q[2], q[3], stride);
}

TEST(TrnDxt1Reduce, RandomSquaresAgainstAFloatAverage) {
  std::mt19937 rng(11);
  ErrorSum errors;
  for (int n = 0; n < 3000; ++n) {
    const size_t stride = 8 * (2 + rng() % 6);
    const std::vector<uint8_t> square = LineSquare(rng, stride);
    const Block8 out = Reduce(square, stride);
    std::array<RgbF, 16> src[4];
    const uint8_t* at[4] = {&square[0], &square[8], &square[stride], &square[stride + 8]};
    for (int i = 0; i < 4; ++i) src[i] = DecodeFloat(at[i]);
    const auto ours = DecodeFloat(out.data());
    const RgbF span = Span(out.data());
    ASSERT_GE(C0(out.data()), C1(out.data())) << "four-colour mode";
    for (int row = 0; row < 4; ++row) {
      for (int c = 0; c < 4; ++c) {
        const auto& q = src[(row / 2) * 2 + c / 2];
        const int y = 2 * (row % 2), x = 2 * (c % 2);
        RgbF avg{0, 0, 0};
        for (int t : {4 * y + x, 4 * y + x + 1, 4 * y + x + 4, 4 * y + x + 5}) {
          avg.b += q[size_t(t)].b / 4;
          avg.g += q[size_t(t)].g / 4;
          avg.r += q[size_t(t)].r / 4;
        }
        errors.Check(ours[size_t(4 * row + c)], avg, span, n);
      }
    }
  }
  EXPECT_LT(errors.Rms(), 1.0);
}

// ---- DXT1 combination ---------------------------------------------------------------

Record MakeRecord(uint64_t mask, const Block8& colour) {
  Record r;
  for (int i = 0; i < 8; ++i) r[size_t(i)] = uint8_t(mask >> (8 * i));
  std::memcpy(&r[8], colour.data(), 8);
  return r;
}

Block8 Combine(const Record& base, const Record& l1, const Record& l2) {
  Block8 out;
  TrnDxt1CombineLayers(base.data(), l1.data(), l2.data(), out.data());
  return out;
}

uint64_t MaskOf(const Record& r) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) m |= uint64_t(r[size_t(i)]) << (8 * i);
  return m;
}

void BlendRef(std::array<Rgb, 16>* cur, const Record& layer) {
  const auto l = DecodeInt(&layer[8]);
  const uint64_t mask = MaskOf(layer);
  for (int t = 0; t < 16; ++t) {
    const int a = 17 * int(mask >> (4 * t) & 15);
    Rgb& c = (*cur)[size_t(t)];
    auto mix = [a](int lv, int cv) { return ((a * lv + (255 - a) * cv) * 258) >> 16; };
    c = {mix(l[size_t(t)].b, c.b), mix(l[size_t(t)].g, c.g), mix(l[size_t(t)].r, c.r)};
  }
}

// The combination step by step: which layers show, blended in order.
Block8 CombineRef(const Record& base, const Record& l1, const Record& l2) {
  constexpr uint64_t kAll = ~uint64_t(0);
  auto colourOf = [](const Record& r) {
    Block8 b;
    std::memcpy(b.data(), &r[8], 8);
    return b;
  };
  const uint64_t m1 = MaskOf(l1), m2 = MaskOf(l2);
  if (m2 == kAll) return colourOf(l2);
  if (m2 == 0 && m1 == kAll) return colourOf(l1);
  if (m2 == 0 && m1 == 0) return colourOf(base);
  std::array<Rgb, 16> cur = DecodeInt(m1 == kAll ? &l1[8] : &base[8]);
  if (m1 != kAll && m1 != 0) BlendRef(&cur, l1);
  if (m2 != 0) BlendRef(&cur, l2);
  return EncodeRef(cur);
}

TEST(TrnDxt1Combine, WhichLayersShow) {
  const Block8 cBase = MakeBlock(0xF800, 0x001F, 0x1B1B1B1B);
  const Block8 c1 = MakeBlock(0x07E0, 0x0000, 0xE4E4E4E4);
  const Block8 c2 = MakeBlock(0xFFFF, 0x8410, 0x27272727);
  constexpr uint64_t kAll = ~uint64_t(0);
  const uint64_t half = 0x0000FFFF0000FFFFull;  // rows 0 and 2 opaque
  const uint64_t soft = 0x8888888888888888ull;
  struct Case {
    const char* what;
    uint64_t m1, m2;
    Block8 expect;  // empty: the blended reference
  };
  const Case cases[] = {
      {"layer 2 opaque over anything", 0x1234, kAll, c2},
      {"layer 2 opaque over an opaque layer 1", kAll, kAll, c2},
      {"both layers clear", 0, 0, cBase},
      {"layer 1 opaque, layer 2 clear", kAll, 0, c1},
      {"layer 1 partial over the base", half, 0, {}},
      {"layer 2 partial over the base", 0, soft, {}},
      {"both partial, in order", half, soft, {}},
      {"layer 2 partial over an opaque layer 1", kAll, half, {}},
  };
  const Record base = MakeRecord(0xDEADBEEFull, cBase);  // the base's mask is not read
  for (const Case& c : cases) {
    const Record l1 = MakeRecord(c.m1, c1), l2 = MakeRecord(c.m2, c2);
    const Block8 out = Combine(base, l1, l2);
    EXPECT_EQ(out, c.expect == Block8{} ? CombineRef(base, l1, l2) : c.expect) << c.what;
  }
}

uint64_t RandomMask(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return 0;
    case 1: return ~uint64_t(0);
    default: return uint64_t(rng()) << 32 | rng();
  }
}

TEST(TrnDxt1Combine, RandomRecordsAgainstTheReferences) {
  std::mt19937 rng(3);
  for (int n = 0; n < 20000; ++n) {
    const Record base = MakeRecord(rng(), MakeBlock(rng() & 0xFFFF, rng() & 0xFFFF, rng()));
    const Record l1 = MakeRecord(RandomMask(rng), MakeBlock(rng() & 0xFFFF, rng() & 0xFFFF, rng()));
    const Record l2 = MakeRecord(RandomMask(rng), MakeBlock(rng() & 0xFFFF, rng() & 0xFFFF, rng()));
    ASSERT_EQ(Combine(base, l1, l2), CombineRef(base, l1, l2)) << "record " << n;
  }

  // In floats: the blend of layers whose colours share one line, against
  // our block decoded.
  ErrorSum errors;
  for (int n = 0; n < 3000; ++n) {
    const std::vector<uint8_t> line = LineSquare(rng, 16);  // four blocks along one line
    Block8 blocks[3];
    for (int i = 0; i < 3; ++i) std::memcpy(blocks[i].data(), &line[i == 2 ? 16 : 8 * size_t(i)], 8);
    uint64_t m1 = RandomMask(rng), m2 = RandomMask(rng);
    if (m2 == ~uint64_t(0)) m2 >>= 4;
    const Record base = MakeRecord(0, blocks[0]), l1 = MakeRecord(m1, blocks[1]), l2 = MakeRecord(m2, blocks[2]);
    const Block8 out = Combine(base, l1, l2);
    const auto ours = DecodeFloat(out.data());
    const RgbF span = Span(out.data());
    std::array<RgbF, 16> want = DecodeFloat(blocks[0].data());
    if (m1 == ~uint64_t(0)) want = DecodeFloat(blocks[1].data());
    for (int layer = 1; layer <= 2; ++layer) {
      const uint64_t m = layer == 1 ? m1 : m2;
      if (layer == 1 && m == ~uint64_t(0)) continue;
      const auto l = DecodeFloat(blocks[layer].data());
      for (int t = 0; t < 16; ++t) {
        const double a = double(m >> (4 * t) & 15) / 15;
        RgbF& w = want[size_t(t)];
        w = {a * l[size_t(t)].b + (1 - a) * w.b, a * l[size_t(t)].g + (1 - a) * w.g, a * l[size_t(t)].r + (1 - a) * w.r};
      }
    }
    for (int t = 0; t < 16; ++t) errors.Check(ours[size_t(t)], want[size_t(t)], span, n);
  }
  EXPECT_LT(errors.Rms(), 1.2);
}

// ---- Grids --------------------------------------------------------------------------

TEST(TrnGrid, TileAndRowOrderRoundTrip) {
  const uint32_t w = 96, h = 64;
  std::vector<uint32_t> rows(w * h), tiles(w * h), back(w * h);
  for (uint32_t i = 0; i < w * h; ++i) rows[i] = i * 2654435761u;
  TrnRowsToGrid(w, h, rows.data(), tiles.data());
  // Tile 4 is the second tile of the second tile row; its value 33 is row
  // 33, column 33 of the grid.
  EXPECT_EQ(tiles[4 * 1024 + 33], rows[(32 + 1) * w + 32 + 1]);
  EXPECT_EQ(tiles[1023], rows[31 * w + 31]);
  TrnGridToRows(w, h, tiles.data(), back.data());
  EXPECT_EQ(back, rows);
  EXPECT_XQ_ASSERT(TrnGridToRows(w, 40, tiles.data(), back.data()), "TrnGrid");
  EXPECT_XQ_ASSERT(TrnRowsToGrid(50, h, rows.data(), tiles.data()), "TrnGrid");
}

}  // namespace

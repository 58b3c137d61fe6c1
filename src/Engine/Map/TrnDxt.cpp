// Block texture encoders of the terrain: a DXT5 alpha block from bytes, and
// DXT1 blocks made from DXT1 blocks (the next mipmap level of a 2 x 2 square,
// and two layers blended over a base) without decoding whole textures.
//
// Everything is 32-bit integer arithmetic with the reciprocal tables below,
// so the blocks are the same on every build.
#include "Engine/Map/TrnCodecApi.h"
#include "Engine/Map/TrnDxtInternal.h"

namespace {

// ---- Start-up tables --------------------------------------------------------------

TrnDxtLanes Lanes(uint32_t v) {
  const uint16_t x = uint16_t(v);
  return {{x, x, x, x}};
}

TrnDxtTables BuildTables() {
  TrnDxtTables t{};
  t.alphaRecip[0] = 0;
  for (uint32_t r = 1; r < 256; ++r) t.alphaRecip[r] = 0x70000 / r;
  t.dxt1Scale[0] = Lanes(1);
  t.dxt1Round[0] = Lanes(0x8000);
  t.dxt1Range[0] = Lanes(0);
  for (uint32_t r = 1; r < TRN_DXT1_KEYS; ++r) {
    const uint32_t scale = 0x30000 / r < 0xFFFF ? 0x30000 / r : 0xFFFF;
    t.dxt1Scale[r] = Lanes(scale);
    t.dxt1Round[r] = Lanes(0x8000 / scale);
    t.dxt1Range[r] = Lanes(r);
  }
  // Eight-value mode: index 0 is the first end point (level 0), 1 the second
  // (level 7), 2 to 7 the steps between.
  const uint8_t index[8] = {0, 2, 3, 4, 5, 6, 7, 1};
  for (int i = 0; i < 8; ++i) t.dxt5Index[i] = index[i];
  return t;
}

const TrnDxtTables gTables = BuildTables();

// ---- DXT1 working texels ------------------------------------------------------------

struct Texel {
  uint32_t b, g, r;  // 0-31, 0-63, 0-31
};

inline uint32_t Div3(uint32_t x) { return uint32_t((uint64_t(x) * 0x55555556u) >> 32); }

inline Texel Unpack565(uint32_t c) { return {c & 31, c >> 5 & 63, c >> 11}; }
inline uint32_t Pack565(const Texel& t) { return t.r << 11 | t.g << 5 | t.b; }

inline uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
inline uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// The sixteen texels of a DXT1 block in four-colour mode whatever the order
// of its end points, texel 4 * row + column.
void DecodeColours(const uint8_t* block, Texel out[16]) {
  Texel palette[4];
  palette[0] = Unpack565(Le16(block));
  palette[1] = Unpack565(Le16(block + 2));
  const Texel& c0 = palette[0];
  const Texel& c1 = palette[1];
  palette[2] = {Div3(2 * c0.b + c1.b + 1), Div3(2 * c0.g + c1.g + 1), Div3(2 * c0.r + c1.r + 1)};
  palette[3] = {Div3(c0.b + 2 * c1.b + 1), Div3(c0.g + 2 * c1.g + 1), Div3(c0.r + 2 * c1.r + 1)};
  const uint32_t indices = Le32(block + 4);
  for (uint32_t t = 0; t < 16; ++t) out[t] = palette[indices >> (2 * t) & 3];
}

// Steps 3 to 5 of the encoding: end points by key, levels, the block.
// `part` holds the working texels' keys (3 r + 5 g + b), number 4 * column
// + row; `colour(n)` answers texel n in 5-6-5.
template <typename Colour>
void EncodeParts(const uint32_t part[16], Colour colour, uint8_t out[8]) {
  uint32_t keyMin = 0xFFFFFFFFu, keyMax = 0;
  for (uint32_t n = 0; n < 16; ++n) {
    const uint32_t key = part[n] * 16 + n;
    if (key < keyMin) keyMin = key;
    if (key > keyMax) keyMax = key;
  }
  const uint32_t kmin = keyMin >> 4;
  const uint32_t range = (keyMax >> 4) - kmin;

  // Levels 0 to 3, four texels at a time in the table's lanes. Ranges of 1
  // to 6 round 3 (k - kmin) / r exactly, halves up: the reciprocal would
  // not fit a lane there, and a low-contrast block keeps its gradient.
  uint32_t level[16];
  const TrnDxtLanes& scale = gTables.dxt1Scale[range];
  const TrnDxtLanes& round = gTables.dxt1Round[range];
  for (uint32_t n0 = 0; n0 < 16; n0 += 4) {
    for (uint32_t j = 0; j < 4; ++j) {
      const uint32_t k = part[n0 + j] - kmin;
      if (range == 0) {
        level[n0 + j] = 0;
      } else if (range < 7) {
        level[n0 + j] = (6 * k + range) / (2 * range);
      } else {
        level[n0 + j] = ((k + round.lane[j]) * scale.lane[j]) >> 16;
      }
    }
  }
  static const uint32_t kIndexOfLevel[4] = {0, 2, 3, 1};
  uint32_t indices = 0;
  for (uint32_t c = 0; c < 4; ++c) {
    for (uint32_t row = 0; row < 4; ++row) {
      indices |= kIndexOfLevel[level[4 * c + row]] << (8 * row + 2 * c);
    }
  }
  const uint32_t p1 = colour(keyMin & 15), p2 = colour(keyMax & 15);
  if (p1 >= p2) {
    Put16(out, p1);
    Put16(out + 2, p2);
    Put32(out + 4, indices);
  } else {
    // Swapped end points keep the block in four-colour mode; each index
    // swaps with its partner.
    Put16(out, p2);
    Put16(out + 2, p1);
    Put32(out + 4, indices ^ 0x55555555u);
  }
}

// `w` holds the working texels, number 4 * column + row.
void EncodeWorking(const Texel w[16], uint8_t out[8]) {
  uint32_t part[16];
  for (uint32_t n = 0; n < 16; ++n) part[n] = 3 * w[n].r + 5 * w[n].g + w[n].b;
  EncodeParts(part, [w](uint32_t n) { return Pack565(w[n]); }, out);
}

// ---- Layer blending on packed texels ---------------------------------------------------
//
// A texel's three channels in one word, 21 bits a channel (b from bit 0, g
// from 21, r from 42). A blend a * layer + (255 - a) * current stays below
// 2^14 in each channel and 129 times that below 2^21, so one multiply blends
// all three without a carry between them; (129 x) >> 15 is (258 x) >> 16.

using DxtPacked = uint64_t;
constexpr DxtPacked kDxtChannelLow = 1 | uint64_t(1) << 21 | uint64_t(1) << 42;

inline DxtPacked DxtPack(uint32_t b, uint32_t g, uint32_t r) {
  return DxtPacked(b) | DxtPacked(g) << 21 | DxtPacked(r) << 42;
}
inline uint32_t DxtChannelB(DxtPacked p) { return uint32_t(p) & 0x1FFFFF; }
inline uint32_t DxtChannelG(DxtPacked p) { return uint32_t(p >> 21) & 0x1FFFFF; }
inline uint32_t DxtChannelR(DxtPacked p) { return uint32_t(p >> 42); }

// The four-colour palette of a DXT1 block, packed.
inline void PackedPalette(const uint8_t* block, DxtPacked palette[4]) {
  const Texel c0 = Unpack565(Le16(block)), c1 = Unpack565(Le16(block + 2));
  palette[0] = DxtPack(c0.b, c0.g, c0.r);
  palette[1] = DxtPack(c1.b, c1.g, c1.r);
  palette[2] = DxtPack(Div3(2 * c0.b + c1.b + 1), Div3(2 * c0.g + c1.g + 1), Div3(2 * c0.r + c1.r + 1));
  palette[3] = DxtPack(Div3(c0.b + 2 * c1.b + 1), Div3(c0.g + 2 * c1.g + 1), Div3(c0.r + 2 * c1.r + 1));
}

// Working texels (number 4 * column + row) of a colour block.
void PackedFromBlock(const uint8_t* block, DxtPacked w[16]) {
  DxtPacked palette[4];
  PackedPalette(block, palette);
  const uint32_t indices = Le32(block + 4);
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t c = 0; c < 4; ++c) w[4 * c + row] = palette[indices >> (2 * (4 * row + c)) & 3];
  }
}

// Blends a layer record (mask, colour block) over the working texels.
void PackedBlendLayer(const uint8_t* record, DxtPacked w[16]) {
  const uint64_t mask = Le64(record);
  DxtPacked palette[4];
  PackedPalette(record + 8, palette);
  const uint32_t indices = Le32(record + 12);
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t t = 4 * row + c;
      const uint64_t a = 17 * (mask >> (4 * t) & 15);
      DxtPacked& cur = w[4 * c + row];
      const DxtPacked mixed = (a * palette[indices >> (2 * t) & 3] + (255 - a) * cur) * 129;
      cur = (mixed >> 15) & (kDxtChannelLow * 0x3F);
    }
  }
}

void EncodePacked(const DxtPacked w[16], uint8_t out[8]) {
  uint32_t part[16];
  for (uint32_t n = 0; n < 16; ++n) part[n] = 3 * DxtChannelR(w[n]) + 5 * DxtChannelG(w[n]) + DxtChannelB(w[n]);
  auto colour = [w](uint32_t n) { return DxtChannelR(w[n]) << 11 | DxtChannelG(w[n]) << 5 | DxtChannelB(w[n]); };
  EncodeParts(part, colour, out);
}

inline void CopyColour(const uint8_t* record, uint8_t out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = record[8 + i];
}

}  // namespace

const TrnDxtTables& TrnDxtGetTables() { return gTables; }

void TrnDxt5AlphaBlock(const uint8_t* src, size_t stride, uint32_t colour, uint8_t out[16], uint8_t* half) {
  uint32_t v[16];
  uint32_t lo = 255, hi = 0;
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t x = src[row * stride + c];
      v[4 * row + c] = x;
      lo = x < lo ? x : lo;
      hi = x > hi ? x : hi;
    }
  }
  // Read before written: the averages may go over the source.
  for (uint32_t qy = 0; qy < 2; ++qy) {
    for (uint32_t qx = 0; qx < 2; ++qx) {
      const uint32_t* p = v + 8 * qy + 2 * qx;
      half[qy * stride + qx] = uint8_t((p[0] + p[1] + p[4] + p[5]) >> 2);
    }
  }
  const uint32_t recip = gTables.alphaRecip[hi - lo];
  uint64_t bits = 0;
  for (uint32_t t = 0; t < 16; ++t) {
    const uint32_t level = ((v[t] - lo) * recip + 0x8000) >> 16;
    bits |= uint64_t(gTables.dxt5Index[level]) << (3 * t);
  }
  out[0] = uint8_t(255 - lo);
  out[1] = uint8_t(255 - hi);
  for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
  Put32(out + 8, colour);
  Put32(out + 12, 0);
}

void TrnDxt1ReduceQuad(const uint8_t* src, size_t stride, uint8_t out[8]) {
  const uint8_t* blocks[4] = {src, src + 8, src + stride, src + stride + 8};
  Texel quad[4][16];
  for (int q = 0; q < 4; ++q) DecodeColours(blocks[q], quad[q]);
  Texel w[16];
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t c = 0; c < 4; ++c) {
      const Texel* t = quad[(row / 2) * 2 + c / 2];
      const uint32_t y = 2 * (row % 2), x = 2 * (c % 2);
      const Texel& a = t[4 * y + x];
      const Texel& b = t[4 * y + x + 1];
      const Texel& d = t[4 * (y + 1) + x];
      const Texel& e = t[4 * (y + 1) + x + 1];
      w[4 * c + row] = {(a.b + b.b + d.b + e.b) >> 2, (a.g + b.g + d.g + e.g) >> 2, (a.r + b.r + d.r + e.r) >> 2};
    }
  }
  EncodeWorking(w, out);
}

void TrnDxt1CombineLayers(const uint8_t base[16], const uint8_t layer1[16], const uint8_t layer2[16],
                          uint8_t out[8]) {
  const uint64_t mask1 = Le64(layer1), mask2 = Le64(layer2);
  constexpr uint64_t kOpaque = ~uint64_t(0);
  if (mask2 == kOpaque) return CopyColour(layer2, out);
  DxtPacked w[16];
  if (mask2 != 0) {
    if (mask1 == kOpaque) {
      PackedFromBlock(layer1 + 8, w);
    } else {
      PackedFromBlock(base + 8, w);
      if (mask1 != 0) PackedBlendLayer(layer1, w);
    }
    PackedBlendLayer(layer2, w);
    return EncodePacked(w, out);
  }
  if (mask1 == kOpaque) return CopyColour(layer1, out);
  if (mask1 == 0) return CopyColour(base, out);
  PackedFromBlock(base + 8, w);
  PackedBlendLayer(layer1, w);
  EncodePacked(w, out);
}

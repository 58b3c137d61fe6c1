// The terrain codecs against general-purpose libraries on the same work:
// height tiles decoded against zlib inflating the same heights as floats
// (bytes of output per second), and the DXT1 layer combination against
// decoding the three DXT3 layer blocks, blending in floats and re-encoding
// with libsquish's range fit (records per second, and the error of each
// against the float blend).
#include "Engine/Map/TrnCodecApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentTerrain.h"

#include <squish.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// ---- Heights --------------------------------------------------------------------------

constexpr uint32_t kSide = 512;  // 16 x 16 = 256 tiles

struct HeightData {
  ContentBytes tiles;          // the forge's tiles
  std::vector<uint8_t> zdata;  // the decoded floats deflated at level 6
  size_t outBytes = 0;
};

const HeightData& Heights() {
  static const HeightData d = [] {
    HeightData h;
    std::string error;
    const std::vector<float> rows = ContentTrnHillyHeights(kSide, kSide, 158);
    if (!ContentTrnHeights(kSide, kSide, rows, ContentTrnTable::Huffman, &h.tiles, &error)) abort();
    std::vector<float> out(size_t(kSide) * kSide);
    const uint8_t* cursor = h.tiles.data();
    if (!TrnHeightDecode(kSide, kSide, &cursor, h.tiles.data() + h.tiles.size(), out.data())) abort();
    h.outBytes = out.size() * sizeof(float);
    uLongf zsize = compressBound(uLong(h.outBytes));
    h.zdata.resize(zsize);
    if (compress2(h.zdata.data(), &zsize, reinterpret_cast<const Bytef*>(out.data()), uLong(h.outBytes), 6) != Z_OK)
      abort();
    h.zdata.resize(zsize);
    return h;
  }();
  return d;
}

void HeightOurs(benchmark::State& state) {
  const HeightData& d = Heights();
  std::vector<float> out(size_t(kSide) * kSide);
  for (auto _ : state) {
    const uint8_t* cursor = d.tiles.data();
    if (!TrnHeightDecode(kSide, kSide, &cursor, d.tiles.data() + d.tiles.size(), out.data())) abort();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.outBytes));
  state.counters["stored"] = double(d.tiles.size());
}

void HeightZlib(benchmark::State& state) {
  const HeightData& d = Heights();
  std::vector<uint8_t> out(d.outBytes);
  for (auto _ : state) {
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, d.zdata.data(), uLong(d.zdata.size())) != Z_OK) abort();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.outBytes));
  state.counters["stored"] = double(d.zdata.size());
}

XQ_BENCH_PAIR("trn/height-decode/hilly", 0.7, HeightOurs, HeightZlib);

// ---- Layer combination ------------------------------------------------------------------

constexpr size_t kRecords = 16384;

struct Layered {
  uint8_t rec[3][16];  // base, layer 1, layer 2: alpha half, colour half
};

// A colour block along a line from a darker to a lighter colour, as blocks
// of ground textures are, with seeded indices.
void LineBlock(std::mt19937& rng, uint8_t* out) {
  int lo[3], hi[3];
  const int top[3] = {31, 63, 31};
  for (int c = 0; c < 3; ++c) {
    lo[c] = int(rng() % uint32_t(top[c] + 1));
    hi[c] = std::min(top[c], lo[c] + int(rng() % uint32_t(top[c] / 3 + 1)));
  }
  const uint32_t c0 = uint32_t(hi[2] << 11 | hi[1] << 5 | hi[0]), c1 = uint32_t(lo[2] << 11 | lo[1] << 5 | lo[0]);
  const uint32_t idx = rng();
  const uint8_t bytes[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                            uint8_t(idx), uint8_t(idx >> 8), uint8_t(idx >> 16), uint8_t(idx >> 24)};
  std::memcpy(out, bytes, 8);
}

// A partial coverage mask: a soft edge across the block at a seeded angle.
uint64_t EdgeMask(std::mt19937& rng) {
  const double angle = (rng() % 6283) / 1000.0, offset = (rng() % 400) / 100.0 - 2.0;
  uint64_t mask = 0;
  for (int t = 0; t < 16; ++t) {
    const double x = t % 4 - 1.5, y = t / 4 - 1.5;
    const double d = x * std::cos(angle) + y * std::sin(angle) - offset;
    const int a = std::clamp(int(std::lround(7.5 + 5 * d)), 0, 15);
    mask |= uint64_t(a) << (4 * t);
  }
  return mask == ~uint64_t(0) ? mask >> 4 : mask;
}

const std::vector<Layered>& Records() {
  static const std::vector<Layered> records = [] {
    std::mt19937 rng(158);
    std::vector<Layered> v(kRecords);
    for (Layered& r : v) {
      for (int l = 0; l < 3; ++l) {
        const uint64_t mask = l == 0 ? ~uint64_t(0) : EdgeMask(rng);
        for (int i = 0; i < 8; ++i) r.rec[l][i] = uint8_t(mask >> (8 * i));
        LineBlock(rng, r.rec[l] + 8);
      }
    }
    return v;
  }();
  return records;
}

// The three layers decoded as DXT3 blocks and blended in floats, RGBA bytes
// out (alpha 255), texel 4 * row + column.
void FloatBlend(const Layered& r, float out[16][3]) {
  squish::u8 rgba[3][64];
  for (int l = 0; l < 3; ++l) squish::Decompress(rgba[l], r.rec[l], squish::kDxt3);
  for (int t = 0; t < 16; ++t) {
    for (int c = 0; c < 3; ++c) out[t][c] = rgba[0][4 * t + c];
    for (int l = 1; l < 3; ++l) {
      const float a = rgba[l][4 * t + 3] / 255.0f;
      for (int c = 0; c < 3; ++c) out[t][c] = a * rgba[l][4 * t + c] + (1 - a) * out[t][c];
    }
  }
}

void SquishCombine(const Layered& r, uint8_t out[8]) {
  float blend[16][3];
  FloatBlend(r, blend);
  squish::u8 rgba[64];
  for (int t = 0; t < 16; ++t) {
    for (int c = 0; c < 3; ++c) rgba[4 * t + c] = squish::u8(std::lround(blend[t][c]));
    rgba[4 * t + 3] = 255;
  }
  squish::Compress(rgba, out, squish::kDxt1 | squish::kColourRangeFit);
}

// RMS error in 8-bit units of encoded blocks against the float blend. Our
// blocks are always read in four-colour mode, so they are decoded as the
// colour half of a DXT3 block; libsquish's as DXT1.
double RmsError(bool ours) {
  double sumSq = 0;
  for (const Layered& r : Records()) {
    uint8_t block[16];
    std::memset(block, 0xFF, 8);
    if (ours) {
      TrnDxt1CombineLayers(r.rec[0], r.rec[1], r.rec[2], block + 8);
    } else {
      SquishCombine(r, block + 8);
    }
    squish::u8 rgba[64];
    if (ours) {
      squish::Decompress(rgba, block, squish::kDxt3);
    } else {
      squish::Decompress(rgba, block + 8, squish::kDxt1);
    }
    float want[16][3];
    FloatBlend(r, want);
    for (int t = 0; t < 16; ++t) {
      for (int c = 0; c < 3; ++c) {
        const double e = rgba[4 * t + c] - want[t][c];
        sumSq += e * e;
      }
    }
  }
  return std::sqrt(sumSq / (double(Records().size()) * 48));
}

void CombineOurs(benchmark::State& state) {
  static bool reported = false;
  if (!reported) {
    reported = true;
    BenchCompareFigures("trn/dxt1-combine/error", RmsError(true), RmsError(false), 0.7, false, "rms");
  }
  const std::vector<Layered>& records = Records();
  std::vector<uint8_t> out(records.size() * 8);
  for (auto _ : state) {
    for (size_t i = 0; i < records.size(); ++i) {
      TrnDxt1CombineLayers(records[i].rec[0], records[i].rec[1], records[i].rec[2], &out[8 * i]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(records.size()));
}

void CombineSquish(benchmark::State& state) {
  const std::vector<Layered>& records = Records();
  std::vector<uint8_t> out(records.size() * 8);
  for (auto _ : state) {
    for (size_t i = 0; i < records.size(); ++i) SquishCombine(records[i], &out[8 * i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(records.size()));
}

XQ_BENCH_PAIR("trn/dxt1-combine/speed", 4.0, CombineOurs, CombineSquish);

}  // namespace

// The DXT block coder against libsquish and stb_dxt on the same pixels:
// encoding speed and quality (PSNR after decoding every coder's blocks by our
// rules) over one corpus, and decoding speed of whole levels. Encoding rates
// are blocks per second; decoding rates output pixels per second.
#include "Engine/Image/ImgApi.h"
#include "support/BenchCompare.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <squish.h>
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

#include <random>
#include <string>
#include <vector>

// This libsquish build spreads DecompressImage over OpenMP threads; the
// comparison is of one thread against one thread.
extern "C" void omp_set_num_threads(int) __attribute__((weak));

namespace {

// One 4 x 4 block in both byte orders: ARGB 8888 words (ours) and RGBA bytes.
struct Block {
  // Both arrays hold the same 16 pixels row by row: index i is column i % 4 of row i / 4.
  uint32_t argb[16];
  uint8_t rgba[64];
};

// Pixels are ARGB words, row by row without padding. An empty argb is how a failed read is told
// from a picture.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// An ImageMagick built-in picture read once as RGBA bytes; empty when the
// tool is missing.
Picture ReadMagick(const std::string& args) {
  // The tool runs twice: once to print the size, then to write the raw pixels, since the raw
  // stream carries no header to size the buffer from.
  Picture p;
  FILE* f = popen(("convert " + args + " -format '%w %h' info: 2>/dev/null").c_str(), "r");
  if (!f) return p;
  // When the command fails there is nothing to scan, so both sizes go to zero and the check below
  // returns an empty picture.
  if (fscanf(f, "%u %u", &p.width, &p.height) != 2) p.width = p.height = 0;
  pclose(f);
  if (!p.width || !p.height) return p;
  f = popen(("convert " + args + " -depth 8 rgba:- 2>/dev/null").c_str(), "r");
  // A fresh Picture is returned here and after a short read, because p already has its size but no
  // pixels, and AddBlocks would index the empty vector by that size.
  if (!f) return Picture{};
  std::vector<uint8_t> bytes(size_t(p.width) * p.height * 4);
  const size_t got = fread(bytes.data(), 1, bytes.size(), f);
  pclose(f);
  if (got != bytes.size()) return Picture{};
  p.argb.resize(size_t(p.width) * p.height);
  for (size_t i = 0; i < p.argb.size(); ++i) {
    const uint8_t* b = &bytes[4 * i];
    // The bytes arrive as R, G, B, A, so 11 22 33 44 in hex becomes the word 0x44112233.
    p.argb[i] = uint32_t(b[3]) << 24 | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
  }
  return p;
}

Picture Generated(bool alphaRamp) {
  Picture p;
  p.width = p.height = 256;
  p.argb.resize(256 * 256);
  for (uint32_t y = 0; y < 256; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t a = alphaRamp ? x : 255;
      // Every channel stays within 0 to 255, so the shifts below cannot spill into a neighbour:
      // with the ramp, red falls from 200 to 137 and green rises from 90 to 121.
      const uint32_t r = alphaRamp ? 200 - y / 4 : x, g = alphaRamp ? 90 + x / 8 : y, b = alphaRamp ? y : (x + y) / 2;
      p.argb[y * 256 + x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return p;
}

// The whole blocks of a picture (a partial edge is left out).
void AddBlocks(const Picture& p, bool opaque, std::vector<Block>* out) {
  // Adding 4 on the left, rather than subtracting it from the unsigned height, keeps pictures
  // under 4 pixels from wrapping round. An empty picture adds no blocks.
  for (uint32_t by = 0; by + 4 <= p.height; by += 4) {
    for (uint32_t bx = 0; bx + 4 <= p.width; bx += 4) {
      Block b;
      for (uint32_t i = 0; i < 16; ++i) {
        // For i = 6 this reads row by + 1, column bx + 2.
        uint32_t v = p.argb[size_t(by + i / 4) * p.width + bx + i % 4];
        // Forced alpha means the DXT1 corpus has no transparent pixels, so the 1-bit alpha mode is
        // given only opaque colours.
        if (opaque) v |= 0xFF000000u;
        b.argb[i] = v;
        b.rgba[4 * i] = uint8_t(v >> 16);
        b.rgba[4 * i + 1] = uint8_t(v >> 8);
        b.rgba[4 * i + 2] = uint8_t(v);
        b.rgba[4 * i + 3] = uint8_t(v >> 24);
      }
      out->push_back(b);
    }
  }
}

// Both corpora are built on the first call and kept for the whole run, so the returned reference
// stays valid and every coder gets the same blocks.
const std::vector<Block>& Corpus(bool dxt5) {
  static const auto build = [](bool alpha) {
    std::vector<Block> blocks;
    for (const char* name : {"logo:", "wizard:", "granite:", "-size 256x256 -seed 7 plasma:"}) {
      const Picture p = ReadMagick(name);
      // A missing picture is reported and skipped. The generated picture below still gives 64 x 64
      // = 4,096 blocks, so a corpus is never empty, though figures from machines with and without
      // the tool cover different blocks.
      if (p.argb.empty()) fprintf(stderr, "img/dxt: no ImageMagick picture %s\n", name);
      AddBlocks(p, !alpha, &blocks);
    }
    AddBlocks(Generated(false), !alpha, &blocks);
    // The alpha ramp goes only into the DXT5 corpus, with its alpha kept.
    if (alpha) AddBlocks(Generated(true), false, &blocks);
    return blocks;
  };
  static const std::vector<Block> opaque = build(false), withAlpha = build(true);
  return dxt5 ? withAlpha : opaque;
}

enum Coder { kOurs, kSquishCluster, kSquishRange, kStb };

// Encodes one block into 2 or 4 words.
inline void EncodeOne(Coder c, bool dxt5, const Block& b, uint32_t out[4]) {
  switch (c) {
    case kOurs: {
      // The encoder is handed a scratch copy, so the shared corpus block stays as it was for the
      // other coders. The copy counts in our measured time.
      uint32_t t[16], n;
      std::memcpy(t, b.argb, sizeof t);
      ImgDxtEncodeBlock(out, &n, t, dxt5 ? IMG_DXT_ALPHA_INTERPOLATED : IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
      break;
    }
    case kSquishCluster:
    case kSquishRange:
      // The two squish coders differ only in the colour fit flag. Both read the RGBA bytes, not
      // the ARGB words.
      squish::Compress(b.rgba, out,
                       (dxt5 ? squish::kDxt5 : squish::kDxt1) |
                           (c == kSquishCluster ? squish::kColourClusterFit : squish::kColourRangeFit));
      break;
    case kStb:
      stb_compress_dxt_block(reinterpret_cast<unsigned char*>(out), b.rgba, dxt5 ? 1 : 0, STB_DXT_NORMAL);
      break;
  }
}

// PSNR over the corpus after decoding by our rules: RGB, and alpha for DXT5.
double Psnr(Coder c, bool dxt5) {
  const std::vector<Block>& blocks = Corpus(dxt5);
  double squared = 0;
  uint64_t samples = 0;
  for (const Block& b : blocks) {
    // DXT1 fills only the first two words; DXT5 fills all four.
    uint32_t words[4], back[16];
    EncodeOne(c, dxt5, b, words);
    ImgDxtDecodeBlock(back, words, dxt5 ? IMG_DXT_ALPHA_INTERPOLATED : IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
    for (int i = 0; i < 16; ++i) {
      // Shifts 0, 8 and 16 take blue, green and red; DXT5 adds 24 for alpha. A block therefore
      // adds 48 samples for DXT1 and 64 for DXT5, all weighted alike.
      for (int sh = 0; sh < (dxt5 ? 32 : 24); sh += 8) {
        const double d = double(back[i] >> sh & 0xFF) - double(b.argb[i] >> sh & 0xFF);
        squared += d * d;
        ++samples;
      }
    }
  }
  const double mse = squared / double(samples);
  // A mean squared error of 65.025 gives 10 * log10(1000) = 30 dB. A lossless result would divide
  // by zero, so 99 stands in for infinity.
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

void ReportQuality(bool dxt5) {
  static bool done[2];
  // Our encoder is in two speed pairs per format, and a benchmark function can be entered more
  // than once, so the flag keeps each format's quality figures to one report.
  if (done[dxt5]) return;
  done[dxt5] = true;
  const std::string base = dxt5 ? "img/dxt/psnr-dxt5/" : "img/dxt/psnr-dxt1/";
  const double ours = Psnr(kOurs, dxt5);
  BenchCompareFigures(base + "squish-range", ours, Psnr(kSquishRange, dxt5), 1.0, true, "dB");
  BenchCompareFigures(base + "stb", ours, Psnr(kStb, dxt5), 0.95, true, "dB");
  BenchCompareFigures(base + "squish-cluster", ours, Psnr(kSquishCluster, dxt5), 0, true, "dB");
}

void Encode(benchmark::State& state, Coder c, bool dxt5) {
  // Building the corpus and measuring quality both happen before the timed loop, so neither counts
  // in the rate.
  const std::vector<Block>& blocks = Corpus(dxt5);
  if (c == kOurs) ReportQuality(dxt5);
  // Each block gets a four-word slot in both formats; DXT1 leaves the second half of its slot
  // unused.
  std::vector<uint32_t> out(blocks.size() * 4);
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i) EncodeOne(c, dxt5, blocks[i], &out[i * 4]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(blocks.size()));
}

// Our coder is the first side of each pair and the library the second. The lambdas bind coder and
// format, leaving a function of the state alone.
XQ_BENCH_PAIR("img/dxt/encode-dxt1/squish-cluster", 4, [](benchmark::State& s) { Encode(s, kOurs, false); },
              [](benchmark::State& s) { Encode(s, kSquishCluster, false); });
XQ_BENCH_PAIR("img/dxt/encode-dxt1/stb", 0.25, [](benchmark::State& s) { Encode(s, kOurs, false); },
              [](benchmark::State& s) { Encode(s, kStb, false); });
XQ_BENCH_PAIR("img/dxt/encode-dxt5/squish-cluster", 4, [](benchmark::State& s) { Encode(s, kOurs, true); },
              [](benchmark::State& s) { Encode(s, kSquishCluster, true); });
XQ_BENCH_PAIR("img/dxt/encode-dxt5/stb", 0.25, [](benchmark::State& s) { Encode(s, kOurs, true); },
              [](benchmark::State& s) { Encode(s, kStb, true); });

// ---------------------------------------------------------------------------
// Decoding whole levels

// Random blocks of a level: the decoders' cost does not depend on the values.
const std::vector<uint32_t>& Level(uint32_t side, bool dxt5) {
  static std::vector<uint32_t> levels[2][2];
  // The slot depends only on whether side exceeds 256, so each slot suits one size: 256 for the
  // first, 2048 for the second. Another size would be handed the cached level of whichever came
  // first.
  std::vector<uint32_t>& v = levels[side > 256][dxt5];
  if (v.empty()) {
    // The fixed seed gives both decoders the same blocks and repeats them from run to run.
    std::mt19937 rng(side + dxt5);
    // A block takes 2 words in DXT1 and 4 in DXT5: side 256 in DXT1 needs 64 * 64 * 2 = 8,192
    // words.
    v.resize(size_t(side / 4) * (side / 4) * (dxt5 ? 4 : 2));
    for (uint32_t& w : v) w = uint32_t(rng());
  }
  return v;
}

void DecodeOurs(benchmark::State& state, uint32_t side, bool dxt5) {
  const std::vector<uint32_t>& src = Level(side, dxt5);
  std::vector<uint32_t> dst(size_t(side) * side);
  // The source pitch is bytes per row of blocks, not of pixels: 256 / 4 * 8 = 512 for DXT1 and
  // 1,024 for DXT5.
  const uint32_t srcPitch = side / 4 * (dxt5 ? 16 : 8);
  for (auto _ : state) {
    (dxt5 ? ImgBltDecodeDxt5 : ImgBltDecodeDxt1)(dst.data(), nullptr, nullptr, side * 4, src.data(), nullptr,
                                                 srcPitch, {side, side});
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void DecodeSquish(benchmark::State& state, uint32_t side, bool dxt5) {
  const std::vector<uint32_t>& src = Level(side, dxt5);
  std::vector<uint8_t> dst(size_t(side) * side * 4);
  // The weak symbol is null when no OpenMP runtime is linked, so it must be tested before the
  // call.
  if (omp_set_num_threads) omp_set_num_threads(1);
  for (auto _ : state) {
    squish::DecompressImage(dst.data(), int(side), int(side), src.data(), dxt5 ? squish::kDxt5 : squish::kDxt1);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void Memcpy(benchmark::State& state, uint32_t side) {
  // Both vectors are written on construction, so first-touch page costs fall outside the timed
  // loop.
  std::vector<uint32_t> src(size_t(side) * side, 0x12345678), dst(size_t(side) * side);
  for (auto _ : state) {
    // This moves as many bytes as the decoder outputs, not the smaller compressed size: 2048 *
    // 2048 * 4 is 16 MiB.
    std::memcpy(dst.data(), src.data(), dst.size() * 4);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

XQ_BENCH_PAIR("img/dxt/decode-dxt1-256/squish", 1.5, [](benchmark::State& s) { DecodeOurs(s, 256, false); },
              [](benchmark::State& s) { DecodeSquish(s, 256, false); });
XQ_BENCH_PAIR("img/dxt/decode-dxt5-256/squish", 1.5, [](benchmark::State& s) { DecodeOurs(s, 256, true); },
              [](benchmark::State& s) { DecodeSquish(s, 256, true); });
XQ_BENCH_PAIR("img/dxt/decode-dxt1-2048/squish", 1.5, [](benchmark::State& s) { DecodeOurs(s, 2048, false); },
              [](benchmark::State& s) { DecodeSquish(s, 2048, false); });
XQ_BENCH_PAIR("img/dxt/decode-dxt5-2048/squish", 1.5, [](benchmark::State& s) { DecodeOurs(s, 2048, true); },
              [](benchmark::State& s) { DecodeSquish(s, 2048, true); });
// The copy reads a full-size source while the decoder reads compressed blocks, so the two sides
// match in bytes written only.
XQ_BENCH_PAIR("img/dxt/decode-dxt1-2048/memcpy", 0.2, [](benchmark::State& s) { DecodeOurs(s, 2048, false); },
              [](benchmark::State& s) { Memcpy(s, 2048); });
XQ_BENCH_PAIR("img/dxt/decode-dxt5-2048/memcpy", 0.2, [](benchmark::State& s) { DecodeOurs(s, 2048, true); },
              [](benchmark::State& s) { Memcpy(s, 2048); });

}  // namespace

// Full mip chains built by ImgMipGenerate against stb_image_resize's box
// filter building the same chain, a memcpy of level 0 for scale, and for DXT1
// a decode, box-filter and encode pipeline of libsquish, stb_image_resize and
// stb_dxt. Rates are level-0 pixels per second.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "support/BenchCompare.h"

#include <squish.h>
#include <stb_dxt.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Times mip chain generation for a 32-bit ARGB picture and for a DXT1 picture, each paired with
// one or more reference workloads. Both sides of a pair start from the same level 0, which comes
// from a function-local static built on first use. Every benchmark fetches that source and
// allocates its buffers before its timed loop, so a pass covers only building levels 1 and down,
// or the copy in the memcpy case.
extern "C" void omp_set_num_threads(int) __attribute__((weak));

namespace {

constexpr uint32_t kSide = 2048;

// A texture-like picture; with `alpha`, half the tiles are opaque and in the
// others alpha differs between neighbours, so most groups take the weighted path.
std::vector<uint32_t> Picture(bool alpha) {
  std::vector<uint32_t> p(size_t(kSide) * kSide);
  uint32_t noise = 0x9E3779B9;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // Unsigned wraparound makes this a generator modulo 2^32 with a fixed start, so each run
      // gets the same picture.
      noise = noise * 1664525u + 1013904223u;
      // Pixel (10, 20) lies in tile (0, 0), an even sum, and gets (30 + 100) & 0xFF = 130; pixel
      // (70, 20) lies in tile (1, 0) and gets 255.
      const uint32_t a = !alpha ? 255 : ((x / 64 + y / 64) & 1) ? 255 : (3 * x + 5 * y) & 0xFF;
      // Blue takes the top byte because the low bits of such a generator repeat after short
      // periods. Red climbs one step every 8 pixels and so crosses 0 to 255 once over 2,048.
      const uint32_t r = (x / 8) & 0xFF, g = (x ^ y) & 0xFF, b = noise >> 24;
      p[size_t(y) * kSide + x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return p;
}

const std::vector<uint32_t>& Source(bool alpha) {
  // The first call builds both pictures, 16 MiB each, whichever one is asked for.
  static const std::vector<uint32_t> opaque = Picture(false), withAlpha = Picture(true);
  return alpha ? withAlpha : opaque;
}

// A unique_ptr<void*> holds a void**, so get() is the table of level pointers and get()[k] is
// level k. Freeing that one pointer is the only release made here.
struct MemDeleter {
  void operator()(void* p) const { MemFree(p); }
};

void OursArgb(benchmark::State& state, bool alpha) {
  std::unique_ptr<void*, MemDeleter> mem(ImgMemAlloc(PIXEL_ARGB8888, {kSide, kSide}, 0, nullptr));
  std::memcpy(mem.get()[0], Source(alpha).data(), size_t(kSide) * kSide * 4);
  const uint32_t levels = ImgCalcLevelCount({kSide, kSide});
  for (auto _ : state) {
    ImgMipGenerate(mem.get(), PIXEL_ARGB8888, {kSide, kSide}, nullptr, 1, levels);
    benchmark::DoNotOptimize(mem.get()[levels - 1]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// Each level from the one above with stb's box filter; the alpha channel is
// weighted like ours.
void StbArgb(benchmark::State& state, bool alpha) {
  std::vector<std::vector<uint32_t>> chain;
  // Halving ends when 1 / 2 gives 0, so sides 2,048 down to 1 make 12 levels, all allocated before
  // timing.
  for (uint32_t s = kSide; s; s /= 2) chain.emplace_back(size_t(s) * s);
  chain[0] = Source(alpha);
  for (auto _ : state) {
    for (size_t k = 1; k < chain.size(); ++k) {
      const int from = int(kSide >> (k - 1)), to = int(kSide >> k);
      // Strides of 0 mean tightly packed rows. On a little-endian machine 0xAARRGGBB lies in
      // memory as B, G, R, A, which is why the alpha channel index is 3.
      stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(chain[k - 1].data()), from, from, 0,
                                 reinterpret_cast<unsigned char*>(chain[k].data()), to, to, 0, 4, 3, 0,
                                 STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
    }
    benchmark::DoNotOptimize(chain.back().data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void MemcpyLevel0(benchmark::State& state) {
  const std::vector<uint32_t>& src = Source(false);
  // Zero-filling the destination also touches its pages, so the first timed copy does not pay for
  // mapping them.
  std::vector<uint32_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

XQ_BENCH_PAIR("img/mip/argb-2048-opaque/stb", 5, [](benchmark::State& s) { OursArgb(s, false); },
              [](benchmark::State& s) { StbArgb(s, false); });
XQ_BENCH_PAIR("img/mip/argb-2048-opaque/memcpy", 0.25, [](benchmark::State& s) { OursArgb(s, false); },
              MemcpyLevel0);
XQ_BENCH_PAIR("img/mip/argb-2048-alpha/stb", 2, [](benchmark::State& s) { OursArgb(s, true); },
              [](benchmark::State& s) { StbArgb(s, true); });

// ---------------------------------------------------------------------------
// DXT1 1,024 x 1,024

constexpr uint32_t kDxtSide = 1024;

// ImageMagick's wizard resized to 1,024 x 1,024, as RGBA bytes; a generated
// picture when the tool is missing.
std::vector<uint8_t> Wizard() {
  std::vector<uint8_t> bytes(size_t(kDxtSide) * kDxtSide * 4);
  // The "!" forces the exact size whatever the aspect ratio, so a full result is 1024 * 1024 * 4 =
  // 4,194,304 bytes.
  FILE* f = popen("convert wizard: -resize 1024x1024! -alpha off -depth 8 rgba:- 2>/dev/null", "r");
  const size_t got = f ? fread(bytes.data(), 1, bytes.size(), f) : 0;
  if (f) pclose(f);
  // popen starts a shell and can succeed even without the tool, so the byte count decides. A short
  // read is discarded whole, since the fallback overwrites every pixel.
  if (got != bytes.size()) {
    fprintf(stderr, "img/mip: no ImageMagick wizard, a generated picture instead\n");
    const std::vector<uint32_t>& p = Source(false);
    for (uint32_t y = 0; y < kDxtSide; ++y) {
      for (uint32_t x = 0; x < kDxtSide; ++x) {
        // Reads the top left quarter of the larger picture, so the source row steps by kSide and
        // the destination row by kDxtSide.
        const uint32_t v = p[size_t(y) * kSide + x];
        uint8_t* b = &bytes[(size_t(y) * kDxtSide + x) * 4];
        b[0] = uint8_t(v >> 16), b[1] = uint8_t(v >> 8), b[2] = uint8_t(v), b[3] = 255;
      }
    }
  }
  return bytes;
}

// Encodes RGBA bytes of w x h as DXT1 with stb_dxt; edge blocks repeat the last row and column.
void StbEncode(const uint8_t* rgba, uint32_t w, uint32_t h, uint8_t* out) {
  for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
    for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx, out += 8) {
      uint8_t block[64];
      for (uint32_t i = 0; i < 16; ++i) {
        // The clamp keeps reads inside levels smaller than a block: with w = 2, columns 0 to 3
        // read x = 0, 1, 1, 1.
        const uint32_t x = std::min(w - 1, 4 * bx + i % 4), y = std::min(h - 1, 4 * by + i / 4);
        std::memcpy(block + 4 * i, rgba + (size_t(y) * w + x) * 4, 4);
      }
      // Alpha argument 0 asks for the 8-byte colour block alone, matching the step of out.
      stb_compress_dxt_block(out, block, 0, STB_DXT_NORMAL);
    }
  }
}

const std::vector<uint8_t>& DxtLevel0() {
  static const std::vector<uint8_t> blocks = [] {
    const std::vector<uint8_t> rgba = Wizard();
    std::vector<uint8_t> out(size_t(kDxtSide / 4) * (kDxtSide / 4) * 8);
    uint32_t* words = reinterpret_cast<uint32_t*>(out.data());
    for (uint32_t by = 0; by < kDxtSide / 4; ++by) {
      for (uint32_t bx = 0; bx < kDxtSide / 4; ++bx, words += 2) {
        uint32_t t[16], n;
        for (uint32_t i = 0; i < 16; ++i) {
          const uint8_t* p = &rgba[((size_t(4 * by + i / 4)) * kDxtSide + 4 * bx + i % 4) * 4];
          // Repacks R, G, B bytes into 0xAARRGGBB with alpha forced to 255. Each encoded block
          // then fills two 32-bit words.
          t[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        ImgDxtEncodeBlock(words, &n, t, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
      }
    }
    return out;
  }();
  return blocks;
}

void OursDxt(benchmark::State& state) {
  std::unique_ptr<void*, MemDeleter> mem(ImgMemAlloc(PIXEL_DXT1, {kDxtSide, kDxtSide}, 0, nullptr));
  std::memcpy(mem.get()[0], DxtLevel0().data(), DxtLevel0().size());
  const uint32_t levels = ImgCalcLevelCount({kDxtSide, kDxtSide});
  for (auto _ : state) {
    ImgMipGenerate(mem.get(), PIXEL_DXT1, {kDxtSide, kDxtSide}, nullptr, 1, levels);
    benchmark::DoNotOptimize(mem.get()[levels - 1]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDxtSide * kDxtSide);
}

void PipelineDxt(benchmark::State& state) {
  // The weak declaration leaves this address null when no OpenMP runtime is linked, hence the test
  // before the call. One thread keeps OpenMP code in the reference libraries from spreading over
  // several cores.
  if (omp_set_num_threads) omp_set_num_threads(1);
  std::vector<std::vector<uint8_t>> chain;
  // Rounding up gives sides 2 and 1 a whole 8-byte block each.
  for (uint32_t s = kDxtSide; s; s /= 2) chain.emplace_back(size_t((s + 3) / 4) * ((s + 3) / 4) * 8);
  chain[0] = DxtLevel0();
  // Sized for the largest step, 1,024 to 512; smaller levels reuse the front of both buffers.
  std::vector<uint8_t> decoded(size_t(kDxtSide) * kDxtSide * 4), reduced(decoded.size() / 4);
  for (auto _ : state) {
    for (size_t k = 1; k < chain.size(); ++k) {
      const int from = int(kDxtSide >> (k - 1)), to = int(kDxtSide >> k);
      // Each step decodes the level that the previous step encoded, so the levels must be built in
      // order.
      squish::DecompressImage(decoded.data(), from, from, chain[k - 1].data(), squish::kDxt1);
      stbir_resize_uint8_generic(decoded.data(), from, from, 0, reduced.data(), to, to, 0, 4, 3, 0,
                                 STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
      StbEncode(reduced.data(), uint32_t(to), uint32_t(to), chain[k].data());
    }
    benchmark::DoNotOptimize(chain.back().data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDxtSide * kDxtSide);
}

XQ_BENCH_PAIR("img/mip/dxt1-1024/pipeline", 0.5, OursDxt, PipelineDxt);

}  // namespace

// ImgScale against stb_image_resize (Catmull-Rom, wrapping edges, linear
// colour, four channels with alpha) on the same pixels: a general reduction
// and an exact halving. Rates are output pixels per second.
#include "Engine/Image/ImgApi.h"
#include "support/BenchCompare.h"

#include <stb_image_resize.h>

#include <cmath>
#include <vector>

namespace {

// A texture-like picture: smooth colour, fine detail and a varying alpha.
const std::vector<uint32_t>& Source() {
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> p(1024 * 1024);
    uint32_t noise = 0x9E3779B9;
    for (uint32_t y = 0; y < 1024; ++y) {
      for (uint32_t x = 0; x < 1024; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const uint32_t r = uint32_t(127.5 + 127.5 * std::sin(x * 0.02 + y * 0.005));
        const uint32_t g = (x ^ y) & 0xFF;
        const uint32_t b = (noise >> 24);
        const uint32_t a = ((x / 64 + y / 64) & 1) ? 255 : uint32_t(y / 4);
        p[y * 1024 + x] = a << 24 | r << 16 | g << 8 | b;
      }
    }
    return p;
  }();
  return pixels;
}

void Ours(benchmark::State& state, uint32_t side, float p) {
  const std::vector<uint32_t>& src = Source();
  std::vector<uint32_t> dst(size_t(side) * side);
  for (auto _ : state) {
    ImgScale(dst.data(), {side, side}, src.data(), {1024, 1024}, p);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void Stb(benchmark::State& state, uint32_t side) {
  const std::vector<uint32_t>& src = Source();
  std::vector<uint32_t> dst(size_t(side) * side);
  for (auto _ : state) {
    stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(src.data()), 1024, 1024, 0,
                               reinterpret_cast<unsigned char*>(dst.data()), int(side), int(side), 0, 4, 3, 0,
                               STBIR_EDGE_WRAP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

// The general path with Catmull-Rom's parameter; the halving path with the
// renderer's p = 1 (the cost does not depend on p).
XQ_BENCH_PAIR("img/scale/general-1024-640", 1.5, [](benchmark::State& s) { Ours(s, 640, 0.5f); },
              [](benchmark::State& s) { Stb(s, 640); });
XQ_BENCH_PAIR("img/scale/halving-1024-512", 2.0, [](benchmark::State& s) { Ours(s, 512, 1.0f); },
              [](benchmark::State& s) { Stb(s, 512); });

}  // namespace

// The same-format ARGB 8888 blend of a 2,048 x 2,048 source with random
// alphas onto an opaque destination, against pixman's OVER operator on the
// same pixels. Speed only: pixman works on premultiplied colour and rounds
// otherwise. Rates are pixels per second.
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgInternal.h"
#include "support/BenchCompare.h"

#include <pixman.h>

#include <vector>

namespace {

constexpr uint32_t kSide = 2048;

struct Pixels {
  std::vector<uint32_t> source, dest;
};

Pixels Make() {
  Pixels p{std::vector<uint32_t>(size_t(kSide) * kSide), std::vector<uint32_t>(size_t(kSide) * kSide)};
  uint32_t noise = 0x9E3779B9;
  for (size_t i = 0; i < p.source.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    p.source[i] = noise;
    p.dest[i] = 0xFF000000u | (noise >> 8) * 0x10101u;
  }
  return p;
}

void Ours(benchmark::State& state) {
  Pixels p = Make();
  for (auto _ : state) {
    ImgBltBlendArgb8888(p.dest.data(), nullptr, nullptr, kSide * 4, p.source.data(), nullptr, kSide * 4,
                        {kSide, kSide});
    benchmark::DoNotOptimize(p.dest.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void Pixman(benchmark::State& state) {
  Pixels p = Make();
  // pixman reads premultiplied colour: make the source so, as it would hold it.
  for (uint32_t& s : p.source) {
    const uint32_t a = s >> 24;
    uint32_t out = s & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) out |= ((s >> sh & 0xFF) * a / 255) << sh;
    s = out;
  }
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, p.source.data(), kSide * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, p.dest.data(), kSide * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
    benchmark::DoNotOptimize(p.dest.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

XQ_BENCH_PAIR("img/blend/argb8888-2048", 0.4, Ours, Pixman);

}  // namespace

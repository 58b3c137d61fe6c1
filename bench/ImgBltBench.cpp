// Whole-level ImgBlt conversions of a 2,048 x 2,048 level against a memcpy of
// the larger of the two levels, run side by side. Rates are pixels per second.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "support/BenchCompare.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kSide = 2048;

struct MemDeleter {
  void operator()(void* p) const { MemFree(p); }
};
using Mem = std::unique_ptr<void*, MemDeleter>;

struct Images {
  Mem dest, source;
  uint32_t* palette = nullptr;
  size_t bytes;  // of the larger level
};

Images Make(PixelFormat dest, PixelFormat source) {
  Images im;
  uint32_t* destPalette = nullptr;
  im.source.reset(ImgMemAlloc(source, {kSide, kSide}, 1, source == PIXEL_P8 ? &im.palette : nullptr));
  im.dest.reset(ImgMemAlloc(dest, {kSide, kSide}, 1, dest == PIXEL_P8 ? &destPalette : nullptr));
  const size_t sourceBytes = ImgCalcFormatLevelBytes(source, {kSide, kSide}, 0);
  const size_t destBytes = ImgCalcFormatLevelBytes(dest, {kSide, kSide}, 0);
  uint8_t* s = static_cast<uint8_t*>(im.source.get()[0]);
  uint32_t noise = 0x9E3779B9;
  for (size_t i = 0; i < sourceBytes; ++i) {
    noise = noise * 1664525u + 1013904223u;
    s[i] = uint8_t(noise >> 24);
  }
  if (im.palette)
    for (uint32_t i = 0; i < 256; ++i) im.palette[i] = 0xFF000000u | i * 0x030507u;
  im.bytes = sourceBytes > destBytes ? sourceBytes : destBytes;
  return im;
}

void Ours(benchmark::State& state, PixelFormat dest, PixelFormat source) {
  Images im = Make(dest, source);
  for (auto _ : state) {
    ImgBlt(im.dest.get(), nullptr, dest, nullptr, im.source.get(), im.palette, source, nullptr, {kSide, kSide}, 1, 0,
           nullptr);
    benchmark::DoNotOptimize(im.dest.get()[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void Copy(benchmark::State& state, PixelFormat dest, PixelFormat source) {
  Images im = Make(dest, source);
  Mem a(ImgMemAlloc(PIXEL_ARGB8888, {kSide, kSide}, 1, nullptr));
  Mem b(ImgMemAlloc(PIXEL_ARGB8888, {kSide, kSide}, 1, nullptr));
  std::memset(a.get()[0], 1, im.bytes);
  for (auto _ : state) {
    std::memcpy(b.get()[0], a.get()[0], im.bytes);
    benchmark::DoNotOptimize(b.get()[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

#define IMG_BLT_ROW(name, target, dest, source, ...)                                      \
  XQ_BENCH_PAIR("img/blt/" name, target, [](benchmark::State& s) { Ours(s, dest, source); }, \
                [](benchmark::State& s) { Copy(s, dest, source); } __VA_OPT__(, ) __VA_ARGS__)

// One format to itself is one copy of the level, the same work as the
// reference: the two sides differ only by the machine's noise, so they run
// in turn three times and each counts at its best.
IMG_BLT_ROW("8888-8888", 0.9, PIXEL_ARGB8888, PIXEL_ARGB8888, 3);
IMG_BLT_ROW("565-8888", 0.4, PIXEL_ARGB8888, PIXEL_RGB565);
IMG_BLT_ROW("8888-565", 0.4, PIXEL_RGB565, PIXEL_ARGB8888);
IMG_BLT_ROW("8888-4444", 0.4, PIXEL_ARGB4444, PIXEL_ARGB8888);
IMG_BLT_ROW("8888-1555", 0.4, PIXEL_ARGB1555, PIXEL_ARGB8888);
IMG_BLT_ROW("l8-565", 0.4, PIXEL_RGB565, PIXEL_L8);
IMG_BLT_ROW("p8-888", 0.2, PIXEL_RGB888, PIXEL_P8);

}  // namespace

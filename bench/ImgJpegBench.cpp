// The JPEG writer against libjpeg-turbo's own encoder on the same 1,920 x
// 1,080 XRGB rows (ImageMagick's wizard resized to a screenshot's size):
// quality 95, default settings, the rows read in place as BGRX, the file into
// memory. The writer and its host layer should add no copy or conversion of
// their own. Rates are pixels per second.
#include "Engine/Image/ImgApi.h"
#include "support/BenchCompare.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// The picture as XRGB 8888; a gradient when ImageMagick is missing.
const std::vector<uint32_t>& Picture() {
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> p(size_t(kWidth) * kHeight);
    std::vector<uint8_t> rgb(p.size() * 3);
    FILE* f = popen("convert wizard: -resize 1920x1080! -depth 8 rgb:- 2>/dev/null", "r");
    const size_t got = f ? fread(rgb.data(), 1, rgb.size(), f) : 0;
    if (f) pclose(f);
    for (size_t i = 0; i < p.size(); ++i) {
      if (got == rgb.size()) {
        p[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
      } else {
        p[i] = uint32_t(i % kWidth * 255 / kWidth) << 16 | uint32_t(i / kWidth * 255 / kHeight) << 8 | 0x40;
      }
    }
    return p;
  }();
  return pixels;
}

void Ours(benchmark::State& state) {
  const void* mem[1] = {Picture().data()};
  for (auto _ : state) {
    Array<uint8_t> out(65536);  // as the file saver: an empty array each time
    if (!ImgJpeg(mem, nullptr, PIXEL_XRGB8888, {kWidth, kHeight}, 1, &out)) state.SkipWithError("ImgJpeg failed");
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void LibJpeg(benchmark::State& state) {
  const auto* pixels = reinterpret_cast<const uint8_t*>(Picture().data());
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  for (auto _ : state) {
    unsigned char* buffer = nullptr;
    unsigned long bytes = 0;
    jpeg_mem_dest(&cinfo, &buffer, &bytes);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
      uint32_t n = 0;
      for (; n < 16 && cinfo.next_scanline + n < kHeight; ++n) {
        rows[n] = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline + n) * kWidth * 4);
      }
      jpeg_write_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_compress(&cinfo);
    benchmark::DoNotOptimize(buffer);
    free(buffer);
  }
  jpeg_destroy_compress(&cinfo);
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

}  // namespace

// Both sides run the same encoder, so the pair ties by construction and its
// noise straddles 1.0; 0.95 still catches a copy or conversion of our own.
XQ_BENCH_PAIR("img/jpeg/1080p/libjpeg", 0.95, Ours, LibJpeg, 3);

// Crc32 against zlib's crc32 on the same buffers, 1 KiB to 64 MiB.
#include "Base/rtl/CrcApi.h"
#include "support/BenchCompare.h"

#include <zlib.h>

#include <vector>

namespace {

// Fills one 64 MiB buffer on first use with the top byte of each step of a fixed-seed linear
// congruential generator; the pairs read prefixes of it, so both sides of a pair checksum
// identical bytes. Run passes each result in as the next call's starting value, which makes every
// call depend on the one before.
const std::vector<uint8_t>& Input() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> v(64u << 20);
    uint32_t x = 0x12345678;
    for (auto& b : v) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    return v;
  }();
  return data;
}

template <typename Fn>
void Run(benchmark::State& state, size_t size, Fn crc) {
  const uint8_t* p = Input().data();
  uint32_t c = 0;
  for (auto _ : state) {
    c = crc(c, p, size);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The size must not exceed the 64 MiB that Input holds; the largest pair reads exactly to its end.
#define XQ_CRC_PAIR(label, size)                                                            \
  XQ_BENCH_PAIR("crc32/" label, 1.0,                                                        \
      [](benchmark::State& s) { Run(s, size, [](uint32_t c, const uint8_t* p, size_t n) {   \
                                  return Crc32(c, p, n); }); },                             \
      [](benchmark::State& s) { Run(s, size, [](uint32_t c, const uint8_t* p, size_t n) {   \
                                  return uint32_t(crc32(c, p, uInt(n))); }); })

XQ_CRC_PAIR("1KiB", 1u << 10);
XQ_CRC_PAIR("64KiB", 64u << 10);
XQ_CRC_PAIR("1MiB", 1u << 20);
XQ_CRC_PAIR("64MiB", 64u << 20);

}  // namespace

// The heap wrappers against plain malloc/free on the same mix of sizes.
#include "Base/rtl/MemApi.h"
#include "support/BenchCompare.h"

#include <cstdlib>

namespace {

constexpr size_t kSizes[] = {16, 24, 64, 100, 256, 1000, 4096, 48};

// Keeps up to 64 blocks live in a ring, so a block is released 64 rounds after its allocation; at
// i = 70, slot 6 is emptied and then refilled with 4096 bytes.
template <typename Alloc, typename Free>
void Cycle(benchmark::State& state, Alloc alloc, Free release) {
  void* live[64] = {};
  size_t i = 0;
  for (auto _ : state) {
    // During the first 64 rounds the slots are still null, so both release functions are handed
    // null pointers.
    size_t slot = i & 63;
    release(live[slot]);
    live[slot] = alloc(kSizes[i & 7]);
    benchmark::DoNotOptimize(live[slot]);
    ++i;
  }
  for (void* p : live) release(p);
}

XQ_BENCH_PAIR("mem/alloc-free-mix", 0.9,
    [](benchmark::State& s) { Cycle(s, [](size_t n) { return MemAlloc(n, 0, "bench", 1); }, MemFree); },
    [](benchmark::State& s) { Cycle(s, [](size_t n) { return malloc(n); }, free); });

}  // namespace

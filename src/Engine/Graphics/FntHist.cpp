// Coverage histograms over a range's glyph records, read run by run.
#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/FntInternal.h"

// Sums run lengths into one pixel count per coverage value, then answers peak and percentile
// queries from those counts. Each build replaces the program-wide counters, so queries describe
// the latest one.
#define FNT_ASSERT(expr) EDASSERTMSG(expr, "FntHist")

namespace {
uint32_t g_counts[256];
}

void FntHistBuild(const uint8_t* data, const uint8_t* end) {
  for (uint32_t& c : g_counts) c = 0;
  const uint8_t* at = data;
  while (at < end) {
    FntRle r;
    FntRleOpen(&r, at);
    uint8_t value;
    uint32_t length;
    while (FntRleReadRun(&r, &value, &length)) g_counts[value] += length;
    // A half-read last byte counts as used, so the next record starts on a whole byte.
    at = FntRleCurrent(&r);
    FNT_ASSERT(at <= end);
  }
}

uint32_t FntHistPeak(uint32_t lo, uint32_t hi) {
  FNT_ASSERT(lo <= hi && hi < 256);
  uint32_t best = lo;
  for (uint32_t v = lo + 1; v <= hi; ++v) {
    // A tie keeps the lower value.
    if (g_counts[v] > g_counts[best]) best = v;
  }
  return best;
}

uint32_t FntHistPercentile(uint32_t lo, uint32_t hi, uint32_t percent) {
  FNT_ASSERT(lo <= hi && hi < 256);
  uint32_t total = 0;
  for (uint32_t v = lo; v <= hi; ++v) total += g_counts[v];
  if (total == 0) return lo;
  // Below the bound the product stays inside 32 bits.
  uint32_t target = total < 42949672u ? total * percent / 100 : (total / 100) * percent;
  for (uint32_t v = lo; v <= hi; ++v) {
    // Counts 3, 5, 2 at 50 percent: target 5 drops to 2, then 5 > 2 picks the second value.
    if (g_counts[v] > target) return v;
    target -= g_counts[v];
  }
  return hi;
}

uint32_t FntHistCount(uint32_t value) { return g_counts[value & 255]; }

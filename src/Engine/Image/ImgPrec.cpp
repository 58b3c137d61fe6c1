// The channel-precision tables, built at compile time from their definition
// (widening by bit replication, narrowing to the nearest widened value), and
// the start-up check that compares them with the closed forms the converters
// were written against.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"

namespace {

struct Pair {
  uint32_t from;
  uint32_t to;
};
constexpr Pair kPairs[12] = {{4, 5}, {4, 6}, {4, 8}, {5, 4}, {5, 6}, {5, 8},
                             {6, 4}, {6, 5}, {6, 8}, {8, 4}, {8, 5}, {8, 6}};

// The n-bit pattern repeated from the top until m bits are filled.
constexpr uint32_t Widen(uint32_t v, uint32_t n, uint32_t m) {
  int shift = int(m) - int(n);
  uint32_t r = v << shift;
  while (shift > 0) {
    shift -= int(n);
    r |= shift >= 0 ? v << shift : v >> -shift;
  }
  return r;
}

// The m-bit value whose widening lies nearest to v (v + 1/2 in the lower half
// of the range), the larger one on a tie. Distances in half units.
constexpr uint32_t Narrow(uint32_t v, uint32_t n, uint32_t m) {
  const uint32_t x2 = v < (1u << (n - 1)) ? 2 * v + 1 : 2 * v;
  uint32_t best = 0;
  uint32_t bestDist = ~0u;
  for (uint32_t k = 0; k < (1u << m); ++k) {
    const uint32_t e2 = 2 * Widen(k, m, n);
    const uint32_t d = e2 > x2 ? e2 - x2 : x2 - e2;
    if (d <= bestDist) {
      bestDist = d;
      best = k;
    }
  }
  return best;
}

constexpr ImgPrecisionTables BuildTables() {
  ImgPrecisionTables t{};
  size_t at = 0;
  for (const Pair& p : kPairs) {
    for (uint32_t v = 0; v < (1u << p.from); ++v) {
      t[at++] = p.from < p.to ? Widen(v, p.from, p.to) : Narrow(v, p.from, p.to);
    }
  }
  return t;
}

// The closed forms, entry by entry.
uint32_t ClosedForm(uint32_t from, uint32_t to, uint32_t v) {
  switch (from * 10 + to) {
    case 45: return v * 2 + v / 8;
    case 46: return v * 4 + v / 4;
    case 48: return v * 17;
    case 54: return (v - v / 16 + 1) / 2;
    case 56: return v * 2 + v / 16;
    case 58: return v * 8 + v / 4;
    case 64: return (v - v / 16 + 2) / 4;
    case 65: return (v - v / 32 + 1) / 2;
    case 68: return v * 4 + v / 16;
    case 84: return (v - v / 16 + 8) / 16;
    case 85: return (v - v / 32 + 4) / 8;
    case 86: return (v - v / 64 + 2) / 4;
  }
  return ~0u;
}

}  // namespace

constinit const ImgPrecisionTables g_imgChannelPrecision = BuildTables();
bool g_imgPrecChecked = false;

int ImgPrecisionOffset(uint32_t fromBits, uint32_t toBits) {
  int at = 0;
  for (const Pair& p : kPairs) {
    if (p.from == fromBits && p.to == toBits) return at;
    at += 1 << p.from;
  }
  return -1;
}

const uint32_t* ImgChannelPrecision(uint32_t fromBits, uint32_t toBits) {
  const int at = ImgPrecisionOffset(fromBits, toBits);
  EDASSERTMSG(at >= 0, "ImgPrec: no table for these channel widths");
  return g_imgChannelPrecision.data() + at;
}

void ImgPrecSelfCheck(const ImgPrecisionTables& precision) {
  size_t at = 0;
  for (const Pair& p : kPairs) {
    for (uint32_t v = 0; v < (1u << p.from); ++v) {
      EDASSERTMSG(precision[at++] == ClosedForm(p.from, p.to, v),
                  "ImgPrec: channel precision table differs from its formula");
    }
  }
}

namespace {
struct PrecStartupCheck {
  PrecStartupCheck() {
    ImgPrecSelfCheck(g_imgChannelPrecision);
    g_imgPrecChecked = true;
  }
} s_precStartupCheck;
}  // namespace

// The chat-text check and its territory table.
#include "Net/Check/GmChatTextApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CharApi.h"

#include <atomic>

namespace {

struct TerritoryMasks {
  uint32_t ranges;
  uint32_t cjk;
};

// Range 11 (the ideographs) is decided by the CJK mask whatever its range bit says.
constexpr TerritoryMasks kTerritories[] = {
    {0x1E, 0},                  // 0: Latin
    {0x17C76, 0x03},            // 1: Korean
    {0x1E, 0},                  // 2: Latin
    {0x16A76, 0x10},            // 3: traditional Chinese
    {0x1E9FE, 0x0C},            // 4: Japanese
    {0x16856, 0xC0},            // 5: simplified Chinese
    {0x16856, 0xC0},            // 6: simplified Chinese
    {0xFFFFFFFF, 0xFFFFFFFF},   // 7: everything
};
constexpr TerritoryMasks kEverything = {0xFFFFFFFF, 0xFFFFFFFF};

constexpr int kIdeographRange = 11;

// The last character asked and its range, in one word so that threads
// sharing it never see one without the other.
std::atomic<uint32_t> g_lastRange{0};  // character 0 is in range 0

int CachedRange(wchar c) {
  const uint32_t cached = g_lastRange.load(std::memory_order_relaxed);
  if ((cached >> 16) == c) return (int)(int16_t)(cached & 0xFFFF);
  const int range = CharRangeIndex(c);
  g_lastRange.store((uint32_t)c << 16 | (uint16_t)range, std::memory_order_relaxed);
  return range;
}

}  // namespace

int ChatTextCharAllowed(wchar c, uint32_t rangeMask, uint32_t cjkMask, uint32_t* bit) {
  EDASSERT(bit);
  const int range = CachedRange(c);
  bool allowed;
  if (range <= 0) {
    *bit = CHAT_REFUSED_UNKNOWN;
    return 0;
  }
  if (range == kIdeographRange) {
    allowed = (cjkMask & CharCjkInfo(c)) != 0;
  } else {
    allowed = (rangeMask >> range) & 1;
  }
  *bit = allowed ? 0 : CHAT_REFUSED_SCRIPT;
  return allowed ? 1 : 0;
}

int ChatTextCheck(wchar* out, const wchar* in, uint32_t capacity, uint32_t territory, int noRestriction,
                  uint32_t* bits) {
  EDASSERT(out && in && bits && capacity);
  const TerritoryMasks& masks =
      noRestriction ? kEverything : kTerritories[territory < CountOf(kTerritories) ? territory : 0];
  uint32_t refused = 0;
  for (uint32_t i = 0;; ++i) {
    const wchar c = in[i];
    // The character the cut replaces is not judged: the bits describe the output.
    if (c && i == capacity - 1) {
      out[i] = 0;
      refused |= CHAT_REFUSED_CUT;
      break;
    }
    out[i] = c;
    if (!c) break;
    uint32_t bit;
    if (!ChatTextCharAllowed(c, masks.ranges, masks.cjk, &bit)) out[i] = '#';
    refused |= bit;
  }
  *bits = refused;
  return refused ? CHAT_TEXT_REFUSED : 0;
}

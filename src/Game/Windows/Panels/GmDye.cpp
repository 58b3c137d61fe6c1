// The dye window's rules.
#include "Game/Windows/Panels/GmDyeApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RgbApi.h"
#include "Client/Const/ConstApi.h"

namespace {

// Packs the dye words of the slots into one mix word, then judges that mix or works out its
// preview colour. GmDyeWarning builds the mix itself from its state, while GmDyeMixColour takes a
// finished one. Every word is read through GmDyeEachColour, and nothing is kept between calls.
constexpr uint32_t kGmDyeMixMask = 0xFFFF, kGmDyeNibble = 0xF, kGmDyeOneColourBelow = 16;
constexpr uint8_t kGmDyeEmptyGrey = 128;

// The colour ids of a word from the low nibble up (a zero nibble ends it).
template <typename F>
void GmDyeEachColour(uint32_t word, F&& f) {
  for (; word & kGmDyeNibble; word >>= 4) f(word & kGmDyeNibble);
}

}  // namespace

uint32_t GmDyeMixWord(const uint32_t (&slots)[GM_DYE_SLOTS]) {
  uint32_t mix = 0;
  // The first colour read ends up highest: slots {0x21, 3, 0, 0} yield 1, 2, 3 and give 0x123.
  // Past four colours the mask keeps the last four.
  for (uint32_t word : slots) GmDyeEachColour(word, [&mix](uint32_t c) { mix = mix * 16 + c; });
  return mix & kGmDyeMixMask;
}

uint32_t GmDyeHistogram(uint32_t mix) {
  uint32_t histogram = 0;
  GmDyeEachColour(mix & kGmDyeMixMask, [&histogram](uint32_t c) { histogram += 1u << (2 * c); });
  return histogram;
}

uint32_t GmDyeWarning(const GmDyeState& state) {
  if (!state.target) return GM_DYE_NO_TARGET;
  const uint32_t mix = GmDyeMixWord(state.slots);
  if (!mix) return GM_DYE_EMPTY_MIX;
  bool one = false, several = false;
  for (uint32_t word : state.slots) {
    if (!word) continue;
    (word < kGmDyeOneColourBelow ? one : several) = true;
  }
  if (one && several) return GM_DYE_MIXED_KINDS;
  uint32_t count = 0, first = 0;
  bool same = true;
  GmDyeEachColour(mix, [&](uint32_t c) {
    if (!count++) first = c;
    same = same && c == first;
  });
  // A lone 0x5 passes, but 0x55 is refused.
  if (count > 1 && same) return GM_DYE_ONE_COLOUR_ONLY;
  // The check above rules out four equal colours in mix, so its two-bit counts can't carry into a
  // neighbour.
  if ((state.targetFlags & GM_DYE_FLAG_DYED) && GmDyeHistogram(state.targetDyeWord) == GmDyeHistogram(mix))
    return GM_DYE_SAME_AS_TARGET;
  return GM_DYE_OK;
}

void GmDyeMixColour(uint32_t mix, uint8_t rgb[3]) {
  uint8_t colours[GM_DYE_SLOTS][3] = {};
  uint32_t n = 0;
  GmDyeEachColour(mix & kGmDyeMixMask, [&](uint32_t c) {
    // Holds because the 16-bit mask leaves at most four nibbles.
    EDASSERTMSG(n < GM_DYE_SLOTS, "GmDye: more than four colours in a mix");
    ConstDyeColorToRgb(ConstGetDyeColor(c, 0), colours[n++]);
  });
  if (!n) {
    rgb[0] = rgb[1] = rgb[2] = kGmDyeEmptyGrey;
    return;
  }
  RgbAverage(n, colours, rgb);
}

#pragma once
// The dye window's rules: the mix word the four dye slots make, the warning
// that keeps Apply disabled, and the colour the preview shows for a mix.
// The window and its slot and preview classes build on these.
#include <cstdint>

// Dye slots and the colour ids a dye word holds (4 bits each, 1-13, read
// from the low nibble up; a one-colour dye's word is below 16).
constexpr uint32_t GM_DYE_SLOTS = 4;
// Warnings (text ids); GM_DYE_OK when the dye can be applied.
enum : uint32_t {
  GM_DYE_OK = 1,
  GM_DYE_NO_TARGET = 56451,
  GM_DYE_EMPTY_MIX = 56450,
  GM_DYE_MIXED_KINDS = 56400,
  GM_DYE_ONE_COLOUR_ONLY = 56453,
  GM_DYE_SAME_AS_TARGET = 56452,
};
// Item flag: the target's dye word lists its colours (it is dyed).
constexpr uint32_t GM_DYE_FLAG_DYED = 0x20000000;

// The mix word of the slots' dye words (0: empty slot), each slot's colours
// shifted in from the low end in slot order; the low 16 bits are kept.
uint32_t GmDyeMixWord(const uint32_t (&slots)[GM_DYE_SLOTS]);
// Two bits per colour id n (bits 2n and 2n + 1) counting its uses in a mix
// word: equal for two mixes of the same colours in any order.
uint32_t GmDyeHistogram(uint32_t mix);

// The target (0: none) with its item flags and 16-bit dye word, and the
// slots' dye words: the first warning that applies, or GM_DYE_OK.
struct GmDyeState {
  uint32_t target;
  uint32_t targetFlags;
  uint32_t targetDyeWord;
  uint32_t slots[GM_DYE_SLOTS];
};
uint32_t GmDyeWarning(const GmDyeState& state);

// The preview's colour of a mix word: each colour id's table colour (level
// 0) converted to RGB and averaged; grey 128 for an empty mix.
void GmDyeMixColour(uint32_t mix, uint8_t rgb[3]);

#pragma once
// The dye window's rules: the mix word the four dye slots make, the warning
// that keeps Apply disabled, and the colour the preview shows for a mix.
// The window and its slot and preview classes build on these.
#include "Engine/Frame/FrApi.h"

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

// ---- The window, its dye slots and its preview ------------------------------------------
// The window (the windows seam's DyeProc). Creation datum, when given: a
// pointer to the pair {dye for the third child, target}.
uint32_t GmDyeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A dye slot and the preview, the window's children.
uint32_t GmDyeSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmDyePreviewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

enum : int32_t {
  GM_DYE_CHILD_APPLY = 0,
  GM_DYE_CHILD_CANCEL = 1,
  GM_DYE_CHILD_SLOT_FIRST = 2,  // to 5
  GM_DYE_CHILD_PREVIEW = 6,
  GM_DYE_CHILD_WARNING = 8,
};
enum : uint32_t {
  // A slot's or the preview's item changed (p1 the item, 0 for none).
  GM_DYE_NOTIFY_SLOT = 6,
  GM_DYE_NOTIFY_TARGET = 8,
  // Control messages: a slot's clear (with notification); the preview's mix
  // word (p1); the slot's or the preview's item (answer).
  GM_DYE_MSG_CLEAR = 77,
  GM_DYE_MSG_MIX = 84,
  GM_DYE_MSG_GET_ITEM = 85,
  // A slot's own message that shows an item without notifying (p1).
  GM_DYE_MSG_SHOW = 86,
};
// Drags: an item out of a bag (5), a dye out of another dye slot (2).
constexpr uint32_t GM_DYE_DRAG_ITEM = 5, GM_DYE_DRAG_SLOT = 2;
// A drag over that is accepted answers this.
constexpr int32_t GM_DYE_ACCEPT = 3;
// The slot's icon state: the tip kept as the slot sets it; the drop highlight.
constexpr uint32_t GM_DYE_SLOT_STATE = 0x400, GM_DYE_SLOT_LIT = 0x800;
// The cursor frame of a dye dragged out, and its hotspot.
constexpr float GM_DYE_CURSOR_WIDTH = 52, GM_DYE_CURSOR_HEIGHT = 64, GM_DYE_HOT_X = 26, GM_DYE_HOT_Y = 32;
constexpr uint32_t GM_DYE_SOUND_APPLY = 91632;
constexpr uint32_t GM_DYE_TEXT_TITLE = 56399, GM_DYE_TEXT_APPLY = 56283, GM_DYE_TEXT_CANCEL = 24,
                   GM_DYE_TEXT_SEPARATOR = 9;
constexpr uint32_t GM_DYE_MAX_WIDTH = 400, GM_DYE_MAX_HEIGHT = 600;
// The warning's colour (0xAARRGGBB).
constexpr uint32_t GM_DYE_WARNING_COLOUR = 0xFFFC423B;
// The preview's view and mode value by the target's slot kind 0-8.
uint32_t GmDyeViewOfSlotKind(uint32_t slotKind);

#pragma once
// The character doll: a frame that shows one character in 3-D (the agent
// dialogue's speaker, the unlock blurb's hero, the stylist's and the
// mercenary roster's previews and swatches). Callers push GmDollProc on a
// frame of their own or create the frame with it, then steer it with the
// control messages below. Until the doll is drawn, GmDollProc passes every
// message on (and tells a test's listener about the control messages).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages. Records go by pointer in parameter 1 unless said.
enum : uint32_t {
  GM_DOLL_MSG_ENTRY = 71,    // p1: the appearance word
  GM_DOLL_MSG_RANGE = 72,    // uint32_t[2] {backdrop colour 0xAARRGGBB, immediate flag}
  GM_DOLL_MSG_MODEL = 74,    // p1: a composite to show instead of the doll's own (null: its own)
  GM_DOLL_MSG_SLOT_ITEM = 76,  // uint32_t[3] {item id (0: none), slot 0-8, dye}
  GM_DOLL_MSG_VIEW = 77,     // uint32_t[3] {rotation enabled, cursor flag, focus mode}
  GM_DOLL_MSG_OPACITY = 78,  // p1: the float's bits, 0 to 1
  GM_DOLL_MSG_LOOK = 82,     // uint32_t[2] {focus, snap flag}
  GM_DOLL_MSG_SLOT = 83,     // uint32_t[3] {item kind, word a, word b}
  GM_DOLL_MSG_HIGHLIGHT = 87,  // p1: 1 highlighted (not the doll's own: it passes on)
};
// The backdrop colour word of opaque red, green, blue.
constexpr uint32_t GmDollColour(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }
// A float as message 78's parameter.
uintptr_t GmDollOpacityBits(float opacity);

// Test seam: `listener` hears every control message (70 and above) a doll
// frame gets, before the doll handles it; null: none.
using GmDollListener = void (*)(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void GmDollTestSetListener(GmDollListener listener);

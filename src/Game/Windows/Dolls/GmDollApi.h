#pragma once
// The character doll: a frame that shows one character in 3-D (the agent
// dialogue's speaker, the unlock blurb's hero, the stylist's and the
// mercenary roster's previews and swatches), dressed in up to nine slots,
// lit by two lights that turn with its orbiting camera, optionally over an
// animated backdrop. Callers push GmDollProc on a frame of their own or
// create the frame with it, then steer it with the control messages below;
// it tells its parent of mouse buttons (notification 6) and hovering (7).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages. Records go by pointer in parameter 1 unless said.
enum : uint32_t {
  GM_DOLL_MSG_FREEZE = 70,     // p1: the float's bits, seconds the animation holds still
  GM_DOLL_MSG_ENTRY = 71,      // p1: the appearance word
  GM_DOLL_MSG_RANGE = 72,      // uint32_t[2] {backdrop colour 0xAARRGGBB, immediate flag}; style 0x1000 only
  GM_DOLL_MSG_PART_MASK = 73,  // p1: the mask of composite parts hidden
  GM_DOLL_MSG_MODEL = 74,      // p1: a pointer to a composite handle to show instead of the doll's own (null: its own)
  GM_DOLL_MSG_CREATURE = 75,   // as 74, for a creature's composite
  GM_DOLL_MSG_SLOT_ITEM = 76,  // uint32_t[3] {item id (0: none), slot 0-8, dye}
  GM_DOLL_MSG_VIEW = 77,       // uint32_t[3] {rotation enabled, cursor flag, focus mode (14: free)}
  GM_DOLL_MSG_OPACITY = 78,    // p1: the float's bits, 0 to 1
  GM_DOLL_MSG_EMBLEM_DESIGN = 79,  // uint32_t[7] or null: the emblem's design (a cape description)
  GM_DOLL_MSG_EMBLEM_VALUE = 80,   // p1: the emblem's team colour
  GM_DOLL_MSG_VISIBILITY = 81,     // uint32_t[2] {mask, values} of the GM_DOLL_HIDE_* flags
  GM_DOLL_MSG_LOOK = 82,       // uint32_t[2] {focus 0-13, snap flag}
  GM_DOLL_MSG_SLOT = 83,       // uint32_t[3] {item kind, word a, word b}
  GM_DOLL_MSG_HIGHLIGHT = 87,  // p1: 1 highlighted (not the doll's own: it passes on)
};

// Style bits of a doll frame.
enum : uint32_t {
  GM_DOLL_STYLE_BACKDROP = 0x1000,
  GM_DOLL_STYLE_COMPOSITE_FLAG = 0x2000,  // the flag the own composite is created with
  GM_DOLL_STYLE_SCALED = 0x4000,          // the figure scaled to 72 units
  GM_DOLL_STYLE_BACKDROP_PASS = 0x8000,   // the backdrop shaded and drawn in a pass of its own
  GM_DOLL_STYLE_KIND_7 = 0x10000,         // the own composite of kind 7 (else 6)
  GM_DOLL_STYLE_NO_SLOTS = 0x20000,       // slot changes ignored
};

// Visibility flags (message 81).
enum : uint32_t {
  GM_DOLL_HIDE_EMBLEM = 0x1,
  GM_DOLL_HIDE_PART_4 = 0x2,
  GM_DOLL_HIDE_PART_7 = 0x4,
  GM_DOLL_HIDE_PART_8 = 0x8,
};

// The camera's framings (message 77's focus mode and message 82's focus):
// a point of the model, the field of view there, the level camera's height
// and whether the camera turns to face the point's direction.
constexpr uint32_t GM_DOLL_FOCUS_COUNT = 14;
constexpr uint32_t GM_DOLL_FOCUS_NONE = 14;
constexpr uint32_t GM_DOLL_FOCUS_FIGURE = 6;  // the whole figure
struct GmDollFocus {
  uint32_t pointKey;
  float offset;     // subtracted from the point's z
  float fov;        // radians; 0: computed from the model
  float height;     // the level camera's height offset
  uint32_t face;    // 1: the camera turns to face the point's direction
};
const GmDollFocus& GmDollFocusRow(uint32_t focus);

// The backdrop's files: its two textures, and the doll's turning cursor.
constexpr uint32_t GM_DOLL_BACKDROP_FILE_A = 122669, GM_DOLL_BACKDROP_FILE_B = 122670, GM_DOLL_CURSOR_FILE = 122693;

// The backdrop colour word of opaque red, green, blue.
constexpr uint32_t GmDollColour(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }
// A float as message 70's and 78's parameter.
uintptr_t GmDollOpacityBits(float opacity);

// Test seam: `listener` hears every control message (70 and above) a doll
// frame gets, before the doll handles it; null: none.
using GmDollListener = void (*)(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void GmDollTestSetListener(GmDollListener listener);

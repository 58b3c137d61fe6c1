#pragma once
// The item icon: one item as a square picture over a framed background, with
// a highlight, a key hint in the corner, the quantity in digits, overlays and
// the item's tool tip. The item, dye, tabard and list windows embed it and
// drive it only through its control messages. While the icon's file is not
// yet in the archive a loader child spins over it and tells the icon when
// the file arrives.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmCtlItemImageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages.
enum : uint32_t {
  GM_ITIMG_GET_ITEM = 70,      // result word: the item id
  GM_ITIMG_GET_QUANTITY = 71,  // result word: the quantity shown
  GM_ITIMG_QUANTITY = 72,      // the quantity to show instead of the item's (0-250), or -1 for none
  GM_ITIMG_FLAGS = 73,         // the display flags (below)
  GM_ITIMG_KEY = 74,           // the key hint's key code, 0 none
  GM_ITIMG_ITEM = 75,          // const GmItemImageItemRec*
  GM_ITIMG_SIZE = 76,          // const GmItemImageSizeRec*: the preferred size
};

// Display flags (message 73 and the creation record).
enum : uint32_t {
  GM_ITIMG_NO_BACKGROUND = 0x1,
  GM_ITIMG_NO_BACKGROUND2 = 0x2,
  GM_ITIMG_DISABLED = 0x4,       // background and highlight state 3
  GM_ITIMG_FADED = 0x8,          // picture at alpha 192, highlight state 2, tool tip kept as it is
  GM_ITIMG_QUANTITY_SHOWN = 0x20,
  GM_ITIMG_OVERLAY_A = 0x40,
  GM_ITIMG_OVERLAY_B = 0x80,     // wins over overlay A
  GM_ITIMG_TIP_ABOVE = 0x100,    // tool tip placed with alignments 10 and 5 (else 12 and 3)
  GM_ITIMG_PLACEHOLDER = 0x200,  // the shared placeholder picture instead of the item's icon
  GM_ITIMG_NO_TIP = 0x400,       // the tool tip kept as it is
  GM_ITIMG_DROP_HIGHLIGHT = 0x800,  // highlight state 1 (a drop would land here)
  GM_ITIMG_DRAGGED = 0x1000,        // background state 2 (the item is being dragged)
};

// Item kinds.
enum : uint32_t {
  GM_ITIMG_KIND_ITEM = 0,       // an item of the item client
  GM_ITIMG_KIND_PVP_ITEM = 1,   // a PvP item (index into the first PvP table), the record its dye
  GM_ITIMG_KIND_PVP_ENTRY = 2,  // a PvP item entry (index into the second table)
  GM_ITIMG_KIND_NONE = 3,
};

// Message 75's record.
struct GmItemImageItemRec {
  uint32_t record;  // kind 1: the dye word
  uint32_t item;
  uint32_t kind;
};
// Message 76's record.
struct GmItemImageSizeRec {
  float width, height;
};
// The optional creation record (FrCreate's user data): presets.
struct GmItemImageCreateRec {
  uint32_t flags;
  uint32_t record;
  uint32_t item;
  uint32_t kind;
};

// The highest quantity override.
constexpr uint32_t GM_ITIMG_OVERRIDE_MAX = 250;
// The highest quantity the digits show; a larger stack reads as this.
constexpr uint32_t GM_ITIMG_QUANTITY_SHOWN_MAX = 9999;
// The loader child's notification to the icon: the icon's file arrived.
constexpr uint32_t GM_ITIMG_LOADED = 6;
// The loader child's procedure and id.
uint32_t GmCtlItemImageLoaderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t GM_ITIMG_CHILD_LOADER = 0;

// Archive files the icon draws with.
constexpr uint32_t GM_ITIMG_FILE_BACKGROUND = 108152;
constexpr uint32_t GM_ITIMG_FILE_KEYS = 143031;
constexpr uint32_t GM_ITIMG_FILE_HIGHLIGHT = 108154;
constexpr uint32_t GM_ITIMG_FILE_DIGITS = 107278;  // also overlay A
constexpr uint32_t GM_ITIMG_FILE_OVERLAY_B = 337391;
constexpr uint32_t GM_ITIMG_FILE_PLACEHOLDER = 197730;
constexpr uint32_t GM_ITIMG_FILE_LOADER = 257172;

#pragma once
// The window slot table, shared by the window and the text code.
#include "Host/Font/HostFontApi.h"
#include "Platform/Os/OsWindowApi.h"

struct OsWindowFont {
  HostFont* font;   // null when no face could be loaded: text then has no width
  uint32_t height;  // the absolute height it was made with
};

struct OsWindowSlot {
  bool used;
  bool painting;
  uint8_t* pixels;  // width × height × 3, made at the first paint
  OsWindowFont* fonts;
  uint32_t fontCount, fontCapacity;
  COsWindow* owner;
  uint32_t width, height;  // rounded up to multiples of 4
  HWin win;                // 0 once the window is destroyed
};

// The object's slot, or null when it has none. Valid until a window is created.
OsWindowSlot* OsWindowSlotOf(COsWindow* object);

// Native windows: the slot table, the window procedure, painting and the pump.
// Windows are created, pumped and destroyed on one thread; the table has no lock.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "Platform/Os/OsStopApi.h"
#include "Platform/Os/OsWindowInternal.h"

#include <cstring>

// COsWindow's friend, through which this code writes the private slot number; -1 there means no
// slot.
struct OsWindowAccess {
  static int32_t& Slot(COsWindow* object) { return object->m_slot; }
};

namespace {

// `free` holds the indexes of released slots, which stay in `slots` with `used` false until they
// are taken again. An index therefore keeps its meaning while other windows come and go, but a
// slot's address does not, because `slots` can grow.
struct Table {
  Array<OsWindowSlot> slots{5};
  Array<uint32_t> free{64};
  HWin last = 0;
};
Table s_table;

// Accepts any index, including the -1 of an object without a slot or a window without user data,
// and gives null for it.
OsWindowSlot* SlotAt(int64_t index) {
  if (index < 0 || index >= int64_t(s_table.slots.Count())) return nullptr;
  OsWindowSlot* slot = &s_table.slots[uint32_t(index)];
  return slot->used ? slot : nullptr;
}

// The slot index travels in the window's user data, plus one so that 0 is none.
int64_t IndexOf(HWin win) { return int64_t(HostWinGetUserData(win)) - 1; }

void Paint(int64_t index, bool fromPaintMessage) {
  OsWindowSlot* slot = SlotAt(index);
  // The `painting` test stops an owner that asks for a redraw inside OnPaint from starting a
  // second paint.
  if (!slot || slot->painting || !slot->win) return;
  if (fromPaintMessage) HostWinValidate(slot->win);
  slot->painting = true;
  size_t bytes = size_t(slot->width) * slot->height * 3;
  // The picture is kept for later paints and freed by OsWindowDestroy; the slot's size does not
  // change in between.
  if (!slot->pixels) slot->pixels = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
  uint8_t* pixels = slot->pixels;
  for (size_t i = 0; i < bytes; i += 3) {
    pixels[i] = uint8_t(OS_WINDOW_FACE);
    pixels[i + 1] = uint8_t(OS_WINDOW_FACE >> 8);
    pixels[i + 2] = uint8_t(OS_WINDOW_FACE >> 16);
  }
  if (slot->owner) slot->owner->OnPaint(pixels, slot->width);
  // Creating a window can move the table, so the old pointer may dangle. The slot itself is still
  // in use, since OsWindowDestroy asserts during a paint, but OnPaint may have closed the window,
  // hence the test of `win`. The pixels are a separate allocation and don't move.
  slot = SlotAt(index);  // the owner may have created windows meanwhile
  if (slot->win) HostWinPresent(slot->win, pixels, slot->width * 3);
  slot->painting = false;
}

// Handles the window's own messages first, then offers the message to the owner as input, and last
// passes it to the default procedure unless it was swallowed. Input the owner has received still
// gets default handling.
intptr_t Proc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  bool swallowed = false;
  switch (message) {
    case HOST_MSG_CREATE:
      s_table.last = win;
      // lParam is the slot index that OsWindowCreate put in the description; from here on IndexOf
      // can find the slot.
      HostWinSetUserData(win, lParam + 1);
      break;
    case HOST_MSG_DESTROY:
      // The handle is cleared, not set back to an earlier window, so OsWindowLastHandle gives 0
      // until another window is created.
      if (s_table.last == win) s_table.last = 0;
      // Only the handle goes; the slot stays with its object until OsWindowDestroy.
      if (OsWindowSlot* slot = SlotAt(IndexOf(win))) slot->win = 0;
      break;
    case HOST_MSG_PAINT:
      Paint(IndexOf(win), true);
      swallowed = true;
      break;
    case HOST_MSG_ACTIVATEAPP:
      // The process keeps its priority: on this system a lowered priority
      // could not be raised again without privileges.
      break;
    case HOST_MSG_SYSCOMMAND:
      // The low four bits of the command are left out of the comparison.
      swallowed = (wParam & 0xFFF0) == HOST_SC_KEYMENU;  // Alt does not open the system menu
      break;
    case HOST_MSG_LBUTTONDOWN:
      // With the mouse captured, a button released outside the window is still reported to it.
      HostSetCapture(win);
      break;
    case HOST_MSG_LBUTTONUP:
      HostReleaseCapture();
      break;
    default:
      break;
  }
  int64_t index = IndexOf(win);
  if (SlotAt(index)) {
    OsMsgRecord record = {win, message, wParam, lParam, 0};
    OsInputRecord input;
    if (OsInputTranslate(&record, &input)) {
      OsWindowSlot* slot = SlotAt(index);
      // OnInput may destroy the window or its object, so neither the slot nor the owner is touched
      // after this call.
      if (slot && slot->owner) slot->owner->OnInput(input);
    }
  }
  return swallowed ? 0 : HostDefWindowProc(win, message, wParam, lParam);
}

// For calls that need a slot: an object without one is a fatal assertion here, where
// OsWindowSlotOf would return null.
OsWindowSlot* CheckedSlot(COsWindow* object, const char* what) {
  OsWindowSlot* slot = OsWindowSlotOf(object);
  EDASSERTMSG(slot, what);
  return slot;
}

}  // namespace

OsWindowSlot* OsWindowSlotOf(COsWindow* object) {
  return object ? SlotAt(OsWindowAccess::Slot(object)) : nullptr;
}

COsWindow::~COsWindow() { OsWindowDestroy(this); }

COsWindow* OsWindowCreate(COsWindow* object, const char* title, uint32_t width, uint32_t height,
                          bool systemMenu) {
  EDASSERTMSG(object, "OsWindowCreate: null object");
  // An object has at most one slot. After OsWindowClose it still holds it, so it needs
  // OsWindowDestroy before it can be created again.
  EDASSERTMSG(OsWindowAccess::Slot(object) < 0, "OsWindowCreate: the object has a window");
  EDASSERTMSG(width && height && width <= 16384 && height <= 16384, "OsWindowCreate: size");
  uint32_t index;
  if (!s_table.free.IsEmpty()) {
    index = s_table.free.Pop();
  } else {
    index = s_table.slots.Count();
    s_table.slots.AddNew();
  }
  OsWindowSlot& slot = s_table.slots[index];
  slot = {};
  slot.used = true;
  slot.owner = object;
  // Rounds up to a multiple of 4: 301 becomes 304, and 300 stays 300. Rows of three-byte pixels
  // then need no padding.
  slot.width = (width + 3) & ~3u;
  slot.height = (height + 3) & ~3u;
  // Set before the native window exists, so that the object already has its slot if messages
  // arrive during creation.
  OsWindowAccess::Slot(object) = int32_t(index);

  // The title in UTF-8 for the display.
  const char* text = title ? title : "";
  size_t units = StrLenA(text) + 1;
  wchar* wide = static_cast<wchar*>(MEMALLOC(units * sizeof(wchar), 0));
  OsAnsiToWide(wide, text, int(units));
  size_t bytes = StrUtf8Size(wide);
  char* utf8 = static_cast<char*>(MEMALLOC(bytes, 0));
  StrUtf16ToUtf8(utf8, wide, bytes);
  MemFree(wide);

  uint32_t sw, sh;
  HostScreenSize(&sw, &sh);
  // The position is computed with signed numbers, so a window larger than the screen gets a
  // negative corner and not a huge one.
  HostWinDesc desc = {utf8,
                      (int32_t(sw) - int32_t(slot.width)) / 2,
                      (int32_t(sh) - int32_t(slot.height)) / 2,
                      slot.width,
                      slot.height,
                      systemMenu ? HOST_WIN_SYSMENU : 0,
                      Proc,
                      intptr_t(index)};
  HWin win = HostWinCreate(&desc);
  MemFree(utf8);
  // Looked up by index because `slot` would dangle if the table grew during creation. The object
  // is returned even if `win` is 0, which OsWindowHandle shows.
  if (OsWindowSlot* s = SlotAt(index)) s->win = win;
  return object;
}

void OsWindowDestroy(COsWindow* object) {
  if (!object) return;
  int32_t index = OsWindowAccess::Slot(object);
  OsWindowSlot* slot = SlotAt(index);
  // Makes a second call harmless, such as the destructor's after an explicit destroy.
  if (!slot) return;
  EDASSERTMSG(!slot->painting, "OsWindowDestroy: a paint is in progress");
  MemFree(slot->pixels);
  for (uint32_t i = 0; i < slot->fontCount; ++i) HostFontDestroy(slot->fonts[i].font);
  MemFree(slot->fonts);
  // Nothing reaches the object from here on: it may be half destroyed.
  slot->owner = nullptr;
  slot->pixels = nullptr;
  slot->fonts = nullptr;
  slot->fontCount = slot->fontCapacity = 0;
  // The owner is cleared before this, so the messages that destruction sends through Proc find the
  // slot but call no one.
  HWin win = slot->win;
  if (win) HostWinDestroy(win);
  // Fetched again by index, as the slot pointer is not relied on across HostWinDestroy.
  slot = &s_table.slots[uint32_t(index)];
  *slot = {};
  OsWindowAccess::Slot(object) = -1;
  s_table.free.Add(uint32_t(index));
  // When every slot is free both arrays start again empty. They must be reset together, or `free`
  // would hand out indexes that `slots` no longer has.
  if (s_table.free.Count() == s_table.slots.Count()) {
    s_table.slots = Array<OsWindowSlot>(5);
    s_table.free = Array<uint32_t>(64);
  }
}

// The picture and the fonts stay too, so font heights can still be asked for after closing.
int OsWindowClose(COsWindow* object) {
  OsWindowSlot* slot = OsWindowSlotOf(object);
  if (!slot || !slot->win) return 0;
  HWin win = slot->win;
  int result = HostWinDestroy(win) ? 1 : 0;
  // Looked up again because the object may have lost its slot while the window was being
  // destroyed.
  if ((slot = OsWindowSlotOf(object))) slot->win = 0;
  return result;
}

int OsWindowPump(bool wait) {
  // A stop asked from outside ends every window's loop, also of windows made after it.
  if (OsStopRequested()) return 0;
  auto anyWindow = [] {
    for (const OsWindowSlot& s : s_table.slots) {
      if (s.used && s.win) return true;
    }
    return false;
  };
  if (!anyWindow()) return 0;
  HostMsg msg;
  // Only looks: the message stays queued for HostGetMessage below.
  if (!HostPeekMessage(&msg, false)) {
    // Goes by index and checks each slot anew, because OnIdle may create or destroy windows and so
    // move, grow or reset the table.
    for (uint32_t i = 0; i < s_table.slots.Count(); ++i) {
      OsWindowSlot* slot = SlotAt(i);
      if (slot && slot->owner && slot->win) slot->owner->OnIdle();
    }
    // Waiting with no window left would never end.
    if (!wait || !anyWindow()) return 1;
  }
  // The result is 1 even if this message closed the last window; the next call then returns 0.
  if (HostGetMessage(&msg)) HostDispatchMessage(&msg);
  return 1;
}

bool OsWindowMessageWaits() {
  HostMsg msg;
  return HostPeekMessage(&msg, false);
}

bool OsWindowHasDisplay() { return HostWinHasDisplay(); }

void OsWindowSetTimer(COsWindow* object, uint32_t periodMs) {
  OsWindowSlot* slot = OsWindowSlotOf(object);
  // Each window has a single timer, number 1, the same number OsWindowKillTimer stops.
  if (slot && slot->win) HostSetTimer(slot->win, 1, periodMs);
}

void OsWindowKillTimer(COsWindow* object) {
  OsWindowSlot* slot = OsWindowSlotOf(object);
  if (slot && slot->win) HostKillTimer(slot->win, 1);
}

void OsWindowRedraw(COsWindow* object) {
  // Does not validate the window, so a paint message already due still comes. Nothing happens
  // during a paint or once the window is closed.
  if (OsWindowSlotOf(object)) Paint(OsWindowAccess::Slot(object), false);
}

uint32_t OsWindowAddFont(COsWindow* object, int32_t height, bool bold, bool underlined) {
  OsWindowSlot* slot = CheckedSlot(object, "OsWindowAddFont: no window");
  if (slot->fontCount == slot->fontCapacity) {
    // Fonts are only ever added, so an index stays good until OsWindowDestroy even though the
    // array may move.
    slot->fontCapacity += 32;
    slot->fonts = static_cast<OsWindowFont*>(
        MEMREALLOC(slot->fonts, size_t(slot->fontCapacity) * sizeof(OsWindowFont), 0));
  }
  // Widened before negating, since the lowest 32-bit height has no positive 32-bit counterpart;
  // -12 gives 12.
  uint32_t absolute = height < 0 ? uint32_t(-int64_t(height)) : uint32_t(height);
  slot->fonts[slot->fontCount] = {HostFontCreate(height, bold, underlined), absolute};
  return slot->fontCount++;
}

uint32_t OsWindowFontHeight(COsWindow* object, uint32_t font) {
  OsWindowSlot* slot = CheckedSlot(object, "OsWindowFontHeight: no window");
  EDASSERTMSG(font < slot->fontCount, "OsWindowFontHeight: bad font index");
  return slot->fonts[font].height;
}

uint32_t OsWindowFontClass(COsWindow* object, uint32_t font) {
  // Comes before the language test, so a bad index is caught whatever the language.
  uint32_t height = OsWindowFontHeight(object, font);
  if (OsGetAnsiLanguage() == 0 || OsGetUserLanguage() == 0) return 0;
  return height <= 11 ? 1 : height <= 17 ? 2 : 3;
}

HWin OsWindowLastHandle() { return s_table.last; }

HWin OsWindowHandle(COsWindow* object) {
  OsWindowSlot* slot = OsWindowSlotOf(object);
  return slot ? slot->win : 0;
}

void OsCenterWindow(HWin win) {
  int32_t x, y;
  uint32_t width, height, sw, sh;
  if (!HostWinGetRect(win, &x, &y, &width, &height)) return;
  HostScreenSize(&sw, &sh);
  auto place = [](int64_t screen, int64_t size) {
    int64_t at = (screen - size) / 2;
    // For a size of 1200 on a screen of 1080, `at` is -60, then -120 here, and 0 on return; a size
    // of 600 gives 240.
    if (at + size > screen) at = screen - size;
    return int32_t(at < 0 ? 0 : at);  // a window larger than the screen keeps its top-left corner on it
  };
  HostWinMove(win, place(sw, width), place(sh, height));
}

void OsMinimizeWindow(HWin win) {
  if (HostWinIsWindow(win) && !HostWinIsMinimized(win)) HostWinSetMinimized(win, true);
}

void OsRestoreWindow(HWin win) {
  if (HostWinIsWindow(win)) HostWinSetMinimized(win, false);
}

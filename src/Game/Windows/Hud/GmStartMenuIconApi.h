#pragma once
// The start menu's shortcut icon: one square button showing an entry's
// picture in four looks (plain, lit, held, held and lit), naming the entry
// in a tooltip, and dragged to another place with a picture under the
// pointer. The start menu's entries and the game view create it with the
// entry (0 to 16) as the creation datum; it fills the windows seam's
// GmStartMenuIconProc slot.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmStartMenuIconProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The pictures: file 143781, cells of 24 x 24 on pages of 256 x 256, four
// consecutive cells an icon. Entries 13 and 14 share one icon.
constexpr uint32_t GM_SM_ICON_FILE = 143781, GM_SM_ICON_CELL = 24, GM_SM_ICON_PAGE = 256, GM_SM_ICON_CELLS = 72;
// The cell an entry draws: its icon's first, + 2 while held, + 1 while lit.
uint32_t GmStartMenuIconCell(uint32_t entry, bool held, bool lit);

// Styles: 0x800000 no tooltip; 0x1000000 the hover cursor.
constexpr uint32_t GM_SM_ICON_STYLE_NO_TIP = 0x800000, GM_SM_ICON_STYLE_CURSOR = 0x1000000;
// Cursors: the hover image, the one after the hover.
constexpr uint32_t GM_SM_ICON_CURSOR_HOVER = 134684, GM_SM_ICON_CURSOR_PLAIN = 8957;
// A drag of an icon: its kind, with the entry (uint32_t) as payload.
constexpr uint32_t GM_SM_ICON_DRAG_KIND = 10;
// Notifications to the parent: 10 the hover changed (1 entering, 0 leaving),
// 11 dropped on an icon (p1 a const Vec2*, the picture's corner in the
// parent), 9 dropped where the target answered 9.
enum : uint32_t { GM_SM_ICON_NOTIFY_GONE = 9, GM_SM_ICON_NOTIFY_HOVER = 10, GM_SM_ICON_NOTIFY_MOVED = 11 };

// The tooltip's anchors for message 48's record {x, y, frame width, frame
// height, root width, root height}: the frame's and the tip's alignment words.
struct GmStartMenuIconAnchors {
  uint32_t frame, tip;
};
GmStartMenuIconAnchors GmStartMenuIconTipAnchors(const float placed[6]);

// The cell an icon drew at its latest paint, for tests (of the last 17
// icons painted; GM_SM_ICON_CELLS for one not among them).
uint32_t GmStartMenuIconPaintedCell(FrId icon);

// The shared picture list: the live icons it serves (0 when closed), and a
// reset that drops it for tests.
uint32_t GmStartMenuIconListUsers();
void GmStartMenuIconTestReset();

// What the icon asks of the frame kit's cursors and tooltips; tests replace it.
class GmStartMenuIconPeers {
 public:
  virtual ~GmStartMenuIconPeers() = default;
  virtual void CursorImage(FrId frame, uint32_t file, uint32_t hotX, uint32_t hotY);
  virtual void CursorName(FrId frame, uint32_t file);
  virtual void TipPlacement(FrId frame, uint32_t frameAlign, uint32_t tipAlign);
};
// Null: the program's again.
void GmStartMenuIconTestSetPeers(GmStartMenuIconPeers* peers);

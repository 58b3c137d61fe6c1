#pragma once
// The start menu: the HUD's "StartMenuBar" (a button that opens a pop-up
// list of the main game windows), the list's entries, and the entry data the
// game view, its key actions and the shortcut icons read (text, shown,
// enabled, toggle action, icon placement). The game view reaches all of it
// through the windows seam (GmStartMenuBarProc, GmStartMenuEntryText ...),
// whose slots this library fills at start-up.
//
// Entry numbers run 0 to 16; one above is a programming error (a fatal
// assertion); GM_START_MENU_ENTRY_NONE (17) is the finder's "no entry".
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Frame/FrApi.h"
#include "Platform/Pr/PrApi.h"

#include <cstdint>

constexpr uint32_t GM_START_MENU_ENTRIES = 17;

// ---- Entry data ---------------------------------------------------------------------------
// Shown flags (the entry is left out unless the condition holds).
constexpr uint32_t GM_SM_SHOW_FLAG2 = 0x1,      // mission flag 2
    GM_SM_SHOW_FLAG2_OR_3 = 0x2,                // mission flag 2 or 3
    GM_SM_SHOW_INSTANCE1 = 0x10,                // instance type 1
    GM_SM_SHOW_INSTANCE0 = 0x200,               // instance type 0
    GM_SM_SHOW_OBSERVING = 0x100,               // mission flag 4
    GM_SM_SHOW_NOT_OBSERVING = 0x80;            // not mission flag 4
// Enabled flags (the entry is greyed unless the condition holds).
constexpr uint32_t GM_SM_ON_INSTANCE1_MAP40000 = 0x800,  // instance type 1 on a map with flag 0x40000
    GM_SM_ON_INSTANCE0 = 0x400,                          // instance type 0
    GM_SM_ON_NOT_OBSERVING = 0x40,                       // not mission flag 4
    GM_SM_ON_NOT_KIND4 = 0x4,                            // map kind other than 4
    GM_SM_ON_NOT_MAP80000 = 0x1000,                      // map without flag 0x80000
    GM_SM_ON_SCORES = 0x2000,                            // as 0x800, or the second score table has a column
    GM_SM_ON_NOT_TYPE5_INSTANCE = 0x8;                   // not instance type 1 on a mission-type-5 map

struct GmStartMenuRow {
  uint32_t textId, flags, action, pref;
};
const GmStartMenuRow& GmStartMenuRowOf(uint32_t entry);
// The pop-up's order, top to bottom; GM_SM_SEPARATOR marks a separator.
constexpr int8_t GM_SM_SEPARATOR = -1;
constexpr uint32_t GM_SM_ORDER_LENGTH = 20;
extern const int8_t kGmStartMenuOrder[GM_SM_ORDER_LENGTH];
// The text id of entry 2 on maps of mission type 5.
constexpr uint32_t GM_SM_TEXT_DECK_TYPE5 = 78943;
// "No key bound".
constexpr uint32_t GM_SM_NO_KEY = 117;

// What the rules read of the clients, at one moment.
struct GmStartMenuState {
  uint32_t flag2, flag3, flag4;  // mission flags 2-4 (0 or 1)
  uint32_t instanceType, mapFlags, mapKind, mapType5;
  uint32_t scoreColumn;  // the second score table has a column with rows (0 or 1)
  uint32_t partyId;
};
// The rules of a row's flags, then of an entry's row.
uint32_t GmStartMenuShownFor(uint32_t flags, const GmStartMenuState& s);
uint32_t GmStartMenuEnabledFor(uint32_t flags, const GmStartMenuState& s);
uint32_t GmStartMenuShownIn(uint32_t entry, const GmStartMenuState& s);
uint32_t GmStartMenuEnabledIn(uint32_t entry, const GmStartMenuState& s);
uint32_t GmStartMenuTextIdIn(uint32_t entry, const GmStartMenuState& s);

// ---- Icon preferences -----------------------------------------------------------------------
// The record's flags (the preferences' window flags).
constexpr uint32_t GM_SM_PREF_VALID = PR_WINDOW_VISIBLE, GM_SM_PREF_REMOVED = PR_WINDOW_DEFAULT;
// Record flags to the framework's placement flags and back (writing sets 1).
uint32_t GmStartMenuPlacementFlags(uint32_t prefFlags);
uint32_t GmStartMenuPrefFlags(uint32_t placementFlags);
// The anchors of an icon of size (w, h) dropped at `pos` on a W x H screen
// (FR_ANCHOR_* bits; 0 centres on that axis).
uint32_t GmStartMenuDropAnchors(Vec2 pos, Vec2 size, Vec2 screen);
// GmStartMenuCreateIcon: a fresh icon child (any child with the id goes first).
FrId GmStartMenuCreateIcon(uint32_t entry, FrId parent, uint32_t child);

// ---- Frames --------------------------------------------------------------------------------
uint32_t GmStartMenuBarProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmStartMenuPopupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmStartMenuEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Bar: message 81 toggles the pop-up (child 0 while open).
constexpr uint32_t GM_SM_BAR_MSG_TOGGLE = 81;
constexpr int32_t GM_SM_BAR_CHILD_POPUP = 0;
constexpr uint32_t GM_SM_BAR_LABEL = 842;
constexpr float GM_SM_BAR_WIDTH = 84, GM_SM_BAR_HEIGHT = 21;
constexpr uint32_t GM_SM_BAR_ART = 143780, GM_SM_POPUP_ART = 143778;
// Pop-up: 71 highlights the entry under a point, 70 picks it (parameter 1 a
// const Vec2* in the pop-up's coordinates); separators take child ids from 17.
constexpr uint32_t GM_SM_POPUP_MSG_PICK = 70, GM_SM_POPUP_MSG_HIGHLIGHT = 71;
constexpr int32_t GM_SM_POPUP_SEPARATOR_FIRST = 17;
constexpr float GM_SM_POPUP_MIN_WIDTH = 180, GM_SM_POPUP_OVERLAP = 15;
// The pop-up's margins (left, top, right, bottom) before mirroring.
constexpr float GM_SM_POPUP_MARGINS[4] = {4, 24, 10, 10};
// Entry: 70 sets the highlight (1 or 0). Children by id.
constexpr uint32_t GM_SM_ENTRY_MSG_HIGHLIGHT = 70;
enum : int32_t { GM_SM_ENTRY_ICON = 0, GM_SM_ENTRY_SELECTION = 1, GM_SM_ENTRY_NAME = 2, GM_SM_ENTRY_KEY = 3 };
constexpr uint32_t GM_SM_COLOR_ENABLED = 0xFFFFEAB8, GM_SM_COLOR_DISABLED = 0xFFA0A0A0, GM_SM_COLOR_LABEL = 0xFFF0F0F0;
// The icon's messages the entry sends: 81 the drag picture (parameter 1 a
// const float[4] {width, height, hotspot x, hotspot y}, parameter 2 an
// HGrModel* for the answer), 82 the highlight.
constexpr uint32_t GM_SM_ICON_MSG_PICTURE = 81, GM_SM_ICON_MSG_HIGHLIGHT = 82;
// The drag of an entry out of the list: its kind, payload the entry (uint32_t).
constexpr uint32_t GM_SM_DRAG_KIND = 9;
constexpr float GM_SM_DRAG_IMAGE = 24, GM_SM_DRAG_START_SQUARED = 16, GM_SM_DROP_OFFSET = 12;
constexpr uint32_t GM_SM_CURSOR_DRAG = 8957, GM_SM_CURSOR_DRAG_NAME = 89820, GM_SM_CURSOR_KIND9 = 9075;
// Notifications of the entry to the pop-up and the pop-up to the bar: 6 a
// drop (GmStartMenuDropRec*), 7 a pick (the entry), 8 close. The bar tells
// its parent 9 (a drop, GmStartMenuDropRec* in its parent's coordinates)
// and 10 (an enabled entry picked).
enum : uint32_t {
  GM_SM_NOTIFY_DROPPED = 6,
  GM_SM_NOTIFY_PICKED = 7,
  GM_SM_NOTIFY_CLOSE = 8,
  GM_SM_NOTIFY_BAR_DROP = 9,
  GM_SM_NOTIFY_BAR_PICK = 10,
};
struct GmStartMenuDropRec {
  uint32_t entry;
  Vec2 point;
};

// The entry's layout in a w x h entry: name and key rectangles (x0, y0, x1, y1).
struct GmStartMenuEntryLayout {
  FrRect icon, name, key;
};
GmStartMenuEntryLayout GmStartMenuEntryLayoutOf(float w, float h, float nameWidth, float keyWidth, bool hasKey);
float GmStartMenuEntryWidth(float nameWidth, float keyWidth, bool hasKey);
// The pop-up's rectangle (pos, size) in the bar for a bar at `barPos` (root
// coordinates) of `barSize` on `screen`.
FrRect GmStartMenuPopupRect(Vec2 barPos, Vec2 barSize, Vec2 popupSize, Vec2 screen);
// Margins (left, bottom, right, top) of the pop-up for the bar's halves.
FrRect GmStartMenuPopupMargins(bool barRight, bool barLower);
// The bar's art rectangle (mirrored: x0 > x1) and label margins (left, right).
FrRect GmStartMenuBarArtRect(float w, float h, bool rightHalf);
Vec2 GmStartMenuBarLabelMargins(float w, float labelWidth, bool rightHalf);

// ---- Neighbours ----------------------------------------------------------------------------
class GmStartMenuPeers {
 public:
  virtual ~GmStartMenuPeers() = default;
  virtual GmStartMenuState State();
  // The first physical key mapped to the action; GM_SM_NO_KEY when none.
  virtual uint32_t KeyOf(uint32_t action);
  virtual const wchar* KeyName(uint32_t key);
  virtual void GetPref(uint32_t pref, PrWindowPlacement* out);
  virtual void SetPref(uint32_t pref, const PrWindowPlacement& record);
};
GmStartMenuPeers& GmStartMenuPeersGet();
// Null: the program's again.
void GmStartMenuTestSetPeers(GmStartMenuPeers* peers);

#pragma once
// The skill list's option buttons and their item pictures (GmCtlSkListOption.cpp).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Entry names compared so far by the groups' sort, for the benchmark's count.
extern uint64_t g_gmSkListNameCompares;

// Placement edges in visual words (the frames' y grows upwards).
constexpr uint32_t GM_SKLIST_TOP = FR_PLACE_MAX_Y, GM_SKLIST_BOTTOM = FR_PLACE_MIN_Y, GM_SKLIST_LEFT = FR_PLACE_MIN_X,
                   GM_SKLIST_RIGHT = FR_PLACE_MAX_X;

// An option button; its creation datum is the kind.
uint32_t GmSkListOptionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t GM_SKOPT_SORT = 1, GM_SKOPT_SHOW = 2, GM_SKOPT_GROUPING = 3, GM_SKOPT_FORM = 4,
                   GM_SKOPT_SEALED = 5;
// The message that sets each kind's value (70 + kind - 1) and the code it
// notifies its parent with when the player chooses a value.
constexpr uint32_t GM_SKOPT_GROUPING_MSG = 72, GM_SKOPT_FORM_MSG = 73, GM_SKOPT_SEALED_MSG = 74;
constexpr uint32_t GM_SKOPT_GROUPING_CODE = 8, GM_SKOPT_FORM_CODE = 9, GM_SKOPT_SEALED_CODE = 9;
// The option button's child 0 is its drop menu.
constexpr int32_t GM_SKOPT_CHILD_MENU = 0;

// A value of an option kind: its icon, menu text and tool-tip text; the
// values in menu order.
struct GmSkOptValue {
  uint32_t value, icon, menuText, tipText;
};
struct GmSkOptKind {
  uint32_t setMsg, code, count;
  GmSkOptValue values[8];  // in menu order
};
const GmSkOptKind& GmSkOptKindOf(uint32_t kind);  // 1-5
// The tool tip of a disabled button.
uint32_t GmSkOptDisabledTip(uint32_t kind);

// The item picture over the item draw hook: the option button's face or a
// menu entry's icon. Creation datum: the icon (0-16). It draws by the hook's
// drawing state: the face's background from the plain sheet, the icon from
// the option icon sheet, state 3 the single picture.
uint32_t GmSkListItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum GmSkItemSheet : uint32_t { GM_SKITEM_PLAIN, GM_SKITEM_ICONS, GM_SKITEM_SINGLE };
struct GmSkItemPicture {
  GmSkItemSheet sheet;
  uint32_t cell;  // ~0u: nothing
};
GmSkItemPicture GmSkItemPick(uint32_t icon, uint32_t state, bool enabled);
// The cell of the option icon sheet an icon (0-16) is drawn with in draw
// state 4 (lit) or 5, or disabled; ~0u for a disabled icon above 4.
uint32_t GmSkItemIconCell(uint32_t icon, uint32_t state, bool enabled);
constexpr uint32_t GM_SKITEM_SHEET_PLAIN = 293022, GM_SKITEM_SHEET_ICONS = 277156, GM_SKITEM_SHEET_SINGLE = 152636;

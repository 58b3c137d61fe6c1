#pragma once
// Small handlers and operations the game windows share: each answers one
// frame message for a window (a size, a class query, a mouse press, a
// tooltip placement) or acts on a fixed child of the window's frame. A
// window calls them from its own handler of that message with its frame
// (CtlWindow::frameId, or the message's frame). None keeps state.
//
// The layout handlers read placement flags as FrPlaceInRect does; the
// measuring ones grow the preferred-size answer (FrMeasureInRect's running
// size), so the answer the next handler gave stays the floor. "Child n" is
// the child with child id n.
//
// Also here, so that a window finds every shared name in one place:
// PtSizeFromLayout (Engine/Controls/CtlApi.h), CtlSetFirstChildExtent and
// CtlCloseCursorFrame (GmWinCommonApi.h).
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"

#include <cstdint>
#include <type_traits>

// ---- Size and layout ----------------------------------------------------------------------
// Placement flags of the layout handlers (FR_PLACE_* combinations).
constexpr uint32_t GM_WIN_PLACE_MEASURE_CHILD0 = FR_PLACE_MIN_X | FR_PLACE_MAX_Y;  // 20
constexpr uint32_t GM_WIN_PLACE_TOP_FILL = FR_PLACE_USE_Y | FR_PLACE_FILL_X | FR_PLACE_MAX_Y;  // 304
constexpr uint32_t GM_WIN_PLACE_TOP_CENTRE = FR_PLACE_USE_Y | FR_PLACE_MAX_Y | FR_PLACE_CENTRE;  // 274
constexpr uint32_t GM_WIN_PLACE_ROW_ITEM = FR_PLACE_USE_X | FR_PLACE_MAX_Y | FR_PLACE_MIN_X;  // 0x94

// Message 52: 64 x 64.
void CtlSizeRequest64(const FrPreferredSizeRec* rec);
// Message 52: child 0's preferred size for the room offered; a frame
// without child 0 leaves the answer.
void CtlSizeFromChild0(FrId frame, const FrPreferredSizeRec* rec);
// Message 52: child 0 measured from (0, 0) over the room offered (flags 20)
// grows the answer.
void CtlMeasureChild0(FrId frame, const FrPreferredSizeRec* rec);
// Message 52: child 0 measured as CtlPlaceChildren01 places it (flags 304)
// grows the answer; the frame adds nothing of its own.
void CtlPlaceChild0(FrId frame, const FrPreferredSizeRec* rec);
// A frame list's size function (CtlFrameListSizeFn, message 83): the items
// side by side in one row from (0, 0) over the room offered; the answer is
// their summed width and the tallest height.
void CtlFrameListMeasureRow(const Array<FrId>* items, const FrPreferredSizeRec* rec);
// Layout: child 0 across the top (flags 304), child 1 centred below it (274).
void CtlPlaceChildren01(FrId frame, const float size[2]);

// ---- Class-query answers (message 4) ------------------------------------------------------
// The control kit's default procedure as the base.
void CtlBaseIsDefault(uintptr_t query);
// The button procedure as the base: the frame acts as a button it draws itself.
void CtlBaseIsButton(uintptr_t query);

// ---- Notifications to the parent ----------------------------------------------------------
void CtlNotifyCode6B(FrId frame);  // code 6, no data
void CtlNotifyCode7(FrId frame);   // code 7, no data
// Code 7, no data: a frame list's selection takes it from a row as "select me".
void CtlNotifyCode7B(FrId frame);
// Code 10 when the value is null; nothing otherwise.
void CtlNotify10IfNull(FrId frame, uintptr_t value);
// Message 34: a press of button 0 notifies code 6 without data (1); any
// other button nothing (0).
uint32_t CtlNotify6IfZero(FrId frame, const FrMouseMsgRec* rec);
// A view over a frame list with a selection: the view scrolls horizontally
// so that the selected item's left edge comes to the view's left edge;
// nothing for a selection of -1 or one without an item.
void CtlScrollToSelected(FrId view, int32_t selected);
// A list child's notification filter: code 8 (a double click) goes on to the
// frame's parent as code 8 without data and is consumed (0); every other
// code comes back unchanged for the caller to handle.
uint32_t CtlForwardDoubleClick(FrId frame, uint32_t code);
// Message 34: a left-button press that landed on the frame (its `inside`
// word) notifies code 8 for a double click, else 7; 1 when it notified,
// 0 for every other press (the caller passes it on).
uint32_t CtlNotifyClickOrDoubleB(FrId frame, const FrMouseMsgRec* rec);

// ---- Children and the frame itself --------------------------------------------------------
void CtlEnableChild0(FrId frame, int enable);
// Control message 70 with the value to child 0 (a row's selection highlight
// takes the hover this way, a list a record).
void CtlSendMsg70ToFirstChild(FrId frame, uintptr_t value);
// Control message 70 without a value to child 0 (a frame list empties itself).
void CtlTextMlMsg70Child0(FrId frame);
// Shows or hides every child (the hidden state; the enabled state stays).
void FrShowChildren(FrId frame, int show);
// Redraws the frame; buttons that draw their own state call it for messages 12 and 35.
void CtlRefreshFrame(FrId frame);
// Message 48: the tooltip on the side of the screen away from the frame:
// a centre right of the root's middle anchors alignments (3, 12), else (5, 10).
void CtlTipPlaceBySide(FrId frame);
constexpr uint32_t GM_WIN_TIP_RIGHT_FRAME = 3, GM_WIN_TIP_RIGHT_TIP = 12;
constexpr uint32_t GM_WIN_TIP_LEFT_FRAME = 5, GM_WIN_TIP_LEFT_TIP = 10;
// Asks the UI shell to leave the guild hall (game event 0x10000179, no record).
void UiBroadcastScreenReq();

// ---- Control-instance data ----------------------------------------------------------------
// The object bound to the handler being called; a missing slot or object is fatal.
template <typename T = CtlWindow>
inline T* UiCtlInstanceGetData(const FrMsgRec* msg) {
  return CtlInstanceGetData<T>(msg);
}
// Frees the object through its virtual destructor and clears the slot; a
// missing slot or object is fatal.
template <typename T = CtlWindow>
inline void CtlInstanceFreeData(const FrMsgRec* msg) {
  CtlInstanceDeleteData<T>(msg);
}
// A control message that asks for one of the object's values: the member
// the caller names is written to the result word (when given) and returned.
template <auto Member, typename T>
inline auto CtlGetInstanceWord2(const T* object, uintptr_t result) {
  const auto value = object->*Member;
  if (result) *reinterpret_cast<std::remove_const_t<decltype(value)>*>(result) = value;
  return value;
}
template <auto Member, typename T>
inline auto CtlGetInstanceWord3(const T* object, uintptr_t result) {
  return CtlGetInstanceWord2<Member>(object, result);
}
// A two-word control record: a word of state, then its owner frame.
struct CtlZeroOwnerRec {
  uint32_t word;
  FrId owner;
};
inline void CtlRecInitZeroOwner(CtlZeroOwnerRec* rec, FrId owner) { *rec = {0, owner}; }

// ---- Selectable rows ----------------------------------------------------------------------
// A row whose child 0 is its highlight (control message 71: 0 off, 1 on)
// and child 1 its text (message 74: the ARGB colour).
constexpr uint32_t GM_WIN_ROW_TEXT_NORMAL = 0xFFF0F0F0;    // (240, 240, 240)
constexpr uint32_t GM_WIN_ROW_TEXT_SELECTED = 0xFFB8EAFF;  // (184, 234, 255)
void AtnCategoryRowSetNormal(FrId row);
void AtnCategoryRowSetSelected(FrId row);
// The tournament windows' pairs of a type: type 0 has (1, 0) and (0, 1);
// another type leaves both outputs as they were.
struct AtnPair {
  uint32_t first, second;
};
void AtnDefaultPairs(uint32_t type, const AtnPair** table, uint32_t* count);

// ---- Names other windows use ----------------------------------------------------------------
inline void CtlSetTextDrawProc(uintptr_t query) { CtlBaseIsButton(query); }
inline void CtlNotifyCode6(FrId frame) { CtlNotifyCode6B(frame); }
inline uint32_t CtlNotifyClickOrDouble(FrId frame, const FrMouseMsgRec* rec) {
  return CtlNotifyClickOrDoubleB(frame, rec);
}

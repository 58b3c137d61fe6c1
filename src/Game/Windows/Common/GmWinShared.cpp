// The handlers and child operations the game windows share.
#include "Game/Windows/Common/GmWinSharedApi.h"

#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrMsgIdApi.h"

namespace {

// Gives the game windows small stateless operations on a frame named by its id. Size helpers read
// the offered room from the query record and write the result through its answer pointer. Input
// helpers turn mouse records and codes into notifications to the parent, and where they return a
// value it tells the caller whether the input was used up or still needs handling. Helpers that
// work on a child look it up on each call and skip the work when it's absent.
constexpr float kGmWinSharedSide64 = 64;
constexpr uint32_t kGmWinSharedMsgSet = 70;
constexpr uint32_t kGmWinSharedMsgHighlight = 71;
constexpr uint32_t kGmWinSharedMsgTextColour = 74;
constexpr uint32_t kGmWinSharedCodeClick = 6, kGmWinSharedCodeSelect = 7, kGmWinSharedCodeDouble = 8,
                   kGmWinSharedCodeNull = 10;
constexpr int32_t kGmWinSharedRowHighlight = 0, kGmWinSharedRowText = 1;

constexpr AtnPair kGmWinSharedPairs[] = {{1, 0}, {0, 1}};

// The rectangle from (0, 0) over the room a preferred-size query offers.
FrRect GmWinSharedRoom(const FrPreferredSizeRec* rec) { return FrRect{0, 0, rec->availWidth, rec->availHeight}; }

void GmWinSharedMeasureChild0(FrId frame, const FrPreferredSizeRec* rec, uint32_t flags) {
  const FrId child = FrGetChild(frame, 0);
  // Without a child the answer is left as the caller set it, not cleared to 0.
  if (!child) return;
  FrRect room = GmWinSharedRoom(rec);
  FrMeasureInRect(child, flags, &room, rec->answer, nullptr);
}

// The two children are looked up separately, so a row that has only one of them is still updated.
void GmWinSharedRow(FrId row, uint32_t colour, uintptr_t lit) {
  if (const FrId text = FrGetChild(row, kGmWinSharedRowText)) FrSendMsg(text, kGmWinSharedMsgTextColour, colour, 0);
  if (const FrId highlight = FrGetChild(row, kGmWinSharedRowHighlight))
    FrSendMsg(highlight, kGmWinSharedMsgHighlight, lit, 0);
}

}  // namespace

// ---- Size and layout ----------------------------------------------------------------------

void CtlSizeRequest64(const FrPreferredSizeRec* rec) { CtlSizeSquare(rec, kGmWinSharedSide64); }

void CtlSizeFromChild0(FrId frame, const FrPreferredSizeRec* rec) {
  if (const FrId child = FrGetChild(frame, 0))
    *rec->answer = FrGetPreferredSize(child, Vec2{rec->availWidth, rec->availHeight});
}

void CtlMeasureChild0(FrId frame, const FrPreferredSizeRec* rec) {
  GmWinSharedMeasureChild0(frame, rec, GM_WIN_PLACE_MEASURE_CHILD0);
}

// Measures rather than places: it differs from CtlMeasureChild0 only in the placement flags used
// for measuring.
void CtlPlaceChild0(FrId frame, const FrPreferredSizeRec* rec) {
  GmWinSharedMeasureChild0(frame, rec, GM_WIN_PLACE_TOP_FILL);
}

void CtlFrameListMeasureRow(const Array<FrId>* items, const FrPreferredSizeRec* rec) {
  Vec2 running{0, 0};
  FrRect room = GmWinSharedRoom(rec);
  // Room and running size are shared by the whole loop, so each item is measured with what the
  // earlier ones left there. An empty list answers 0 by 0.
  for (uint32_t i = 0; i < items->Count(); ++i) FrMeasureInRect((*items)[i], GM_WIN_PLACE_ROW_ITEM, &room, &running, nullptr);
  *rec->answer = running;
}

// Both children get the same room object, child 0 first, so child 1 is placed in the room as that
// call left it.
void CtlPlaceChildren01(FrId frame, const float size[2]) {
  FrRect room{0, 0, size[0], size[1]};
  if (const FrId first = FrGetChild(frame, 0)) FrPlaceInRect(first, GM_WIN_PLACE_TOP_FILL, &room, nullptr);
  if (const FrId second = FrGetChild(frame, 1)) FrPlaceInRect(second, GM_WIN_PLACE_TOP_CENTRE, &room, nullptr);
}

// ---- Class-query answers ------------------------------------------------------------------

void CtlBaseIsDefault(uintptr_t query) { CtlClassSetBase(query, CtlDefProc); }
void CtlBaseIsButton(uintptr_t query) { CtlClassSetBase(query, CtlBtnProc); }

// ---- Notifications ------------------------------------------------------------------------

void CtlNotifyCode6B(FrId frame) { FrNotifyParent(frame, kGmWinSharedCodeClick, 0, 0); }
void CtlNotifyCode7(FrId frame) { FrNotifyParent(frame, kGmWinSharedCodeSelect, 0, 0); }
void CtlNotifyCode7B(FrId frame) { FrNotifyParent(frame, kGmWinSharedCodeSelect, 0, 0); }

void CtlNotify10IfNull(FrId frame, uintptr_t value) {
  if (!value) FrNotifyParent(frame, kGmWinSharedCodeNull, 0, 0);
}

// Returns 1 when the parent was notified. A missing record or a non-zero value gives 0 and sends
// nothing.
uint32_t CtlNotify6IfZero(FrId frame, const FrMouseMsgRec* rec) {
  if (!rec || rec->value != 0) return 0;
  FrNotifyParent(frame, kGmWinSharedCodeClick, 0, 0);
  return 1;
}

void CtlScrollToSelected(FrId view, int32_t selected) {
  if (selected < 0) return;
  const FrId list = CtlViewGetContent(view), clip = FrGetChild(view, CTL_VIEW_CHILD_CLIP);
  const FrId item = list ? CtlFrameListGetItem(list, selected) : 0;
  if (!item || !clip) return;
  const float left = FrMapPoint(item, Vec2{0, 0}, clip).x;
  // The item's left edge is measured from the clip, so adding it to the current position brings
  // that edge to the clip's left side. At position 100, an item at -30 scrolls to 70 and one at
  // 250 scrolls to 350.
  CtlViewSetScrollPosH(view, CtlViewGetScrollH(view).position + int32_t(left));
}

// A return of 0 means the double click was passed to the parent; other codes come back unchanged
// for the caller to handle.
uint32_t CtlForwardDoubleClick(FrId frame, uint32_t code) {
  if (code != kGmWinSharedCodeDouble) return code;
  FrNotifyParent(frame, kGmWinSharedCodeDouble, 0, 0);
  return 0;
}

uint32_t CtlNotifyClickOrDoubleB(FrId frame, const FrMouseMsgRec* rec) {
  if (!rec || rec->value != FrButtonLeft || !rec->inside) return 0;
  // Only bit 0 of doubleClick counts: 1 sends code 8, while 0 or 2 sends code 7.
  FrNotifyParent(frame, rec->doubleClick & 1 ? kGmWinSharedCodeDouble : kGmWinSharedCodeSelect, 0, 0);
  return 1;
}

// ---- Children and the frame itself --------------------------------------------------------

void CtlEnableChild0(FrId frame, int enable) {
  if (const FrId child = FrGetChild(frame, 0)) FrEnable(child, enable);
}

void CtlSendMsg70ToFirstChild(FrId frame, uintptr_t value) {
  if (const FrId child = FrGetChild(frame, 0)) FrSendMsg(child, kGmWinSharedMsgSet, value, 0);
}

void CtlTextMlMsg70Child0(FrId frame) { CtlSendMsg70ToFirstChild(frame, 0); }

void FrShowChildren(FrId frame, int show) {
  // The next sibling is taken before the change: a child may go away when hidden.
  for (FrId child = FrGetRelative(frame, 1, 0); child;) {
    // Relation 5 gives the sibling after the child, where relation 1 above gave the first child.
    const FrId next = FrGetRelative(frame, 5, child);
    FrShow(child, show);
    child = next;
  }
}

void CtlRefreshFrame(FrId frame) { FrInvalidate(frame); }

void CtlTipPlaceBySide(FrId frame) {
  Vec2 size{0, 0}, rootSize{0, 0};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  FrGetGeometry(0, nullptr, &rootSize, nullptr, nullptr);
  // The outer rectangle's centre, from the client origin the mapping starts at.
  const FrRect margins = FrGetMargins(frame);
  // With a size of 200 by 100 and margins of 10 and 20, the client point is (90, 30), which is
  // (100, 50) in the outer rectangle. The final 0 maps it to the root frame, whose size was read
  // above.
  const Vec2 centre = FrMapPoint(frame, Vec2{size.x / 2 - margins.x0, size.y / 2 - margins.y0}, 0);
  // On a root 1000 wide, a centre at 700 takes the right-hand placement; one at exactly 500 takes
  // the left.
  if (centre.x > rootSize.x / 2)
    FrSetTooltipPlacement(frame, GM_WIN_TIP_RIGHT_FRAME, GM_WIN_TIP_RIGHT_TIP, Vec2{0, 0});
  else
    FrSetTooltipPlacement(frame, GM_WIN_TIP_LEFT_FRAME, GM_WIN_TIP_LEFT_TIP, Vec2{0, 0});
}

void UiBroadcastScreenReq() { GameEvtSend<GameEvtGmLeaveGuildHall>(); }

// ---- Selectable rows ----------------------------------------------------------------------

void AtnCategoryRowSetNormal(FrId row) { GmWinSharedRow(row, GM_WIN_ROW_TEXT_NORMAL, 0); }
// Changes this row alone. The caller must set the previously selected row back to normal.
void AtnCategoryRowSetSelected(FrId row) { GmWinSharedRow(row, GM_WIN_ROW_TEXT_SELECTED, 1); }

// For a type other than 0 neither output is written, so the caller must initialise both. The table
// is static: it stays valid and must not be freed.
void AtnDefaultPairs(uint32_t type, const AtnPair** table, uint32_t* count) {
  if (type != 0) return;
  *table = kGmWinSharedPairs;
  *count = uint32_t(sizeof(kGmWinSharedPairs) / sizeof(kGmWinSharedPairs[0]));
}

// ---- The cursor frame ---------------------------------------------------------------------

void CtlCloseCursorFrame(uintptr_t) { FrCloseCursorFrame(); }

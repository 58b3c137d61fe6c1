// Layout 0, the turning book: an open book of 512 x 450 units that shows one
// spread at a time, the contents (slot 0) first. A spread is two page
// halves on page sheets: the contents list the pages with their numbers;
// a page shows its picture on the left and its title, body and number on
// the right, or the missing-page picture while it is not in the book.
#include "Base/rtl/FileApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Game/Windows/Book/BkBookApi.h"
#include "Game/Windows/Book/BkInternal.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a book model into frames and sends clicks back up. BkTurnBook owns the model and two
// BkSpread frames; on a tick it updates the model, then gives the spreads their slot numbers and
// the leaf position. A spread makes a pair of page halves or contents lists inside BkHalfHost
// frames and cuts them to the leaf's width. The halves and rows read their slot through
// BkPageInfoGet when a reload reaches them. Clicks climb as notification codes that BkSpread
// renumbers, until BkTurnBook turns the book or tells its own parent.
constexpr float kBkBookWidth = 512, kBkBookHeight = 450, kBkHalfWidth = 256;
constexpr uint32_t kBkChildStyle = 0, kBkTurnSound = 332789, kBkCursorFile = 134684;
constexpr uint32_t kBkTextTakeOut = 69950, kBkTextAction = 31437, kBkTextMissing = 69949, kBkTextInsert = 69948;
constexpr uint32_t kBkTextNumber = 4;
constexpr uint32_t kBkTitleColour = 0xFF054B50, kBkInkColour = 0xFF2A1A0A;
// The half hosts' and halves' child ids.
constexpr int32_t kBkSpreadLeft = 0, kBkSpreadRight = 1, kBkSpreadTocLeft = 4, kBkSpreadTocRight = 5;

// The name is built in a local buffer, which FileIdToName fills, so the buffer has to keep the
// size FILE_NAME_CHARS.
void BkPlayUi(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  UiPlaySound(name, 0);
}

// Message 74 carries the colour to the text frame; BkBodyView uses the same message for the body's
// ink.
FrId BkText(FrId parent, int32_t id, FrProc proc, uint32_t colour) {
  const FrId text = FrCreate(parent, kBkChildStyle, id, proc, 0, nullptr);
  FrSetMouseMask(text, 0, ~0u);
  FrSendMsg(text, 74, colour, 0);
  return text;
}

// Null and empty both hide the frame, but null leaves the old text in it while empty overwrites
// it. A caller that wants the frame hidden for another reason has to call FrShow after this, since
// text that is not empty shows it again.
void BkSetText(FrId frame, const wchar* text) {
  FrShow(frame, text && *text ? 1 : 0);
  if (text) CtlTextSetText(frame, text);
}

// A page's body: marked-up text in a skinned scroll view that scrolls
// vertically when the text is longer than the page.
constexpr uint32_t kBkBodyViewStyle = CTL_VIEW_VERT;

// The view makes its text itself from the content record, so the text is reached through
// CtlViewGetContent and not as a child of the half. The colour can be sent only once the view
// exists.
FrId BkBodyView(FrId parent, int32_t id) {
  const CtlViewContentRec content{kBkChildStyle, BkMarkedTextProc, 0};
  const FrId view = FrCreate(parent, kBkBodyViewStyle, id, BkScrollViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
  if (const FrId text = CtlViewGetContent(view)) FrSendMsg(text, 74, kBkInkColour, 0);
  return view;
}

// A new page starts at the top of its body; the same page keeps its place.
void BkSetBody(FrId view, const wchar* body, bool newPage) {
  if (const FrId text = CtlViewGetContent(view)) CtlTextMlSetText(text, body);
  if (newPage) CtlViewSetScrollPosV(view, 0);
}

// A hidden text counts as 0 high, so the layouts close up over it. Only the fixed gap the caller
// adds stays: a hidden name on the left half still costs 8 units.
float BkTextHeight(FrId frame, float width) {
  if (!FrIsVisible(frame)) return 0;
  return FrGetPreferredSize(frame, Vec2{width, 0}).y;
}

// The page sheet under a half: its paper by side, and the ornament at the outer edge.
void BkSheetPaint(FrId frame, const FrPaintRec* rec, uint32_t side, bool highlight, bool edge) {
  // Only paint passes with mask bit 1 draw the sheet. A side above 1 means the half has not been
  // given its side yet, and nothing is drawn.
  if (!(rec->mask & 1) || side > 1) return;
  // The right side has one sheet, art 6; the highlight picks art 4 over 3 on the left side only.
  const uint32_t art = side == 1 ? 6 : highlight ? 4 : 3;
  if (!BkArtHas(art)) return;
  const FrRect r{0, 0, rec->width, rec->height};
  BkArtDraw(frame, art, r, false, 0);
  if (edge && BkArtHas(10)) BkArtDrawEdge(frame, side == 0, r);
}

// ---- Page halves ------------------------------------------------------------------------------
class BkPageHalf : public UiCtlInstance {
 public:
  void OnPaint(uintptr_t p) override {
    // The right half loses its edge ornament on the last page. With 12 slots, slot 10 gives 11 <
    // 12 and keeps it, while slot 11 gives 12 < 12 and goes without. The left half has it on each
    // page.
    BkSheetPaint(frameId, reinterpret_cast<const FrPaintRec*>(p), side_, highlight_,
                 side_ == 0 || slot_ + 1 < BkContextGet()->slots);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = Vec2{kBkHalfWidth, kBkBookHeight};
  }

 protected:
  // Side 2 is the unset value that BkSheetPaint refuses; the derived classes set 0 or 1 when they
  // attach. Slot 0 is the contents, so it never equals the slot of a real page.
  uint32_t side_ = 2, slot_ = 0;
  bool highlight_ = false;
};

// The left half of a page spread: child 0 takes the page out, 1 is the book's action, 3 the
// picture and 4 the book's name. The ids are fixed by the lookups in OnChildNotify, OnLayout and
// Refresh.
class BkPageHalfLeft : public BkPageHalf {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    side_ = 0;
    FrCreate(frameId, kBkChildStyle, 0, CtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kBkTextTakeOut)), nullptr);
    FrCreate(frameId, kBkChildStyle, 1, CtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kBkTextAction)), nullptr);
    FrCreate(frameId, kBkChildStyle, 3, BkButtonProc, 0, nullptr);
    BkText(frameId, 4, BkTextStyle13Proc, kBkTitleColour);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Only code 6 of the two buttons is passed on: take-out leaves as 8 and the action as 7.
    // BkSpread turns these into 10 and 6 for BkTurnBook.
    if (n->code != 6) return;
    if (n->childId == 0) FrNotifyParent(frameId, 8, slot_, 0);
    else if (n->childId == 1) FrNotifyParent(frameId, 7, slot_, 0);
  }
  // Positions count from the bottom left: the name hangs from the top, the buttons stack up from
  // 12, and the picture gets what is left between. At 256 units wide, x0 is 20, x1 is 248 and w is
  // 228; the wider margin lies at the book's outer edge.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float x0 = 20, x1 = size[0] - 8, w = x1 - x0;
    float top = size[1] - 24;
    const FrId name = FrGetChild(frameId, 4);
    const float h = BkTextHeight(name, w);
    FrSetRect(name, Vec2{x0, top - h}, Vec2{w, h});
    top -= h + 8;
    float bottom = 12;
    // The action comes first and so sits lowest, with take-out above it. A hidden button uses no
    // height: with both shown they stand at 12 and 40 and the picture starts at 68, with one shown
    // it starts at 40.
    for (int32_t id : {1, 0}) {
      const FrId button = FrGetChild(frameId, id);
      if (!FrIsVisible(button)) continue;
      FrSetRect(button, Vec2{x0 + (w - 100) / 2, bottom}, Vec2{100, 24});
      bottom += 28;
    }
    const FrId picture = FrGetChild(frameId, 3);
    // The picture is asked for its size within the free area, then clamped to it as well, so an
    // answer that is too large cannot reach the name or the buttons. A smaller picture is centred
    // both ways.
    const Vec2 want = FrGetPreferredSize(picture, Vec2{w, top - bottom});
    const float pw = std::min(want.x, w), ph = std::min(want.y, top - bottom);
    FrSetRect(picture, Vec2{x0 + (w - pw) / 2, bottom + (top - bottom - ph) / 2}, Vec2{pw, ph});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == BK_MSG_RELOAD) Refresh(uint32_t(p));
    return 0;
  }

 private:
  // Loads a slot into the children that OnAttach made, so the same half can go from page to page
  // without being rebuilt. What is shown or hidden here decides the stacking in OnLayout, hence
  // the layout request at the end.
  void Refresh(uint32_t slot) {
    slot_ = slot;
    const BookPageInfo info = BkPageInfoGet(slot);
    BkSetText(FrGetChild(frameId, 4), BkGetBookName());
    const FrId picture = FrGetChild(frameId, 3);
    // The three tests run in this order because entry may be null, and a page can have an entry
    // without a picture.
    if (info.present && info.entry && info.entry->picture) {
      // The record is a local, so the pointer sent with BK_MSG_OPEN is good only while the message
      // is being handled.
      const BkPictureRec rec{(info.entry->flags & BK_PAGE_PORTRAIT) ? 0u : 1u, info.entry->picture,
                             (info.entry->flags & BK_PAGE_SMALL) ? 0u : 1u, 0};
      FrSendMsg(picture, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&rec), 0);
      highlight_ = false;
      FrShow(picture, 1);
    } else {
      // Without a picture to show, the sheet under the half changes to the highlighted art.
      highlight_ = true;
      FrShow(picture, 0);
    }
    FrShow(FrGetChild(frameId, 0), info.present && info.entry && (info.entry->flags & BK_PAGE_REMOVABLE));
    const FrId action = FrGetChild(frameId, 1);
    // The book's flags decide whether the action is shown at all; BkInstanceTypeIsZero only
    // decides whether it can be pressed.
    FrShow(action, (BkContextGet()->bookFlags & BK_BOOK_ACTION) ? 1 : 0);
    FrEnable(action, BkInstanceTypeIsZero());
    FrInvalidate(frameId);
    FrRequestLayout(frameId);
  }
};

// The right half has two arrangements over one set of children: title and body for a page in the
// book, or picture, words and insert line for a missing one. Refresh picks one through missing_,
// and OnLayout places only the children of that one, besides the number.
class BkPageHalfRight : public BkPageHalf {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    side_ = 1;
    const FrId icon = FrCreate(frameId, kBkChildStyle, 0, BkButtonAProc, 0, nullptr);
    FrSendMsg(icon, BK_ICON_MSG_VARIANT, 4, 0);
    FrCreate(frameId, kBkChildStyle, 2, BkMissingPictureProc, 0, nullptr);
    BkBodyView(frameId, 3);
    BkText(frameId, 4, BkTextStyle13Proc, kBkTitleColour);
    BkText(frameId, 5, BkTextStyle13Proc, kBkTitleColour);
    BkText(frameId, 6, BkTextStyle13Proc, kBkTitleColour);
    BkText(frameId, 7, BkTextStyle14Proc, kBkInkColour);
    // These two texts are the same for each slot, so they are set once here; Refresh only shows or
    // hides them.
    CtlTextSetText(FrGetChild(frameId, 6), TextFromId(kBkTextMissing));
    CtlTextSetText(FrGetChild(frameId, 4), TextFromId(kBkTextInsert));
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->childId == 0 && n->code == 6) FrNotifyParent(frameId, 6, slot_, 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float x0 = 8, x1 = size[0] - 20, w = x1 - x0;
    const FrId number = FrGetChild(frameId, 7);
    const float nh = BkTextHeight(number, w);
    // The number is as wide as its own text and centred: 12 units wide in a w of 228 puts it at 8
    // + 108 = 116.
    const float nw = FrGetPreferredSize(number, Vec2{w, 0}).x;
    FrSetRect(number, Vec2{x0 + (w - nw) / 2, 20}, Vec2{nw, nh});
    float top = size[1] - 24;
    if (!missing_) {
      const FrId title = FrGetChild(frameId, 5);
      const float th = BkTextHeight(title, w);
      FrSetRect(title, Vec2{x0, top - th}, Vec2{w, th});
      top -= th + 12;
      const FrId body = FrGetChild(frameId, 3);
      // The body ends 12 units above the number. With a number 14 high the bottom is 46; a tall
      // title can use up the rest, and then the height stops at 0 instead of going negative.
      const float bottom = 20 + nh + 12;
      FrSetRect(body, Vec2{x0, bottom}, Vec2{w, std::max(0.0f, top - bottom)});
      return;
    }
    // The missing arrangement starts 100 units lower. On a 450 high half, top goes from 426 to
    // 326, the picture covers 198 to 326, and the words begin at 178.
    top -= 100;
    const FrId picture = FrGetChild(frameId, 2);
    FrSetRect(picture, Vec2{x0 + (w - 128) / 2, top - 128}, Vec2{128, 128});
    top -= 128 + 20;
    // The words at their own width, centred under the picture.
    const FrId text = FrGetChild(frameId, 6);
    const float th = BkTextHeight(text, w);
    const float tw = std::min(w, FrGetPreferredSize(text, Vec2{w, 0}).x);
    FrSetRect(text, Vec2{x0 + (w - tw) / 2, top - th}, Vec2{tw, th});
    top -= th + 20;
    const FrId insert = FrGetChild(frameId, 4);
    // Icon and words are centred as one piece, so the 22 units of the icon are taken off the width
    // first. With w 228 and words 100 wide, left is 8 + (206 - 100) / 2 = 61: the icon covers 61
    // to 83 and the words run on to 183.
    const float iw = std::min(w - 22, FrGetPreferredSize(insert, Vec2{w - 22, 0}).x);
    const float ih = BkTextHeight(insert, iw);
    const float left = x0 + (w - 22 - iw) / 2;
    FrSetRect(FrGetChild(frameId, 0), Vec2{left, top - 22}, Vec2{22, 22});
    FrSetRect(insert, Vec2{left + 22, top - 22 + (22 - ih) / 2}, Vec2{iw, ih});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == BK_MSG_RELOAD) Refresh(uint32_t(p));
    return 0;
  }

 private:
  void Refresh(uint32_t slot) {
    const BookPageInfo info = BkPageInfoGet(slot);
    const FrId body = FrGetChild(frameId, 3);
    FrShow(body, info.texts.body ? 1 : 0);
    // slot_ must still hold the previous slot here: the comparison tells BkSetBody whether to
    // scroll back to the top. If slot_ were set first, a new page would open at the old page's
    // scroll position.
    if (info.texts.body) BkSetBody(body, info.texts.body, slot != slot_);
    slot_ = slot;
    CtlTextSetText(FrGetChild(frameId, 7), TextFormatId(kBkTextNumber, 1, slot, 0));
    BkSetText(FrGetChild(frameId, 5), BkPageTitle(info));
    missing_ = !info.present;
    // The insert line needs both: the page is not in the book, and there is a held item for it.
    const bool insert = missing_ && info.heldItem;
    FrShow(FrGetChild(frameId, 0), insert);
    FrShow(FrGetChild(frameId, 4), insert);
    FrShow(FrGetChild(frameId, 6), missing_);
    FrShow(FrGetChild(frameId, 2), missing_);
    // A missing page can still have body text, which the lines above have already shown, so it is
    // hidden again here.
    if (missing_) FrShow(body, 0);
    // BkSetText has just shown the title if there is one; this has to come after it to keep the
    // title off a missing page.
    FrShow(FrGetChild(frameId, 5), !missing_ && BkPageTitle(info));
    FrInvalidate(frameId);
    FrRequestLayout(frameId);
  }
  bool missing_ = false;
};

// ---- Contents ---------------------------------------------------------------------------------
constexpr float kBkRowHeight = 24;

// One line of the contents: icon, title, dotted leader and page number, for the slot that message
// 70 brings. It reports two things to its parent with that slot: 7 for a press on the row, 6 for
// its icon.
class BkTocRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kBkChildStyle, 0, BkButtonAProc, 0, nullptr);
    BkText(frameId, 1, BkTextStyle12Proc, kBkTitleColour);
    BkText(frameId, 2, BkTextStyle12Proc, kBkInkColour);
    BkText(frameId, 3, BkTextStyle12Proc, kBkInkColour);
    // The leader is one fixed run of dots; OnLayout sets how much of the row it may take, and the
    // text itself never changes.
    CtlTextSetTextLayout(FrGetChild(frameId, 2), u" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .");
  }
  void OnButtonDown(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (m && m->value == FrButtonLeft) FrNotifyParent(frameId, 7, slot_, 0);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->childId == 0 && n->code == 6) FrNotifyParent(frameId, 6, slot_, 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    FrSetRect(FrGetChild(frameId, 0), Vec2{0, (h - 22) / 2}, Vec2{22, 22});
    const FrId number = FrGetChild(frameId, 3);
    const Vec2 ns = FrGetPreferredSize(number, Vec2{w, 0});
    FrSetRect(number, Vec2{w - ns.x, (h - ns.y) / 2}, ns);
    const FrId title = FrGetChild(frameId, 1);
    // The title may use at most w - 60, which keeps room for the icon before it and the number
    // after it.
    const Vec2 ts = FrGetPreferredSize(title, Vec2{w - 60, 0});
    const float tw = std::min(ts.x, w - 60);
    FrSetRect(title, Vec2{26, (h - ts.y) / 2}, Vec2{tw, ts.y});
    const FrId leader = FrGetChild(frameId, 2);
    // The leader fills the gap between title and number with 4 units free on both sides. In a row
    // of 228 with a title of 100 and a number of 12 it starts at 130 and is 82 wide. A long title
    // leaves no room, and the width stops at 0.
    const float lx = 26 + tw + 4, lw = std::max(0.0f, w - ns.x - 4 - lx);
    FrSetRect(leader, Vec2{lx, (h - ts.y) / 2}, Vec2{lw, ts.y});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == 70) Refresh(uint32_t(p));
    return 0;
  }

 private:
  void Refresh(uint32_t slot) {
    slot_ = slot;
    const BookPageInfo info = BkPageInfoGet(slot);
    const FrId icon = FrGetChild(frameId, 0);
    const bool layout1 = BkContextGet()->layout == 1;
    // Three cases: a page in the book gets variant 3 with state 0, a page whose item is held gets
    // the insert variant, and otherwise there is no icon. The insert variant is 4, or 2 when the
    // rows serve layout 1.
    uint32_t variant = BK_ICON_NONE, state = BK_ICON_LIVE;
    if (info.present) variant = 3, state = 0;
    else if (info.heldItem) variant = layout1 ? 2 : 4;
    FrSendMsg(icon, BK_ICON_MSG_VARIANT, variant, 0);
    FrSendMsg(icon, BK_ICON_MSG_STATE, state, 0);
    // Only the insert icon can be pressed. The mouse mask is changed together with the enable
    // state, and both are set on each refresh because the row may be reused after its page went in
    // or out.
    const bool live = !info.present && info.heldItem;
    FrEnable(icon, live);
    FrSetMouseMask(icon, live ? 17u : 0u, live ? 0u : ~0u);
    CtlTextSetText(FrGetChild(frameId, 3), TextFormatId(kBkTextNumber, 1, slot, 0));
    // Layout 1 shows the rows without number and leader; both are still created and placed.
    FrShow(FrGetChild(frameId, 3), !layout1);
    FrShow(FrGetChild(frameId, 2), !layout1);
    BkSetText(FrGetChild(frameId, 1), BkPageTitle(info));
    FrRequestLayout(frameId);
  }
  uint32_t slot_ = 0;
};

// One side of the contents. It lists the slots from first_ up to but not including last_, as rows
// with the child id 100 + slot. An empty range shows the cover picture and cover text instead, as
// far as the context has them.
class BkToc : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    BkText(frameId, 3, BkTextStyle13Proc, kBkTitleColour);
    FrCreate(frameId, kBkChildStyle, 1, BkButtonProc, 0, nullptr);
    BkText(frameId, 4, BkTextStyle14Proc, kBkTitleColour);
    // This heading stands until Refresh finds a book name to put in its place.
    CtlTextSetText(FrGetChild(frameId, 4), TextFromId(71972));
  }
  void OnPaint(uintptr_t p) override {
    BkSheetPaint(frameId, reinterpret_cast<const FrPaintRec*>(p), side_, false, side_ == 1);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Ids from 100 up are rows. The row's slot travels on in p1, so the levels above need not know
    // the row's id.
    if (n->childId >= 100 && (n->code == 6 || n->code == 7)) FrNotifyParent(frameId, n->code, n->p1, 0);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = Vec2{kBkHalfWidth, kBkBookHeight};
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // The margins mirror each other: 20 at the book's outer edge and 8 at the fold.
    const float x0 = side_ == 1 ? 8 : 20, x1 = size[0] - (side_ == 1 ? 20 : 8), w = x1 - x0;
    float top = size[1] - 24;
    const FrId heading = FrGetChild(frameId, 4);
    const Vec2 hs = FrGetPreferredSize(heading, Vec2{w, 0});
    FrSetRect(heading, Vec2{x0 + (w - std::min(hs.x, w)) / 2, top - hs.y}, Vec2{std::min(hs.x, w), hs.y});
    top -= hs.y + 16;
    for (uint32_t slot = first_; slot < last_; ++slot) {
      FrSetRect(FrGetChild(frameId, int32_t(100 + slot)), Vec2{x0, top - kBkRowHeight}, Vec2{w, kBkRowHeight});
      // A row takes 28 units with its gap, so nine rows use 252 of the page's height.
      top -= kBkRowHeight + 4;
    }
    const FrId cover = FrGetChild(frameId, 1);
    const Vec2 cs = FrGetPreferredSize(cover, Vec2{w, top - 80});
    // The cover leaves the lowest 80 units to the cover text, which stands at 24. The clamp keeps
    // the height from going negative when little room is left.
    const float cw = std::min(cs.x, w), ch = std::min(cs.y, std::max(0.0f, top - 80));
    FrSetRect(cover, Vec2{x0 + (w - cw) / 2, top - ch}, Vec2{cw, ch});
    const FrId text = FrGetChild(frameId, 3);
    const float th = BkTextHeight(text, w);
    FrSetRect(text, Vec2{x0, 24}, Vec2{w, th});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == BK_MSG_RELOAD && p) Refresh(*reinterpret_cast<const BkTocRange*>(p));
    return 0;
  }

 private:
  void Refresh(const BkTocRange& range) {
    first_ = range.first;
    // A range that ends before it starts is made empty, so the loops here and in OnLayout do
    // nothing and first_ == last_ still means empty.
    last_ = std::max(range.first, range.last);
    side_ = range.side;
    const BkContext* c = BkContextGet();
    const bool empty = first_ == last_;
    const FrId cover = FrGetChild(frameId, 1);
    if (empty && c->coverPicture) {
      const BkPictureRec rec{1, c->coverPicture, 1, 0};
      FrSendMsg(cover, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    FrShow(cover, empty && c->coverPicture);
    // Rows of slots no longer listed go; the listed ones are made once.
    for (uint32_t slot = 1; slot < 20; ++slot) {
      const FrId row = FrGetChild(frameId, int32_t(100 + slot));
      if (row && (slot < first_ || slot >= last_)) FrDestroy(row);
    }
    for (uint32_t slot = first_; slot < last_; ++slot) {
      FrId row = FrGetChild(frameId, int32_t(100 + slot));
      if (!row) row = FrCreate(frameId, kBkChildStyle, int32_t(100 + slot), BkTocRowProc, 0, nullptr);
      // Rows that were kept are sent their slot again too, since the page may have been put in or
      // taken out since the last refresh.
      FrSendMsg(row, 70, slot, 0);
    }
    const FrId text = FrGetChild(frameId, 3);
    FrShow(text, empty && c->coverText != BK_TEXT_NONE);
    if (empty && c->coverText != BK_TEXT_NONE) CtlTextSetText(text, TextFromId(c->coverText));
    if (const wchar* name = BkGetBookName()) CtlTextSetText(FrGetChild(frameId, 4), name);
    FrInvalidate(frameId);
    FrRequestLayout(frameId);
  }
  uint32_t first_ = 0, last_ = 0, side_ = 2;
};

// ---- The half host ----------------------------------------------------------------------------
// A whole half's frame inside a page frame, so that a half narrowed by the
// leaf keeps its full-width layout and is only cut (the right one from its
// left, by the page frame's content offset).
struct BkHalfContent {
  uint32_t style;
  FrProc proc;
  uintptr_t data;
};
// The host takes this message itself and hands others on to its content, so no content may use the
// same number.
constexpr uint32_t kBkHostMsgContent = 0x7FFFFFFF;

class BkHalfHost : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override { FrSetMouseMask(frameId, 0, ~0u); }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // The content's notices are passed up unchanged from code 6 on. BkSpread then sees them under
    // the host's id and tells pages from contents by that id.
    if (n->childId == 0 && n->code > 5) FrNotifyParent(frameId, n->code, n->p1, n->p2);
  }
  void OnLayout(uintptr_t) override {
    // The content is given the full half size whatever the host's own size is; this is what keeps
    // the page from being laid out again while the leaf moves.
    if (const FrId content = FrGetChild(frameId, 0)) FrSetRect(content, Vec2{0, 0}, Vec2{kBkHalfWidth, kBkBookHeight});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = Vec2{kBkHalfWidth, kBkBookHeight};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    if (message == kBkHostMsgContent) {
      const auto* c = reinterpret_cast<const BkHalfContent*>(p1);
      // The old content goes first because both would have child id 0. A null record only removes
      // it.
      if (const FrId old = FrGetChild(frameId, 0)) FrDestroy(old);
      if (c) FrCreate(frameId, c->style, 0, c->proc, c->data, nullptr);
      FrRequestLayout(frameId);
      return 0;
    }
    const FrId content = FrGetChild(frameId, 0);
    return content ? FrSendMsg(content, message, p1, p2) : 0;
  }
};

// ---- The spread -------------------------------------------------------------------------------
class BkSpread : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    for (int32_t id : {2, 3}) {
      const FrId strip = FrCreate(frameId, kBkChildStyle, id, id == 2 ? BkStripAProc : BkStripBProc, 0, nullptr);
      FrShow(strip, 0);
      // The strips lie one layer above the halves and stay hidden until Place has a leaf to shade.
      FrSetLayer(strip, 1);
    }
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Page and contents codes overlap, so they are renumbered by the child they come from. Insert
    // becomes 9 from a page and 12 from the contents; code 7 is the action (6) from a page but a
    // chosen row (13) from the contents.
    if (n->childId == kBkSpreadLeft || n->childId == kBkSpreadRight) {
      if (n->code == 6) FrNotifyParent(frameId, 9, n->p1, 0);
      else if (n->code == 7) FrNotifyParent(frameId, 6, 0, 0);
      else if (n->code == 8) FrNotifyParent(frameId, 10, 0, 0);
    } else if (n->childId == kBkSpreadTocLeft || n->childId == kBkSpreadTocRight) {
      if (n->code == 6) FrNotifyParent(frameId, 12, n->p1, 0);
      else if (n->code == 7) FrNotifyParent(frameId, 13, n->p1, 0);
    }
  }
  void OnLayout(uintptr_t) override { Place(); }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = Vec2{kBkBookWidth, kBkBookHeight};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == BK_MSG_OPEN && p) {
      leaf_ = *reinterpret_cast<const BkLeafRec*>(p);
      Place();
    } else if (message == BK_MSG_REFRESH) {
      Show(int32_t(p));
      Place();
    }
    return 0;
  }

 private:
  // The halves flat, or as the leaf: both halves w wide at the leaf's edge
  // and the fold, the strips at the fold fading near the book's edges.
  void Place() {
    // Show drops one pair of hosts before it makes the other, so looking for the page hosts first
    // and the contents hosts second finds the pair that is there.
    FrId left = FrGetChild(frameId, kBkSpreadLeft), right = FrGetChild(frameId, kBkSpreadRight);
    if (!left) left = FrGetChild(frameId, kBkSpreadTocLeft);
    if (!right) right = FrGetChild(frameId, kBkSpreadTocRight);
    const FrId strips[2] = {FrGetChild(frameId, 2), FrGetChild(frameId, 3)};
    // Despite its name, onTop marks the spread that lies flat; AssignPages gives it the lower
    // layer. Full size and zero offsets are set again here because the same frame may have been a
    // cut leaf just before.
    if (leaf_.onTop) {
      if (left) FrSetRect(left, Vec2{0.5f, 0}, Vec2{kBkHalfWidth, kBkBookHeight}), FrShow(left, 1);
      if (left) FrSetScrollOffset(left, Vec2{0, 0});
      if (right) {
        FrSetRect(right, Vec2{kBkHalfWidth, 0}, Vec2{kBkHalfWidth, kBkBookHeight}), FrShow(right, 1);
        FrSetScrollOffset(right, Vec2{0, 0});
      }
      for (FrId strip : strips) FrShow(strip, 0);
      return;
    }
    // With no turn under way the other spread has nothing to show, so its halves and strips are
    // all hidden.
    if (leaf_.direction == BK_DIR_NONE) {
      for (FrId f : {left, right, strips[0], strips[1]})
        if (f) FrShow(f, 0);
      return;
    }
    const float x = std::round(leaf_.x);
    const bool forward = leaf_.direction == BK_DIR_FORWARD;
    // The leaf's two halves share the width between its edge and the side of the book it turns
    // from. Forward at x 312, w is 100 and the fold 412: left half 312 to 412, right half 412 to
    // 512. Backward at x 200, w and fold are both 100: left half 0 to 100, right half 100 to 200.
    const float w = forward ? std::round((kBkBookWidth - x) / 2) : std::round(x / 2);
    const float fold = forward ? std::round(x + w) : w;
    // A leaf of 8 units or less is not drawn at all.
    const bool shown = w > 8;
    if (left) {
      // A zero offset clips: the left half's page is cut at the fold, not drawn over the right.
      FrSetRect(left, Vec2{(forward ? x : 0) + 0.5f, 0}, Vec2{w, kBkBookHeight}), FrShow(left, shown);
      FrSetScrollOffset(left, Vec2{0, 0});
    }
    if (right) {
      // The right half is cut from its left: its outer part stays in view.
      FrSetRect(right, Vec2{fold, 0}, Vec2{w, kBkBookHeight}), FrShow(right, shown);
      // The offset skips the part of the page next to the fold. At w 100 it is -156, so the last
      // 100 units of the 256 wide page are seen.
      FrSetScrollOffset(right, Vec2{-(kBkHalfWidth - w), 0});
    }
    // The two strips change sides with the direction, and message 70 tells them which way the leaf
    // goes.
    const FrId leftStrip = forward ? strips[0] : strips[1], rightStrip = forward ? strips[1] : strips[0];
    const float sw = std::min(w, 128.0f);
    const float e = x - 20;
    // Strips are at full strength for x from 84 to 428 and fade over 64 units beyond that: x 460
    // gives (512 - 480) / 64 = 0.5, and so does x 52 with (52 - 20) / 64. Nearer the edges the
    // value leaves 0 to 1, so it is clamped.
    float a = 1;
    if (x + 20 > 448) a = (kBkBookWidth - (x + 20)) / 64;
    else if (e < 64) a = e / 64;
    a = std::clamp(a, 0.0f, 1.0f);
    for (FrId strip : strips) FrSendMsg(strip, 70, forward ? 1 : 0, 0);
    FrSetRect(leftStrip, Vec2{fold - sw + 0.5f, 0}, Vec2{sw, kBkBookHeight});
    FrSetRect(rightStrip, Vec2{fold - 0.5f, 0}, Vec2{sw, kBkBookHeight});
    FrShow(leftStrip, shown && left), FrShow(rightStrip, shown && right);
    FrSetOpacity(leftStrip, a), FrSetOpacity(rightStrip, a);
  }
  // Until the first BK_MSG_OPEN arrives, the spread counts as flat.
  BkLeafRec leaf_{0, 1, BK_DIR_NONE};

  void Drop(std::initializer_list<int32_t> ids) {
    for (int32_t id : ids)
      if (const FrId f = FrGetChild(frameId, id)) FrDestroy(f);
  }
  // Returns the host that is already there, so going from one page to the next only reloads the
  // halves. A new host gets its content by message right away, before the caller sends the reload
  // that the host passes on.
  FrId Make(int32_t id, FrProc proc) {
    if (const FrId f = FrGetChild(frameId, id)) return f;
    const FrId host = FrCreate(frameId, kBkChildStyle, id, BkHalfHostProc, 0, nullptr);
    const BkHalfContent content{kBkChildStyle, proc, 0};
    FrSendMsg(host, kBkHostMsgContent, reinterpret_cast<uintptr_t>(&content), 0);
    return host;
  }
  // A negative number empties the spread, 0 makes the contents, and a higher one is a page's slot.
  void Show(int32_t spread) {
    if (spread < 0) {
      Drop({kBkSpreadLeft, kBkSpreadRight, kBkSpreadTocLeft, kBkSpreadTocRight});
    } else if (spread == 0) {
      Drop({kBkSpreadLeft, kBkSpreadRight});
      const uint32_t slots = BkContextGet()->slots;
      // The lists take nine slots each, and the ranges are cut to the slot count. With 12 slots
      // the left lists 1 to 9 and the right 10 and 11; with 5 the left lists 1 to 4 and the right
      // is empty, so it shows the cover.
      const BkTocRange left{std::min(1u, slots), std::min(10u, slots), 0};
      const BkTocRange right{std::min(10u, slots), std::min(19u, slots), 1};
      FrSendMsg(Make(kBkSpreadTocLeft, BkTocProc), BK_MSG_RELOAD, reinterpret_cast<uintptr_t>(&left), 0);
      FrSendMsg(Make(kBkSpreadTocRight, BkTocProc), BK_MSG_RELOAD, reinterpret_cast<uintptr_t>(&right), 0);
    } else {
      Drop({kBkSpreadTocLeft, kBkSpreadTocRight});
      FrSendMsg(Make(kBkSpreadLeft, BkPageHalfLeftProc), BK_MSG_RELOAD, uint32_t(spread), 0);
      FrSendMsg(Make(kBkSpreadRight, BkPageHalfRightProc), BK_MSG_RELOAD, uint32_t(spread), 0);
    }
    FrRequestLayout(frameId);
  }
};

// ---- The book ---------------------------------------------------------------------------------
uint32_t BkBookClock() { return BkTimeMs(); }
// The number is used as an index into BK_BOOK_SOUND_FILES without a check, so it has to be one of
// the table's entries.
void BkBookSound(uint32_t number) { BkPlayUi(BK_BOOK_SOUND_FILES[number]); }

// The top of the tree: it feeds mouse and ticks to the BkBook model and shows the result on two
// spread frames, children 0 and 1. Neither frame is tied to a role; slots_ records which spread
// each one holds and whether it lies flat.
class BkTurnBook : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    BkArtBuild(0);
    // The model gets its clock and sound as plain functions, set before a mouse message or tick
    // can reach it.
    book_.clock = BkBookClock;
    book_.sound = BkBookSound;
    FrCreate(frameId, kBkChildStyle, 0, BkSpreadProc, 0, nullptr);
    FrSetLayer(FrCreate(frameId, kBkChildStyle, 1, BkSpreadProc, 0, nullptr), -1);
    FrSetLayer(FrCreate(frameId, BK_ARROW_STYLE_CLOSE, 2, BkButtonBProc, 0, nullptr), 1);
    FrSetLayer(FrCreate(frameId, BK_ARROW_STYLE_BACK, 3, BkButtonBProc, 0, nullptr), 1);
    FrListen(frameId, FR_BCAST_TICK);
    wchar cursor[FILE_NAME_CHARS];
    FileIdToName(kBkCursorFile, cursor);
    FrSetCursorImage(frameId, cursor, 7, 14);
  }
  void OnButtonDown(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (m && m->value == FrButtonLeft) BkBookGrab(&book_, Vec2{m->x, m->y});
  }
  void OnMouseMove(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    // A move counts as a drag only while the left button is held.
    if (m && (m->held & (1u << FrButtonLeft))) BkBookDrag(&book_, Vec2{m->x, m->y});
  }
  void OnButtonUp(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (m && m->value == FrButtonLeft) BkBookRelease(&book_, Vec2{m->x, m->y});
  }
  void OnTick(uintptr_t p) override {
    if (const auto* tick = reinterpret_cast<const FrTickRec*>(p)) AssignPages(tick->smoothed);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->childId == 2 && n->code == 6) FrNotifyParent(frameId, BK_NOTIFY_CLOSE, 0, 0);
    else if (n->childId == 3 && n->code == 6) BkBookTurnTo(&book_, 0);
    else if (n->childId == 0 || n->childId == 1) {
      switch (n->code) {
        case 6: FrNotifyParent(frameId, BK_NOTIFY_ACTION, 0, 0); break;
        case 9:
        case 12: FrNotifyParent(frameId, BK_NOTIFY_INSERT, n->p1, 0); break;
        // The page half's notice carries no slot this far, so the page is read from the frame that
        // sent it.
        case 10: FrNotifyParent(frameId, BK_NOTIFY_TAKE_OUT, uint32_t(slots_[n->childId].spread), 0); break;
        case 13:
          // The row's slot is checked against the current count before the turn.
          if (int32_t(n->p1) < book_.count) BkBookTurnTo(&book_, int32_t(n->p1));
          break;
        default: break;
      }
    }
  }
  void OnLayout(uintptr_t) override {
    FrSetRect(FrGetChild(frameId, 0), Vec2{0, 0}, Vec2{kBkBookWidth, kBkBookHeight});
    FrSetRect(FrGetChild(frameId, 1), Vec2{0, 0}, Vec2{kBkBookWidth, kBkBookHeight});
    // The arrows stand mostly outside the book and overlap it by 6 units: close runs from 506 to
    // 570 beside the 512 wide book, back from -58 to 6.
    FrSetRect(FrGetChild(frameId, 2), Vec2{506, 380}, Vec2{64, 36});
    FrSetRect(FrGetChild(frameId, 3), Vec2{-58, 380}, Vec2{64, 36});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = Vec2{kBkBookWidth, kBkBookHeight};
  }
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == BK_MSG_OPEN) {
      book_.count = int32_t(BkContextGet()->slots);
      // An opened book starts at the contents. AssignPages with no time passed fills slots_ at
      // once, so the loop below sends the new spread numbers and not those of the last book.
      BkBookGoTo(&book_, 0, true);
      AssignPages(0);
    } else if (message == BK_MSG_REFRESH) {
      book_.count = int32_t(BkContextGet()->slots);
    }
    // The range test rests on the order of the BK_MSG values. Both frames are refreshed even when
    // their spread number is the same, because AssignPages sends a refresh only when the number
    // changes and the pages' contents may have.
    if (message >= BK_MSG_OPEN && message <= BK_MSG_RELOAD)
      for (int32_t i = 0; i < 2; ++i) FrSendMsg(FrGetChild(frameId, i), BK_MSG_REFRESH, uintptr_t(slots_[i].spread), 0);
    return 0;
  }
  const BkBook& Model() const { return book_; }

 private:
  struct PageSlot {
    uint32_t onTop;
    int32_t spread;
  };
  // Advances the model by dt and deals its two spreads, the revealed one and the current one, to
  // the two frames. A frame that already holds a wanted spread keeps it, so its halves are not
  // reloaded in the middle of a turn.
  void AssignPages(float dt) {
    if (BkContextGet()->kind == BK_KIND_NONE) return;
    BkBookUpdate(&book_, dt);
    auto showing = [this](int32_t spread) {
      for (int32_t i = 0; i < 2; ++i)
        if (slots_[i].spread == spread) return i;
      return -1;
    };
    // f is the frame for the revealed spread, g for the current one, -1 where no frame holds it.
    // If frames 0 and 1 hold 3 and 4, 4 is current and 5 is revealed, then g is 1 and f becomes 0:
    // frame 0 loads 5 and frame 1 is left alone.
    int32_t f = showing(book_.revealed), g = showing(book_.current);
    if (f >= 0 && g < 0) g = 1 - f;
    if (f < 0) {
      f = g == 0 ? 1 : 0;
      if (g < 0) g = 1;
    }
    // Holds as long as the model's two spreads differ; if they were equal, both searches could
    // find the same frame.
    EDASSERTMSG(f != g, "BkTurnBook.cpp: one page frame for both spreads");
    const PageSlot next[2] = {{0, book_.revealed}, {1, book_.current}};
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t i = k == 0 ? f : g;
      const FrId page = FrGetChild(frameId, i);
      // The comparison has to come before slots_ is overwritten. The refresh then goes out ahead
      // of the leaf record, so the halves exist when the spread places them.
      const bool changed = slots_[i].spread != next[k].spread;
      slots_[i] = next[k];
      if (changed) FrSendMsg(page, BK_MSG_REFRESH, uintptr_t(slots_[i].spread), 0);
      // The leaf's layer 0 against -1 for the flat spread keeps their order right when the frames
      // trade roles.
      FrSetLayer(page, slots_[i].onTop ? -1 : 0);
      const BkLeafRec leaf{book_.leaf, slots_[i].onTop, book_.direction};
      FrSendMsg(page, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&leaf), 0);
    }
  }
  BkBook book_;
  // Spread -1 is an empty frame; the first AssignPages replaces these values.
  PageSlot slots_[2] = {{1, -1}, {0, -1}};
};

}  // namespace

uint32_t BkPageHalfLeftProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkPageHalfLeft>(msg, p1, p2);
}
uint32_t BkPageHalfRightProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkPageHalfRight>(msg, p1, p2);
}
uint32_t BkTocRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkTocRow>(msg, p1, p2);
}
uint32_t BkTocProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiCtlInstanceProc<BkToc>(msg, p1, p2); }
uint32_t BkHalfHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkHalfHost>(msg, p1, p2);
}
uint32_t BkSpreadProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkSpread>(msg, p1, p2);
}
uint32_t BkTurnBookProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkTurnBook>(msg, p1, p2);
}

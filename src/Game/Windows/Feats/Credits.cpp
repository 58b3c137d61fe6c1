// The credits: a chapter's credit rows as blocks of headings and texts,
// shown in a dialog with a chapter list or rolled across the screen once.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Feats/FeatsApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Fills a list with one block per credit row of a chapter and either shows it below a chapter
// selector or rolls it upwards until it has left the window and the frame destroys itself. Show
// clears the list and adds the blocks, each created with its row. A block requests its texts by id
// and gets them decoded in OnDecodedText, where CreditsCategorySetText splits them at semicolons
// into child texts. Walk then serves both to measure and to place these children. When rolling,
// OnLayout sets the limit against which OnTick checks its offset.
constexpr uint32_t kCreditsViewStyle = 0x20000, kCreditsChaptersStyle = 256, kCreditsListStyle = 256;
constexpr uint32_t kCreditsNotifyChosen = 6, kCreditsListClear = 70, kCreditsDropSelect = 81;
constexpr uint32_t kCreditsTextMsgFlags = 75, kCreditsTextFlags = 64;
constexpr uint32_t kCreditsPlaceStack = 274, kCreditsPlaceLeft = 280, kCreditsPlaceRight = 276;

// A frame procedure has no room for extra parameters, so the margins are template arguments and
// each set of four makes its own procedure. It answers the margins message alone and passes the
// others on.
template <int Left, int Bottom, int Right, int Top>
uint32_t CreditsMarginsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_MARGINS) return FrCallNextProc(msg, p1, p2);
  auto* m = reinterpret_cast<float*>(p2);
  m[0] = Left, m[1] = Bottom, m[2] = Right, m[3] = Top;
  return 0;
}

FrId CreditsText(FrId parent, int32_t id, uint32_t textStyle, FrProc margins) {
  const FrId text = FrCreate(parent, 0, id, CtlTextProc, 0, nullptr);
  FrSetTextStyle(text, textStyle);
  CtlSendMsg(text, kCreditsTextMsgFlags, kCreditsTextFlags);
  // The handler sits on top of the text control's own procedure and supplies only its margins.
  FrAddHandler(text, margins, 0);
  return text;
}

class Credits : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    dialog_ = FrTestStyle(frameId, CREDITS_STYLE_DIALOG);
    if (dialog_) {
      const CtlViewContentRec content{0, CtlFrameListProc, 0};
      FrCreate(frameId, kCreditsViewStyle, CREDITS_CHILD_LIST, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content),
               nullptr);
      const FrId chapters = FrCreate(frameId, kCreditsChaptersStyle, CREDITS_CHILD_CHAPTERS, UiCtlDropListProc, 0, nullptr);
      // The item data is the chapter number, counted from 1, while list positions count from 0.
      // OnChildNotify reads the data back, and Show subtracts 1 to select.
      for (uint32_t c = 1; c <= CREDITS_CHAPTERS; ++c) CtlDropListAddItem(chapters, TextFromId(ConstGetChapter(c)), c);
      return;
    }
    const FrId list = FrCreate(frameId, kCreditsListStyle, CREDITS_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    FrSetMouseMask(list, 0, ~0u);
    FrSetMouseMask(frameId, 0, ~0u);
    // Taken before the first tick, so the first step covers only the time since creation and not
    // the whole clock value.
    last_ = TimeGetMs();
    FrListen(frameId, FR_BCAST_TICK);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != CREDITS_CHILD_CHAPTERS || n->code != kCreditsNotifyChosen) return;
    const FrId chapters = FrGetChild(frameId, CREDITS_CHILD_CHAPTERS);
    const int32_t chosen = CtlDropListGetSelection(chapters);
    if (chosen >= 0) Show(CtlDropListGetItemData(chapters, chosen));
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (dialog_) {
      FrRect r{0, 0, size[0], size[1]};
      if (const FrId chapters = FrGetChild(frameId, CREDITS_CHILD_CHAPTERS)) FrPlaceInRect(chapters, GM_WIN_PLACE_TOP_FILL, &r, nullptr);
      if (const FrId view = FrGetChild(frameId, CREDITS_CHILD_LIST)) FrPlaceInRect(view, 0x60, &r, nullptr);
      return;
    }
    const FrId list = FrGetChild(frameId, CREDITS_CHILD_LIST);
    if (!list) return;
    const float h = FrGetPreferredSize(list, Vec2{size[0], 0}).y;
    // Places the list wholly below the window, its top edge at the bottom edge. The scroll offset
    // then lifts it into view.
    FrSetRect(list, Vec2{0, -h}, Vec2{size[0], h});
    // The way until the last line has passed the top: a list 2000 high in a window 600 high needs
    // 2600. A new layout recomputes this when the content or the window changes.
    limit_ = h + size[1];
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // Only the dialog asks for a size of its own; the rolling form leaves the answer untouched.
    if (!rec || !rec->answer || !dialog_) return;
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    for (int32_t id : {CREDITS_CHILD_CHAPTERS, CREDITS_CHILD_LIST})
      if (const FrId f = FrGetChild(frameId, id)) FrMeasureInRect(f, GM_WIN_PLACE_TOP_FILL, &r, &used, nullptr);
    *rec->answer = Vec2{used.x, CTL_LAYOUT_UNLIMITED - r.y1};
  }

  void OnTick(uintptr_t) override {
    if (dialog_) return;
    // Time, not frames: a slow frame moves the list further. The clock wraps.
    const uint32_t now = TimeGetMs();
    // The unsigned subtraction stays right across the clock's wrap: from 0xFFFFFFF0 to 0x10 it
    // gives 32 milliseconds.
    offset_ += float(now - last_) * CREDITS_ROLL_PER_MS;
    last_ = now;
    // The limit is 0 until the first layout, and without that test the frame would be destroyed on
    // its first tick.
    if (limit_ > 0 && offset_ > limit_) {
      FrDestroy(frameId);
      return;
    }
    FrSetScrollOffset(frameId, Vec2{0, offset_});
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == CREDITS_MSG_CHAPTER) Show(uint32_t(p));
    return 0;
  }

 private:
  // In the dialog the child is a scrolling view and the list is its content; in the rolling form
  // the child is the list itself. The result is 0 while the child does not exist.
  FrId List() const {
    const FrId child = FrGetChild(frameId, CREDITS_CHILD_LIST);
    return dialog_ && child ? CtlViewGetContent(child) : child;
  }

  void Show(uint32_t chapter) {
    const FrId chapters = FrGetChild(frameId, CREDITS_CHILD_CHAPTERS);
    // Keeps the selector in step when the chapter came by message and not by a choice. The rolling
    // form has no selector, and a chapter outside the range leaves it as it is.
    if (chapters && chapter >= 1 && chapter <= CREDITS_CHAPTERS) CtlSendMsg(chapters, kCreditsDropSelect, chapter - 1);
    const FrId list = List();
    if (!list) return;
    CtlSendMsg(list, kCreditsListClear, 0);
    uint32_t cursor = 0;
    // The cursor carries the position from one row to the next, and its value after the step also
    // serves as the new block's child id.
    while (const ConstCreditRec* row = CreditsRowNext(chapter, &cursor))
      CtlFrameListAddFrame(list, 0, int32_t(cursor), CreditsCategoryProc, reinterpret_cast<uintptr_t>(row));
    FrRequestLayout(frameId);
  }

  bool dialog_ = false;
  uint32_t last_ = 0;
  float offset_ = 0;
  float limit_ = 0;
};

class CreditsCategory : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* row = reinterpret_cast<const ConstCreditRec*>(CtlCreationDatum(p));
    EDASSERTMSG(row, "Credits.cpp: a block without its row");
    // The text ids are copied because SetTexts needs them again after a font change.
    single_ = row->single;
    two_ = row->twoColumn;
    if (row->heading != TextIdNone)
      CtlTextSetText(CreditsText(frameId, CREDITS_BLOCK_HEADING, 9, CreditsMarginsProc<0, 16, 0, 64>),
                     TextFromId(row->heading));
    if (row->subheading != TextIdNone)
      CtlTextSetText(CreditsText(frameId, CREDITS_BLOCK_SUBHEADING, 8, CreditsMarginsProc<0, 8, 0, 32>),
                     TextFromId(row->subheading));
    FrSetMouseMask(frameId, 0, ~0u);
    SetTexts();
    FrListen(frameId, FR_BCAST_FONT_SET);
  }

  void OnFontsChanged(uintptr_t) override { SetTexts(); }

  void OnDecodedText(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p);
    if (!rec) return;
    const wchar* text = rec->text ? rec->text : u"";
    // The key is the one given to FrSetText, so the two texts may arrive in either order. A key of
    // neither part returns without a new layout.
    if (rec->key == CREDITS_PART_SINGLE) {
      CreditsCategorySetText(frameId, text, CREDITS_BLOCK_SINGLE, CREDITS_BLOCK_SINGLE_LIMIT, single_ != TextIdNone);
    } else if (rec->key == CREDITS_PART_TWO) {
      CreditsCategorySetText(frameId, text, CREDITS_BLOCK_TWO, CREDITS_BLOCK_TWO_LIMIT, single_ != TextIdNone);
    } else {
      return;
    }
    FrRefreshPlacement(frameId);
    FrRequestLayout(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    Walk(&r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    *rec->answer = Walk(&r, &used);
  }

 private:
  // Only requests the texts; the children are built when the decoded text comes back.
  void SetTexts() {
    if (single_ != TextIdNone) FrSetText(frameId, TextFromId(single_), CREDITS_PART_SINGLE);
    if (two_ != TextIdNone) FrSetText(frameId, TextFromId(two_), CREDITS_PART_TWO);
  }

  // The stack (headings, single-column texts) from the top, then the two
  // columns side by side in the halves of what is left.
  Vec2 Walk(FrRect* r, Vec2* used) {
    Vec2 stack{0, 0};
    const float top = r->y1;
    const auto place = [&](FrId f, uint32_t flags, FrRect* in, Vec2* run) {
      if (used) FrMeasureInRect(f, flags, in, run, nullptr);
      else FrPlaceInRect(f, flags, in, nullptr);
    };
    for (int32_t id = CREDITS_BLOCK_HEADING; id < CREDITS_BLOCK_SINGLE_LIMIT; ++id) {
      const FrId f = FrGetChild(frameId, id);
      if (!f) {
        // Either heading may be absent, so a gap there is skipped. Single texts are numbered
        // without gaps, so the first missing one ends the stack.
        if (id >= CREDITS_BLOCK_SINGLE) break;
        continue;
      }
      place(f, kCreditsPlaceStack, r, &stack);
    }
    const float stacked = top - r->y1;
    const float half = (r->x1 - r->x0) / 2;
    FrRect left{r->x0, r->y0, r->x0 + half, r->y1}, right{r->x0 + half, r->y0, r->x1, r->y1};
    Vec2 leftUsed{0, 0}, rightUsed{0, 0};
    // Even steps from the first id go to the left and the next id to the right, so A;B;C puts A
    // and C left and B right. A missing partner at the end is fine.
    for (int32_t id = CREDITS_BLOCK_TWO; id < CREDITS_BLOCK_TWO_LIMIT; id += 2) {
      const FrId l = FrGetChild(frameId, id), rt = FrGetChild(frameId, id + 1);
      if (!l && !rt) break;
      if (l) place(l, kCreditsPlaceLeft, &left, &leftUsed);
      if (rt) place(rt, kCreditsPlaceRight, &right, &rightUsed);
    }
    // With the top at 1000, the stack ending at 900 and the columns at 860 and 840, the deeper
    // column gives 160 less 100, so 60, and the total is 160.
    const float columns = std::max(top - left.y1, top - right.y1) - stacked;
    const float wide = std::max(stack.x, leftUsed.x + rightUsed.x);
    return Vec2{wide, stacked + std::max(0.0f, columns)};
  }

  uint32_t single_ = TextIdNone, two_ = TextIdNone;
};

}  // namespace

// Existing children are reused and only get new text, so repeated calls for the same area do not
// pile up frames. Null or empty text yields no tokens and removes the area's children.
void CreditsCategorySetText(FrId block, const wchar* text, int32_t first, int32_t limit, bool hasSingle) {
  EDASSERTMSG(first < limit, "Credits.cpp: the first child id is not below the limit");
  int32_t i = first;
  const wchar* cursor = text ? text : u"";
  StrCharArrayW token(64);
  bool any = false;
  while (true) {
    token.SetCount(0);
    if (!StrTokenizeW(&cursor, &token, u";")) break;
    // A lone token of the two-column area without a single-column text is
    // shown centred as a single-column line.
    if (!hasSingle && i == first && first == CREDITS_BLOCK_TWO && !any) {
      // Looks ahead with a copy of the cursor, so the main loop still finds the following token if
      // there is one.
      const wchar* rest = cursor;
      StrCharArrayW next(8);
      if (!StrTokenizeW(&rest, &next, u";")) {
        i = CREDITS_BLOCK_SINGLE;
        limit = CREDITS_BLOCK_SINGLE_LIMIT;
      }
    }
    any = true;
    FrId child = FrGetChild(block, i);
    if (!child) child = CreditsText(block, i, 0, CreditsMarginsProc<4, 4, 4, 4>);
    // Adds the terminator, since the token is read below as a plain string.
    token.Add(0);
    CtlTextSetText(child, TextEncodedOrLiteral(token.Data()));
    FrRequestLayout(child);
    ++i;
    // Server-independent but text-driven: the area's ids end at its limit.
    if (i >= limit) {
      LogMsg(2, "Credits: a text of more tokens than its area holds; the rest is dropped");
      break;
    }
  }
  for (; i < limit; ++i) {
    // Removes what a longer earlier text left behind: after five tokens, a text of three destroys
    // the last two. Ids in an area have no gaps, so the first missing child ends the search.
    const FrId stale = FrGetChild(block, i);
    if (!stale) break;
    FrDestroy(stale);
  }
}

uint32_t CreditsOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<Credits>(msg, p1, p2);
}

uint32_t CreditsCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CreditsCategory>(msg, p1, p2);
}

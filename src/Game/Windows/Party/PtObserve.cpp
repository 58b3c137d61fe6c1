// Observer mode's party views: the observe panel of the party window (the
// switch over the roster of the party it picks) and the game view's display
// of the parties the character client ranks as worth watching, side by side
// in the screen corner nearest to it.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cmath>

namespace {

// ---- The observe panel ---------------------------------------------------------------------------
constexpr uint32_t kObsPanelSwitchStyle = 0x300, kObsPanelViewStyle = 0x20300, kObsPanelRosterStyle = 0x300;
constexpr uint32_t kObsPanelPlaceSwitch = 0x114, kObsPanelPlaceView = 0x60, kObsPanelMeasureView = 0x130;
constexpr uint32_t kObsPanelEdgeTop = 0x10;
constexpr float kObsPanelGap = 8;
// The same number PtFrame.cpp sends to its own roster view; both reach PtRosterProc through a
// view, so they must stay equal.
constexpr uint32_t kObsRosterTakeChanged = 71;

// The switch holds the choice and the view holds a roster built for one party. Each party the
// switch reports goes to Show, which replaces the view and tells the parent, so the window can
// follow with title and tint. The panel keeps no copy of the choice and asks the switch when it
// needs it.
class PtObservePanel : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kObsPanelSwitchStyle, PT_OBSERVE_CHILD_SWITCH, PtObserveSwitchProc, 0, nullptr);
    // The switch must exist by now, as it is asked for its first choice.
    Show(AskSwitch());
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_OBSERVE_MSG_VIEW_HEIGHT: {
        const FrId view = FrGetChild(frameId, PT_OBSERVE_CHILD_VIEW);
        const float h = view ? FrGetPreferredSize(view, Vec2{0, 0}).y : 0;
        // Clamped before the cast, since a negative float has no unsigned value; without a view
        // the answer is 0.
        const uint32_t answer = uint32_t(std::lround(std::max(0.0f, h)));
        if (r) *reinterpret_cast<uint32_t*>(r) = answer;
        return answer;
      }
      case PT_OBSERVE_MSG_CHOOSE:
        // The choice goes to the switch first, and Show then uses what the switch answers rather
        // than p, so the switch has the last word on the party.
        if (const FrId sw = FrGetChild(frameId, PT_OBSERVE_CHILD_SWITCH)) FrSendMsg(sw, PT_OBSERVE_SWITCH_MSG_CHOOSE, p, 0);
        Show(AskSwitch());
        return 0;
      default:
        return 0;
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == PT_OBSERVE_CHILD_SWITCH) {
      if (n->code == PT_OBSERVE_SWITCH_NOTIFY_PARTY) Show(uint32_t(n->p1));
      else if (n->code == PT_OBSERVE_SWITCH_NOTIFY_SPLIT) FrNotifyParent(frameId, PT_OBSERVE_NOTIFY_SPLIT, n->p1, 0);
    } else if (n->childId == PT_OBSERVE_CHILD_VIEW && n->code == CTL_NOTIFY_VIEW_CONTENT_SIZE) {
      const FrId view = FrGetChild(frameId, PT_OBSERVE_CHILD_VIEW);
      // Layout reports that brought no change in the roster are not passed up, which spares the
      // window a needless resize.
      if (view && FrSendMsg(view, kObsRosterTakeChanged, 0, 0)) FrNotifyParent(frameId, PT_OBSERVE_NOTIFY_RESIZED, 0, 0);
    }
  }

  // The switch takes its part of r first, then 8 units are left free, and the view fills the rest.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    if (const FrId sw = FrGetChild(frameId, PT_OBSERVE_CHILD_SWITCH)) FrPlaceInRect(sw, kObsPanelPlaceSwitch, &r, nullptr);
    FrInsetRect(kObsPanelEdgeTop, &r, kObsPanelGap);
    if (const FrId view = FrGetChild(frameId, PT_OBSERVE_CHILD_VIEW)) FrPlaceInRect(view, kObsPanelPlaceView, &r, nullptr);
  }

  // Follows OnLayout step by step, with 0 taken as unlimited. A switch 30 high and a roster 200
  // high add up to 30 + 8 + 200 = 238.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float w = rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED;
    FrRect r{0, 0, w, rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    if (const FrId sw = FrGetChild(frameId, PT_OBSERVE_CHILD_SWITCH))
      FrMeasureInRect(sw, kObsPanelPlaceSwitch, &r, &used, nullptr);
    FrInsetRectAccum(kObsPanelEdgeTop, &r, kObsPanelGap, &used);
    if (const FrId view = FrGetChild(frameId, PT_OBSERVE_CHILD_VIEW))
      FrMeasureInRect(view, kObsPanelMeasureView, &r, &used, nullptr);
    *rec->answer = used;
  }

 private:
  uint32_t AskSwitch() const {
    const FrId sw = FrGetChild(frameId, PT_OBSERVE_CHILD_SWITCH);
    return sw ? CtlGetMsg(sw, PT_OBSERVE_SWITCH_MSG_PARTY, 0, 0) : 0;
  }

  void Show(uint32_t party) {
    // A mission without parties leaves the switch without a choice: the
    // server's table decides that, so it is logged, not fatal.
    if (!party) {
      LogMsg(1, "PtObserve: the observed mission names no party; no roster is shown");
      return;
    }
    // The old view goes first because the new one takes the same child id. Picking the party
    // already shown rebuilds the roster too.
    if (const FrId old = FrGetChild(frameId, PT_OBSERVE_CHILD_VIEW)) FrDestroy(old);
    const PtRosterCreateRec roster{party};
    CtlViewContentRec content{kObsPanelRosterStyle, PtRosterProc, reinterpret_cast<uintptr_t>(&roster)};
    FrCreate(frameId, kObsPanelViewStyle, PT_OBSERVE_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content),
             nullptr);
    FrRequestLayout(frameId);
    // Told last, so a parent that measures the panel in answer finds the new view in place.
    FrNotifyParent(frameId, PT_OBSERVE_NOTIFY_PARTY, party, 0);
  }
};

// ---- The observed-party control --------------------------------------------------------------------
constexpr uint32_t kObsColumnStyle = 0x17300, kObsColumnNotInUse = 0x1, kObsColumnPlace = 0x94;
// The factor is 1/220: a column is added for every 220 units of width begun, while 280 per party
// is what the control asks for.
constexpr float kObsColumnsPerUnit = 0.0045454544f, kObsColumnGap = 4, kObsColumnWish = 280;
constexpr uint32_t kObsEdgeLeft = 0x4;

// Shows the ranked parties as rosters side by side. A ranking event fills shown_, and OnLayout
// then matches the child columns to it. Columns that drop out are hidden and marked in their app
// value instead of destroyed, so a party that comes back finds its roster ready.
class PtObservedParty : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // Stays hidden until a ranking names a party that can be found.
    FrShow(frameId, 0);
    FrListen(frameId, FR_BCAST_HOVER);
    FrListen(frameId, GameEvtCharObserverRanking::kNumber);
    // Asked for after listening, so the ranking sent in answer reaches this control.
    ChCliBroadcastObservedParties();
  }

  // True while the pointer is on a frame below this control. OnControl then drops rankings, so
  // columns do not change under the pointer; a dropped ranking is not kept for later.
  void Hovered(FrId now) { hover_ = now && FrIsAncestor(frameId, now); }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GameEvtCharObserverRanking::kNumber || hover_) return 0;
    const auto* rec = GameEvtRecordOf<GameEvtCharObserverRanking>(p);
    if (!rec) return 0;
    EDASSERTMSG(!rec->count || rec->codes, "PtObservedParty: a ranking with a count but no ids");
    if (rec->count && !rec->codes) return 0;
    Array<uint32_t> found;
    // Ids that lead to no party are skipped, so the result may be shorter than the ranking but
    // keeps its order.
    for (uint32_t i = 0; i < rec->count; ++i)
      if (const uint32_t party = MsCliFindAgentEntry(rec->codes[i], 0)) found.Add(party);
    FrShow(frameId, found.Count() ? 1 : 0);
    if (!found.Count()) {
      // The layout asked for next sees the empty list and hides every column.
      shown_.SetCount(0);
      FrRequestLayout(frameId);
      return 0;
    }
    // The order counts too: 5, 9 after 9, 5 is a change, while an identical list costs no layout.
    if (found.Count() == shown_.Count() && std::equal(found.begin(), found.end(), shown_.begin())) return 0;
    shown_ = static_cast<Array<uint32_t>&&>(found);
    FrRequestLayout(frameId);
    FrRefreshPlacement(frameId);
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0];
    if (!shown_.Count()) {
      // Code 1 gives the first child and code 5 the one after c; the loops below walk the columns
      // in the same way.
      for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c)) Use(c, false);
      return;
    }
    // As many columns as the width allows, but no more than there are parties. A width of 400
    // gives 400 / 220 = 1.8, rounded up to 2, so five parties show the first two.
    const uint32_t v = std::min(uint32_t(std::max(0.0f, std::ceil(w * kObsColumnsPerUnit))), shown_.Count());
    if (!v) return;  // not sized yet
    // Every column is marked unused, then the first v parties clear the mark on theirs. What stays
    // marked is a leftover, to be hidden or to lend its place.
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c))
      FrSetAppValue(c, FrGetAppValue(c) | kObsColumnNotInUse);
    for (uint32_t i = 0; i < v; ++i)
      if (const FrId c = Column(shown_[i])) FrSetAppValue(c, FrGetAppValue(c) & ~kObsColumnNotInUse);
    // The last column settled so far. Visible columns keep their place and later ones are looked
    // for after it, so as little as possible moves on screen.
    FrId reached = 0;
    for (uint32_t i = 0; i < v; ++i) {
      FrId c = Column(shown_[i]);
      if (c && FrIsVisible(c)) {
        reached = c;
        continue;
      }
      if (!c) {
        const PtRosterCreateRec roster{shown_[i]};
        c = FrCreate(frameId, kObsColumnStyle, ColumnId(shown_[i]), PtRosterProc, reinterpret_cast<uintptr_t>(&roster),
                     nullptr);
        FrSetAppValue(c, 0);
      }
      // A new or returning column goes where an unused one stands, or to the end if none follows.
      // With 5, 7, 9 on screen and 5, 8, 9 wanted, column 8 takes the place of 7 and the other two
      // stay.
      FrId spare = 0;
      for (FrId s = reached ? FrGetRelative(frameId, 5, reached) : FrGetRelative(frameId, 1, 0); s;
           s = FrGetRelative(frameId, 5, s))
        if (s != c && (FrGetAppValue(s) & kObsColumnNotInUse)) {
          spare = s;
          break;
        }
      if (spare) FrMoveSibling(c, 0, spare);
      else FrMoveSibling(c, 1, 0);
      reached = c;
    }
    // Each column in use gets an equal share: 600 for three parties gives 200. All but the first
    // are preceded by a gap of 4.
    const float width = w / float(v);
    FrRect r{0, 0, w, size[1]};
    bool first = true;
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c)) {
      const bool use = !(FrGetAppValue(c) & kObsColumnNotInUse);
      Use(c, use);
      if (!use) continue;
      if (!first) FrInsetRect(kObsEdgeLeft, &r, kObsColumnGap);
      first = false;
      FrSizeSpec spec{1, width, 0, 0, 0, 0, 0};
      FrPlaceInRect(c, kObsColumnPlace, &r, &spec);
    }
  }

  // Asks for 280 per party up to the width on offer, so three parties with 700 available get 700,
  // not 840. The height is that of the tallest visible column.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    float h = 0;
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c))
      if (FrIsVisible(c)) h = std::max(h, FrGetPreferredSize(c, Vec2{0, 0}).y);
    *rec->answer = Vec2{std::min(float(shown_.Count()) * kObsColumnWish, rec->availWidth), h};
  }

 private:
  // The base shifts party ids into a range of child ids for columns; creation and lookup must both
  // go through here.
  static int32_t ColumnId(uint32_t party) { return int32_t(party + PT_OBSERVED_COLUMN_BASE); }
  FrId Column(uint32_t party) const { return FrGetChild(frameId, ColumnId(party)); }
  void Use(FrId c, bool use) {
    // Does nothing when the state already fits, so a layout that changes no column asks for no new
    // placement.
    if ((FrIsVisible(c) != 0) == use) return;
    FrShow(c, use ? 1 : 0);
    FrRefreshPlacement(frameId);
  }

  // The parties of the last ranking taken over, in its order; a narrow control lays out only the
  // first of them.
  Array<uint32_t> shown_;
  bool hover_ = false;
};

// ---- The display -----------------------------------------------------------------------------------
constexpr uint32_t kObsHudControlStyle = 0x300, kObsHudPanelFlags = 0x24;

// Holds the control in one corner of its area. The control is created on the first PartyFlag100
// event, and OnPlaced picks the corner from where this display lies on the screen.
class PtObservedPartiesHud : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    FrListen(frameId, GameEvtPartyFlag100::kNumber);
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    // Once the control exists further events change nothing, so there is one control at most.
    if (message != GameEvtPartyFlag100::kNumber || FrGetChild(frameId, PT_OBSERVED_HUD_CONTROL)) return 0;
    const FrId control = FrCreate(frameId, kObsHudControlStyle, PT_OBSERVED_HUD_CONTROL, PtObservedPartyProc, 0, nullptr);
    FrAddHandler(control, UiCtlPanelProc, kObsHudPanelFlags);
    return 0;
  }

  void OnPlaced(uintptr_t p) override {
    const auto* placed = reinterpret_cast<const float*>(p);
    if (!placed) return;
    // Compares the middle of the display with the middle of the screen. At x 100 with width 200 on
    // a screen 1000 wide, 500 > 200 puts it in the low half.
    const bool lowY = placed[5] / 2 > placed[1] + placed[3] / 2;
    const bool lowX = placed[4] / 2 > placed[0] + placed[2] / 2;
    // Moves within the same half leave the corner as it is and need no layout.
    if (lowY == lowY_ && lowX == lowX_) return;
    lowY_ = lowY, lowX_ = lowX;
    FrRequestLayout(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const FrId control = FrGetChild(frameId, PT_OBSERVED_HUD_CONTROL);
    if (!control) return;
    // Measured with the display's width as the limit and the height left open; the result is both
    // the size set and the input for the corner.
    const Vec2 s = FrGetPreferredSize(control, Vec2{size[0], 0});
    FrSetRect(control, PtObservedHudCorner(lowX_, lowY_, Vec2{size[0], size[1]}, s), s);
  }

 private:
  bool lowY_ = false, lowX_ = false;
};

}  // namespace

// A low side gives 0, a high side the display's extent less the control's. For a display of 800 by
// 600 and a control of 560 by 200, low in x and high in y gives 0, 400.
Vec2 PtObservedHudCorner(bool lowX, bool lowY, Vec2 display, Vec2 control) {
  return Vec2{lowX ? 0 : display.x - control.x, lowY ? 0 : display.y - control.y};
}

uint32_t PtObserveProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtObservePanel>(msg, p1, p2);
}

uint32_t PtObservedPartyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The hover broadcast is taken here and does not reach OnControl. It needs the instance stored
  // in the handler word; while that word is empty the message takes the normal way below.
  if (msg->message == FR_BCAST_HOVER && msg->userData && *msg->userData) {
    static_cast<PtObservedParty*>(UiCtlInstanceGet(msg))->Hovered(UiCtlHoverMoveOf(p1).now);
    return 0;
  }
  return UiCtlInstanceProc<PtObservedParty>(msg, p1, p2);
}

uint32_t PtObservedPartiesHudProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtObservedPartiesHud>(msg, p1, p2);
}

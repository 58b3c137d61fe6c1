// The minion roster: the agents that accompany the player's party besides
// its members, in two collapsible groups by their character records' flags,
// in a scroll view whose window fits itself to its content.
//
// The party events mirror the server: an agent a group already shows is
// ignored (logged), not a fault.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// Lists agents as rows of two frame lists, each under a header that can close it, and refits the
// window when the rows change. The pane fills its lists from the party's agents when attached and
// then follows the added and removed events. Whatever alters its height sets changed_; when the
// scroll view reports a layout, the window procedure takes that mark through the view and fits the
// frame. PtMinionGroup alone decides whether an agent is added and to which list.
constexpr uint32_t kPtMrViewStyle = 0x20380, kPtMrListStyle = 0x300, kPtMrHeaderStyle = 0x2300;
constexpr uint32_t kPtMrStyleNothing = 0x8000, kPtMrStyleFlaggedOnly = 0x1000;
constexpr uint32_t kPtMrFlagGroup2 = 0x4000, kPtMrFlagGroup1 = 0x100, kPtMrFlagListed = 0x400;
constexpr uint32_t kPtMrHeaderSetOpen = 72, kPtMrHeaderToggled = 6, kPtMrRowChosen = 7;
constexpr uint32_t kPtMrMaskEnabled = 17;
constexpr uint32_t kPtMrViewChanged = 0x7FFFFFFF;
constexpr float kPtMrChild6Inset = 8, kPtMrChild6Gap = 2, kPtMrRowOffset = 5;

// An agent that is unknown, not of kind 1 or without a record gives 0. Since 0 has no group bit,
// Add leaves such an agent out.
uint32_t PtMrFlags(uint32_t agent) {
  uint32_t kind = 0;
  void* record = nullptr;
  if (!AgGetAgentKindData(agent, &kind, &record) || kind != 1 || !record) return 0;
  return ChCliGetAgentCharFlags(agent);
}

class PtMinionRosterPane : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // The datum is one word with the party; without a datum party 0 is used.
    const auto* rec = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p));
    party_ = rec ? rec[0] : 0;
    // With this style the pane stays empty: no lists, no headers and no listening for events.
    if (FrTestStyle(frameId, kPtMrStyleNothing)) return;
    for (auto [list, header, text] : {std::tuple{PT_MINION_LIST_1, PT_MINION_HEADER_1, PT_TEXT_MINION_GROUP_1},
                                      std::tuple{PT_MINION_LIST_2, PT_MINION_HEADER_2, PT_TEXT_MINION_GROUP_2}}) {
      FrCreate(frameId, kPtMrListStyle, list, CtlFrameListProc, 0, nullptr);
      const FrId h = FrCreate(frameId, kPtMrHeaderStyle, header, UiCtlGroupHeaderProc,
                              reinterpret_cast<uintptr_t>(TextFromId(text)), nullptr);
      // The header starts open but hidden. Add shows it with the first row and Remove hides it
      // with the last, so an empty group takes no room.
      FrSendMsg(h, kPtMrHeaderSetOpen, 1, 0);
      FrShow(h, 0);
    }
    for (uint32_t i = 0, n = PyCliPartyAgentCount(party_); i < n; ++i)
      if (const uint32_t* a = PyCliPartyAgentAt(party_, i)) Add(a);
    FrListen(frameId, GameEvtPartyExtraAdded::kNumber);
    FrListen(frameId, GameEvtPartyExtraRemoved::kNumber);
  }

  // Carries the pane's state to what it holds. Lists hand it to their rows, the extra child is
  // enabled itself, and child 0 gets the mouse mask alone. Rows made later take the state in Add.
  void OnEnable(uintptr_t p) override {
    const int enabled = p != 0;
    FrSetMouseMask(frameId, enabled ? kPtMrMaskEnabled : 0, enabled ? 0 : ~0u);
    for (int32_t id : {int32_t(0), int32_t(PT_MINION_LIST_1), int32_t(PT_MINION_LIST_2), int32_t(PT_MINION_EXTRA)})
      if (const FrId f = FrGetChild(frameId, id)) {
        FrSetMouseMask(f, enabled ? kPtMrMaskEnabled : 0, enabled ? 0 : ~0u);
        if (id == PT_MINION_EXTRA) FrEnable(f, enabled);
        else if (id != 0) FrEnableChildren(f, enabled);
      }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == PT_MINION_HEADER_1 || n->childId == PT_MINION_HEADER_2) {
      if (n->code != kPtMrHeaderToggled) return;
      // The header reports its new state in p1; closing hides the list but keeps its rows.
      FrShow(FrGetChild(frameId, n->childId == PT_MINION_HEADER_1 ? PT_MINION_LIST_1 : PT_MINION_LIST_2), n->p1 ? 1 : 0);
      FrRequestLayout(frameId);
      // Must be set before the view is laid out again, because the window asks for this mark when
      // the view reports and ignores the report without it.
      changed_ = 1;
      RelayoutView();
      return;
    }
    if ((n->childId != PT_MINION_LIST_1 && n->childId != PT_MINION_LIST_2) || n->code != CTL_NOTIFY_FLIST_ITEM) return;
    // A list wraps its row's notice: the outer p1 points to the notice of the row, whose own p1
    // points to the selection record.
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (!item || item->code != kPtMrRowChosen || !item->p1) return;
    const auto* rec = reinterpret_cast<const PtPendingAction*>(item->p1);
    if (rec->present) {
      sel_ = *rec;
    } else {
      // A row giving up its selection counts only if it is the one stored. If B was chosen and A
      // then reports that it is no longer selected, B must stay.
      if (rec->kind != sel_.kind || rec->key != sel_.key) return;
      sel_ = PtPendingAction{};
    }
    // The address is that of the member, so what the receiver sees through it changes with the
    // next selection.
    FrNotifyParent(frameId, PT_MINION_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&sel_), 0);
  }

  // Works down from the full height, taking each frame's height off y before placing it. With a
  // height of 200, no extra child, a header of 20 and a list of 60, the header lands at 180 + 5
  // and the list at 120 + 5.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0];
    float y = size[1];
    if (const FrId extra = FrGetChild(frameId, PT_MINION_EXTRA)) {
      const float h = FrGetPreferredSize(extra, Vec2{w - kPtMrChild6Inset, 0}).y;
      y -= h;
      FrSetRect(extra, Vec2{0, y}, Vec2{w - kPtMrChild6Inset, h});
      y -= kPtMrChild6Gap;
    }
    ForEachShown([&](FrId f) {
      const float h = FrGetPreferredSize(f, Vec2{w, 0}).y;
      y -= h;
      FrSetRect(f, Vec2{0, y + kPtMrRowOffset}, Vec2{w, h});
    });
  }

  // Adds up the extra child with its gap and the frames now shown, so a closed list or an empty
  // group adds nothing. The width is answered as it was offered.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    float h = 0;
    if (const FrId extra = FrGetChild(frameId, PT_MINION_EXTRA))
      h += FrGetPreferredSize(extra, Vec2{rec->availWidth, 0}).y + kPtMrChild6Gap;
    ForEachShown([&](FrId f) { h += FrGetPreferredSize(f, Vec2{rec->availWidth, 0}).y; });
    *rec->answer = Vec2{rec->availWidth, h};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_MINION_MSG_SELECTION:
        if (r) *reinterpret_cast<PtPendingAction*>(r) = sel_;
        return 0;
      case PT_MINION_MSG_TAKE_CHANGED: {
        // Reading clears the mark, so each change is reported to one asker once; a second question
        // without a new change gets 0.
        const uint32_t changed = std::exchange(changed_, 0u);
        if (r) *reinterpret_cast<uint32_t*>(r) = changed;
        return changed;
      }
      case GameEvtPartyExtraAdded::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtPartyExtraAdded>(p); rec && rec->entry && PtSameParty(rec->party, party_))
          Add(rec->entry);
        return 0;
      case GameEvtPartyExtraRemoved::kNumber:
        if (const auto* rec = GameEvtRecordOf<GameEvtPartyExtraRemoved>(p); rec && PtSameParty(rec->party, party_))
          Remove(rec->agent);
        return 0;
      default: return 0;
    }
  }

 private:
  // A scroll view measures its content only when it is laid out itself: it
  // must see the new height to tell the window (which then fits itself).
  void RelayoutView() {
    // The pane sits in a clip frame inside the view. The content check makes sure the grandparent
    // really is a view showing this pane; under any other parent nothing is asked.
    const FrId clip = FrGetParent(frameId);
    const FrId view = clip ? FrGetParent(clip) : 0;
    if (view && CtlViewGetContent(view) == frameId) FrRequestLayout(view);
  }

  // Visits the frames in their order on screen, each header before its list. Layout and measuring
  // both go through here, so they agree on what counts as shown.
  template <typename F>
  void ForEachShown(F&& f) {
    for (int32_t id : {PT_MINION_HEADER_1, PT_MINION_LIST_1, PT_MINION_HEADER_2, PT_MINION_LIST_2})
      if (const FrId c = FrGetChild(frameId, id); c && FrIsVisible(c)) f(c);
  }

  void Add(const uint32_t* agent) {
    const uint32_t flags = PtMrFlags(*agent);
    const int32_t group = PtMinionGroup(flags, FrTestStyle(frameId, kPtMrStyleFlaggedOnly) != 0);
    if (!group) return;
    const FrId list = FrGetChild(frameId, group == 2 ? PT_MINION_LIST_2 : PT_MINION_LIST_1);
    // The agent id is also the row's id in the list, which is how a repeat is found here and the
    // row again in Remove.
    if (CtlFrameListGetItem(list, int32_t(*agent))) {
      LogMsg(2, "PtMinionRoster (party %u): agent %u shown twice; ignored", party_, *agent);
      return;
    }
    const PtAgentCreateRec rec{party_, agent};
    // The row inherits the pane's style bits except the one that would leave it empty.
    const FrId row = CtlFrameListAddFrame(list, FrTestStyle(frameId, ~kPtMrStyleNothing), int32_t(*agent), PtTeamAgentProc,
                                          reinterpret_cast<uintptr_t>(&rec));
    // OnEnable reached only the rows that existed then, so a new row has to take over the current
    // state.
    if (row) FrEnable(row, FrIsEnabled(frameId));
    FrShow(FrGetChild(frameId, group == 2 ? PT_MINION_HEADER_2 : PT_MINION_HEADER_1), 1);
    changed_ = 1;
  }

  // The list is chosen by the agent's flags at this moment: list 2 with the group 2 bit, list 1
  // otherwise. An agent without a row there destroys nothing.
  void Remove(uint32_t agent) {
    const int32_t group = (PtMrFlags(agent) & kPtMrFlagGroup2) ? 2 : 1;
    const FrId list = FrGetChild(frameId, group == 2 ? PT_MINION_LIST_2 : PT_MINION_LIST_1);
    if (!list) return;
    if (const FrId row = CtlFrameListGetItem(list, int32_t(agent))) FrDestroy(row);
    // Tested after the row is destroyed, so the last row takes its header with it.
    if (CtlFrameListIsEmpty(list)) FrShow(FrGetChild(frameId, group == 2 ? PT_MINION_HEADER_2 : PT_MINION_HEADER_1), 0);
    changed_ = 1;
  }

  uint32_t party_ = 0, changed_ = 0;
  // The selection shared by both lists; all zero means none.
  PtPendingAction sel_{};
};

}  // namespace

// Group 2 wins when both bits are set: 0x4100 gives 2 and 0x100 gives 1. With flaggedOnly the
// listed bit is needed as well, so 0x100 alone gives 0 while 0x500 gives 1.
int32_t PtMinionGroup(uint32_t flags, bool flaggedOnly) {
  if (flaggedOnly && !(flags & kPtMrFlagListed)) return 0;
  if (flags & kPtMrFlagGroup2) return 2;
  if (flags & kPtMrFlagGroup1) return 1;
  return 0;
}

uint32_t PtMinionRosterPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtMinionRosterPane>(msg, p1, p2);
}

uint32_t PtMinionRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The handlers further down attach first, and their answer is returned once the content is
      // built.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      const uint32_t party[1] = {0};
      const CtlViewContentRec content{0, PtMinionRosterPaneProc, reinterpret_cast<uintptr_t>(party)};
      FrCreate(frame, kPtMrViewStyle, 0, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), u"View");
      PtListenPartyEvents(frame);
      PtFrameFitContent(frame);
      return answer;
    }
    case FR_MSG_CLOSE_QUERY:
      PtNotifyCloseRequest(frame, p2);
      return 0;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n && n->childId == 0 && n->code == kPtMrViewChanged) {
        const FrId view = FrGetChild(frame, 0);
        // Fits the window only when the pane took note of a change. Fitting causes another layout
        // and another report, which then finds the mark cleared and ends the round.
        if (view && CtlGetMsg(view, PT_MINION_MSG_TAKE_CHANGED, 0, 0)) PtFrameFitContent(frame);
        return 0;
      }
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_PREFERRED_SIZE: {
      // Measures the first of these children that exists; the view created above has id 0.
      for (int32_t id : {0, 1, 2})
        if (const FrId child = FrGetChild(frame, id)) {
          const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
          if (rec && rec->answer) *rec->answer = FrGetPreferredSize(child, Vec2{rec->availWidth, rec->availHeight});
          return 0;
        }
      LogMsg(2, "PtMinionRoster: no child to measure");
      return FrCallNextProc(msg, p1, p2);
    }
    default: break;
  }
  // Party events refit the window without asking for the mark.
  if (PtIsPartyEvent(msg->message)) {
    PtFrameFitContent(frame);
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

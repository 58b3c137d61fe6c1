// The party formation panel, the party window's content where parties form:
// the main button that starts the party's request for the map (or withdraws
// a pending one), the action buttons, the party-flag selector, the join
// panel and the roster pane with its invite button and name field. Presses
// become the party client's requests; its answers come back as events.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t kPtFormMainStyle = 0x20300, kPtFormMainHandlerFlags = 3, kPtFormChildStyle = 0x300,
                   kPtFormSeparatorStyle = 0x2300, kPtFormBoxStyle = 0x94000;
// Either bit disables the main button. Pending marks a request that awaits its answer, and the
// refusal and busy events clear it. Blocked outlives those events and goes away on
// PT_FORM_MSG_BLOCK with zero or on a mission request.
constexpr uint32_t kPtFormBlocked = 0x1, kPtFormPending = 0x2;
// Bits of the map flags. The first selects both the search caption and the search branch of Start;
// the second changes the caption alone.
constexpr uint32_t kPtFormFlagSearch = 0x100000, kPtFormFlagAlt = 0x40000;
// Bits of a mission's flag word. The small-party question needs the first set and the second
// clear, so 0x100 asks while 0x80100 does not.
constexpr uint32_t kPtFormMissionAsk = 0x100, kPtFormMissionNoAsk = 0x80000;
constexpr uint32_t kPtFormStartMenuSearch = 14;
constexpr uint32_t kPtFormBoxAccepted = 11, kPtFormBoxOk = 25, kPtFormBoxCancel = 26;
constexpr uint32_t kPtFormRefusalShownElsewhere = 8;
constexpr float kPtFormButtonMinWidth = 120;

// A zero frame counts as hidden, so callers can pass a FrGetChild result for a child that was not
// created on this map.
bool PtFormShown(FrId frame) { return frame && FrIsVisible(frame); }

// Shows or hides `frame`; a change refreshes the parent's placement and asks for layout.
void PtFormShow(FrId parent, FrId frame, bool shown) {
  // Refreshes run on many events, so an unchanged state returns here without asking the parent for
  // another layout.
  if (!frame || PtFormShown(frame) == shown) return;
  FrShow(frame, shown ? 1 : 0);
  FrRefreshPlacement(parent);
  FrRequestLayout(parent);
}

// Control runs in a loop: a press goes through Press and Start, which set a bit in flags_ and call
// the party client, and a later event reaches OnEvent through OnControl and clears or swaps that
// bit. RefreshMain then derives the button from flags_ and the client's state. Children exist only
// where OnAttach found a use for them, so the methods look them up by id and allow for their
// absence.
class PtFormation : public UiCtlInstance {
 public:
  // The main button, the search button and the party controls depend on three separate tests, so
  // any combination of them can exist. Each block also registers the events its own controls need.
  void OnAttach(uintptr_t) override {
    if (PtMapHasFormationButton()) {
      // The caption given here is a starting value; RefreshMain replaces it with the one for the
      // map whenever the button is shown.
      const FrId main = FrCreate(frameId, kPtFormMainStyle, PT_FORM_CHILD_MAIN, UiCtlBtnProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(PT_TEXT_MAIN_ENTER)), nullptr);
      FrSetHandlerFlags(main, UiCtlBtnProc, kPtFormMainHandlerFlags, 0);
      for (uint32_t e : {GameEvtPartyWaiting::kNumber, GameEvtPartyRefused::kNumber, GameEvtPartyBusy::kNumber,
                         GameEvtPartyBattleRefused::kNumber, GameEvtPartyList476::kNumber,
                         GameEvtGmMissionButton::kNumber})
        FrListen(frameId, e);
      RefreshMain();
    }
    if (GmStartMenuEntryUsable(kPtFormStartMenuSearch)) {
      // PtActionButtonProc serves three buttons, told apart by the create parameter: 3 here, 0 and
      // 1 for the two below.
      FrCreate(frameId, kPtFormChildStyle, PT_FORM_CHILD_SEARCH, PtActionButtonProc, 3, nullptr);
      RefreshSearch();
      // The main button's block listens for this event too, but it may have been skipped, and the
      // search button's visibility still has to follow the event.
      FrListen(frameId, GameEvtPartyBusy::kNumber);
    }
    if (!PtMapHasParties()) return;
    const FrId pane = FrCreate(frameId, kPtFormChildStyle, PT_FORM_CHILD_PANE, PtFormationPaneProc, 0, nullptr);
    FrAddHandler(pane, UiCtlPanelProc, 0);
    FrCreate(frameId, kPtFormChildStyle, PT_FORM_CHILD_ACT, PtActionButtonProc, 0, nullptr);
    FrCreate(frameId, kPtFormChildStyle, PT_FORM_CHILD_LEAVE, PtActionButtonProc, 1, nullptr);
    const FrId join = FrCreate(frameId, kPtFormChildStyle, PT_FORM_CHILD_JOIN, PtJoinProc, 0, nullptr);
    FrAddHandler(join, UiCtlPanelProc, 0);
    FrCreate(frameId, kPtFormSeparatorStyle, PT_FORM_CHILD_SEPARATOR, UiCtlDividerProc, 0, nullptr);
    // The join panel and its separator start hidden and are switched together by UpdateJoin, which
    // lets OnLayout and OnPreferredSize test the panel alone.
    FrShow(join, 0);
    FrShow(FrGetChild(frameId, PT_FORM_CHILD_SEPARATOR), 0);
    RefreshSelector();
    for (uint32_t e : {GameEvtCharValue112::kNumber, GameEvtPartyReady::kNumber, GameEvtPartyLeader::kNumber})
      FrListen(frameId, e);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case PT_FORM_CHILD_MAIN:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Press();
        return;
      case PT_FORM_CHILD_ACT:
      case PT_FORM_CHILD_LEAVE:
        // An action button that appears or disappears changes the height this panel needs, so the
        // parent is told to measure again.
        if (n->code == PT_ACTION_NOTIFY_SHOWN) FrNotifyParent(frameId, PT_FORM_NOTIFY_RESIZED, 0, 0);
        return;
      case PT_FORM_CHILD_PANE:
        if (n->code == PT_PANE_NOTIFY_SELECTION && n->p1) {
          // p1 is the address of the pane's own selection_ record, passed on unchanged to the
          // action button.
          if (const FrId act = FrGetChild(frameId, PT_FORM_CHILD_ACT)) FrSendMsg(act, PT_ACTION_MSG_PENDING, n->p1, 0);
        } else if (n->code == PT_PANE_NOTIFY_RESIZED) {
          FrNotifyParent(frameId, PT_FORM_NOTIFY_RESIZED, 0, 0);
        }
        return;
      case PT_FORM_CHILD_JOIN:
        if (n->code == 6) UpdateJoin(n->p1 != 0);
        return;
      case PT_FORM_CHILD_BOX_START:
        // Accepting the refusal box starts again with 0, where a normal press or an accepted
        // small-party question uses 1. The number matters only in Start's last branch, which sends
        // it to the client.
        if (n->code == kPtFormBoxAccepted) Start(0);
        return;
      case PT_FORM_CHILD_BOX_SMALL:
        if (n->code == kPtFormBoxAccepted) Start(1);
        return;
      default:
        return;
    }
  }

  // The children are placed one after another in the same rectangle, so the order decides who gets
  // space first. The roster pane comes last and takes what is left.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const float h = FrGetLineHeight(frameId) / 2;
    if (const FrId selector = FrGetChild(frameId, PT_FORM_CHILD_SELECTOR); PtFormShown(selector)) {
      FrInsetRect(0x10, &r, h);
      FrPlaceInRect(selector, 0x114, &r, nullptr);
    }
    if (const FrId join = FrGetChild(frameId, PT_FORM_CHILD_JOIN); PtFormShown(join)) {
      FrInsetRect(1, &r, h);
      FrPlaceInRect(join, 0x105, &r, nullptr);
      FrInsetRect(1, &r, h);
      // The separator needs no test of its own because UpdateJoin keeps its visibility equal to
      // the join panel's.
      FrPlaceInRect(FrGetChild(frameId, PT_FORM_CHILD_SEPARATOR), 0x121, &r, nullptr);
    }
    for (int32_t id : {PT_FORM_CHILD_SEARCH, PT_FORM_CHILD_MAIN, PT_FORM_CHILD_LEAVE, PT_FORM_CHILD_ACT})
      if (const FrId b = FrGetChild(frameId, id); PtFormShown(b)) FrPlaceInRect(b, 0x103, &r, nullptr);
    if (const FrId pane = FrGetChild(frameId, PT_FORM_CHILD_PANE); PtFormShown(pane)) FrPlaceInRect(pane, 0x60, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // A width of zero means no limit while measuring. The answer still returns the original
    // availWidth, so zero stays zero there.
    const float w = rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED;
    const float h = FrGetLineHeight(frameId) / 2;
    float height = 0;
    // Adds one child's gap and height to the total. A hidden or absent child adds neither: with a
    // line height of 20 the gap h is 10, so a main button 24 high adds 34 when shown and 0 when
    // hidden.
    auto measure = [&](int32_t id, uint32_t flags, bool button, float gap) {
      const FrId f = FrGetChild(frameId, id);
      if (!PtFormShown(f)) return;
      FrRect r{0, 0, w, CTL_LAYOUT_UNLIMITED};
      Vec2 used{0, 0};
      FrSizeSpec spec{};
      if (button) spec.flags = 4, spec.width = kPtFormButtonMinWidth;
      FrMeasureInRect(f, flags, &r, &used, button ? &spec : nullptr);
      height += gap + used.y;
    };
    measure(PT_FORM_CHILD_MAIN, 0x112, true, h);
    measure(PT_FORM_CHILD_PANE, 0x114, false, 0);
    for (int32_t id : {PT_FORM_CHILD_SEARCH, PT_FORM_CHILD_ACT, PT_FORM_CHILD_LEAVE}) measure(id, 0x112, true, 0);
    measure(PT_FORM_CHILD_SELECTOR, 0x118, false, h);
    if (PtFormShown(FrGetChild(frameId, PT_FORM_CHILD_JOIN))) {
      measure(PT_FORM_CHILD_SEPARATOR, 0x130, false, h);
      measure(PT_FORM_CHILD_JOIN, 0x114, false, h);
    }
    *rec->answer = Vec2{rec->availWidth, height};
  }

  // Receives both the parent's requests and the events registered with FrListen; a message that is
  // not one of the four requests goes on to OnEvent.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_FORM_MSG_MODE: {
        EDASSERTMSG(r, "PtFormation: message 70 without its answer word");
        // The answer is 3 on a map without parties, 4 while the join panel is shown and 2
        // otherwise. It is both written through r and returned.
        uint32_t mode = 2;
        if (!PtMapHasParties()) mode = 3;
        else if (PtFormShown(FrGetChild(frameId, PT_FORM_CHILD_JOIN))) mode = 4;
        *reinterpret_cast<uint32_t*>(r) = mode;
        return mode;
      }
      case PT_FORM_MSG_PANE_HEIGHT: {
        const FrId pane = FrGetChild(frameId, PT_FORM_CHILD_PANE);
        // The cast drops the fraction, so a pane 57.8 high reports 57. Without a pane the answer
        // is 0, and unlike the mode request this one accepts a null r.
        const uint32_t height = pane ? uint32_t(FrGetPreferredSize(pane, Vec2{0, 0}).y) : 0;
        if (r) *reinterpret_cast<uint32_t*>(r) = height;
        return height;
      }
      case PT_FORM_MSG_MISSION: {
        const auto* req = reinterpret_cast<const PtMissionRequest*>(p);
        EDASSERTMSG(req && req->mission <= PT_MISSION_MAX, "PtFormation: a mission request above 876");
        // The request replaces a block by a pending state in one step: flags_ of 0x1 becomes 0x2,
        // so the button stays disabled until an answer arrives.
        flags_ = (flags_ | kPtFormPending) & ~kPtFormBlocked;
        PyCliSendMsg173(req->mission, req->value, 0);
        RefreshMain();
        return 0;
      }
      case PT_FORM_MSG_BLOCK:
        // Only the blocked bit changes. Lifting the block while a request is pending leaves the
        // button disabled.
        flags_ = p ? flags_ | kPtFormBlocked : flags_ & ~kPtFormBlocked;
        RefreshMain();
        return 0;
      default:
        OnEvent(message, p);
        return 0;
    }
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }

  void OnEvent(uint32_t message, uintptr_t p) {
    switch (message) {
      case GameEvtPartyWaiting::kNumber: {
        // The kept key is taken and cleared before it is sent, so a second waiting event cannot
        // send it again. Zero means no key was kept.
        const uint32_t kept = std::exchange(pending_, 0);
        if (kept)
          PyCliSendMsg171ByKey(kept);
        else if (GameEvtValueOf<GameEvtPartyWaiting>(p))
          GameEvtSend<GameEvtGmPartyBattleShow>(1);
        return;
      }
      case GameEvtPartyRefused::kNumber:
        // A refusal ends the whole attempt, so the kept key goes too; otherwise a later waiting
        // event would send it for an unrelated request.
        pending_ = 0;
        flags_ &= ~kPtFormPending;
        RefreshMain();
        return;
      case GameEvtPartyBusy::kNumber:
        flags_ &= ~kPtFormPending;
        RefreshMain();
        // This event can come with a change of the party word, which decides whether the search
        // button is visible. PtFormShow ignores the call when that button does not exist.
        RefreshSearch();
        return;
      case GameEvtPartyList476::kNumber:
        // Pending turns into blocked, 0x2 into 0x1, so the button stays disabled while the parent
        // handles the list passed on in p.
        flags_ = (flags_ | kPtFormBlocked) & ~kPtFormPending;
        RefreshMain();
        FrNotifyParent(frameId, PT_FORM_NOTIFY_SELECT, p, 0);
        return;
      case GameEvtPartyBattleRefused::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyBattleRefused>(p);
        // The button is released before the checks below, so it becomes usable again even when no
        // box opens. pending_ is left alone: if the user accepts the box, Start runs again and the
        // kept key can still go out on the waiting event.
        flags_ &= ~kPtFormPending;
        RefreshMain();
        // The game view's own message box shows the refusals of kind 8.
        if (!PyCliTestFlag7() || e->kind == kPtFormRefusalShownElsewhere) return;
        // A box without text would tell the user nothing, so the refusal code goes to the log
        // instead.
        if (!e->text || !e->text[0]) {
          LogMsg(2, "PtFormation: a refusal (code %u) without its text; no message box", e->code);
          return;
        }
        Box(PT_FORM_CHILD_BOX_START, e->text);
        return;
      }
      case GameEvtGmMissionButton::kNumber: {
        const uint32_t value = GameEvtValueOf<GameEvtGmMissionButton>(p);
        // With flag 6 set the key can be sent at once. Otherwise it is kept and the main button's
        // press is imitated, and the key follows when GameEvtPartyWaiting arrives.
        if (PyCliTestFlag6()) {
          PyCliSendMsg171ByKey(value);
          GameEvtSend<GameEvtGmPartyBattleShow>(0);
        } else {
          pending_ = value;
          if (Kid(PT_FORM_CHILD_MAIN)) Press();
        }
        return;
      }
      case GameEvtCharValue112::kNumber:
      case GameEvtPartyReady::kNumber:
        RefreshSelector();
        return;
      case GameEvtPartyLeader::kNumber:
        // The leader event can alter flag 7, which both the main button's visibility and the
        // selector's enabled state depend on.
        RefreshMain();
        RefreshSelector();
        return;
      default:
        return;
    }
  }

  // Derives everything from the current state and keeps none of its own, so it can be called after
  // any change to flags_ and repeated without effect.
  void RefreshMain() {
    const FrId main = Kid(PT_FORM_CHILD_MAIN);
    if (!main) return;
    const bool shown = PyCliTestFlag7() && !PyCliTestPartyWord();
    PtFormShow(frameId, main, shown);
    // Set even while the button is hidden, so that it has the right state when it reappears.
    // Clearing pending from 0x3 leaves 0x1, which still disables it.
    FrEnable(main, (flags_ & (kPtFormBlocked | kPtFormPending)) ? 0 : 1);
    if (shown) CtlBtnSetText(main, TextFromId(MainCaption()));
  }

  // The tests run from the most specific to the most general: the search bit wins over everything,
  // then a mission outpost, then kind 9, and the alternative flag is looked at last.
  static uint32_t MainCaption() {
    const uint32_t flags = PtPartyPeersGet().MapFlags(), kind = PtPartyPeersGet().MapKind();
    if (flags & kPtFormFlagSearch) return PT_TEXT_MAIN_SEARCH;
    if (!PtIsMissionOutpost()) {
      if (kind == 9) return PT_TEXT_MAIN_KIND9;
      return (flags & kPtFormFlagAlt) ? PT_TEXT_MAIN_ENTER_ALT : PT_TEXT_MAIN_ENTER;
    }
    EDASSERTMSG(kind == 4 || kind == 15, "PtFormation: a mission outpost of another kind");
    return kind == 15 ? PT_TEXT_MAIN_OUTPOST15 : PT_TEXT_MAIN_OUTPOST4;
  }

  // Depends on the party word alone, whereas the main button also needs flag 7.
  void RefreshSearch() { PtFormShow(frameId, Kid(PT_FORM_CHILD_SEARCH), !PyCliTestPartyWord()); }

  // The selector exists only while the flag choice word is nonzero. This method creates, updates
  // or destroys it to match, so it must run whenever that word may have changed.
  void RefreshSelector() {
    if (!PtMapHasParties()) return;
    FrId selector = Kid(PT_FORM_CHILD_SELECTOR);
    if (!ChCliGetFlagChoiceWord()) {
      if (selector) FrDestroy(selector), FrRequestLayout(frameId);
      return;
    }
    if (!selector) {
      selector = FrCreate(frameId, kPtFormChildStyle, PT_FORM_CHILD_SELECTOR, PtPartyFlagSelectorProc, 0, nullptr);
      FrRequestLayout(frameId);
    }
    // The same condition that shows the main button enables the selector; when it fails, the
    // selector stays visible but disabled.
    FrEnable(selector, PyCliTestFlag7() && !PyCliTestPartyWord() ? 1 : 0);
    FrSendMsg(selector, PT_SELECTOR_MSG_REFRESH, 0, 0);
  }

  void UpdateJoin(bool shown) {
    const FrId join = Kid(PT_FORM_CHILD_JOIN);
    // Returning on an unchanged state means the parent gets one join notification for each real
    // change and does not count the height twice.
    if (!join || PtFormShown(join) == shown) return;
    const FrId separator = Kid(PT_FORM_CHILD_SEPARATOR);
    FrShow(join, shown ? 1 : 0);
    if (separator) FrShow(separator, shown ? 1 : 0);
    FrRequestLayout(frameId);
    FrRefreshPlacement(frameId);
    // The combined height is sent as a positive number both when the panel opens and when it
    // closes, so its sign does not tell the direction. The parent receives the address of a local,
    // which is valid only until this method returns.
    float added = FrGetPreferredSize(join, Vec2{0, 0}).y + (separator ? FrGetPreferredSize(separator, Vec2{0, 0}).y : 0);
    FrNotifyParent(frameId, PT_FORM_NOTIFY_JOIN, reinterpret_cast<uintptr_t>(&added), 0);
  }

  // The id becomes the dialog's child id, and OnChildNotify uses it to tell which question was
  // answered.
  void Box(int32_t id, const wchar* text) {
    UiCtlOpenMsgDialog(frameId, id, kPtFormBoxStyle, UiCtlMsgDlgProc, text, {{78, kPtFormBoxOk}, {76, kPtFormBoxCancel}});
  }

  // A small party in a mission that asks first gets the question.
  void Press() {
    const ConstMissionRec* rec = PtCurrentMission();
    const uint32_t n = PtPartySize(0);
    // With an asking mission whose MISSION_W_PARTY_A is 4, a party of 2 gets the box and a party
    // of 4 starts directly. No mission record means no question.
    if (rec && (rec->words[MISSION_W_FLAGS] & kPtFormMissionAsk) && !(rec->words[MISSION_W_FLAGS] & kPtFormMissionNoAsk) &&
        n < rec->words[MISSION_W_PARTY_A]) {
      // Each value follows its tag in the text: 10 for the mission's name, 1 for its largest party
      // and 2 for the present size.
      Box(PT_FORM_CHILD_BOX_SMALL, TextFormatId(PT_TEXT_SMALL_PARTY, 10, TextFromId(rec->words[MISSION_W_NAME]), 1,
                                                rec->words[MISSION_W_PARTY_MAX], 2, n, 0));
      return;
    }
    Start(1);
  }

  // Every branch sets a bit in flags_ before it calls the client, and the final RefreshMain
  // disables the button, so a second press cannot send the request twice. The bit comes first so
  // that an answer arriving during the call would clear it rather than be overwritten.
  void Start(uint32_t value) {
    if (PtIsMissionOutpost()) {
      flags_ |= kPtFormPending;
      if (PyCliTestFlag6()) PyCliSendMsg160();
      else PyCliSendMsg159();
    } else if (PtPartyPeersGet().MapFlags() & kPtFormFlagSearch) {
      if (PyCliTestPendingWord()) {
        flags_ |= kPtFormPending;
        PyCliResetSearch();
      } else {
        // Starting a search blocks instead of marking a request as pending, so a busy or refused
        // event does not release the button.
        flags_ |= kPtFormBlocked;
        PyCliStartOrSelect();
      }
    } else {
      flags_ |= kPtFormPending;
      if (PyCliTestPendingWord()) PyCliResetSearch();
      else PyCliSendMsg172(value);
    }
    RefreshMain();
  }

  // pending_ holds the key from GameEvtGmMissionButton until the waiting event sends it; flags_
  // holds the blocked and pending bits.
  uint32_t pending_ = 0, flags_ = 0;
};

// ---- The roster pane ------------------------------------------------------------------------
constexpr uint32_t kPtPaneViewStyle = 0x20300, kPtPaneRosterStyle = 0x300, kPtPaneInviteStyle = 0x20100,
                   kPtPaneNameStyle = 0x92E100;
// The kind tells how target_ is to be read, as an agent or as a character, and so which client
// call Invite uses.
constexpr uint32_t kPtPaneTargetNone = 0, kPtPaneTargetAgent = 1, kPtPaneTargetCharacter = 2;
constexpr uint32_t kPtPaneTakeChanged = 71;
constexpr float kPtPaneGap = 2;

// Keeps the roster view and the invite row in step with the party and the current target. Target
// stores whom an invitation would reach, Refresh turns that and the typed name into the row's
// state, and Invite sends the request. Roster selections travel the other way, through selection_
// to the parent.
class PtFormationPane : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const PtRosterCreateRec roster{0};
    const CtlViewContentRec content{kPtPaneRosterStyle, PtRosterProc, reinterpret_cast<uintptr_t>(&roster)};
    FrCreate(frameId, kPtPaneViewStyle, PT_PANE_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
    FrCreate(frameId, kPtPaneInviteStyle, PT_PANE_CHILD_INVITE, PtImageButtonProc, 2, nullptr);
    const FrId name = FrCreate(frameId, kPtPaneNameStyle, PT_PANE_CHILD_NAME, UiCtlEditProc, 0, nullptr);
    // The limit equals the size of the buffer Invite reads into, terminator included, so a
    // full-length name is not cut.
    FrSendMsg(name, CTL_EDIT_MSG_SET_MAX, PT_INVITE_NAME_CHARS + 1, 0);
    Refresh();
    // The target event reports later changes, so a target chosen before the pane opened has to be
    // picked up here.
    if (const uint32_t target = AvGetTarget()) Target(target);
    for (uint32_t e : {GameEvtAvTargets::kNumber, GameEvtPartyNamedAdded::kNumber, GameEvtPartyNamedRemoved::kNumber,
                       GameEvtPartyFollowerAdded::kNumber, GameEvtPartyFollowerRemoved::kNumber,
                       GameEvtPartyLeader::kNumber, GameEvtPartyMemberAdded::kNumber,
                       GameEvtPartyMemberRemoved::kNumber, GameEvtPartyBusy::kNumber})
      FrListen(frameId, e);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case PT_PANE_CHILD_INVITE:
        if (n->code == PT_IMAGE_NOTIFY_CLICK) Invite();
        return;
      case PT_PANE_CHILD_NAME:
        switch (n->code) {
          case CTL_NOTIFY_EDIT_FOCUS_LOST: {
            const FrId name = Kid(PT_PANE_CHILD_NAME);
            // A typed name lasts only as long as the field has focus. Once it is emptied, Refresh
            // has to run because the button may have been enabled by the text alone.
            CtlEditSetText(name, u"");
            FrSetAppValue(name, 0);
            Refresh();
            return;
          }
          case CTL_NOTIFY_EDIT_CHANGED: Refresh(); return;
          case CTL_NOTIFY_EDIT_ENTER:
            // The click must come before the focus is dropped: losing focus empties the field, and
            // Invite would then find no name and fall back to the target.
            FrSendMsg(Kid(PT_PANE_CHILD_INVITE), PT_IMAGE_MSG_CLICK, 0, 0);
            FrSetFocus(0);
            return;
          case CTL_NOTIFY_EDIT_ESCAPE:
          case CTL_NOTIFY_EDIT_TAB: FrSetFocus(0); return;
          default: return;
        }
      case PT_PANE_CHILD_VIEW:
        if (n->code == PT_ROSTER_NOTIFY_SELECTION && n->p1) {
          // The record is copied into a member, so the pointer given to the parent refers to
          // storage that lives as long as the pane.
          selection_ = *reinterpret_cast<const PtPendingAction*>(n->p1);
          FrNotifyParent(frameId, PT_PANE_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&selection_), 0);
        } else if (n->code == CTL_NOTIFY_VIEW_CONTENT_SIZE) {
          // The size notification alone is not enough; the parent hears of it only when the view
          // answers this message with a nonzero value.
          if (CtlGetMsg(Kid(PT_PANE_CHILD_VIEW), kPtPaneTakeChanged, 0, 0)) FrNotifyParent(frameId, PT_PANE_NOTIFY_RESIZED, 0, 0);
        }
        return;
      default:
        return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const FrId button = Kid(PT_PANE_CHILD_INVITE), name = Kid(PT_PANE_CHILD_NAME);
    if (PtFormShown(button)) {
      // Refresh shows or hides both controls from the same value, so one visible without the other
      // means that rule was broken.
      EDASSERTMSG(PtFormShown(name), "PtFormationPane: the invite button shown without its name field");
      // The button and the field share one row, so they are placed in a copy. The real rectangle
      // then loses the taller of the two: with heights 24 and 20 it loses 24, not 44.
      FrRect row = r;
      FrSizeSpec b{}, f{};
      FrPlaceInRect(button, 0x85, &row, &b);
      FrPlaceInRect(name, 0x21, &row, &f);
      FrInsetRect(1, &r, std::max(b.outHeight, f.outHeight));
    }
    if (const FrId view = Kid(PT_PANE_CHILD_VIEW); PtFormShown(view)) {
      FrInsetRect(1, &r, kPtPaneGap);
      FrPlaceInRect(view, 0x60, &r, nullptr);
    }
  }

  // The view's height and gap are added to the row, and the row counts its taller control once. A
  // view of 200 with controls of 24 and 20 gives 200 + 2 + 24 = 226.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float w = rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED;
    float height = 0;
    if (const FrId view = Kid(PT_PANE_CHILD_VIEW); PtFormShown(view)) {
      FrRect r{0, 0, w, CTL_LAYOUT_UNLIMITED};
      Vec2 used{0, 0};
      FrMeasureInRect(view, 0x114, &r, &used, nullptr);
      height += used.y + kPtPaneGap;
    }
    float row = 0;
    for (int32_t id : {PT_PANE_CHILD_INVITE, PT_PANE_CHILD_NAME})
      if (const FrId f = Kid(id); PtFormShown(f)) {
        FrRect r{0, 0, w, CTL_LAYOUT_UNLIMITED};
        Vec2 used{0, 0};
        FrMeasureInRect(f, 0x14, &r, &used, nullptr);
        row = std::max(row, used.y);
      }
    *rec->answer = Vec2{rec->availWidth, height + row};
  }

  // Target and roster events break out of the switch and always ask for a new layout. The leader
  // and busy events return early, since PtFormShow asks for one itself if the row's visibility
  // changes.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtAvTargets::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtAvTargets>(p);
        if (e) Target(e->current);
        break;
      }
      case GameEvtPartyNamedAdded::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyNamedAdded>(p);
        // Events about other parties are ignored, and an added entry may be null, so it is tested
        // before its agent is read.
        if (PtSameParty(e->party, 0) && e->entry) Recheck(e->entry->agent);
        break;
      }
      case GameEvtPartyFollowerAdded::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyFollowerAdded>(p);
        if (PtSameParty(e->party, 0) && e->entry) Recheck(e->entry->agent);
        break;
      }
      case GameEvtPartyNamedRemoved::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyNamedRemoved>(p);
        if (PtSameParty(e->party, 0)) Recheck(e->agent);
        break;
      }
      case GameEvtPartyFollowerRemoved::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyFollowerRemoved>(p);
        if (PtSameParty(e->party, 0)) Recheck(e->agent);
        break;
      }
      case GameEvtPartyMemberAdded::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyMemberAdded>(p);
        // Member events name a player, so the player is turned into an agent before it can be
        // compared with the target.
        if (PtSameParty(e->party, 0) && e->entry) Recheck(ChCliGetAgentChar(e->entry->player));
        break;
      }
      case GameEvtPartyMemberRemoved::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyMemberRemoved>(p);
        if (PtSameParty(e->party, 0)) Recheck(ChCliGetAgentChar(e->player));
        break;
      }
      case GameEvtPartyLeader::kNumber:
      case GameEvtPartyBusy::kNumber:
        Refresh();
        return 0;
      default:
        return 0;
    }
    FrRefreshPlacement(frameId);
    FrRequestLayout(frameId);
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }

  // A map of kind 4 skips the size limits. Elsewhere both must hold: with a maximum of 8 and a
  // MISSION_W_PARTY_B of 4, a party of 6 that already has 4 members may not invite, although two
  // places are free.
  static bool MayInvite() {
    if (!PyCliTestFlag7() || PyCliTestPartyWord()) return false;
    if (PtPartyPeersGet().MapKind() == 4) return true;
    const ConstMissionRec* rec = PtCurrentMission();
    if (!rec) return false;
    return PtPartySize(0) < rec->words[MISSION_W_PARTY_MAX] && PyCliGetPartyMemberCount(0) < rec->words[MISSION_W_PARTY_B];
  }

  void Target(uint32_t agent) {
    uint32_t character = 0;
    if (agent && PtCanInviteAgent(agent, &character)) {
      // A character found by PtCanInviteAgent takes precedence over the agent. kind_ and target_
      // change together, so a kind other than none comes with a nonzero target, as Invite asserts.
      kind_ = character ? kPtPaneTargetCharacter : kPtPaneTargetAgent;
      target_ = character ? character : agent;
    } else {
      kind_ = kPtPaneTargetNone, target_ = 0;
    }
    Refresh();
  }

  // A party change can alter whether the current target may be invited, so that agent is evaluated
  // again. For anyone else only the party's size has changed, and Refresh is enough.
  void Recheck(uint32_t agent) {
    if (agent && agent == AvGetTarget()) Target(agent);
    else Refresh();
  }

  void Refresh() {
    const bool allowed = MayInvite();
    const FrId button = Kid(PT_PANE_CHILD_INVITE), name = Kid(PT_PANE_CHILD_NAME);
    PtFormShow(frameId, button, allowed);
    // A click needs someone to invite, either a typed name or a target, besides the permission
    // itself.
    FrEnable(button, allowed && (CtlEditGetTextLength(name) > 0 || kind_ != kPtPaneTargetNone) ? 1 : 0);
    FrInvalidate(button);
    PtFormShow(frameId, name, allowed);
    // The hint names the target, which is whom a click invites while the field is empty. It is
    // sent on each refresh so that it follows the target.
    const wchar* hint = nullptr;
    if (kind_ != kPtPaneTargetNone) {
      const wchar* n = kind_ == kPtPaneTargetAgent ? ChCliGetAgentName(target_) : ChCliGetCharNameText(target_);
      hint = n && n[0] ? TextEncodedOrLiteral(n) : TextFromId(PT_TEXT_NO_NAME);
    }
    FrSendMsg(name, CTL_EDIT_MSG_SET_HINT, reinterpret_cast<uintptr_t>(hint), 0);
  }

  void Invite() {
    // Differences of the wrapping millisecond clock hold across its wrap.
    const uint32_t now = TimeGetMs();
    // invited_ lets the first click through, as last_ then holds no real time. With last_ at
    // 0xFFFFFF00 and now at 0x100, the difference is 0x200, or 512 ms.
    if (invited_ && now - last_ < PT_INVITE_THROTTLE_MS) return;
    invited_ = true, last_ = now;
    wchar name[PT_INVITE_NAME_CHARS + 1] = {};
    CtlEditGetText(Kid(PT_PANE_CHILD_NAME), PT_INVITE_NAME_CHARS + 1, name);
    // A typed name wins over the target, even when both are present.
    if (name[0]) {
      PyCliSendMsg168(name);
      return;
    }
    if (kind_ == kPtPaneTargetNone) return;
    EDASSERTMSG(target_, "PtFormationPane: a target kind without its target");
    if (kind_ == kPtPaneTargetAgent) PyCliSendMsg166(target_);
    else PyCliSendMsg167(target_);
  }

  uint32_t last_ = 0;
  bool invited_ = false;
  // The parent is given this member's address, so each new selection overwrites the record it
  // points to.
  PtPendingAction selection_{};
  uint32_t kind_ = kPtPaneTargetNone, target_ = 0;
};

}  // namespace

uint32_t PtFormationProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtFormation>(msg, p1, p2);
}

// Defined outside the unnamed namespace because PtFormation::OnAttach, further up, already uses it
// as the pane's procedure through its earlier declaration.
uint32_t PtFormationPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtFormationPane>(msg, p1, p2);
}

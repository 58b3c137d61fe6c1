// The rows of the party roster: a player with its heroes, its called
// target's assist button and, on the player's own row, the member-state menu
// and the hero picker; a hero; a henchman; a party of the linked lists with
// its member count and a tooltip naming every member.
//
// Party members are player numbers: a player row keeps its member's number
// (to match the party events) and the agent (its label, child id and key).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Hud/GmAgentNameLineApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <new>

namespace {

// The styles and numbers shared by the rows below. The styles go into FrCreate(), the label
// numbers are messages sent to a row's label, and the menu and assist codes are notifications
// coming back from a child.
constexpr uint32_t kPtEntLabelExtra = 0x300, kPtEntChildStyle = 0x300, kPtEntAssistStyle = 32;
// A player row identifies its label by player number (kPtEntLabelPlayer), a hero or henchman row
// by agent (kPtEntLabelAgent). The two number spaces differ, so the messages can't be swapped.
constexpr uint32_t kPtEntLabelPresent = 71, kPtEntLabelPlayer = 72, kPtEntLabelHighlight = 73, kPtEntLabelAgent = 70;
constexpr uint32_t kPtEntLabelClicked = 6;
constexpr uint32_t kPtEntMemberPresent = 0x1;
constexpr uint32_t kPtEntPlaceMenu = 148, kPtEntPlaceRow = 304;
constexpr uint32_t kPtEntMaskEnabled = 0x11;
constexpr uint32_t kPtEntMapFlagNoHeroes = 0x4000000;
constexpr uint32_t kPtEntStateSet = 1, kPtEntStateClear = 2;
constexpr uint32_t kPtEntMenuOpened = 6, kPtEntMenuChosen = 7, kPtEntAssistClicked = CTL_NOTIFY_BTN_CLICKED;

// Builds the rectangle a row measures its children in. An available extent of 0 means no limit: a
// width of 0 and a height of 200 give a rectangle without a width limit that is 200 high.
FrRect PtEntRoom(const FrPreferredSizeRec* rec) {
  return FrRect{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
                rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
}

// Tests the id first, so a child that was not created counts as hidden and FrIsVisible() is not
// asked about id 0.
bool PtEntShown(FrId frame) { return frame && FrIsVisible(frame); }

// The shared enable handler of the player, hero and henchman rows.
void PtEntEnable(FrId frame, uintptr_t enabled) {
  // The label is a separate frame, so the row's state has to be passed on to it as well as to the
  // row's own mouse masks. The value arrives as a uintptr_t and is reduced to 0 or 1 for
  // FrEnable().
  FrSetMouseMask(frame, enabled ? kPtEntMaskEnabled : 0, enabled ? 0 : ~0u);
  if (const FrId label = FrGetChild(frame, PT_ENTRY_CHILD_LABEL)) FrEnable(label, enabled ? 1 : 0);
}

// Reports a pick to the parent as kind, value and key. The record is a local, so its address holds
// only until FrNotifyParent() returns; a handler has to copy what it wants to keep. A value of 0
// withdraws a pick, as RemoveHero() does.
void PtEntChosen(FrId frame, uint32_t kind, uintptr_t value, uint32_t key) {
  const PtPendingAction rec{kind, uint32_t(value), key};
  FrNotifyParent(frame, PT_ENTRY_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&rec), 0);
}

// Acts only if kind and key both match. The key alone is not enough: it is an agent for a
// henchman, a packed pair for a hero and a party number for a party, and these can coincide. The
// present value is passed on, so one message serves to set and to remove the highlight.
void PtEntHighlight(FrId frame, uintptr_t p, uint32_t kind, uint32_t key) {
  const auto* rec = reinterpret_cast<const PtPendingAction*>(p);
  if (rec && rec->kind == kind && rec->key == key)
    if (const FrId label = FrGetChild(frame, PT_ENTRY_CHILD_LABEL)) FrSendMsg(label, kPtEntLabelHighlight, rec->present, 0);
}

const FrNotifyRec* PtEntNotify(uintptr_t p) { return reinterpret_cast<const FrNotifyRec*>(p); }

// ---- Hero ------------------------------------------------------------------------------------
constexpr uint32_t kPtHeroPlaceButton = 134, kPtHeroPlaceLabel = 96, kPtHeroMeasureLabel = 34;
constexpr uint32_t kPtHeroLabelDimBit = 0x40000, kPtHeroIdNone = 38;
// The indent stands in for the commander button on rows without one; the gap separates either of
// them from the label.
constexpr float kPtHeroIndent = 20, kPtHeroGap = 2;

// A hero's row: a label and, for the local player's own heroes, a commander button numbered by
// slot. PtPlayer::AddHero() creates it and sends its slot; picks go back up through the player
// row. The button's pressed state follows the commander events, not the click.
class PtHero : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // AddHero() builds this record on its stack, so whatever the row needs later is copied into
    // members here.
    const auto* rec = reinterpret_cast<const PtHeroCreateRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->hero, "PtHero: created without its hero");
    agent_ = rec->hero->agent;
    heroId_ = rec->hero->value;
    ownerPlayer_ = rec->hero->owner;
    // The owner is kept in two forms: the player number, to compare with the local player, and the
    // agent, which goes into Key().
    owner_ = ChCliGetPlayerAgent(ownerPlayer_);
    uint32_t style = PtMemberLabelStyle(FrTestStyle(frameId, ~0u));
    // Instance type 0 drops the bit from the inherited style before the common bits are added: a
    // style of 0x40010 becomes 0x10 here and 0x310 in the call below.
    if (MsCliGetInstanceType() == 0) style &= ~kPtHeroLabelDimBit;
    const FrId label = FrCreate(frameId, style | kPtEntLabelExtra, PT_ENTRY_CHILD_LABEL, PtMemberLabelProc, agent_, nullptr);
    FrSendMsg(label, kPtEntLabelAgent, agent_, 0);
    // Another player's hero stops here: it gets no button and doesn't listen to the commander
    // events, so SetPressed() has no reason to run on it.
    if (ownerPlayer_ != MsCliGetPlayerNumber()) return;
    const FrId button = FrCreate(frameId, kPtEntChildStyle, PT_AGENT_CHILD_COMMANDER, PtAgentCommanderBtnProc, 0, nullptr);
    // The row may be created while this hero's commander is already open. The query's handler
    // writes its answer through the pointer, and the value is read right after the send; without
    // an answer it stays 0 and the button starts unpressed.
    uint32_t open = 0;
    GameEvtGmAgentCommanderQueryRec query{agent_, &open};
    GameEvtSend<GameEvtGmAgentCommanderQuery>(&query);
    FrSendMsg(button, 71, open, 0);
    FrListen(frameId, GameEvtGmAgentCommanderClosed::kNumber);
    FrListen(frameId, GameEvtGmAgentCommanderAgent::kNumber);
  }
  void OnEnable(uintptr_t p) override { PtEntEnable(frameId, p); }
  void OnChildNotify(uintptr_t p) override {
    const FrNotifyRec* n = PtEntNotify(p);
    if (!n) return;
    if (n->childId == PT_ENTRY_CHILD_LABEL && n->code == kPtEntLabelClicked) {
      PtEntChosen(frameId, PT_PICK_HERO, n->p1, Key());
    } else if (n->childId == PT_AGENT_CHILD_COMMANDER) {
      // The requests name the hero by heroId_, while the events that later set the button's state
      // carry the agent. Keep the two apart when adding a commander message.
      if (n->code == 7) GameEvtSend<GameEvtGmAgentCommanderShow>(heroId_);
      else if (n->code == 8) GameEvtSend<GameEvtGmAgentCommanderClose>(heroId_);
    }
  }
  // Works from left to right on one shrinking rectangle: the button or the indent, then the gap,
  // then the label in what is left. Without a button, a row 200 wide gives its label the span from
  // 22 to 200.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    if (const FrId button = FrGetChild(frameId, PT_AGENT_CHILD_COMMANDER))
      FrPlaceInRect(button, kPtHeroPlaceButton, &r, nullptr);
    else
      FrInsetRect(FR_PLACE_MIN_X, &r, kPtHeroIndent);
    FrInsetRect(FR_PLACE_MIN_X, &r, kPtHeroGap);
    FrPlaceInRect(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtHeroPlaceLabel, &r, nullptr);
  }
  // Follows the same steps in the same order as OnLayout(), adding each extent to the used size. A
  // change to the indent, the gap or the order has to be made in both, or the row asks for a
  // different size than it fills.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r = PtEntRoom(rec);
    Vec2 used{0, 0};
    if (const FrId button = FrGetChild(frameId, PT_AGENT_CHILD_COMMANDER))
      FrMeasureInRect(button, kPtHeroPlaceButton, &r, &used, nullptr);
    else
      FrInsetRectAccum(FR_PLACE_MIN_X, &r, kPtHeroIndent, &used);
    FrInsetRectAccum(FR_PLACE_MIN_X, &r, kPtHeroGap, &used);
    FrMeasureInRect(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtHeroMeasureLabel, &r, &used, nullptr);
    *rec->answer = used;
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case PT_ENTRY_MSG_HIGHLIGHT: PtEntHighlight(frameId, p, PT_PICK_HERO, Key()); return 0;
      // Slots count from 0 but the button shows them from 1, so slot 0 reads 1. The message comes
      // once after creation and again when an earlier hero leaves and the later ones move down.
      case PT_HERO_MSG_SLOT:
        slot_ = int32_t(p);
        if (const FrId button = FrGetChild(frameId, PT_AGENT_CHILD_COMMANDER))
          CtlBtnSetText(button, TextFormatId(PT_TEXT_NUMBER, 1, uint32_t(slot_ + 1), 0));
        return 0;
      case GameEvtGmAgentCommanderClosed::kNumber:
        // The events reach the rows of all the local player's heroes, so each row compares the
        // agent before it touches its button.
        if (GameEvtValueOf<GameEvtGmAgentCommanderClosed>(p) == agent_) SetPressed(0);
        return 0;
      case GameEvtGmAgentCommanderAgent::kNumber:
        if (GameEvtValueOf<GameEvtGmAgentCommanderAgent>(p) == agent_) SetPressed(1);
        return 0;
      default:
        return 0;
    }
  }

 private:
  // The owner's agent comes first and the hero's second. PtPlayer packs the same order in
  // RemoveHero() and takes the second half as the hero in Highlight(), so the three have to agree.
  uint32_t Key() const { return PtPackPair(owner_, agent_); }
  void SetPressed(uintptr_t on) {
    const FrId button = FrGetChild(frameId, PT_AGENT_CHILD_COMMANDER);
    if (!button) {
      LogMsg(2, "PtHero (agent %u): a commander state without the commander button", agent_);
      return;
    }
    FrSendMsg(button, 71, on, 0);
  }

  // agent_ is the hero's own agent, owner_ the agent of its player and ownerPlayer_ that player's
  // number.
  uint32_t agent_ = 0, heroId_ = kPtHeroIdNone, owner_ = 0, ownerPlayer_ = 0;
  // Zero-based position among the owner's heroes, -1 until the first PT_HERO_MSG_SLOT.
  int32_t slot_ = -1;
};

// ---- Henchman --------------------------------------------------------------------------------
constexpr uint32_t kPtHenchMeasureLabel = 48;

// The simplest row: one label and no owner, so the henchman's agent alone is the key for picks and
// highlights.
class PtHenchman : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const PtAgentCreateRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->agent, "PtHenchman: created without its agent");
    // The record holds a pointer to the agent; the number is copied so the row doesn't depend on
    // the record afterwards.
    agent_ = *rec->agent;
    const uint32_t style = PtMemberLabelStyle(FrTestStyle(frameId, ~0u)) | kPtEntLabelExtra;
    const FrId label = FrCreate(frameId, style, PT_ENTRY_CHILD_LABEL, PtMemberLabelProc, agent_, nullptr);
    FrSendMsg(label, kPtEntLabelAgent, agent_, 0);
    // OnEnable() passes on later changes; this gives the new label the state the row already has.
    FrEnable(label, FrIsEnabled(frameId));
  }
  void OnEnable(uintptr_t p) override { PtEntEnable(frameId, p); }
  void OnChildNotify(uintptr_t p) override {
    const FrNotifyRec* n = PtEntNotify(p);
    if (n && n->childId == PT_ENTRY_CHILD_LABEL && n->code == kPtEntLabelClicked)
      PtEntChosen(frameId, PT_PICK_HENCHMAN, n->p1, agent_);
  }
  // The label is the row's one child, so handing the first child the full size lays out the whole
  // row.
  void OnLayout(uintptr_t p) override { CtlSetFirstChildExtent(frameId, reinterpret_cast<const float*>(p)); }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r = PtEntRoom(rec);
    Vec2 used{0, 0};
    FrMeasureInRect(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtHenchMeasureLabel, &r, &used, nullptr);
    *rec->answer = used;
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == PT_ENTRY_MSG_HIGHLIGHT) PtEntHighlight(frameId, p, PT_PICK_HENCHMAN, agent_);
    return 0;
  }

 private:
  uint32_t agent_ = 0;
};

// ---- Player ----------------------------------------------------------------------------------
class PtPlayer : public UiCtlInstance {
 public:
  // Builds the row in a fixed order: menu, assist button, label, then one entry for each hero this
  // player owns, and at last the picker. The assist button has to exist before Call() shows it,
  // and the label before the messages about the player and its presence.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const PtPlayerCreateRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->member, "PtPlayer: created without its member");
    party_ = rec->party;
    player_ = rec->member->player;
    agent_ = ChCliGetPlayerAgent(player_);
    // The state menu exists only on the local player's row, in instance type 0 and while the
    // mission flag is clear. The layout code treats a missing menu like a hidden one.
    if (Own() && MsCliGetInstanceType() == 0 && !MsCliTestMissionFlag4()) {
      const UiCtlDropMenuButton face{PtButtonFaceProc, 0};
      FrCreate(frameId, kPtEntChildStyle, PT_PLAYER_CHILD_MENU, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&face),
               nullptr);
    }
    // Created hidden; Call() shows it once this player has called a target.
    FrShow(FrCreate(frameId, kPtEntAssistStyle, PT_PLAYER_CHILD_ASSIST, PtAssistButtonProc, 0, nullptr), 0);
    const uint32_t style = PtMemberLabelStyle(FrTestStyle(frameId, ~0u)) | kPtEntLabelExtra;
    const FrId label = FrCreate(frameId, style, PT_ENTRY_CHILD_LABEL, PtMemberLabelProc, agent_, nullptr);
    FrSendMsg(label, kPtEntLabelPlayer, player_, 0);
    if (!(rec->member->flags & kPtEntMemberPresent)) FrSendMsg(label, kPtEntLabelPresent, 0, 0);
    // A row can be created after its member called a target, so the call is restored from the
    // member's record. It counts as the newest if this player is first in the list of called
    // targets.
    if (rec->member->value) {
      const PyCliMember* newest = PyCliCalledTargetAt(0);
      Call(rec->member->value, newest && newest->player == player_);
    }
    // The party's hero list mixes the heroes of all its players, so it is filtered by owner. Its
    // order decides the slots, because AddHero() takes the first free one.
    for (uint32_t i = 0, n = PyCliGetPartyHeroCount(party_); i < n; ++i) {
      const PyCliFollower* hero = PyCliHeroEntryAt(party_, i);
      EDASSERTMSG(hero, "PtPlayer: a hero missing within the count");
      if (hero->owner == player_) AddHero(hero);
    }
    // Sets up the picker for the heroes known now; GameEvtCharHeroAdded repeats the check later.
    // GameEvtPartyBusy is missing from the list below because UpdatePicker() listens to it just
    // while a picker exists.
    UpdatePicker();
    for (uint32_t e : {GameEvtCharHeroAdded::kNumber, GameEvtPartyFollowerAdded::kNumber,
                       GameEvtPartyFollowerRemoved::kNumber, GameEvtPartyMemberValue::kNumber,
                       GameEvtPartyMemberFlag1Set::kNumber, GameEvtPartyMemberFlag1Cleared::kNumber})
      FrListen(frameId, e);
  }
  void OnEnable(uintptr_t p) override { PtEntEnable(frameId, p); }

  void OnChildNotify(uintptr_t p) override {
    const FrNotifyRec* n = PtEntNotify(p);
    if (!n) return;
    switch (n->childId) {
      case PT_ENTRY_CHILD_LABEL:
        // The pick is keyed by the agent and not by the player number; Highlight() compares with
        // the same agent.
        if (n->code == kPtEntLabelClicked) PtEntChosen(frameId, PT_PICK_PLAYER, n->p1, agent_);
        return;
      case PT_PLAYER_CHILD_MENU:
        // The items are supplied when the menu reports that it opened, not when it is created.
        if (n->code == kPtEntMenuOpened) FillMenu(FrGetChild(frameId, PT_PLAYER_CHILD_MENU));
        else if (n->code == kPtEntMenuChosen) Choose(uint32_t(n->p1));
        return;
      case PT_PLAYER_CHILD_ASSIST:
        // A target_ of 0 means no call is standing. The agent's flag is checked as well at the
        // moment of the click, because the target was stored earlier and may have changed since.
        if (n->code == kPtEntAssistClicked && target_ && AvViewedAgentFlag(target_)) AvTargetSet(target_);
        return;
      // The picker adds the chosen hero itself, so its notifications end here.
      case PT_PLAYER_CHILD_PICKER:
        return;
      default:
        // Hero entries have ids from the base upwards. Their picks go up with the same record,
        // which already carries the hero's kind and key, so the row neither rebuilds nor copies
        // it.
        if (n->childId >= PT_PLAYER_CHILD_HERO_BASE && n->code == PT_ENTRY_NOTIFY_CHOSEN)
          FrNotifyParent(frameId, PT_ENTRY_NOTIFY_CHOSEN, n->p1, n->p2);
        return;
    }
  }

  // The assist button goes to the side of the row away from the screen's edge.
  void OnPlaced(uintptr_t) override {
    const FrId assist = FrGetChild(frameId, PT_PLAYER_CHILD_ASSIST);
    if (!assist) return;
    Vec2 size{}, root{};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    FrGetGeometry(FrGetRoot(), nullptr, &root, nullptr, nullptr);
    const Vec2 centre = FrMapPoint(frameId, Vec2{size.x / 2, size.y / 2}, 0);
    // A row centred exactly on the middle counts as left. With a root 1000 wide, a centre at 500
    // puts the button on the right and a centre at 501 on the left.
    const uint32_t right = centre.x <= root.x / 2 ? 1 : 0;
    // Asks for a new layout only when the side changes. Without this test each placement would
    // request another layout.
    if (CtlGetMsg(assist, PT_ASSIST_MSG_GET_SIDE, 0, 0) == right) return;
    FrSendMsg(assist, PT_ASSIST_MSG_SET_SIDE, right, 0);
    FrRequestLayout(frameId);
  }

  // Places the children in one rectangle that shrinks as it goes: menu, label, heroes by slot,
  // picker. The assist button is set by hand and takes nothing from the rectangle, so it doesn't
  // move the others.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    Vec2 menuSize{0, 0};
    const FrId menu = FrGetChild(frameId, PT_PLAYER_CHILD_MENU);
    if (PtEntShown(menu)) {
      FrPlaceInRect(menu, kPtEntPlaceMenu, &r, nullptr);
      // Kept for the assist button: on the left side it has to clear the menu as well as the
      // label.
      menuSize = FrGetPreferredSize(menu, Vec2{0, 0});
    }
    FrSizeSpec label{};
    FrPlaceInRect(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtEntPlaceRow, &r, &label);
    if (const FrId assist = FrGetChild(frameId, PT_PLAYER_CHILD_ASSIST)) {
      const Vec2 a = FrGetPreferredSize(assist, Vec2{0, 0});
      // Centres the button on the label's line and not on the whole row, which also holds the
      // heroes. A label at 0 with a height of 20 and a button 16 high give 2.
      const float y = label.y + (label.outHeight - a.y) / 2;
      const bool right = CtlGetMsg(assist, PT_ASSIST_MSG_GET_SIDE, 0, 0) != 0;
      // Either way the button lies outside the row. On the right it starts at the right edge; on
      // the left it goes back over the menu and its own width: with the rectangle starting at 16
      // after a menu 16 wide, a button 20 wide lands at -20.
      const float x = right ? r.x1 : r.x0 - a.x - menuSize.x;
      FrSetRect(assist, Vec2{x, y}, a);
    }
    // The slots are filled from the front without gaps, so the first 0 ends the heroes.
    for (uint32_t agent : slots_) {
      if (!agent) break;
      const FrId hero = FrGetChild(frameId, HeroChild(agent));
      EDASSERTMSG(hero, "PtPlayer: a hero slot without its entry");
      FrPlaceInRect(hero, kPtEntPlaceRow, &r, nullptr);
    }
    if (const FrId picker = FrGetChild(frameId, PT_PLAYER_CHILD_PICKER); PtEntShown(picker))
      FrPlaceInRect(picker, kPtEntPlaceRow, &r, nullptr);
  }

  // Mirrors OnLayout() for the menu, label, heroes and picker. The assist button is left out
  // because it hangs outside the row.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r = PtEntRoom(rec);
    Vec2 used{0, 0};
    if (const FrId menu = FrGetChild(frameId, PT_PLAYER_CHILD_MENU); PtEntShown(menu)) {
      FrMeasureInRect(menu, kPtEntPlaceMenu, &r, &used, nullptr);
      // The menu shares the label's line, so its width counts but its height is dropped; otherwise
      // it would add a line of its own above the label.
      used.y = 0;
    }
    FrMeasureInRect(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtEntPlaceRow, &r, &used, nullptr);
    for (uint32_t agent : slots_) {
      if (!agent) break;
      if (const FrId hero = FrGetChild(frameId, HeroChild(agent)))
        FrMeasureInRect(hero, kPtEntPlaceRow, &r, &used, nullptr);
    }
    if (const FrId picker = FrGetChild(frameId, PT_PLAYER_CHILD_PICKER); PtEntShown(picker))
      FrMeasureInRect(picker, kPtEntPlaceRow, &r, &used, nullptr);
    *rec->answer = used;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case PT_ENTRY_MSG_HIGHLIGHT: Highlight(reinterpret_cast<const PtPendingAction*>(p)); return 0;
      case GameEvtPartyFollowerAdded::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyFollowerAdded>(p);
        // The event is heard for other parties and other owners too; the party and the owner both
        // have to match before the hero belongs to this row.
        if (e->entry && SameParty(e->party) && e->entry->owner == player_) AddHero(e->entry);
        return 0;
      }
      case GameEvtPartyFollowerRemoved::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyFollowerRemoved>(p);
        if (SameParty(e->party) && e->ownerPlayer == player_) RemoveHero(e->agent);
        return 0;
      }
      case GameEvtPartyMemberValue::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyMemberValue>(p);
        // A cleared call is tested first, so an event naming this player in both fields counts as
        // a clear. A call by another player leaves this row's target and button in place and just
        // takes away the newest mark.
        if (e->clearedPlayer == player_) {
          target_ = 0;
          FrShow(FrGetChild(frameId, PT_PLAYER_CHILD_ASSIST), 0);
        } else if (e->player == player_) {
          Call(e->value, true);
        } else if (e->player) {
          FrSendMsg(FrGetChild(frameId, PT_PLAYER_CHILD_ASSIST), PT_ASSIST_MSG_SET_NEWEST, 0, 0);
        }
        return 0;
      }
      case GameEvtPartyMemberFlag1Set::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyMemberFlag1Set>(p);
        if (e->entry && SameParty(e->party) && e->entry->player == player_)
          FrSendMsg(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtEntLabelPlayer, player_, 0);
        return 0;
      }
      case GameEvtPartyMemberFlag1Cleared::kNumber: {
        const auto* e = GameEvtRecordOf<GameEvtPartyMemberFlag1Cleared>(p);
        if (e->entry && SameParty(e->party) && e->entry->player == player_) {
          FrSendMsg(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtEntLabelPresent, 0, 0);
          // Hides the button without touching target_; the next Call() shows it again.
          FrShow(FrGetChild(frameId, PT_PLAYER_CHILD_ASSIST), 0);
        }
        return 0;
      }
      case GameEvtCharHeroAdded::kNumber: UpdatePicker(); return 0;
      // Arrives only while a picker exists. A value of 0 shows it and any other hides it; since a
      // hidden picker takes no room, the row has to be laid out again. The picker's own
      // Visibility() changes the same visibility.
      case GameEvtPartyBusy::kNumber:
        if (const FrId picker = FrGetChild(frameId, PT_PLAYER_CHILD_PICKER)) {
          FrShow(picker, GameEvtValueOf<GameEvtPartyBusy>(p) == 0 ? 1 : 0);
          FrRefreshPlacement(frameId);
          FrRequestLayout(frameId);
        }
        return 0;
      default:
        return 0;
    }
  }

 private:
  bool Own() const { return player_ == MsCliGetPlayerNumber(); }
  bool SameParty(uint32_t party) const { return PtSameParty(party, party_) != 0; }
  // Deriving the child id from the agent lets an entry be found without a table, and the id stays
  // the same when the hero moves to another slot.
  static int32_t HeroChild(uint32_t agent) { return int32_t(agent + PT_PLAYER_CHILD_HERO_BASE); }

  // Records the target, shows the button and marks whether this is the latest call. Needs the
  // assist button, which OnAttach() creates before its first use.
  void Call(uint32_t target, bool newest) {
    target_ = target;
    const FrId assist = FrGetChild(frameId, PT_PLAYER_CHILD_ASSIST);
    FrShow(assist, 1);
    FrSendMsg(assist, PT_ASSIST_MSG_SET_NEWEST, newest ? 1 : 0, 0);
  }

  // A player pick lights this row's label. A hero pick is passed to the entry with that agent,
  // which compares the full key again, so a pair with another owner has no effect there.
  void Highlight(const PtPendingAction* rec) {
    if (!rec) return;
    if (rec->kind == PT_PICK_PLAYER && rec->key == agent_) {
      FrSendMsg(FrGetChild(frameId, PT_ENTRY_CHILD_LABEL), kPtEntLabelHighlight, rec->present, 0);
    } else if (rec->kind == PT_PICK_HERO) {
      uint32_t hero = 0;
      PtUnpackPair(rec->key, nullptr, &hero);
      // Remembered even if the hero is not one of this row's; RemoveHero() compares it with the
      // agent being removed. A pick that is withdrawn resets it to 0.
      selectedHero_ = rec->present ? hero : 0;
      if (const FrId entry = FrGetChild(frameId, HeroChild(hero)))
        FrSendMsg(entry, PT_ENTRY_MSG_HIGHLIGHT, reinterpret_cast<uintptr_t>(rec), 0);
    }
  }

  // Takes the first free slot, creates the entry and tells it its slot. A full row or an agent
  // already shown is logged and ignored before anything is changed, so slots_ holds no duplicates.
  void AddHero(const PyCliFollower* hero) {
    uint32_t slot = 0;
    while (slot < PT_HEROES_PER_PLAYER && slots_[slot]) ++slot;
    if (slot == PT_HEROES_PER_PLAYER) {
      LogMsg(2, "PtPlayer (player %u): an eighth hero (agent %u); ignored", player_, hero->agent);
      return;
    }
    if (FrGetChild(frameId, HeroChild(hero->agent))) {
      LogMsg(2, "PtPlayer (player %u): hero agent %u listed twice; ignored", player_, hero->agent);
      return;
    }
    slots_[slot] = hero->agent;
    const PtHeroCreateRec rec{party_, hero};
    // The entry inherits the low 15 bits of the row's style plus the child style: a row style of
    // 0x10005 gives 0x305.
    const FrId entry = FrCreate(frameId, FrTestStyle(frameId, 0x7FFF) | kPtEntChildStyle, HeroChild(hero->agent),
                                PtHeroProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    // Sent after creation because the entry numbers its commander button on this message, and the
    // button has to exist by then.
    FrSendMsg(entry, PT_HERO_MSG_SLOT, slot, 0);
    FrRefreshPlacement(frameId);
  }

  // Withdraws the hero's pick if it had one, destroys the entry and closes the gap in slots_. The
  // entry and the slot both have to exist, otherwise the removal is logged and nothing changes.
  void RemoveHero(uint32_t agent) {
    uint32_t slot = 0;
    while (slot < PT_HEROES_PER_PLAYER && slots_[slot] != agent) ++slot;
    const FrId entry = FrGetChild(frameId, HeroChild(agent));
    // The test for agent 0 is needed because an empty slot also holds 0, so the search above would
    // stop there and report a match.
    if (!agent || slot == PT_HEROES_PER_PLAYER || !entry) {
      LogMsg(2, "PtPlayer (player %u): hero agent %u removed without its slot; ignored", player_, agent);
      return;
    }
    // Whoever holds the pick is told with a value of 0 before the entry goes. The key is packed
    // from the same two agents as PtHero::Key(), so it names the same pick.
    if (selectedHero_ == agent) {
      selectedHero_ = 0;
      PtEntChosen(frameId, PT_PICK_HERO, 0, PtPackPair(agent_, agent));
    }
    FrDestroy(entry);
    // Moves the later heroes down and sends each its new slot. Removing 11 from 11, 12, 13 leaves
    // 12, 13, 0, and the buttons of 12 and 13 change from 2 and 3 to 1 and 2. The loop stops one
    // short of the end because it reads the next slot.
    for (uint32_t i = slot; i + 1 < PT_HEROES_PER_PLAYER; ++i) {
      slots_[i] = slots_[i + 1];
      if (slots_[i])
        if (const FrId moved = FrGetChild(frameId, HeroChild(slots_[i]))) FrSendMsg(moved, PT_HERO_MSG_SLOT, i, 0);
    }
    // The last slot has no successor to copy from, so it is emptied by hand; this keeps the 0 that
    // ends the list.
    slots_[PT_HEROES_PER_PLAYER - 1] = 0;
    FrRefreshPlacement(frameId);
  }

  void FillMenu(FrId menu) {
    static constexpr uint32_t kItems[][2] = {{kPtEntStateSet, PT_TEXT_STATE_SET}, {kPtEntStateClear, PT_TEXT_STATE_CLEAR}};
    for (const auto& item : kItems) {
      // Each item shows its state's icon: the face procedure draws value 1 or 2.
      const UiCtlDropMenuEntryDesc desc{PtButtonFaceProc, item[0], TextFromId(item[1])};
      // The number that selects the icon is also the item's value, which comes back to Choose()
      // when the item is picked.
      const UiCtlDropMenuItem rec{item[0], nullptr, reinterpret_cast<uintptr_t>(&desc)};
      FrSendMsg(menu, 70, reinterpret_cast<uintptr_t>(&rec), 0);
    }
  }

  // Turns the menu's values 1 and 2 into the states 1 and 0, and sends a request only if the state
  // would change: choosing 2 while the query gives nonzero sends 0, choosing it again once the
  // query gives 0 sends nothing.
  void Choose(uint32_t value) {
    EDASSERTMSG(value == kPtEntStateSet || value == kPtEntStateClear, "PtPlayer: a member-state choice other than 1 or 2");
    const bool set = PyCliPartyQuery(party_, player_) != 0;
    if (value == kPtEntStateSet && !set) PyCliSetMemberState(1);
    if (value == kPtEntStateClear && set) PyCliSetMemberState(0);
  }

  // Makes the picker exist exactly when the character has at least one hero. On other players'
  // rows, in other instance types or on a map with the no-heroes flag it returns at once and
  // leaves the children as they are.
  void UpdatePicker() {
    if (!Own() || MsCliGetInstanceType() != 0 || (PtPartyPeersGet().MapFlags() & kPtEntMapFlagNoHeroes)) return;
    uint32_t cursor = 0;
    const bool heroes = ChCliNextHero(&cursor) != nullptr;
    const FrId picker = FrGetChild(frameId, PT_PLAYER_CHILD_PICKER);
    if (heroes && !picker) {
      FrCreate(frameId, kPtEntChildStyle, PT_PLAYER_CHILD_PICKER, PtHeroPickerProc, 0, nullptr);
      // Listening starts and ends together with the picker, which is all the busy event is used
      // for.
      FrListen(frameId, GameEvtPartyBusy::kNumber);
      FrRequestLayout(frameId);
    } else if (!heroes && picker) {
      FrDestroy(picker);
      FrUnlisten(frameId, GameEvtPartyBusy::kNumber);
      FrRequestLayout(frameId);
    }
  }

  uint32_t party_ = 0, player_ = 0, agent_ = 0;
  // Agents of this player's heroes in slot order, packed to the front; 0 marks a free slot.
  uint32_t slots_[PT_HEROES_PER_PLAYER] = {};
  // Both are agents, with 0 for none: the hero of the current pick and the target this player has
  // called.
  uint32_t selectedHero_ = 0, target_ = 0;
};

// ---- Hero picker -----------------------------------------------------------------------------
constexpr uint32_t kPtPickListStyle = 0x2300, kPtPickPlaceList = 96;
constexpr float kPtPickOpenHeight = 150, kPtPickIndent = 20;
// The upper bound of the profession loop in Fill(), and the most heroes Visibility() allows even
// if the character's own limit is higher.
constexpr uint32_t kPtPickProfessions = 10, kPtPickHeroesMost = 7;
constexpr uint32_t kPtPickChosen = 6;

// A drop list of the heroes that can be added. Each item carries its hero id; choosing one sends
// the request to add it, and the list itself changes later, when the hero events arrive. The frame
// hides itself when the party or the hero count leaves no room.
class PtHeroPicker : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId list = FrCreate(frameId, kPtPickListStyle, PT_PICKER_CHILD_LIST, UiCtlDropListProc, 0, nullptr);
    CtlDropListSetMaxHeight(list, kPtPickOpenHeight);
    Fill();
    Visibility();
    for (uint32_t e : {GameEvtCharHeroActivated::kNumber, GameEvtCharHeroAdded::kNumber,
                       GameEvtCharHeroDeactivated::kNumber, GameEvtCharHeroDisabled::kNumber,
                       GameEvtCharHeroEnabled::kNumber})
      FrListen(frameId, e);
    // The party's size decides the visibility too, so the hero events alone would not be enough.
    PtListenPartyEvents(frameId);
  }
  void OnChildNotify(uintptr_t p) override {
    const FrNotifyRec* n = PtEntNotify(p);
    if (!n || n->childId != PT_PICKER_CHILD_LIST || n->code != kPtPickChosen) return;
    const uint32_t hero = CtlDropListGetItemData(FrGetChild(frameId, PT_PICKER_CHILD_LIST), int32_t(n->p1));
    // The heading item carries 0, so choosing it does nothing.
    if (hero) ChCliAddHero(hero);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const FrId list = FrGetChild(frameId, PT_PICKER_CHILD_LIST);
    if (!PtEntShown(list)) return;
    FrRect r{0, 0, size[0], size[1]};
    FrInsetRect(FR_PLACE_MIN_X, &r, kPtPickIndent);
    FrPlaceInRect(list, kPtPickPlaceList, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r = PtEntRoom(rec);
    Vec2 used{0, 0};
    const FrId list = FrGetChild(frameId, PT_PICKER_CHILD_LIST);
    // With the list hidden, the answer stays 0 by 0 and the picker takes no room in the player
    // row.
    if (PtEntShown(list)) {
      FrInsetRectAccum(FR_PLACE_MIN_X, &r, kPtPickIndent, &used);
      FrMeasureInRect(list, kPtEntPlaceRow, &r, &used, nullptr);
    }
    *rec->answer = used;
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharHeroActivated::kNumber:
      case GameEvtCharHeroAdded::kNumber:
      case GameEvtCharHeroDeactivated::kNumber:
        // These events can change the number of heroes as well as the list, so both are brought up
        // to date. The disabled and enabled events below just refill the list.
        Fill();
        Visibility();
        return 0;
      case GameEvtCharHeroDisabled::kNumber:
      case GameEvtCharHeroEnabled::kNumber:
        Fill();
        return 0;
      default:
        // Party 0 is the same number Visibility() passes to PtPartySize(), so changes in other
        // parties are ignored.
        if (PtIsPartyEvent(message) && PtSameParty(PtPartyEventParty(message, p), 0)) Visibility();
        return 0;
    }
  }

 private:
  // Rebuilds the list from nothing: the heading first, then the heroes grouped by profession.
  void Fill() {
    const FrId list = FrGetChild(frameId, PT_PICKER_CHILD_LIST);
    CtlDropListClear(list);
    CtlDropListAddItem(list, TextFromId(PT_TEXT_PICK_HERO), 0);
    CtlSendMsg(list, 81, 0);
    // One pass over the heroes for each profession does the grouping without a sort: professions
    // 3, 1, 3 are listed as 1, 3, 3, in their original order within a group. A hero whose
    // profession is outside 1 to 10 is not listed.
    for (uint32_t profession = 1; profession <= kPtPickProfessions; ++profession) {
      uint32_t cursor = 0;
      while (const ChCliHeroEntry* hero = ChCliNextHero(&cursor)) {
        // Heroes that already have an agent are left out, as are those whose turn comes in another
        // pass.
        if (hero->agentId != 0 || hero->values[0] != profession) continue;
        const wchar* prof = GmFormatProfession(hero->values[0], hero->values[1], int32_t(hero->level));
        const ChCliHeroEntry* own = ChCliFindHeroById(hero->heroId);
        const wchar* text = nullptr;
        // A name of the hero's own wins over the one in the constant table; if the table has no
        // record either, the no-name text is used. The two kinds of name go in with different
        // argument codes, 8 for the string and 11 for the text from an id.
        if (own && own->name[0]) {
          text = TextFormatId(PT_TEXT_MEMBER_LINE, 10, prof, 8, own->name, 0);
        } else {
          const ConstHeroRec* c = ConstGetHero(hero->heroId);
          text = TextFormatId(PT_TEXT_MEMBER_LINE, 10, prof, 11, TextFromId(c ? c->nameId : PT_TEXT_NO_NAME), 0);
        }
        if (ChCliHeroIsMarked(hero->heroId))
          CtlDropListAddItemFlagged(list, text, hero->heroId);
        else
          CtlDropListAddItem(list, text, hero->heroId);
      }
    }
  }
  void Visibility() {
    // The smaller of the two limits counts. With a limit of 3, a third hero hides the picker; with
    // a limit of 10 it stays until the seventh.
    const uint32_t most = std::min(ChCliGetHeroLimit(), kPtPickHeroesMost);
    const int shown = PtPartySize(0) < PtMissionPartyLimit() && ChCliGetHeroCount() < most ? 1 : 0;
    // Leaves early when nothing changes, so the frequent party events don't cause needless
    // layouts.
    if ((FrIsVisible(frameId) != 0) == (shown != 0)) return;
    FrShow(frameId, shown);
    FrRequestLayout(frameId);
  }
};

// ---- Party entry and its tooltip -------------------------------------------------------------
constexpr uint32_t kPtPartyNameStyle = 0x8000, kPtPartyCountStyle = 0x88000;
constexpr uint32_t kPtPartyColourOn = 0xFFFFEAB8, kPtPartyColourOff = 0xFFF0F0F0;
constexpr uint32_t kPtPartyTextColour = 74, kPtPartySelectionValue = 71;
constexpr uint32_t kPtPartyTipAlignA = 10, kPtPartyTipAlignB = 12;
constexpr uint32_t kPtPartySelectPressed = 6, kPtPartySelectDouble = 3;
constexpr uint32_t kPtPartyPlaceCount = 0x94, kPtPartyPlaceName = 0x60;
constexpr float kPtPartyLeastHeight = 18;

// Supplies the tooltip of a party row. It keeps just the party number and builds the text when
// asked, so the text reflects the party at that moment; Affects() tells which events make it out
// of date.
class PtPartyTipSource : public UiTipSource {
 public:
  explicit PtPartyTipSource(uint32_t party) : party_(party) {}
  void Destroy(uint32_t flags) override {
    // The object is placed in memory from MemAlloc(), so it is ended by an explicit destructor
    // call and MemFree() instead of delete. Nothing may use it afterwards.
    if (flags & 1) {
      this->~PtPartyTipSource();
      MemFree(this);
    }
  }
  const wchar* GetText() override { return PtPartyEntryTipText(party_); }
  bool Affects(const FrMsgRec* msg, uintptr_t p1, uintptr_t) override {
    switch (msg->message) {
      case GameEvtPartyNamedAdded::kNumber:
      case GameEvtPartyNamedRemoved::kNumber:
      case GameEvtPartyNamedCleared::kNumber:
      case GameEvtPartyFollowerAdded::kNumber:
      case GameEvtPartyFollowerRemoved::kNumber:
      case GameEvtPartyMemberAdded::kNumber:
      case GameEvtPartyMemberRemoved::kNumber:
        return PtPartyEventParty(msg->message, p1) == party_;
      default:
        return false;
    }
  }
  // Names the same events as the cases in Affects(). An event has to be in both lists to refresh
  // the text, so add new ones to both.
  void GetBroadcasts(Array<uint32_t>* out) override {
    for (uint32_t e : {GameEvtPartyNamedAdded::kNumber, GameEvtPartyNamedRemoved::kNumber,
                       GameEvtPartyNamedCleared::kNumber, GameEvtPartyFollowerAdded::kNumber,
                       GameEvtPartyFollowerRemoved::kNumber, GameEvtPartyMemberAdded::kNumber,
                       GameEvtPartyMemberRemoved::kNumber})
      out->Add(e);
  }

 private:
  uint32_t party_;
};

// Makes the source from the party number the provider carries as its argument; UpdateCount() puts
// it there. Destroy() is the counterpart that releases the memory.
UiTipSource* PtPartyTipMake(const UiTipProvider* provider) {
  return new (MemAlloc(sizeof(PtPartyTipSource), 0, "PtRosterEntries.cpp", __LINE__))
      PtPartyTipSource(uint32_t(provider->argument));
}

// The row of a whole party: the first member's name, a count from two members up, and a highlight
// behind them. It reports itself as picked on a left click and also when the current target is a
// member of the party.
class PtPartyEntry : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // Here the creation datum is the party number itself and not a pointer to a record as in the
    // player, hero and henchman rows. 0 is refused.
    party_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(party_, "PtPartyEntry: created for party 0");
    const FrId sel = FrCreate(frameId, 0, PT_PARTY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
    FrSetLayer(sel, -1);
    FrCreate(frameId, kPtPartyNameStyle, PT_PARTY_CHILD_NAME, GmNameProfProc, 0, u"NameProf");
    FrCreate(frameId, kPtPartyCountStyle, PT_PARTY_CHILD_COUNT, CtlTextProc, 0, u"TxtCount");
    // The three children have to exist before this, as the updates below show, hide and fill them.
    UpdateCount();
    UpdateName();
    // A target chosen before the row existed sends no new event, so it is checked once here. This
    // can notify the parent while the row is still being attached.
    if (const uint32_t target = AvGetTarget()) TargetCheck(target);
    FrListen(frameId, GameEvtAvTargets::kNumber);
    PtListenPartyEvents(frameId);
  }
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != FrButtonLeft) return;
    // The select event names a character by its player number.
    if (const PyCliMember* first = PyCliGetPartyMember(party_, 0)) {
      // The double-click bit selects the other action code; the member named is the party's first,
      // the one whose name the row shows.
      GameEvtGmSelectCharRec rec{(mouse->doubleClick & 1) ? kPtPartySelectDouble : kPtPartySelectPressed, first->player};
      GameEvtSend<GameEvtGmSelectChar>(&rec);
    }
    if (FrExists(frameId)) Chosen();
  }
  // The forms place the children; without them the name fills the row
  // beside the count, over the selection highlight.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    // The highlight covers the full row and takes nothing from the rectangle. The count then takes
    // its part and the name gets the rest, or the whole width while the count is hidden.
    FrSetRect(FrGetChild(frameId, PT_PARTY_CHILD_SELECTION), Vec2{0, 0}, Vec2{size[0], size[1]});
    if (const FrId count = FrGetChild(frameId, PT_PARTY_CHILD_COUNT); PtEntShown(count))
      FrPlaceInRect(count, kPtPartyPlaceCount, &r, nullptr);
    FrPlaceInRect(FrGetChild(frameId, PT_PARTY_CHILD_NAME), kPtPartyPlaceName, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // The name's height is measured at the offered width, with 18 as the least: 14 becomes 18,
    // while 22 stays. The row asks for the whole width it was offered.
    const float h = FrGetPreferredSize(FrGetChild(frameId, PT_PARTY_CHILD_NAME), Vec2{rec->availWidth, 0}).y;
    *rec->answer = Vec2{rec->availWidth, std::max(h, kPtPartyLeastHeight)};
  }
  void OnPlaced(uintptr_t) override {
    Vec2 size{}, root{};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    FrGetGeometry(FrGetRoot(), nullptr, &root, nullptr, nullptr);
    const Vec2 centre = FrMapPoint(frameId, Vec2{size.x / 2, size.y / 2}, 0);
    // Swaps the two alignments for the right half of the screen, so the tooltip's side depends on
    // where the row stands. A centre exactly in the middle counts as left.
    if (centre.x > root.x / 2)
      FrSetTooltipPlacement(frameId, kPtPartyTipAlignA, kPtPartyTipAlignB, Vec2{0, 0});
    else
      FrSetTooltipPlacement(frameId, kPtPartyTipAlignB, kPtPartyTipAlignA, Vec2{0, 0});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == PT_ENTRY_MSG_HIGHLIGHT) {
      const auto* rec = reinterpret_cast<const PtPendingAction*>(p);
      // The kind depends on the row's style, so a pending action of the other party kind doesn't
      // light this row even with the same party number.
      if (!rec || rec->key != party_ || rec->kind != Kind()) return 0;
      FrSendMsg(FrGetChild(frameId, PT_PARTY_CHILD_SELECTION), kPtPartySelectionValue, rec->present, 0);
      // The name line takes the colour through a pointer, the count takes it as a plain value.
      uint32_t colour = rec->present ? kPtPartyColourOn : kPtPartyColourOff;
      FrSendMsg(FrGetChild(frameId, PT_PARTY_CHILD_NAME), GM_NAME_LINE_MSG_COLOUR, reinterpret_cast<uintptr_t>(&colour), 0);
      FrSendMsg(FrGetChild(frameId, PT_PARTY_CHILD_COUNT), kPtPartyTextColour, colour, 0);
      return 0;
    }
    if (message == GameEvtAvTargets::kNumber) {
      const auto* e = GameEvtRecordOf<GameEvtAvTargets>(p);
      // Losing the target sends 0 and leaves the current pick alone.
      if (e && e->current) TargetCheck(e->current);
      return 0;
    }
    if (PtIsPartyEvent(message) && PtPartyEventParty(message, p) == party_) {
      // Followers count towards the size, so the count is refreshed on each event of this party.
      // The name depends on the first member, which can change only when members come or go.
      UpdateCount();
      if (message == GameEvtPartyMemberRemoved::kNumber || message == GameEvtPartyMemberAdded::kNumber) UpdateName();
    }
    return 0;
  }

 private:
  // The style bit decides which of the two party picks this row reports and answers to, so a click
  // and its highlight use the same kind.
  uint32_t Kind() const { return FrTestStyle(frameId, PT_ROSTER_STYLE_JOIN) ? PT_PICK_PARTY_A : PT_PICK_PARTY_B; }
  void Chosen() { PtEntChosen(frameId, Kind(), 1, party_); }
  // A party of one needs neither a number nor a tooltip, so both go and the form without the count
  // is applied. From two up the number is shown, and the tooltip is set once: going from 1 to 2
  // sets it, going from 2 to 3 changes just the number.
  void UpdateCount() {
    const uint32_t n = PtPartySize(party_);
    const FrId count = FrGetChild(frameId, PT_PARTY_CHILD_COUNT);
    if (n < 2) {
      FrClearTooltip(frameId);
      tip_ = false;
      FrShow(count, 0);
      FrApplyForm(frameId, u"PartyEntry-NoCount");
      return;
    }
    if (!tip_) {
      const UiTipProvider tip{PtPartyTipMake, party_};
      FrSetTooltip(frameId, 0, UiTipObjectProc, &tip, sizeof tip);
      tip_ = true;
    }
    CtlTextSetText(count, TextFormatId(PT_TEXT_PARTY_COUNT, 1, n, 0));
    FrShow(count, 1);
    FrApplyForm(frameId, u"PartyEntry");
  }
  void UpdateName() {
    // With no first member the name shown before stays.
    if (const PyCliMember* first = PyCliGetPartyMember(party_, 0))
      FrSendMsg(FrGetChild(frameId, PT_PARTY_CHILD_NAME), GM_NAME_LINE_MSG_CHARACTER, first->player, 0);
  }
  void TargetCheck(uint32_t agent) {
    // Maps the agent to its player number; 0 means the agent belongs to no player and can't match
    // a member.
    const uint32_t player = AvGetCharAttachment(agent);
    if (player && PyCliFindPartyMember(party_, player, nullptr)) Chosen();
  }

  uint32_t party_ = 0;
  // Whether the tooltip is set, so UpdateCount() doesn't set it again at each change.
  bool tip_ = false;
};

// A null or an empty name gives the no-name text, so callers may pass what the lookup returned
// without checking.
const wchar* PtPartyTipName(const wchar* name) {
  // Names come from the server and may be plain rather than encoded.
  return name && name[0] ? TextEncodedOrLiteral(name) : TextFromId(PT_TEXT_NO_NAME);
}

}  // namespace

// Writes one line for each player, with its heroes straight below it, then the henchmen. The text
// lives in a static array that the next call for any party overwrites, so the caller has to use or
// copy it before then.
const wchar* PtPartyEntryTipText(uint32_t party) {
  static Array<wchar> s_ptTipText;
  TextArraySetId(&s_ptTipText, 1);
  const uint32_t players = PyCliGetPartyMemberCount(party), heroes = PyCliGetPartyHeroCount(party),
                 henchmen = PyCliGetPartyListBCount(party);
  const uint32_t total = players + heroes + henchmen;
  uint32_t lines = 0;
  auto line = [&](uint32_t id, uint32_t agent, const wchar* name) {
    TextArrayAppendIdFormat(&s_ptTipText, id, 10, GmFormatAgentProfession(agent, 1), 11, PtPartyTipName(name), 0);
    if (++lines != total) TextArrayAppendId(&s_ptTipText, 2);
  };
  for (uint32_t i = 0; i < players; ++i) {
    const PyCliMember* m = PyCliGetPartyMember(party, i);
    EDASSERTMSG(m, "PtPartyEntryTip: a member missing within the count");
    line(PT_TEXT_MEMBER_LINE, ChCliGetPlayerAgent(m->player), ChCliGetCharNameText(m->player));
    // Goes through the party's whole hero list for each player, because the list is not grouped by
    // owner; the null entry past its end stops the loop.
    for (uint32_t h = 0; const PyCliFollower* hero = PyCliHeroEntryAt(party, h); ++h)
      if (hero->owner == m->player) line(PT_TEXT_HERO_LINE, hero->agent, ChCliGetAgentName(hero->agent));
  }
  for (uint32_t i = 0; i < henchmen; ++i) {
    const PyCliNamedAgent* h = PyCliGetPartyListBEntry(party, i);
    EDASSERTMSG(h, "PtPartyEntryTip: a henchman missing within the count");
    line(PT_TEXT_MEMBER_LINE, h->agent, ChCliGetAgentName(h->agent));
  }
  return s_ptTipText.Data();
}

// The functions from here on are the frame procedures passed to FrCreate(). Each ties its messages
// to one of the classes above, which stay private to the anonymous namespace.
uint32_t PtPlayerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiCtlInstanceProc<PtPlayer>(msg, p1, p2); }
uint32_t PtHeroProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return UiCtlInstanceProc<PtHero>(msg, p1, p2); }
uint32_t PtHenchmanProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtHenchman>(msg, p1, p2);
}
uint32_t PtPartyEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtPartyEntry>(msg, p1, p2);
}
uint32_t PtHeroPickerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtHeroPicker>(msg, p1, p2);
}

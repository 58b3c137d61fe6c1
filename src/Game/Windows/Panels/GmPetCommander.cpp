// A pet commander: the window for the pet of the player or of a hero, with
// the pet's doll, status bar, two effect strips and three buttons that tell
// the character client which behaviour the pet follows and which target it
// attacks. The window is keyed by the owner's agent; it finds the pet through
// GmPetOfOwner and matches the pet events by the pet's agent.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Panels/GmCommanderInternal.h"
#include "Platform/Os/OsMouseApi.h"

#include <algorithm>

namespace {

// Keeps the pet's owner, locked target and behaviour in the window, while the buttons hold little
// more than their index and ask the window for the rest. A question travels as a notification
// carrying the address of a GmPetQuery, which the window fills in before the call returns.
// Pressing a button sets the window's lock first and then sends the lock and the behaviour to the
// character client. Pet events coming back overwrite the window's state and repaint the buttons.
// The children are created before the owner is known, so the attack button is prompted once more
// at the end of the setup.
constexpr uint32_t kGmPcmdIconFile = 283999;
constexpr uint32_t kGmPcmdButtons = 3;
constexpr uint32_t kGmPcmdTipBehaviour1 = 58775, kGmPcmdTipBehaviour2 = 58776, kGmPcmdTipFallback = 58774,
                   kGmPcmdTipHeld = 56286, kGmPcmdTipAttackable = 56285, kGmPcmdTipOwner = 56287;
constexpr uint32_t kGmPcmdStyleButton = 0x100, kGmPcmdStyleDoll = 0x2000, kGmPcmdStyleEffects = 0x4100,
                   kGmPcmdStyleStatus = 0xA0100, kGmPcmdStyleUpkeep = 0x6100;
constexpr uint32_t kGmPcmdChildOwner = 70, kGmPcmdDollSetup = 88, kGmPcmdDollAgent = 84, kGmPcmdDollView = 90, kGmPcmdStripSize = 71;
constexpr uint32_t kGmPcmdPlaceSquare = 148, kGmPcmdPlaceStatus = 48;
constexpr float kGmPcmdInsetLeft = 3, kGmPcmdInsetEdges = 2, kGmPcmdButtonShrink = 16 + 4, kGmPcmdButtonGap = 2,
                kGmPcmdStripGap = 9, kGmPcmdStripsApart = 3;

// One set of art for all the pet buttons: OnClass hands it to ClassWithArt and OnPaint draws from
// it.
GmCmdArt g_gmPcmdArt;

// The flag belongs to the caller, so a condition that keeps recurring is logged once for that
// flag.
void GmPcmdLogOnce(bool* logged, const char* what, uint32_t owner) {
  if (*logged) return;
  *logged = true;
  LogMsg(2, "PetCommanderProc (owner %u): %s", owner, what);
}

// Asks the window; answered tells whether it did.
int64_t GmPcmdAsk(FrId button, uint32_t code, uintptr_t p1, bool* answered = nullptr) {
  // The query lives on this stack and is read right after the notification, so the window must
  // answer within the call. Without an answer the value stays as GmPetQuery initialises it.
  GmPetQuery query;
  FrNotifyParent(button, code, p1, reinterpret_cast<uintptr_t>(&query));
  if (answered) *answered = query.answered != 0;
  return query.value;
}

class GmPetButton : public GmCmdButton {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return ClassWithArt(msg, p1, p2, &g_gmPcmdArt, kGmPcmdIconFile, 128, 64, 6);
  }
  void OnAttach(uintptr_t p) override {
    // The index serves three ends: it picks the button's role, its pair of art cells and the
    // behaviour number it sends.
    index_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(index_ < kGmPcmdButtons, "GmPetButtonProc: index out of range");
    if (index_ == GM_PCMD_CHILD_ATTACK) {
      // The attack button alone depends on the player's current target, so it listens for target
      // changes; the other two keep one fixed tip.
      FrListen(frameId, GameEvtAvTargets::kNumber);
      // At this point the window has no owner yet, so this call leaves the button disabled until
      // the window prompts it again.
      AttackState();
    } else {
      SetTip(TextFromId(index_ == 1 ? kGmPcmdTipBehaviour1 : kGmPcmdTipBehaviour2));
    }
  }
  void OnPaint(uintptr_t p) override { PaintCell(p, g_gmPcmdArt, Cell()); }
  void OnButtonDown(uintptr_t p) override {
    if (reinterpret_cast<const FrMouseMsgRec*>(p)->value == FrButtonLeft) Command();
  }
  void OnPreferredSize(uintptr_t p) override { CtlMeasure32(reinterpret_cast<const FrPreferredSizeRec*>(p)); }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      // Lets a message trigger the same command as a left press.
      case GM_PCMD_MSG_COMMAND: Command(); break;
      case GameEvtAvTargets::kNumber:
        AttackState();
        FrInvalidate(frameId);
        break;
      case GM_CMD_BTN_MSG_SHOWN: Shown(p, Cell()); break;
      default: break;
    }
    return 0;
  }

 private:
  uint32_t Cell() {
    GmPcmdAsk(frameId, GM_PCMD_ASK_LOCKED, 0);
    // The 1 asks for the behaviour to show, which is 0 while a target is locked, rather than the
    // remembered one.
    const int64_t behaviour = GmPcmdAsk(frameId, GM_PCMD_ASK_BEHAVIOUR, 1);
    // Each button owns two neighbouring cells, plain and active. Button 1 at rest uses cell 2,
    // button 2 when active uses cell 5.
    return 2 * index_ + (behaviour == int64_t(index_) ? 1 : 0);
  }

  // The two plain buttons release any lock and send their own index. The attack button locks a new
  // current target with behaviour 0; with no target, or the one already locked, it releases the
  // lock and goes back to the remembered behaviour. For example, with behaviour 1 remembered and
  // agent 50 both locked and targeted, a press sends target 0 and behaviour 1.
  void Command() {
    const uint32_t owner = uint32_t(GmPcmdAsk(frameId, GM_PCMD_ASK_OWNER, 0));
    if (!owner) return;
    uint32_t target = 0;
    int64_t behaviour = index_;
    if (index_ == GM_PCMD_CHILD_ATTACK) {
      const uint32_t current = AvGetTarget();
      const uint32_t locked = uint32_t(GmPcmdAsk(frameId, GM_PCMD_ASK_LOCKED, 0));
      if (!current || current == locked) {
        bool answered = false;
        // The 0 asks for the remembered behaviour. Asking for the shown one would give 0 while the
        // lock stands, and the earlier behaviour would not come back.
        behaviour = GmPcmdAsk(frameId, GM_PCMD_ASK_BEHAVIOUR, 0, &answered);
        EDASSERTMSG(answered, "GmPetButtonProc: the window did not answer the behaviour");
      } else {
        target = current, behaviour = 0;
      }
    }
    // The window's lock is set before the requests go out. A behaviour event that follows then
    // finds locked_ already set and leaves the remembered behaviour alone.
    GmPcmdAsk(frameId, GM_PCMD_SET_LOCKED, target);
    ChCliLockHeroTarget(owner, target);
    // A behaviour the pet record never gave (no pet) is not sent.
    if (behaviour >= 0 && behaviour < int64_t(kGmPcmdButtons)) {
      // The window's behaviour_ is not written here; it changes when the behaviour event arrives.
      ChCliSetHeroBehaviour(owner, uint32_t(behaviour));
    } else {
      GmPcmdLogOnce(&loggedBehaviour_, "no behaviour known; the lock alone was sent", owner);
    }
  }

  // The attack button: enabled and its tip by the pet's target and the current target.
  void AttackState() {
    const uint32_t owner = uint32_t(GmPcmdAsk(frameId, GM_PCMD_ASK_OWNER, 0));
    if (!owner) {
      FrEnable(frameId, 0);
      return ClearTip();
    }
    ChCliPetInfo pet;
    if (!GmPetOfOwner(owner, &pet)) {
      FrEnable(frameId, 0);
      return;
    }
    const uint32_t current = AvGetTarget();
    const bool attackable = current && AgentAttackable(current);
    // A pet that has a target keeps the button enabled even when the player's own target cannot be
    // attacked, so that the lock can still be released.
    FrEnable(frameId, pet.target || attackable ? 1 : 0);
    const wchar* ownerName = GmCmdAgentName(owner);
    const wchar* text = nullptr;
    // The pet's own target takes precedence over the player's in the tip. The arguments are pairs
    // of a number and a string, 10 for the owner and 11 for the target, ended by 0.
    if (pet.target) text = TextFormatId(kGmPcmdTipHeld, 10, ownerName, 11, GmCmdAgentName(pet.target), 0);
    else if (attackable) text = TextFormatId(kGmPcmdTipAttackable, 10, ownerName, 11, GmCmdAgentName(current), 0);
    else text = TextFormatId(kGmPcmdTipOwner, 10, ownerName, 0);
    SetTip(text && *text ? text : TextFromId(kGmPcmdTipFallback));
  }

  bool AgentAttackable(uint32_t agent) { return GmCmdIsFoe(agent, "GmPetButtonProc", &loggedView_); }

  // Starts one past the last index, so it names no button until OnAttach sets it.
  uint32_t index_ = kGmPcmdButtons;
  bool loggedBehaviour_ = false, loggedView_ = false;
};

class GmPetCommander : public GmCmdWindow {
 public:
  void OnAttach(uintptr_t p) override {
    const uint32_t owner = uint32_t(CtlCreationDatum(p));
    // The children have to exist before SetOwner, which sends the owner to the strips, the status
    // bar and the doll.
    for (uint32_t i = 0; i < kGmPcmdButtons; ++i)
      FrCreate(frameId, kGmPcmdStyleButton, GM_PCMD_CHILD_ATTACK + int32_t(i), GmPetButtonProc, i, nullptr);
    const FrId doll = FrCreate(frameId, kGmPcmdStyleDoll, GM_PCMD_CHILD_DOLL, GmAgentDollProc, 0, nullptr);
    const uint32_t setup[3] = {0, 0, 14};
    FrSendMsg(doll, kGmPcmdDollSetup, reinterpret_cast<uintptr_t>(setup), 0);
    FrCreate(frameId, kGmPcmdStyleEffects, GM_PCMD_CHILD_EFFECTS, GmEffectProc, 0, nullptr);
    FrCreate(frameId, kGmPcmdStyleStatus, GM_PCMD_CHILD_STATUS, GmAgentStatusProc, 0, nullptr);
    FrCreate(frameId, kGmPcmdStyleUpkeep, GM_PCMD_CHILD_UPKEEP, GmEffectProc, 0, nullptr);
    SetOwner(owner);
    ChCliPetInfo pet;
    // pet_ is set nowhere else. A window opened without a pet keeps 0 and ignores the pet events,
    // even if the owner gets a pet later.
    if (GmPetOfOwner(owner_, &pet)) {
      pet_ = pet.agentId;
      behaviour_ = int32_t(pet.aiMode);
    } else {
      // The pet can die between the key and the window: the window stays
      // without one until the player closes it.
      LogMsg(2, "PetCommanderProc (owner %u): no pet; no behaviour shown", owner_);
    }
    // The attack button asked before the pet was known.
    FrSendMsg(Child(GM_PCMD_CHILD_ATTACK), GameEvtAvTargets::kNumber, 0, 0);
    for (uint32_t e : {GameEvtCharPetRenamed::kNumber, GameEvtCharPetRemoved::kNumber, GameEvtCharPetAiMode::kNumber,
                       GameEvtCharPetTarget::kNumber, GameEvtGmCommanderQuery::kNumber})
      FrListen(frameId, e);
    // Sent last, when the window already listens, so a commander query raised in response finds it
    // open.
    GameEvtSend<GameEvtGmPetCommanderOpened>(owner_);
  }

  void OnCloseQuery(uintptr_t) override { GameEvtSend<GameEvtGmPetCommanderClosed>(owner_); }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    // Only the three buttons may ask, and only with a query to fill; notifications from the doll,
    // strips and status bar end here.
    if (rec->childId < GM_PCMD_CHILD_ATTACK || rec->childId >= int32_t(kGmPcmdButtons) || !rec->p2) return;
    auto* query = reinterpret_cast<GmPetQuery*>(rec->p2);
    switch (rec->code) {
      case GM_PCMD_ASK_OWNER: query->value = owner_; break;
      // With behaviour 2 remembered and a target locked, a question with p1 set gets 0 and one
      // without gets 2. The first lights the attack button, the second restores the behaviour on
      // release.
      case GM_PCMD_ASK_BEHAVIOUR: query->value = locked_ && rec->p1 ? 0 : behaviour_; break;
      case GM_PCMD_ASK_LOCKED: query->value = locked_; break;
      case GM_PCMD_SET_LOCKED: locked_ = uint32_t(rec->p1); break;
      // An unknown code leaves answered unset, which the asker can test.
      default: return;
    }
    query->answered = 1;
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    FrRect rect{0, 0, w, h};
    FrInsetRect(FR_PLACE_MIN_X, &rect, kGmPcmdInsetLeft);
    // The doll's square takes the full height h, so it is placed before the rect is inset at top
    // and bottom.
    FrSizeSpec square{1 | 8, h, h, 0, 0, 0, 0};
    FrPlaceInRect(Child(GM_PCMD_CHILD_DOLL), kGmPcmdPlaceSquare, &rect, &square);
    FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &rect, kGmPcmdInsetEdges);
    // A rect 56 high gives buttons 36 wide and high, and the status bar then starts 38 below the
    // rect's top. Below a height of 20 the side stays at 0 instead of going negative.
    const float side = std::max(0.0f, (rect.y1 - rect.y0) - kGmPcmdButtonShrink);
    for (uint32_t i = 0; i < kGmPcmdButtons; ++i) {
      FrSizeSpec button{1 | 8, side, side, 0, 0, 0, 0};
      FrPlaceInRect(Child(GM_PCMD_CHILD_ATTACK + int32_t(i)), kGmPcmdPlaceSquare, &rect, &button);
    }
    FrInsetRect(FR_PLACE_MAX_Y, &rect, side + kGmPcmdButtonGap);
    FrPlaceInRect(Child(GM_PCMD_CHILD_STATUS), kGmPcmdPlaceStatus, &rect, nullptr);
    // The strips hang above the window, the short one nearest.
    const FrId upkeep = Child(GM_PCMD_CHILD_UPKEEP), effects = Child(GM_PCMD_CHILD_EFFECTS);
    FrSendMsg(upkeep, kGmPcmdStripSize, 0, 0);
    const Vec2 upkeepSize = FrGetPreferredSize(upkeep, Vec2{w, 0});
    FrSetRect(upkeep, Vec2{0, h + kGmPcmdStripGap}, upkeepSize);
    FrSendMsg(effects, kGmPcmdStripSize, 0, 0);
    const Vec2 effectsSize = FrGetPreferredSize(effects, Vec2{w, 0});
    // The upper strip's position needs the lower one's height, so upkeep is measured first. With h
    // 60 and an upkeep strip 20 high, upkeep sits at 69 and effects at 92.
    FrSetRect(effects, Vec2{0, h + kGmPcmdStripGap + upkeepSize.y + kGmPcmdStripsApart}, effectsSize);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_PCMD_MSG_OWNER: return owner_;
      case GameEvtCharPetRemoved::kNumber:
        // The test for a nonzero pet_ keeps a window without a pet from matching an event that
        // carries 0. Nothing of the window is touched after the destroy.
        if (pet_ && GameEvtValueOf<GameEvtCharPetRemoved>(p) == pet_) FrDestroy(frameId);
        break;
      case GameEvtCharPetAiMode::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharPetAiMode>(p);
        if (!pet_ || rec->agent != pet_) break;
        // While a target is locked the reported mode is not remembered, so behaviour_ still holds
        // the one to return to when the lock is released.
        if (!locked_) behaviour_ = int32_t(rec->value);
        RepaintButtons();
        break;
      }
      case GameEvtCharPetTarget::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharPetTarget>(p);
        if (!pet_ || rec->agent != pet_) break;
        // The pet's reported target replaces the lock the button set beforehand; a 0 clears it.
        locked_ = rec->value;
        RepaintButtons();
        break;
      }
      case GameEvtCharPetRenamed::kNumber:
        if (pet_ && GameEvtValueOf<GameEvtCharPetRenamed>(p) == pet_) Title();
        break;
      case GameEvtGmCommanderQuery::kNumber: {
        auto* query = GameEvtRecordOf<GameEvtGmCommanderQuery>(p);
        // Sets the flag on a match and never clears it, so several commander windows can hear the
        // same query without undoing each other's answer.
        if (query && query->open && query->owner == owner_) *query->open = 1;
        break;
      }
      case GM_CMD_BTN_MSG_SHOWN: Shown(p); break;
      default: break;
    }
    return 0;
  }

 private:
  void SetOwner(uint32_t owner) {
    owner_ = owner;
    for (int32_t id : {GM_PCMD_CHILD_EFFECTS, GM_PCMD_CHILD_STATUS, GM_PCMD_CHILD_UPKEEP})
      FrSendMsg(Child(id), kGmPcmdChildOwner, owner, 0);
    const FrId doll = Child(GM_PCMD_CHILD_DOLL);
    FrSendMsg(doll, kGmPcmdDollAgent, owner, 0);
    // The figure framed whole, at once.
    const uint32_t look[2] = {3, 1};
    FrSendMsg(doll, kGmPcmdDollView, reinterpret_cast<uintptr_t>(look), 0);
    Title();
  }

  void Title() {
    // The listener writes the number through the pointer during the send; if nobody does, the
    // title shows 0.
    uint32_t number = 0;
    GameEvtGmPetCommanderNumberRec rec{owner_, &number};
    GameEvtSend<GameEvtGmPetCommanderNumber>(&rec);
    ChCliPetInfo pet;
    const wchar* name =
        GmPetOfOwner(owner_, &pet) ? TextEncodedOrLiteral(pet.name) : TextFromId(GM_CMD_TEXT_NO_NAME);
    SetTitle(TextFormatId(GM_PCMD_TEXT_TITLE, 1, number, 10, name, 0));
  }

  void RepaintButtons() {
    // Invalidating is enough, since a button asks the window for its state when it paints.
    for (uint32_t i = 0; i < kGmPcmdButtons; ++i) FrInvalidate(Child(GM_PCMD_CHILD_ATTACK + int32_t(i)));
  }

  // In these three 0 means none: no owner, no pet, no locked target.
  uint32_t owner_ = 0, pet_ = 0, locked_ = 0;
  int32_t behaviour_ = GM_PCMD_BEHAVIOUR_NONE;
};

}  // namespace

uint32_t GmPetButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmPetButton>(msg, p1, p2);
}

uint32_t GmPetCommanderProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmPetCommander>(msg, p1, p2);
}

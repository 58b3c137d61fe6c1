// An agent commander: the window that commands one of the player's heroes,
// with its portrait doll, health and energy bars, skill bar, effect strips,
// three behaviour buttons and a target button that locks the hero's target
// (or drops the bundle it carries).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Panels/GmCommanderInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Os/OsMouseApi.h"

#include <algorithm>

namespace {

// Shows one agent and turns button presses into orders for it. The window gets the agent's id by
// message, and SetAgent() passes it on to the child frames, which keep their own copy. The
// behaviour and target buttons do not change the hero's state themselves: they send an order to
// the character client and read the state back from it when they paint. Game events tell the
// buttons and the title when to refresh, each comparing the event's agent with its own where the
// event names one.
constexpr uint32_t kGmAcmdBehaviourFile = 265563, kGmAcmdTargetFile = 265564;
constexpr uint32_t kGmAcmdBehaviours = 3;
constexpr uint32_t kGmAcmdTipBehaviour = 44156;  // + behaviour
constexpr uint32_t kGmAcmdTipBundle = 57912, kGmAcmdTipLocked = 56286, kGmAcmdTipFoe = 56285, kGmAcmdTipNoFoe = 56287,
                   kGmAcmdTipOutside = 56288;
constexpr uint32_t kGmAcmdCellFoe = 0, kGmAcmdCellLocked = 1, kGmAcmdCellDisabled = 2, kGmAcmdCellBundle = 3;
constexpr uint32_t kGmAcmdInstanceCombat = 1;
constexpr uint32_t kGmAcmdStyleButton = 0x100, kGmAcmdStyleDoll = 0x2000, kGmAcmdStyleEffects = 0x4100,
                   kGmAcmdStyleBarInstance = 0x14100, kGmAcmdStyleBarOutpost = 0x16100,
                   kGmAcmdStyleBarUpper = 0x90100, kGmAcmdStyleBarLower = 0xA0100, kGmAcmdStyleUpkeep = 0x6100;
// The doll's set-up and agent messages, the strips' height message.
constexpr uint32_t kGmAcmdBarAgent = 71, kGmAcmdDollSetup = 88, kGmAcmdDollAgent = 84, kGmAcmdDollView = 90, kGmAcmdStripHeight = 71;
constexpr float kGmAcmdTargetSide = 32, kGmAcmdGap = 2, kGmAcmdBelow = 3, kGmAcmdBehaviourInset = 2,
                kGmAcmdBarsLeft = 4, kGmAcmdBarsRight = 2, kGmAcmdStripGap = 9, kGmAcmdStripsApart = 3,
                kGmAcmdUpkeepCap = 26;

// File-wide, so that the three behaviour buttons share one picture; the target button has its own.
GmCmdArt g_gmAcmdBehaviourArt, g_gmAcmdTargetArt;

// Logs a departure once per kind.
void GmAcmdLogOnce(bool* logged, const char* what, uint32_t agent) {
  // The flag belongs to the caller. Those passed here are members, so the limit holds for each
  // window or button and not for the whole program.
  if (*logged) return;
  *logged = true;
  LogMsg(2, "GmAgentCommander (agent %u): %s", agent, what);
}

// Agent 0 stands for none and is turned away before the lookup.
bool IsHero(uint32_t agent) { return agent && ChCliFindHeroByAgent(agent) != nullptr; }

// One of three like buttons, told by message which agent it commands and which behaviour it stands
// for. It shows its active cell when the hero's aiMode equals that behaviour.
class GmAcmdBehaviour : public GmCmdButton {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return ClassWithArt(msg, p1, p2, &g_gmAcmdBehaviourArt, kGmAcmdBehaviourFile, 128, 64, 6);
  }
  void OnAttach(uintptr_t) override { FrListen(frameId, GameEvtCharHeroAiMode::kNumber); }
  void OnPaint(uintptr_t p) override { PaintCell(p, g_gmAcmdBehaviourArt, Cell()); }
  void OnButtonDown(uintptr_t p) override {
    // Only heroes take a behaviour, so a press for another agent sends nothing. There is no
    // repaint here, because the new mode shows when GameEvtCharHeroAiMode arrives.
    if (reinterpret_cast<const FrMouseMsgRec*>(p)->value != FrButtonLeft || !IsHero(agent_)) return;
    ChCliSetHeroBehaviour(agent_, behaviour_);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_ACMD_MSG_AGENT:
        agent_ = uint32_t(p);
        FrInvalidate(frameId);
        break;
      case GM_ACMD_MSG_BEHAVIOUR:
        // The value selects both the tooltip text and the picture cell, so it has to stay below 3.
        EDASSERTMSG(p < kGmAcmdBehaviours, "GmAgentCommander: a behaviour above 2");
        if (uint32_t(p) == behaviour_) break;
        behaviour_ = uint32_t(p);
        // The tooltip depends on the behaviour alone, so this is the one place that sets it:
        // behaviour 2 takes text 44158.
        SetTip(TextFromId(kGmAcmdTipBehaviour + behaviour_));
        FrInvalidate(frameId);
        break;
      case GameEvtCharHeroAiMode::kNumber:
        if (GameEvtRecordOf<GameEvtCharHeroAiMode>(p)->agentId == agent_) FrInvalidate(frameId);
        break;
      case GM_CMD_BTN_MSG_SHOWN: Shown(p, Cell()); break;
      default: break;
    }
    return 0;
  }

 private:
  uint32_t Cell() const {
    const ChCliActiveHero* hero = agent_ ? ChCliFindHeroByAgent(agent_) : nullptr;
    // Each behaviour has two neighbouring cells, inactive and then active: behaviour 1 uses cell
    // 2, or 3 while it is the hero's mode. The three behaviours thus cover cells 0 to 5.
    return behaviour_ * 2 + (hero && hero->aiMode == behaviour_ ? 1 : 0);
  }
  uint32_t agent_ = 0;
  // The starting value lies outside the valid range, so the first behaviour message always counts
  // as a change and sets the tooltip. The window sends it right after creating the button.
  uint32_t behaviour_ = kGmAcmdBehaviours;  // none until message 71
};

// One button with several uses. OnButtonDown(), Cell() and Tip() must test them in the same order,
// a held bundle before a locked target before the player's current target, or the picture and
// tooltip would promise something other than what a press does.
class GmAcmdTarget : public GmCmdButton {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return ClassWithArt(msg, p1, p2, &g_gmAcmdTargetArt, kGmAcmdTargetFile, 128, 32, 4);
  }
  void OnAttach(uintptr_t) override {
    // No agent is known yet, so this first refresh disables the button and clears its tooltip.
    Refresh();
    for (uint32_t e : {GameEvtCharViewCreated::kNumber, GameEvtAvTargets::kNumber, GameEvtCharBundleTaken::kNumber,
                       GameEvtCharBundleDropped::kNumber, GameEvtCharHeroTarget::kNumber})
      FrListen(frameId, e);
  }
  void OnPaint(uintptr_t p) override { PaintCell(p, g_gmAcmdTargetArt, Cell()); }
  void OnButtonDown(uintptr_t p) override {
    if (reinterpret_cast<const FrMouseMsgRec*>(p)->value != FrButtonLeft || !agent_) return;
    // A held bundle comes first: the press drops it and leaves the target lock alone. The player's
    // own agent takes a different call from a hero.
    if (ChCliGetHeldBundle(agent_)) {
      if (agent_ == ChCliGetPlayerAgentId()) ChCliSendMsg52();
      else ChCliHeroDropBundle(agent_);
    } else if (const ChCliActiveHero* hero = ChCliFindHeroByAgent(agent_)) {
      // Works as a toggle: a hero with a target is sent 0, one without is sent the player's
      // current target. Enabled() has disabled the button if there is no lock or bundle and that
      // target is not a foe.
      ChCliLockHeroTarget(agent_, hero->target ? 0 : AvGetTarget());
    } else {
      GmAcmdLogOnce(&loggedEntry_, "a target press for a hero without its entry; nothing sent", agent_);
      return;
    }
    FrInvalidate(frameId);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_ACMD_MSG_AGENT:
        agent_ = uint32_t(p);
        Refresh();
        break;
      case GameEvtCharViewCreated::kNumber: {
        const ChCliActiveHero* hero = agent_ ? ChCliFindHeroByAgent(agent_) : nullptr;
        // This event carries the agent id itself and not a record. The tooltip names the locked
        // target, so it is rebuilt when that agent's view appears; the picture does not depend on
        // the name.
        if (hero && hero->target && hero->target == uint32_t(p)) Tip();
        break;
      }
      // The player's own target changed, which matters whatever the agent, so there is nothing to
      // compare.
      case GameEvtAvTargets::kNumber: Refresh(); break;
      case GameEvtCharBundleTaken::kNumber:
        if (GameEvtRecordOf<GameEvtCharBundleTaken>(p)->agent == agent_) Refresh();
        break;
      case GameEvtCharBundleDropped::kNumber:
        if (GameEvtRecordOf<GameEvtCharBundleDropped>(p)->agent == agent_) Refresh();
        break;
      case GameEvtCharHeroTarget::kNumber:
        if (GameEvtRecordOf<GameEvtCharHeroTarget>(p)->agentId == agent_) Refresh();
        break;
      case GM_CMD_BTN_MSG_SHOWN: Shown(p, Cell()); break;
      default: break;
    }
    return 0;
  }

 private:
  bool Enabled() const {
    if (MsCliGetInstanceType() != kGmAcmdInstanceCombat || !agent_) return false;
    const ChCliActiveHero* hero = ChCliFindHeroByAgent(agent_);
    if (!hero) return false;
    // Any one of the three is enough: something to drop, a lock to release or a foe to lock on.
    return ChCliGetHeldBundle(agent_) || hero->target || GmCmdIsFoe(AvGetTarget(), "GmAgentCommander", &loggedView_);
  }
  // Enabled() has to be asked first, since a bundle or a lock outside a combat instance still
  // gives the disabled cell.
  uint32_t Cell() const {
    if (!Enabled()) return kGmAcmdCellDisabled;
    if (ChCliGetHeldBundle(agent_)) return kGmAcmdCellBundle;
    const ChCliActiveHero* hero = ChCliFindHeroByAgent(agent_);
    return hero && hero->target ? kGmAcmdCellLocked : kGmAcmdCellFoe;
  }
  // Tells what a press would do, or why it would do nothing. The text is chosen by instance type
  // and target and not by Enabled(), so a disabled button can still explain itself.
  void Tip() {
    const ChCliActiveHero* hero = agent_ ? ChCliFindHeroByAgent(agent_) : nullptr;
    if (!hero) return ClearTip();
    const wchar* name = TextEncodedOrLiteral(ChCliGetAgentName(agent_));
    if (const uint32_t bundle = ChCliGetHeldBundle(agent_))
      return SetTip(TextFormatId(kGmAcmdTipBundle, 10, name, 11, TextEncodedOrLiteral(ItCliGetItemName(bundle, 0, 0)), 0));
    if (MsCliGetInstanceType() == 0) return SetTip(TextFormatId(kGmAcmdTipOutside, 10, name, 0));
    if (hero->target) return SetTip(TextFormatId(kGmAcmdTipLocked, 10, name, 11, GmCmdAgentName(hero->target), 0));
    const uint32_t current = AvGetTarget();
    if (GmCmdIsFoe(current, "GmAgentCommander", &loggedView_))
      return SetTip(TextFormatId(kGmAcmdTipFoe, 10, name, 11, GmCmdAgentName(current), 0));
    SetTip(TextFormatId(kGmAcmdTipNoFoe, 10, name, 0));
  }
  // The enabled state, the tooltip and the picture come from the same facts and are renewed
  // together.
  void Refresh() {
    FrEnable(frameId, Enabled() ? 1 : 0);
    Tip();
    FrInvalidate(frameId);
  }
  uint32_t agent_ = 0;
  // Mutable because the const Enabled() hands its address to the foe test.
  mutable bool loggedView_ = false;
  bool loggedEntry_ = false;
};

class GmAgentCommander : public GmCmdWindow {
 public:
  void OnAttach(uintptr_t) override {
    for (uint32_t b = 0; b < kGmAcmdBehaviours; ++b) {
      const FrId button =
          FrCreate(frameId, kGmAcmdStyleButton, GM_ACMD_CHILD_BEHAVIOUR + int32_t(b), GmAgentCommanderBehaviourProc, 0, nullptr);
      // The behaviour follows the creation at once, because a fresh button does not yet stand for
      // one. The child ids run on from GM_ACMD_CHILD_BEHAVIOUR, which the layout and SetAgent()
      // rely on.
      FrSendMsg(button, GM_ACMD_MSG_BEHAVIOUR, b, 0);
    }
    const FrId doll = FrCreate(frameId, kGmAcmdStyleDoll, GM_ACMD_CHILD_DOLL, GmAgentDollProc, 0, nullptr);
    const uint32_t setup[3] = {0, 0, 14};
    FrSendMsg(doll, kGmAcmdDollSetup, reinterpret_cast<uintptr_t>(setup), 0);
    FrCreate(frameId, kGmAcmdStyleEffects, GM_ACMD_CHILD_EFFECTS, GmEffectProc, 0, nullptr);
    // The bar's style is chosen once from the instance type at creation and is not changed later
    // by this window.
    FrCreate(frameId, MsCliGetInstanceType() != 0 ? kGmAcmdStyleBarInstance : kGmAcmdStyleBarOutpost,
             GM_ACMD_CHILD_SKILLBAR, GmSkBarProc, 0, nullptr);
    FrCreate(frameId, kGmAcmdStyleBarUpper, GM_ACMD_CHILD_BAR_UPPER, GmAgentStatusProc, 0, nullptr);
    FrCreate(frameId, kGmAcmdStyleBarLower, GM_ACMD_CHILD_BAR_LOWER, GmAgentStatusProc, 0, nullptr);
    FrCreate(frameId, kGmAcmdStyleButton, GM_ACMD_CHILD_TARGET, GmAgentCommanderTargetProc, 0, nullptr);
    FrCreate(frameId, kGmAcmdStyleUpkeep, GM_ACMD_CHILD_UPKEEP, GmEffectProc, 0, nullptr);
    for (uint32_t e : {GameEvtAvLevel::kNumber, GameEvtAvProfessions::kNumber, GameEvtCharNpcMemberName::kNumber,
                       GameEvtGmAgentCommanderQuery::kNumber, GameEvtGmHeroLowered::kNumber})
      FrListen(frameId, e);
    // Sent last, so that a parent which replies with the agent finds all the children in place to
    // receive it.
    FrNotifyParent(frameId, GM_ACMD_NOTIFY_CREATED, 0, 0);
  }

  // Announces the closing to the game and asks the parent to act on it; the window does not
  // destroy itself here.
  void OnCloseQuery(uintptr_t) override {
    GameEvtSend<GameEvtGmAgentCommanderClosed>(agent_);
    FrNotifyParent(frameId, GM_ACMD_NOTIFY_CLOSE, 0, 0);
  }

  // Vertical positions count from the bottom edge. A window of 300 by 100 with a skill bar 40 high
  // gives the bar x 34 and width 266, leaves 57 for the lower part, makes the behaviour buttons 53
  // wide from x 141 and gives the two status bars x 64 and width 75. The clamps at 0 keep sizes
  // from going negative in a small window.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    // The top row: the target button, then the skill bar across.
    const float barX = kGmAcmdTargetSide + kGmAcmdGap, barW = std::max(0.0f, w - barX);
    const float barH = std::min(h, FrGetPreferredSize(Child(GM_ACMD_CHILD_SKILLBAR), Vec2{barW, h}).y);
    FrSetRect(Child(GM_ACMD_CHILD_TARGET), Vec2{0, h - kGmAcmdTargetSide}, Vec2{kGmAcmdTargetSide, kGmAcmdTargetSide});
    FrSetRect(Child(GM_ACMD_CHILD_SKILLBAR), Vec2{barX, h - barH}, Vec2{barW, barH});
    // The upper row is as high as the taller of the target button and the skill bar, so the lower
    // part clears both.
    const float top = std::max(kGmAcmdTargetSide, barH);
    // Below it: the doll, the behaviour buttons from the right, the bars between.
    const float rest = std::max(0.0f, h - top - kGmAcmdBelow);
    FrSetRect(Child(GM_ACMD_CHILD_DOLL), Vec2{kGmAcmdBelow, 0}, Vec2{rest, rest});
    const float side = std::max(0.0f, rest - 2 * kGmAcmdBehaviourInset);
    for (uint32_t b = 0; b < kGmAcmdBehaviours; ++b)
      FrSetRect(Child(GM_ACMD_CHILD_BEHAVIOUR + int32_t(b)),
                Vec2{w - float(kGmAcmdBehaviours - b) * side, kGmAcmdBehaviourInset}, Vec2{side, side});
    const float barsX = kGmAcmdBelow + rest + kGmAcmdBarsLeft;
    const float barsW = std::max(0.0f, w - float(kGmAcmdBehaviours) * side - kGmAcmdBarsRight - barsX);
    FrSetRect(Child(GM_ACMD_CHILD_BAR_UPPER), Vec2{barsX, rest / 2}, Vec2{barsW, rest / 2});
    FrSetRect(Child(GM_ACMD_CHILD_BAR_LOWER), Vec2{barsX, 0}, Vec2{barsW, rest / 2});
    // The strips hang above the window.
    const FrId upkeep = Child(GM_ACMD_CHILD_UPKEEP), effects = Child(GM_ACMD_CHILD_EFFECTS);
    // The strip must be told its height before it is asked for its preferred size, as must the
    // effects strip below. The height is cut to a whole number by the cast.
    FrSendMsg(upkeep, kGmAcmdStripHeight, uintptr_t(std::min(barH, kGmAcmdUpkeepCap)), 0);
    const float upkeepH = FrGetPreferredSize(upkeep, Vec2{w, 0}).y;
    FrSetRect(upkeep, Vec2{0, h + kGmAcmdStripGap}, Vec2{w, upkeepH});
    FrSendMsg(effects, kGmAcmdStripHeight, uintptr_t(barH), 0);
    const float effectsH = FrGetPreferredSize(effects, Vec2{w, 0}).y;
    // Stacked on the upkeep strip's measured height, so the effects move up when that strip grows.
    FrSetRect(effects, Vec2{0, h + kGmAcmdStripGap + upkeepH + kGmAcmdStripsApart}, Vec2{w, effectsH});
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_ACMD_MSG_AGENT: SetAgent(uint32_t(p)); break;
      case GameEvtAvLevel::kNumber:
        if (GameEvtRecordOf<GameEvtAvLevel>(p)->agent == agent_) Title();
        break;
      case GameEvtAvProfessions::kNumber:
        if (GameEvtRecordOf<GameEvtAvProfessions>(p)->agent == agent_) Title();
        break;
      case GameEvtCharNpcMemberName::kNumber:
        if (GameEvtRecordOf<GameEvtCharNpcMemberName>(p)->agent == agent_) Title();
        break;
      // This event carries the agent id as its value, unlike the record events above.
      case GameEvtGmHeroLowered::kNumber:
        if (GameEvtValueOf<GameEvtGmHeroLowered>(p) == agent_) Title();
        break;
      case GameEvtGmAgentCommanderQuery::kNumber: {
        auto* query = GameEvtRecordOf<GameEvtGmAgentCommanderQuery>(p);
        EDASSERTMSG(query && query->open, "GmAgentCommander: a commander query without its answer");
        // The answer is written only on a match and otherwise left alone, so that one window does
        // not overwrite the yes of another.
        if (query->agent == agent_) *query->open = 1;
        break;
      }
      case GM_CMD_BTN_MSG_SHOWN: Shown(p); break;
      default: break;
    }
    return 0;
  }

 private:
  bool loggedSlot_ = false;
  void SetAgent(uint32_t agent) {
    // A repeated agent stops here, so the children are not reset and the game event is not sent
    // again.
    if (agent == agent_) return;
    agent_ = agent;
    // Reads agent_, which is why the new value is stored first.
    Title();
    const int32_t told[] = {GM_ACMD_CHILD_EFFECTS, GM_ACMD_CHILD_BAR_UPPER, GM_ACMD_CHILD_BAR_LOWER, GM_ACMD_CHILD_UPKEEP,
                            GM_ACMD_CHILD_TARGET,  GM_ACMD_CHILD_BEHAVIOUR, GM_ACMD_CHILD_BEHAVIOUR + 1,
                            GM_ACMD_CHILD_BEHAVIOUR + 2};
    for (int32_t id : told)
      FrSendMsg(Child(id), GM_ACMD_MSG_AGENT, agent, 0);
    // The skill bar and the doll take the agent under message numbers of their own, so they are
    // not in the list above.
    FrSendMsg(Child(GM_ACMD_CHILD_SKILLBAR), kGmAcmdBarAgent, agent, 0);
    const FrId doll = Child(GM_ACMD_CHILD_DOLL);
    FrSendMsg(doll, kGmAcmdDollAgent, agent, 0);
    // The figure framed whole, at once.
    const uint32_t look[2] = {3, 1};
    FrSendMsg(doll, kGmAcmdDollView, reinterpret_cast<uintptr_t>(look), 0);
    // Sent last, when the window and its children already show the new agent.
    GameEvtSend<GameEvtGmAgentCommanderAgent>(agent);
  }

  void Title() {
    // With agent 0 there is nothing to name, and the title stays as it was.
    if (!agent_) return;
    const wchar* profession = GmAgentProfessionText(agent_, 1);
    const wchar* name = TextEncodedOrLiteral(ChCliGetAgentName(agent_));
    const ChCliActiveHero* hero = ChCliFindHeroByAgent(agent_);
    // Only a hero can have a commander slot. Other agents, and a hero without a slot, get the
    // plain title without a number; the hero's case is logged.
    const GmHeroCmdEntry* entry = hero ? GmHeroCmdFind(hero->heroId) : nullptr;
    if (hero && !entry) GmAcmdLogOnce(&loggedSlot_, "a hero without a commander slot; titled as another agent", agent_);
    if (entry)
      SetTitle(TextFormatId(GM_ACMD_TEXT_HERO_TITLE, 1, entry->slot + 1, 10, profession, 11, name, 0));
    else
      SetTitle(TextFormatId(GM_ACMD_TEXT_TITLE, 10, profession, 11, name, 0));
  }

  // 0 until the first agent message arrives.
  uint32_t agent_ = 0;
};

}  // namespace

uint32_t GmAgentCommanderBehaviourProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAcmdBehaviour>(msg, p1, p2);
}

uint32_t GmAgentCommanderTargetProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAcmdTarget>(msg, p1, p2);
}

uint32_t GmAgentCommanderProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAgentCommander>(msg, p1, p2);
}

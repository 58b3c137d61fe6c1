// The skill monitor: one panel for each agent that has used a skill since
// the window was made, of which only the chosen target's shows. A panel's
// entries are skill progress controls: an activation fills over its time,
// an instant skill shows at once, and each fades out five seconds after its
// activation time.
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmCtlSkProgressApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmMonitorApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

FrRect GmSkMonitorEntryRect(float w, float h, bool instant) {
  if (!instant) return {0, 0, w, h};
  const float m = std::min(w, h);
  return {m / 2, -m / 2, m / 2 + w, -m / 2 + h};
}

namespace {

constexpr float kGmSkMonFadeIn = 0.1f, kGmSkMonFadeOut = 1.0f;
// Activation times come from the server: one that is not a number or below
// zero counts as none, one beyond an hour as an hour (a timer needs a finite period).
constexpr float kGmSkMonLongest = 3600.0f;

bool GmSkMonIsInstant(int32_t id) { return id >= GM_SKMON_INSTANT_FIRST && id <= GM_SKMON_INSTANT_LAST; }
bool GmSkMonIsActivation(int32_t id) { return id >= GM_SKMON_ACTIVATION_FIRST && id <= GM_SKMON_ACTIVATION_LAST; }

class GmSkMonitorPanel : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    agent_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(agent_, "GmSkMonitorPanel: a panel without its agent");
    FrSetMouseMask(frameId, 0, ~0u);
    for (uint32_t e : {GameEvtAvSkillActivated::kNumber, GameEvtCharAgentValue48::kNumber,
                       GameEvtAvSkillStopped::kNumber, GameEvtAvSkillTiming::kNumber})
      FrListen(frameId, e);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    size_ = Vec2{size[0], size[1]};
    for (FrId c = FrGetRelative(frameId, 1, 0); c; c = FrGetRelative(frameId, 5, c)) Place(c);
  }

  void OnTimer(uintptr_t p) override {
    const auto id = int32_t(reinterpret_cast<const FrTimerRec*>(p)->id);
    if (!GmSkMonIsInstant(id) && !GmSkMonIsActivation(id)) return;
    // The entry may have gone with its panel's agent or been replaced.
    if (const FrId entry = FrGetChild(frameId, id)) FrFadeTo(entry, FR_FADE_RELEASE, 1, 0, kGmSkMonFadeOut);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->code != GM_SKPROGRESS_NOTIFY_PRESS || rec->p2 != 0) return;
    GmMonitorPeers& peers = GmMonitorPeersGet();
    if (!peers.AnnounceKeyHeld()) return;
    const FrId entry = FrGetChild(frameId, rec->childId);
    if (!entry) return;
    uint32_t skill = 0;
    FrSendMsg(entry, GM_SKPROGRESS_GET_SKILL, reinterpret_cast<uintptr_t>(&skill), 0);
    peers.AnnounceSkill(agent_, skill);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GameEvtAvSkillTiming::kNumber && message != GameEvtCharAgentValue48::kNumber &&
        message != GameEvtAvSkillActivated::kNumber && message != GameEvtAvSkillStopped::kNumber)
      return 0;
    // Every listened event starts with the agent and the skill.
    const auto* head = reinterpret_cast<const GameEvtAvSkillRec*>(p);
    if (!head || head->agent != agent_) return 0;
    const uint32_t skill = head->skill;
    switch (message) {
      case GameEvtAvSkillTiming::kNumber: {
        if (!GmMonitorAgentOk("GmSkMonitorPanel activation", agent_, skill, true)) return 0;
        Note(skill);
        if (FrGetChild(frameId, current_))
          current_ = GmMonitorNextId(current_, GM_SKMON_ACTIVATION_FIRST, GM_SKMON_ACTIVATION_LAST);
        Add(current_, skill, GameEvtRecordOf<GameEvtAvSkillTiming>(p)->hit);
        return 0;
      }
      case GameEvtCharAgentValue48::kNumber:
        if (!GmMonitorAgentOk("GmSkMonitorPanel instant skill", agent_, skill, true)) return 0;
        Note(skill);
        Add(instant_, skill, 0);
        instant_ = GmMonitorNextId(instant_, GM_SKMON_INSTANT_FIRST, GM_SKMON_INSTANT_LAST);
        return 0;
      case GameEvtAvSkillActivated::kNumber:
      case GameEvtAvSkillStopped::kNumber: {
        if (!skill) return 0;
        Note(skill);
        const FrId entry = FrGetChild(frameId, current_);
        if (!entry) return 0;
        FrSendMsg(entry, message == GameEvtAvSkillActivated::kNumber ? GM_SKPROGRESS_ENDED : GM_SKPROGRESS_STOPPED,
                  0, 0);
        current_ = GmMonitorNextId(current_, GM_SKMON_ACTIVATION_FIRST, GM_SKMON_ACTIVATION_LAST);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  // The help guide learns the skills the player's target uses.
  void Note(uint32_t skill) const {
    if (agent_ == AvGetTarget()) GmHelpGuideNoteSkill(skill);
  }

  void Add(int32_t id, uint32_t skill, float seconds) {
    if (!(seconds >= 0)) seconds = 0;
    seconds = std::min(seconds, kGmSkMonLongest);
    // An id the counter wrapped round to may still name an old entry.
    if (const FrId old = FrGetChild(frameId, id)) {
      FrKillTimer(frameId, uint32_t(id));
      FrDestroy(old);
    }
    const FrId entry = FrCreate(frameId, GM_SKMON_ENTRY_STYLE, id, GmCtlSkProgressProc, 0, nullptr);
    FrSendMsg(entry, GM_SKPROGRESS_SKILL, skill, 0);
    if (seconds != 0)
      FrSendMsg(entry, GM_SKPROGRESS_DURATION, reinterpret_cast<uintptr_t>(&seconds), 0);
    else
      FrSendMsg(entry, GM_SKPROGRESS_FILLED, 0, 0);
    FrFadeTo(entry, FR_FADE_FROM_START, 0, 1, kGmSkMonFadeIn);
    FrSetTimer(frameId, uint32_t(id), seconds + GM_SKMON_LINGER);
    FrSetLayer(entry, layer_++);
    Place(entry);
  }

  void Place(FrId entry) const {
    const FrRect r = GmSkMonitorEntryRect(size_.x, size_.y, GmSkMonIsInstant(FrGetChildId(entry)));
    FrSetRect(entry, Vec2{r.x0, r.y0}, Vec2{r.x1 - r.x0, r.y1 - r.y0});
  }

  uint32_t agent_ = 0;
  int32_t current_ = GM_SKMON_ACTIVATION_FIRST;
  int32_t instant_ = GM_SKMON_INSTANT_FIRST;
  int32_t layer_ = 0;
  Vec2 size_{0, 0};
};

class GmSkMonitor : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    target_ = AvGetChosenTarget();
    FrSetMouseMask(frameId, 0, ~0u);
    for (uint32_t e : {GameEvtAgentViewDestroyed::kNumber, GameEvtAvTargets::kNumber,
                       GameEvtCharAgentValue48::kNumber, GameEvtAvSkillTiming::kNumber})
      FrListen(frameId, e);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharAgentValue48::kNumber:
      case GameEvtAvSkillTiming::kNumber: {
        const auto* head = reinterpret_cast<const GameEvtAvSkillRec*>(p);
        if (!GmMonitorAgentOk("GmSkMonitor", head->agent, head->skill, true) || Panel(head->agent)) return 0;
        // A listener added during a broadcast does not hear it: the new
        // panel gets this event from here, the next ones itself.
        const FrId panel = FrCreate(frameId, GM_SKMON_PANEL_STYLE, PanelId(head->agent), GmSkMonitorPanelProc,
                                    head->agent, nullptr);
        if (head->agent != target_)
          FrSetOpacity(panel, 0);
        else
          FrSetLayer(panel, layer_++);
        FrSendMsg(panel, message, p, 0);
        return 0;
      }
      case GameEvtAvTargets::kNumber: {
        const uint32_t chosen = GameEvtRecordOf<GameEvtAvTargets>(p)->chosen;
        if (chosen == target_) return 0;
        if (const FrId old = Panel(target_)) FrFadeTo(old, 0, 1, 0, GM_SKMON_PANEL_FADE);
        if (const FrId now = Panel(chosen)) {
          FrFadeTo(now, 0, 0, 1, GM_SKMON_PANEL_FADE);
          FrSetLayer(now, layer_++);
        }
        target_ = chosen;
        return 0;
      }
      case GameEvtAgentViewDestroyed::kNumber:
        if (const FrId panel = Panel(uint32_t(p))) FrDestroy(panel);
        return 0;
      default: return 0;
    }
  }

 private:
  static int32_t PanelId(uint32_t agent) { return int32_t(agent) + GM_SKMON_PANEL_BASE; }
  // Agents beyond the view's ids never have a panel.
  FrId Panel(uint32_t agent) const {
    return agent && agent <= 0xFFFFFE ? FrGetChild(frameId, PanelId(agent)) : 0;
  }

  uint32_t target_ = 0;
  int32_t layer_ = 0;
};

}  // namespace

uint32_t GmSkMonitorProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkMonitor>(msg, p1, p2);
}
uint32_t GmSkMonitorPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkMonitorPanel>(msg, p1, p2);
}

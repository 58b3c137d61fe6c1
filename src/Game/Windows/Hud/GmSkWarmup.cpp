// The warm-up window: a bar for each of the player's own activations that
// last at least a second and a half, filling over the activation; a bar
// finished or interrupted fades out.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmCtlSkProgressApi.h"
#include "Game/Windows/Hud/GmMonitorApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

// Turns skill events about the player's own agent into child progress bars and sizes the window
// that holds them. A timing event creates a bar under a fresh id. A later activated or stopped
// event finds that bar through the shared current id, tells it how it ended, fades it and moves
// the id on. A bar can also report its own end, which starts the same fade without moving the id.
float GmSkWarmupHeight(float width, float offered) { return std::max(20.0f, std::min(0.08f * width, offered)); }

namespace {

constexpr float kGmWarmFadeIn = 1.0f, kGmWarmDone = 1.0f, kGmWarmStopped = 2.0f;

class GmSkWarmup : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    for (uint32_t e : {GameEvtAvSkillActivated::kNumber, GameEvtAvSkillStopped::kNumber,
                       GameEvtAvSkillTiming::kNumber})
      FrListen(frameId, e);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId >= GM_SKWARMUP_ID_FIRST && rec->childId <= GM_SKWARMUP_ID_LAST &&
        rec->code == GM_SKPROGRESS_NOTIFY_END)
      if (const FrId bar = FrGetChild(frameId, rec->childId))
        FrFadeTo(bar, FR_FADE_RELEASE | FR_FADE_FROM_START, 1, 0, kGmWarmDone);
  }

  void OnPreferredSize(uintptr_t p) override {
    // The height is 8% of the width, capped by the height on offer but never under 20: 400 by 100
    // gives 32, while 200 by 100 works out at 16 and so gives 20. The floor holds even if less
    // than 20 is offered.
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = Vec2{rec->availWidth, GmSkWarmupHeight(rec->availWidth, rec->availHeight)};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtAvSkillTiming::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtAvSkillTiming>(p);
        // The third word is the activation time; one that is not a number shows no bar.
        if (!Mine(rec->agent) || !(rec->hit >= GM_SKWARMUP_THRESHOLD)) return 0;
        // Moving on first leaves an earlier bar that has had no end event its own id, so it isn't
        // replaced here.
        current_ = GmMonitorNextId(current_, GM_SKWARMUP_ID_FIRST, GM_SKWARMUP_ID_LAST);
        // A bar still fading out under the id a wrap brings back gives way.
        if (const FrId old = FrGetChild(frameId, current_)) FrDestroy(old);
        const FrId bar = FrCreate(frameId, GM_SKWARMUP_BAR_STYLE, current_, GmCtlSkProgressProc, 0, nullptr);
        FrSetLayer(bar, layer_++);
        FrSendMsg(bar, GM_SKPROGRESS_SKILL, rec->skill, 0);
        const float seconds = rec->hit;
        // This passes the address of a local, so the receiver must not keep the pointer after the
        // call.
        FrSendMsg(bar, GM_SKPROGRESS_DURATION, reinterpret_cast<uintptr_t>(&seconds), 0);
        FrFadeTo(bar, FR_FADE_FROM_START, 0, 1, kGmWarmFadeIn);
        return 0;
      }
      case GameEvtAvSkillActivated::kNumber:
      case GameEvtAvSkillStopped::kNumber: {
        // Both events are read through the activated record, so they must agree on where the agent
        // stands.
        const auto* rec = GameEvtRecordOf<GameEvtAvSkillActivated>(p);
        if (!Mine(rec->agent)) return 0;
        // Activations under the threshold made no bar, so finding none here is normal.
        const FrId bar = FrGetChild(frameId, current_);
        if (!bar) return 0;
        const bool done = message == GameEvtAvSkillActivated::kNumber;
        FrSendMsg(bar, done ? GM_SKPROGRESS_ENDED : GM_SKPROGRESS_STOPPED, 0, 0);
        FrFadeTo(bar, FR_FADE_RELEASE | FR_FADE_FROM_START, 1, 0, done ? kGmWarmDone : kGmWarmStopped);
        // With the id moved on, a repeated end event doesn't restart this bar's fade.
        current_ = GmMonitorNextId(current_, GM_SKWARMUP_ID_FIRST, GM_SKWARMUP_ID_LAST);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  // The zero test keeps an event without an agent from matching a player agent of zero.
  static bool Mine(uint32_t agent) { return agent && agent == GmMonitorPeersGet().PlayerAgent(); }

  int32_t current_ = GM_SKWARMUP_ID_FIRST;
  int32_t layer_ = 0;
};

}  // namespace

uint32_t GmSkWarmupProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkWarmup>(msg, p1, p2);
}

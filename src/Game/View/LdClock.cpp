// The HUD clock "StClock": the local time or the game server's time, as the
// player chose with numeric preference 40, refreshed every second.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/View/LdApi.h"
#include "Platform/Pr/PrApi.h"

namespace {

// Shows a line of time text in child 0 and keeps it current with timer 0, which Update sets again
// on each run. LdClockProc sees a preference change before the window class does and restarts that
// timer with no delay, so a new choice does not wait out the second.
constexpr uint32_t kLdClockPref = 40;
constexpr uint32_t kLdClockLocal = 1, kLdClockServer = 2;

class LdClock : public CtlWindow {
 public:
  void OnCreate(uintptr_t) {
    const FrId text = FrCreate(frameId, 0xA4000, 0, CtlTextProc, 0, nullptr);
    FrSetTextStyle(text, 11);
    CtlSendMsg(text, 75, 24);
    FrListen(frameId, PR_MSG_VALUE_CHANGED);
    // The text child is created empty and gets its first time when this timer runs out.
    FrSetTimer(frameId, 0, 1);
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        FrRect rect{0, 0, size[0], size[1]};
        if (const FrId text = FrGetChild(frameId, 0)) FrPlaceInRect(text, 98, &rect, nullptr);
        break;
      }
      case FR_MSG_PREFERRED_SIZE: {
        const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
        *rec->answer = Vec2{rec->availWidth, rec->availHeight};
        return 1;
      }
      case FR_MSG_TIMER:
        if (reinterpret_cast<const FrTimerRec*>(p1)->id == 0) Update();
        break;
      default:
        break;
    }
    return 0;
  }

  void Update() {
    // Set before the early return, so the clock goes on ticking even while the text child is
    // missing.
    FrSetTimer(frameId, 0, 1);
    const FrId text = FrGetChild(frameId, 0);
    if (!text) return;
    const uint32_t flags = LdOutside().timeFormatFlags();
    switch (PrGetValue(kLdClockPref)) {
      case kLdClockLocal:
        CtlTextSetText(text, ConstFormatTime(flags, LdOutside().localTime()));
        FrShow(text, 1);
        break;
      case kLdClockServer:
        CtlTextSetText(text, ConstFormatTime(flags | CONST_TIME_SECOND_CONVERSION, LdOutside().serverTime()));
        FrShow(text, 1);
        break;
      default:
        // Only the text is hidden; the timer keeps running.
        FrShow(text, 0);
        break;
    }
  }
};

}  // namespace

uint32_t LdClockProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // p1 is the number of the changed preference, so changes of other preferences leave the timer
  // alone.
  if (msg->message == PR_MSG_VALUE_CHANGED && p1 == kLdClockPref) {
    FrKillTimer(msg->frameId, 0);
    FrSetTimer(msg->frameId, 0, 0);
  }
  return CtlInstance<LdClock>::Proc(msg, p1, p2);
}

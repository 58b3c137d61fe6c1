// The notify text: one line in the middle of the HUD, shown for a time that
// grows with its length but never less than four seconds.
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Timed/GmTimedNoticeInternal.h"

#include <algorithm>

namespace {

// A single text child carries the notice, and the item stays invisible until that child reports
// its text has arrived. TimeFromText then derives the display time from the text's length and asks
// the queue, with the base class doing the showing and hiding. A record without text creates no
// child and only marks the item vacant.
constexpr uint32_t kGmNotifyTextStyleIndex = 8, kGmNotifyTextFlags = 8;
constexpr uint32_t kGmNotifyMsgFlags = 75, kGmNotifyMsgColour = 74;
constexpr uint32_t kGmNotifyMeasure = 20;

class GmNotifyText : public GmTimedNoticeItem {
 public:
  void OnAttach(uintptr_t p) override {
    FrSetMouseMask(frameId, 0, ~0u);
    FrSetOpacity(frameId, 0);
    const auto* rec = reinterpret_cast<const GmNotifyTextRec*>(CtlCreationDatum(p));
    if (!rec || !rec->text || !rec->text[0]) {
      // Nothing to show: the queue removes it as soon as it gets its turn.
      GmTimedNoticeLogOnce("GmNotifyTextProc: a notice without text", 0);
      vacant_ = true;
      return;
    }
    const FrId text = FrCreate(frameId, GM_NOTIFY_TEXT_STYLE, 0, CtlTextProc, reinterpret_cast<uintptr_t>(rec->text),
                               nullptr);
    FrSetTextStyle(text, kGmNotifyTextStyleIndex);
    FrSendMsg(text, kGmNotifyMsgFlags, kGmNotifyTextFlags, 0);
    FrSendMsg(text, kGmNotifyMsgColour, GM_NOTIFY_TEXT_COLOUR, 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    // The child was created with id 0. The flag true selects the plain text reading, which fits
    // CtlTextProc; the hint's marked-up text passes false.
    if (rec->childId == 0 && rec->code == CTL_NOTIFY_TEXT_ARRIVED) TimeFromText(FrGetChild(frameId, 0), true);
  }

  void OnLayout(uintptr_t p) override { CtlSetFirstChildExtent(frameId, reinterpret_cast<const float*>(p)); }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = Vec2{0, 0};
    const FrId text = FrGetChild(frameId, 0);
    // A vacant notice has no child, so it keeps the zero size set above.
    if (!text) return;
    FrRect r{0, 0, rec->availWidth, GM_TIMED_UNLIMITED};
    FrSizeSpec spec{};
    FrMeasureInRect(text, kGmNotifyMeasure, &r, nullptr, &spec);
    *rec->answer = Vec2{spec.outWidth, spec.outHeight};
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t r) {
    uint32_t answer = 0;
    OnQueueMessage(message, r, &answer);
    return answer;
  }

 protected:
  float TimerSeconds() const override {
    // The minimum covers the fade as well: 1.2 seconds of reading time give 2.2 and are raised to
    // 4, while 5 seconds give 6.
    return std::max(GM_NOTIFY_TEXT_SHORTEST, seconds_ + GM_TIMED_FADE_SECONDS);
  }
  // Show leaves this item at its place in the stacking order instead of bringing it to the front.
  bool ToFront() const override { return false; }
};

}  // namespace

uint32_t GmNotifyTextProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmNotifyText>(msg, p1, p2);
}

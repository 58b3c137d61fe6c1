// The hide-interface check box: while checked, ten seconds without a key or
// mouse event hide the interface (frames of state 0x4000) and the cursor; the
// next input brings both back and starts waiting again.
//
// States: idle (unchecked); armed (timer 1 pending); counting (listening to
// ticks, the caption shows the time left); hidden (waiting for input).
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiReconnectApi.h"

#include <cmath>

namespace {

constexpr uint32_t kUiHideUiCaption = 50513;
constexpr uint32_t kUiHideUiLiteral = 8;  // "%str1%": the blank before the time
constexpr uint32_t kUiHideUiTimer = 1;
constexpr float kUiHideUiArmSeconds = 1.0f;
constexpr float kUiHideUiCountFrom = -10.0f;
constexpr int32_t kUiHideUiInputPriority = 1;
constexpr uint32_t kUiHideUiInputTypes[] = {EVT_KEY_DOWN, EVT_MOUSE_DOWN, EVT_MOUSE_MOVE};

void UiHideUiOnInput(const EvtDispatchInfo* info, const void* data);

class UiCtlHideUiBox : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum);
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
  void OnDetach();
  // Any key or mouse event while checked: back to armed, the interface shown.
  void OnInput();

 private:
  void Arm();
  void Disarm();
  void StartCountdown();
  void StopCountdown();
  void Tick(float seconds);
  void SetShown(bool shown);
  void SetCaption(bool withTime);
  // Whole seconds left, rounded up: -10 to 0.
  int32_t WholeSeconds() const { return int32_t(std::ceil(m_countdown)); }

  float m_countdown = 0;
  uint32_t m_shown = 1;
  bool m_counting = false;
  bool m_listening = false;  // the input handler is registered
};

UiCtlHideUiBox* s_uiHideUiInstance = nullptr;

void UiCtlHideUiBox::OnCreate(uintptr_t) {
  // One at a time: the newest one wins.
  if (s_uiHideUiInstance) FrDestroy(s_uiHideUiInstance->frameId);
  EDASSERTMSG(!s_uiHideUiInstance, "UiCtlHideUi.cpp: the older button outlived its frame");
  s_uiHideUiInstance = this;
  SetCaption(false);
}

void UiCtlHideUiBox::OnDetach() {
  // The frame's timers and subscriptions go with it; the caption stays as it is.
  SetShown(true);
  if (m_listening)
    for (uint32_t type : kUiHideUiInputTypes) EvtUnregister(type, UiHideUiOnInput);
  m_listening = false;
  EDASSERTMSG(s_uiHideUiInstance == this, "UiCtlHideUi.cpp: another button is the single instance");
  s_uiHideUiInstance = nullptr;
}

uint32_t UiCtlHideUiBox::OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case FR_MSG_OWN_NOTIFY: {
      const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
      if (note->code == CTL_NOTIFY_BTN_CHECKED) Arm();
      else if (note->code == CTL_NOTIFY_BTN_UNCHECKED) Disarm();
      break;
    }
    case 71:  // checked set without a notification
      if (p1) Arm();
      else Disarm();
      break;
    case FR_MSG_TIMER: {
      const auto* rec = reinterpret_cast<const FrTimerRec*>(p1);
      EDASSERTMSG(rec->id == kUiHideUiTimer, "UiCtlHideUi.cpp: a timer other than 1");
      if (CtlGetMsg72(frameId)) StartCountdown();
      break;
    }
    case FR_BCAST_TICK:
      if (m_counting) Tick(reinterpret_cast<const FrTickRec*>(p1)->smoothed);
      break;
    default:
      break;
  }
  return 0;
}

void UiCtlHideUiBox::Arm() {
  StopCountdown();
  if (!m_listening) {
    for (uint32_t type : kUiHideUiInputTypes) EvtRegister(type, UiHideUiOnInput, kUiHideUiInputPriority);
    m_listening = true;
  }
  FrRestartTimer(frameId, kUiHideUiTimer, kUiHideUiArmSeconds);
}

void UiCtlHideUiBox::Disarm() {
  StopCountdown();
  FrKillTimer(frameId, kUiHideUiTimer);
  if (m_listening) {
    for (uint32_t type : kUiHideUiInputTypes) EvtUnregister(type, UiHideUiOnInput);
    m_listening = false;
  }
  // Nothing would bring a hidden interface back once no input is heard.
  SetShown(true);
}

void UiCtlHideUiBox::OnInput() {
  StopCountdown();
  SetShown(true);
  FrRestartTimer(frameId, kUiHideUiTimer, kUiHideUiArmSeconds);
}

void UiCtlHideUiBox::StartCountdown() {
  m_countdown = kUiHideUiCountFrom;
  if (!m_counting) FrListen(frameId, FR_BCAST_TICK);
  m_counting = true;
  SetCaption(true);
}

void UiCtlHideUiBox::StopCountdown() {
  if (!m_counting) return;
  m_counting = false;
  FrUnlisten(frameId, FR_BCAST_TICK);
  SetCaption(false);
}

void UiCtlHideUiBox::Tick(float seconds) {
  const int32_t before = WholeSeconds();
  m_countdown += seconds;
  const int32_t now = WholeSeconds();
  if (now >= 0) {
    StopCountdown();
    SetShown(false);
  } else if (now != before) {
    SetCaption(true);
  }
}

void UiCtlHideUiBox::SetShown(bool shown) {
  if (m_shown == uint32_t(shown)) return;
  m_shown = shown;
  FrShowTransparentFrames(shown);
  FrShowCursor(shown);
}

void UiCtlHideUiBox::SetCaption(bool withTime) {
  TextArray caption;
  TextArraySetId(&caption, kUiHideUiCaption);
  if (withTime) {
    TextArrayAppendIdFormat(&caption, kUiHideUiLiteral, 7, static_cast<const wchar*>(u" "), 0);
    TextArrayAppend(&caption, UiTimerFormat(WholeSeconds()));
  }
  CtlBtnSetText(frameId, caption.Data());
}

void UiHideUiOnInput(const EvtDispatchInfo*, const void*) {
  // Heard, never consumed: the input goes on to the frames.
  if (s_uiHideUiInstance) s_uiHideUiInstance->OnInput();
}

}  // namespace

uint32_t UiCtlHideUiProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= CTL_BTN_STYLE_CHECKBOX;
      *query->baseProc = UiCtlBtnProc;
      return 0;
    }
    case FR_MSG_DETACH:
      if (auto* object = CtlObject<UiCtlHideUiBox>(msg)) object->OnDetach();
      break;
    default:
      break;
  }
  return CtlInstance<UiCtlHideUiBox>::Proc(msg, p1, p2);
}

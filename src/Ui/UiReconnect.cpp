// The reconnect dialog and the countdowns of the UI's dialogs.
#include "Ui/UiReconnectApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kUiReconnectTimerText = 1130;
constexpr uint32_t kUiReconnectYesText = 25, kUiReconnectNoText = 26;
constexpr uint32_t kUiReconnectMessageStyle = 0x20000, kUiReconnectTimerStyle = 0x28000;
constexpr uint32_t kUiReconnectYesStyle = 0x224000, kUiReconnectNoStyle = 0x222000;
// In seconds, and negated when the countdown is set, because the countdowns run upwards to 0.
constexpr int32_t kUiReconnectDelay = 3;
constexpr uint32_t kUiReconnectIconCell = 1, kUiReconnectIconCells = 3, kUiReconnectIconSize = 64;
constexpr uint32_t kUiReconnectYes = 6, kUiReconnectNo = 7;

// One icon list for every reconnect dialog, from the class's first use to its last.
HFrameImageList s_uiReconnectIcons = nullptr;

class UiReconnect : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum);
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

 private:
  void OnTick(float seconds);
  // Runs from -3 to 0 and has a meaning only when the creation record asked for a countdown;
  // otherwise it stays 0 and no tick is listened for.
  float m_countdown = 0;
};

// Reads the creation record, whose presence UiReconnectProc has asserted before the object is
// made. The timer text and the tick subscription exist only with the countdown.
void UiReconnect::OnCreate(uintptr_t datum) {
  const auto* rec = reinterpret_cast<const UiReconnectCreateRec*>(datum);
  FrAddHandler(frameId, UiCtlDlgProc, 0);
  FrCreate(frameId, kUiReconnectYesStyle, UI_RECONNECT_YES, UiCtlBtnProc,
           reinterpret_cast<uintptr_t>(TextFromId(kUiReconnectYesText)), u"BtnYes");
  FrCreate(frameId, kUiReconnectNoStyle, UI_RECONNECT_NO, UiCtlBtnProc,
           reinterpret_cast<uintptr_t>(TextFromId(kUiReconnectNoText)), u"BtnNo");
  // This record and the icon pair below live on the stack, so their addresses are good only until
  // this method returns.
  CtlViewContentRec content{0, CtlTextMlProc, reinterpret_cast<uintptr_t>(rec->message)};
  FrCreate(frameId, kUiReconnectMessageStyle, UI_RECONNECT_MESSAGE, UiCtlViewProc,
           reinterpret_cast<uintptr_t>(&content), u"TxtMessage");
  // Uses the shared list, which the class's first use has to load before any dialog is created.
  CtlPairRec icon{reinterpret_cast<uintptr_t>(s_uiReconnectIcons), kUiReconnectIconCell};
  FrCreate(frameId, 0, UI_RECONNECT_ICON, CtlImageListProc, reinterpret_cast<uintptr_t>(&icon), u"ImgIcon");
  if (rec->countdown) {
    UiTimerSet(&m_countdown, -kUiReconnectDelay);
    FrEnable(FrGetChild(frameId, UI_RECONNECT_YES), 0);
    FrCreate(frameId, kUiReconnectTimerStyle, UI_RECONNECT_TIMER, CtlTextProc,
             reinterpret_cast<uintptr_t>(UiTimerFormat(UiTimerSeconds(m_countdown))), u"TxtTimer");
    FrListen(frameId, FR_BCAST_TICK);
  }
  // Applied after the optional timer text, so the form can place that child as well.
  FrApplyForm(frameId, u"DlgReconnect");
}

// Starting at -3.0, a step of 0.5 gives -2.5, whose floor is still -3, so the text stays. Reaching
// -2.0 changes it to 2 seconds. At -0.2 the floor is -1 and one second is shown; at 0 or above the
// wait ends.
void UiReconnect::OnTick(float seconds) {
  const bool changed = UiTimerAdd(&m_countdown, seconds);
  const int32_t whole = UiTimerSeconds(m_countdown);
  // Tested before the change flag, so one long tick that jumps past several seconds ends the wait
  // too. Unlistening keeps this branch from running again.
  if (whole >= 0) {
    FrDestroy(FrGetChild(frameId, UI_RECONNECT_TIMER));
    FrEnable(FrGetChild(frameId, UI_RECONNECT_YES), 1);
    FrUnlisten(frameId, FR_BCAST_TICK);
  } else if (changed) {
    CtlTextSetText(FrGetChild(frameId, UI_RECONNECT_TIMER), UiTimerFormat(whole));
  }
}

uint32_t UiReconnect::OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case FR_BCAST_TICK:
      OnTick(reinterpret_cast<const FrTickRec*>(p1)->smoothed);
      break;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
      if (note->code != CTL_NOTIFY_BTN_CLICKED) break;
      if (note->childId == UI_RECONNECT_YES) FrNotifyParent(frameId, kUiReconnectYes, 0, 0);
      else if (note->childId == UI_RECONNECT_NO) FrNotifyParent(frameId, kUiReconnectNo, 0, 0);
      break;
    }
    case FR_MSG_SIZE_CHANGED: {
      const float* sized = reinterpret_cast<const float*>(p1);
      const FrRect client = {0, 0, sized[0], sized[1]};
      CtlLayoutApply(&layout, &client);
      break;
    }
    case FR_MSG_PREFERRED_SIZE:
      PtSizeFromLayout(this, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// Class-wide messages are dealt with here and then passed on to the per-instance procedure, which
// makes the object and routes its messages.
uint32_t UiReconnectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= UI_RECONNECT_CLASS_FLAG;
      break;
    case FR_MSG_CLASS_FIRST_USE:
      EDASSERTMSG(!s_uiReconnectIcons, "UiReconnect.cpp: the icon list loaded twice");
      s_uiReconnectIcons = UiCtlLoadArtCells(UI_ART_RECONNECT_ICONS, kUiReconnectIconSize, kUiReconnectIconSize,
                                             kUiReconnectIconCells);
      break;
    case FR_MSG_CLASS_LAST_GONE:
      if (s_uiReconnectIcons) HandleClose(s_uiReconnectIcons);
      // Cleared so that a later first use passes the assertion above and loads the list afresh.
      s_uiReconnectIcons = nullptr;
      break;
    case FR_MSG_ATTACH:
      // Checked before the object is made, so nothing is left half built.
      EDASSERTMSG(CtlCreationDatum(p1), "UiReconnect.cpp: no creation record");
      break;
    default:
      break;
  }
  return CtlInstance<UiReconnect>::Proc(msg, p1, p2);
}

void UiTimerSet(float* countdown, int32_t seconds) { *countdown = float(seconds); }

// Floor and not truncation: truncating -0.5 would give 0 and release a countdown almost a second
// early.
int32_t UiTimerSeconds(float countdown) { return int32_t(std::floor(countdown)); }

// Compares the floors before and after. From -2.2 to -2.1 both are -3 and the result is false;
// from -2.1 to -1.9 the floor goes from -3 to -2 and it is true. A step across several seconds
// reports one change.
bool UiTimerAdd(float* countdown, float seconds) {
  const int32_t before = UiTimerSeconds(*countdown);
  *countdown += seconds;
  return UiTimerSeconds(*countdown) != before;
}

// The sign is dropped, so a countdown at -125 is shown as 02 and 05.
const wchar* UiTimerFormat(int32_t seconds) {
  // Widened to 64 bits first, because the absolute value of the smallest 32-bit integer does not
  // fit in 32 bits.
  const int64_t whole = std::llabs(int64_t(seconds));
  char narrow[2][24];
  std::snprintf(narrow[0], sizeof narrow[0], "%02lld", static_cast<long long>(whole / 60));
  std::snprintf(narrow[1], sizeof narrow[1], "%02lld", static_cast<long long>(whole % 60));
  wchar wide[2][24];
  for (int i = 0; i < 2; ++i) {
    size_t n = 0;
    // The digits are plain ASCII, so each character can be widened by a cast.
    for (; narrow[i][n]; ++n) wide[i][n] = wchar(narrow[i][n]);
    wide[i][n] = 0;
  }
  // Minutes and seconds as the first and second text parameters: a template
  // reaches only the first parameter of a kind, so the seconds need their own.
  return TextFormatId(kUiReconnectTimerText, 7, static_cast<const wchar*>(wide[0]), 8,
                      static_cast<const wchar*>(wide[1]), 0);
}

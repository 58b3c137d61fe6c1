// The padded text: a text in text style 8, with half a line above and below
// it when asked (titles and headings).
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {
constexpr uint32_t kUiTextPaddedStyle = 8;
}  // namespace

uint32_t UiCtlTextPaddedProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlTextProc);
      return 0;
    case FR_MSG_ATTACH:
      FrSetTextStyle(msg->frameId, kUiTextPaddedStyle);
      break;
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[2] = 0;
      m[1] = m[3] = FrTestStyle(msg->frameId, UI_CTL_TEXT_PADDED_HALF_LINE) ? FrGetLineHeight(msg->frameId) / 2 : 0;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

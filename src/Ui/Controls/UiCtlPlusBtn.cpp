// The "+" button of one game window: the UI button's face with the toggle
// look, a tooltip naming "+", and room for the sign beside the caption.
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/GmClockApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiTipApi.h"

namespace {
constexpr uint32_t kUiPlusBtnTip = 8;  // "%str1%"
constexpr float kUiPlusBtnExtraWidth = 16;
}  // namespace

uint32_t UiCtlPlusBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= UI_CTL_BTN_FACE;
      *query->baseFlags |= UI_CTL_BTN_TOGGLE;
      CtlClassSetBase(p1, UiCtlBtnProc);
      return 0;
    }
    case FR_MSG_CREATED: {
      const wchar* tip = TextFormatId(kUiPlusBtnTip, 7, static_cast<const wchar*>(u"+"), 0);
      FrSetTooltip(msg->frameId, 0, UiTipStaticProc, tip, uint32_t((StrLenW(tip) + 1) * sizeof(wchar)));
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const uint32_t result = FrCallNextProc(msg, p1, p2);
      reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer->x += kUiPlusBtnExtraWidth;
      return result;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

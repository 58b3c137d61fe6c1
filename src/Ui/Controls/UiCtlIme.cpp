// The input-method window skins: candidate window, reading window, a
// candidate row and the page label.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {
// Skins the input-method frames by naming a base procedure in each class query, changing a few
// messages and passing the rest down. The candidate and reading windows add the sunken panel as a
// further handler when they attach, and hold back the engine's own window drawing so that it does
// not cover the panel. The look record of the candidate window names the row and label procedures
// defined further down.
constexpr uint32_t kUiImeRowNumberMsg = CTL_SELTEXT_MSG_DRAW_NUMBER;
constexpr uint32_t kUiImeLabelFlags = 17;
}  // namespace

uint32_t UiCtlImeCandProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlImeCandProc);
      return 0;
    case FR_MSG_ATTACH:
      // Attaching goes on to the base afterwards, because the panel handler is an addition and
      // does not replace the base's own set-up.
      FrAddHandler(msg->frameId, UiCtlPanelProc, UI_CTL_PANEL_SUNKEN);
      break;
    case FR_MSG_PAINT_LAYERS:
      // The panel above draws the window; the engine's grey stays away.
      return 0;
    case CTL_IME_CAND_MSG_LOOK:
      if (auto* look = reinterpret_cast<CtlImeCandLook*>(p1))
        *look = {UiCtlImeNextProc, UiCtlImePrevProc, UiCtlImeItemProc, UiCtlScrollProc, UiCtlImeTextProc,
                 2, 3, 6, 16, 60, 24};
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlImeReadingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlImeReadingProc);
      return 0;
    case FR_MSG_ATTACH:
      FrAddHandler(msg->frameId, UiCtlPanelProc, UI_CTL_PANEL_SUNKEN);
      break;
    case FR_MSG_DRAW_BACKGROUND:
      // Only the window background is dropped; the other background kinds still reach the base.
      if (reinterpret_cast<const FrBackgroundRec*>(p1)->word0 == CTL_IME_BG_WINDOW) return 0;
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlImeItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlSelectItemProc);
      return 0;
    case kUiImeRowNumberMsg: {
      // The candidate's number centred in its column.
      FrTextRec rec = *reinterpret_cast<const FrTextRec*>(p1);
      // The sender's record is const, so a copy is changed and passed on. The copy lives on this
      // stack frame and is valid only until the call returns.
      rec.layoutFlags |= FR_TEXT_CENTRE;
      return FrCallNextProc(msg, reinterpret_cast<uintptr_t>(&rec), p2);
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlImeTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlTextProc);
      return 0;
    case FR_MSG_ATTACH:
      // The label sets its own format when it attaches, so the candidate window only has to name
      // this procedure.
      CtlSendMsg75(msg->frameId, kUiImeLabelFlags);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

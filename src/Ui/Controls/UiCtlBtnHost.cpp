// The button host: a tip-skinned frame around one UI button, which it keeps
// in step with its own enabled state and speaks for.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Wraps one UI button, created as child 0 on attach and looked up again on later messages. Control
// messages and size questions go down to it, its higher notifications go up to the parent, and the
// enabled state is copied onto it.
constexpr uint32_t kUiBtnHostChildStyle = 0x280, kUiBtnHostLowBits = 0xFFF;
constexpr uint32_t kUiBtnHostHandlerFlags = 1;
constexpr uint32_t kUiBtnHostMouseBits = 0x11;
constexpr float kUiBtnHostMarginCut = 2.0f;

}  // namespace

uint32_t UiCtlBtnHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Can be 0, so the handlers below test it before use.
  const FrId button = msg->frameId ? FrGetChild(msg->frameId, 0) : 0;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlTipProc);
      return 0;
    case FR_MSG_ATTACH: {
      // Keeps the host's high style bits and replaces the low twelve: 0x12345 becomes 0x12280.
      const uint32_t style = (FrTestStyle(msg->frameId, ~0u) & ~kUiBtnHostLowBits) | kUiBtnHostChildStyle;
      const FrId child = FrCreate(msg->frameId, style, 0, UiCtlBtnProc, CtlCreationDatum(p1), u"Button");
      FrSetHandlerFlags(child, UiCtlBtnProc, kUiBtnHostHandlerFlags, 0);
      break;
    }
    case FR_MSG_ENABLED_CHANGED:
      if (button) {
        FrEnable(button, p1 != 0);
        for (FrId frame : {msg->frameId, button})
          p1 ? FrSetMouseMask(frame, kUiBtnHostMouseBits, 0) : FrSetMouseMask(frame, 0, ~0u);
      }
      break;
    case FR_MSG_MARGINS: {
      // The tip skin must answer first, as the cut is taken from its margins.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      auto* margins = reinterpret_cast<float*>(p2);
      for (int i = 0; i < 4; ++i) margins[i] -= kUiBtnHostMarginCut;
      return answer;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      // Sent on in the host's name; codes up to 5 stop here.
      if (rec->code > 5) FrNotifyParent(msg->frameId, rec->code, rec->p1, rec->p2);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (button) *rec->answer = FrGetPreferredSize(button, {rec->availWidth, rec->availHeight});
      return 0;
    }
    default:
      // The button's answer is returned as the host's own.
      if (msg->message >= FR_MSG_FIRST_CONTROL && button) return FrSendMsg(button, msg->message, p1, p2);
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The shy text: dim until the pointer is over a watched sibling or a frame
// inside it.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <cstdint>

namespace {

constexpr float kUiShyDim = 0.2f, kUiShyBright = 1.0f, kUiShyDimSeconds = 0.6f, kUiShyBrightSeconds = 0.2f;
constexpr uint32_t kUiShyWatchMsg = 78;

struct UiShyText {
  FrId frame;
  int32_t watched;  // child id of the watched sibling
};
// Until message 78 names a sibling, no frame is inside the watch.
constexpr int32_t kUiShyNoWatch = INT32_MIN;

bool UiShyInside(const UiShyText* t, FrId hovered) {
  if (!hovered || t->watched == kUiShyNoWatch) return false;
  const FrId watched = FrGetChild(FrGetParent(t->frame), t->watched);
  return watched && FrIsAncestor(watched, hovered);
}

void UiShyFade(const UiShyText* t, bool bright) {
  if (bright)
    FrFadeTo(t->frame, 0, kUiShyDim, kUiShyBright, kUiShyBrightSeconds);
  else
    FrFadeTo(t->frame, 0, kUiShyBright, kUiShyDim, kUiShyDimSeconds);
}

}  // namespace

uint32_t UiCtlTextShyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlTextProc);
      return 0;
    case FR_MSG_ATTACH:
      CTL_OBJECT_NEW(UiShyText, msg, true, UiShyText{frame, kUiShyNoWatch});
      FrListen(frame, FR_BCAST_HOVER);
      break;
    case FR_MSG_DETACH:
      CtlObjectDelete<UiShyText>(msg);
      break;
    case FR_BCAST_HOVER: {
      const UiShyText* t = CtlObject<UiShyText>(msg);
      if (!t) break;
      const UiCtlHoverMove moved = UiCtlHoverMoveOf(p1);
      const bool now = UiShyInside(t, moved.now), before = UiShyInside(t, moved.before);
      if (now != before) UiShyFade(t, now);
      break;
    }
    case kUiShyWatchMsg: {
      UiShyText* t = CtlObject<UiShyText>(msg);
      EDASSERTMSG(t, "UiCtlTextShy: a watch without its object");
      if (!t || t->watched == int32_t(p1)) return 0;
      // A new watch sets the look from where the pointer is now.
      t->watched = int32_t(p1);
      UiShyFade(t, UiShyInside(t, FrGetMouseOver()));
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

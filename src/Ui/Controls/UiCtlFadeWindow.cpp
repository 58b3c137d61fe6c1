// The fade window: dim until the pointer is over it or a descendant.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// Holds a window at 0.7 opacity and fades it to full within 0.2 seconds when the pointer enters it
// or a descendant, and back when it leaves. The hover broadcast has no operation in UiCtlInstance,
// so the frame procedure catches it first and then lets the shared procedure handle the message as
// usual.
constexpr float kUiFadeDim = 0.7f, kUiFadeFull = 1.0f, kUiFadeSeconds = 0.2f;

class UiCtlFadeWindow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // Done here and not in a constructor, because frameId is set only after the object is built.
    CtlLayoutSetFrame(&m_layout, frameId);
    FrSetOpacity(frameId, kUiFadeDim);
    FrListen(frameId, FR_BCAST_HOVER);
  }
  void OnLayout(uintptr_t p) override { UiWindowLayoutChildren(frameId, &m_layout, reinterpret_cast<const float*>(p)); }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const Vec2 size = CtlLayoutMeasure(&m_layout, {rec->availWidth, rec->availHeight});
    // An empty measurement leaves the answer as it was for the handlers that follow.
    if (size.x != 0 || size.y != 0) *rec->answer = size;
  }
  // The hover broadcast: the newly hovered frame and the previous one.
  void OnHoverMoved(FrId now, FrId before) {
    const bool inNow = now && FrIsAncestor(frameId, now), inBefore = before && FrIsAncestor(frameId, before);
    // Moves between two descendants, or between two frames outside, must not restart the fade.
    if (inNow == inBefore) return;
    // Starting from the current opacity avoids a jump when the pointer turns back halfway through
    // a fade.
    FrFadeTo(frameId, 0, FrGetOpacity(frameId), inNow ? kUiFadeFull : kUiFadeDim, kUiFadeSeconds);
  }

 private:
  CLayout m_layout;
};

}  // namespace

void UiWindowLayoutChildren(FrId frame, CLayout* layout, const float* sized) {
  (void)frame;
  const FrRect client = {0, 0, sized[0], sized[1]};
  CtlLayoutApply(layout, &client);
}

uint32_t UiCtlFadeWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // UiCtlInstanceGet asserts that an object exists, so the slot is tested before the call.
  if (msg->message == FR_BCAST_HOVER && msg->userData && *msg->userData) {
    const UiCtlHoverMove moved = UiCtlHoverMoveOf(p1);
    static_cast<UiCtlFadeWindow*>(UiCtlInstanceGet(msg))->OnHoverMoved(moved.now, moved.before);
  }
  return UiCtlInstanceProc<UiCtlFadeWindow>(msg, p1, p2);
}

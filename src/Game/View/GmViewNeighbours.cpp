// Names of parts not built yet, each with the answer its part will give
// while there is nothing to show: the placeholder child of the parts not built yet.
#include "Game/View/GmViewInternal.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {
class GmViewPlaceholder : public UiCtlInstance {
 public:
  // Nor does it take the mouse: clicks where it lies go to the world.
  void OnAttach(uintptr_t) override { FrSetMouseMask(frameId, 0, ~0u); }
  void OnPreferredSize(uintptr_t p) override { *reinterpret_cast<const FrPreferredSizeRec*>(p)->answer = Vec2{0, 0}; }
};
}  // namespace

uint32_t GmViewPlaceholderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmViewPlaceholder>(msg, p1, p2);
}

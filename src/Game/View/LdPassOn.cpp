// The HUD clock until its part lands: the windows' placeholder.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {
class LdClockPassOn : public UiCtlInstance {
 public:
  void OnPreferredSize(uintptr_t p) override { *reinterpret_cast<const FrPreferredSizeRec*>(p)->answer = Vec2{0, 0}; }
};
}  // namespace

uint32_t LdClockProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<LdClockPassOn>(msg, p1, p2);
}

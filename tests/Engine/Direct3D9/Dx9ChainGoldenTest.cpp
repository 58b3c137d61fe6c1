// Whole-chain pictures of what the back end draws itself: the performance
// overlay (user-memory line lists and strips and textured triangles,
// pre-transformed) over a frame of the renderer.
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "support/frame/FrKit.h"

namespace {

class Dx9ChainGoldenTest : public FrKit {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(Dx9ChainGoldenTest, PerformanceOverlayOverAFrame) {
  ScreenSize(320, 240);
  // A mid-grey square under the overlay.
  HGrMaterial grey = GrBuildSolidMaterial(0xFF606060, 0, 0);
  Script(0, FR_MSG_PAINT_LAYERS, [grey](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    const FrRect r = {0, 0, rec->width, rec->height};
    if (rec->mask & 0x2) FrAddSolidRect(msg->frameId, &r, grey, {1, 1}, {0, 0}, 1, nullptr);
    return 0u;
  });
  FrId f = Create(0, 0);
  FrSetRect(f, {64, 64}, {384, 384});
  GrDeviceSetDebugView(device, 1);
  for (int i = 0; i < 8; ++i) Frame(16);
  GrChain::ExpectGolden(device, "tests/Engine/Direct3D9/data/PerfOverlay.png");
  GrDeviceSetDebugView(device, 0);
  HandleClose(grey);
}

}  // namespace

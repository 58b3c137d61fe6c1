// Characters' health bars on screen: three characters outside a town, their
// bars drawn by their views through the renderer, the back end and the GL
// executor, compared with a golden picture.
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"
#include "support/agentview/AvKitMission.h"
#include "support/content/ContentPartTexture.h"

namespace {

constexpr uint32_t kAvCharGoldenSize = 128;
constexpr uint32_t kAvCharGoldenBarFile = 95099;
constexpr uint32_t kAvCharGoldenMarkerFile = 104587;

class AvCharGoldenTest : public AvKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    MsCliStartup();  // contexts made from here on hold a mission client (the instance type)
    AvKit::SetUp();
    // The pictures are the frame kit's device's: made small.
    SquareDevice(kAvCharGoldenSize);
    archive.Add(kAvCharGoldenBarFile, 0, ContentPartTexture(PIXEL_ARGB8888, 256, 128, 1, AvKitBarTexel));
    archive.Add(kAvCharGoldenMarkerFile, 0, ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, AvKitMarkerTexel));
    AvCharCreateTemplate();
  }
};

// Left to right: a hovered ally at full health (the large bar), a foe at
// half, and the targeted character nearly empty under the marker.
TEST_F(AvCharGoldenTest, BarsAtFullHalfAndNearlyEmptyWithTheTargetsMarker) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  ASSERT_TRUE(AvKitSetInstanceType(1));
  const Vec2 at = Flat();
  struct Bar {
    float dy;
    uint32_t allegiance, flags;
    float fraction;
  };
  const Bar bars[] = {{-90, 1, AV_FLAG_HOVERED, 1}, {0, 3, 0, 0.5f}, {90, 6, AV_FLAG_TARGET, 0.02f}};
  std::vector<AvCharView*> views;
  for (const Bar& b : bars) {
    AvCharView* v = KitChar(uint32_t(80 + views.size()), at.x, at.y + b.dy, b.allegiance);
    ASSERT_NE(v, nullptr);
    v->flags |= b.flags;
    v->bar.SetFraction(b.fraction);
    views.push_back(v);
  }
  // The bob back to 0: the marker in the middle of its swing.
  AvCharUpdateBarBob((6.2831853f - AvCharBarBob()) / AV_BAR_BOB_RATE);
  ASSERT_LT(std::sin(AvCharBarBob()) * AV_BAR_BOB_HEIGHT, 0.01f);

  // Level with the bars, 260 units away, looking along x (z grows downward).
  const float z = views[1]->position.z - AV_KIT_PICK_HEIGHT - 10;
  const Vec3 eye{at.x - 260, at.y, z}, target{at.x, at.y, z};
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, eye, target, {0, 0, -1});
  AvSeqSetCamera(eye, target);
  drawn.SetCount(0);
  for (AvCharView* v : views) ASSERT_TRUE(v->CollectDraw(false, 0, &drawn));
  for (HGrModel m : drawn) GrModelSetCamera(m);
  DrawFramesTwice(device, drawn.Count(), drawn.Data(), 0xFF304050);
  GrChain::ExpectGolden(device, "tests/AgentView/data/CharBars.png");
}

}  // namespace

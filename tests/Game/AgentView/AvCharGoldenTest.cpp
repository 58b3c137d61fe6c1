// Characters' health bars on screen: three characters outside a town, their
// bars drawn by their views through the renderer, the back end and the GL
// executor, compared with a golden picture.
#include "Engine/Graphics/GrTransApi.h"
#include "Game/AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"
#include "support/agentview/AvKitMission.h"
#include "support/content/ContentPartTexture.h"

namespace {

constexpr uint32_t kAvCharGoldenSize = 128;
constexpr uint32_t kAvCharGoldenBarFile = 95099;
constexpr uint32_t kAvCharGoldenMarkerFile = 104587;

// The bar texture: rows of 32 texels, each showing texels 2 to 29; the
// filled rows white, the empty rows a translucent dark grey, both framed in black.
uint32_t AvCharGoldenBarTexel(uint32_t x, uint32_t y, uint32_t) {
  const uint32_t row = y / 32, in = y % 32;
  if (in < 2 || in >= 30) return 0;
  if (in < 4 || in >= 28 || x < 4 || x >= 252) return 0xFF000000u;
  return row < AV_BAR_EMPTY_ROW ? 0xFFFFFFFFu : 0xA0303030u;
}

// The marker: a yellow triangle pointing down at the bar.
uint32_t AvCharGoldenMarkerTexel(uint32_t x, uint32_t y, uint32_t) {
  const float half = float(32 - y) / 2;
  return std::fabs(float(x) + 0.5f - 16) < half ? 0xFFFFD000u : 0;
}

class AvCharGoldenTest : public AvKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    MsCliStartup();  // contexts made from here on hold a mission client (the instance type)
    AvKit::SetUp();
    // The pictures are the frame kit's device's: made small.
    SquareDevice(kAvCharGoldenSize);
    archive.Add(kAvCharGoldenBarFile, 0, ContentPartTexture(PIXEL_ARGB8888, 256, 128, 1, AvCharGoldenBarTexel));
    archive.Add(kAvCharGoldenMarkerFile, 0, ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, AvCharGoldenMarkerTexel));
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
  GrChain::ExpectGolden(device, "tests/Game/AgentView/data/CharBars.png");
}

}  // namespace

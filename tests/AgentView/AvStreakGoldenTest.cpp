// A weapon streak on screen: the kit's blade swung by its sequence leaves a
// streak, drawn through the renderer, the back end and the GL executor, and
// compared with golden pictures mid-swing and after it has faded a while.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/agentview/AvStreakKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kAvStreakPictureSize = 128;
constexpr float kAvStreakFrame = 0.025f;

// 40 samples over the swing, alpha 255 fading over one second, the solid colour unchanged.
class AvStreakGoldenTest : public AvStreakKit {
 protected:
  AvStreakGoldenTest() : AvStreakKit({40, 1.0f, 0, 0xFF000000u}) {}
  bool OnScreen() const override { return true; }
  void SetUp() override {
    AvStreakKit::SetUp();
    MakeSquareDevice(kAvStreakPictureSize);
    // Looking down (z grows downward) at the blade's sweep.
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 1000, 1.0f);
    GrTransLookAt(GR_STACK_VIEW, {30, 0, -180}, {30, 0, 0}, {0, -1, 0});
  }

  // Frames of the blade and the streaks until `seconds` have passed; then
  // the last frame's models are drawn.
  void Run(HModel blade, float seconds) {
    ModelDrawList models(8);
    for (float t = 0; t + kAvStreakFrame / 2 < seconds; t += kAvStreakFrame) {
      models.SetCount(0);
      ModelUpdateForDraw(blade, &models, kAvStreakFrame, 0);
      for (HGrModel g : models) GrModelSetCamera(g);
      AvStreakCollect(kAvStreakFrame, &models);
    }
    DrawFramesTwice(device_, models.Count(), models.Data(), 0xFF203040);
  }
};

TEST_F(AvStreakGoldenTest, BladeSwingLeavesAFadingStreak) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const HModel blade = Model(AV_KIT_BLADE_FILE);
  // A solid material of its own: the pictures show the swing, whatever the blade's texture.
  const HGrTexture texture = GrBuildSolidTexture(0xFFD0D0D0);
  const uint32_t code = 0;
  const HGrMaterial solid =
      GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
  GrModelSetPartMaterial(ModelFromHandle(blade)->mainModel, 0, solid);
  // The streak lasts the swing (0.3 s).
  AvStreakCreate(1, blade, 0.3f, AV_STREAK_FIRE_AND_FORGET);
  // Halfway: the blade points along x, the streak behind it back to -75 degrees.
  Run(blade, 0.15f);
  GrChain::ExpectGolden(device_, "tests/AgentView/data/StreakMidSwing.png");
  // The swing ends at 0.3 s; 0.4 s later every segment has lost at least 40% of its alpha.
  Run(blade, 0.55f);
  GrChain::ExpectGolden(device_, "tests/AgentView/data/StreakFading.png");
  HandleClose(solid);
  HandleClose(texture);
}

}  // namespace

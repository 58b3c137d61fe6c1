// The pose on screen: the two-bone arm, skinned with one group per bone,
// posed through its sequence and drawn through the renderer, the back end and
// the GL executor, compared with golden pictures.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kArmPictureSize = 64;

class MdlDrawGoldenTest : public ModelFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    ModelFixture::SetUp();
    // The fixture's device has the default size; the pictures are small.
    MakeSquareDevice(kArmPictureSize);
    // The camera on the +z side of the arm's plane, y up.
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 100, 1.0f);
    GrTransLookAt(GR_STACK_VIEW, {1, 0.5f, 4}, {1, 0.5f, 0}, {0, 1, 0});
  }

  // Poses the arm at `time` and draws it as one frame, twice: the back end
  // shows nothing for the first present after a reset.
  void DrawAt(HModel arm, int32_t time) {
    ModelInstance* m = ModelFromHandle(arm);
    for (int i = 0; i < 2; ++i) {
      m->primary.time = time;
      m->state |= MODEL_STATE_DIRTY;
      ModelDrawList list(4);
      ModelUpdateForDraw(arm, &list, 0.0f, 0);
      ASSERT_EQ(list.Count(), 1u);
      const uint32_t clear = 0xFF203040;
      GrDeviceBeginScene(device_);
      GrDeviceClear(device_, 7, &clear);
      for (HGrModel g : list) GrModelSetCamera(g);
      GrDeviceRenderModels(device_, list.Count(), &list[0], 0);
      GrDeviceEndScene(device_);
      GrDevicePresent(device_);
      AdvanceMs(16);
    }
  }
};

TEST_F(MdlDrawGoldenTest, ArmBendsThroughItsSequence) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // The builder's arm holds parent numbers for combining; posed on its own,
  // the lower bone is a child of the upper one (pop count 0).
  ContentModel content = ContentModelArm();
  content.animFlags = 0;
  content.bones[1].flags = 0;
  const float at[3] = {0, 0, 0};
  const HModel arm = ModelCreateFromFile(PutModel(content, 0x5D0).c_str(), at, 0, nullptr);
  ASSERT_TRUE(ModelIsLoaded(arm));
  // A solid material of its own: the pictures show the pose, whatever the
  // model's textures come to.
  const HGrTexture texture = GrBuildSolidTexture(0xFFE0C080);
  const uint32_t code = 0;
  const HGrMaterial solid =
      GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
  GrModelSetPartMaterial(ModelFromHandle(arm)->mainModel, 0, solid);
  GrTransPush(GR_STACK_OBJECT);
  // Straight at the start and the end of the sequence, a quarter turn at its middle.
  const struct {
    int32_t time;
    const char* picture;
  } frames[] = {{0, "ArmStraight"}, {50000, "ArmBent"}, {100000, "ArmStraight"}};
  for (const auto& f : frames) {
    DrawAt(arm, f.time);
    GrChain::ExpectGolden(device_, std::string("tests/Engine/Model/data/") + f.picture + ".png");
  }
  GrTransPop(GR_STACK_OBJECT, 1);
  HandleClose(arm);
  HandleClose(solid);
  HandleClose(texture);
}

}  // namespace

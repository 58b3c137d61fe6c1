// Whole-chain pictures of the renderer's own scenes: models drawn with the
// generated vertex shaders, lights and fog, through the back end and the GL
// executor, read back from the game window.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kSize = 128;

class Dx9ChainSceneTest : public GrFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice(false);
    GrDeviceSetOption(device, 2, 10, kSize);
    GrDeviceSetOption(device, 2, 11, kSize);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 100, 1.0f);
    GrTransLookAt(GR_STACK_VIEW, {-6, -4, 3}, {0, 0, 0}, {0, 0, 1});
  }
  void TearDown() override {
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) HandleClose(*it);
    GrFixture::TearDown();
  }
  template <typename H>
  H Keep(H h) {
    handles.push_back(h);
    return h;
  }
  // Draws the models as one frame, twice: the back end shows nothing for
  // the first present after a reset.
  void Frames(const std::vector<HGrModel>& models, uint32_t clear = 0xFF203040) {
    for (int i = 0; i < 2; ++i) {
      GrDeviceBeginScene(device);
      GrDeviceClear(device, 3, &clear);
      for (HGrModel m : models) {
        GrTransLoadTop(GR_STACK_OBJECT, GrTestTranslation(0, 0, 0));
        GrModelSetTransform(m, 0);
        GrModelSetCamera(m);
      }
      GrDeviceRenderModels(device, uint32_t(models.size()), models.data(), 0);
      GrDeviceEndScene(device);
      GrDevicePresent(device);
      AdvanceMs(16);
    }
  }

  HGrDevice device = nullptr;
  std::vector<HandleRec*> handles;
};

TEST_F(Dx9ChainSceneTest, LitTexturedModelInFog) {
  HGrTexture t = Keep(GrBuildSolidTexture(0xFFC0A060));
  // The texture modulated by the lit vertex colour.
  const uint32_t code = 0, flags = GR_STAGE_EXTRA_MODULATE | GR_STAGE_EXTRA_COLOR_DIFFUSE;
  HGrMaterial mat = Keep(GrMaterialCreate(1, &t, &code, &flags, nullptr, nullptr, 0, 0));
  HandleRec* box = Keep(GrBuildBox({-1, -1, -1}, {1, 1, 1}));
  HGrModel m = Keep(GrModelCreate(1, &box, &mat, nullptr, nullptr));
  // Two directional lights and a red point light near the front corner; a
  // dim ambient, so faces turned away stay dark.
  uint32_t white = 0xFFFFFFFF, red = 0xFFFF4040, blue = 0xFF4040FF, dim = 0xFF202020;
  HGrLight sun = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, &dim, 1));
  GrLightSetDiffuse(sun, &white, 1);
  GrLightSetDirection(sun, {1, 2, -3}, 0);
  HGrLight sky = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, &dim, 0));
  GrLightSetDiffuse(sky, &blue, 0.5f);
  GrLightSetDirection(sky, {-1, 0, -1}, 0);
  HGrLight lamp = Keep(GrLightCreate(GR_LIGHT_POINT, &dim, 0));
  GrLightSetDiffuse(lamp, &red, 1);
  GrLightSetPosition(lamp, {-2, -2, 2}, 0);
  GrLightSetRange(lamp, 6, 1);
  GrModelsUseDefaultLightZone(1, &m);
  const uint32_t fog = 0xFF808080;
  GrDeviceSetFog(device, &fog, 5, 12);
  Frames({m});
  GrChain::ExpectGolden(device, "tests/Engine/Direct3D9/data/LitModel.png");
}

}  // namespace

// The shared lights of the character previews: built by the first reference
// with the table's colours, intensities and directions (halved under the
// newer model shaders), closed by the last.
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Model/MdlApi.h"
#include "Ui/UiCharModelApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <array>

namespace {

// Checks the character preview lights by taking and dropping references and reading the renderer's
// light objects behind the returned handles. The reference count and the shader mode are global
// state that outlives a test, so the fixture restores both afterwards. Each test therefore starts
// with no reference held, and its first acquire returns 1.
class UiCharModelTest : public UiKit {
 protected:
  void TearDown() override {
    while (UiCharModelLights().zone) UiCharModelRelease();
    MdlTexSetShaderMode(0);
    UiKit::TearDown();
  }
  static CIGrLight* CmLight(HGrLight h) { return static_cast<CIGrLight*>(HandleGetObject(h, HandleKey("grlt"))); }
  static std::array<float, 3> CmTriple(const float* v) { return {v[0], v[1], v[2]}; }
};

TEST_F(UiCharModelTest, FirstReferenceBuildsTheTwoLightsScaledByTheShaderMode) {
  struct Expected {
    std::array<float, 3> diffuse, ambient;  // blue, green, red, before the scale
    Vec3 direction;
  };
  // Colours (r, g, b): (134, 164, 209) x 0.347 and (112, 98, 98); (255, 205, 125) x 0.323232 and black.
  const Expected rows[2] = {
      {{209 * 0.347f / 255, 164 * 0.347f / 255, 134 * 0.347f / 255}, {98 / 255.f, 98 / 255.f, 112 / 255.f},
       {0.219465f, -0.845841f, 0.484308f}},
      {{125 * 0.323232f / 255, 205 * 0.323232f / 255, 255 * 0.323232f / 255}, {0, 0, 0}, {0, -1, 0}},
  };
  for (const uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    // The mode must be set before the acquire, since the colours are scaled when the lights are
    // built.
    MdlTexSetShaderMode(mode);
    const float s = mode ? 0.5f : 1.0f;
    EXPECT_EQ(UiCharModelAcquire(), 1u);
    const UiCharModelLightSet set = UiCharModelLights();
    ASSERT_NE(set.zone, nullptr);
    EXPECT_EQ(static_cast<CIGrLightZone*>(HandleGetObject(set.zone, HandleKey("grlz")))->flags, GR_LIGHT_ZONE_EXCLUSIVE);
    for (uint32_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const CIGrLight* light = CmLight(set.lights[i]);
      ASSERT_NE(light, nullptr);
      EXPECT_EQ(light->type, GR_LIGHT_DIRECTIONAL);
      EXPECT_EQ(light->zone, HandleGetObject(set.zone, HandleKey("grlz")));
      for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(light->diffuse[c], rows[i].diffuse[c] * s, 1e-5f);
        EXPECT_NEAR(light->ambient[c], rows[i].ambient[c] * s, 1e-5f);
      }
      // Normalised by the renderer's fast root, good to a few thousandths.
      EXPECT_NEAR(light->position.x, rows[i].direction.x, 5e-3f);
      EXPECT_NEAR(light->position.y, rows[i].direction.y, 5e-3f);
      EXPECT_NEAR(light->position.z, rows[i].direction.z, 5e-3f);
    }
    // Drops the only reference, so the next mode builds new lights instead of sharing these.
    UiCharModelRelease();
  }
}

TEST_F(UiCharModelTest, LaterReferencesShareTheLightsAndTheLastReleaseClosesThem) {
  EXPECT_EQ(UiCharModelAcquire(), 1u);
  const UiCharModelLightSet first = UiCharModelLights();
  EXPECT_EQ(UiCharModelAcquire(), 2u);
  EXPECT_EQ(UiCharModelLights().zone, first.zone);
  EXPECT_EQ(UiCharModelLights().lights[1], first.lights[1]);
  UiCharModelRelease();
  EXPECT_EQ(UiCharModelLights().zone, first.zone);
  UiCharModelRelease();
  EXPECT_EQ(UiCharModelLights().zone, nullptr);
  EXPECT_EQ(UiCharModelLights().lights[0], nullptr);
  EXPECT_XQ_ASSERT(UiCharModelRelease(), "no reference held");
}

TEST_F(UiCharModelTest, ApplyingLightsNeedsAReferenceAndModels) {
  HGrModel none = nullptr;
  // The count is nonzero here, so only the missing reference can trip the assert.
  EXPECT_XQ_ASSERT(UiCharModelApplyLights(1, &none), "no reference held");
  UiCharModelAcquire();
  EXPECT_XQ_ASSERT(UiCharModelApplyLights(0, &none), "no models");
  // A null array fails like the zero count above. The reference stays held for TearDown to
  // release.
  EXPECT_XQ_ASSERT(UiCharModelSetLightZone(1, nullptr), "no models");
}

}  // namespace

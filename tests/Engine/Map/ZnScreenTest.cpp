// Groundcover clusters through the whole drawing chain: white cards seen
// from the side over a flat terrain, in the material description form (lit
// by the map's two colours, the chunk's light texture shading its west half)
// and in the plain form. The chain's back end draws no program-form materials.
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/ZnDrawApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "support/fixtures/ZnSceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr float kZnsBounds[4] = {0, 0, 6144, 6144};

class ZnScreenTest : public ZnSceneFixture {
 protected:
  bool OnScreen() const override { return true; }

  // Cards over a zone across the middle of chunk (0, 1), whose light
  // texture shades its west half; the camera low over the zone's south
  // edge looking north.
  PngImage Draw(uint32_t features, bool sway = false) {
    SetFeatures(features);
    MakeCurrentTerrain(kZnsBounds);
    PutChunkLight(0, 1, true);
    ContentZones z;
    ContentZnDef def;
    def.entries.push_back(ZnTestEntry(5, 4, 1, {u"card"}));
    z.defs.push_back(def);
    z.level0 = {{0, 6}};
    z.zones.push_back(ZnTestZone(1, 5, 0, 768, 1536, 2304, 2304));
    if (!Build(kZnsBounds, z)) return {};
    // The swaying form: its vertex program places the cards (their sway
    // weights, set 1, are zeros) and makes the light's coordinates.
    if (sway) set->map.geometry[1].flags |= MODEL_CLUSTER_GEOMETRY_FLAG;
    SetAllVisible(true);
    const Vec3 eye{1536, 1500, -104}, target{1536, 1600, -104};
    ZnUpdate(set, eye, target);
    const float p[4] = {0.5f, 0.5f, 0.5f, 1}, q[4] = {0.25f, 0.25f, 0.25f, 1};
    GrDeviceSetVector(device_, GrMatConstGetId("lightDiffusePlusAmbient"), p);
    GrDeviceSetVector(device_, GrMatConstGetId("lightAmbient"), q);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, eye, target, {0, 0, -1});
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.2f, 20000, 1.0f);
    for (int i = 0; i < 2; ++i) {
      Array<HandleRec*> list(64);
      ZnDraw(set, 0, 0.016f, 1, uint32_t(i + 1), &list);
      const uint32_t clear = 0xFF000000;
      GrDeviceBeginScene(device_);
      GrDeviceClear(device_, 7, &clear);
      for (HandleRec* m : list) GrModelSetCamera(m);
      GrDeviceRenderModels(device_, list.Count(), list.Data(), 0);
      GrDeviceEndScene(device_);
      GrDevicePresent(device_);
      AdvanceMs(16);
    }
    return GrChain::Screen(device_);
  }
  static void ExpectLitEastShadedWest(const PngImage& image) {
    ASSERT_GT(image.width, 0u);
    // White x (P + Q) = 0.75 in the light, white x Q = 0.25 in the shade.
    std::vector<uint32_t> at;
    const uint32_t drawn = Count(image, {191, 64}, &at);
    EXPECT_GT(drawn, image.width * image.height / 100);
    EXPECT_GT(at[0], drawn / 10);
    EXPECT_GT(at[1], drawn / 10);
    EXPECT_GT(at[0] + at[1], drawn * 9 / 10);
    // The camera stands over the texture's middle looking north: the shaded
    // west half lies left of the screen's middle, the lit east half right.
    uint32_t misplaced = 0;
    for (uint32_t y = 0; y < image.height; ++y)
      for (uint32_t x = 0; x < image.width; ++x) {
        const uint8_t c = image.rgb[3 * (size_t(y) * image.width + x)];
        const bool left = x + image.width / 20 < image.width / 2, right = x > image.width / 2 + image.width / 20;
        misplaced += (left && std::abs(int(c) - 191) <= 3) || (right && std::abs(int(c) - 64) <= 3);
      }
    EXPECT_LT(misplaced, drawn / 100);
  }
  // Pixels that are not the black background, and how many of them are
  // grey within 3 of each level.
  static uint32_t Count(const PngImage& image, const std::vector<uint32_t>& levels, std::vector<uint32_t>* at) {
    uint32_t drawn = 0;
    at->assign(levels.size(), 0);
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
      const uint8_t* c = &image.rgb[i];
      if (c[0] == 0 && c[1] == 0 && c[2] == 0) continue;
      ++drawn;
      for (size_t k = 0; k < levels.size(); ++k)
        if (std::abs(int(c[0]) - int(levels[k])) <= 3 && c[0] == c[1] && c[1] == c[2]) ++(*at)[k];
    }
    return drawn;
  }
};

TEST_F(ZnScreenTest, DescriptionFormLightsTheCardsByTheMapColours) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  for (bool sway : {false, true}) {
    SCOPED_TRACE(sway ? "swaying" : "still");
    ExpectLitEastShadedWest(Draw(0x8000 | 0x800000, sway));
  }
}

TEST_F(ZnScreenTest, PlainFormDrawsTheAtlas) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const PngImage image = Draw(0);
  ASSERT_GT(image.width, 0u);
  std::vector<uint32_t> at;
  const uint32_t drawn = Count(image, {255}, &at);
  EXPECT_GT(drawn, image.width * image.height / 100);
  EXPECT_GT(at[0], drawn * 9 / 10);
}

}  // namespace

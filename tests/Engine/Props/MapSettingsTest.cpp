// The map's settings, shared by every context, and its developer toggles:
// the high-detail switch's seven calls, the terrain preferences behind
// settings 1 and 2, the path overlay's expansion and texture.
#include "Engine/Map/MapApi.h"

#include "Engine/Environment/EnvApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/fakes/MapSettingsScope.h"
#include "support/fixtures/MapContextTest.h"
#include "support/fixtures/PathBuildSets.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

class MapSettingsTest : public MapContextTest {
 protected:
  void SetUp() override { XqInstallThrowingAssertHook(); }
  MapSettingsScope settings_;
};

struct MstDetail {
  float range;
  uint32_t zones, radius;
  float lodRecip;
  uint32_t fullDetail, fadeOff;
  bool operator==(const MstDetail&) const = default;
};
MstDetail MstNow() {
  return {EnvGetRangeFactor(), ZnGetDistanceScale(), TrnRadiusMultiplier(), TrnLodScaleRecip(),
          ModelFullDetailCount(), ModelFadeOffCount()};
}

// Any non-zero value is on; only a change makes the calls.
TEST_F(MapSettingsTest, HighDetailSwitchesItsSevenSettingsOncePerChange) {
  const MstDetail off = MstNow();
  MapSetSetting(3, 1);
  const MstDetail on = MstNow();
  EXPECT_EQ(on.range, 1.55f);
  EXPECT_EQ(on.zones, 2u);
  EXPECT_EQ(on.radius, 2u);
  EXPECT_NEAR(on.lodRecip, 0.1f, 1e-6);
  EXPECT_EQ(on.fullDetail, off.fullDetail + 1);
  EXPECT_EQ(on.fadeOff, off.fadeOff + 1);
  MapSetSetting(3, 5);
  EXPECT_EQ(MstNow(), on);
  MapSetSetting(4, 0);  // no such setting: ignored
  EXPECT_EQ(MstNow(), on);
  MapSetSetting(3, 0);
  const MstDetail back = MstNow();
  EXPECT_EQ(back.range, 1.0f);
  EXPECT_EQ(back.zones, 1u);
  EXPECT_EQ(back.radius, 1u);
  EXPECT_EQ(back.lodRecip, 1.0f);
  EXPECT_EQ(back.fullDetail, off.fullDetail);
  EXPECT_EQ(back.fadeOff, off.fadeOff);
}

TEST_F(MapSettingsTest, SettingsOneAndTwoReachTheTerrainPreferences) {
  MapSetSetting(0, 1);
  EXPECT_EQ(MapGetSetting(0), 1);
  MapSetSetting(1, 3);
  EXPECT_EQ(MapGetSetting(1), 3);
  EXPECT_EQ(TrnPrefsGet(1), 3);
  MapSetSetting(2, 4);
  EXPECT_EQ(MapGetSetting(2), 4);
  // Refused by the terrain: the kept value is answered.
  MapSetSetting(2, 5);
  EXPECT_EQ(MapGetSetting(2), 4);
  MapSetSetting(2, 1);
  EXPECT_EQ(MapGetSetting(2), 1);
  EXPECT_XQ_ASSERT(MapGetSetting(3), "MapGetSetting");
  MapApplyTerrainPrefs();  // nothing without a map
}

// ---- The path overlay's image ------------------------------------------------------------

// The area average of the source over each target texel, on the common grid
// of sw x tw by sh x th cells, with the same integer rounding.
std::vector<uint16_t> MstBruteForce(const std::vector<uint8_t>& source, uint32_t sw, uint32_t sh, uint32_t tw,
                                    uint32_t th) {
  std::vector<uint16_t> out(size_t(tw) * th);
  for (uint32_t ky = 0; ky < th; ++ky)
    for (uint32_t kx = 0; kx < tw; ++kx) {
      uint64_t blocked = 0, all = 0;
      // Fine cells of the target texel: (kx sw .. (kx + 1) sw) x (ky sh .. (ky + 1) sh).
      for (uint32_t fy = ky * sh; fy < (ky + 1) * sh; ++fy)
        for (uint32_t fx = kx * sw; fx < (kx + 1) * sw; ++fx) {
          ++all;
          blocked += source[size_t(fy / th) * sw + fx / tw] ? 1 : 0;
        }
      const uint64_t b = (blocked * 256 + all / 2) / all;
      out[size_t(ky) * tw + kx] = uint16_t(((b * 15 + 128) >> 8) << 11);
    }
  return out;
}

TEST(MapPathImage, ExpandsByAreaIntoRed) {
  // Equal sizes: blocked is red 15, walkable black.
  const std::vector<uint8_t> square = {0, 1, 1, 0};
  std::vector<uint16_t> out(4, 0xFFFF);
  MapPathImageExpand(square.data(), 2, 2, out.data(), 2, 2);
  EXPECT_EQ(out, (std::vector<uint16_t>{0, 0x7800, 0x7800, 0}));

  struct Case {
    uint32_t sw, sh, tw, th;
  } cases[] = {{3, 3, 4, 4}, {3, 5, 8, 8}, {1, 1, 4, 2}, {5, 2, 8, 2}, {7, 3, 16, 4}};
  std::mt19937 random(11);
  for (const Case& c : cases) {
    std::vector<uint8_t> source(size_t(c.sw) * c.sh);
    for (auto& b : source) b = random() % 2;
    std::vector<uint16_t> target(size_t(c.tw) * c.th, 0xFFFF);
    MapPathImageExpand(source.data(), c.sw, c.sh, target.data(), c.tw, c.th);
    EXPECT_EQ(target, MstBruteForce(source, c.sw, c.sh, c.tw, c.th)) << c.sw << "x" << c.sh;
  }
  // A fully blocked source stays red 15 everywhere; one cell is shared out.
  const std::vector<uint8_t> blocked(9, 1);
  std::vector<uint16_t> target(16);
  MapPathImageExpand(blocked.data(), 3, 3, target.data(), 4, 4);
  for (uint16_t t : target) EXPECT_EQ(t, 0x7800);

  XqInstallThrowingAssertHook();
  EXPECT_XQ_ASSERT(MapPathImageExpand(blocked.data(), 3, 3, target.data(), 2, 4), "MapPathImageExpand");
  EXPECT_XQ_ASSERT(MapPathImageExpand(blocked.data(), 3, 3, target.data(), 4, 3), "MapPathImageExpand");
}

class MapOverlayTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    XqInstallThrowingAssertHook();
    device = MakeDevice();
  }
  void TearDown() override {
    MapSetCurrent(nullptr);
    GrFixture::TearDown();
  }
  HGrDevice device = nullptr;
  MsProgress progress;
};

TEST_F(MapOverlayTest, TheToggleShowsAndHidesTheWalkableGround) {
  MapToggleTerrainDebug();  // without a map: nothing
  MapTogglePathOverlay();
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 3072, &progress);
  ASSERT_TRUE(map && map->terrain);
  PathSetPtr set = PathBuiltImport({PathBuildOne(PathBuildRoom(-1000, -1000, 1000, 1000)).bytes});
  ASSERT_TRUE(set);
  PathDestroy(map->path);
  map->path = set.release();
  MapSetCurrent(map);

  MapTogglePathOverlay();
  EXPECT_EQ(map->pathOverlay, 1u);
  EXPECT_EQ(map->terrain->tex.mode, 1u);
  ASSERT_TRUE(map->terrain->tex.overlay);
  MapTogglePathOverlay();
  EXPECT_EQ(map->pathOverlay, 0u);
  EXPECT_EQ(map->terrain->tex.mode, 0u);

  MapToggleTerrainDebug();
  EXPECT_EQ(map->terrain->debug, 1u);
  MapToggleTerrainDebug();
  EXPECT_EQ(map->terrain->debug, 0u);
  LogLines log;
  MapToggleOcclusionPlanes();
  EXPECT_TRUE(log.Has("Occlusion plane rendering is only enabled for Dev. build versions."));
}

}  // namespace

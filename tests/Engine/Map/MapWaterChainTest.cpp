// The water on the whole drawing chain: what the reflection pass renders
// lands in the water's target, read back through a quad that shows the
// target on screen; and pictures of the disc in each mode the chain's device
// takes, from a fixed camera over fixed pattern, bump, base and reflected
// scene.
#include "Engine/Map/MapWaterApi.h"

#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "support/graphics/GrFixture.h"
#include "support/graphics/TestTga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

constexpr uint32_t kWaterChainSize = 64;

class MapWaterChainTest : public GrFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice(false);
    GrDeviceSetOption(device, 2, 10, kWaterChainSize);
    GrDeviceSetOption(device, 2, 11, kWaterChainSize);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 100, 1.0f);
  }
  void TearDown() override {
    if (screen) HandleClose(screen);
    if (show) HandleClose(show);
    if (water) MapWaterDestroy(water);
    GrFixture::TearDown();
  }
  // Up is -z. The water at level 0 with a target of the chain's size, the eye
  // 10 above it looking down, and a quad that shows the target filling the
  // view at the surface.
  void MakeWater() {
    GrTransLookAt(GR_STACK_VIEW, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    water = MapWaterImport(0, nullptr, nullptr);
    ASSERT_TRUE(water);
    water->level = 0;
    water->target = GrTextureCreateTarget({kWaterChainSize, kWaterChainSize}, 0);
    const uint32_t code = 0;
    show = GrMaterialCreate(1, &water->target, &code, nullptr, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
    screen = GrBuildQuadModel(-6, -6, 6, 6, 1, 0, show);
    GrTransLoadTop(GR_STACK_OBJECT, GrTestTranslation(0, 0, 0));
    GrModelSetTransform(screen, 0);
  }
  // A scene of one model on the back buffer, cleared first.
  void DrawScene(HGrModel model) {
    const uint32_t clear = 0xFF203040;
    GrDeviceBeginScene(device);
    GrDeviceClear(device, 7, &clear);
    GrModelSetCamera(model);
    GrDeviceRenderModels(device, 1, &model, 0);
    GrDeviceEndScene(device);
  }
  // A frame of the quad showing the target, as it lands on the screen.
  PngImage Shown() {
    DrawScene(screen);
    GrDevicePresent(device);
    return GrChain::Screen(device);
  }
  static uint32_t At(const PngImage& p, uint32_t x, uint32_t y) {
    const uint8_t* q = &p.rgb[(size_t(y) * p.width + x) * 3];
    return uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
  }
  HGrDevice device = nullptr;
  MapWater* water = nullptr;
  HGrMaterial show = nullptr;
  HGrModel screen = nullptr;
};

TEST_F(MapWaterChainTest, ReflectionPassDrawsWhatLiesAboveTheSurfaceIntoTheTarget) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // A green quad 5 above the surface, which the pass keeps (the eye stands
  // on the kept side of the plane), and a red one 5 below it, side by side:
  // the target shows green on one half and the clear's black on the other.
  MakeWater();
  HGrMaterial green = GrBuildSolidMaterial(0xFF30C050, GR_MATERIAL_DISABLE_CULLING, 0);
  HGrMaterial red = GrBuildSolidMaterial(0xFFC03050, GR_MATERIAL_DISABLE_CULLING, 0);
  const HGrModel scene[2] = {GrBuildQuadModel(-20, -20, 0, 20, 1, -5, green),
                             GrBuildQuadModel(0, -20, 20, 20, 1, 5, red)};
  for (HGrModel m : scene) GrModelSetTransform(m, 0);
  PngImage picture;
  for (int i = 0; i < 2; ++i) {
    for (HGrModel m : scene) GrModelSetCamera(m);
    MapWaterDrawReflection(water, 2, scene);
    picture = Shown();
    AdvanceMs(16);
  }
  ASSERT_EQ(picture.width, kWaterChainSize);
  EXPECT_EQ(At(picture, kWaterChainSize / 4, kWaterChainSize / 2), 0x31BF4Fu);
  EXPECT_EQ(At(picture, kWaterChainSize * 3 / 4, kWaterChainSize / 2), 0u);
  for (HGrModel m : scene) HandleClose(m);
  HandleClose(green);
  HandleClose(red);
}

// The pass narrowed to a viewport, with the projection narrowed to match,
// draws inside it what the whole pass draws there, and leaves the rest as
// its clear left it. Four quadrants of colours above the surface meet inside
// the viewport, so a part drawn shifted or turned over shows.
TEST_F(MapWaterChainTest, ANarrowedReflectionPassDrawsItsPartAsTheWholePassDoes) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  MakeWater();
  const uint32_t colours[4] = {0xFF30C050, 0xFF3050C0, 0xFFC03050, 0xFFC0C030};
  HGrMaterial materials[4];
  HGrModel scene[4];
  for (int i = 0; i < 4; ++i) {
    materials[i] = GrBuildSolidMaterial(colours[i], GR_MATERIAL_DISABLE_CULLING, 0);
    const float x0 = i % 2 ? 0 : -20, y0 = i / 2 ? 0 : -20;
    scene[i] = GrBuildQuadModel(x0, y0, x0 + 20, y0 + 20, 1, -5, materials[i]);
    GrModelSetTransform(scene[i], 0);
    GrModelSetCamera(scene[i]);
  }
  MapWaterDrawReflection(water, 4, scene);
  const PngImage whole = Shown();
  // The target cleared whole, then the narrowed pass.
  MapWaterDrawReflection(water, 0, nullptr);
  const float viewport[4] = {0.25f, 0.375f, 0.625f, 0.75f};
  GrTransPush(GR_STACK_PROJECTION);
  ASSERT_TRUE(GrTransNarrowProjection({viewport[0] * 2 - 1, viewport[1] * 2 - 1, viewport[2] * 2 - 1, viewport[3] * 2 - 1}));
  for (HGrModel m : scene) GrModelSetCamera(m);
  GrTransPop(GR_STACK_PROJECTION, 1);
  MapWaterDrawReflection(water, 4, scene, viewport);
  const PngImage part = Shown();
  ASSERT_EQ(part.width, whole.width);
  ASSERT_EQ(part.rgb.size(), whole.rgb.size());
  const uint32_t n = part.width;
  std::set<uint32_t> inside;
  uint32_t black = 0, wrong = 0;
  for (uint32_t y = 1; y + 1 < n; ++y)
    for (uint32_t x = 1; x + 1 < n; ++x) {
      const uint32_t c = At(part, x, y);
      if (c == 0) {
        ++black;
        continue;
      }
      if (c == At(whole, x, y)) {
        inside.insert(c);
        continue;
      }
      // The texel filter blends the part's edge with the clear's black.
      const bool edge = At(part, x - 1, y) == 0 || At(part, x + 1, y) == 0 || At(part, x, y - 1) == 0 ||
                        At(part, x, y + 1) == 0;
      if (!edge) ++wrong;
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(black, n * n / 2);   // most of the target is outside the part
  // All four colours of the whole pass meet inside the part.
  std::set<uint32_t> quadrants;
  for (uint32_t y : {n / 4, 3 * n / 4})
    for (uint32_t x : {n / 4, 3 * n / 4}) quadrants.insert(At(whole, x, y));
  ASSERT_EQ(quadrants.size(), 4u);
  for (uint32_t c : quadrants) EXPECT_TRUE(inside.count(c)) << std::hex << c;
  for (int i = 0; i < 4; ++i) {
    HandleClose(scene[i]);
    HandleClose(materials[i]);
  }
}

TEST_F(MapWaterChainTest, ReflectionPassLandsWhatTheLastSceneCoversNearer) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // The target shares the frame's depth buffer. A scene that filled it at
  // depth 2 (nearer than anything the reflection draws) must not keep the
  // reflection's green quad, 15 from the mirrored eye, out of the target.
  MakeWater();
  HGrMaterial green = GrBuildSolidMaterial(0xFF30C050, GR_MATERIAL_DISABLE_CULLING, 0);
  HGrMaterial grey = GrBuildSolidMaterial(0xFF808080, GR_MATERIAL_DISABLE_CULLING, 0);
  HGrModel reflected = GrBuildQuadModel(-20, -20, 20, 20, 1, -5, green);
  HGrModel cover = GrBuildQuadModel(-20, -20, 20, 20, 1, -8, grey);  // 2 from the eye
  for (HGrModel m : {reflected, cover}) GrModelSetTransform(m, 0);
  DrawScene(cover);
  GrModelSetCamera(reflected);
  MapWaterDrawReflection(water, 1, &reflected);
  const PngImage picture = Shown();
  ASSERT_EQ(picture.width, kWaterChainSize);
  EXPECT_EQ(At(picture, kWaterChainSize / 2, kWaterChainSize / 2), 0x31BF4Fu);
  for (HandleRec* h : {cover, reflected}) HandleClose(h);
  for (HandleRec* h : {grey, green}) HandleClose(h);
}

// ---- Pictures of the modes ------------------------------------------------------------------

// The files the water loads: a checker base, striped pattern frames and a bump map.
struct WaterPictureFiles {
  std::u16string base, frame, bump, names;
};

WaterPictureFiles WaterPictureMakeFiles() {
  WaterPictureFiles f;
  f.base = TestTgaFile("water-picture-base", 8, 8,
                       [](uint32_t x, uint32_t y) { return (x / 2 + y / 2) % 2 ? 0xFF103060u : 0xFF205030u; });
  f.frame = TestTgaFile("water-picture-frame", 8, 8,
                        [](uint32_t x, uint32_t) { return x % 4 < 2 ? 0xFFA0A0A0u : 0xFF606060u; });
  // Blocks that move the reflection's look-up by nothing or by the most.
  f.bump = TestTgaFile("water-picture-bump", 8, 8,
                       [](uint32_t x, uint32_t y) { return (x / 2 + y / 2) % 2 ? 0xFFFFFF80u : 0xFF000080u; });
  for (uint32_t i = 0; i < MAP_WATER_FRAMES; ++i) f.names += f.frame + u'\0';
  return f;
}

// Mode 1 by default, 2 with parameter 3, 3 with parameter 7 and 4 with 7 and
// 8; mode 0 when every other is marked unavailable. No waves and no time:
// the level is 0 and nothing scrolls.
MapWaterRecord WaterPictureRecord(float p3, float p7, float p8) {
  MapWaterRecord r{};
  r.range = 400;
  r.params[1] = 40, r.params[2] = p3, r.params[4] = 100, r.params[6] = p7, r.params[7] = p8, r.params[8] = 0.5f;
  r.windX = 1;
  const uint8_t a[4] = {160, 90, 30, 96}, b[4] = {40, 60, 80, 64};
  std::memcpy(r.colorA, a, 4);
  std::memcpy(r.colorB, b, 4);
  return r;
}

TEST_F(MapWaterChainTest, PicturesOfTheModes) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // Up is -z: the eye 25 above the water looks ahead and down; 5 above the
  // water a green quad lies near and a red one far for the reflection pass,
  // which looks from the eye mirrored below the water. The sun stands ahead,
  // so that its glint lies on the water.
  GrTransLookAt(GR_STACK_VIEW, {0, -40, -25}, {0, 30, 0}, {0, 0, -1});
  const WaterPictureFiles files = WaterPictureMakeFiles();
  HGrMaterial green = GrBuildSolidMaterial(0xFF30C050, GR_MATERIAL_DISABLE_CULLING, 0);
  HGrMaterial red = GrBuildSolidMaterial(0xFFC03050, GR_MATERIAL_DISABLE_CULLING, 0);
  const HGrModel scene[2] = {GrBuildQuadModel(-200, -200, 200, 20, 1, -5, green),
                             GrBuildQuadModel(-200, 20, 200, 200, 1, -5, red)};
  GrTransLoadTop(GR_STACK_OBJECT, GrTestTranslation(0, 0, 0));
  for (HGrModel m : scene) GrModelSetTransform(m, 0);
  struct Case {
    uint32_t mode;
    float p3, p7, p8;
    const char* golden;
  };
  // The chain's device runs no programs: modes 3 and 4 draw their stages.
  for (const Case& c : {Case{0, 0, 0, 0, "MapWaterMode0"}, Case{1, 0, 0, 0, "MapWaterMode1"},
                        Case{2, 1, 0, 0, "MapWaterMode2"}, Case{3, 0, 0.5f, 0, "MapWaterMode3"},
                        Case{4, 0, 0.5f, 1, "MapWaterMode4"}}) {
    SCOPED_TRACE(c.golden);
    MapWater* water = MapWaterImport(0, nullptr, reinterpret_cast<const wchar*>(files.names.c_str()));
    ASSERT_TRUE(water);
    MapWaterSetFileA(water, files.base.c_str());
    MapWaterSetFileB(water, files.bump.c_str());
    if (c.mode == 0)
      for (uint32_t m = 1; m <= 4; ++m) water->available[m] = false;
    const MapWaterRecord record = WaterPictureRecord(c.p3, c.p7, c.p8);
    const uint8_t sun[3] = {255, 240, 200};
    for (int i = 0; i < 2; ++i) {
      bool reflect = false;
      MapWaterUpdateDraw(water, {0, 0, 0}, 0, {0, -0.832f, 0.5547f}, sun, record, &reflect);
      ASSERT_EQ(water->mode, c.mode);
      ASSERT_EQ(reflect, c.mode != 0);
      if (reflect) {
        GrTransPush(GR_STACK_VIEW);
        GrTransIdentity(GR_STACK_VIEW);
        GrTransLookAt(GR_STACK_VIEW, {0, -40, 25}, {0, 30, 0}, {0, 0, -1});
        for (HGrModel m : scene) GrModelSetCamera(m);
        MapWaterDrawReflection(water, 2, scene);
        GrTransPop(GR_STACK_VIEW, 1);
      }
      const uint32_t clear = 0xFF203040;
      GrDeviceBeginScene(device);
      GrDeviceClear(device, 7, &clear);
      Array<HandleRec*> list;
      MapWaterDraw(water, &list);
      ASSERT_EQ(list.Count(), 1u);
      GrModelSetCamera(water->disc);
      GrDeviceRenderModels(device, 1, &water->disc, 0);
      GrDeviceEndScene(device);
      GrDevicePresent(device);
      AdvanceMs(16);
    }
    // The reflecting modes mirror the near green quad low on the water and
    // the far red one higher up, as a mirror does.
    const PngImage picture = GrChain::Screen(device);
    ASSERT_EQ(picture.width, kWaterChainSize);
    auto at = [&](uint32_t row, int channel) { return picture.rgb[(row * kWaterChainSize + 12) * 3 + channel]; };
    if (c.mode != 0) {
      EXPECT_GT(at(58, 1), at(58, 0));
      EXPECT_GT(at(30, 0), at(30, 1));
    }
    GrChain::ExpectGolden(device, std::string("tests/Engine/Map/data/") + c.golden + ".png");
    MapWaterDestroy(water);
  }
  for (HGrModel m : scene) HandleClose(m);
  HandleClose(green);
  HandleClose(red);
}

}  // namespace

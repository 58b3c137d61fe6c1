// Whole-chain pictures of the renderer's own scenes: models drawn with the
// generated vertex shaders, lights and fog, through the back end and the GL
// executor, read back from the game window.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Base/rtl/MemApi.h"
#include "support/chain/GrChain.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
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
      GrDeviceClear(device, 7, &clear);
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

  // A material of one solid texture. The texture's handle is closed at once:
  // the material keeps what it samples, so the pictures show that too.
  HGrMaterial Solid(uint32_t argb, uint32_t creatorFlags) {
    HGrTexture t = GrBuildSolidTexture(argb);
    const uint32_t code = argb >> 24 == 255 ? 0 : 7;
    HGrMaterial m = Keep(GrMaterialCreate(1, &t, &code, nullptr, nullptr, nullptr, creatorFlags, 0));
    HandleClose(t);
    return m;
  }
  HGrModel Quad(float x0, float y0, float x1, float y1, float z, HGrMaterial material) {
    return Keep(GrBuildQuadModel(x0, y0, x1, y1, 1, z, material));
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

TEST_F(Dx9ChainSceneTest, SheetRectangleTargetClearsOnlyItsViewport) {
  // A sheet cleared blue whole, then one rectangle of it (off the middle row,
  // so a turned-over row order shows) bound as the target with the viewport on
  // that rectangle and cleared red: read back, red fills exactly the
  // rectangle and blue stays around it.
  constexpr uint32_t kSheet = 64;
  HGrTextureSheet sheet = Keep(GrTextureSheetCreate({kSheet, kSheet}));
  uint32_t first[4], rect[4];
  Keep(GrTextureSheetCreateTexture(sheet, {32, 32}, first));
  HGrTexture part = Keep(GrTextureSheetCreateTexture(sheet, {16, 32}, rect));
  HGrTexture whole = Keep(GrTextureSheetGetTexture(sheet));
  ASSERT_NE(rect[1] + rect[3], kSheet) << "turned over, the rectangle would land on itself";
  const uint32_t blue = 0xFF0000FF, red = 0xFFFF0000;
  GrDeviceSetRenderTarget(device, whole, 1);
  GrDeviceSetViewport(device, 0, 0, 1, 1);
  GrDeviceClear(device, 1, &blue);
  GrDeviceEndScene(device);
  GrDeviceSetRenderTarget(device, part, 1);
  // Viewport fractions count upward from the bottom; the sheet's rows downward from the top.
  GrDeviceSetViewport(device, float(rect[0]) / kSheet, 1 - float(rect[3]) / kSheet, float(rect[2]) / kSheet,
                      1 - float(rect[1]) / kSheet);
  GrDeviceClear(device, 1 | 2, &red);
  GrDeviceEndScene(device);
  std::vector<uint32_t> pixels(kSheet * kSheet, 0);
  const uint32_t size[2] = {kSheet, kSheet};
  EXPECT_EQ(GrDeviceCapture(device, PIXEL_ARGB8888, size, pixels.data()), 1);
  GrDeviceSetRenderTarget(device, nullptr, 1);
  GrDeviceSetViewport(device, 0, 0, 1, 1);
  uint32_t wrong = 0, firstWrong = 0;
  for (uint32_t y = 0; y < kSheet; ++y) {
    for (uint32_t x = 0; x < kSheet; ++x) {
      const bool inside = x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3];
      if (pixels[y * kSheet + x] != (inside ? red : blue) && wrong++ == 0) firstWrong = y * kSheet + x;
    }
  }
  EXPECT_EQ(wrong, 0u) << "rectangle (" << rect[0] << ", " << rect[1] << ")-(" << rect[2] << ", " << rect[3]
                       << "); first wrong pixel (" << firstWrong % kSheet << ", " << firstWrong / kSheet << ") is 0x"
                       << std::hex << pixels[firstWrong];
}

// Flat scenes seen from above: x right, y up, nearer with z.
class Dx9ChainFlatTest : public Dx9ChainSceneTest {
 protected:
  void SetUp() override {
    Dx9ChainSceneTest::SetUp();
    // The look-at multiplies onto the top: the view starts again from the identity.
    GrTransLoadTop(GR_STACK_VIEW, GrTestTranslation(0, 0, 0));
    GrTransLookAt(GR_STACK_VIEW, {0, 0, 6}, {0, 0, 0}, {0, 1, 0});
  }
};

// A drawn texture rewritten in place: the back end updates its copy, every
// level of it, and the next frame shows only the new colour.
TEST_F(Dx9ChainFlatTest, ATextureRewrittenInPlaceShowsItsNewPixels) {
  const ImgSize size{64, 64};
  const uint32_t levels = GrImageLevelCount(size);
  const auto image = [&](uint32_t argb) {
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, size, levels, nullptr);
    for (uint32_t k = 0; k < levels; ++k)
      std::fill_n(static_cast<uint32_t*>(mem[k]), std::max(1u, size.width >> k) * std::max(1u, size.height >> k), argb);
    return mem;
  };
  HGrTexture t = Keep(GrTextureCreate(image(0xFFFF0000u), PIXEL_ARGB8888, size, levels, GR_TEX_TAKE_OVER));
  const uint32_t code = 0;
  HGrMaterial material =
      Keep(GrMaterialCreate(1, &t, &code, nullptr, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0));
  // A large quad, and a small one that samples the small levels.
  const std::vector<HGrModel> quads = {Quad(-3, -2, 0, 1, 0, material), Quad(1, -0.2f, 1.4f, 0.2f, 0, material)};
  const auto count = [&](bool red) {
    const PngImage got = GrChain::Screen(device);
    uint32_t n = 0;
    for (size_t i = 0; i + 2 < got.rgb.size(); i += 3) {
      const uint8_t r = got.rgb[i], g = got.rgb[i + 1], b = got.rgb[i + 2];
      n += red ? (r > 200 && g < 60 && b < 60) : (g > 200 && r < 60 && b < 60);
    }
    return n;
  };
  Frames(quads);
  const uint32_t covered = count(true);
  ASSERT_GT(covered, 1000u);
  ImgLevelTable green = image(0xFF00FF00u);
  const int done = GrTextureRewrite(t, green, PIXEL_ARGB8888, size, levels);
  MemFree(green);
  ASSERT_EQ(done, 1);
  Frames(quads);
  EXPECT_EQ(count(true), 0u);
  EXPECT_EQ(count(false), covered);
}

TEST_F(Dx9ChainFlatTest, TranslucentPartsDrawBackToFront) {
  // Half-transparent red (far), green and blue (near), handed over near
  // first: only the renderer's sort puts blue over green over red.
  HGrMaterial red = Solid(0x80FF0000, GR_MATERIAL_DISABLE_CULLING);
  HGrMaterial green = Solid(0x8000FF00, GR_MATERIAL_DISABLE_CULLING);
  HGrMaterial blue = Solid(0x800000FF, GR_MATERIAL_DISABLE_CULLING);
  Frames({Quad(-1.5f, -1.5f, 1, 1, 2, blue), Quad(-1, -1, 1.5f, 1.5f, 1, green), Quad(-2, -0.5f, 2, 0.5f, 0, red)});
  GrChain::ExpectGolden(device, "tests/Engine/Direct3D9/data/TranslucentSort.png");
}

TEST_F(Dx9ChainFlatTest, SecondPassDrawsOnlyOnTheFirstPassDepths) {
  // An orange quad whose stage of its own pass adds blue (that pass draws
  // the triangles' edges), partly behind a grey quad: the second pass tests
  // depth equal, so its edges show on the orange only, never over the grey.
  HGrTexture orange = Keep(GrBuildSolidTexture(0xFFC06000)), addBlue = Keep(GrBuildSolidTexture(0xFF000090));
  const HGrTexture textures[2] = {orange, addBlue};
  const uint32_t codes[2] = {0, 3}, flags[2] = {0, GR_STAGE_OWN_PASS};
  HGrMaterial twoPass = Keep(GrMaterialCreate(2, textures, codes, flags, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0));
  HGrMaterial grey = Solid(0xFF808080, GR_MATERIAL_DISABLE_CULLING);
  Frames({Quad(-2, -1.5f, 2, 1.5f, 0, twoPass), Quad(0.5f, -2, 2.5f, 2, 1, grey)});
  GrChain::ExpectGolden(device, "tests/Engine/Direct3D9/data/TwoPass.png");
}

TEST_F(Dx9ChainFlatTest, StencilPairDrawsWhereTheFirstCounted) {
  // A far yellow disc counts in the stencil; a near blue square tested
  // against the count shows only inside the disc.
  constexpr uint32_t kStencilCount = 0x100000, kStencilWhereCounted = 0x400000;   // creator flags
  HGrMaterial count = Solid(0xFFFFFF00, GR_MATERIAL_DISABLE_CULLING | kStencilCount);
  HGrMaterial where = Solid(0xFF2040FF, GR_MATERIAL_DISABLE_CULLING | kStencilWhereCounted);
  HGrModel disc = Keep(GrBuildDiscModel({0.5f, 0, 0}, 24, 1.5f, 1, count));
  Frames({disc, Quad(-2, -1, 2, 1, 1, where)});
  GrChain::ExpectGolden(device, "tests/Engine/Direct3D9/data/StencilPair.png");
}

TEST_F(Dx9ChainFlatTest, SkinnedPartFollowsTheLastBoneOfItsPalette) {
  // One part of two squares over a palette of 64 bones, drawn by the shader:
  // the left square on bone 0 (left in place), the right one on bone 63,
  // which lifts it by 1.5. The bones between push down, so a vertex that
  // picks the wrong bone shows below the line.
  constexpr uint32_t kBones = 64;
  struct Vertex {
    float x, y, z;
    uint32_t palette;
    float u, v;
  };
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  for (uint32_t bone : {0u, kBones - 1}) {
    const float x0 = bone ? 0.25f : -1.75f;
    const uint16_t base = uint16_t(vertices.size());
    for (uint32_t k = 0; k < 4; ++k)
      vertices.push_back({x0 + float(k & 1) * 1.5f, -0.75f + float(k >> 1) * 1.5f, 0, bone, float(k & 1), float(k >> 1)});
    for (uint16_t k : {0, 2, 1, 1, 2, 3}) indices.push_back(uint16_t(base + k));
  }
  std::vector<uint32_t> counts(kBones, 1), list(kBones);
  for (uint32_t b = 0; b < kBones; ++b) list[b] = b;
  HandleRec* geoset = Keep(GrGeosetCreateEx(uint32_t(vertices.size()), GR_FVF_POSITION | GR_FVF_PALETTE | GR_FVF_TEX0,
                                            vertices.data(), uint32_t(indices.size()), indices.data(), kBones,
                                            counts.data(), kBones, list.data(), 0));
  HGrMaterial white = Solid(0xFFE0E0E0, GR_MATERIAL_DISABLE_CULLING);
  HGrModel m = Keep(GrModelCreate(1, &geoset, &white, nullptr, nullptr));
  for (uint32_t b = 1; b < kBones; ++b) {
    GrTransLoadTop(GR_STACK_OBJECT, GrTestTranslation(0, b == kBones - 1 ? 1.5f : -1.5f, 0));
    GrModelSetTransform(m, b);
  }
  Frames({m});   // bone 0 stays at the identity
  GrChain::ExpectGolden(device, "tests/Engine/Direct3D9/data/SkinnedLastBone.png");
}

TEST_F(Dx9ChainFlatTest, ClipPlaneCutsOnlyWhatLiesBehindIt) {
  // A flat quad 6 below the eye under one clip plane: a plane tilted through
  // the quad's middle keeps one half; a plane between them (its distances
  // larger than the eye's) keeps it all, as does one the eye stands in front
  // of, which cannot be a near plane; one the quad lies behind cuts it away.
  HGrMaterial green = Solid(0xFF30C050, GR_MATERIAL_DISABLE_CULLING);
  HGrModel quad = Quad(-2, -2, 2, 2, 0, green);
  const uint32_t clear = 0xFF203040, background = 0x203040, shown = 0x31BF4F;
  struct Case {
    const char* what;
    float plane[4];
    uint32_t left, right;
  } cases[] = {
      {"tilted through the middle", {1, 0, -1, 0}, shown, background},
      {"between quad and eye, not of unit length", {0, 0, -10, 50}, shown, shown},
      {"eye in front of it", {0, 0, -1, 100}, shown, shown},
      {"the quad behind it", {0, 0, -1, -1}, background, background},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 2; ++i) {
      GrDeviceBeginScene(device);
      GrDeviceClear(device, 7, &clear);
      GrDeviceSetPlanes(device, 1, c.plane);
      GrTransLoadTop(GR_STACK_OBJECT, GrTestTranslation(0, 0, 0));
      GrModelSetTransform(quad, 0);
      GrModelSetCamera(quad);
      GrDeviceRenderModels(device, 1, &quad, 0);
      GrDeviceSetPlanes(device, 0, nullptr);
      GrDeviceEndScene(device);
      GrDevicePresent(device);
      AdvanceMs(16);
    }
    const PngImage picture = GrChain::Screen(device);
    ASSERT_EQ(picture.width, kSize);
    auto at = [&](uint32_t x) {
      const uint8_t* p = &picture.rgb[(kSize / 2 * kSize + x) * 3];
      return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    // The view turns x over: world x > 0 shows on the left.
    EXPECT_EQ(at(kSize / 4), c.left);
    EXPECT_EQ(at(kSize * 3 / 4), c.right);
  }
}

}  // namespace

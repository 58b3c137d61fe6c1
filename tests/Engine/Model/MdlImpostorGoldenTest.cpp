// Impostor pictures on screen, through the back end and the GL executor: the
// eight views of a model of coloured blocks, none of them symmetric, rendered
// into one sheet that is then drawn on a screen quad; and a billboard showing
// its view upright, hazed toward the fog colour as the fog comes nearer.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlImpostorInternal.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlInternal.h"
#include "support/content/ContentEnv.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kImpGoldenSheet = 256;
constexpr uint32_t kImpGoldenRtAlpha = 0x100000;
constexpr uint32_t kImpGoldenClear = 0xFF203040;
constexpr uint32_t kImpGoldenTextureIds = 0x6B0, kImpGoldenModelId = 0x6C0;

// A block: its material, its corners low and high (up is -z).
struct ImpGoldenBlock {
  uint32_t argb;
  ContentVec3 low, high;
};

// Four blocks on the ground (z = 0) within a radius of 30 and a height of
// 120: a tall red post at +x with a yellow cap leaning toward +y, a green
// wall at +y and a low blue box at -x -y. No turn or mirror maps the model
// onto itself, so each view shows which way it looks.
const ImpGoldenBlock kImpGoldenBlocks[] = {
    {0xFFE03020, {6, -8, -100}, {22, 8, 0}},
    {0xFFF0D020, {6, 0, -120}, {22, 20, -100}},
    {0xFF30C040, {-16, 12, -50}, {12, 24, 0}},
    {0xFF3050E0, {-24, -24, -28}, {-6, -6, 0}},
};

class MdlImpostorGoldenTest : public ModelFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    ModelFixture::SetUp();
    // The screen shows the sheet texel for pixel.
    MakeSquareDevice(kImpGoldenSheet);
    GrDeviceSetOption(device_, 2, 19, GrDeviceGetOption(device_, 19) | kImpGoldenRtAlpha);
  }
  void TearDown() override {
    if (model_) HandleClose(model_);
    if (light_) HandleClose(light_);
    ImpostorShutdown();
    ImpostorManager& m = ImpostorGetManager();
    m.dirty = false;
    m.lastPeriodic = 0;
    m.lastResetCount = 0;
    ModelFixture::TearDown();
  }

  // The builder's cube made into the blocks, one geoset and stage material
  // (its own texture) each.
  ContentModel Blocks() {
    ContentModel m = ContentModelCube();
    const ContentModelGeoset cube = m.geosets[0];
    const ContentModelStageMaterial material = m.stageMaterials[0];
    m.geosets.clear();
    m.stageMaterials.clear();
    m.textureNames.clear();
    for (const ImpGoldenBlock& b : kImpGoldenBlocks) {
      const uint16_t k = uint16_t(m.geosets.size());
      ContentModelGeoset g = cube;
      g.material = k;
      for (ContentVec3& p : g.positions)
        for (int i = 0; i < 3; ++i) p[i] = b.low[i] + (p[i] + 1) / 2 * (b.high[i] - b.low[i]);
      m.geosets.push_back(g);
      ContentModelStageMaterial s = material;
      s.stages[0].texture = uint8_t(k);
      // Lit: the lit colour's alpha of 1 is the picture's alpha.
      s.stages[0].flags = 0x000A;
      m.stageMaterials.push_back(s);
      mem.Add(kImpGoldenTextureIds + k, 0, ContentSolidDds(4, b.argb));
      m.textureNames.push_back(ModelFileName(kImpGoldenTextureIds + k));
    }
    m.animFlags = 0x02;
    m.impostorDistance = 1000;
    m.points = {{0, {30, 120, 0}}};
    return m;
  }

  // Draws the whole sheet over the screen.
  void ShowSheet(HGrTexture sheet) {
    const uint32_t code = 0;
    const HGrMaterial material =
        GrMaterialCreate(1, &sheet, &code, nullptr, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
    GrTransPush(GR_STACK_PROJECTION);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1.0f);
    // Half a pixel over, so that each pixel reads its own texel.
    const float h = 0.5f / kImpGoldenSheet;
    const HGrModel quad = GrBuildQuadModel(-h, h, 1 - h, 1 + h, 1, 0.5f, material);
    GrModelSetTransform(quad, 0);
    GrModelSetCamera(quad);
    DrawFramesTwice(device_, 1, &quad, kImpGoldenClear);
    GrTransPop(GR_STACK_VIEW, 1);
    GrTransPop(GR_STACK_PROJECTION, 1);
    HandleClose(quad);
    HandleClose(material);
  }

  // Impostors on, and the block model made at the origin; answers its
  // impostor record (0 when it has none).
  uint32_t MakeBlocks() {
    // A white sun from above and aside: the blocks' faces differ in light.
    // The grey ambient keeps the faces turned from the sun off the black of
    // the cleared sheet (the colour a light is made with is its diffuse one).
    const uint32_t ambient = 0xFF404040, sun = 0xFFC0C0C0;
    light_ = GrLightCreate(GR_LIGHT_DIRECTIONAL, &sun, 1);
    GrLightSetColor(light_, &ambient, 1);
    GrLightSetDirection(light_, {-2, 1, 3}, 0);
    ImpostorInit();
    EXPECT_TRUE(ImpostorsEnabled());
    const float at[3] = {0, 0, 0};
    model_ = ModelCreateFromFile(PutModel(Blocks(), kImpGoldenModelId).c_str(), at, 0, nullptr);
    EXPECT_TRUE(ModelIsLoaded(model_));
    return ModelFromHandle(model_)->impostor;
  }

  HModel model_ = nullptr;
  HGrLight light_ = nullptr;
};

TEST_F(MdlImpostorGoldenTest, EightViewsOfBlocksInOneSheet) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const uint32_t index = MakeBlocks();
  ASSERT_NE(index, 0u);
  ImpostorManager& m = ImpostorGetManager();
  const uint32_t g = m.instances[index].group;
  for (uint32_t col = 0; col < IMPOSTOR_VIEWS; ++col) {
    ASSERT_TRUE(ImpostorAllocView(g, col)) << col;
    ImpostorRenderView(g, col);
  }
  ASSERT_FALSE(m.freeSheets.empty());
  const HGrTexture sheet = GrTextureSheetGetTexture(m.freeSheets[0]);
  ShowSheet(sheet);
  HandleClose(sheet);
  // Each view sees the blocks from the side, lit or in the ambient light:
  // about half its rectangle shows them. A view squashed, looking elsewhere
  // or with its faces as black as the cleared sheet shows little.
  const PngImage screen = GrChain::Screen(device_);
  ASSERT_EQ(screen.width, kImpGoldenSheet);
  for (uint32_t col = 0; col < IMPOSTOR_VIEWS; ++col) {
    uint32_t r[4];
    for (int k = 0; k < 4; ++k) r[k] = uint32_t(std::lround(m.groups[g].views[col].rect[k] * kImpGoldenSheet));
    uint32_t covered = 0;
    for (uint32_t y = r[1]; y < r[3]; ++y)
      for (uint32_t x = r[0]; x < r[2]; ++x) {
        // The sheet's first row is the screen's last.
        const uint8_t* p = &screen.rgb[(size_t(kImpGoldenSheet - 1 - y) * kImpGoldenSheet + x) * 3];
        covered += std::max({p[0], p[1], p[2]}) > 24;
      }
    EXPECT_GE(covered, (r[2] - r[0]) * (r[3] - r[1]) / 4) << "view " << col;
  }
  GrChain::ExpectGolden(device_, "tests/Engine/Model/data/ImpostorViews.png");
}

TEST_F(MdlImpostorGoldenTest, TheBillboardShowsItsPictureUprightAndHazed) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const uint32_t index = MakeBlocks();
  ASSERT_NE(index, 0u);
  // A camera beyond the impostor distance, level with the model's middle,
  // looking along its horizontal direction with -z up: the first decision
  // shows the billboard, which stands through the model's origin facing it.
  const Vec3 eye{1500, -300, -60};
  const float depth = std::sqrt(eye.x * eye.x + eye.y * eye.y);
  ModelViewPush();
  ModelViewChanged(eye.x, eye.y, eye.z, -eye.x, -eye.y, 0);
  ModelDrawList list(4);
  ModelUpdateForDraw(model_, &list, 0.0f, 0);
  ModelViewPop();
  ASSERT_EQ(list.Count(), 1u);
  ASSERT_EQ(list[0], ImpostorGetBillboard(index));
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 0.1f, 5000, 1.0f);
  GrTransLookAt(GR_STACK_VIEW, eye, {0, 0, -60}, {0, 0, -1});
  auto frames = [&] {
    GrModelSetCamera(list[0]);
    DrawFramesTwice(device_, 1, &list[0], kImpGoldenClear);
    return GrChain::Screen(device_);
  };
  // Without fog the picture is shown as rendered.
  const PngImage clearPicture = frames();
  GrChain::ExpectGolden(device_, "tests/Engine/Model/data/ImpostorBillboard.png");
  ASSERT_EQ(clearPicture.width, kImpGoldenSheet);
  // Fog in the clear colour: haze h blends every pixel, the billboard's
  // edges too, toward it: h bg + (1 - h) picture.
  const struct {
    const char* what;
    float start, end, haze;
  } cases[] = {
      {"fog far beyond", 0, 1e7f, depth / 1e7f},
      {"the billboard half way in", depth - 1000, depth + 1000, 0.5f},
      {"the billboard beyond the fog's end", 0, 100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GrDeviceSetFog(device_, &kImpGoldenClear, c.start, c.end);
    const PngImage hazed = frames();
    GrChain::ExpectPixels(hazed, kImpGoldenSheet, kImpGoldenSheet, [&](uint32_t x, uint32_t y) {
      const uint8_t* p = &clearPicture.rgb[(size_t(y) * kImpGoldenSheet + x) * 3];
      uint32_t out = 0;
      for (int k = 0; k < 3; ++k) {
        const float bg = float(kImpGoldenClear >> (16 - 8 * k) & 255);
        out = out << 8 | uint32_t(std::lround(c.haze * bg + (1 - c.haze) * float(p[k])));
      }
      return out;
    });
  }
  const uint32_t none = 0;
  GrDeviceSetFog(device_, &none, 0, 0);
}

}  // namespace

// Post-processing through the whole drawing chain at 64 x 64: a checker with
// a bright spot and a coloured patch, drawn through bloom, the saturation
// and tint grade, the wave and motion blur.
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Image/ImgApi.h"
#include "Base/rtl/MemApi.h"
#include "support/graphics/GrFixture.h"
#include "PostProcTestReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPgSize = 64;

class PostProcGoldenTest : public GrFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice(false);
    GrDeviceSetOption(device, 2, 10, kPgSize);
    GrDeviceSetOption(device, 2, 11, kPgSize);
    GrDeviceSetOption(device, 2, 9, 1);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
    texture = GrTextureCreate(SceneImage(), PIXEL_ARGB8888, {kPgSize, kPgSize}, 1, GR_TEX_TAKE_OVER);
    const uint32_t code = 0;
    material = GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
    // Half a pixel over, so that each pixel reads its own texel.
    const float h = 0.5f / kPgSize;
    scene = GrBuildQuadModel(-h, h, 1 - h, 1 + h, 1, 0.5f, material);
    GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1.0f);
    GrModelSetTransform(scene, 0);
    GrModelSetCamera(scene);
  }
  void TearDown() override {
    PostProcShutdown();
    for (HandleRec* h : {scene, material, texture}) HandleClose(h);
    GrFixture::TearDown();
  }
  // 8-pixel checker of two greys, a white 8 x 8 spot in the middle and a
  // reddish patch at the top left.
  static uint32_t ScenePixel(uint32_t x, uint32_t y) {
    if (x >= 28 && x < 36 && y >= 28 && y < 36) return 0xFFFFFFFF;
    if (x >= 4 && x < 20 && y >= 4 && y < 20) return 0xFFC04020;
    return ((x / 8 + y / 8) & 1) ? 0xFF404040 : 0xFF808080;
  }
  static ImgLevelTable SceneImage() {
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {kPgSize, kPgSize}, 1, nullptr);
    auto* p = static_cast<uint32_t*>(mem[0]);
    for (uint32_t y = 0; y < kPgSize; ++y)
      for (uint32_t x = 0; x < kPgSize; ++x) p[y * kPgSize + x] = ScenePixel(x, y);
    return mem;
  }
  static PpImage SceneReference() {
    PpImage img = PpTarget(int(kPgSize), int(kPgSize));
    for (uint32_t y = 0; y < kPgSize; ++y)
      for (uint32_t x = 0; x < kPgSize; ++x) {
        const uint32_t c = ScenePixel(x, y);
        img.At(int(x), int(y)) = {float(c >> 16 & 255) / 255, float(c >> 8 & 255) / 255, float(c & 255) / 255};
      }
    return img;
  }
  // The screen against a CPU reference: each channel within 2, as the golden
  // pictures are compared.
  void ExpectReference(const PpImage& want) {
    const PngImage got = GrChain::Screen(device);
    ASSERT_EQ(got.width, uint32_t(want.w));
    ASSERT_EQ(got.height, uint32_t(want.h));
    int worst = 0, beyond = 0;
    for (int y = 0; y < want.h; ++y)
      for (int x = 0; x < want.w; ++x) {
        const PpRgb& w = want.At(x, y);
        const float c[3] = {w.r, w.g, w.b};
        int d = 0;
        for (int k = 0; k < 3; ++k)
          d = std::max(d, std::abs(int(got.rgb[(size_t(y) * got.width + size_t(x)) * 3 + size_t(k)]) -
                                   int(std::lround(c[k] * 255))));
        worst = std::max(worst, d);
        beyond += d > 2;
      }
    EXPECT_EQ(beyond, 0) << "worst difference " << worst;
  }
  static PostProcState& St() { return PostProcGetState(); }
  // The fade at rest on 1, so the outputs are the values set.
  void Start() {
    PostProcInit();
    ASSERT_TRUE(PostProcDeviceCapable()) << "the back end lacks what the passes need";
    St().fade = {1.0f, 1.0f, 1.0f, 0.0f};
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      PostProcUpdate(1.0f / 60.0f);
      PostProcApply(1, &scene, 0, nullptr, 1, 0xFF000000);
      GrDevicePresent(device);
      AdvanceMs(16);
    }
  }

  HGrDevice device = nullptr;
  HGrTexture texture = nullptr;
  HGrMaterial material = nullptr;
  HGrModel scene = nullptr;
};

TEST_F(PostProcGoldenTest, Plain) {
  Start();
  Frames(2);
  GrChain::ExpectGolden(device, "tests/Engine/Environment/data/PostProcPlain.png");
}

TEST_F(PostProcGoldenTest, Bloom) {
  Start();
  PostProcSetBaseLevel(0, 0.6f);
  Frames(2);
  GrChain::ExpectGolden(device, "tests/Engine/Environment/data/PostProcBloom.png");
  const PpImage scene = SceneReference();
  const float b = 0.6f * 0.98f + 0.008f;
  ExpectReference(
      PpComposite(scene, PpBlurred(scene), [b](const PpRgb& s, const PpRgb& t) { return PpBloom(s, t, b); }));
}

TEST_F(PostProcGoldenTest, BloomSaturationAndTint) {
  Start();
  PostProcSetBaseLevel(0, 0.3f);
  PostProcSetColorTarget(0xFF2060FF, 0.6f, 0.3f);
  Frames(2);
  GrChain::ExpectGolden(device, "tests/Engine/Environment/data/PostProcGrade.png");
  const PpImage scene = SceneReference();
  const float b = 0.3f * 0.98f + 0.008f, sat = 0.3f * 0.98f + 0.008f;
  const PpRgb tint = {float(0x20) / 255, float(0x60) / 255, 1.0f};
  ExpectReference(PpComposite(scene, PpBlurred(scene), [&](const PpRgb& s, const PpRgb& t) {
    return PpGrade(s, t, b, sat, tint, 0.6f);
  }));
}

TEST_F(PostProcGoldenTest, Wave) {
  Start();
  PostProcSetBaseLevel(0, 0.2f);
  PostProcSetTripleTarget(0.0f, 6.0f, 0.0f);
  St().wave.current.x = St().wave.target.x = 0.08f;
  Frames(2);
  GrChain::ExpectGolden(device, "tests/Engine/Environment/data/PostProcWave.png");
}

// The second frame blends the first, magnified, over itself.
TEST_F(PostProcGoldenTest, MotionBlurBlendsThePreviousFrames) {
  Start();
  PostProcSetPairTarget(0.5f, 1.5f);
  Frames(3);
  GrChain::ExpectGolden(device, "tests/Engine/Environment/data/PostProcMotionBlur.png");
  // Each frame: the scene, then the last frame magnified by 1 / (2 - 1.5)
  // about the centre over it at alpha 0.5; the frame slot starts black. No
  // pass of these frames sets the texel size the magnification adds half of.
  const PpImage scene = SceneReference();
  PpImage frame = PpTarget(scene.w, scene.h);
  std::fill(frame.px.begin(), frame.px.end(), PpRgb{0, 0, 0});
  const float t = 1.0f / float(kPgSize);
  for (int i = 0; i < 3; ++i) {
    PpImage next = PpTarget(scene.w, scene.h);
    PpFill(next, [&](float u, float v) {
      const PpRgb s = scene.Sample(u + 0.5f * t, v + 0.5f * t);
      const PpRgb p = frame.Sample(0.5f * u + 0.25f, 0.5f * v + 0.25f);
      return PpRgb{0.5f * p.r + 0.5f * s.r, 0.5f * p.g + 0.5f * s.g, 0.5f * p.b + 0.5f * s.b};
    });
    frame = next;
  }
  ExpectReference(frame);
}

// Without the passes (option 9 off) bloom is a full-screen glow quad that
// multiplies the frame by twice its grey: a level that leaves the grey at 128
// leaves the frame as it is, a higher one brightens it. The caller's
// projection (a scene's perspective, here one that looks elsewhere) is left
// on the stack while the quad is made: the quad must cover the screen still.
TEST_F(PostProcGoldenTest, ThePlainPathGlowBrightensTheFrame) {
  const struct {
    uint32_t mode;
    float level;
  } cases[] = {{1, 0.5f}, {0, 0.5f}, {0, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", level " << c.level);
    GrDeviceSetOption(device, 2, 9, 0);
    ASSERT_EQ(GrDeviceCommitOptions(device), 1);
    Start();
    PostProcSetBaseLevel(c.mode, c.level);
    GrTransPush(GR_STACK_PROJECTION);
    GrTransOrtho(GR_STACK_PROJECTION, {4, 4, 5, 5}, 1.0f);
    Frames(2);
    GrTransPop(GR_STACK_PROJECTION, 1);
    const float scale = c.level > 0.0f ? 2.0f * float(PostProcGlowByte(c.level, c.mode)) / 255.0f : 1.0f;
    PpImage want = SceneReference();
    for (PpRgb& p : want.px)
      p = {std::min(1.0f, p.r * scale), std::min(1.0f, p.g * scale), std::min(1.0f, p.b * scale)};
    ExpectReference(want);
    PostProcShutdown();
  }
}

}  // namespace

// The store's scene behind the window over the content set's five models:
// what it asks of the renderer (read back from the capture back end and the
// transform stacks at each end of a scene), the overlay quad, and its
// teardown.
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Sound/SndApi.h"
#include "Game/Store/StoreApi.h"
#include "support/content/ContentStore.h"
#include "support/graphics/GrDrawSpies.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <set>

namespace {

constexpr uint32_t kStoreSceneClearType = 0, kStoreScenePartTypes[2] = {23, 24};

class StoreSceneTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    ContentStorePutArchive(&Archive());
    FrSetRect(host, {0, 0}, {1200, 900});
  }

  // One render of the scene: the records and, per end of a scene, the tops
  // of the projection and view stacks.
  struct Rendered {
    std::vector<GrTypedRecord> records;
    std::vector<std::set<uint32_t>> alphas;  // per buffer with parts: the parts' alpha bytes
    std::vector<GrMatrix> projections, views;
  };
  Rendered Render(StoreScene* scene, FrCustomRenderRec rec = {0.016f, 0, 0, 1, 1}) {
    Rendered out;
    capture->Clear();
    {
      GrFlushSpy spy([&] {
        out.projections.push_back(*GrTransGetTop(GR_STACK_PROJECTION));
        out.views.push_back(*GrTransGetTop(GR_STACK_VIEW));
      });
      StoreFrameRenderScene(scene, host, rec);
    }
    for (const GrCapturedBuffer& b : capture->Buffers()) {
      std::set<uint32_t> alphas;
      for (const GrTypedRecord& r : GrDecodeAll(b.bytes)) {
        out.records.push_back(r);
        if (r.type == kStoreScenePartTypes[0] || r.type == kStoreScenePartTypes[1])
          alphas.insert(uint32_t(r.fields[5] >> 24));
      }
      if (!alphas.empty()) out.alphas.push_back(alphas);
    }
    return out;
  }
  // The models' textures load after their first use: one render asks for
  // them, a few frames bring them.
  void Warm(StoreScene* scene) {
    for (int i = 0; i < 400 && Render(scene).alphas.size() < STORE_SCENE_MODELS; ++i) {
      Frame();
      usleep(2000);
    }
  }
  static bool SameMatrix(const GrMatrix& a, const GrMatrix& b) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f) return false;
    return true;
  }
};

TEST_F(StoreSceneTest, RenderAsksForTheViewClearAndWeights) {
  StoreScene scene;
  StoreSceneCreate(&scene);
  scene.state = 9;
  StoreFrameSetTheme(&scene);
  // Half way: model 1 fading in, the colour on its way.
  for (int i = 0; i < 4; ++i) StoreFrameTick(&scene, 0.05f);
  const float weight = scene.weights[1].value;
  ASSERT_GT(weight, 0.1f);
  ASSERT_LT(weight, 0.9f);
  Warm(&scene);
  const Rendered r = Render(&scene);

  ASSERT_FALSE(r.records.empty());
  bool cleared = false;
  for (const GrTypedRecord& rec : r.records)
    if (rec.type == kStoreSceneClearType && rec.fields[0] == 3) {
      const auto bytes = uint32_t(rec.fields[1]);
      EXPECT_EQ(bytes >> 24, 255u);
      EXPECT_EQ(bytes & 0xFF, uint32_t(scene.colour.value.x));
      EXPECT_EQ(bytes >> 8 & 0xFF, uint32_t(scene.colour.value.y));
      EXPECT_EQ(bytes >> 16 & 0xFF, uint32_t(scene.colour.value.z));
      cleared = true;
    }
  EXPECT_TRUE(cleared);

  // Every model drawn, in order, a hidden one with alpha 0.
  ASSERT_EQ(r.alphas.size(), STORE_SCENE_MODELS);
  for (uint32_t i = 0; i < STORE_SCENE_MODELS; ++i) {
    const uint32_t alpha = uint32_t(uint8_t(std::min(std::max(scene.weights[i].value, 0.0f), 1.0f) * 102));
    EXPECT_EQ(r.alphas[i], (std::set<uint32_t>{alpha})) << i;
  }
  EXPECT_EQ(*r.alphas[1].begin(), uint32_t(weight * 102));

  // The camera: the window's perspective and the look from (-60, 0, 0) with up (0, 0, -1).
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  FrSetPerspective(host, 0, 1.3089969f, 1000.0f);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, {-60, 0, 0}, {0, 0, 0}, {0, 0, -1});
  const GrMatrix projection = *GrTransGetTop(GR_STACK_PROJECTION), view = *GrTransGetTop(GR_STACK_VIEW);
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
  ASSERT_GE(r.projections.size(), STORE_SCENE_MODELS);
  for (uint32_t i = 0; i < STORE_SCENE_MODELS; ++i) {
    EXPECT_TRUE(SameMatrix(r.projections[i], projection)) << i;
    EXPECT_TRUE(SameMatrix(r.views[i], view)) << i;
  }
  StoreSceneDestroy(&scene);
}

// The scene is the page's backdrop: once it is drawn, with or without the
// overlay, its depth is cleared, so that no column hides a picture of the page
// drawn after it (the promotion's picture and the start page's tiles were cut
// by the columns).
TEST_F(StoreSceneTest, TheBackdropLeavesNoDepthForThePage) {
  for (uint32_t state : {8u, 9u}) {
    SCOPED_TRACE(state);
    StoreScene scene;
    StoreSceneCreate(&scene);
    scene.state = state;
    StoreFrameSetTheme(&scene);
    for (int i = 0; i < 40; ++i) StoreFrameTick(&scene, 0.05f);
    if (state == 9) StoreFramePaint(&scene, host, 1, 900);
    Warm(&scene);
    const Rendered r = Render(&scene);
    ASSERT_FALSE(r.alphas.empty());
    size_t lastPart = 0, lastDepthClear = 0;
    for (size_t i = 0; i < r.records.size(); ++i) {
      const GrTypedRecord& rec = r.records[i];
      if (rec.type == kStoreScenePartTypes[0] || rec.type == kStoreScenePartTypes[1]) lastPart = i + 1;
      if (rec.type == kStoreSceneClearType && rec.fields[0] == 2) lastDepthClear = i + 1;
    }
    EXPECT_GT(lastDepthClear, lastPart);
    StoreSceneDestroy(&scene);
  }
}

TEST_F(StoreSceneTest, OverlayOnlyOutsideStates7And8) {
  StoreScene scene;
  StoreSceneCreate(&scene);
  Warm(&scene);
  for (uint32_t state : {7u, 8u}) {
    scene.state = state;
    StoreFramePaint(&scene, host, 1, 700);
    EXPECT_FALSE(scene.overlay) << state;
    EXPECT_EQ(Render(&scene).alphas.size(), STORE_SCENE_MODELS) << state;
  }
  scene.state = 9;
  StoreFramePaint(&scene, host, 2, 700);
  EXPECT_FALSE(scene.overlay) << "only a paint of layer 0 builds it";
  StoreFramePaint(&scene, host, 1, 700);
  ASSERT_TRUE(scene.overlay);
  const float c = 1 - 105.0f / 700;
  EXPECT_EQ(ModelVertices(scene.overlay),
            (std::vector<FrKitVertex>{{0, 0, 0, 0, 1}, {0, c, 0, 0, 0}, {1, 0, 0, 1, 1}, {1, c, 0, 1, 0}}));
  EXPECT_EQ(ModelIndices(scene.overlay), (std::vector<uint16_t>{0, 3, 1, 0, 2, 3}));
  EXPECT_EQ(Render(&scene).alphas.size(), STORE_SCENE_MODELS + 1) << "the overlay drawn after the models";
  scene.state = 3;
  StoreFramePaint(&scene, host, 1, 700);
  EXPECT_EQ(ModelVertices(scene.overlay)[1].y, 1);
  StoreSceneDestroy(&scene);
}

TEST_F(StoreSceneTest, ThemeSetsMusicAndTeardownPutsItBack) {
  // A first scene fills the model files' cache, which keeps their geosets,
  // materials and textures for every later scene: what a scene owns is
  // counted from there.
  {
    StoreScene warm;
    StoreSceneCreate(&warm);
    StoreFramePaint(&warm, host, 1, 700);
    Render(&warm);
    StoreSceneDestroy(&warm);
  }
  const std::map<std::string, uint32_t> before = UiKitLiveHandles();
  StoreScene scene;
  StoreSceneCreate(&scene);
  for (HModel m : scene.models) EXPECT_TRUE(m);
  SndMusicPlayVars(STORE_MUSIC_AREA, 1);
  scene.state = 9;
  StoreFrameSetTheme(&scene);
  EXPECT_EQ(SndGetVar(SND_VAR_MUSIC_STATE), 1u) << "no product: the music is left alone";
  StoreFrameSetThemeProduct(&scene, 14);
  EXPECT_EQ(SndGetVar(SND_VAR_MUSIC_AREA), STORE_MUSIC_AREA);
  EXPECT_EQ(SndGetVar(SND_VAR_MUSIC_STATE), 0x6838B489u);
  StoreFramePaint(&scene, host, 1, 700);
  Render(&scene);
  StoreSceneDestroy(&scene);
  EXPECT_EQ(SndGetVar(SND_VAR_MUSIC_STATE), STORE_MUSIC_DEFAULT);
  for (HModel m : scene.models) EXPECT_FALSE(m);
  EXPECT_FALSE(scene.overlay);
  EXPECT_EQ(UiKitLiveHandles(), before);
}

}  // namespace

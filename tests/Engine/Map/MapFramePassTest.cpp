// The map's frame passes on a map with water, terrain, the environment and a
// prop of the content builder, on the capture back end: what the update
// records and in which order, the terrain's task slice in the frame the
// visibility window moved, what the reflection pass draws by water detail and
// the environment's reflection flags, the plane it mirrors about, the height
// the shores stand at, and the light zone the environment's models take in the main pass.
#include "Engine/Map/MapApi.h"

#include "Engine/Environment/EnvApi.h"
#include "Engine/Environment/ShrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/MapWaterApi.h"
#include "Engine/Map/TrnChunkApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Props/PrInternal.h"
#include "support/content/ContentProps.h"
#include "support/content/ContentShore.h"
#include "support/fixtures/MapFrameScope.h"
#include "support/fixtures/ModelFixture.h"
#include "support/graphics/TestTga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMfpPropModelId = 0x7B30;
const Vec3 kMfpUp = {0, 0, -1};
const Vec3 kMfpEye = {0, -600, -900}, kMfpTarget = {0, 0, 0};  // the map spans -3072 to 3072

class MapFramePassTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    GrDeviceSetCurrent(device_);
    // The projection the stack starts with: the passes judge through it where
    // the water shows, and the stack is shared with every earlier test, some
    // of which leave a projection of their own on it.
    GrTransPush(GR_STACK_PROJECTION);
    GrTransIdentity(GR_STACK_PROJECTION);
    scope_.emplace();
    map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
    ASSERT_TRUE(map && map->terrain && map->environment && map->water);
    // As a map's load does: the visibility window of an earlier test's map,
    // of the same size, would otherwise keep that map's heights.
    MapVisReset();
    // One prop near the target, with a model of its own.
    const std::u16string names = ContentPropsNameList({PutModel(ContentModelTriangle(), kMfpPropModelId)});
    ContentProps props;
    props.props.resize(1);
    props.props[0].position = {kMfpTarget.x, kMfpTarget.y, 0};
    props.props[0].radius = 50;
    const ContentBytes bytes = ContentPropsBloated(props);
    if (map->props) PrDestroy(map->props);
    map->props = PrImport(map->params.bounds, uint32_t(bytes.size()), bytes.data(), names.c_str(), false);
    ASSERT_TRUE(map->props);
    MapSetCurrent(map);
  }
  void TearDown() override {
    MapSetCurrent(nullptr);
    MapSetSetting(1, 2);
    scope_.reset();
    GrTransPop(GR_STACK_PROJECTION, 1);
    ModelFixture::TearDown();
  }
  void Update(const Vec3& eye = kMfpEye) {
    Vec3 dir{};
    MapUpdate(eye, kMfpTarget, 0.016f, kMfpUp, &dir);
  }
  // Still water (no waves) at the environment's `level`, updated into the map.
  void StillWaterAt(float level) {
    map->environment->defaults.s.water[0] = level;
    map->environment->defaults.s.water[1] = 0;
    Update();
  }
  // The terrain's chunk models, every pending task run.
  std::vector<HandleRec*> ChunkModels() {
    TrnTerrain* t = map->terrain;
    while (t->tasks.total) TrnFlushTasks(t);
    std::vector<HandleRec*> out;
    for (uint32_t i = 0; i < uint32_t(t->chunks.chunksX * t->chunks.chunksY); ++i)
      if (TrnChunk* c = t->chunks.slots[i]; c && c->model) out.push_back(c->model);
    return out;
  }

  MsProgress progress;
  MapState* map = nullptr;

 private:
  std::optional<MapFrameScope> scope_;
};

CIGrCamera* MfpCamera(HandleRec* model) { return GrModelFromHandle(model)->camera; }

TEST_F(MapFramePassTest, TheUpdateRecordsItsDeviceWorkInOrder) {
  // The environment's fog and fade range, then the once-per-record reset:
  // the first update asks for it after the environment has moved; later
  // updates of a still camera have nothing new for the device.
  const std::vector<uint32_t> first = {GR_CMD_SET_FOG, GR_CMD_SET_FADE_RANGE, GR_CMD_RESET_DEVICE}, later = {};
  for (const auto* want : {&first, &later, &later}) {
    capture->Clear();
    Update();
    GrDeviceFlush(GrDeviceFromHandle(device_));
    std::vector<uint32_t> got;
    for (const GrTypedRecord& r : capture->Records())
      if (r.type != GR_CMD_APPLY_CHANGES) got.push_back(r.type);
    EXPECT_EQ(got, *want);
  }
  // The first update's invalidation follows its visibility step, which
  // would otherwise have recomputed the lists: everything stays shown for
  // the objects that read them afterwards.
  map->passFlags &= ~MAP_PASS_UPDATED;
  Update({kMfpEye.x + 1500, kMfpEye.y, kMfpEye.z});  // the window moves too
  for (uint32_t kind = 0; kind < 2; ++kind) {
    const uint32_t* end = nullptr;
    for (const uint32_t* p = MapGetVisibleList(kind, 0, &end); p < end; ++p) ASSERT_EQ(*p, ~0u) << kind;
  }
  // The props took those lists: the prop is listed for both views.
  EXPECT_EQ(map->props->visible.Count(), 1u);
  EXPECT_EQ(map->props->reflection.Count(), 1u);
}

TEST_F(MapFramePassTest, TheTerrainSkipsItsTaskSliceInTheFrameTheVisibilityWindowMoved) {
  struct Step {
    const char* what;
    bool first;  // the record's first update
    float moveX;
    bool skipped;
  };
  const Step steps[] = {
      {"the first update runs its slice though everything moved", true, 0, false},
      {"a still camera", false, 0, false},
      {"the window moved", false, 2000, true},
      {"still again", false, 0, false},
      {"moved again", false, -2000, true},
  };
  float x = kMfpEye.x;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.first) map->passFlags &= ~MAP_PASS_UPDATED;
    x += s.moveX;
    Update({x, kMfpEye.y, kMfpEye.z});
    EXPECT_EQ((map->terrain->update.flags & TRN_UPDATE_LATCHED) != 0, s.skipped);
  }
}

TEST_F(MapFramePassTest, ReflectionDrawsByWaterDetailAndTheEnvironmentsFlags) {
  // The first update shows everything, so every object has something to
  // give the reflection's list.
  Update();
  const std::vector<HandleRec*> chunks = ChunkModels();
  ASSERT_FALSE(chunks.empty());
  HGrMaterial grey = GrBuildSolidMaterial(0xFF808080, 0, 0);
  IProps::Prop* prop = map->props->props[0];
  struct Case {
    const char* what;
    int32_t detail;
    uint32_t flags;     // 1 models, 2 props and zones, 4 terrain
    bool enabled, water;
    bool models, props, terrain;
  };
  const Case cases[] = {
      {"detail 0 draws no content", 0, 7, true, true, false, false, false},
      {"detail 1: terrain when asked", 1, 4, true, true, false, false, true},
      {"detail 1: nothing else", 1, 3, true, true, false, false, false},
      {"detail 2: what is asked", 2, 3, true, true, true, true, false},
      {"detail 2: the terrain alone", 2, 4, true, true, false, false, true},
      {"detail 2: nothing asked", 2, 0, true, true, false, false, false},
      {"detail 3: everything, flags 0", 3, 0, true, true, true, true, true},
      {"detail 3 with the reflection off", 3, 7, false, true, false, false, false},
      {"no water in view", 3, 7, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HGrModel caller = GrBuildQuadModel(0, 0, 10, 10, 1, 0, grey);
    // The main view's camera on everything first: the pass gives its own to what it draws.
    GrModelSetCameraMany(uint32_t(chunks.size()), chunks.data());
    GrModelSetCamera(caller);
    CIGrCamera* before = MfpCamera(caller);
    prop->animationKey = 0;
    MapSetSetting(1, c.detail);
    map->environment->reflection = c.enabled;
    map->environment->current.waterFlags = c.flags;
    map->drawFlags = c.water ? map->drawFlags | MAP_DRAW_REFLECTION : map->drawFlags & ~MAP_DRAW_REFLECTION;
    MapDrawReflection(1, &caller, 0.016f);
    EXPECT_EQ(MfpCamera(caller) != before, c.models);
    EXPECT_EQ(prop->animationKey == map->frame, c.props);
    for (HandleRec* m : chunks) EXPECT_EQ(MfpCamera(m) != before, c.terrain);
    EXPECT_TRUE(map->drawList.IsEmpty());
    HandleClose(caller);
  }
  HandleClose(grey);
}

TEST_F(MapFramePassTest, TheReflectionMirrorsTheEyeAboutTheSurfaceTheWaterIsDrawnAt) {
  // Still water (no waves) at a few environment levels that lift it off the
  // flat ground: the disc stands at minus the level, and the mirrored eye
  // must sit as far beyond that surface as the eye stands before it.
  HGrMaterial grey = GrBuildSolidMaterial(0xFF808080, 0, 0);
  MapSetSetting(1, 3);
  for (const float level : {0.0f, 100.0f, 400.0f}) {
    SCOPED_TRACE(level);
    StillWaterAt(level);
    ASSERT_EQ(map->water->level, -level);
    HGrModel caller = GrBuildQuadModel(0, 0, 10, 10, 1, 0, grey);
    map->environment->reflection = true;
    map->drawFlags |= MAP_DRAW_REFLECTION;
    GrModelSetCamera(caller);
    CIGrCamera* before = MfpCamera(caller);
    MapDrawReflection(1, &caller, 0.016f);
    ASSERT_NE(MfpCamera(caller), before) << "the pass drew nothing";
    const Vec3 eye = MfpCamera(caller)->points[0];
    EXPECT_NEAR(eye.x, kMfpEye.x, 1e-2f);
    EXPECT_NEAR(eye.y, kMfpEye.y, 1e-2f);
    EXPECT_NEAR(eye.z, 2 * map->water->level - kMfpEye.z, 1e-2f);
    HandleClose(caller);
  }
  HandleClose(grey);
}

TEST_F(MapFramePassTest, TheShoresStandAtTheSurfaceTheWaterIsDrawnAt) {
  // One shore chain across the target; still water at levels that lift it
  // off the flat ground: the strips must stand at the disc, not at the
  // environment's level.
  const std::u16string texture =
      TestTgaFile("mfpshore64x32", 64, 32, [](uint32_t, uint32_t) { return 0x80808080u; });
  const std::u16string names = texture + u'\0';
  ContentShoreChain chain;
  chain.height = 10;
  chain.alpha = 0.8f;
  chain.points = {{-400, 100}, {400, 100}};
  ContentShores block;
  block.chains = {chain};
  const ContentBytes bytes = ContentShoresBlock(block);
  if (map->shores) ShrDestroy(map->shores);
  map->shores = ShrImport(map->params.bounds, uint32_t(bytes.size()), bytes.data(), names.c_str());
  ASSERT_TRUE(map->shores);
  for (const float level : {0.0f, 100.0f, 400.0f}) {
    SCOPED_TRACE(level);
    StillWaterAt(level);
    ASSERT_EQ(map->water->level, -level);
    bool strips = false;
    for (const ShrCell& cell : map->shores->slots) {
      if (!cell.model) continue;
      strips = true;
      for (HGrModel m : {cell.model, cell.clone})
        EXPECT_EQ(GrModelGetTransform(GrModelFromHandle(m), 0)->m[2][3], map->water->level);
    }
    EXPECT_TRUE(strips) << "no strip was built";
  }
}

TEST_F(MapFramePassTest, TheEnvironmentsModelsTakeLightZoneBAndZoneZeroIsCurrentAfterwards) {
  Update();
  ChunkModels();
  map->drawFlags |= MAP_DRAW_REFLECTION;  // the water's disc joins the environment's models
  CIGrLightZone* zoneB = static_cast<CIGrLightZone*>(HandleGetObject(map->environment->light.zoneB, HandleKey("grlz")));
  ASSERT_TRUE(zoneB);
  Array<HandleRec*> list;
  MapDraw(&list, nullptr, 0.016f, nullptr, nullptr);
  EXPECT_NE(GrLightZoneGetCurrent(), zoneB);
  // The models in zone B are the last ones, those the environment and the water appended.
  uint32_t first = list.Count();
  while (first > 0 && GrModelFromHandle(list[first - 1])->lightZone == zoneB) --first;
  EXPECT_LT(first, list.Count());
  for (uint32_t i = 0; i < first; ++i) EXPECT_NE(GrModelFromHandle(list[i])->lightZone, zoneB) << i;
  EXPECT_TRUE(std::find(list.begin() + first, list.end(), map->water->disc) != list.end());
}

TEST_F(MapFramePassTest, ARenderWithoutATargetGoesThroughPostProcessingAndLeavesTheGamesUpdateFirst) {
  Update();
  Update({kMfpEye.x + 1500, kMfpEye.y, kMfpEye.z});
  Update();  // the game's camera; its lists computed, not all shown
  capture->Clear();
  MapRender({900, 900, -900}, kMfpTarget, kMfpUp, nullptr);
  GrDeviceFlush(GrDeviceFromHandle(device_));
  // Post-processing's plain path: the depth cleared (no water, so no fog
  // colour to clear with) and the list drawn on the current target.
  uint32_t clears = 0;
  for (const GrTypedRecord& r : capture->Records()) {
    EXPECT_NE(r.type, uint32_t(GR_CMD_SET_RENDER_TARGET));
    if (r.type == GR_CMD_CLEAR) {
      ++clears;
      EXPECT_EQ(r.fields[0], 2u);
    }
  }
  EXPECT_EQ(clears, 1u);
  // The camera put back by an update that counted as the record's first:
  // its lists are invalidated.
  EXPECT_TRUE(map->drawList.IsEmpty());
  EXPECT_EQ(map->eye.x, kMfpEye.x);
  EXPECT_EQ(map->eye.y, kMfpEye.y);
  for (uint32_t kind = 0; kind < 2; ++kind) {
    const uint32_t* end = nullptr;
    for (const uint32_t* p = MapGetVisibleList(kind, 0, &end); p < end; ++p) ASSERT_EQ(*p, ~0u) << kind;
  }
}

}  // namespace

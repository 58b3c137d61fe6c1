// Props in their frame passes on the capture back end: the update's lists
// from hand-made visibility bits, building a prop's model, the draw passes'
// animation steps, slices and effect list, fading, the colour and hook
// tables, the debug display and the map's operations by key.
#include "Engine/Props/PrApi.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Environment/SoundApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Props/PrInternal.h"
#include "support/LogLines.h"
#include "support/content/ContentProps.h"
#include "support/content/ContentPath.h"
#include "support/fixtures/ModelFixture.h"
#include "support/fixtures/PathSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const MapRect kPrRect{-12288, -12288, 12288, 12288};
constexpr uint32_t kTallId = 0x7A10, kLowId = 0x7A11, kNoFadeId = 0x7A12;

// A cube of half size 1 whose sequence runs for 1,000 s, with reference
// point 0 giving its radius, top and bottom, and its texture in slot 2.
ContentModel PropModel(float radius, float top, uint32_t fileFlags = 0) {
  ContentModel m = ContentModelCube();
  m.extendedStages = 1;
  m.stageMaterials[0].stages[0].blit = 2;
  m.sequences[0].end = 1000u * 100000u;
  m.points[0].value = {radius, top, 0};
  m.fileFlags = fileFlags;
  return m;
}

// The level-3 visibility grid of a camera in map block (bx, by): 50 cells a
// side in two words a row, the given partition cells set.
std::vector<uint32_t> VisBits(int bx, int by, const std::vector<std::array<int, 2>>& cells) {
  std::vector<uint32_t> words(100, 0);
  for (const auto& [c, r] : cells) {
    const int column = c - 2 * bx + 24, row = r - 2 * by + 24;
    words[row * 2 + column / 32] |= 1u << (column & 31);
  }
  return words;
}

// Partition cells are 1,536 units from (-12288, 12288); a cell's centre.
ContentProp At(uint16_t name, int column, int row, uint8_t flags = 0, float radius = 100) {
  ContentProp p;
  p.nameIndex = name;
  p.position = {-12288 + 1536.0f * column + 768, 12288 - 1536.0f * row - 768, 0};
  p.flags = flags;
  p.radius = radius;
  return p;
}

class PrDrawTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    names = ContentPropsNameList({PutModel(PropModel(50, 100), kTallId), PutModel(PropModel(50, 30), kLowId),
                                  PutModel(PropModel(50, 100, 0x40), kNoFadeId)});
  }
  void TearDown() override {
    for (PrPropSet* s : made) PrDestroy(s);
    PrSetDetailSetting(1);
    PrSetCinematicMode(1);
    ModelFixture::TearDown();
  }
  PrPropSet* Make(const ContentProps& props) {
    const ContentBytes bytes = ContentPropsBloated(props);
    PrPropSet* set = PrImport(kPrRect, uint32_t(bytes.size()), bytes.data(), names.c_str(), false);
    EXPECT_TRUE(set);
    if (set) made.push_back(set);
    return set;
  }
  static std::vector<uint32_t> Indices(const Array<void*>& list) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < list.Count(); ++i) out.push_back(PrListed(list, i)->index);
    return out;
  }
  // Lists every prop of the set in the main view: all cells marked.
  static void ShowAll(PrPropSet* set, const Vec3& camera, const Vec3& followed) {
    std::vector<std::array<int, 2>> all;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) all.push_back({c, r});
    const std::vector<uint32_t> bits = VisBits(4, 4, all);
    PrUpdateWithBits(set, camera, followed, 1e9f, bits.data(), nullptr);
  }
  static ModelInstance* Inst(const IProps::Prop* p) { return ModelFromHandle(p->model); }

  std::u16string names;
  std::vector<PrPropSet*> made;
  Array<HGrModel> drawList{64};
};

// The camera stands in block (4, 4): cells 8 and 9 of each axis.
const Vec3 kCamera{1000, -1000, -500};

TEST_F(PrDrawTest, UpdateListsEachPropOncePerViewAndAlwaysDrawnPropsEveryFrame) {
  ContentProps props;
  props.props = {At(0, 8, 8, 0, 1500),  // spans cells 7-9 of both axes
                 At(0, 10, 8), At(0, 8, 10), At(0, 11, 11), At(0, 15, 15, PR_FLAG_ALWAYS_DRAWN)};
  PrPropSet* set = Make(props);
  std::vector<std::array<int, 2>> both;
  for (int r = 7; r <= 9; ++r)
    for (int c = 7; c <= 9; ++c) both.push_back({c, r});
  std::vector<uint32_t> main = VisBits(4, 4, both), reflection = main;
  const std::vector<uint32_t> onlyMain = VisBits(4, 4, {{10, 8}}), onlyReflection = VisBits(4, 4, {{8, 10}});
  for (size_t i = 0; i < main.size(); ++i) {
    main[i] |= onlyMain[i];
    reflection[i] |= onlyReflection[i];
  }
  for (int frame = 0; frame < 2; ++frame) {
    PrUpdateWithBits(set, kCamera, {1000, -900, -500}, 1e9f, main.data(), reflection.data());
    EXPECT_EQ(Indices(set->visible), (std::vector<uint32_t>{0, 1, 4})) << frame;
    EXPECT_EQ(Indices(set->reflection), (std::vector<uint32_t>{0, 2, 4})) << frame;
  }
  // Without any marked cell only the always-drawn prop is listed.
  PrUpdateWithBits(set, kCamera, {1000, -900, -500}, 1e9f, nullptr, nullptr);
  EXPECT_EQ(Indices(set->visible), (std::vector<uint32_t>{4}));
  EXPECT_EQ(Indices(set->reflection), (std::vector<uint32_t>{4}));
}

TEST_F(PrDrawTest, UpdateRadiusIsTheRangeWithinTheDrawDistance) {
  struct Case {
    uint32_t detail;
    float range;
    float drawDistance;
    uint32_t cells;
  };
  const Case cases[] = {
      {1, 1e9f, 21504, 14}, {2, 1e9f, 36864, 24}, {3, 1e9f, 36864, 24}, {0, 3000, 21504, 2}, {2, 1536, 36864, 1}};
  for (const Case& c : cases) {
    PrSetDetailSetting(c.detail);
    PrPropSet* set = Make({});
    EXPECT_EQ(set->drawDistance, c.drawDistance) << c.detail;
    PrUpdateWithBits(set, kCamera, {0, 0, 0}, c.range, nullptr, nullptr);
    EXPECT_EQ(set->drawRadiusCells, c.cells) << c.range;
  }
  // A marked cell beyond the radius shows nothing.
  PrSetDetailSetting(1);
  ContentProps props;
  props.props = {At(0, 8, 8), At(0, 11, 8)};
  PrPropSet* set = Make(props);
  const std::vector<uint32_t> bits = VisBits(4, 4, {{8, 8}, {11, 8}});
  PrUpdateWithBits(set, kCamera, {0, 0, 0}, 3000, bits.data(), nullptr);
  EXPECT_EQ(Indices(set->visible), (std::vector<uint32_t>{0}));
}

TEST_F(PrDrawTest, BuildingAPropsModel) {
  ContentProps props;
  props.props = {At(0, 8, 8, PR_FLAG_CREATE_40), At(0, 9, 8, PR_FLAG_ALWAYS_DRAWN), At(1, 8, 9, PR_FLAG_CLASS)};
  props.props[0].scale = 2;
  props.props[0].radius = 0;
  props.props[0].up = {0, 0.6f, -0.8f};
  props.props[0].forward = {0, 0.8f, 0.6f};
  props.keys = {{40, 2}};
  PrPropSet* set = Make(props);
  IProps::Prop* p0 = set->props[0];
  EXPECT_EQ(PrPlaySequence(set, 0, 1, MODEL_PLAY_CLAMP), 0);  // stored for the build
  EXPECT_EQ(PrGetFileName(set, 0), nullptr);
  EXPECT_EQ(PrGetPropModel(set, 0), nullptr);
  float z = 7;
  EXPECT_EQ(PrQueryAltitude(set, 0, 0, {0, 0, 0}, 10, &z), 0);
  EXPECT_EQ(z, 7.0f);
  EXPECT_EQ(uint32_t(p0->link.cells[2] - p0->link.cells[0]), 1u);  // the default radius of 200

  ShowAll(set, kCamera, {1000, -900, -500});
  PrDraw(set, 0, 0.01f, 1, &drawList, nullptr);
  ASSERT_TRUE(p0->model);
  const ModelInstance* m0 = Inst(p0);
  EXPECT_TRUE(m0->state & 0x40);
  EXPECT_FALSE(Inst(set->props[2])->state & 0x40);
  EXPECT_EQ(m0->primaryFlags, MODEL_PLAY_CLAMP);
  EXPECT_EQ(m0->scale, 2.0f);
  EXPECT_EQ(m0->up[1], 0.6f);
  EXPECT_EQ(m0->forward[2], 0.6f);
  EXPECT_EQ(m0->debugDisplayKind, 0u);
  EXPECT_EQ(m0->slotTextures[3], nullptr);
  EXPECT_EQ(m0->slotTextures[5], nullptr);
  // The file record is filled once, from reference point 0; the prop is
  // re-linked with the model's radius x scale (100: still one cell).
  EXPECT_EQ(p0->file->flags, PR_FILE_FILLED);
  EXPECT_EQ(p0->file->radius, 50.0f);
  EXPECT_EQ(p0->file->top, 100.0f);
  EXPECT_EQ(uint32_t(p0->link.cells[2] - p0->link.cells[0]), 1u);
  // Always drawn or keyed: no impostor distance.
  EXPECT_EQ(Inst(set->props[1])->impostorDistance, std::numeric_limits<float>::infinity());
  EXPECT_EQ(Inst(set->props[2])->impostorDistance, std::numeric_limits<float>::infinity());
  EXPECT_EQ(GrModelFromHandle(m0->mainModel)->layer, PR_MODEL_LAYER);

  EXPECT_EQ(std::u16string(PrGetFileName(set, 0)), ModelFileName(kTallId));
  HModel copy = PrGetPropModel(set, 0);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, p0->model);
  EXPECT_EQ(ModelFromHandle(copy), m0);
  HandleClose(copy);
  EXPECT_EQ(PrPlaySequence(set, 0, 1, 0), 1);
  EXPECT_EQ(m0->primaryFlags, 0u);
}

TEST_F(PrDrawTest, SlotTexturesFromNameCubeMapAndEffect) {
  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
  ASSERT_TRUE(map);
  HGrTexture effect = GrBuildSolidTexture(0xFF0000FF), later = GrBuildSolidTexture(0xFF00FF00);
  HGrTexture& slot = PostProcGetState().targets.slots[PR_EFFECT_SLOT];
  slot = effect;
  {
    // The map's cube maps answer from the current map of this context.
    ContentProps props;
    props.props = {At(0, 8, 8, PR_FLAG_CUBE_MAP), At(0, 8, 9, PR_FLAG_EFFECT), At(0, 9, 9)};
    props.slotChunk = true;
    props.slots = {{2, 0}};
    MapSetCurrent(map);
    PrPropSet* set = Make(props);
    ShowAll(set, kCamera, kCamera);
    Array<HGrModel> effects;
    PrDraw(set, 0, 0.01f, 1, &drawList, &effects);
    EXPECT_TRUE(Inst(set->props[0])->slotTextures[4]);
    EXPECT_EQ(Inst(set->props[1])->slotTextures[4], nullptr);
    EXPECT_TRUE(Inst(set->props[1])->slotTextures[5]);
    EXPECT_TRUE(Inst(set->props[2])->slotTextures[3]);
    // Only the flagged prop's drawables go to the effect list as well.
    const IProps::Prop* p1 = set->props[1];
    ASSERT_EQ(effects.Count(), p1->drawableCount);
    EXPECT_EQ(effects[0], set->drawables[p1->firstDrawable]);
    EXPECT_EQ(drawList.Count(), set->drawables.Count());

    // A new effect texture reaches the flagged prop's slot 5.
    slot = later;
    const HGrTexture before = Inst(p1)->slotTextures[5];
    PrDraw(set, 0, 0.01f, 2, &drawList, nullptr);
    EXPECT_EQ(set->effect, later);
    EXPECT_NE(Inst(p1)->slotTextures[5], before);
  }
  MapSetCurrent(nullptr);
  slot = nullptr;
  HandleClose(effect);
  HandleClose(later);
}

TEST_F(PrDrawTest, MainPassStepsSlicesAndSpeedFactors) {
  ContentProps props;
  for (int i = 0; i < 9; ++i) props.props.push_back(At(0, 8 + i % 3, 8 + i / 3));
  PrPropSet* set = Make(props);
  ShowAll(set, kCamera, kCamera);
  // Key 7: the speed index starts at 0.
  PrDraw(set, 0, 0.0f, 7, &drawList, nullptr);
  std::vector<int32_t> start;
  for (const IProps::Prop* p : set->props) start.push_back(Inst(p)->primary.time);
  drawList.SetCount(0);
  PrDraw(set, 0, 1.0f, 8, &drawList, nullptr);
  const float factors[] = {1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f, 1.0f, 1.04f, 1.01f};  // from 8 mod 7
  uint32_t first = 0;
  for (uint32_t i = 0; i < 9; ++i) {
    const IProps::Prop* p = set->props[i];
    EXPECT_EQ(Inst(p)->primary.time - start[i], ModelClockUnits(factors[i])) << i;
    EXPECT_EQ(p->firstDrawable, first) << i;
    EXPECT_EQ(p->drawnStamp, set->mainStamp);
    EXPECT_EQ(p->animationKey, 8u);
    first += p->drawableCount;
  }
  EXPECT_EQ(set->drawables.Count(), first);
  EXPECT_EQ(drawList.Count(), first);
}

TEST_F(PrDrawTest, AReflectedPropAdvancesOncePerFrame) {
  ContentProps props;
  props.props = {At(0, 8, 8, PR_FLAG_ALWAYS_DRAWN)};
  PrPropSet* set = Make(props);
  PrUpdateWithBits(set, kCamera, kCamera, 1e9f, nullptr, nullptr);
  PrDraw(set, 1, 0.0f, 1, &drawList, nullptr);
  const ModelInstance* m = Inst(set->props[0]);
  const int32_t t0 = m->primary.time;
  PrDraw(set, 1, 0.5f, 2, &drawList, nullptr);  // reflection: the step without a factor
  EXPECT_EQ(m->primary.time - t0, ModelClockUnits(0.5f));
  PrDraw(set, 0, 0.5f, 2, &drawList, nullptr);  // main pass of the same frame: step 0
  EXPECT_EQ(m->primary.time - t0, ModelClockUnits(0.5f));
  PrDraw(set, 0, 0.5f, 3, &drawList, nullptr);  // next frame: the main pass advances it (factor of 3 mod 7)
  EXPECT_EQ(m->primary.time - t0, ModelClockUnits(0.5f) + ModelClockUnits(0.5f * 1.05f));
}

// The camera looks along +y at a point 1,000 units on; a prop halfway, a
// cube of half size 400, stands in the way. Frames of 1/8 s keep the
// timeline exact.
class PrFadeTest : public PrDrawTest {
 protected:
  IProps::Prop* Between(uint32_t modelName) {
    ContentProps props;
    ContentProp p;
    p.nameIndex = uint16_t(modelName);
    p.position = {0, 500, 0};
    p.flags = PR_FLAG_ALWAYS_DRAWN;
    p.scale = 400;
    props.props = {p};
    set = Make(props);
    PrUpdateWithBits(set, camera, followed, 1e9f, nullptr, nullptr);
    return set->props[0];
  }
  // Runs main passes; the opacity after each.
  std::vector<float> Frames(int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      drawList.SetCount(0);
      PrDraw(set, 0, 0.125f, key++, &drawList, nullptr);
      out.push_back(set->props[0]->opacity);
    }
    return out;
  }
  Vec3 camera{0, 0, -100}, followed{0, 1000, -100};
  PrPropSet* set = nullptr;
  uint32_t key = 1;
};

TEST_F(PrFadeTest, AnOccludingPropFadesAfterItsDelayAndReturns) {
  IProps::Prop* p = Between(0);
  EXPECT_EQ(Frames(12), std::vector<float>(12, 1.0f));  // 1.5 s opaque
  EXPECT_EQ(Frames(4), (std::vector<float>{0.75f, 0.5f, 0.25f, 0.2f}));
  EXPECT_EQ(Inst(p)->requestedOpacity, 51u);
  // Out of the way: the delay climbs back to 0.5 s, then full opacity within 0.2 s.
  set->camera.x = 5000;
  EXPECT_EQ(Frames(6), (std::vector<float>{0.2f, 0.2f, 0.2f, 0.2f, 0.7f, 1.0f}));
  EXPECT_EQ(p->fadeDelay, 1.5f);
  EXPECT_EQ(Inst(p)->requestedOpacity, 255u);
}

TEST_F(PrFadeTest, SomePropsNeverFade) {
  struct Case {
    const char* name;
    uint32_t model;
    bool cinematic;
  };
  const Case cases[] = {{"low model", 1, false}, {"model file flag 0x40", 2, false}, {"cinematic", 0, true}};
  for (const Case& c : cases) {
    PrSetCinematicMode(c.cinematic ? 0 : 1);
    Between(c.model);
    EXPECT_EQ(Frames(20), std::vector<float>(20, 1.0f)) << c.name;
  }
}

TEST_F(PrFadeTest, ACameraOnTheFollowedPointHidesNothing) {
  followed = camera;
  Between(0);
  LogLines log;
  EXPECT_EQ(Frames(20), std::vector<float>(20, 1.0f));
  EXPECT_TRUE(log.Has("Props: uVec="));
  EXPECT_TRUE(log.Has("Props::UpdateOpacity"));
}

void CountingHook(HGrTexture, uint32_t value, uint32_t slot2);
std::vector<std::pair<uint32_t, uint32_t>> g_hookCalls;
void CountingHook(HGrTexture, uint32_t value, uint32_t slot2) { g_hookCalls.push_back({value, slot2}); }
void OtherHook(HGrTexture, uint32_t, uint32_t) { g_hookCalls.push_back({0xDEAD, 0}); }

TEST_F(PrDrawTest, ColourAndHookTables) {
  ContentProps props;
  props.props = {At(0, 8, 8), At(0, 9, 8)};
  PrPropSet* set = Make(props);
  const float red[5] = {1, 0, 0, 0.5f, 0}, blue[5] = {0, 0, 1, 0.5f, 0};
  PrSetPropColor(set, 0, red);
  PrSetPropColor(set, 1, red);
  PrSetPropColor(set, 1, blue);
  ASSERT_EQ(set->colors.Count(), 3u);
  EXPECT_EQ(set->props[0]->color, 1);
  EXPECT_EQ(set->props[1]->color, 2);

  g_hookCalls.clear();
  PrSetPropTextureHook(set, 0, 77, CountingHook);
  PrSetPropTextureHook(set, 1, 77, OtherHook);  // the stored function stays with the value
  ASSERT_EQ(set->hooks.Count(), 2u);
  EXPECT_EQ(set->hooks[1].hook, CountingHook);
  EXPECT_EQ(set->props[1]->hook, 1);
  EXPECT_TRUE(g_hookCalls.empty());  // no model yet

  // Built: the hook is applied in place of the colour, on the texture slot
  // the model has (slot 1 for these models).
  ShowAll(set, kCamera, kCamera);
  PrDraw(set, 0, 0, 1, &drawList, nullptr);
  EXPECT_EQ(g_hookCalls, (std::vector<std::pair<uint32_t, uint32_t>>{{77, 0}, {77, 0}}));

  // Value 0 removes the hook; the texture is reloaded.
  g_hookCalls.clear();
  PrSetPropTextureHook(set, 0, 0, CountingHook);
  EXPECT_EQ(set->props[0]->hook, 0);
  EXPECT_TRUE(g_hookCalls.empty());
  EXPECT_EQ(set->hooks.Count(), 2u);
}

TEST_F(PrDrawTest, ColoursOfBuiltPropsShareEntries) {
  ContentProps props;
  props.props = {At(0, 8, 8), At(0, 9, 8)};
  PrPropSet* set = Make(props);
  ShowAll(set, kCamera, kCamera);
  PrDraw(set, 0, 0, 1, &drawList, nullptr);
  const float tint[5] = {0.5f, 1, 0, 1, 1};
  for (uint32_t prop : {0u, 1u, 0u}) PrSetPropColor(set, prop, tint);
  EXPECT_EQ(set->colors.Count(), 2u);
  EXPECT_EQ(set->props[0]->color, 1);
  EXPECT_EQ(set->props[1]->color, 1);
  // Entry 0 is never matched: an all-zero adjustment is an entry of its own.
  const float zero[5] = {};
  PrSetPropColor(set, 0, zero);
  EXPECT_EQ(set->props[0]->color, 2);
}

TEST_F(PrDrawTest, DebugModesCycleThroughTheDisplayValues) {
  ContentProps props;
  props.props = {At(0, 8, 8), At(0, 9, 8, PR_FLAG_NO_PATH), At(0, 10, 8, PR_FLAG_CLASS)};
  PrPropSet* set = Make(props);
  ShowAll(set, kCamera, kCamera);
  PrDraw(set, 0, 0, 1, &drawList, nullptr);
  struct Row {
    uint32_t mode;
    uint32_t values[3];  // per prop
    uint32_t displayMode;
  };
  const Row rows[] = {{0, {2, 0, 2}, 0},    {1, {1, 1, 0}, 0},    {2, {3, 0, 0}, 0}, {3, {9, 9, 9}, 0},
                      {4, {10, 10, 10}, 0}, {5, {0, 0, 0}, 2},    {6, {0, 0, 0}, 0}};
  uint32_t previous = PR_DEBUG_MODE_NORMAL;
  for (const Row& r : rows) {
    EXPECT_EQ(PrCycleDebugMode(set), previous);
    previous = r.mode;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Inst(set->props[i])->debugDisplayKind, r.values[i]) << r.mode << " " << i;
      EXPECT_EQ(Inst(set->props[i])->displayMode, r.displayMode) << r.mode;
    }
  }
  EXPECT_EQ(set->debugMode, PR_DEBUG_MODE_NORMAL);
}

}  // namespace

namespace {

// The map's props row and its operations by key on the current map.
class PrMapTest : public PrDrawTest {
 protected:
  void SetUp() override {
    PrDrawTest::SetUp();
    map = MapDataCreateEmpty(MAP_KIND_CLIENT, 24576, 24576, &progress);
    ASSERT_TRUE(map && map->props);
    map->params.bounds = kPrRect;
    MapSetCurrent(map);
  }
  void TearDown() override {
    MapSetCurrent(nullptr);
    PrDrawTest::TearDown();
  }
  MsProgress progress;
  MapState* map = nullptr;
};

TEST_F(PrMapTest, TheRowExpandsImportsAndDestroys) {
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_PROPS);
  ContentProps packed;
  packed.props = {ContentProp{}, ContentProp{}};
  packed.props[1].nameIndex = 1;
  packed.keys = {{3, 1}};
  const ContentBytes bytes = ContentPropsStripped(packed);
  MapBloatContext context{};
  context.params.bounds = kPrRect;
  Array<uint8_t> output;
  ASSERT_TRUE(row.bloat(MapDataForm::Bloated, MAP_KIND_CLIENT, uint32_t(bytes.size()), bytes.data(), names.c_str(),
                        &context, &progress, &output));
  Array<uint8_t> direct;
  ASSERT_TRUE(PrBloat(uint32_t(bytes.size()), bytes.data(), names.c_str(), nullptr, &direct));
  EXPECT_EQ(ContentBytes(output.begin(), output.end()), ContentBytes(direct.begin(), direct.end()));
  ASSERT_TRUE(context.props);  // imported for the path data built after it
  EXPECT_EQ(PrFindProp(context.props, 3), 1);
  row.bloatFree(&context);
  EXPECT_EQ(context.props, nullptr);

  // The map's own import replaces the empty set made with the map.
  row.destroy(MapDataForm::Bloated, map);
  EXPECT_EQ(map->props, nullptr);
  LogLines log;
  EXPECT_FALSE(row.import(MapDataForm::Bloated, u"m", 0, 0, 0, nullptr, names.c_str(), &progress, map));
  EXPECT_EQ(map->props, nullptr);
  ASSERT_TRUE(row.import(MapDataForm::Bloated, u"m", 0, 0, output.Count(), output.Data(), names.c_str(), &progress,
                         map));
  EXPECT_EQ(PrGetCount(map->props), 2u);
}

TEST_F(PrMapTest, OperationsByKeyReachTheCurrentMapsProps) {
  PrDestroy(map->props);
  ContentProps props;
  props.props = {At(0, 8, 8), At(0, 9, 8)};
  props.keys = {{21, 1}};
  const ContentBytes bytes = ContentPropsBloated(props);
  map->props = PrImport(kPrRect, uint32_t(bytes.size()), bytes.data(), names.c_str(), false);
  ASSERT_TRUE(map->props);
  PrPropSet* set = map->props;

  // Before the model is made: stored, nothing to answer.
  EXPECT_EQ(MapPropPlaySequence(21, 1, MODEL_PLAY_CLAMP), 0);
  EXPECT_EQ(MapPropLoadSlotTexture(21, 1), 0);
  EXPECT_EQ(MapGetPropFileName(1), nullptr);
  const float tint[5] = {1, 1, 1, 0, 0};
  MapPropSetTint(21, tint);
  MapPropSetColor(99, tint);  // no such key: nothing
  EXPECT_EQ(set->props[1]->color, 1);
  EXPECT_EQ(set->props[0]->color, 0);
  MapPropSetTintOwner(21, 5, CountingHook);
  EXPECT_EQ(set->props[1]->hook, 1);

  ShowAll(set, kCamera, kCamera);
  PrDraw(set, 0, 0, 1, &drawList, nullptr);
  EXPECT_EQ(Inst(set->props[1])->primaryFlags, MODEL_PLAY_CLAMP);
  EXPECT_EQ(std::u16string(MapGetPropFileName(1)), ModelFileName(kTallId));
  EXPECT_EQ(MapGetPropFileName(7), nullptr);
  EXPECT_EQ(MapPropLoadSlotTexture(21, 1), 1);
  EXPECT_EQ(MapPropLoadSlotTexture(22, 1), 0);
  EXPECT_EQ(MapPropPlaySequence(21, 1, 0), 1);
  MapTogglePropDebug();
  EXPECT_EQ(set->debugMode, 0u);

  // Path planes of the keyed prop (prop 1: planes 1 and 2).
  PathDestroy(map->path);
  map->path = PathSetImport(ContentPathBytes(ContentPathPropPlanes({9, 1, 1}))).release();
  ASSERT_TRUE(map->path);
  MapPropSetPathEnabled(21, 1, 0);
  EXPECT_FALSE(PathMapIsBlocked(map->path, 1));
  EXPECT_TRUE(PathMapIsBlocked(map->path, 2));
  MapPropSetPathEnabled(21, 1, 1);
  EXPECT_FALSE(PathMapIsBlocked(map->path, 2));
  MapPropSetPathEnabled(21, 5, 0);  // no such plane: the ground stays open
  MapPropSetPathEnabled(40, 0, 0);  // no such key
  for (uint32_t plane = 0; plane < PathPlaneCount(map->path); ++plane) EXPECT_FALSE(PathMapIsBlocked(map->path, plane));
}

// The map's cinematic mode: the props stop fading, the terrain gets the
// cinematic budget and the groundcover stops occlusion fading; the end puts
// everything back and lets the terrain's tasks run again. The props' switch
// is process-wide: it goes back even when the map has gone meanwhile.
TEST_F(PrMapTest, CinematicModeSwitchesThePartsOfTheMapAndBack) {
  ASSERT_TRUE(map->terrain && map->zones);
  TrnSetUpdateBudget(map->terrain, 0);
  const uint32_t normalBudget = map->terrain->update.modeFactor;
  TrnEnableTasks(map->terrain, false);
  SoundMapSet* const savedSounds = map->sounds;
  SoundMapSet* sounds = SoundMapCreate(nullptr, nullptr);
  map->sounds = sounds;
  MapCinematicBegin();
  EXPECT_EQ(map->cinematic, 1u);
  EXPECT_EQ(sounds->zone.active, 0u);
  EXPECT_EQ(sounds->ambient.active, 1u);
  EXPECT_EQ(g_prCinematic, 1u);
  EXPECT_GT(map->terrain->update.modeFactor, normalBudget);
  EXPECT_EQ(map->zones->map.occlusionOff, 1u);
  MapCinematicEnd();
  EXPECT_EQ(map->cinematic, 0u);
  EXPECT_EQ(g_prCinematic, 0u);
  EXPECT_EQ(map->terrain->update.modeFactor, normalBudget);
  EXPECT_EQ(map->terrain->update.flags & TRN_UPDATE_SUSPENDED, 0u);
  EXPECT_EQ(map->zones->map.occlusionOff, 0u);
  EXPECT_EQ(sounds->zone.active, 1u);
  EXPECT_EQ(sounds->ambient.active, 1u);
  map->sounds = savedSounds;
  SoundMapDestroy(sounds);

  MapCinematicBegin();
  MapSetCurrent(nullptr);
  map = nullptr;
  MapCinematicEnd();
  EXPECT_EQ(g_prCinematic, 0u);
  MapCinematicBegin();  // without a map: only the props' switch
  EXPECT_EQ(g_prCinematic, 1u);
  PrSetCinematicMode(1);
}

}  // namespace

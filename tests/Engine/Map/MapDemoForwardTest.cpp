// Each one-object operation of the map reaches its object on the demo map
// (a map with every chunk), loaded from its expanded stream and drawn once
// on the capture back end so that its props have their models: one call of
// each, checked on the object it should change or read.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"

#include "Archive/DnBloatApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Environment/CubeMapApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/MapWaterApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Props/StApi.h"
#include "support/content/ContentTerrain.h"
#include "support/fixtures/DemoMapFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr uint32_t kFwdHouseKey = 100;  // the first house's key

// The forwarding operations find their objects through the current map, and several need a prop
// whose model exists. SetUp therefore loads the demo map and draws it before the cases run.
class MapDemoForwardTest : public DemoMapFixture {
 protected:
  void SetUp() override {
    DemoMapFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the code below would use a map that may not have loaded.
    if (HasFatalFailure()) return;
    // Half a second of frames looking at the first house from the valley to
    // its north: its model is made and has faded in.
    const auto& house = demo.buildings[0];
    // Height grows towards negative z, so subtracting 600 puts the eye above the house, and y
    // grows to the north.
    const Vec3 eye{house[0], house[1] + 1200, house[2] - 600}, target{house[0], house[1], house[2] - 200};
    // 30 frames of 0.016 seconds make 0.48 seconds.
    for (int frame = 0; frame < 30; ++frame) Frame(eye, target, 0.016f);
  }
};

// Does nothing: the hook's case checks that it was registered and does not wait for a call.
void FwdHook(HGrTexture, uint32_t, uint32_t) {}

// The cases run in table order on one map and keep what earlier ones changed, so several put their
// setting back. An ASSERT inside a case returns from that lambda only, and the cases after it
// still run.
TEST_F(MapDemoForwardTest, EachOperationReachesItsObject) {
  ASSERT_TRUE(map && map->props && map->path && map->sight && map->environment && map->cubeMaps && map->terrain);
  // The key 100 names the house from outside, while this is its index in the props array. Most
  // prop operations take the key; MapGetPropFileName takes the index and MapPickProp answers with
  // it.
  const int32_t house = PrFindProp(map->props, kFwdHouseKey);
  ASSERT_GE(house, 0);
  const IProps::Prop* houseProp = map->props->props[uint32_t(house)];
  const float half = demo.half;

  struct Case {
    const char* operation;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"MapPropSetPathEnabled",
       [&] {
         const uint32_t roof = PathFindPropMap(map->path, house, 0);
         ASSERT_NE(roof, 0u);
         MapPropSetPathEnabled(kFwdHouseKey, 0, 0);
         // The low bit means closed, so passing 0 sets it and passing 1 clears it. The case ends
         // with the roof open again.
         EXPECT_TRUE(map->path->planeStates[roof] & 1);
         MapPropSetPathEnabled(kFwdHouseKey, 0, 1);
         EXPECT_FALSE(map->path->planeStates[roof] & 1);
       }},
      {"MapPropPlaySequence",
       [&] {
         EXPECT_EQ(MapPropPlaySequence(kFwdHouseKey, 0, 2), 1);  // the model was made by the draw
         // The third argument, 2, is what ends up in the prop's flags.
         EXPECT_EQ(houseProp->sequenceFlags, 2u);
       }},
      {"MapPropLoadSlotTexture",
       [&] {
         ASSERT_NE(houseProp->model, nullptr);
         // Compared with the direct call on the same model, so the case does not need to know
         // which texture the slot holds.
         EXPECT_EQ(MapPropLoadSlotTexture(kFwdHouseKey, 0), ModelLoadSlotTexture(houseProp->model, 0));
       }},
      {"MapPropSetColor",
       [&] {
         const float tint[5] = {0.5f, 0.25f, 1, 1, 0};
         MapPropSetColor(kFwdHouseKey + 1000, tint);  // no such key: nothing changes
         // One entry is there before any colour is set, which keeps index 0 free to mean that a
         // prop has no colour. The check after the real key therefore looks for an index other
         // than 0.
         EXPECT_EQ(map->props->colors.Count(), 1u);
         MapPropSetColor(kFwdHouseKey, tint);
         ASSERT_NE(houseProp->color, 0u);
         EXPECT_EQ(map->props->colors[houseProp->color].values[1], 0.25f);
       }},
      {"MapPropSetTextureHook",
       [&] {
         MapPropSetTextureHook(kFwdHouseKey, 77, FwdHook);
         // As with colours, index 0 stands for no hook, and the value 77 shows that the entry
         // found is the one made here.
         ASSERT_NE(houseProp->hook, 0u);
         EXPECT_EQ(map->props->hooks[houseProp->hook].value, 77u);
       }},
      {"MapGetPropFileName",
       [&] {
         const wchar* name = MapGetPropFileName(uint32_t(house));
         ASSERT_TRUE(name);
         EXPECT_EQ(std::u16string(name), houseProp->file->name);
       }},
      {"MapPickProp",
       [&] {
         const auto& h = demo.buildings[0];
         float distance = 1e6f;
         uint32_t index = 99;

         EXPECT_TRUE(MapPickProp({h[0], h[1] + 1000, h[2] - 200}, {h[0], h[1], h[2] - 200}, &distance, &index));
         EXPECT_EQ(index, uint32_t(house));
         // The ray starts 1000 units north of the house's centre and hits after about 800, which
         // puts the wall about 200 from the centre.
         EXPECT_NEAR(distance, 800, 10);  // to the north wall
       }},
      {"MapSetSightObjectState",
       [&] {
         MapSetSightObjectState(kFwdHouseKey, 2);
         uint32_t marked = 0;
         // Counts the objects in state 2; exactly one shows that the key picked out a single
         // object and left the others alone.
         for (uint32_t s : map->sight->states) marked += s == 2;
         EXPECT_EQ(marked, 1u);
       }},
      {"MapEnvFade",
       [&] {
         // The stored region's settings onto the defaults (no tag 9).
         ASSERT_NE(map->environment->defaults.s.fogStart, map->environment->regions[1]->s.fogStart);
         MapEnvFade(9, 7, 2.0f);
         // Read straight after the call with no frame drawn between. The two values were seen to
         // differ before it, so their being equal now is the call's doing.
         EXPECT_EQ(map->environment->defaults.s.fogStart, map->environment->regions[1]->s.fogStart);
       }},
      {"MapStartFireworks and MapStopFireworks",
       [&] {
         const wchar* const textures[4] = {u"flash.dds", u"sphere.dds", u"trail.dds", u"spare.dds"};
         MapStartFireworks(textures, u"night.dds", u"bang.wav", 0);
         EXPECT_NE(map->environment->fireworks, nullptr);
         MapStopFireworks();
         // The pointer must be null again, not merely stopped, as it is what tells whether
         // fireworks exist.
         EXPECT_EQ(map->environment->fireworks, nullptr);
       }},
      {"MapGetEnvShadowInfo",
       [&] {
         uint32_t got[5], expected[5];
         // The first argument chooses between two queries of the environment: 0 gives the plain
         // one and 1 the alternative, each compared with its direct call.
         MapGetEnvShadowInfo(0, got);
         EnvGetShadowInfo(map->environment, expected);
         EXPECT_EQ(std::vector<uint32_t>(got, got + 5), std::vector<uint32_t>(expected, expected + 5));
         MapGetEnvShadowInfo(1, got);
         EnvGetShadowInfoAlt(map->environment, expected);
         EXPECT_EQ(std::vector<uint32_t>(got, got + 5), std::vector<uint32_t>(expected, expected + 5));
       }},
      {"MapEnvSelectLight",
       [&] {
         MapEnvSelectLight(1);
         EXPECT_NE(GrLightZoneGetCurrent(), GrLightZoneGetDefault());
         // Goes back to the default light so that the cases after this one do not run under the
         // selected zone.
         MapEnvSelectLight(0);
         EXPECT_EQ(GrLightZoneGetCurrent(), GrLightZoneGetDefault());
       }},
      {"MapEnvGetWaterKind", [&] { EXPECT_EQ(MapEnvGetWaterKind(), map->environment->current.waterKind); }},
      {"MapGetWaterLevel", [&] { EXPECT_EQ(MapGetWaterLevel(), map->water->level); }},
      {"MapGetCubeMapAt",
       [&] {
         // The lake's centre is nearest to sample 0, and a point a quarter of the half width north
         // of the origin belongs to sample 1.
         EXPECT_EQ(MapGetCubeMapAt(demo.lakeCentre[0], demo.lakeCentre[1], 0), map->cubeMaps->samples[0].texture);
         EXPECT_EQ(MapGetCubeMapAt(0, half / 4, 0), map->cubeMaps->samples[1].texture);
       }},
      {"MapGetCubeMap",
       [&] {
         HGrTextureCube cube = MapGetCubeMap(1), direct = CubeMapGet(map->cubeMaps, 1);
         EXPECT_EQ(cube, direct);
         // Each getter hands out a reference of its own, so both are closed even though they are
         // the same cube.
         if (cube) HandleClose(cube);
         if (direct) HandleClose(direct);
       }},
      {"MapGetTerrainGridRect",
       [&] {
         uint32_t rect[4] = {};
         MapGetTerrainGridRect(rect);
         // A block is 3072 units and a cell 96, which makes 32 cells a side. The extra 1 is the
         // vertex that closes the far edge.
         EXPECT_EQ(rect[2] - rect[0], 32 * DemoMapFixture::kBlocks + 1);  // vertices
         EXPECT_EQ(rect[3] - rect[1], 32 * DemoMapFixture::kBlocks + 1);
       }},
      {"MapTerrainQueryRect",
       [&] {
         const float world[4] = {-half, -half, half, half};
         uint32_t cells[4] = {};
         // The last two outputs may be left out by passing null.
         EXPECT_TRUE(MapTerrainQueryRect(world, 1, cells, nullptr, nullptr));
         EXPECT_GT(cells[2], cells[0]);
       }},
      {"MapTerrainIterInit and MapGetTerrainAltitude",
       [&] {
         // The lake's floor lies under the water, the hills above it.
         EXPECT_GT(MapGetTerrainAltitude(demo.lakeCentre[0], demo.lakeCentre[1]), 300.0f);
         TrnMapIter it;
         ASSERT_TRUE(MapTerrainIterInit(&it, 0, 0, 4, 4));
         ASSERT_TRUE(it.cur);
         // The grid starts at the north-west corner, so its first height belongs to x = -half and
         // y = +half. The expected height goes through the same quantising as the stored one,
         // which allows an exact comparison.
         EXPECT_EQ(*it.cur, float(ContentTrnQuantiseHeight(ContentDemoMapHeight(DemoMapFixture::kSeed, DemoMapFixture::kBlocks, -half, half))));
       }},
      {"MapTerrainTexIterInit",
       [&] {
         TrnMapTexIter it;
         ASSERT_TRUE(MapTerrainTexIterInit(&it, 0, 0, 4, 4));
         ASSERT_TRUE(it.cur);
         // The map has four terrain textures, so an index has to lie between 0 and 3.
         EXPECT_LT(*it.cur, 4u);
       }},
      {"MapTerrainGetFlagTable",
       [&] {
         uint32_t count = 0;
         const uint32_t* flags = MapTerrainGetFlagTable(&count);
         ASSERT_EQ(count, 4u);
         EXPECT_EQ(std::vector<uint32_t>(flags, flags + 4), (std::vector<uint32_t>{4, 8, 12, 16}));
       }},
      {"MapTerrainUnitSize",
       [&] {
         float size[2] = {};
         MapTerrainUnitSize(size, 0);
         // Level 0 is the size of a block and level 1 that of a chunk, so 3072 / 96 = 32 chunks
         // lie along a block's side.
         EXPECT_EQ(size[0], 3072.0f);
         MapTerrainUnitSize(size, 1);
         EXPECT_EQ(size[1], 96.0f);
       }},
      {"MapTerrainEnableTasks",
       [&] {
         MapTerrainEnableTasks(0);
         // Passing 0 sets the suspended flag; the second call clears it, so the terrain is left
         // running.
         EXPECT_TRUE(map->terrain->update.flags & TRN_UPDATE_SUSPENDED);
         MapTerrainEnableTasks(1);
         EXPECT_FALSE(map->terrain->update.flags & TRN_UPDATE_SUSPENDED);
       }},
      {"MapSetTerrainBudget",
       [&] {
         MapSetTerrainBudget(2);
         // Copied before the second call, which overwrites the field.
         const float two = map->terrain->update.modeFactor;
         MapSetTerrainBudget(0);
         EXPECT_NE(map->terrain->update.modeFactor, two);
       }},
      {"MapTerrainGetTexInfo",
       [&] {
         uint32_t count = 0;
         const uint16_t* colours = MapTerrainGetTexInfo(&count);
         ASSERT_EQ(count, 4u);
         // The first texture's grass green, red 70, green 140, blue 50, within
         // a step of 5-6-5 after the block compression.
         EXPECT_EQ(colours[0] >> 11, 70 >> 3);
         EXPECT_NEAR(colours[0] >> 5 & 63, 140 >> 2, 1);
         EXPECT_EQ(colours[0] & 31, 50 >> 3);
       }},
      {"MapTerrainGetChunkLight",
       [&] {
         // The frames made the light texture of the chunk under the camera.
         const auto& h = demo.buildings[0];
         // Columns count eastwards from -half and rows southwards from +half, in chunks of 96. A
         // house 200 units from the west edge would be in column 2, as 200 / 96 is 2.08 and the
         // fraction is cut off.
         const uint32_t x = uint32_t((h[0] + half) / 96), y = uint32_t((half - h[1]) / 96);
         HandleRec* direct = TrnTexGetChunkTexture(map->terrain, x, y, nullptr);
         HandleRec* light = MapTerrainGetChunkLight(x, y);
         EXPECT_TRUE(light);
         EXPECT_EQ(light != nullptr, direct != nullptr);
         // Both calls hand out a handle that the caller has to close, whether or not they name the
         // same texture.
         if (light) HandleClose(light);
         if (direct) HandleClose(direct);
         // A column far outside the grid is answered with null and does not read past the chunks.
         EXPECT_EQ(MapTerrainGetChunkLight(100000, 0), nullptr);
       }},
      {"MapPathIsUpToDate", [&] { EXPECT_TRUE(MapPathIsUpToDate()); }},
      {"MapMissionGetEntry and MapMissionGetCount",
       [&] {
         EXPECT_EQ(MapMissionGetCount(1), 2u);
         const MapMissionEntry* exit = MapMissionGetEntry(1, 1);
         ASSERT_TRUE(exit);
         // Mission coordinates are kept as whole numbers, so the expected value is cut to an
         // integer in the same way before it is compared.
         EXPECT_EQ(exit->x, float(int32_t(half - 200)));
       }},
      {"MapGetLoadingCamera",
       [&] {
         Vec3 eye{}, target{};
         MapGetLoadingCamera(&eye, &target);
         EXPECT_EQ(target.x, demo.lakeCentre[0]);
       }},
      {"MapGetRect", [&] { EXPECT_EQ(MapGetRect(), (MapRect{-half, -half, half, half})); }},
  };
  // The trace puts the operation's name into a failure message, since the lambdas themselves carry
  // none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    c.call();
  }
}

}  // namespace

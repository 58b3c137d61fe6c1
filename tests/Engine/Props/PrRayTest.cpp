// Rays and segments against props on the capture back end: the bounding
// cylinder, the drawables of this frame's main pass and the collision
// meshes of the listed props; and the sight data's row of the map's chunk
// table with the map's forwarder.
#include "Engine/Props/PrApi.h"

#include "Engine/Map/MapFileApi.h"
#include "Engine/Props/PrInternal.h"
#include "Engine/Props/StApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "support/content/ContentProps.h"
#include "support/content/ContentSight.h"
#include "support/fixtures/PathBuildSets.h"
#include "support/fixtures/ModelFixture.h"
#include "support/fixtures/ZnFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const MapRect kRayRect{-12288, -12288, 12288, 12288};
constexpr uint32_t kRayModelId = 0x7B10;

// A cube of half size 1 with two square collision meshes at model z 5 and
// -5, and reference point 0 giving radius 50, top 100 and bottom 0.
ContentModel RayModel() {
  ContentModel m = ContentModelCube();
  for (float z : {5.0f, -5.0f}) {
    ContentModelCollisionMesh mesh;
    mesh.positions = {{-10, -10, z}, {10, -10, z}, {10, 10, z}, {-10, 10, z}};
    mesh.indices = {0, 2, 1, 0, 3, 2};
    m.collisionMeshes.push_back(mesh);
  }
  m.points[0].value = {50, 100, 0};
  return m;
}

ContentProp RayProp(std::array<float, 3> at, float scale = 1) {
  ContentProp p;
  p.position = at;
  p.scale = scale;
  p.radius = 100;
  return p;
}

class PrRayTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    names = ContentPropsNameList({PutModel(RayModel(), kRayModelId)});
  }
  void TearDown() override {
    for (PrPropSet* s : made) PrDestroy(s);
    ModelFixture::TearDown();
  }
  PrPropSet* Make(const std::vector<ContentProp>& list) {
    ContentProps props;
    props.props = list;
    const ContentBytes bytes = ContentPropsBloated(props);
    PrPropSet* set = PrImport(kRayRect, uint32_t(bytes.size()), bytes.data(), names.c_str(), false);
    EXPECT_TRUE(set);
    if (set) made.push_back(set);
    return set;
  }
  // Lists every prop and runs a main pass, which makes their models.
  void DrawAll(PrPropSet* set) {
    const std::vector<uint32_t> every(100, ~0u);
    const Vec3 camera{0, 0, -500};
    PrUpdateWithBits(set, camera, camera, 1e9f, every.data(), nullptr);
    drawList.SetCount(0);
    PrDraw(set, 0, 0, ++key, &drawList, nullptr);
  }

  std::u16string names;
  std::vector<PrPropSet*> made;
  Array<HGrModel> drawList{64};
  uint32_t key = 0;
};

TEST_F(PrRayTest, BoundsMeetTheScaledCylinder) {
  // Scale 2: radius 100, top at z -200, bottom at z 0.
  PrPropSet* set = Make({RayProp({0, 0, 0}, 2)});
  ASSERT_TRUE(set);
  DrawAll(set);
  struct Case {
    const char* name;
    Vec3 origin, direction;
    float distance;
    bool hit;
    float after;
  };
  const Case cases[] = {
      {"too short to test", {-300, 0, -50}, {1, 0, 0}, 0.05f, false, 0.05f},
      {"through the side", {-300, 0, -50}, {1, 0, 0}, 600, true, 200},
      {"above the top", {-300, 0, -250}, {1, 0, 0}, 600, false, 600},
      {"below the bottom", {-300, 0, 10}, {1, 0, 0}, 600, false, 600},
      {"beside it", {-300, 150, -50}, {1, 0, 0}, 600, false, 600},
      {"down through the top", {-300, 0, -260}, {1, 0, 0.2f}, 600, true, 200},
      {"stopping short", {-300, 0, -50}, {1, 0, 0}, 150, false, 150},
  };
  for (const Case& c : cases) {
    float distance = c.distance;
    EXPECT_EQ(PrIntersectBounds(set, 0, c.origin, c.direction, &distance), c.hit) << c.name;
    EXPECT_NEAR(distance, c.after, 1e-3) << c.name;
  }
}

TEST_F(PrRayTest, DrawnTestsOnlyTheDrawablesOfThisFramesMainPass) {
  PrPropSet* set = Make({RayProp({0, 0, 0}, 2)});
  PrPropSet* neverDrawn = Make({RayProp({0, 0, 0}, 2)});
  ASSERT_TRUE(set && neverDrawn);
  DrawAll(set);
  const Vec3 origin{0, 0, -100}, down{0, 0, 1};
  float distance = 1000;
  EXPECT_TRUE(PrIntersectDrawn(set, 0, origin, down, &distance));
  EXPECT_NEAR(distance, 98, 1e-3);  // the cube's top face at z -2
  distance = 1000;
  EXPECT_FALSE(PrIntersectDrawn(set, 0, {500, 0, -100}, down, &distance));
  EXPECT_EQ(distance, 1000);
  // A later main pass that did not draw it.
  ++set->mainStamp;
  EXPECT_FALSE(PrIntersectDrawn(set, 0, origin, down, &distance));
  EXPECT_FALSE(PrIntersectDrawn(neverDrawn, 0, origin, down, &distance));
  EXPECT_EQ(distance, 1000);
}

TEST_F(PrRayTest, TheSegmentAnswersTheNearestListedPropAndItsPart) {
  struct Case {
    const char* name;
    std::vector<ContentProp> props;
    Vec3 origin;
    bool hit;
    uint32_t prop, part;
    float distance;
  };
  // Looking down from z -1000: the upper prop's first mesh (model z 5, world
  // z -195) counts, though its second lies nearer.
  const Case cases[] = {
      {"upper prop first", {RayProp({0, 0, -200}), RayProp({0, 0, 0})}, {2, 3, -1000}, true, 0, 1, 805},
      {"upper prop last", {RayProp({0, 0, 0}), RayProp({0, 0, -200})}, {2, 3, -1000}, true, 1, 1, 805},
      {"beside them", {RayProp({0, 0, 0}), RayProp({0, 0, -200})}, {40, 3, -1000}, false, 0, 0, 2000},
  };
  for (const Case& c : cases) {
    PrPropSet* set = Make(c.props);
    ASSERT_TRUE(set);
    DrawAll(set);
    float distance = 2000;
    uint32_t prop = 9, part = 9;
    EXPECT_EQ(PrIntersectSegment(set, c.origin, {0, 0, 1}, &distance, &prop, &part), c.hit) << c.name;
    EXPECT_EQ(prop, c.prop) << c.name;
    EXPECT_EQ(part, c.part) << c.name;
    EXPECT_NEAR(distance, c.distance, 1e-3) << c.name;
  }
}

class StMapTest : public PrRayTest {
 protected:
  void SetUp() override {
    PrRayTest::SetUp();
    map = MapDataCreateEmpty(MAP_KIND_CLIENT, 24576, 24576, &progress);
    ASSERT_TRUE(map && map->sight);
    map->params.bounds = kRayRect;
    MapSetCurrent(map);
  }
  void TearDown() override {
    MapSetCurrent(nullptr);
    PrRayTest::TearDown();
  }
  MsProgress progress;
  MapState* map = nullptr;
};

TEST_F(StMapTest, TheRowBuildsImportsAndTheMapForwardsStates) {
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_SIGHT);
  // The empty set made with the map answers no hit.
  float fraction = 5;
  EXPECT_FALSE(StIntersectSegment(map->sight, {0, 0, 0}, {10, 0, 0}, 0, &fraction, 0));
  EXPECT_EQ(fraction, 5);

  const ContentBytes packed = ContentSightStripped();
  MapBloatContext context{};
  context.params.bounds = kRayRect;
  Array<uint8_t> output, direct;
  ASSERT_TRUE(row.bloat(MapDataForm::Bloated, MAP_KIND_CLIENT, uint32_t(packed.size()), packed.data(), nullptr,
                        &context, &progress, &output));
  ASSERT_TRUE(StBloat(&context, 0, uint32_t(packed.size()), packed.data(), nullptr, nullptr, nullptr, &direct));
  EXPECT_EQ(ContentBytes(output.begin(), output.end()), ContentBytes(direct.begin(), direct.end()));

  // A keyed object whose volume needs state 1.
  ContentSight s;
  ContentSightObject keyed;
  keyed.volumeSet = s.AddVolumeSet({{0x9, ContentSightBox({1, 1, 1})}});
  keyed.key = 7;
  s.objects.push_back(keyed);
  s.AddNode(0, {0});
  const ContentBytes bytes = ContentSightBloated(s);
  row.destroy(MapDataForm::Bloated, map);
  EXPECT_EQ(map->sight, nullptr);
  ASSERT_TRUE(row.import(MapDataForm::Bloated, u"m", 0, 0, uint32_t(bytes.size()), bytes.data(), nullptr, &progress,
                         map));
  const Vec3 from{-5, 0, 0}, to{5, 0, 0};
  EXPECT_FALSE(StIntersectSegment(map->sight, from, to, 0, &fraction, 0));
  MapSetSightObjectState(7, 1);
  EXPECT_TRUE(StIntersectSegment(map->sight, from, to, 0, &fraction, 0));
  EXPECT_NEAR(fraction, 0.4f, 1e-6);
  MapSetSightObjectState(8, 2);  // no such key
  EXPECT_TRUE(StIntersectSegment(map->sight, from, to, 0, &fraction, 0));
}

class StZoneTest : public ZnFixture {};

TEST_F(StZoneTest, SolidGroundcoverGivesUnkeyedObjectsFacingNorth) {
  const float bounds[4] = {0, 0, 6144, 6144};
  MakeTerrain(bounds, [](uint32_t, uint32_t) { return -100.0f; });
  // A rock of collision radius 12 (bound record kind 1) with one sight box.
  ContentModel rock = ContentModelTriangle();
  std::array<uint8_t, 16> bound{1};
  const float radii[2] = {12, 24};
  std::memcpy(&bound[4], radii, 8);
  rock.collisionShapes = {bound};
  ContentModel::Outline box;
  for (const ContentSightPlane& p : ContentSightBox({10, 10, 10})) box.records.push_back(ContentModelSightPlane(p));
  rock.outlines = {box};
  mem.Add(0x610, MDL_STREAM_COLLISION, ContentModelCollision(rock).Bytes());
  const std::u16string name = PutModel(rock, 0x610);
  ContentZnEntry e = ZnTestEntry(20, 0, 0.3f, {name});
  e.scaleVariance = 0.2f;
  ASSERT_NE(BuildOneZone(bounds, {e}), nullptr);
  ZnUpdate(set, {3000, 3000, 0}, {0, 0, 0});
  Array<ZnPlacement> placements;
  ZnCollectPlacements(set, 1, true, &placements);
  ASSERT_GT(placements.Count(), 10u);
  bool turned = false;
  for (const ZnPlacement& p : placements) turned = turned || p.forward[0] != 0;
  ASSERT_TRUE(turned);  // the placements face their own ways

  MapBloatContext context{};
  context.params.bounds = {bounds[0], bounds[1], bounds[2], bounds[3]};
  const ContentBytes packed = ContentSightStripped();
  Array<uint8_t> out;
  ASSERT_TRUE(StBloat(&context, 0, uint32_t(packed.size()), packed.data(), nullptr, set, nullptr, &out));
  StSightSet* sight = StImport(nullptr, context.params.bounds, out.Count(), out.Data());
  ASSERT_TRUE(sight);
  EXPECT_EQ(sight->data.objects.Count(), placements.Count());
  for (const StObject& o : sight->data.objects) {
    EXPECT_EQ(o.key, -1);
    // Not turned about z, whatever the placement's own forward vector.
    EXPECT_EQ(o.rows[0][1], 0);
    EXPECT_EQ(o.rows[1][0], 0);
  }
  StDestroy(sight);
}

}  // namespace

namespace {

// The map's segment test and pick over props and the empty map's level ground at z -100.
class PrMapQueryTest : public StMapTest {
 protected:
  // The props become the map's, drawn once.
  void UseProps(const std::vector<ContentProp>& list) {
    PrPropSet* set = Make(list);
    ASSERT_TRUE(set);
    made.pop_back();
    PrDestroy(map->props);
    map->props = set;
    DrawAll(set);
  }
};

TEST_F(PrMapQueryTest, TheSegmentTakesTheNearerOfPropAndTerrain) {
  struct Case {
    const char* name;
    std::vector<ContentProp> props;
    float hitZ;  // of the segment from z -1000 straight down
  };
  const Case cases[] = {
      {"prop above the ground", {RayProp({0, 0, -200})}, -195},
      {"prop under the ground", {RayProp({0, 0, 300})}, -100},
      {"no prop under the segment", {RayProp({0, 900, -200})}, -100},
  };
  for (const Case& c : cases) {
    UseProps(c.props);
    Vec3 hit{};
    uint32_t plane = 9;
    EXPECT_TRUE(MapIntersectSegment({2, 3, -1000}, {0, 0, 1}, &hit, &plane)) << c.name;
    EXPECT_NEAR(hit.z, c.hitZ, 1e-2) << c.name;
    EXPECT_EQ(plane, 0u) << c.name;  // the map has no prop planes
  }
}

// Along x at the cubes' height: the nearest drawn cube, the first of equals.
TEST_F(PrMapQueryTest, ThePickTakesTheNearestPropAndTheFirstOfEquals) {
  struct Case {
    const char* name;
    std::vector<ContentProp> props;
    bool picked;
    uint32_t index;
    float distance;
  };
  const Case cases[] = {
      {"one prop", {RayProp({0, 0, -200})}, true, 0, 999},
      {"nearer prop second", {RayProp({0, 0, -200}), RayProp({-500, 0, -200})}, true, 1, 499},
      {"equal props: the first", {RayProp({0, 0, -200}), RayProp({0, 0, -200})}, true, 0, 999},
      {"beside the segment", {RayProp({0, 900, -200})}, false, 0, 5000},
  };
  for (const Case& c : cases) {
    UseProps(c.props);
    float distance = 5000;
    uint32_t index = 9;
    EXPECT_EQ(MapPickProp({-1000, 0, -200.5f}, {1000, 0, -200.5f}, &distance, &index), c.picked) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
    EXPECT_NEAR(distance, c.distance, 1e-2) << c.name;
  }
}

// Plane i of the built path maps belongs to prop i; each prop's model file
// flags give the footstep code of its planes.
TEST_F(PrMapQueryTest, SurfaceCodesOfPropPlanesFollowTheModelFlags) {
  const uint32_t flags[] = {0, 0x100, 0x110, 0x10, 0x90, 0x80, 0x40};
  const uint32_t codes[] = {0, 28, 28, 40, 40, 12, 0};
  std::vector<std::u16string> models;
  std::vector<ContentProp> props;
  std::vector<std::vector<uint8_t>> planes;
  for (uint32_t i = 0; i < std::size(flags); ++i) {
    ContentModel model = RayModel();
    model.fileFlags = flags[i];
    models.push_back(PutModel(model, kRayModelId + 1 + i));
    ContentProp prop = RayProp({float(i) * 300, 0, -200});
    prop.nameIndex = uint16_t(i);
    props.push_back(prop);
    planes.push_back(PathBuildOne(PathBuildRoom(-1000, -1000, 1000, 1000), i).bytes);
  }
  names = ContentPropsNameList(models);
  UseProps(props);
  PathSetPtr set = PathBuiltImport(planes);
  ASSERT_TRUE(set);
  PathDestroy(map->path);
  map->path = set.release();
  for (uint32_t i = 1; i < std::size(flags); ++i)
    EXPECT_EQ(MapGetSurfacePropFlags({10, 10, int32_t(i), nullptr}), codes[i]) << std::hex << flags[i];
  // The ground's code comes from the terrain's texture flags: none here, so 4.
  EXPECT_EQ(MapGetSurfacePropFlags({10, 10, 0, nullptr}), 4u);
}

// On a prop plane the altitude is the higher of the ground (z -100) and the
// prop's collision surface (model z 5 over the prop's z).
TEST_F(PrMapQueryTest, AltitudeOnAPropPlaneIsTheHigherSurface) {
  struct Case {
    const char* name;
    float propZ;
    bool found;
    float altitude;
  } cases[] = {
      {"prop surface above the ground", -200, true, -195},
      {"prop surface under the ground", 300, true, -100},
  };
  for (const Case& c : cases) {
    UseProps({RayProp({900, 900, 0}), RayProp({0, 0, c.propZ})});
    PathSetPtr set = PathBuiltImport({PathBuildOne(PathBuildRoom(-1000, -1000, 1000, 1000)).bytes,
                                      PathBuildOne(PathBuildRoom(-1000, -1000, 1000, 1000), 1).bytes});
    ASSERT_TRUE(set);
    PathDestroy(map->path);
    map->path = set.release();
    float z = 0;
    Vec3 normal{};
    EXPECT_EQ(MapQueryAltitude({2, 3, 1, nullptr}, &z, 0, &normal), c.found) << c.name;
    EXPECT_NEAR(z, c.altitude, 1e-2) << c.name;
    EXPECT_EQ(normal.z, -1) << c.name;
    EXPECT_EQ(normal.x, 0) << c.name;
  }
}

}  // namespace

// The path build input gathered from a terrain and collision outlines, the
// planes written from it, and the expansion of packed path blocks over a
// forge valley, read back by the importer.
#include "Engine/Path/CollApi.h"
#include "Engine/Path/LocApi.h"
#include "Engine/Path/PathDataApi.h"

#include "Base/rtl/CrcApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Props/PrApi.h"
#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentPath.h"
#include "support/content/ContentProps.h"
#include "support/content/ContentSight.h"
#include "support/content/ContentTerrain.h"
#include "support/fakes/MapRecordingRows.h"
#include "support/fixtures/MapContextTest.h"
#include "support/fixtures/ZnFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Follows path data from its sources to a loaded map: walls gathered from a terrain and collision
// outlines, planes written from them, and packed blocks expanded and imported. The fixture makes a
// valley terrain and fills the MapBloatContext; a case adds collision, props or zones to it before
// calling Gather or Bloat, since both read the context at the call. Results are judged by the log
// lines, the checksum state and point queries on the imported set. The closing cases compare the
// fuzz seeds and take a whole map file through expansion and load.
const float kPdBounds[4] = {-3072, -3072, 3072, 3072};
constexpr uint32_t kPdVersion2 = 0x02000000;

// A bowl of flat ground 10 cells across around the origin inside ridges
// too steep to walk, and (with `trees`) a zone of solid trees over the map.
class PathDataTest : public ZnFixture {
 protected:
  void SetUp() override {
    ZnFixture::SetUp();
    const std::vector<float> valley = ContentTrnShapeHeights(ContentTrnShape::Valley, 64, 64);
    // An index of 64 or more repeats the last row or column, so a request past the edge does not
    // read outside the 64 x 64 heights.
    MakeTerrain(kPdBounds, [&](uint32_t x, uint32_t y) { return valley[std::min(y, 63u) * 64 + std::min(x, 63u)]; });
    context.params.bounds = {kPdBounds[0], kPdBounds[1], kPdBounds[2], kPdBounds[3]};
    context.params.flags = kPdVersion2;
    // Set after MakeTerrain, because the context keeps the pointer that call has filled in.
    context.terrain = terrain;
  }
  void TearDown() override {
    // The fixture owns the collision a case loads; in cases without one the pointer is still null
    // here. Props are not freed here, so a case that makes them destroys them itself.
    CollDestroy(context.collision);
    ZnFixture::TearDown();
  }

  // The ASSERT leaves only this helper, not the calling test, so a caller must check for itself
  // that there are trees.
  void AddTrees() {
    const std::u16string tree = PutZnModel(0x7A0, 30);
    ContentZnEntry e = ZnTestEntry(80, 0, 0.5f, {tree});
    ASSERT_NE(BuildOneZone(kPdBounds, {e}), nullptr);
    context.zones = set;
  }

  // Runs the gathering step alone, without building planes. Collision comes from the context, so a
  // case has to load it first.
  bool Gather(std::vector<PathSeedPoint> seeds, PathDataInput* in) {
    const MapRect& b = context.params.bounds;
    return PathDataGather(2, b, context.params.flags, uint32_t(seeds.size()), seeds.data(), terrain, nullptr,
                          context.collision, nullptr, in);
  }

  // The expansion of a packed block with the valley's seeds.
  bool Bloat(const ContentPathPacked& packed, Array<uint8_t>* out) {
    const ContentBytes bytes = ContentPathPackedBytes(packed);
    MsProgress progress;
    return PathBloat(&context, uint32_t(bytes.size()), bytes.data(), &progress, out);
  }
  // Two seeds on the valley floor. With the default checksum 0 the block still expands but counts
  // as out of sync, because the checksum that gets built is not 0.
  static ContentPathPacked Valley(uint32_t checksum = 0) {
    ContentPathPacked p;
    p.seeds = {{0, 0}, {300, -200}};
    p.checksum = checksum;
    return p;
  }
  struct SetDeleter {
    void operator()(PathMapSet* s) const { PathDestroy(s); }
  };
  using SetPtr = std::unique_ptr<PathMapSet, SetDeleter>;
  // A refused import gives an empty pointer, which the cases assert on before using it; otherwise
  // the set is destroyed with the pointer.
  static SetPtr Import(const Array<uint8_t>& out) {
    const uint32_t guid[4] = {1, 2, 3, 4};
    return SetPtr(PathImport(guid, out.Count(), out.Data(), nullptr));
  }

  // A props set of one prop at the origin whose model has the collision
  // points given (plane, flags, x, y), owning the planes they name.
  PrPropSet* MakeProps(uint32_t id, const std::vector<std::array<float, 4>>& points) {
    ContentModel m;
    for (const auto& [plane, flags, x, y] : points)
      m.collisionShapes.push_back(ContentModelCollisionPoint(uint8_t(plane), uint8_t(flags), 0, 0, {x, y, 0}));
    m.points = {{1, {7, 7, 7}}, {0, {0, 0, 0}}};
    // The model's collision stream is stored under the id before the props are expanded, as the
    // props name the model only by the file name made from that id.
    mem.Add(id, MDL_STREAM_COLLISION, ContentModelCollision(m).Bytes());
    wchar file[FILE_NAME_CHARS];
    FileIdToName(id, file);
    const std::u16string names = ContentPropsNameList({file});
    ContentProps packed;
    ContentProp prop;
    prop.scaleCode = 128;  // full size
    packed.props = {prop};
    const ContentBytes bytes = ContentPropsStripped(packed);
    Array<uint8_t> expanded;
    // A failed expansion gives null, like a failed import, so the callers assert the result before
    // they expand the map.
    if (!PrBloat(uint32_t(bytes.size()), bytes.data(), names.c_str(), nullptr, &expanded)) return nullptr;
    return PrImport(context.params.bounds, expanded.Count(), expanded.Data(), names.c_str(), true);
  }

  MapBloatContext context{};
  LogLines log;
};

TEST_F(PathDataTest, SeedsAreRoundedToMultiplesOfFourAndRangeChecked) {
  PathDataInput in;
  // The samples pin the odd spots of the rounding: 130 and -130 lie midway and go towards zero, to
  // 128 and -128, while 7.5 goes to 8. -2.6 is expected at 0 although -4 is nearer, so plain
  // nearest rounding would not pass.
  ASSERT_TRUE(Gather({{130, -130}, {-2.6f, 7.5f}}, &in)) << testing::PrintToString(log.Lines());
  ASSERT_EQ(in.seeds.Count(), 2u);
  EXPECT_EQ(in.seeds[0].x, 128.0);
  EXPECT_EQ(in.seeds[0].y, -128.0);
  EXPECT_EQ(in.seeds[1].x, 0.0);
  EXPECT_EQ(in.seeds[1].y, 8.0);
  // Without props, the ground is the only plane that can have walls.
  for (const PathBuildSegment& s : in.segments) EXPECT_EQ(s.plane, 0u);

  // One value too far on x and one on negative y, each next to a good seed, so that the failure
  // can come only from the far one.
  for (const PathSeedPoint far : {PathSeedPoint{131071, 0}, PathSeedPoint{0, -131071}}) {
    PathDataInput none;
    log.Clear();
    EXPECT_FALSE(Gather({{0, 0}, far}, &none));
    EXPECT_TRUE(log.Has("out of range"));
  }
  // No seed on walkable ground: no ground outline, a failure.
  PathDataInput off;
  EXPECT_FALSE(Gather({}, &off));
  EXPECT_TRUE(log.Has("no walkable ground"));
}

TEST_F(PathDataTest, CollisionLinksTakeTheirDirectionFromTheStoredOrder) {
  ContentCollision c;
  c.outlines = {
      {{0, 0, 1}, {0, -300, 0}},    // stored upper first: link flags 1
      {{0, 100, 1}, {300, 100, 0}},  // the later point is the upper one: 2
      {{100, 0, 2}, {100, -300, 0}},
      {{200, 200, 2}, {400, 200, 0}},
      {{50, 60, 0}, {50, 60, 0}},    // degenerate
  };
  const ContentBytes bytes = ContentCollisionBytes(c);
  context.collision = CollLoad(uint32_t(bytes.size()), bytes.data(), 1);
  PathDataInput in;
  ASSERT_TRUE(Gather({{0, 0}}, &in)) << testing::PrintToString(log.Lines());
  ASSERT_EQ(in.links.Count(), 4u);
  // The first point's third value picks the direction. With 1, the upper point stored first gives
  // 1, and the level pair, whose later point is the upper, gives 2. With 2 the same two shapes
  // give the opposite, 2 and 1.
  const uint8_t flags[4] = {1, 2, 2, 1};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(in.links[i].flags, flags[i]) << i;
    // Ids count up from 0x8000 in the order of the outlines. The fifth outline, whose ends
    // coincide, uses up no id and only leaves a line in the log.
    EXPECT_EQ(in.links[i].id, 0x8000 + i);
  }
  uint32_t linked = 0;
  for (const PathBuildSegment& s : in.segments) {
    if (s.link == PATH_BUILD_NO_LINK) continue;
    EXPECT_EQ(in.links[s.link].id, 0x8000 + s.link);
    ++linked;
  }
  // Each linked segment points at a link that exists, and there are as many segments as links, so
  // no wall was cut in two or given a link twice.
  EXPECT_EQ(linked, 4u);
  EXPECT_TRUE(log.Has("Degenerate pathing segment at (50, 60)"));
}

TEST_F(PathDataTest, WriteFailsOnAPlaneThatFailsOrTooFewPlanes) {
  // Four walls round a 400 x 400 square from x0. The fifth point repeats the first, so the loop
  // over pairs closes the outline.
  const auto square = [](uint16_t plane, double x0) {
    PathDataInput in;
    const double p[5][2] = {{x0, 0}, {x0 + 400, 0}, {x0 + 400, 400}, {x0, 400}, {x0, 0}};
    for (int i = 0; i < 4; ++i) in.segments.Add(PathBuildSegmentOf(p[i][0], p[i][1], p[i + 1][0], p[i + 1][1], plane));
    return in;
  };
  struct Case {
    const char* name;
    double seedX;
    uint32_t expected;
    const char* line;
  };
  // The square spans x 0 to 400, so -500 puts the seed outside and 200 inside. The last two cases
  // differ only in the number of planes expected, which alone turns success into failure.
  const Case cases[] = {
      {"a seed outside the walls", -500, 1, "Failed to build path map for map index 0"},
      {"fewer planes than the props have", 200, 3, "This map has 3 pathable props but only 1 pathing maps"},
      {"as many as they have", 200, 1, nullptr},
  };
  for (const Case& c : cases) {
    PathDataInput in = square(0, 0);
    in.seeds.Add(PathBuildSeed{c.seedX, 200, 0});
    Array<uint8_t> out;
    log.Clear();
    // A case without a log line is the one that must succeed, so the null pointer doubles as the
    // expected result.
    EXPECT_EQ(PathDataWrite(MapDataForm::Bloated, c.expected, in, nullptr, &out), c.line == nullptr) << c.name;
    if (c.line) EXPECT_TRUE(log.Has(c.line)) << c.name;
    if (!c.line) EXPECT_EQ(out[0], 1u);
  }
  // Plane 1 missing before plane 2.
  PathDataInput gap = square(0, 0);
  // The range is a member of a temporary, which the loop keeps alive to its end because it binds
  // to that member directly.
  for (const PathBuildSegment& s : square(2, 1000).segments) gap.segments.Add(s);
  gap.seeds.Add(PathBuildSeed{200, 200, 0});
  gap.seeds.Add(PathBuildSeed{1200, 200, 2});
  Array<uint8_t> out;
  // An expected count of 0 rules out the too-few-planes failure, so only the hole between planes 0
  // and 2 can stop the write.
  EXPECT_FALSE(PathDataWrite(MapDataForm::Bloated, 0, gap, nullptr, &out));
  EXPECT_TRUE(log.Has("plane 1 has no walls"));
}

TEST_F(PathDataTest, ValleyExpandsAndImportsWithItsChecksum) {
  Array<uint8_t> first;
  ASSERT_TRUE(Bloat(Valley(), &first)) << testing::PrintToString(log.Lines());
  // The first expansion serves to learn the checksum this valley builds to; storing that value in
  // the next blocks brings them into sync.
  const uint32_t built = ContentPathBuiltChecksum(first.Data(), first.Count());
  ASSERT_NE(built, 0u);
  EXPECT_EQ(ContentPathOutOfSync(first.Data(), first.Count()), 1);

  // The map as its producer made it: the stored checksum is the one built.
  Array<uint8_t> out, again;
  ASSERT_TRUE(Bloat(Valley(built), &out));
  ASSERT_TRUE(Bloat(Valley(built), &again));
  // The counts are compared first because memcmp reads out.Count() bytes from both arrays.
  ASSERT_EQ(out.Count(), again.Count());
  EXPECT_EQ(std::memcmp(out.Data(), again.Data(), out.Count()), 0);
  EXPECT_EQ(ContentPathOutOfSync(out.Data(), out.Count()), 0);
  // Pinned: a change of the flood, the builder or the writer changes the bytes.
  EXPECT_EQ(Crc32(0, out.Data(), out.Count()), 0xFA5E6557u) << std::hex << Crc32(0, out.Data(), out.Count());

  SetPtr set = Import(out);
  ASSERT_TRUE(set);
  EXPECT_TRUE(PathIsUpToDate(set.get()));
  EXPECT_EQ(PathPlaneCount(set.get()), 1u);
  EXPECT_EQ(set->data->obstacles.circles.Count(), 0u);
  // Three points on the floor and three on or beyond the ridges: the flood has to cover the bowl
  // and must not climb out of it.
  for (const auto& [x, y, inside] : {std::tuple{0.0f, 0.0f, true}, std::tuple{500.0f, 400.0f, true},
                                     std::tuple{-600.0f, 100.0f, true}, std::tuple{2500.0f, 0.0f, false},
                                     std::tuple{0.0f, -2600.0f, false}, std::tuple{-2000.0f, 2000.0f, false}}) {
    PathPosition p;
    p.x = x, p.y = y;
    EXPECT_EQ(FindTrapezoid(set.get(), p) != nullptr, inside) << x << "," << y;
  }

  // Any other stored checksum: out of sync, still loaded.
  Array<uint8_t> tampered;
  // Flipping one bit makes the stored checksum differ from the built one for certain, whatever
  // that value is.
  ASSERT_TRUE(Bloat(Valley(built ^ 0x100), &tampered));
  SetPtr stale = Import(tampered);
  ASSERT_TRUE(stale);
  EXPECT_FALSE(PathIsUpToDate(stale.get()));
}

TEST_F(PathDataTest, PropPlanesAreBuiltAfterTheGroundFromTheirSeeds) {
  // A walkable square on the prop's plane 1, closed, and a seed on it.
  context.props = MakeProps(0x7B0, {{1, 0, 0, 0}, {1, 0, 200, 0}, {1, 0, 200, 200}, {1, 0, 0, 200},
                                    {1, 2, 0, 0}, {1, 3, 100, 100}});
  ASSERT_TRUE(context.props);
  Array<uint8_t> out;
  // The result is kept and the props are freed before it is asserted, since a failed ASSERT
  // returns at once and would leak them.
  const bool ok = Bloat(Valley(), &out);
  PrDestroy(context.props);
  context.props = nullptr;
  ASSERT_TRUE(ok) << testing::PrintToString(log.Lines());
  SetPtr set = Import(out);
  ASSERT_TRUE(set);
  // The ground is plane 0 and the prop's square plane 1, so there are two planes.
  ASSERT_EQ(PathPlaneCount(set.get()), 2u);
  PathPosition on;
  on.plane = 1;
  on.x = on.y = 100;
  EXPECT_TRUE(FindTrapezoid(set.get(), on));
  // Only x moves, from 100 to 300, past the square's edge at 200; y and the plane stay, so the
  // miss is due to the wall.
  on.x = 300;
  EXPECT_FALSE(FindTrapezoid(set.get(), on));

  // A prop plane whose every wall is degenerate builds no plane: too few for the props.
  context.props = MakeProps(0x7B1, {{1, 0, 50, 50}, {1, 0, 50, 50}, {1, 2, 50, 50}});
  ASSERT_TRUE(context.props);
  Array<uint8_t> none;
  EXPECT_FALSE(Bloat(Valley(), &none));
  PrDestroy(context.props);
  context.props = nullptr;
  EXPECT_TRUE(log.Has("This map has 2 pathable props but only 1 pathing maps were built."));
}

TEST_F(PathDataTest, SolidTreesBecomeObstacleCircles) {
  AddTrees();
  Array<ZnPlacement> placements;
  // The placements are collected directly from the zone set, so the circles in the expanded map
  // have something independent to be compared with.
  ZnCollectPlacements(set, 2, true, &placements);
  // With no trees, the loop below would pass without checking anything.
  ASSERT_GT(placements.Count(), 0u);
  Array<uint8_t> out;
  ASSERT_TRUE(Bloat(Valley(), &out)) << testing::PrintToString(log.Lines());
  SetPtr with = Import(out);
  ASSERT_TRUE(with);
  // Each tree is filed in every cell its grown square meets: at least once.
  const Array<PathObstacleCircle>& circles = with->data->obstacles.circles;
  ASSERT_GE(circles.Count(), placements.Count());
  for (const ZnPlacement& p : placements) {
    const bool found = std::any_of(circles.begin(), circles.end(), [&](const PathObstacleCircle& c) {
      // Compared exactly: centre and radius must come through the writing and the import
      // unrounded.
      return c.x == p.position[0] && c.y == p.position[1] && c.radius == p.radius;
    });
    EXPECT_TRUE(found) << p.position[0] << "," << p.position[1];
  }
}

TEST_F(PathDataTest, MalformedPackedBlocksFail) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas capture nothing.
    void (*spoil)(ContentPathPacked*);
  };
  const Case cases[] = {
      {"version byte 11", [](ContentPathPacked* p) { p->version = 11; }},
      {"magic", [](ContentPathPacked* p) { p->magic ^= 1; }},
      {"an invalid stamp", [](ContentPathPacked* p) { p->stamp = 0xFFFFFFFF; }},
      {"seed points past the block", [](ContentPathPacked* p) { p->seedCount = 900, p->sync = false; }},
      {"no checksum", [](ContentPathPacked* p) { p->sync = false; }},
      {"a seed at 131071", [](ContentPathPacked* p) { p->seeds.push_back({131071, 0}); }},
      {"no seed", [](ContentPathPacked* p) { p->seeds.clear(); }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh good block and applies its own change, so no spoiling carries
    // over to the next case.
    ContentPathPacked p = Valley();
    c.spoil(&p);
    Array<uint8_t> out;
    EXPECT_FALSE(Bloat(p, &out)) << c.name;
  }
}

}  // namespace

// The fuzz target's seeds (rewritten with XQ_UPDATE_GOLDEN=1): packed blocks
// for its small valley around the origin.
TEST(PathBloatSeeds, FuzzSeedsAreTheForgeBlocks) {
  ContentPathPacked one, two, stale;
  one.seeds = {{0, 0}};
  two.seeds = {{0, 0}, {200, -100}, {5000, 5000}};
  stale = one;
  stale.checksum = 0xDEADBEEF;
  ContentPathPacked cut = two;
  // Claims seven seeds where three are stored, and with sync off no checksum follows them, so the
  // block ends before the seeds it announces.
  cut.seedCount = 7;
  cut.sync = false;
  ExpectFuzzSeedsCurrent("PathBloat", {{"one-seed", ContentPathPackedBytes(one)},
                                       {"three-seeds", ContentPathPackedBytes(two)},
                                       {"stale", ContentPathPackedBytes(stale)},
                                       {"cut", ContentPathPackedBytes(cut)}});
}

// ---- Through the map's expansion and load ---------------------------------------------

namespace {

class PathDataMapTest : public MapContextTest {};

TEST_F(PathDataMapTest, AClientMapExpandsItsPathDataAndLoadsThePlanes) {
  const std::u16string name = u"maps/Heddlecombe.map";
  ContentMapFile file;
  file.form = MapDataForm::Stripped;
  // Appends a stripped chunk, so the chunks stand in the file in the order of the calls below.
  const auto add = [&file](uint32_t type, ContentBytes data) {
    ContentMapChunk c;
    c.form = MapDataForm::Stripped;
    c.type = type;
    c.data = std::move(data);
    file.chunks.push_back(c);
  };
  ContentMapParams params;
  params.x0 = params.y0 = -3072;
  params.x1 = params.y1 = 3072;
  params.flags = kPdVersion2;
  add(MAP_CHUNK_PARAMS, ContentMapParamsPayload(params, name));
  ContentTrnPacked terrain;
  terrain.chunksX = terrain.chunksY = 2;
  terrain.heights = ContentTrnShapeHeights(ContentTrnShape::Valley, 64, 64);
  add(MAP_CHUNK_TERRAIN, ContentTrnPackedBytes(terrain));
  ContentCollision walls;
  // A wall across the valley at y = 300, north of the seed at the origin; the walk at the end of
  // the test has to stop on it.
  walls.outlines = {{{-300, 300, 0}, {300, 300, 0}}};
  add(MAP_CHUNK_COLLISION, ContentCollisionBytes(walls));
  ContentPathPacked path;
  path.seeds = {{0, 0}};
  add(MAP_CHUNK_PATH, ContentPathPackedBytes(path));
  ContentLocations locations;
  locations.subs = {{0, {{10, 20, 64, 65535}}}};
  add(MAP_CHUNK_LOCATIONS, ContentLocationsPacked(locations));
  const ContentBytes bytes = ContentMapFileBytes(file);

  LogLines log;
  Array<uint8_t> expanded;
  {
    // The inner braces end these rows and this progress before the load sets up its own. The
    // load's list has no terrain row, so the planes must come from the expanded path chunk alone.
    MapRecordingRows rows({MAP_CHUNK_HEADER, MAP_CHUNK_PARAMS, MAP_CHUNK_TERRAIN, MAP_CHUNK_COLLISION,
                           MAP_CHUNK_PATH, MAP_CHUNK_LOCATIONS});
    MsProgress progress;
    ASSERT_TRUE(MapDataBloat(name.c_str(), uint32_t(bytes.size()), bytes.data(), MAP_KIND_CLIENT,
                             MapDataForm::Bloated, &progress, &expanded))
        << testing::PrintToString(log.Lines());
  }
  MapRecordingRows rows({MAP_CHUNK_HEADER, MAP_CHUNK_PARAMS, MAP_CHUNK_COLLISION, MAP_CHUNK_PATH,
                         MAP_CHUNK_LOCATIONS});
  MsProgress progress;
  MapState* map = MapDataLoad(MAP_KIND_CLIENT, name.c_str(), 0, expanded.Count(), expanded.Data(), &progress);
  ASSERT_TRUE(map) << testing::PrintToString(log.Lines());
  ASSERT_TRUE(map->path);
  EXPECT_EQ(PathPlaneCount(map->path), 1u);
  EXPECT_FALSE(PathIsUpToDate(map->path));  // the stored checksum is not the one built
  PathPosition inside;
  EXPECT_TRUE(FindTrapezoid(map->path, inside));
  PathPosition route[2];
  uint32_t count = 0;
  // A walk of 600 along +y from the default position would end well beyond the wall at 300, so an
  // end below 300.5 shows that the wall blocks the ground.
  ASSERT_TRUE(PathFindRoute(map->path, inside, 0, 1, 600, true, 2, &count, route));
  ASSERT_EQ(count, 1u);
  EXPECT_LT(route[0].y, 300.5f);  // the collision wall is a wall of the ground
  ASSERT_TRUE(map->collision);
  EXPECT_EQ(map->collision->outlines.Count(), 0u);  // a loaded map keeps none
  ASSERT_TRUE(map->locations);
  ASSERT_EQ(map->locations->lists[0].Count(), 1u);
  EXPECT_EQ(map->locations->lists[0][0].value, 65534.0f);
  MapDataDestroy(map);
}

}  // namespace

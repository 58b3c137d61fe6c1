// Reading expanded path blocks: the planes, links and prop planes they
// carry, the quirks of the stored layout, the progress, and the refusal of
// every kind of damaged block.
#include "Engine/Path/PathApi.h"
#include "Engine/Services/MsProgressApi.h"

#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentPath.h"
#include "support/fixtures/PathSets.h"
#include "support/fakes/EvtContextScope.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const uint32_t kGuid[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};

using SetPtr = PathSetPtr;

SetPtr Import(const ContentBytes& bytes, MsProgress* progress = nullptr) {
  return PathSetImport(bytes, progress);
}
SetPtr Import(const ContentPathBlock& block) { return Import(ContentPathBytes(block)); }

TEST(PathImport, ReadsPlanesTreesAndGlobalIds) {
  SetPtr set = Import(ContentPathBlockOf({ContentPathStacked(), ContentPathOneTrapezoid()}));
  ASSERT_TRUE(set);
  const PathMapData* data = set->data;
  ASSERT_EQ(data->planes.Count(), 2u);
  EXPECT_EQ(data->trapezoidCount, 3u);
  const PathPlane& p0 = data->planes[0];
  const PathPlane& p1 = data->planes[1];
  // Trapezoid ids run over the planes in order; node ids from 1 in import order.
  EXPECT_EQ(p0.trapezoids[0].id, 0u);
  EXPECT_EQ(p0.trapezoids[1].id, 1u);
  EXPECT_EQ(p1.trapezoids[0].id, 2u);
  EXPECT_EQ(p0.points[0].id, 1u);
  EXPECT_EQ(p0.leaves[0].id, 2u);
  EXPECT_EQ(p0.leaves[1].id, 3u);
  EXPECT_EQ(p1.leaves[0].id, 4u);
  EXPECT_EQ(p0.root, &p0.points[0]);
  EXPECT_EQ(p0.points[0].above, &p0.leaves[0]);
  EXPECT_EQ(p0.points[0].below, &p0.leaves[1]);
  EXPECT_EQ(p0.points[0].x, 50.0f);
  EXPECT_EQ(p0.points[0].y, 100.0f);
  EXPECT_EQ(p0.trapezoids[0].low[0], &p0.trapezoids[1]);
  EXPECT_EQ(p0.trapezoids[1].high[0], &p0.trapezoids[0]);
  EXPECT_EQ(p0.trapezoids[0].high[0], nullptr);
  EXPECT_EQ(p1.trapezoids[0].highLeftX, 20.0f);
  EXPECT_EQ(p1.trapezoids[0].lowRightX, 100.0f);
  // Vertices live only while their plane is read.
  EXPECT_EQ(p0.vertices.Capacity(), 0u);
  // The set is prepared: a state per plane, a node slot and a mark per trapezoid.
  EXPECT_EQ(set->planeStates.Count(), 2u);
  EXPECT_EQ(set->nodeTable.Count(), 3u);
  EXPECT_EQ(set->marks.Count(), 3u);
  EXPECT_EQ(set->counter, 0u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(data->guid[i], kGuid[i]);
  EXPECT_TRUE(PathIsUpToDate(set.get()));
}

TEST(PathImport, LayoutQuirksAreRead) {
  struct Case {
    const char* name;
    std::function<void(ContentPathBlock*)> change;
  };
  const Case cases[] = {
      // The sub-chunk after the header is skipped whatever its id.
      {"first sub-chunk of another id", [](ContentPathBlock* b) { b->firstId = 99; }},
      // The seed points' stored length is twice their payload; here it even
      // runs past the block's end, and the reader still takes 8 bytes each.
      {"seed length past the end",
       [](ContentPathBlock* b) { b->planes[0].seeds.assign(200, ContentPathXY{1, 2}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentPathBlock block = ContentPathBlockOf({ContentPathOneTrapezoid()});
    c.change(&block);
    SetPtr set = Import(block);
    ASSERT_TRUE(set);
    const PathPlane& p = set->data->planes[0];
    EXPECT_EQ(p.seedCount, uint32_t(block.planes[0].seeds.size()));
    if (p.seedCount) EXPECT_EQ(p.seeds[p.seedCount - 1].y, 2.0f);
    EXPECT_EQ(p.trapezoidCount, 1u);
    EXPECT_TRUE(set->data->seeds.IsEmpty());
  }
}

TEST(PathImport, LinksPairAcrossPlanesWhenThePartnerComesLater) {
  SetPtr set = Import(ContentPathLinked());
  ASSERT_TRUE(set);
  const PathPlane& room = set->data->planes[0];
  const PathPlane& step = set->data->planes[1];
  ASSERT_EQ(room.linkCount, 1u);
  EXPECT_EQ(room.links[0].twin, &step.links[0]);
  EXPECT_EQ(step.links[0].twin, &room.links[0]);
  EXPECT_EQ(room.links[0].ownPlane, 0u);
  EXPECT_EQ(room.links[0].otherPlane, 1u);
  EXPECT_EQ(room.links[0].count, 1u);
  EXPECT_EQ(room.links[0].first[0], &room.trapezoids[0]);

  // Without the partner plane's link the first link stays unpaired.
  ContentPathBlock lone = ContentPathLinked();
  lone.planes[1].links[0].id = 7;
  SetPtr unpaired = Import(lone);
  ASSERT_TRUE(unpaired);
  EXPECT_EQ(unpaired->data->planes[0].links[0].twin, nullptr);
  EXPECT_EQ(unpaired->data->planes[1].links[0].twin, nullptr);
}

TEST(PathImport, SyncFlagMarksTheDataOutOfDate) {
  for (uint8_t flag : {0, 1, 7}) {
    ContentPathBlock block = ContentPathBlockOf({ContentPathOneTrapezoid()});
    block.outOfSync = flag;
    SetPtr set = Import(block);
    ASSERT_TRUE(set);
    EXPECT_EQ(PathIsUpToDate(set.get()), flag == 0) << int(flag);
  }
}

TEST(PathImport, PropPlanesAndTheirTable) {
  ContentPathBlock block = ContentPathPropPlanes({9, 5, 5, 7});
  SetPtr set = Import(block);
  ASSERT_TRUE(set);
  struct Row {
    uint32_t plane;
    int32_t prop, sub;
  };
  for (const Row& r : {Row{0, -1, -1}, Row{1, 5, 0}, Row{2, 5, 1}, Row{3, 7, 0}}) {
    int32_t prop = 99, sub = 99;
    EXPECT_TRUE(PathGetProp(set.get(), r.plane, &prop, &sub));
    EXPECT_EQ(prop, r.prop) << r.plane;
    EXPECT_EQ(sub, r.sub) << r.plane;
  }
  EXPECT_EQ(PathFindPropMap(set.get(), 5, 0), 1u);
  EXPECT_EQ(PathFindPropMap(set.get(), 5, 1), 2u);
  EXPECT_EQ(PathFindPropMap(set.get(), 7, 0), 3u);
  EXPECT_EQ(PathFindPropMap(set.get(), 7, 1), 0u);  // a prop without that plane: the ground
  EXPECT_EQ(PathFindPropMap(set.get(), 11, 0), 0u);

  // One entry: plane 0 is the ground, nothing enters the table, the other
  // planes keep prop 0, sub-plane 0.
  block.props = {4};
  SetPtr single = Import(block);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->data->propPlanes.Count(), 0u);
  int32_t prop = 99, sub = 99;
  EXPECT_TRUE(PathGetProp(single.get(), 0, &prop, &sub));
  EXPECT_EQ(prop, -1);
  EXPECT_EQ(sub, -1);
  EXPECT_TRUE(PathGetProp(single.get(), 2, &prop, &sub));
  EXPECT_EQ(prop, 0);
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(PathFindPropMap(single.get(), 0, 0), 0u);
}

TEST(PathImport, BlockedPlanesAreSetAndCleared) {
  SetPtr set = Import(ContentPathLinked());
  ASSERT_TRUE(set);
  EXPECT_FALSE(PathMapIsBlocked(set.get(), 1));
  PathMapSetBlocked(set.get(), 1);
  EXPECT_TRUE(PathMapIsBlocked(set.get(), 1));
  EXPECT_FALSE(PathMapIsBlocked(set.get(), 0));
  PathMapSetBlocked(set.get(), 1);
  PathMapClearBlocked(set.get(), 1);
  EXPECT_FALSE(PathMapIsBlocked(set.get(), 1));
  EXPECT_EQ(set->planeStates[1], 0u);
}

TEST(PathImport, GetPropOfAPlaneTheSetLacksLogsAndAnswersGround) {
  const PathSeedPoint origin{0, 0};
  SetPtr empty(PathCreate(kGuid, 1, &origin));
  SetPtr linked = Import(ContentPathLinked());
  EvtContextScope context;
  for (PathMapSet* set : {empty.get(), linked.get()}) {
    const uint32_t plane = PathPlaneCount(set);
    LogLines log;
    int32_t prop = 5, sub = 5;
    EXPECT_FALSE(PathGetProp(set, plane, &prop, &sub));
    EXPECT_EQ(prop, -1);
    EXPECT_EQ(sub, -1);
    EXPECT_TRUE(log.Has("PathGetProp: Map=" + std::to_string(plane) + " (guid=11111111-22222222-33333333-44444444)"));
    EXPECT_TRUE(log.Has("PathGetProp: mission=0 map=" + std::to_string(plane)));
  }
  int32_t prop = 0;
  EXPECT_XQ_ASSERT(PathGetProp(linked.get(), 0, &prop, nullptr), "PathApi");
}

TEST(PathImport, ProgressAdvancesByTheStepWeights) {
  static std::vector<float> reported;
  reported.clear();
  MsProgress progress([](uint32_t, uint32_t, float f) { reported.push_back(f); });
  SetPtr set = Import(ContentPathBytes(ContentPathLinked()), &progress);
  ASSERT_TRUE(set);
  // Weights 0, 0, 0.9, 0.1, 0, 0, 0: only the planes and the props move the fraction.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_FLOAT_EQ(reported[0], 0.9f);
  EXPECT_FLOAT_EQ(reported[1], 1.0f);
  EXPECT_EQ(progress.ranges.Count(), 1u);
}

// Every damaged block answers null; AddressSanitizer sees that nothing leaks.
TEST(PathImport, MalformedBlocksAreRefusedWhole) {
  using Change = std::function<void(ContentPathBlock*)>;
  struct Case {
    const char* name;
    Change change;
  };
  auto plane0 = [](ContentPathBlock* b) -> ContentPathPlane& { return b->planes[0]; };
  const Case cases[] = {
      {"stamp 0xFFFFFFFF", [](ContentPathBlock* b) { b->stamp = 0xFFFFFFFFu; }},
      {"magic", [](ContentPathBlock* b) { b->magic ^= 1; }},
      {"version 11", [](ContentPathBlock* b) { b->version = 11; }},
      {"root kind 3", [&](ContentPathBlock* b) { plane0(b).root = 3; }},
      {"point child beyond the leaves",
       [&](ContentPathBlock* b) { plane0(b).points[0].above = ContentPathLeaf(2); }},
      {"point child beyond the points",
       [&](ContentPathBlock* b) { plane0(b).points[0].below = ContentPathPoint(1); }},
      {"point child beyond the lines", [&](ContentPathBlock* b) { plane0(b).points[0].below = ContentPathLine(0); }},
      {"line node vertex beyond the list",
       [&](ContentPathBlock* b) {
         plane0(b).lines = {{0, 1, CONTENT_PATH_NONE, CONTENT_PATH_NONE}};
       }},
      {"point vertex beyond the list", [&](ContentPathBlock* b) { plane0(b).points[0].vertex = 1; }},
      {"neighbour beyond the trapezoids", [&](ContentPathBlock* b) { plane0(b).trapezoids[1].low[1] = 2; }},
      {"leaf beyond the trapezoids", [&](ContentPathBlock* b) { plane0(b).leaves[1] = 2; }},
      {"link list entry beyond the trapezoids",
       [](ContentPathBlock* b) { b->planes[1].lists[0] = 1; }},
      {"link's list range beyond the lists", [](ContentPathBlock* b) { b->planes[1].links[0].count = 2; }},
      {"side link beyond the links", [&](ContentPathBlock* b) { plane0(b).trapezoids[0].leftLink = 1; }},
      {"link to a plane the block lacks", [](ContentPathBlock* b) { b->planes[1].links[0].otherPlane = 3; }},
      {"link paired twice",
       [](ContentPathBlock* b) {
         // A second link of plane 1 under the id the room's link already paired with.
         b->planes[1].links.push_back({1, 0, 0, 1, 0});
       }},
      {"more prop entries than planes", [](ContentPathBlock* b) { b->props = {0, 1, 2, 3, 4}; }},
      {"no plane 0",
       [](ContentPathBlock* b) {
         b->planes.clear();
         b->props = {};
       }},
      {"plane count past the payload", [](ContentPathBlock* b) { b->planeCount = 0x10000000; }},
      {"trapezoid count past the payload", [&](ContentPathBlock* b) { plane0(b).counts[2] = 0x7FFFFFFF; }},
      {"vertex count past the payload", [&](ContentPathBlock* b) { plane0(b).counts[1] = 0xFFFFFFF0; }},
      {"links beyond 16-bit indices", [&](ContentPathBlock* b) { plane0(b).counts[6] = 0x10000; }},
      {"trapezoid count above its records", [&](ContentPathBlock* b) { plane0(b).counts[2] = 3; }},
      {"prop count past the payload", [](ContentPathBlock* b) { b->propCount = 2; b->props = {0}; }},
      {"obstacle cell beyond the circles",
       [](ContentPathBlock* b) {
         b->grid.columns = 1;
         b->grid.rows = 1;
         b->grid.cells = {{2, 0}};
         b->grid.circles = {{0, 0, 10}};
       }},
      {"obstacle cells past the payload",
       [](ContentPathBlock* b) {
         b->grid.columns = 4;
         b->grid.rows = 4;
       }},
      {"no end", [](ContentPathBlock* b) { b->end = false; }},
      // A link's list holds the trapezoids whose side the link is, each side once.
      {"list entry whose side is not the link", [&](ContentPathBlock* b) { plane0(b).lists = {0}; }},
      {"a side listed twice",
       [](ContentPathBlock* b) {
         b->planes[1].lists = {0, 0};
         b->planes[1].links[0].count = 2;
       }},
      {"two links sharing an entry",
       [](ContentPathBlock* b) {
         b->planes[1].trapezoids[0].rightLink = 1;
         b->planes[1].links.push_back({1, 0, 0, 2, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Plane 0 the stacked pair (with room for a side link), plane 1 the step of the linked block.
    ContentPathBlock block = ContentPathLinked();
    block.planes[0] = ContentPathStacked();
    block.planes[0].trapezoids[1].rightLink = 0;
    block.planes[0].lists = {1};
    block.planes[0].links = {{1, 0, 1, 1, 0}};
    ASSERT_TRUE(Import(block)) << "the unchanged block imports";
    c.change(&block);
    EXPECT_FALSE(Import(block));
  }
}

// A link's list holds no more trapezoids than the builder writes for a side:
// a route search walks all of it from each trapezoid beside the twin link.
TEST(PathImport, LinkListsHoldWhatTheBuilderWrites) {
  for (const uint32_t count : {1023u, 1024u}) {
    SCOPED_TRACE(count);
    ContentPathPlane column = ContentPathLattice(1, count, 10);
    for (uint32_t i = 0; i < count; ++i) {
      column.trapezoids[i].leftLink = 0;
      column.lists.push_back(i);
    }
    column.links = {{uint16_t(count), 0, 0, 1, 0}};
    EXPECT_EQ(bool(Import(ContentPathBlockOf({column}))), count < 1024);
  }
}

// A crafted block whose one long list of a single trapezoid serves as the
// twin of every side of a column of trapezoids: one route search along the
// column walked the whole list from each of them (seconds for a block of
// under a megabyte). Such a block is refused; lists as the builder writes
// them keep the search in proportion to the block.
TEST(PathImport, AListSharedByEverySideOfAColumnIsRefused) {
  ContentPathPlane column = ContentPathLattice(1, 3000, 10);
  for (ContentPathTrapezoid& t : column.trapezoids) t.leftLink = 0;
  column.lists = {0};
  column.links = {{1, 0, 1, 1, 0}};
  ContentPathPlane other = ContentPathOneTrapezoid();
  other.trapezoids[0].rightLink = 0;
  other.lists.assign(60000, 0);
  other.links = {{60000, 0, 0, 1, 0}};
  EXPECT_FALSE(Import(ContentPathBlockOf({column, other})));

  // The same column beside a list of its one entry: accepted, and the search
  // to the column's top goes up it.
  other.lists = {0};
  other.links[0].count = 1;
  SetPtr set = Import(ContentPathBlockOf({column, other}));
  ASSERT_TRUE(set);
  PathPosition from{}, to{};
  from.x = to.x = 5;
  from.y = 5;
  to.y = 29995;
  PathPosition points[8];
  uint32_t n = 0;
  PathFindRouteLimited(set.get(), from, to, 1e9f, 8, &n, points);
  ASSERT_GE(n, 1u);
  EXPECT_EQ(points[n - 1].y, 29995.0f);
}

TEST(PathImport, CallerErrorsAreFatal) {
  EXPECT_XQ_ASSERT(PathImport(kGuid, 4, nullptr, nullptr), "PathDataImport");
  EXPECT_XQ_ASSERT(PathCreate(kGuid, 1, nullptr), "PathApi");
  EXPECT_XQ_ASSERT(PathDestroy(nullptr), "PathApi");
}

TEST(PathImport, EveryCutOfAValidBlockIsRefused) {
  const ContentBytes bytes = ContentPathBytes(ContentPathLinked());
  ASSERT_TRUE(Import(bytes));
  for (size_t n = 0; n < bytes.size(); ++n) {
    // An exact-size copy, so AddressSanitizer sees any read past the cut.
    const ContentBytes cut(bytes.begin(), bytes.begin() + ptrdiff_t(n));
    SetPtr set(PathImport(kGuid, uint32_t(n), n ? cut.data() : nullptr, nullptr));
    EXPECT_FALSE(set) << n;
  }
}

TEST(PathImport, ReadsTheObstacleGrid) {
  ContentPathBlock block = ContentPathBlockOf({ContentPathRoom()});
  block.grid.columns = 2;
  block.grid.rows = 1;
  block.grid.cells = {{1, 0}, {0, 1}};
  block.grid.circles = {{10, 20, 30}};
  SetPtr set = Import(block);
  ASSERT_TRUE(set);
  const PathObstacleGrid& g = set->data->obstacles;
  EXPECT_EQ(g.columns, 2u);
  EXPECT_EQ(g.rows, 1u);
  ASSERT_EQ(g.cells.Count(), 2u);
  EXPECT_EQ(g.cells[0].count, 1u);
  EXPECT_EQ(g.cells[0].first->radius, 30.0f);
  EXPECT_EQ(g.cells[1].count, 0u);
}

// The fuzz target's seeds are these forge blocks (rewritten with XQ_UPDATE_GOLDEN=1).
TEST(PathImport, FuzzSeedsAreTheForgeBlocks) {
  ContentPathBlock props = ContentPathBlockOf({ContentPathRoom(), ContentPathTriangle(), ContentPathStacked()});
  props.props = {0, 5, 5};
  props.grid.columns = 1;
  props.grid.rows = 1;
  props.grid.cells = {{1, 0}};
  props.grid.circles = {{0, 0, 20}};
  const std::pair<const char*, ContentPathBlock> seeds[] = {
      {"linked", ContentPathLinked()},
      {"props-obstacles", props},
      {"lattice", ContentPathBlockOf({ContentPathLattice(6, 5, 50)})},
      {"one-trapezoid", ContentPathBlockOf({ContentPathOneTrapezoid()})},
  };
  std::vector<FuzzSeed> files;
  for (const auto& [name, block] : seeds) {
    files.push_back({name, ContentPathBytes(block)});
    EXPECT_TRUE(Import(files.back().second)) << name;
  }
  ExpectFuzzSeedsCurrent("PathImport", files);
}

}  // namespace

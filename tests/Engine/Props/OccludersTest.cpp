// Occluder blocks read into sets, the sphere tree, and the collection of the
// corners near the camera that the map hands to the culler.
#include "Engine/Props/OccludersApi.h"

#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentShore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The fixture owns the sets through `made`, so tests can pass raw pointers around. gtest runs
// TearDown even after a failed ASSERT, so a test that stops early still frees them. Log lines stay
// captured from one import to the next until Clear is called.
class OccludersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (OccluderSet* s : made) OccludersDestroy(s);
  }
  // A refused block gives null, which stays out of `made`. The encoded bytes die on return, so
  // later checks read what the set itself holds.
  OccluderSet* Import(const ContentOccluders& block) {
    std::vector<uint8_t> exact = ContentOccludersBlock(block);  // a read past the block shows
    OccluderSet* s = OccludersImport(uint32_t(exact.size()), exact.data(), nullptr);
    if (s) made.push_back(s);
    return s;
  }
  // Ids are the position plus one: id 3 in an expected list is the third centre given.
  OccluderSet* Quads(const std::vector<std::array<float, 2>>& centres) {
    ContentOccluders block;
    for (size_t i = 0; i < centres.size(); ++i)
      block.occluders.push_back(ContentOccluderQuad(uint32_t(i + 1), centres[i][0], centres[i][1]));
    return Import(block);
  }
  // Runs one collection and turns the corners back into ids by matching the first corner of each
  // group in x and y. Occluders that share that corner would both be listed for it, so test quads
  // need distinct centres.
  static std::vector<uint32_t> Collected(OccluderSet* s, const Vec3& eye, std::vector<Vec3>* corners = nullptr) {
    Array<Vec3> points;
    // Starts at a wrong value, so a collection that leaves the count unwritten on an empty result
    // is noticed.
    uint32_t count = 99;
    OccludersApply(s, eye, &points, &count);
    EXPECT_EQ(points.Count(), count * OCCLUDER_POINTS);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i) {
      const Vec3& p = points[i * OCCLUDER_POINTS];
      for (const Occluder* o : s->occluders)
        if (o->points[0].x == p.x && o->points[0].y == p.y) ids.push_back(o->id);
    }
    if (corners) corners->assign(points.begin(), points.end());
    return ids;
  }
  LogLines log;
  std::vector<OccluderSet*> made;
};

TEST_F(OccludersTest, ImportKeepsIdsPointsAndCentres) {
  ContentOccluders block;
  block.occluders = {ContentOccluderQuad(7, 100, -50, 4),
                     {9, {{0, 0, -10}, {8, 0, -10}, {8, 0, -30}, {0, 0, -30}}}};
  OccluderSet* s = Import(block);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->occluders.Count(), 2u);
  // A fresh set has no tree yet; the first collection builds it and clears the mark.
  EXPECT_TRUE(s->dirty);
  EXPECT_EQ(s->occluders[0]->id, 7u);
  EXPECT_EQ(s->occluders[0]->points[2].x, 104.0f);
  EXPECT_EQ(s->occluders[0]->centre.x, 100.0f);
  EXPECT_EQ(s->occluders[0]->centre.y, -50.0f);
  const Occluder* wall = s->occluders[1];
  EXPECT_EQ(wall->id, 9u);
  // The centre is the middle of the four corners: x is (0 + 8 + 8 + 0) / 4 = 4, and z is (-10 - 10
  // - 30 - 30) / 4 = -20.
  EXPECT_EQ(wall->centre.x, 4.0f);
  EXPECT_EQ(wall->centre.z, -20.0f);
  EXPECT_TRUE(log.Lines().empty());
}

// `spoil` changes the description before it is encoded, while `cut` shortens the finished bytes,
// so counts written earlier in the block still promise the full data. The cases that cut into a
// point or the count first leave out the end, so that the missing bytes come from the part they
// name.
TEST_F(OccludersTest, MalformedBlocksAreRefused) {
  struct Case {
    const char* name;
    std::function<void(ContentOccluders*)> spoil;
    size_t cut;  // bytes taken off the end
  };
  const Case cases[] = {
      {"magic", [](ContentOccluders* b) { b->magic = 0x46554343; }, 0},
      {"version", [](ContentOccluders* b) { b->version = 2; }, 0},
      {"no end", [](ContentOccluders* b) { b->end = false; }, 0},
      {"count beyond records", [](ContentOccluders* b) { b->count = 3; }, 0},
      {"last record's points beyond the data", [](ContentOccluders* b) { b->occluders.back().declared = 5; }, 0},
      {"cut in the last point", [](ContentOccluders* b) { b->end = false; }, 3},
      {"cut in the count", [](ContentOccluders* b) { b->occluders.clear(), b->end = false; }, 1},
  };
  for (const Case& c : cases) {
    ContentOccluders block;
    block.occluders = {ContentOccluderQuad(1, 0, 0), ContentOccluderQuad(2, 50, 0)};
    c.spoil(&block);
    std::vector<uint8_t> bytes = ContentOccludersBlock(block);
    bytes.resize(bytes.size() - c.cut);
    // Without this, the line logged by the previous case would satisfy the check for this one.
    log.Clear();
    EXPECT_EQ(OccludersImport(uint32_t(bytes.size()), bytes.data(), nullptr), nullptr) << c.name;
    EXPECT_TRUE(log.Has("Occluder data is malformed")) << c.name;
  }
  // A missing chunk 0: the id byte is another.
  std::vector<uint8_t> bytes = ContentOccludersBlock({});
  bytes[8] = 1;
  EXPECT_EQ(OccludersImport(uint32_t(bytes.size()), bytes.data(), nullptr), nullptr);
  EXPECT_EQ(OccludersImport(0, nullptr, nullptr), nullptr);
}

TEST_F(OccludersTest, RecordsWithoutFourPointsAreSkippedWithOneLine) {
  ContentOccluders block;
  // Records 2, 4 and 5 hold three, no and five points. A wrong count drops the record but not the
  // block, and the reader must still step over exactly the points it declares to find the next
  // one.
  block.occluders = {ContentOccluderQuad(1, 0, 0),
                     {2, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
                     ContentOccluderQuad(3, 100, 0),
                     {4, {}},
                     {5, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}},
                     ContentOccluderQuad(6, 200, 0)};
  OccluderSet* s = Import(block);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->occluders.Count(), 3u);
  std::vector<Vec3> corners;
  // The third kept quad, at x = 200, is nearer to slot 1 (x = 100) than to slot 0 (x = 0). It
  // hangs below slot 1 and so comes last.
  EXPECT_EQ(Collected(s, {0, 0, 0}, &corners), (std::vector<uint32_t>{1, 3, 6}));
  // Every kept quad's corners are its own, none shifted by a skipped record.
  for (size_t i = 0; i < corners.size(); ++i) EXPECT_EQ(std::fabs(corners[i].y), 10.0f) << i;
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("3 records"), std::string::npos) << lines[0];
}

// The limit is 20,000 units from the camera to the centre, and a centre exactly on it still
// counts; half a unit further is out.
TEST_F(OccludersTest, CollectsCentresWithinTheRangeInclusive) {
  struct Case {
    float x;
    size_t collected;
  };
  for (const Case& c : {Case{20000.0f, 1}, Case{20000.5f, 0}, Case{-20000.0f, 1}, Case{0, 1}}) {
    OccluderSet* s = Quads({{c.x, 0}});
    ASSERT_TRUE(s);
    EXPECT_EQ(Collected(s, {0, 0, 0}).size(), c.collected) << c.x;
  }
  // The camera's height counts too.
  OccluderSet* s = Quads({{0, 0}});
  EXPECT_TRUE(Collected(s, {0, 0, -20000.5f}).empty());
  OccluderSet* none = OccludersCreateEmpty();
  // This set does not come from Import, so it has to be recorded by hand to be freed.
  made.push_back(none);
  EXPECT_TRUE(Collected(none, {0, 0, 0}).empty());
}

// A node holds two occluders, and a further one goes below the slot whose centre is closer. At x =
// 90 the distances are 90 and 10, so it goes below slot 1; at x = 50 both are 50 and slot 1 wins.
TEST_F(OccludersTest, ThirdOccluderGoesToTheNearerSlotTiesToSlotOne) {
  struct Case {
    float x;
    int side;
    float distance;
  };
  // The first two fill the root at x = 0 and x = 100.
  for (const Case& c : {Case{90, 1, 10}, Case{-30, 0, 30}, Case{50, 1, 50}, Case{40, 0, 40}}) {
    OccluderSet* s = Quads({{0, 0}, {100, 0}, {c.x, 0}});
    ASSERT_TRUE(s);
    // Called for its side effect: the root is empty of meaning until a collection has built the
    // tree.
    Collected(s, {0, 0, 0});
    const OccluderNode& root = s->root;
    EXPECT_EQ(root.item[0]->id, 1u);
    EXPECT_EQ(root.item[1]->id, 2u);
    ASSERT_TRUE(root.child[c.side]) << c.x;
    EXPECT_FALSE(root.child[1 - c.side]) << c.x;
    EXPECT_EQ(root.child[c.side]->item[0]->id, 3u);
    // The radius may differ from the exact distance by up to 2 percent, so the check allows for
    // that. A slot without a child keeps exactly 0.
    EXPECT_NEAR(root.radius[c.side], c.distance, c.distance * 0.02f) << c.x;
    EXPECT_EQ(root.radius[1 - c.side], 0.0f);
  }
}

// The walk visits slot 0, what is below it, then slot 1 and what is below that. This gives 1, 4,
// 2, 3 rather than the import order.
TEST_F(OccludersTest, CollectionIsDepthFirstAndAppends) {
  // 1 and 2 at the root; 3 below 2, 4 below 1, 5 (out of range) below 2.
  OccluderSet* s = Quads({{0, 0}, {1000, 0}, {900, 0}, {100, 0}, {50000, 0}});
  ASSERT_TRUE(s);
  Array<Vec3> points;
  points.Add({1, 2, 3});
  uint32_t count = 0;
  OccludersApply(s, {0, 0, 0}, &points, &count);
  // The count covers the occluders collected, not the point the caller already had in the array.
  EXPECT_EQ(count, 4u);
  ASSERT_EQ(points.Count(), 1 + 4 * OCCLUDER_POINTS);
  EXPECT_EQ(points[0].x, 1.0f);  // what the caller had stays first
  const float firstCorner[] = {-10, 90, 990, 890};  // occluders 1, 4, 2, 3
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t k = 0; k < OCCLUDER_POINTS; ++k) {
      const Vec3& got = points[1 + i * OCCLUDER_POINTS + k];
      // Turns the place in the output into the import index: 0, 1, 2, 3 become 0, 3, 1, 2.
      const Vec3& want = s->occluders[i == 1 ? 3 : i == 2 ? 1 : i == 3 ? 2 : 0]->points[k];
      EXPECT_EQ(got.x, want.x) << i << " " << k;
      EXPECT_EQ(got.y, want.y) << i << " " << k;
    }
    EXPECT_EQ(points[1 + i * OCCLUDER_POINTS].x, firstCorner[i]);
  }
  // Seen from far east the western ones drop out, the tree still reaching 5.
  EXPECT_EQ(Collected(s, {45000, 0, 0}), (std::vector<uint32_t>{5}));
}

TEST_F(OccludersTest, AddingMarksTheTreeOutOfDateAndTheNextCollectionRebuildsIt) {
  OccluderSet* s = Quads({{0, 0}, {100, 0}});
  ASSERT_TRUE(s);
  EXPECT_EQ(Collected(s, {0, 0, 0}).size(), 2u);
  EXPECT_FALSE(s->dirty);
  // Two occluders fit in the root itself, so no child is needed yet.
  EXPECT_FALSE(s->root.child[0] || s->root.child[1]);
  // The set takes over this allocation; the test does not delete it. Its centre is filled in by
  // hand to match the corners, and at x = 90 it belongs below slot 1.
  auto* extra = new Occluder;
  extra->id = 42;
  for (const Vec3& p : {Vec3{80, 0, 0}, Vec3{100, 0, 0}, Vec3{100, 0, -20}, Vec3{80, 0, -20}}) extra->points.Add(p);
  extra->centre = {90, 0, -10};
  OccludersAdd(s, extra);
  EXPECT_TRUE(s->dirty);
  EXPECT_EQ(Collected(s, {0, 0, 0}).size(), 3u);
  EXPECT_FALSE(s->dirty);
  ASSERT_TRUE(s->root.child[1]);
  EXPECT_EQ(s->root.child[1]->item[0], extra);
  // Collecting again without a change leaves the same tree.
  const OccluderNode* below = s->root.child[1];
  Collected(s, {0, 0, 0});
  EXPECT_EQ(s->root.child[1], below);
}

TEST_F(OccludersTest, BrokenTreeNodeIsFatal) {
  OccluderSet* s = Quads({{0, 0}, {100, 0}});
  // The tree must be built before it is damaged. On a set still marked dirty, the next collection
  // would rebuild it and hide the damage.
  Collected(s, {0, 0, 0});
  std::swap(s->root.item[0], s->root.item[1]);
  // Slot 0 is filled before slot 1, so a node with just its second slot in use breaks the tree's
  // rule.
  s->root.item[0] = nullptr;
  Array<Vec3> points;
  uint32_t count = 0;
  EXPECT_XQ_ASSERT(OccludersApply(s, {0, 0, 0}, &points, &count), "second slot");
  // Fills the slot again so that TearDown destroys a set whose root is complete.
  s->root.item[0] = s->occluders[1];
}

TEST_F(OccludersTest, AddToDrawLeavesTheListAlone) {
  OccluderSet* s = Quads({{0, 0}, {100, 0}});
  Array<HandleRec*> list;
  OccludersAddToDraw(s, &list);
  EXPECT_EQ(list.Count(), 0u);
  list.Add(nullptr);
  OccludersAddToDraw(s, &list);
  EXPECT_EQ(list.Count(), 1u);
}

TEST_F(OccludersTest, MapRowMakesAndFreesTheSet) {
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_OCCLUDERS);
  ASSERT_TRUE(row.create && row.import && row.destroy);
  MapState map;
  row.create(0, 0, MAP_KIND_CLIENT, MapDataForm::Bloated, nullptr, &map);
  ASSERT_TRUE(map.occluders);
  // A second create on the same map asserts instead of replacing the set, which would lose the
  // first one.
  EXPECT_XQ_ASSERT(row.create(0, 0, MAP_KIND_CLIENT, MapDataForm::Bloated, nullptr, &map), "twice");
  row.destroy(MapDataForm::Bloated, &map);
  EXPECT_EQ(map.occluders, nullptr);
  ContentOccluders block;
  block.occluders = {ContentOccluderQuad(1, 0, 0)};
  const std::vector<uint8_t> bytes = ContentOccludersBlock(block);
  // Import makes the set by itself, with no create before it.
  ASSERT_TRUE(row.import(MapDataForm::Bloated, u"m", 0, 0, uint32_t(bytes.size()), bytes.data(), nullptr, nullptr,
                         &map));
  EXPECT_EQ(map.occluders->occluders.Count(), 1u);
  row.destroy(MapDataForm::Bloated, &map);
  // Three bytes cannot hold even the block's magic. The failed import must leave the map without a
  // set.
  EXPECT_FALSE(row.import(MapDataForm::Bloated, u"m", 0, 0, 3, bytes.data(), nullptr, nullptr, &map));
  EXPECT_EQ(map.occluders, nullptr);
}

}  // namespace

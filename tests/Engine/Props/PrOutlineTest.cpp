// The outlines props give to path building: footprints on the ground, the
// models' collision polylines placed on global planes with their owners and
// links, thinning and merging of points, the placement formula, the model
// file cache and the line for a model missing from the archive.
#include "Engine/Props/PrApi.h"

#include "support/LogLines.h"
#include "support/content/ContentProps.h"
#include "support/content/ContentSight.h"
#include "support/fixtures/CollisionArchiveFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using OutlinePoint = std::array<uint8_t, 16>;

// The link arguments come last here so that most points can leave them out;
// ContentModelCollisionPoint takes them before the position, so the order changes on the way
// through.
OutlinePoint OutlinePt(uint8_t plane, uint8_t flags, float x, float y, float z = 0, uint8_t link = 0,
                       uint8_t other = 0) {
  return ContentModelCollisionPoint(plane, flags, link, other, {x, y, z});
}

// Vertices are compared as text so that a failed list prints readably. %g keeps six significant
// digits, which is the precision of these comparisons. NearlyCollinearRunsKeepTheirEnds parses the
// leading "(x y" back out, so the start of the format must stay as it is.
std::string OutlineShow(const PrOutlineVertex& v) {
  char text[128];
  std::snprintf(text, sizeof text, "(%g %g %g) plane %u flags %u link %u other %u", double(v.x), double(v.y),
                double(v.z), v.plane, v.flags, unsigned(v.link), unsigned(v.otherPlane));
  return text;
}

struct OutlineResult {
  bool ok = false;
  std::vector<std::string> vertices;
  std::vector<uint16_t> owners;
  std::vector<std::array<float, 2>> edges;
  // The prop records as they stand after the build, since PrOutlineBuild writes each placed radius
  // back into them.
  ContentBytes records;
};

class PrOutlineTest : public CollisionArchiveFixture {
 protected:
  // A model of the collision points and a radius (its value with id 0).
  std::u16string PutModel(uint32_t id, const std::vector<OutlinePoint>& points, float radius = 0) {
    ContentModel m;
    m.collisionShapes = points;
    // The radius point has id 0 but stands second, behind a decoy of sevens with id 1. A lookup by
    // position instead of by id would read 7 as the radius and fail the placement test.
    m.points = {{1, {7, 7, 7}}, {0, {radius, 0, 0}}};
    return PutCollision(id, m);
  }

  static ContentProp Prop(uint16_t name, std::array<float, 3> at = {}, uint8_t flags = 0) {
    ContentProp p;
    p.nameIndex = name;
    p.position = at;
    p.flags = flags;
    return p;
  }

  // Runs the builder over the expanded records of `props`.
  static OutlineResult Build(const ContentProps& props, const std::u16string& names) {
    const ContentBytes block = ContentPropsBloated(props);
    uint32_t length = 0;
    // The length sits at an odd place in a byte block, so it is copied out rather than read
    // through a pointer.
    std::memcpy(&length, block.data() + 6, 4);  // chunk 0's length, after the 5-byte header
    OutlineResult out;
    // The chunk's data runs from byte 10 to 10 + length, and its first two bytes are not part of
    // the records. A length of 100 gives the 98 bytes from 12 up to 110.
    out.records.assign(block.begin() + 12, block.begin() + 10 + length);
    Array<PrOutlineVertex> vertices;
    Array<uint16_t> owners;
    Array<Vec2> edges;
    out.ok = PrOutlineBuild(uint32_t(props.props.size()), uint32_t(out.records.size()), out.records.data(),
                            names.c_str(), nullptr, &vertices, &owners, &edges);
    for (const PrOutlineVertex& v : vertices) out.vertices.push_back(OutlineShow(v));
    out.owners.assign(owners.begin(), owners.end());
    for (const Vec2& e : edges) out.edges.push_back({e.x, e.y});
    return out;
  }

  // Expected vertices go through the same formatter as the built ones, so both sides are rounded
  // to text alike.
  static std::vector<std::string> Shown(const std::vector<PrOutlineVertex>& list) {
    std::vector<std::string> out;
    for (const PrOutlineVertex& v : list) out.push_back(OutlineShow(v));
    return out;
  }

};

TEST_F(PrOutlineTest, PlanesAndLinksAreNumberedGloballyAndOwned) {
  // Three planes, a link 2 from plane 3 toward plane 1.
  const std::u16string a = PutModel(0x5A01, {OutlinePt(1, 0, 0, 0), OutlinePt(1, 2, 10, 0), OutlinePt(2, 0, 0, 10),
                                             OutlinePt(2, 2, 10, 10), OutlinePt(3, 0, 0, 20, 0, 2, 1),
                                             OutlinePt(3, 2, 10, 20)});
  // Planes 1 and 2, a link 1 from plane 1 toward the ground.
  const std::u16string b = PutModel(0x5A02, {OutlinePt(1, 0, 0, 0, 0, 1, 0), OutlinePt(1, 2, 20, 0),
                                             OutlinePt(2, 0, 0, 30), OutlinePt(2, 2, 20, 30)});
  ContentProps props;
  props.props.push_back(Prop(0, {1000, 2000, 0}));
  // These six props have no footprint points and the no-path flag, so they add no vertices, planes
  // or links. They still take up indices, which shows that an owner is the prop's index in the
  // list and not a count of contributing props.
  for (int i = 1; i < 7; ++i) props.props.push_back(Prop(0, {}, PR_FLAG_NO_PATH));
  props.props.push_back(Prop(1, {0, 0, 0}));
  const OutlineResult r = Build(props, ContentPropsNameList({a, b}));
  ASSERT_TRUE(r.ok);
  // Linked points come out with flag 4, although the model gives them flags 0. A plane toward
  // which a link points is shifted like the others, but the ground stays 0: prop 7's link from
  // plane 1 becomes link 1 + 2 = 3 on plane 1 + 3 = 4, still toward plane 0.
  const std::vector<PrOutlineVertex> expected = {
      {1000, 2000, 0, 1, 0, 0, 0}, {1010, 2000, 0, 1, 2, 0, 0}, {1000, 2010, 0, 2, 0, 0, 0},
      {1010, 2010, 0, 2, 2, 0, 0}, {1000, 2020, 0, 3, 4, 2, 1}, {1010, 2020, 0, 3, 2, 0, 0},
      // Prop 7 after 3 planes and 2 links: planes 4 and 5, link 3 toward the ground.
      {0, 0, 0, 4, 4, 3, 0},       {20, 0, 0, 4, 2, 0, 0},      {0, 30, 0, 5, 0, 0, 0},
      {20, 30, 0, 5, 2, 0, 0},
  };
  EXPECT_EQ(r.vertices, Shown(expected));
  // One entry per global plane, starting with the ground. Entry 0 is 0 whatever the props are,
  // planes 1 to 3 belong to prop 0 and planes 4 and 5 to prop 7.
  EXPECT_EQ(r.owners, (std::vector<uint16_t>{0, 0, 0, 0, 7, 7}));
  EXPECT_TRUE(r.edges.empty());
}

TEST_F(PrOutlineTest, FootprintsGoOnTheGroundWithTheModelsGroundLinks) {
  // A ground point linking to plane 1, then the ground edge's far end.
  const std::u16string m = PutModel(0x5A03, {OutlinePt(0, 0, 0, 0, 0, 1, 1), OutlinePt(0, 2, 5, 0),
                                             OutlinePt(1, 0, 0, 9), OutlinePt(1, 2, 5, 9)});
  ContentProps props;
  props.props = {Prop(0, {100, 100, 0}, PR_FLAG_NO_PATH), Prop(0, {300, 100, 0})};
  // Footprint points are already map positions: they come out unchanged although the prop stands
  // at (100, 100). The builder marks the last one with flag 2 as the end of its polyline.
  props.props[0].points = {{5, 6}, {7, 8}, {9, 10}};
  const OutlineResult r = Build(props, ContentPropsNameList({m}));
  ASSERT_TRUE(r.ok);
  const std::vector<PrOutlineVertex> expected = {
      // The footprint of the prop with flag 0x01: its only contribution.
      {5, 6, 0, 0, 0, 0, 0},     {7, 8, 0, 0, 0, 0, 0},   {9, 10, 0, 0, 2, 0, 0},
      {300, 100, 0, 0, 4, 1, 1}, {305, 100, 0, 0, 2, 0, 0},
      {300, 109, 0, 1, 0, 0, 0}, {305, 109, 0, 1, 2, 0, 0},
  };
  EXPECT_EQ(r.vertices, Shown(expected));
  EXPECT_EQ(r.owners, (std::vector<uint16_t>{0, 1}));
  // An edge is a pair of points: the linked ground point and the one after it. The footprint has
  // no link and so gives no edge.
  EXPECT_EQ(r.edges, (std::vector<std::array<float, 2>>{{300, 100}, {305, 100}}));
}

TEST_F(PrOutlineTest, NearlyCollinearRunsKeepTheirEnds) {
  struct Case {
    const char* name;
    std::vector<OutlinePoint> points;
    // Positions after rounding to whole units, which is why the middle point at y 2.6 is expected
    // at 3.
    std::vector<std::array<float, 2>> kept;
  };
  const Case cases[] = {
      {"within 2 units", {OutlinePt(1, 0, 0, 0), OutlinePt(1, 0, 10, 1.5f), OutlinePt(1, 2, 20, 0)},
       {{0, 0}, {20, 0}}},
      {"beyond 2 units", {OutlinePt(1, 0, 0, 0), OutlinePt(1, 0, 10, 2.6f), OutlinePt(1, 2, 20, 0)},
       {{0, 0}, {10, 3}, {20, 0}}},
      {"a longer run",
       {OutlinePt(1, 0, 0, 0), OutlinePt(1, 0, 10, 1), OutlinePt(1, 0, 20, 1), OutlinePt(1, 2, 30, 0)},
       {{0, 0}, {30, 0}}},
      // A seed point is never thinned past, nor a point of another link.
      {"a seed", {OutlinePt(1, 1, 0, 0), OutlinePt(1, 0, 10, 1), OutlinePt(1, 2, 20, 0)},
       {{0, 0}, {10, 1}, {20, 0}}},
      {"another link", {OutlinePt(1, 0, 0, 0), OutlinePt(1, 0, 10, 1, 0, 1), OutlinePt(1, 2, 20, 0)},
       {{0, 0}, {10, 1}, {20, 0}}},
  };
  // An id of its own for each case keeps one case from being given the points of another.
  uint32_t id = 0x5A10;
  for (const Case& c : cases) {
    const std::u16string m = PutModel(id++, c.points);
    ContentProps props;
    props.props = {Prop(0)};
    const OutlineResult r = Build(props, ContentPropsNameList({m}));
    ASSERT_TRUE(r.ok) << c.name;
    std::vector<std::array<float, 2>> kept;
    for (const std::string& v : r.vertices) {
      // Only x and y are needed, so they are read back from the front of the vertex's text.
      float x = 0, y = 0;
      std::sscanf(v.c_str(), "(%g %g", &x, &y);
      kept.push_back({x, y});
    }
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

TEST_F(PrOutlineTest, PointsOnOneRoundedSpotOfAPlaneMerge) {
  struct Case {
    const char* name;
    uint8_t firstFlags, secondPlane;
    size_t vertices;
  };
  // With the prop at (50, 60), the second point lands on (50.3, 60.2) and rounds to (50, 60), the
  // same spot as the first. They become one vertex only within a single polyline on one plane;
  // flag 2 on the first point or a different plane keeps both.
  const Case cases[] = {
      {"same plane", 0, 1, 1},
      {"the first ends its polyline", 2, 1, 2},
      {"another plane", 0, 2, 2},
  };
  uint32_t id = 0x5A20;
  for (const Case& c : cases) {
    const std::u16string m =
        PutModel(id++, {OutlinePt(1, c.firstFlags, 0, 0), OutlinePt(c.secondPlane, 2, 0.3f, 0.2f)});
    ContentProps props;
    props.props = {Prop(0, {50, 60, 0})};
    const OutlineResult r = Build(props, ContentPropsNameList({m}));
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.vertices.size(), c.vertices) << c.name;
  }
}

TEST_F(PrOutlineTest, PlacementTurnsScalesRoundsAndStoresTheRadius) {
  struct Case {
    std::array<float, 3> forward;
    float scale;
    std::array<float, 3> expected;
  };
  // The sum is rounded, not its parts: in the first case x is 100.4 + 3.3 = 103.7, so 104, where
  // rounding each part first would give 103. In the second, x is 100.4 + 1.2 * 2 = 102.8, so 103,
  // and y is 200.6 - 3.3 * 2 = 194. The third turns the model half round: x is 100.4 - 1.65 =
  // 98.75, so 99.
  const Case cases[] = {
      {{0, 1, 0}, 1, {104, 202, -6}},
      // Forward along +x: model y runs east, model x south.
      {{1, 0, 0}, 2, {103, 194, -2}},
      {{0, -1, 0}, 0.5f, {99, 200, -8}},
  };
  const std::u16string m = PutModel(0x5A30, {OutlinePt(1, 2, 3.3f, 1.2f, 4)}, 25);
  for (const Case& c : cases) {
    ContentProps props;
    props.props = {Prop(0, {100.4f, 200.6f, -10})};
    props.props[0].forward = c.forward;
    props.props[0].scale = c.scale;
    const OutlineResult r = Build(props, ContentPropsNameList({m}));
    ASSERT_TRUE(r.ok);
    const PrOutlineVertex v{c.expected[0], c.expected[1], c.expected[2], 1, 2, 0, 0};
    EXPECT_EQ(r.vertices, Shown({v})) << c.scale;
    float radius = 0;
    // The radius is a float at byte 42 of a prop's record. The builder replaces it with the
    // model's value times the prop's scale, so 25 at scale 0.5 is stored as 12.5.
    std::memcpy(&radius, r.records.data() + 42, 4);
    EXPECT_EQ(radius, 25 * c.scale);
  }
}

TEST_F(PrOutlineTest, EachModelIsReadOnceAndAMissingOneGivesFootprintsOnly) {
  const std::u16string m = PutModel(0x5A40, {OutlinePt(1, 0, 0, 0), OutlinePt(1, 2, 10, 0)});
  wchar missing[FILE_NAME_CHARS];
  // A well-formed name for an id that is never put in the archive, so the build meets a missing
  // file rather than a bad name.
  FileIdToName(0x5A41, missing);
  ContentProps props;
  props.props = {Prop(0, {0, 0, 0}), Prop(1, {500, 0, 0}), Prop(0, {1000, 0, 0})};
  props.props[1].points = {{1, 2}};
  LogLines log;
  const OutlineResult r = Build(props, ContentPropsNameList({m, missing}));
  ASSERT_TRUE(r.ok);
  // Props 0 and 2 share this model, yet its collision stream is opened once for the whole build.
  EXPECT_EQ(mem.Opens(0x5A40, MDL_STREAM_COLLISION), 1);
  EXPECT_TRUE(log.Has("Prop FileExists: 00005a41"));
  EXPECT_EQ(r.vertices.size(), 5u);  // the footprint point and two planes of two points
  // The missing model adds no plane, so prop 1 owns none and prop 2's plane follows directly as
  // global plane 2.
  EXPECT_EQ(r.owners, (std::vector<uint16_t>{0, 0, 2}));

  // Short records and name indices beyond the list fail the build.
  props.props = {Prop(2)};
  // The list holds two names, so the valid indices are 0 and 1 and index 2 is the first one past
  // the end.
  EXPECT_FALSE(Build(props, ContentPropsNameList({m, missing})).ok);
  const ContentBytes block = ContentPropsBloated(props);
  Array<PrOutlineVertex> vertices;
  Array<uint16_t> owners;
  Array<Vec2> edges;
  std::vector<uint8_t> shortRecord(block.begin() + 12, block.begin() + 12 + 40);
  const std::u16string one = ContentPropsNameList({m});
  EXPECT_FALSE(PrOutlineBuild(1, uint32_t(shortRecord.size()), shortRecord.data(), one.c_str(), nullptr, &vertices,
                              &owners, &edges));
}

TEST_F(PrOutlineTest, TheExpandedBlockCarriesTheOutlinesToTheSet) {
  const std::u16string m = PutModel(0x5A50, {OutlinePt(0, 0, 0, 0, 0, 1, 1), OutlinePt(0, 2, 8, 0),
                                             OutlinePt(1, 0, 0, 8), OutlinePt(1, 2, 8, 8)});
  const std::u16string names = ContentPropsNameList({m});
  ContentProps packed;
  ContentProp p;
  p.position = {96, 192, 0};
  p.scaleCode = 128;
  p.offsets = {{-4, 4}};
  packed.props = {p};
  const ContentBytes bytes = ContentPropsStripped(packed);
  Array<uint8_t> expanded;
  // The packed form goes through the whole route here: PrBloat builds the outlines into the
  // expanded block, PrImport reads them from it, and the getters return them from the set.
  ASSERT_TRUE(PrBloat(uint32_t(bytes.size()), bytes.data(), names.c_str(), nullptr, &expanded));
  PrPropSet* set = PrImport({-12288, -12288, 12288, 12288}, expanded.Count(), expanded.Data(), names.c_str(), true);
  ASSERT_TRUE(set);
  Array<PrOutlineVertex> vertices;
  Array<Vec2> edges;
  PrGetPathOutlines(set, &vertices, &edges);
  // One footprint point, two ground points and two points on plane 1.
  EXPECT_EQ(vertices.Count(), 5u);
  ASSERT_EQ(edges.Count(), 2u);
  EXPECT_EQ(edges[0].x, 96);
  // 96 + 8: the scale code 128 places the model at its own size.
  EXPECT_EQ(edges[1].x, 104);
  uint32_t count = 0;
  const uint16_t* owners = PrGetPathPlaneIds(set, &count);
  // The ground's entry and the model's single plane, which belongs to prop 0.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(owners[1], 0);
  PrDestroy(set);
}

}  // namespace

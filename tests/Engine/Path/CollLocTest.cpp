// Collision outlines and locations: reading their blocks, the outlines'
// vertices and link edge points, and the locations' expansion.
#include "Engine/Path/CollApi.h"
#include "Engine/Path/LocApi.h"

#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/content/ContentPath.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds collision and location blocks in memory, loads them through the engine's readers and
// checks the sets and arrays that come out. Collision bytes go through CollParse, and CollRun
// carries them on to outline vertices and link edge points, which the tests compare with values
// worked out by hand. Location blocks exist in a packed and an expanded form: LocBloat turns the
// first into the second, and LocImport reads the second. A refused block shows as a null set or a
// false result. The smart pointers share one deleter, whose overloads pick the destroy call that
// fits the set.
struct CollLocDeleter {
  void operator()(CollSet* s) const { CollDestroy(s); }
  void operator()(LocSet* s) const { LocDestroy(s); }
};
using CollPtr = std::unique_ptr<CollSet, CollLocDeleter>;
using LocPtr = std::unique_ptr<LocSet, CollLocDeleter>;

// Passes parse flag 1, so the bytes are really read. A refused block gives an empty pointer, which
// the tests check as false.
CollPtr CollParse(const ContentBytes& bytes) { return CollPtr(CollLoad(uint32_t(bytes.size()), bytes.data(), 1)); }

struct CollOut {
  Array<PrOutlineVertex> vertices;
  Array<Vec2> points;
};
// A failed load is reported with EXPECT_TRUE because gtest's ASSERT macros can't be used in a
// function that returns a value. The set is destroyed on return, so callers work from the two
// filled arrays.
CollOut CollRun(const ContentCollision& block) {
  CollOut out;
  CollPtr set = CollParse(ContentCollisionBytes(block));
  EXPECT_TRUE(set);
  CollToPathSegments(set.get(), &out.vertices, &out.points);
  return out;
}

// Pairs have the equality and printing that EXPECT_EQ needs to compare a whole point list at once.
std::vector<std::pair<float, float>> CollPoints(const Array<Vec2>& a) {
  std::vector<std::pair<float, float>> v;
  for (const Vec2& p : a) v.push_back({p.x, p.y});
  return v;
}

TEST(CollLoad, ReadsOutlinesAndRefusesShortfalls) {
  ContentCollision block;
  // The outlines hold 2, 0 and 1 points. The empty one in the middle checks that it still takes an
  // index while adding nothing to the shared point array.
  block.outlines = {{{10, -20, 0}, {30, 40, 1}}, {}, {{-5, 6, 2}}};
  CollPtr set = CollParse(ContentCollisionBytes(block));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->outlines.Count(), 3u);
  EXPECT_EQ(set->outlines[2]->index, 2u);
  // Outline 2 starts after 2 + 0 points, so its single point is points[2].
  EXPECT_EQ(set->outlines[2]->first, 2u);
  EXPECT_EQ(set->points[0].y, -20.0f);
  EXPECT_EQ(set->points[2].flags, 2u);

  // The parse flag 0 ignores the data, whatever it holds.
  const ContentBytes junk = {1, 2, 3};
  // Ignored data gives an empty set, not the null that marks a refused block.
  CollPtr empty(CollLoad(uint32_t(junk.size()), junk.data(), 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->outlines.Count(), 0u);

  struct Case {
    const char* name;
    void (*spoil)(ContentCollision*);
    size_t cut;  // bytes dropped from the end
  };
  // The block really has 3 outlines and 3 points, so a total of 2 is too small and an outline
  // count of 4 too large. Clearing the outlines in the last case makes the dropped byte fall in
  // the header instead of in a point.
  const Case cases[] = {
      {"magic", [](ContentCollision* c) { c->magic ^= 1; }, 0},
      {"version 1", [](ContentCollision* c) { c->version = 1; }, 0},
      {"more points than the total", [](ContentCollision* c) { c->pointCount = 2; }, 0},
      {"an outline count past the block", [](ContentCollision* c) { c->outlineCount = 4; }, 0},
      {"a point cut short", [](ContentCollision*) {}, 1},
      {"a header cut short", [](ContentCollision* c) { c->outlines.clear(); }, 1},
  };
  for (const Case& c : cases) {
    ContentCollision spoilt = block;
    c.spoil(&spoilt);
    ContentBytes bytes = ContentCollisionBytes(spoilt);
    bytes.resize(bytes.size() - c.cut);
    EXPECT_FALSE(CollParse(bytes)) << c.name;
  }
}

TEST(CollToPathSegments, LinksNumberEdgesAndCarryAcrossOutlines) {
  // A flagged first point: link 0x8000, flags 0x0C, edge points 0 then 1.
  CollOut one = CollRun({.outlines = {{{0, 0, 1}, {100, 0, 0}, {100, 100, 0}}}});
  ASSERT_EQ(one.vertices.Count(), 3u);
  // 0x0C is 0x04, which goes with a link, plus 0x08 for bit 0 of the point's flags. The link is
  // 0x8000 combined with the edge number, and edge n has its start at points[2n] and its end at
  // points[2n + 1].
  EXPECT_EQ(one.vertices[0].flags, 0x0Cu);
  EXPECT_EQ(one.vertices[0].link, 0x8000);
  EXPECT_EQ(one.vertices[1].flags, 0u);
  EXPECT_EQ(one.vertices[2].flags, 0x02u);  // ends the polyline
  EXPECT_EQ(CollPoints(one.points), (std::vector<std::pair<float, float>>{{0, 0}, {100, 0}}));

  // Two flagged points in a row share the middle point; bit 1 marks 0x10.
  CollOut two = CollRun({.outlines = {{{0, 0, 1}, {50, 0, 2}, {90, 0, 0}}}});
  // 0x04 for the link plus 0x10 for bit 1. The point (50, 0) ends edge 0 and starts edge 1, so it
  // is listed twice.
  EXPECT_EQ(two.vertices[1].flags, 0x14u);
  EXPECT_EQ(two.vertices[1].link, 0x8001);
  EXPECT_EQ(CollPoints(two.points), (std::vector<std::pair<float, float>>{{0, 0}, {50, 0}, {50, 0}, {90, 0}}));

  // A flagged last point is closed by the next outline's first point; the
  // numbers go on across outlines and empty outlines are skipped.
  CollOut carry = CollRun({.outlines = {{{0, 0, 0}, {10, 0, 3}}, {}, {{500, 500, 0}, {600, 500, 1}, {700, 0, 0}}}});
  ASSERT_EQ(carry.vertices.Count(), 5u);
  // 0x02 + 0x04 + 0x08 + 0x10 = 0x1E: this point has both flag bits set and is also the last of
  // its outline.
  EXPECT_EQ(carry.vertices[1].flags, 0x1Eu);  // both marks and the outline's end
  EXPECT_EQ(carry.vertices[3].link, 0x8001);
  EXPECT_EQ(CollPoints(carry.points),
            (std::vector<std::pair<float, float>>{{10, 0}, {500, 500}, {600, 500}, {700, 0}}));

  // A link still open after the last outline loses its start point, logged.
  LogLines log;
  CollOut dangling = CollRun({.outlines = {{{0, 0, 1}, {10, 0, 0}}, {{20, 0, 0}, {30, 0, 1}}}});
  // Edge 0 is complete and stays. Dropping the lone start (30, 0) keeps the array in start and end
  // pairs.
  EXPECT_EQ(CollPoints(dangling.points), (std::vector<std::pair<float, float>>{{0, 0}, {10, 0}}));
  EXPECT_TRUE(log.Has("(30, 0) has no end point"));

  Array<PrOutlineVertex> v;
  Array<Vec2> p;
  CollToPathSegments(nullptr, &v, &p);
  EXPECT_EQ(v.Count() + p.Count(), 0u);
}

// ---- Locations --------------------------------------------------------------------------

ContentLocations LocSample() {
  // List 1 comes first and list 0 is split over two sub-chunks, so a reader that expects ascending
  // order or one sub-chunk per list would fail. A record is x, y, an angle byte and a 16-bit
  // value.
  ContentLocations b;
  b.subs = {{1, {{5, 6, 128, 65535}}}, {0, {{1, 2, 64, 2}}}, {0, {{3, 4, 0, 0}, {7, 8, 255, 100}}}};
  return b;
}

TEST(LocImport, AppendsSubChunksInAnyOrderAndRefusesOthers) {
  const ContentBytes bytes = ContentLocationsBloated(LocSample());
  LocPtr set(LocImport(uint32_t(bytes.size()), bytes.data()));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->lists[0].Count(), 3u);
  ASSERT_EQ(set->lists[1].Count(), 1u);
  // List 0 keeps file order across its sub-chunks: (1, 2), then (3, 4), then (7, 8).
  EXPECT_EQ(set->lists[0][2].x, 7.0f);
  EXPECT_EQ(set->lists[1][0].value, 65534.0f);

  struct Case {
    const char* name;
    void (*spoil)(ContentLocations*);
    size_t cut;
  };
  // The added sub-chunk 2 has no records, so its number alone must cause the refusal. The short
  // record also leaves out the end, so that the dropped byte comes from the last record.
  const Case cases[] = {
      {"sub-chunk 2", [](ContentLocations* b) { b->subs.push_back({2, {}}); }, 0},
      {"magic", [](ContentLocations* b) { b->magic ^= 1; }, 0},
      {"version 1", [](ContentLocations* b) { b->version = 1; }, 0},
      {"no end", [](ContentLocations* b) { b->end = false; }, 0},
      {"a short record", [](ContentLocations* b) { b->end = false; }, 1},
  };
  for (const Case& c : cases) {
    ContentLocations spoilt = LocSample();
    c.spoil(&spoilt);
    ContentBytes bloated = ContentLocationsBloated(spoilt);
    bloated.resize(bloated.size() - c.cut);
    EXPECT_FALSE(LocPtr(LocImport(uint32_t(bloated.size()), bloated.data()))) << c.name;
    // The same fault is packed separately, because the expansion has to refuse it by itself,
    // before any import.
    ContentBytes packed = ContentLocationsPacked(spoilt);
    packed.resize(packed.size() - c.cut);
    Array<uint8_t> out;
    EXPECT_FALSE(LocBloat(uint32_t(packed.size()), packed.data(), &out)) << c.name;
  }
}

// Sub-chunks of no records, before any list has storage and after one has,
// add nothing, read directly or through the expansion.
TEST(LocImport, EmptySubChunksAddNothing) {
  ContentLocations b;
  b.subs = {{0, {}}, {1, {}}, {0, {{1, 2, 64, 2}}}, {0, {}}};
  const ContentBytes bloated = ContentLocationsBloated(b);
  LocPtr set(LocImport(uint32_t(bloated.size()), bloated.data()));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->lists[0].Count(), 1u);
  EXPECT_EQ(set->lists[1].Count(), 0u);
  const ContentBytes packed = ContentLocationsPacked(b);
  Array<uint8_t> out;
  ASSERT_TRUE(LocBloat(uint32_t(packed.size()), packed.data(), &out));
  EXPECT_EQ(ContentBytes(out.Data(), out.Data() + out.Count()), bloated);
  LocPtr expanded(LocImport(out.Count(), out.Data()));
  ASSERT_TRUE(expanded);
  EXPECT_EQ(expanded->lists[0].Count(), 1u);
}

TEST(LocBloat, ExpandsPackedRecordsToTheImportedForm) {
  const ContentBytes packed = ContentLocationsPacked(LocSample());
  Array<uint8_t> out;
  ASSERT_TRUE(LocBloat(uint32_t(packed.size()), packed.data(), &out));
  const ContentBytes expected = ContentLocationsBloated(LocSample());
  EXPECT_EQ(ContentBytes(out.Data(), out.Data() + out.Count()), expected);
  LocPtr set(LocImport(out.Count(), out.Data()));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->lists[1][0].value, 65534.0f);
  // The packed angle 128, half of a byte's 256 steps, becomes pi, half a turn.
  EXPECT_FLOAT_EQ(set->lists[1][0].angle, 3.14159265f);
  // A packed value n becomes n * 65535 / 65536, so 2 gives about 1.99997 and 65535 rounds to 65534
  // as a float. Dividing by a power of two is exact here, which allows EXPECT_EQ.
  EXPECT_EQ(set->lists[0][0].value, 2.0f * 65535.0f / 65536.0f);
}

// The fuzz target's seeds (rewritten with XQ_UPDATE_GOLDEN=1): a selector
// byte (0 collision, 1 expanded locations, 2 packed locations), then the block.
TEST(CollLocSeeds, FuzzSeedsAreTheForgeBlocks) {
  const auto with = [](uint8_t selector, ContentBytes block) {
    block.insert(block.begin(), selector);
    return block;
  };
  ContentCollision links;
  // Edges 0 and 1 close within the first outline, while (500, 500) opens a link that nothing
  // closes, so this seed also covers the dropped start point.
  links.outlines = {{{0, 0, 1}, {50, 0, 2}, {90, 0, 0}}, {{500, 500, 3}}};
  ExpectFuzzSeedsCurrent("CollLoc", {{"collision", with(0, ContentCollisionBytes(links))},
                                     {"locations", with(1, ContentLocationsBloated(LocSample()))},
                                     {"packed-locations", with(2, ContentLocationsPacked(LocSample()))}});
}

}  // namespace

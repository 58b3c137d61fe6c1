// Building sight data from props and their models' sight volumes: the
// empty build, volume corners, shared model records, the serialisation
// order read back by the import, placements left out, the tree against a
// test of every object on random scenes, and the refusal of malformed
// blocks.
#include "Engine/Props/StApi.h"

#include "Engine/Map/MapFileApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Props/StInternal.h"
#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/content/ContentProps.h"
#include "support/content/ContentSight.h"
#include "support/fixtures/CollisionArchiveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// A unique_ptr does not call its deleter on null, so a refused import leaves nothing for StDestroy
// to release.
struct StbDeleter {
  void operator()(StSightSet* s) const { StDestroy(s); }
};
using StbSetPtr = std::unique_ptr<StSightSet, StbDeleter>;

// The copied bytes die on return while callers go on reading the set, so the import must keep
// nothing that points into its input. A refused block comes back as a null pointer, which the
// tests read as false.
StbSetPtr StbImport(const ContentBytes& bytes) {
  std::vector<uint8_t> exact(bytes);
  return StbSetPtr(StImport(nullptr, {0, 0, 1, 1}, uint32_t(exact.size()), exact.data()));
}

// Each plane is a normal and a distance, a point being inside where x*nx + y*ny + z*nz + d is at
// most 0. The pair {1, 0, 0, -1} and {-1, 0, 0, -1} thus bounds x between -1 and 1.
struct StbModelVolume {
  uint32_t kind;  // of the model's outline: 0 both categories, 3 category 4, 4 category 8
  std::vector<ContentSightPlane> planes;
};

class StBuildTest : public CollisionArchiveFixture {
 protected:
  // The set of the last Build goes before the base fixture is torn down; Build itself frees the
  // earlier ones.
  void TearDown() override {
    if (props) PrDestroy(props);
    CollisionArchiveFixture::TearDown();
  }

  // Writes one outline for each volume, in order. The returned name belongs in the list given to
  // ContentPropsNameList, where its position is the index that At takes.
  std::u16string PutModel(uint32_t id, const std::vector<StbModelVolume>& volumes) {
    ContentModel m;
    for (const StbModelVolume& v : volumes) {
      ContentModel::Outline o;
      o.kind = v.kind;
      for (const ContentSightPlane& p : v.planes) o.records.push_back(ContentModelSightPlane(p));
      m.outlines.push_back(o);
    }
    return PutCollision(id, m);
  }

  // Imports the props over the map rectangle and builds their sight data.
  ContentBytes Build(const MapRect& rect, const ContentProps& list, const std::u16string& names, bool* ok = nullptr) {
    // Only one prop set is held at a time, so a second Build in a test ends the life of the first
    // one's props. The bytes returned are a copy and outlast them.
    if (props) PrDestroy(props);
    const ContentBytes bytes = ContentPropsBloated(list);
    props = PrImport(rect, uint32_t(bytes.size()), bytes.data(), names.c_str(), false);
    // An ASSERT would not compile here, since the function returns a value. After a failure the
    // build still runs, with null props.
    EXPECT_TRUE(props);
    MapBloatContext context{};
    context.params.bounds = rect;
    // StBloat insists on a well-formed packed block even though the objects checked here come from
    // the props.
    const ContentBytes packed = ContentSightStripped();
    Array<uint8_t> out;
    const bool done = StBloat(&context, 0, uint32_t(packed.size()), packed.data(), props, nullptr, nullptr, &out);
    if (ok) *ok = done;
    return ContentBytes(out.begin(), out.end());
  }

  // The heading turns from +y towards +x: 0 faces {0, 1, 0} and a quarter turn faces {1, 0, 0}.
  // The name is an index into the model name list.
  static ContentProp At(uint16_t name, float x, float y, float heading = 0, float scale = 1) {
    ContentProp p;
    p.nameIndex = name;
    p.position = {x, y, 0};
    p.forward = {std::sin(heading), std::cos(heading), 0};
    p.scale = scale;
    return p;
  }

  PrPropSet* props = nullptr;
};

// The expected root carries 3072, the middle of the rectangle's x range of 0 to 6144, and no
// objects. The whole block is compared byte for byte, so a change of chunk order or padding shows
// up here too.
TEST_F(StBuildTest, WithoutPlacementsTheTreeIsOneEmptyRoot) {
  ContentSight expected;
  expected.AddNode(3072, {});
  EXPECT_EQ(Build({0, 0, 6144, 3072}, ContentProps{}, u""), ContentSightBloated(expected));

  // The packed block must be the archive's: magic, version 2 and its end.
  MapBloatContext context{};
  context.params.bounds = {0, 0, 6144, 3072};
  const ContentBytes refused[] = {ContentSightStripped(0x53474855), ContentSightStripped(CONTENT_SIGHT_MAGIC, 3),
                                  ContentSightStripped(CONTENT_SIGHT_MAGIC, 2, false)};
  LogLines log;
  // Each block has a single defect: the magic, then the version, then the missing end. Null props
  // and zones are accepted with a good block, so they cannot be what causes the refusal.
  for (const ContentBytes& packed : refused) {
    Array<uint8_t> out;
    EXPECT_FALSE(StBloat(&context, 0, uint32_t(packed.size()), packed.data(), nullptr, nullptr, nullptr, &out));
  }
}

TEST_F(StBuildTest, AVolumesCornersKeepTheirDuplicates) {
  auto corners = [](const std::vector<ContentSightPlane>& planes, std::vector<Vec3>* out) {
    std::vector<StPlane> p;
    for (const ContentSightPlane& q : planes) p.push_back({q[0], q[1], q[2], q[3]});
    return StVolumeCorners(p.data(), uint32_t(p.size()), out);
  };
  std::vector<Vec3> cube;
  // Of the 20 ways to pick three of six planes, only the 8 that take one from each opposing pair
  // meet in a point. The box is centred on x 10, so its corners lie at x 9 and 11.
  ASSERT_TRUE(corners(ContentSightBox({1, 2, 3}, {10, 0, 0}), &cube));
  ASSERT_EQ(cube.size(), 8u);
  for (const Vec3& c : cube) {
    EXPECT_EQ(std::fabs(c.x - 10), 1);
    EXPECT_EQ(std::fabs(c.y), 2);
    EXPECT_EQ(std::fabs(c.z), 3);
  }
  // A square pyramid: its apex lies on four side planes, found four times.
  const float s = 1 / std::sqrt(2.0f);
  std::vector<Vec3> pyramid;
  ASSERT_TRUE(corners({{0, 0, 1, 0}, {s, 0, -s, -s}, {-s, 0, -s, -s}, {0, s, -s, -s}, {0, -s, -s, -s}}, &pyramid));
  EXPECT_EQ(pyramid.size(), 8u);
  // With base z = 0, four triples of the base and two adjacent sides give the base corners. The
  // four triples of sides alone all meet at {0, 0, -1}, which makes 8 corners in all. Merging
  // equal points would leave 5.
  EXPECT_EQ(std::count_if(pyramid.begin(), pyramid.end(), [](const Vec3& v) { return std::fabs(v.z + 1) < 1e-5; }), 4);
  std::vector<Vec3> none;
  // Two parallel planes offer no triple at all, so the call fails and the output stays empty.
  EXPECT_FALSE(corners({{1, 0, 0, -1}, {-1, 0, 0, -1}}, &none));
  EXPECT_TRUE(none.empty());
}

TEST_F(StBuildTest, ObjectsShareModelRecordsAndAreWrittenHighChildFirst) {
  const std::u16string a = PutModel(0x5B01, {{0, ContentSightBox({10, 10, 10})}});
  const std::u16string b = PutModel(0x5B02, {{3, ContentSightBox({5, 5, 5})}, {4, ContentSightBox({8, 8, 8})}});
  ContentProps list;
  // Three on each side of the root's split at x 3072; the sixth splits it.
  for (float x : {1000.0f, 4000.0f, 2000.0f, 5000.0f, 500.0f, 3500.0f})
    list.props.push_back(At(list.props.size() % 2, x, 1000));
  // Gives key 33 to the prop at list index 3; the other props stay unkeyed and come out as -1.
  list.keys = {{33, 3}};
  bool ok = false;
  const ContentBytes bytes = Build({0, 0, 6144, 6144}, list, ContentPropsNameList({a, b}), &ok);
  ASSERT_TRUE(ok);
  // Three props use each model, yet its collision stream may be opened only once in a build.
  EXPECT_EQ(mem.Opens(0x5B01, MDL_STREAM_COLLISION), 1);
  EXPECT_EQ(mem.Opens(0x5B02, MDL_STREAM_COLLISION), 1);
  StbSetPtr set = StbImport(bytes);
  ASSERT_TRUE(set);
  const StSightData& d = set->data;
  // The root lists nothing; its high child follows it, then the low one.
  const uint32_t high = StWordAt(d.tree.Data(), 4), low = StWordAt(d.tree.Data(), 0);
  EXPECT_EQ(StWordAt(d.tree.Data(), 12), 0u);
  // A node is 16 bytes, holding the low child at 0, the high child at 4 and the object count at
  // 12, followed by 4 bytes for each object index. The empty root therefore ends at 16, the high
  // child with its three indices at 44, and the low one at 72.
  EXPECT_EQ(high, 16u);
  EXPECT_EQ(low, 16u + 16 + 3 * 4);
  EXPECT_EQ(d.tree.Count(), low + 16 + 3 * 4);
  // Objects numbered as the walk meets them: the high child's first.
  std::vector<float> xs;
  // The rows hold the inverse placement. These props are neither turned nor scaled, so the x
  // translation is simply minus the prop's x.
  for (const StObject& o : d.objects) xs.push_back(-o.rows[0][3]);
  EXPECT_EQ(xs, (std::vector<float>{4000, 5000, 3500, 1000, 2000, 500}));
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(StWordAt(d.tree.Data(), high + 16 + 4 * k), k);
    EXPECT_EQ(StWordAt(d.tree.Data(), low + 16 + 4 * k), 3 + k);
  }
  // Two volume sets, model b's met first (the prop at 4000).
  EXPECT_EQ(d.objects[0].volumeSet, 0u);
  // Model b's set comes first and takes a count, two offsets and two volumes, each of 8 header
  // bytes and six 16-byte planes: 4 + 8 + 208 = 220, where model a's set starts.
  const uint32_t second = 4 + 2 * 4 + 2 * (8 + 6 * 16);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(d.objects[i].volumeSet, i < 3 ? 0u : second) << i;
  EXPECT_EQ(StWordAt(d.shapes.Data(), 0), 2u);
  EXPECT_EQ(StWordAt(d.shapes.Data(), StWordAt(d.shapes.Data(), 4)), 4u);  // kind 3's mask
  EXPECT_EQ(d.objects[1].key, 33);  // prop 3, at 5000
  EXPECT_EQ(d.objects[0].key, -1);
}

TEST_F(StBuildTest, PlacementsWithoutInverseOrVolumesAreLeftOut) {
  const std::u16string box = PutModel(0x5B11, {{0, ContentSightBox({10, 10, 10})}});
  const std::u16string empty = PutModel(0x5B12, {});
  const std::u16string flat = PutModel(0x5B13, {{0, {{1, 0, 0, -1}, {-1, 0, 0, -1}}}});
  ContentProps list;
  list.props = {At(0, 100, 100), At(0, 200, 100), At(1, 300, 100), At(2, 400, 100), At(0, 500, 100)};
  list.props[1].forward = {0, 0, -1};  // along its up vector: no inverse
  // This prop uses the good box model, so only its flag can keep it out.
  list.props[4].flags = PR_FLAG_CLASS;
  LogLines log;
  bool ok = false;
  const ContentBytes bytes = Build({0, 0, 3072, 3072}, list, ContentPropsNameList({box, empty, flat}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(log.Has("left out"));
  EXPECT_TRUE(log.Has("no corners"));
  StbSetPtr set = StbImport(bytes);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->data.objects.Count(), 1u);
  // The five props have different x positions, so -100 shows that the survivor is the first one.
  EXPECT_EQ(set->data.objects[0].rows[0][3], -100);
}

// The tree's answer against every object tested in turn, on random scenes
// of boxes turned about z and scaled, with plain, swept and shrunk queries.
TEST_F(StBuildTest, TheTreeAnswersAsATestOfEveryObject) {
  const std::u16string names = ContentPropsNameList({
      PutModel(0x5B21, {{0, ContentSightBox({20, 20, 40})}}),
      PutModel(0x5B22, {{0, ContentSightBox({80, 6, 30}, {0, 0, -30})}}),
      PutModel(0x5B23, {{3, ContentSightBox({10, 10, 10})}, {4, ContentSightBox({30, 4, 4}, {40, 0, 0})}}),
  });
  const float side = 8 * 3072.0f;
  // The fixed seed repeats the scenes for one toolchain only: the distributions and the order in
  // which At's arguments are evaluated may differ between compilers and libraries.
  std::mt19937 rng(180);
  std::uniform_real_distribution<float> pos(0, side), unit(0, 1);
  uint32_t compared = 0, hits = 0;
  for (uint32_t count : {200u, 900u, 2000u}) {
    ContentProps list;
    for (uint32_t i = 0; i < count; ++i)
      list.props.push_back(At(uint16_t(i % 3), pos(rng), pos(rng), unit(rng) * 6.2831853f, 0.5f + 2 * unit(rng)));
    bool ok = false;
    StbSetPtr set = StbImport(Build({0, 0, side, side}, list, names, &ok));
    ASSERT_TRUE(ok && set);
    ASSERT_EQ(set->data.objects.Count(), count);
    for (int q = 0; q < 300; ++q) {
      const Vec3 a{pos(rng), pos(rng), -100 + 150 * unit(rng)};
      const float angle = unit(rng) * 6.2831853f, length = 200 + 2800 * unit(rng);
      // The end may fall outside the map rectangle, since up to 3000 units are added to a start
      // anywhere inside it.
      const Vec3 b{a.x + length * std::cos(angle), a.y + length * std::sin(angle), a.z + 200 * (unit(rng) - 0.5f)};
      // Cycles through 0, 4, 8 and 12, that is, the default, each category alone and both
      // together.
      const uint32_t flags = (q % 4) * 4;
      for (float radius : {0.0f, 20.0f, 60.0f, -3.0f}) {
        // Starts at 2 so that a miss has to write 1 to match the other result; a value left
        // untouched would fail.
        float tree = 2;
        const bool hit = StIntersectSegment(set.get(), a, b, flags, &tree, radius);
        float every = 1;
        // The fraction carries the nearest hit so far from object to object, starting at 1, the
        // segment's end. Zero flags become 8 here because the tree query must treat them so;
        // changing that default means changing this line.
        for (uint32_t i = 0; i < count; ++i) StTestObject(set.get(), i, a, b, flags ? flags : 8, radius, &every);
        ASSERT_EQ(hit, every < 1) << count << " query " << q << " radius " << radius;
        // Compared exactly, with no tolerance, so a tree walk that skips a nearer object or
        // computes the fraction another way fails.
        ASSERT_EQ(tree, every) << count << " query " << q << " radius " << radius;
        ++compared;
        hits += hit;
      }
    }
  }
  // The scenes are dense enough that the comparison covers hits too.
  EXPECT_GT(hits, compared / 20);
}

TEST(StImportTest, MalformedBlocksAreRefused) {
  // Two objects sharing a set of two volumes; a root with two children.
  auto base = [] {
    ContentSight s;
    const uint32_t set = s.AddVolumeSet({{8, ContentSightBox({1, 1, 1})}, {4, ContentSightBox({2, 2, 2})}});
    s.objects = {{set}, {set}};
    // The root takes bytes 0 to 20, the low child 20 to 44 and the high child 44 to 64. The
    // patches below rely on these offsets, and on the shapes starting with a count, two volume
    // offsets at 4 and 8, and the first volume at 12 with its plane count at 16. An object may be
    // listed by several nodes.
    const uint32_t root = s.AddNode(0, {0});
    const uint32_t low = s.AddNode(0, {0, 1}), high = s.AddNode(0, {1});
    s.SetChildren(root, low, high);
    return s;
  };
  // Overwrites four bytes in little-endian order; the offset must leave room for all four.
  auto patch = [](ContentBytes* b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) (*b)[at + k] = uint8_t(v >> (8 * k));
  };
  struct Case {
    const char* name;
    std::function<void(ContentSight*)> spoil;
  };
  const Case cases[] = {
      {"an object chunk of 57 bytes", [](ContentSight* s) { s->objectTail = {0}; }},
      {"magic", [](ContentSight* s) { s->magic ^= 1; }},
      {"version 1", [](ContentSight* s) { s->version = 1; }},
      {"version 3", [](ContentSight* s) { s->version = 3; }},
      {"no tree chunk", [](ContentSight* s) { s->treeChunk = false; }},
      {"no object chunk", [](ContentSight* s) { s->objectChunk = false; }},
      {"no shape chunk", [](ContentSight* s) { s->shapeChunk = false; }},
      {"no end", [](ContentSight* s) { s->end = false; }},
      {"a root cut short", [](ContentSight* s) { s->tree.resize(12); }},
      {"a node's objects past the tree", [&](ContentSight* s) { patch(&s->tree, 12, 1000); }},
      {"an object index out of range", [&](ContentSight* s) { patch(&s->tree, 16, 2); }},
      {"a child past the tree", [&](ContentSight* s) { patch(&s->tree, 4, uint32_t(s->tree.size())); }},
      {"a child before its parent", [&](ContentSight* s) { patch(&s->tree, 20, 20); }},
      {"a node reached twice", [&](ContentSight* s) { patch(&s->tree, 4, 20); }},
      {"a tree too deep",
       [](ContentSight* s) {
         // Builds a chain of 71 nodes, each the low child of the one before. The nodes are
         // otherwise well formed, so depth is what the import has to object to.
         s->tree.clear();
         uint32_t previous = s->AddNode(0, {});
         for (int i = 0; i < 70; ++i) {
           const uint32_t next = s->AddNode(0, {});
           s->SetChildren(previous, next, 0);
           previous = next;
         }
       }},
      {"a volume set past the shapes", [](ContentSight* s) { s->objects[1].volumeSet = uint32_t(s->shapes.size()); }},
      {"a volume set without volumes", [&](ContentSight* s) { patch(&s->shapes, 0, 0); }},
      {"a volume set's offsets past the shapes", [&](ContentSight* s) { patch(&s->shapes, 0, 1000); }},
      {"a volume past the shapes", [&](ContentSight* s) { patch(&s->shapes, 8, uint32_t(s->shapes.size()) - 4); }},
      {"a volume without planes", [&](ContentSight* s) { patch(&s->shapes, 16, 0); }},
      {"a volume's planes past the shapes", [&](ContentSight* s) { patch(&s->shapes, 16, 1000); }},
  };
  // Without this check the refusals below would prove nothing, as the unspoiled block might be
  // refused as well.
  ASSERT_TRUE(StbImport(ContentSightBloated(base())));
  LogLines log;
  for (const Case& c : cases) {
    // A fresh block for each case keeps one case's damage out of the next.
    ContentSight s = base();
    c.spoil(&s);
    EXPECT_FALSE(StbImport(ContentSightBloated(s))) << c.name;
  }
  // The packed form is input for StBloat, not for the import; the last input is shorter than a
  // single 32-bit word.
  EXPECT_FALSE(StbImport(ContentSightStripped()));
  EXPECT_FALSE(StbImport({0x54, 0x48, 0x47}));
}

TEST_F(StBuildTest, FuzzSeedsAreCurrent) {
  ContentSight hand;
  hand.objects = {{hand.AddVolumeSet({{9, ContentSightBox({1, 1, 1})}, {6, ContentSightBox({2, 1, 1})}}), {}, 5}};
  const uint32_t root = hand.AddNode(0, {0});
  // The root is held as a number and not a pointer, so it stays valid while AddNode grows the
  // tree.
  hand.SetChildren(root, hand.AddNode(0, {0}), 0);
  const std::u16string names = ContentPropsNameList({PutModel(0x5B31, {{0, ContentSightBox({20, 20, 40})}}),
                                                     PutModel(0x5B32, {{1, ContentSightBox({5, 5, 5})}})});
  ContentProps list;
  // Places the props along a diagonal from {300, 200} to {3050, 2070}, inside the 3072 square,
  // alternating the two models. Changing these numbers changes the built seed's bytes.
  for (int i = 0; i < 12; ++i) list.props.push_back(At(uint16_t(i % 2), 300.0f + 250 * i, 200.0f + 170 * i, 0.3f * i));
  list.keys = {{9, 1}};
  bool ok = false;
  const ContentBytes built = Build({0, 0, 3072, 3072}, list, names, &ok);
  ASSERT_TRUE(ok);
  ExpectFuzzSeedsCurrent("SightImport", {{"hand", ContentSightBloated(hand)},
                                         {"built", built},
                                         {"stripped", ContentSightStripped()}});
}

}  // namespace

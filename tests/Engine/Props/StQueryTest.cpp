// Segment queries of sight data made by hand: contact fractions under a
// placement, starting inside, grown and shrunk volumes, volume states and
// query categories, the visit stamps and object states by key.
#include "Engine/Props/StApi.h"

#include "support/content/ContentSight.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct SightDeleter {
  void operator()(StSightSet* s) const { StDestroy(s); }
};
using SightPtr = std::unique_ptr<StSightSet, SightDeleter>;

const MapRect kSightRect{-3072, -3072, 3072, 3072};
using SightRows = std::array<std::array<float, 4>, 3>;
// World to model rows of a model placed at p, not turned, scale 1.
SightRows SightAt(float x, float y = 0, float z = 0) { return {{{1, 0, 0, -x}, {0, 1, 0, -y}, {0, 0, 1, -z}}}; }

SightPtr SightImport(const ContentSight& s) {
  const ContentBytes bytes = ContentSightBloated(s);
  std::vector<uint8_t> exact(bytes);
  return SightPtr(StImport(nullptr, kSightRect, uint32_t(exact.size()), exact.data()));
}

// Objects each with one box volume of half size 1, all listed at the root.
struct SightBox {
  float x;
  uint32_t flags;
  int32_t key;
};
SightPtr SightBoxes(const std::vector<SightBox>& boxes) {
  ContentSight s;
  std::vector<uint32_t> all;
  for (const SightBox& b : boxes) {
    all.push_back(uint32_t(s.objects.size()));
    s.objects.push_back({s.AddVolumeSet({{b.flags, ContentSightBox({1, 1, 1})}}), SightAt(b.x), b.key});
  }
  s.AddNode(0, all);
  return SightImport(s);
}

TEST(StQueryTest, ContactsUnderAPlacementAreTheAnalyticFractions) {
  // A unit cube placed at (100, 50, 0), scale 2, facing +x: the world box
  // from (99, 49, -1) to (101, 51, 1). Its rows are the inverse placement.
  ContentSight s;
  s.objects.push_back({s.AddVolumeSet({{8, ContentSightBox({0.5f, 0.5f, 0.5f})}}),
                       {{{0, -0.5f, 0, 25}, {0.5f, 0, 0, -50}, {0, 0, 0.5f, 0}}}});
  s.AddNode(0, {0});
  SightPtr set = SightImport(s);
  ASSERT_TRUE(set);
  struct Case {
    const char* name;
    Vec3 start, end;
    float radius;
    bool hit;
    float fraction;
  };
  const Case cases[] = {
      {"along y", {100, 39, 0}, {100, 59, 0}, 0, true, 0.5f},
      {"along x", {90, 50, 0}, {110, 50, 0}, 0, true, 0.45f},
      {"slanted", {90, 50, -5}, {110, 50, 5}, 0, true, 0.45f},
      {"beside", {90, 52, 0}, {110, 52, 0}, 0, false, 1},
      {"zero length outside", {0, 0, 0}, {0, 0, 0}, 0, false, 1},
      {"starting inside", {100, 50, 0}, {110, 50, 0}, 0, false, 1},
      {"touching only at the end", {90, 50, 0}, {99, 50, 0}, 0, false, 1},
      // The radius counts in model units: 0.25 grows the world box by 0.5.
      {"grown", {90, 50, 0}, {110, 50, 0}, 0.25f, true, 0.425f},
      // Entering the grown volume's x slab only once it has left its y slab.
      {"passing beside, grown", {90, 49.5f, 0}, {110, 70, 0}, 0.25f, false, 1},
      {"starting inside the grown volume", {101.2f, 50, 0}, {110, 50, 0}, 0.25f, true, 0},
      {"starting inside, grown", {100, 50, 0}, {110, 50, 0}, 0.25f, true, 0},
      {"shrunk", {90, 50, 0}, {110, 50, 0}, -0.25f, true, 0.475f},
      {"starting inside, shrunk", {100, 50, 0}, {110, 50, 0}, -0.25f, false, 1},
  };
  for (const Case& c : cases) {
    float fraction = -1;
    EXPECT_EQ(StIntersectSegment(set.get(), c.start, c.end, 0, &fraction, c.radius), c.hit) << c.name;
    EXPECT_NEAR(fraction, c.fraction, 1e-6) << c.name;
  }
}

TEST(StQueryTest, VolumeStatesFollowTheObjectsState) {
  struct Case {
    uint32_t volumeFlags;
    bool hits[3];  // in states 0, 1, 2
  };
  const Case cases[] = {
      {0x8, {true, true, true}},
      {0x9, {false, true, false}},
      {0xA, {false, false, true}},
      {0xB, {false, false, false}},
  };
  for (const Case& c : cases) {
    SightPtr set = SightBoxes({{10, c.volumeFlags, 7}});
    ASSERT_TRUE(set);
    for (uint32_t state : {0u, 1u, 2u}) {
      if (state) StSetObjectState(set.get(), 7, state);
      float fraction = 0;
      EXPECT_EQ(StIntersectSegment(set.get(), {0, 0, 0}, {20, 0, 0}, 0, &fraction, 0), c.hits[state])
          << c.volumeFlags << " in state " << state;
    }
  }
}

TEST(StQueryTest, QueryFlagsSelectVolumeCategories) {
  SightPtr set = SightBoxes({{10, 0x4, -1}, {20, 0x8, -1}});
  ASSERT_TRUE(set);
  struct Case {
    uint32_t flags;
    bool hit;
    float fraction;
  };
  const Case cases[] = {
      {0, true, 19.0f / 40}, {4, true, 9.0f / 40}, {8, true, 19.0f / 40}, {12, true, 9.0f / 40},
      {0x10, false, 1},      {0x14, true, 9.0f / 40},
  };
  for (const Case& c : cases) {
    float fraction = -1;
    EXPECT_EQ(StIntersectSegment(set.get(), {0, 0, 0}, {40, 0, 0}, c.flags, &fraction, 0), c.hit) << c.flags;
    EXPECT_NEAR(fraction, c.fraction, 1e-6) << c.flags;
  }
}

TEST(StQueryTest, AnObjectIsTestedOncePerQueryWhereverItIsListed) {
  // Listed under both children of a split at x 0 and at the root.
  ContentSight s;
  s.objects.push_back({s.AddVolumeSet({{8, ContentSightBox({1, 1, 1})}}), SightAt(0)});
  const uint32_t root = s.AddNode(0, {0});
  const uint32_t low = s.AddNode(0, {0}), high = s.AddNode(0, {0});
  s.SetChildren(root, low, high);
  SightPtr set = SightImport(s);
  ASSERT_TRUE(set);
  float fraction = 0;
  for (float radius : {0.0f, 0.5f}) {
    EXPECT_TRUE(StIntersectSegment(set.get(), {-10, 0, 0}, {10, 0, 0}, 0, &fraction, radius)) << radius;
    EXPECT_EQ(set->stamps[0], set->counter);
  }
  // An object already stamped by the running query is passed over.
  set->stamps[0] = set->counter + 1;
  EXPECT_FALSE(StIntersectSegment(set.get(), {-10, 0, 0}, {10, 0, 0}, 0, &fraction, 0));
  // When the counter comes round to 0 again, old stamps do not hide objects.
  set->stamps[0] = 0;
  set->counter = ~0u;
  EXPECT_TRUE(StIntersectSegment(set.get(), {-10, 0, 0}, {10, 0, 0}, 0, &fraction, 0));
}

TEST(StQueryTest, AStateChangesTheFirstObjectOfASharedKeyOnly) {
  SightPtr set = SightBoxes({{20, 0x9, 7}, {10, 0x9, 7}});
  ASSERT_TRUE(set);
  StSetObjectState(set.get(), 7, 1);
  float fraction = 0;
  ASSERT_TRUE(StIntersectSegment(set.get(), {0, 0, 0}, {40, 0, 0}, 0, &fraction, 0));
  EXPECT_NEAR(fraction, 19.0f / 40, 1e-6);
  StSetObjectState(set.get(), 8, 1);  // no object carries it
  StSetObjectState(set.get(), 7, 0);
  EXPECT_FALSE(StIntersectSegment(set.get(), {0, 0, 0}, {40, 0, 0}, 0, &fraction, 0));
}

TEST(StQueryTest, AnEmptySetAnswersNoHitAndLeavesTheFraction) {
  const uint32_t extra[4] = {1, 2, 3, 4};
  SightPtr set(StCreate(extra, kSightRect));
  float fraction = 7;
  EXPECT_FALSE(StIntersectSegment(set.get(), {0, 0, 0}, {40, 0, 0}, 0, &fraction, 5));
  EXPECT_EQ(fraction, 7);
  StSetObjectState(set.get(), 1, 1);
  StDestroy(nullptr);
}

}  // namespace

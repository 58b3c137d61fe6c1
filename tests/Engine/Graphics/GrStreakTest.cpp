// Streaks: where points are laid, how they age and fade, the ribbon output
// and the bound on the points of one object.
#include "Engine/Graphics/GrEffectInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrEffectDraw.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using GrStreakTest = GrFixture;

CIGrStreak* Object(HGrStreak h) { return dynamic_cast<CIGrStreak*>(GrGeometryFromHandle(h)); }

constexpr Vec3 kStill{0, 0, 0};

// Edge A at (x, 0, 0), edge B at (x, 1, 0).
void Step(HGrStreak s, uint32_t trail, float dt, float x) {
  GrStreakUpdateTrail(s, trail, dt, {x, 0, 0}, kStill, {x, 1, 0}, kStill);
}

std::vector<float> Alphas(GrStreakTrail* t) {
  std::vector<float> out;
  for (uint32_t i = 0; i < t->count; ++i) out.push_back(t->At(i).alpha);
  return out;
}

TEST_F(GrStreakTest, LayingAndFading) {
  HGrStreak s = GrStreakCreate(0);
  GrStreakAddTrail(s, 0, 1, 0.1f, 1);
  GrStreakTrail* t = Object(s)->trails[0];
  // The first update lays its points on the current edges.
  Step(s, 0, 0.25f, 3);
  ASSERT_EQ(t->count, 3u);  // two laid, then the head
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(t->At(i).a.x, 3, 1e-5);
    EXPECT_NEAR(t->At(i).b.y, 1, 1e-5);
  }
  EXPECT_EQ(Object(s)->VertexCount(), 6u);

  // Later points follow the curve from the last edges to the current ones.
  for (int i = 1; i <= 30; ++i) Step(s, 0, 0.1f, 3 + float(i));
  for (uint32_t i = 1; i < t->count; ++i) EXPECT_GT(t->At(i).a.x, t->At(i - 1).a.x);
  // The tail ends at alpha 0; its successor has not faded.
  const std::vector<float> alphas = Alphas(t);
  EXPECT_EQ(alphas.front(), 0.0f);
  EXPECT_GT(alphas[1], 0.0f);
  EXPECT_EQ(alphas.back(), 1.0f);

  // A long update lays at most about duration / spacing + 1 points.
  Step(s, 0, 50, 100);
  EXPECT_LE(t->count, 1u + 11u + 1u);  // the newest old point, the laid ones, the head
  EXPECT_LE(t->count, t->capacity);
  HandleClose(s);
}

TEST_F(GrStreakTest, DistanceSpacingWithStillEdges) {
  HGrStreak s = GrStreakCreate(0);
  GrStreakAddTrail(s, GR_STREAK_BY_DISTANCE, 2, 0.1f, 1);
  GrStreakTrail* t = Object(s)->trails[0];
  Step(s, 0, 0.5f, 0);
  EXPECT_EQ(t->count, 1u);  // the head only: the edges have not moved yet
  Step(s, 0, 0.5f, 0.35f);
  const std::vector<float> before = Alphas(t);
  EXPECT_EQ(before.size(), 5u);  // the old head, three laid over 0.35, the new head
  Step(s, 0, 0.5f, 0.35f);
  EXPECT_EQ(Alphas(t), before);
  HandleClose(s);
}

TEST_F(GrStreakTest, RibbonColoursAndTexture) {
  struct Case {
    uint32_t flags;
    uint32_t headAlpha;
    bool headAtOne;
  };
  const Case cases[] = {
      {0, 0x40, true},
      {GR_STREAK_NO_FADE, 0xFF, true},
      {GR_STREAK_FIXED_TEX, 0x40, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    HGrStreak s = GrStreakCreate(0);
    GrStreakAddTrail(s, k.flags, 1, 0.1f, 3);
    GrStreakSetValue(s, 0, 0x40123456);
    for (int i = 0; i < 5; ++i) Step(s, 0, 0.1f, float(i));
    CIGrStreak* o = Object(s);
    const GrEffectDrawing d = GrEffectDraw(o);
    const uint32_t n = o->trails[0]->count;
    ASSERT_EQ(d.vertices.size(), 2 * n);
    EXPECT_EQ(d.preTransformed, 0);
    const GrFxVertex& head = d.vertices[2 * n - 2];
    EXPECT_EQ(head.colour >> 24, k.headAlpha);
    EXPECT_EQ(head.colour & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(head.u == 1.0f, k.headAtOne);
    EXPECT_EQ(d.vertices[2 * n - 1].v, 1.0f);
    if (k.flags == 0) EXPECT_LT(d.vertices[0].colour >> 24, 0x40u);
    ASSERT_EQ(d.indices.size(), 6 * (n - 1));
    const std::vector<uint16_t> first(d.indices.begin(), d.indices.begin() + 12);
    EXPECT_EQ(first, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3}));
    HandleClose(s);
  }
}

TEST_F(GrStreakTest, BoundsAndPointLimit) {
  HGrStreak s = GrStreakCreate(0);
  CIGrStreak* o = Object(s);
  GrStreakUpdateBounds(s);  // no trails: a zero box
  EXPECT_EQ(o->bounds.radius, 0.0f);
  GrStreakAddTrail(s, 0, 1, 0.1f, 1);
  GrStreakAddTrail(s, 0, 1, 0.1f, 1);
  o->SetBounds({-1, -1, -1}, {1, 1, 1});
  GrStreakUpdateBounds(s);  // no trail updated yet: cleared
  EXPECT_EQ(o->bounds.radius, 0.0f);
  Step(s, 0, 0.1f, 5);
  GrStreakUpdateBounds(s);  // a trail never updated adds nothing
  EXPECT_FLOAT_EQ(o->bounds.centre.x, 5);
  Step(s, 1, 0.1f, -5);
  GrStreakUpdateBounds(s);
  EXPECT_FLOAT_EQ(o->bounds.extents.x, 5);

  // Rings that would pass the limit get a larger spacing; zero values are repaired.
  GrStreakAddTrail(s, 0, 1000, 0.001f, 1);
  GrStreakTrail* big = o->trails[2];
  EXPECT_LE(o->ringPoints, GR_STREAK_MAX_POINTS);
  EXPECT_GT(big->spacing, 0.03f);
  GrStreakAddTrail(s, 0, 0, -1, 1);
  EXPECT_EQ(o->trails[3]->duration, 0.001f);
  for (int i = 0; i < 50; ++i) Step(s, 2, 40, float(i));
  const GrEffectDrawing d = GrEffectDraw(o);
  EXPECT_LE(d.vertices.size(), 65536u);
  for (uint16_t i : d.indices) EXPECT_LT(i, d.vertices.size());
  HandleClose(s);
}

}  // namespace

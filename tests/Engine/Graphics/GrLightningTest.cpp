// Lightning: firing rates and target choice, bolts that follow their ends,
// profiles by midpoint displacement and the ribbon output.
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrEffectInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrEffectDraw.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

using GrLightningTest = GrFixture;

// Gives null for geometry of another kind; the tests use the result directly, so they pass
// lightning handles only.
CIGrLightning* Object(HGrLightning h) { return dynamic_cast<CIGrLightning*>(GrGeometryFromHandle(h)); }

// No spread around an end: bolts start and finish exactly at the given points, which lets the
// tests compare coordinates.
constexpr GrFxRange2 kExact{0, 0};

// The default life of 10 s outlasts the frames of the rate test, so bolts only add up there and a
// difference in count is the number fired.
HGrLightning Make(uint32_t segments = 3, float jitter = 0.2f, GrFxRange2 life = {10, 10}) {
  return GrLightningCreate(0, life, 0, segments, 0, 1, 0.5f, jitter, 0);
}

// With an interval of 0.2 s, a frame of 0.5 s holds 2.5 intervals and so fires two or three bolts,
// depending on where the source's random timer starts. The 5 s frame is cut to 1 s, which is five
// intervals, give or take one.
TEST_F(GrLightningTest, FiringRateAndLongFrames) {
  std::set<uint32_t> seen;
  for (uint32_t seed = 1; seed < 40; ++seed) {
    RandCrt15Seed(seed * 7919u);
    HGrLightning l = Make();
    GrLightningAddSource(l, GR_END_BALL, 0.2f, kExact, {0, 0, 0}, 1);
    GrLightningAddTarget(l, GR_END_BALL, kExact, {10, 0, 0});
    EXPECT_EQ(GrLightningUpdate(l, 1, 0.5f, 1), 1);
    seen.insert(Object(l)->bolts.Count());
    // A frame above 1 s counts as 1 s: four to six more bolts, not 25.
    const uint32_t before = Object(l)->bolts.Count();
    GrLightningUpdate(l, 1, 5, 1);
    EXPECT_GE(Object(l)->bolts.Count() - before, 4u);
    EXPECT_LE(Object(l)->bolts.Count() - before, 6u);
    HandleClose(l);
  }
  // Both counts have to turn up over the 39 seeds; a timer with a fixed start would give only one
  // of them.
  EXPECT_EQ(seen, (std::set<uint32_t>{2, 3}));
}

TEST_F(GrLightningTest, TargetChoiceAndMasks) {
  // A life far below the 0.1 s frame keeps old bolts from piling up, so each pass looks at new
  // ones.
  HGrLightning l = Make(2, 0, {0.001f, 0.001f});
  CIGrLightning* o = Object(l);
  GrLightningAddSource(l, GR_END_BALL, 0.01f, kExact, {0, 0, 0}, 0xFFFFFFFF);
  // Each target's x is its own index, so a bolt's end shows which target it really went to.
  for (uint32_t i = 0; i < 33; ++i) GrLightningAddTarget(l, GR_END_BALL, kExact, {float(i), 5, 0});
  EXPECT_EQ(o->targets.Count(), 32u);  // the 33rd is logged and ignored
  std::set<uint32_t> struck;
  // At 0.01 s per bolt a frame fires about ten, some 2000 over the loop, enough for every one of
  // the 32 targets to be struck.
  for (int i = 0; i < 200; ++i) {
    GrLightningUpdate(l, 1, 0.1f, 0xFFFFFFFF);
    for (const GrLightningBolt& b : o->bolts) {
      struck.insert(b.target);
      EXPECT_FLOAT_EQ(b.end.x, float(b.target));
    }
  }
  EXPECT_EQ(struck.size(), 32u);
  HandleClose(l);

  // A source whose mask shares no target makes nothing but still spends its time.
  l = Make();
  o = Object(l);
  // Mask 0x2 allows target 1 only, while the update below opens target 0 only, so the two have no
  // bit in common.
  GrLightningAddSource(l, GR_END_BALL, 0.2f, kExact, {0, 0, 0}, 0x2);
  GrLightningAddTarget(l, GR_END_BALL, kExact, {1, 0, 0});
  GrLightningAddTarget(l, GR_END_BALL, kExact, {2, 0, 0});
  EXPECT_EQ(GrLightningUpdate(l, 1, 0.5f, 0x1), 0);
  EXPECT_EQ(o->bolts.Count(), 0u);
  // The 0.5 s must be used up even though nothing was fired. Time left standing would come out as
  // a burst once a target opened.
  EXPECT_LE(o->sources[0].timer, 0.2f);
  // A target of an unknown end kind is never struck.
  GrLightningSetTarget(l, 1, 7, kExact, {2, 0, 0});
  // Both masks now allow target 1, so only its unknown kind can be what stops the bolt.
  GrLightningUpdate(l, 1, 0.5f, 0x3);
  EXPECT_EQ(o->bolts.Count(), 0u);
  HandleClose(l);
}

// Setting an end moves the bolts already in flight at once, before any update, while the bounds
// follow at the next update.
TEST_F(GrLightningTest, BoltsFollowTheirEndsAndBounds) {
  HGrLightning l = Make(3, 0.2f, {1, 1});
  CIGrLightning* o = Object(l);
  GrLightningAddSource(l, GR_END_BALL, 0.2f, kExact, {0, 0, 0}, 1);
  GrLightningAddTarget(l, GR_END_BALL, kExact, {10, 0, 0});
  GrLightningUpdate(l, 1, 0.5f, 1);
  ASSERT_GT(o->bolts.Count(), 0u);
  GrLightningSetSource(l, 0, GR_END_BALL, 0.2f, kExact, {0, 3, 0}, 1);
  GrLightningSetTarget(l, 0, GR_END_BALL, kExact, {10, 0, 4});
  for (const GrLightningBolt& b : o->bolts) {
    EXPECT_EQ(b.start.y, 3.0f);
    EXPECT_EQ(b.end.z, 4.0f);
  }
  // Fires nothing new and only ages the bolts by 0.01 s, so the box comes from the moved ends: x
  // from 0 to 10 gives an extent of 5.
  GrLightningUpdate(l, 0, 0.01f, 0);
  EXPECT_NEAR(o->bounds.extents.x, 5, 0.05f);
  // With no bolts: no vertices or indices, and the last box stays.
  const GrBound last = o->bounds;
  // One more second ends every bolt, as they live for 1 s. The update returns 0 once none are
  // left.
  EXPECT_EQ(GrLightningUpdate(l, 0, 1, 0), 0);
  GrLightningUpdate(l, 0, 1, 0);
  EXPECT_EQ(GrLightningUpdate(l, 0, 1, 0), 0);
  EXPECT_EQ(o->VertexCount(), 0u);
  EXPECT_EQ(o->IndexCount(), 0u);
  EXPECT_EQ(o->bounds.extents.x, last.extents.x);
  HandleClose(l);
}

// Walks the profile in the same halving order that made it and checks that each midpoint lies near
// the middle of its span's ends. A span of one step has no point inside and ends the recursion.
void CheckSpan(const std::vector<Vec2>& p, uint32_t a, uint32_t b, uint32_t n, float jitter) {
  const uint32_t k = b - a;
  if (k <= 1) return;
  const uint32_t m = a + k / 2;
  // The allowed offset shrinks with the span. For n = 7 and jitter 0.3 the whole span of 8 steps
  // allows about 0.343, each half of 4 steps about 0.171. The small extra term covers rounding.
  const float limit = jitter * float(k) / float(n) + 1e-6f;
  EXPECT_LE(std::fabs(p[m].x - 0.5f * (p[a].x + p[b].x)), limit);
  EXPECT_LE(std::fabs(p[m].y - 0.5f * (p[a].y + p[b].y)), limit);
  CheckSpan(p, a, m, n, jitter);
  CheckSpan(p, m, b, n, jitter);
}

TEST_F(GrLightningTest, ProfilesByMidpointDisplacement) {
  // A profile has n + 1 steps, so these sizes give 2, 3, 8 and 17 steps: some halve evenly all the
  // way down and some do not.
  for (uint32_t n : {1u, 2u, 7u, 16u}) {
    // Filled with 9, far outside what a jitter of 0.3 can reach, so any point the call fails to
    // write stands out below.
    std::vector<Vec2> p(n + 2, Vec2{9, 9});
    const float phase = GrLightningProfile(p.data(), n, 0.3f);
    EXPECT_GE(phase, 0.0f);
    EXPECT_LE(phase, 1.0f);
    EXPECT_EQ(p[0].x, 0.0f);
    EXPECT_EQ(p[n + 1].y, 0.0f);
    for (const Vec2& v : p) EXPECT_NE(v.x, 9.0f);
    CheckSpan(p, 0, n + 1, n, 0.3f);
  }
}

TEST_F(GrLightningTest, RibbonOutput) {
  HGrLightning l = Make(3, 1);
  CIGrLightning* o = Object(l);
  GrLightningAddSource(l, GR_END_BALL, 0.2f, kExact, {0, 0, 0}, 1);
  GrLightningAddTarget(l, GR_END_BALL, kExact, {0, 0, 10});  // vertical: no jitter
  while (o->bolts.Count() == 0) GrLightningUpdate(l, 1, 0.1f, 1);
  while (o->bolts.Count() > 1) o->freeProfiles.Add(o->bolts.Pop().profile);
  GrMatrix camera;
  GrMatrixIdentity(&camera);
  // The view matrix moves the world by -5 along x, which is the same as an eye at x = 5 looking at
  // a bolt on the z axis.
  camera.m[0][3] = -5;  // the eye at (5, 0, 0)
  CIGrCamera cam;
  cam.view = camera;
  const GrEffectDrawing d = GrEffectDraw(o, 0x2000, nullptr, &cam);
  // One vertex at each tip and a pair at each of the three inner points: 1 + 3 * 2 + 1 = 8.
  ASSERT_EQ(d.vertices.size(), 8u);
  EXPECT_EQ(d.preTransformed, 0);
  // Six triangles: one at each tip, and two for each of the two quads between neighbouring pairs.
  const std::vector<uint16_t> ribbon = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7};
  EXPECT_EQ(d.indices, ribbon);
  EXPECT_EQ(d.vertices[7].position.z, 10.0f);
  // Pair i is made of vertices 2i - 1 and 2i. Its middle must lie on the axis, and three inner
  // points cut the length of 10 into four steps of 2.5.
  for (uint32_t i = 1; i <= 3; ++i) {
    const Vec3 a = d.vertices[2 * i - 1].position, b = d.vertices[2 * i].position;
    EXPECT_NEAR(0.5f * (a.x + b.x), 0, 1e-5);
    EXPECT_NEAR(0.5f * (a.y + b.y), 0, 1e-5);
    EXPECT_NEAR(a.z, 2.5f * float(i), 1e-4);
    EXPECT_NEAR(std::fabs(a.y - b.y), 1, 0.01f);  // across the view, half-width 0.5 each side
    EXPECT_EQ(d.vertices[2 * i].v, 1.0f);
  }
  EXPECT_EQ(d.vertices[0].colour, 0x7F7F7F7Fu);
  EXPECT_EQ(d.vertices[0].v, 0.5f);
  // Only the difference is checked, which leaves the u at the start free.
  EXPECT_NEAR(d.vertices[7].u - d.vertices[0].u, 10, 1e-4);  // one repeat per unit of length
  HandleClose(l);
}

}  // namespace

// The recharge clock's wipe read back from its dynamic geometry.
#include "Ui/Controls/GmClockApi.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Draws the recharge clock and reads its triangles back from the dynamic geometry, to check them
// against a fan computed here and against plain geometry. The wipe is a fan around the rectangle's
// centre covering the part of the turn still to run, clockwise from the top, with y growing
// upwards. Tests set or advance the time, draw, and copy the vertices from the clock's geometry.
// Further tests cover times that do not fit and the material that clocks share.
constexpr float kGmClockTestTurn = 6.2831855f;

struct GmClockTestPoint {
  float x, y;
};

std::vector<GmClockVertex> GmClockTestVertices(const GmClock& clock) {
  const auto* d = static_cast<const CIGrDynaset*>(GrGeometryFromHandle(clock.geometry));
  std::vector<GmClockVertex> out(d->vertexCount);
  // The vertices are copied out, so a later rebuild of the geometry cannot change what a test
  // already holds.
  if (!out.empty()) std::memcpy(out.data(), d->vertexBytes.Data(), out.size() * sizeof(GmClockVertex));
  return out;
}

// The wipe's fan as the sweep table writes it for a square: rows ending at
// odd multiples of a quarter right angle, with slopes of 1, -1 and 0.
std::vector<GmClockTestPoint> GmClockTestSquareTable(const FrRect& r, float a) {
  const float ends[5] = {kGmClockTestTurn / 8, 3 * kGmClockTestTurn / 8, 5 * kGmClockTestTurn / 8,
                         7 * kGmClockTestTurn / 8, kGmClockTestTurn};
  const float slopes[5] = {1, -1, 1, -1, 0};
  // Edges 3, 2, 1, 0 are top, right, bottom and left. With the slopes above, the rows end at the
  // top right, bottom right, bottom left and top left corners, and the fifth returns to the top
  // centre.
  const uint32_t edges[5] = {3, 2, 1, 0, 3};
  // The corners come out right only for a square, where hw equals hh.
  const float hw = (r.x1 - r.x0) / 2, hh = (r.y1 - r.y0) / 2, cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  auto edge = [&](uint32_t e, float t) -> GmClockTestPoint {
    switch (e) {
      case 0: return {r.x0, cy - hw / t};
      case 1: return {cx - hh * t, r.y0};
      case 2: return {r.x1, cy + hw / t};
      default: return {cx + hh * t, r.y1};
    }
  };
  // Finds the first row ending beyond the angle; an angle equal to an end belongs to the next row.
  // At an eighth of the turn that is row 1, which leaves four triangles or 12 vertices. Row 5
  // means the turn is over and the fan empty.
  uint32_t row = 0;
  while (row < 5 && !(ends[row] > a)) ++row;
  std::vector<GmClockTestPoint> out;
  if (row == 5) return out;
  // The first point lies where the ray at angle a meets the edge. Near angles 0 and pi the tangent
  // is close to 0, and there the rows use edges 3 and 1, which multiply by it instead of dividing.
  GmClockTestPoint current = edge(edges[row], std::tan(a));
  for (; row < 5; ++row) {
    out.push_back({cx, cy});
    out.push_back(current);
    // Each triangle starts at the point where the one before it ended, so the fan has no gaps.
    current = edge(edges[row], slopes[row]);
    out.push_back(current);
  }
  return out;
}

// Whether p lies in the triangle (edges included, to a small tolerance).
bool GmClockTestInside(GmClockTestPoint p, const GmClockVertex* t) {
  float sign[3];
  for (int i = 0; i < 3; ++i) {
    const GmClockVertex &a = t[i], &b = t[(i + 1) % 3];
    // The cross product tells on which side of the edge p lies. All three must agree, with either
    // sign accepted, so the winding of the triangle does not matter.
    sign[i] = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  }
  // This is a tolerance on the cross product, not on a distance, so its reach shrinks as the edge
  // gets longer.
  const float eps = 1e-3f;
  return (sign[0] >= -eps && sign[1] >= -eps && sign[2] >= -eps) || (sign[0] <= eps && sign[1] <= eps && sign[2] <= eps);
}

class GmClockTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    XqInstallThrowingAssertHook();
  }
  void TearDown() override {
    for (GmClock* c : live) GmClockDestroy(c);
    GrFixture::TearDown();
  }
  // A clock destroyed at teardown unless the test destroys it (Forget).
  GmClock* Make(GmClock* clock, float duration) {
    GmClockInit(clock, duration);
    live.push_back(clock);
    return clock;
  }
  void Forget(GmClock* clock) { std::erase(live, clock); }
  // Sets the time and draws over `rect`; answers the vertices.
  std::vector<GmClockVertex> Wipe(GmClock* clock, float elapsed, float duration, const FrRect& rect) {
    GmClockSet(clock, elapsed, duration);
    // The model is closed at once; the vertices are read from the clock's own geometry, which does
    // not need it.
    HandleClose(GmClockDraw(clock, rect));
    return GmClockTestVertices(*clock);
  }
  std::vector<GmClock*> live;
};

TEST_F(GmClockTest, RebuildOnASquare) {
  GmClock clock;
  Make(&clock, 8);
  const FrRect square = {10, 20, 50, 60};
  struct Row {
    float elapsed;
    uint32_t vertices;
  } rows[] = {{0, 15}, {1, 12}, {2, 12}, {4, 9}, {7, 3}, {8, 0}};
  // One clock serves all rows, so each draw must replace the fan of the row before. The counts are
  // three vertices for each table row still open: at 0 all five give 15, at 4 of 8 rows 2 to 4
  // give 9, at 7 only the last gives 3.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.elapsed);
    const std::vector<GmClockVertex> v = Wipe(&clock, r.elapsed, 8, square);
    ASSERT_EQ(v.size(), r.vertices);
    const std::vector<GmClockTestPoint> table = GmClockTestSquareTable(square, r.elapsed / 8 * kGmClockTestTurn);
    ASSERT_EQ(table.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_NEAR(v[i].x, table[i].x, 1e-4) << i;
      EXPECT_NEAR(v[i].y, table[i].y, 1e-4) << i;
      EXPECT_EQ(v[i].z, 0);
      EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
      EXPECT_EQ(v[i].u, 0.5f);
      EXPECT_EQ(v[i].v, 0.5f);
    }
  }
  // At the start a fan from the top centre all the way round; at half time
  // from the bottom centre (the angle pi on edge 1).
  std::vector<GmClockVertex> v = Wipe(&clock, 0, 8, square);
  // Vertex 0 is the centre, so vertex 1 is the fan's first rim point and vertex 14 its last. The
  // square's centre is (30, 40) and its top edge y = 60.
  EXPECT_EQ(v[1].x, 30);
  EXPECT_EQ(v[1].y, 60);
  EXPECT_EQ(v[14].x, 30);
  EXPECT_EQ(v[14].y, 60);
  v = Wipe(&clock, 4, 8, square);
  // The tangent of pi is not exactly 0 in floating point, so x gets a tolerance, while y is taken
  // straight from the edge.
  EXPECT_NEAR(v[1].x, 30, 1e-4);
  EXPECT_EQ(v[1].y, 20);
}

TEST_F(GmClockTest, WipeCoversExactlyWhatIsStillToRun) {
  // A square, a wide, a tall and a small rectangle reaching below zero, so neither equal sides nor
  // an origin at 0 can be taken for granted.
  const FrRect shapes[] = {{0, 0, 40, 40}, {0, 0, 80, 40}, {5, 10, 35, 100}, {-3, -7, 1, 5}};
  GmClock clock;
  Make(&clock, 1);
  for (const FrRect& r : shapes) {
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    for (int k = 0; k < 48; ++k) {
      // The offset of 0.37 keeps the steps off every multiple of an eighth turn; they run from
      // about 0.008 to 0.987.
      const float fraction = (float(k) + 0.37f) / 48;
      SCOPED_TRACE(testing::Message() << "rect " << r.x1 - r.x0 << " x " << r.y1 - r.y0 << " at " << fraction);
      const std::vector<GmClockVertex> v = Wipe(&clock, fraction, 1, r);
      ASSERT_EQ(v.size() % 3, 0u);
      for (const GmClockVertex& p : v) {
        // Every vertex must be the exact centre or lie on the outline, so nothing spills out of
        // the rectangle.
        const bool centre = p.x == cx && p.y == cy;
        const bool boundary = (std::fabs(p.x - r.x0) < 1e-4f || std::fabs(p.x - r.x1) < 1e-4f ||
                               std::fabs(p.y - r.y0) < 1e-4f || std::fabs(p.y - r.y1) < 1e-4f) &&
                              p.x >= r.x0 - 1e-4f && p.x <= r.x1 + 1e-4f && p.y >= r.y0 - 1e-4f && p.y <= r.y1 + 1e-4f;
        EXPECT_TRUE(centre || boundary) << p.x << ", " << p.y;
      }
      const float a = fraction * kGmClockTestTurn;
      // Being odd, the grid puts its middle sample on the centre, which has no angle and is
      // skipped below.
      constexpr int kGrid = 17;
      for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
          const GmClockTestPoint p = {r.x0 + (r.x1 - r.x0) * (i + 0.5f) / kGrid, r.y0 + (r.y1 - r.y0) * (j + 0.5f) / kGrid};
          // With x as the first argument the angle is 0 at the top and grows clockwise: a point to
          // the right gives pi / 2, one to the left -pi / 2, which the next line turns into 3 pi /
          // 2.
          float angle = std::atan2(p.x - cx, p.y - cy);  // clockwise from up
          if (angle < 0) angle += kGmClockTestTurn;
          // Points on the fan's two bounding rays belong to either side.
          if (std::fabs(angle - a) < 1e-3f || angle < 1e-3f || (p.x == cx && p.y == cy)) continue;
          bool covered = false;
          for (size_t t = 0; t + 2 < v.size() && !covered; t += 3) covered = GmClockTestInside(p, &v[t]);
          // Checked both ways: points still to run must be covered, and points already passed must
          // not be.
          EXPECT_EQ(covered, angle >= a) << p.x << ", " << p.y << " at angle " << angle;
        }
      }
    }
  }
}

TEST_F(GmClockTest, AdvanceStopsAtTheDuration) {
  GmClock clock;
  Make(&clock, 2);
  HandleClose(GmClockDraw(&clock, {0, 0, 32, 32}));
  EXPECT_EQ(GmClockTestVertices(clock).size(), 15u);
  // 0.5 of 2 is a quarter turn, which leaves four triangles. Advancing rewrites the geometry by
  // itself, with no draw in between.
  EXPECT_TRUE(GmClockAdvance(&clock, 0.5f));
  EXPECT_EQ(clock.elapsed, 0.5f);
  EXPECT_EQ(GmClockTestVertices(clock).size(), 12u);
  // 0.5 + 5 would pass the duration, so the time stops at 2 and the answer turns false; later
  // calls leave it there.
  EXPECT_FALSE(GmClockAdvance(&clock, 5));
  EXPECT_EQ(clock.elapsed, 2);
  EXPECT_TRUE(GmClockTestVertices(clock).empty()) << "a finished clock draws nothing";
  EXPECT_FALSE(GmClockAdvance(&clock, 0.1f));
  EXPECT_EQ(clock.elapsed, 2);
}

TEST_F(GmClockTest, TimesFromTheServerThatDoNotFit) {
  GmClock clock;
  Make(&clock, 3);
  // Drops the lines logged so far, so the count below sees only what the overlong time causes.
  TakeLog();
  // Past the duration: finished, logged once.
  EXPECT_TRUE(Wipe(&clock, 5, 3, {0, 0, 32, 32}).empty());
  EXPECT_EQ(clock.elapsed, 3);
  const std::vector<std::string> lines = TakeLog();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("GmClock") != std::string::npos; }), 1);
  EXPECT_FALSE(GmClockAdvance(&clock, 1));
  // No duration, or times that are not numbers: nothing drawn, no NaN.
  struct Row {
    float elapsed, duration;
  } rows[] = {{0, 0}, {1, 0}, {0, -2}, {NAN, 2}, {0, NAN}, {0, INFINITY}, {-INFINITY, 2}};
  // Every row must leave the clock finished, so that advancing neither restarts it nor brings
  // triangles back.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.elapsed << " of " << r.duration);
    EXPECT_TRUE(Wipe(&clock, r.elapsed, r.duration, {0, 0, 32, 32}).empty());
    EXPECT_FALSE(GmClockAdvance(&clock, 1));
    EXPECT_TRUE(GmClockTestVertices(clock).empty());
  }
  GmClock none;
  Make(&none, 0);
  HandleClose(GmClockDraw(&none, {0, 0, 32, 32}));
  EXPECT_TRUE(GmClockTestVertices(none).empty());
  // The left side, 32, is greater than the right, 0, and the draw refuses such a rectangle even
  // for a clock with nothing to show.
  EXPECT_XQ_ASSERT(GmClockDraw(&none, {32, 0, 0, 32}), "not ordered");
}

TEST_F(GmClockTest, ClocksShareOneMaterial) {
  GmClock a, b;
  Make(&a, 1);
  Make(&b, 1);
  HGrModel ma = GmClockDraw(&a, {0, 0, 16, 16});
  HGrModel mb = GmClockDraw(&b, {0, 0, 16, 16});
  CIGrModel* ra = GrModelFromHandle(ma);
  EXPECT_EQ(ra->parts[0].material, GrModelFromHandle(mb)->parts[0].material);
  EXPECT_EQ(ra->layer, 6u);
  EXPECT_EQ(GrModelGetTransform(ra, 0)->m[0][0], 1);
  EXPECT_EQ(GrModelGetTransform(ra, 0)->m[0][3], 0);
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> texels = ModelTexels(ma, &w, &h);
  ASSERT_FALSE(texels.empty());
  // The top byte is the alpha and the rest the colour, so the wipe is a partly transparent black.
  EXPECT_EQ(texels[0] >> 24, 0xA0u);
  EXPECT_EQ(texels[0] & 0xFFFFFF, 0u);
  const CIGrMaterial* shared = ra->parts[0].material;
  // Both models are closed before the first clock goes, so the material has to last through the
  // second clock and not through an open model.
  HandleClose(ma);
  HandleClose(mb);
  GmClockDestroy(&a);
  Forget(&a);
  // The survivor's next model still has it.
  mb = GmClockDraw(&b, {0, 0, 16, 16});
  EXPECT_EQ(GrModelFromHandle(mb)->parts[0].material, shared);
  HandleClose(mb);
  GmClockDestroy(&b);
  Forget(&b);
  // Both clocks have been taken off the shared count, so one more destroy finds it at zero and
  // asserts.
  EXPECT_XQ_ASSERT(GmClockDestroy(&b), "no clock counted");
}

}  // namespace

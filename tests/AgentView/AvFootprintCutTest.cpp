// How a footprint is laid on the ground: cut along the terrain's cells and
// diagonals (a property test over the hill and a wireframe picture), its
// texture window by foot kind and its frame in each mode's vertex layout.
#include "Base/rtl/RandomApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "support/Png.h"
#include "support/agentview/AvFootprintKit.h"

#include <cmath>
#include <set>

namespace {

// Checks how prints are cut by building them one at a time and comparing the vertices and indices
// with geometry worked out again here. Each test calls Start first to choose the plain or shaded
// mode. Most then use AvFootprintKitBuild, which hands back the cut print directly; the last one
// places prints with Step and reads the vertices held by the area's group. Fixed random seeds make
// the prints the same on every run, which the property test needs to be repeatable.
class AvFootprintCutTest : public AvFootprintKit {};

// Area seen from above: half the cross product of two edges, with z ignored. The absolute value
// makes the winding irrelevant, and working in double keeps rounding small at map coordinates.
double AvFpCutArea(const Vec3& a, const Vec3& b, const Vec3& c) {
  return 0.5 * std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

TEST_F(AvFootprintCutTest, PrintsOverTheHillAreCutIntoPiecesOfOneGroundTriangleEach) {
  Start(false);
  RandSeed(253, 7);
  for (int n = 0; n < 60; ++n) {
    const float x = AV_KIT_HILL[0] + RandFloatRange(-600, 600), y = AV_KIT_HILL[1] + RandFloatRange(-600, 600);
    const float angle = RandFloatRange(0, 6.2831853f), scale = RandFloatRange(0.5f, 3);
    const AvFpKitPrint p = AvFootprintKitBuild(x, y, angle, scale);
    SCOPED_TRACE(testing::Message() << "print " << n << " at " << x << ", " << y << " scale " << scale);
    ASSERT_EQ(p.indices.size() % 3, 0u);
    // The quad's own frame in x, y: corner 0 is (+forward, +side), corner 2 (-forward, -side).
    const Vec3 side = Vec3Scaled(Vec3Cross(p.axis, p.normal), 3.5f * scale);
    const Vec3 fwd = Vec3Scaled(p.axis, 7 * scale);
    // The plan-view cross product of the half-length and half-width vectors. The quad spans twice
    // each, so its area is 4 x |det|: on flat ground at scale 1, 7 x 3.5 = 24.5 gives 98, which is
    // 14 x 7.
    const double det = double(fwd.x) * side.y - double(fwd.y) * side.x;
    double area = 0;
    for (size_t t = 0; t < p.indices.size(); t += 3) {
      const Vec3& a = p.vertices[p.indices[t]].p;
      const Vec3& b = p.vertices[p.indices[t + 1]].p;
      const Vec3& c = p.vertices[p.indices[t + 2]].p;
      area += AvFpCutArea(a, b, c);
      // The centroid decides the cell, because corners may lie exactly on a line shared by two
      // cells.
      const float cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3;
      const float col = std::floor(cx / AV_FP_CELL), row = std::floor(cy / AV_FP_CELL);
      // Zero on the cell's diagonal from its low corner to its high corner, positive on the side
      // where x is larger. A centroid at 0.7, 0.2 of the cell gives 0.5.
      const float diag = (cx - cy) / AV_FP_CELL - (col - row);
      for (const Vec3* v : {&a, &b, &c}) {
        EXPECT_GE(v->x, col * AV_FP_CELL - 1e-3f);
        EXPECT_LE(v->x, (col + 1) * AV_FP_CELL + 1e-3f);
        EXPECT_GE(v->y, row * AV_FP_CELL - 1e-3f);
        EXPECT_LE(v->y, (row + 1) * AV_FP_CELL + 1e-3f);
        // Hides the outer vector of the same name. It is the corner's own distance from the
        // diagonal, in cells, and must share the centroid's sign or be zero within the tolerance.
        const float side = (v->x - v->y) / AV_FP_CELL - (col - row);
        EXPECT_TRUE(diag > 0 ? side >= -1e-4f : side <= 1e-4f) << "triangle " << t / 3 << " crosses its diagonal";
      }
    }
    // A gap between pieces or an overlap would change the sum.
    EXPECT_NEAR(area, 4 * std::fabs(det), 1e-3 * std::fabs(det));
    for (const AvFpBuiltVertex& v : p.vertices) {
      EXPECT_NEAR(v.p.z, Ground(v.p.x, v.p.y) - 1, 1e-3f);
      // The vertex in the quad's coordinates: u across, v along.
      const double dx = double(v.p.x) - p.foot.x, dy = double(v.p.y) - p.foot.y;
      // Cramer's rule for d = a x fwd + b x side, so a and b run from -1 to 1 across the quad.
      const double a = (dx * side.y - dy * side.x) / det, b = (double(fwd.x) * dy - double(fwd.y) * dx) / det;
      const AvFpBuiltVertex& c0 = p.vertices[0];
      const AvFpBuiltVertex& c2 = p.vertices[2];
      // Cut points must take their texture coordinates linearly from the corners, or the print
      // would bend at each cut: b = 1 gives corner 0's u, b = -1 corner 2's, b = 0 the middle.
      EXPECT_NEAR(v.u, c2.u + (b + 1) / 2 * (c0.u - c2.u), 1e-4);
      EXPECT_NEAR(v.v, c0.v + (1 - a) / 2 * (c2.v - c0.v), 1e-4);
    }
  }
}

TEST_F(AvFootprintCutTest, APrintInsideOneCellIsCutOnceAlongItsDiagonalOrStaysWhole) {
  Start(false);
  // Flat ground: cell (-21, 19), whose diagonal is x - y = -40 cells.
  const float cellX = -21 * AV_FP_CELL, cellY = 19 * AV_FP_CELL;
  struct Case {
    float x, y;
    size_t vertices, triangles;
  };
  // Off the diagonal, in the cell's corner below it; on it, cut in two quads.
  const Case cases[] = {{cellX + 70, cellY + 20, 4, 2}, {cellX + 48, cellY + 48, 6, 4}};
  for (const Case& c : cases) {
    // At scale 0.5 the quad reaches 3.5 units along x and 1.75 along y. Around (70, 20) x - y
    // stays above 44, so it is left whole. Around (48, 48) the diagonal crosses both long edges,
    // adding two vertices that the halves share: 4 + 2 = 6, and two quads make 4 triangles.
    const AvFpKitPrint p = AvFootprintKitBuild(c.x, c.y, 0, 0.5f);
    EXPECT_EQ(p.vertices.size(), c.vertices) << c.x << ", " << c.y;
    EXPECT_EQ(p.indices.size(), 3 * c.triangles) << c.x << ", " << c.y;
  }
}

// A top-down wireframe of prints over the hill: 2 x 2 cells (x 1440-1632,
// y -1632 to -1440) at 256 pixels, y up; the cell lines grey, the diagonals
// dark, the triangles' edges white.
constexpr uint32_t kAvFpPicSize = 256;
constexpr float kAvFpPicX0 = 1440, kAvFpPicY1 = -1440, kAvFpPicScale = kAvFpPicSize / 192.0f;

// Draws a line given in map coordinates. Points off the picture are skipped, so callers need not
// clip; x = 1632 and y = -1632 map to pixel 256 and fall just outside.
void AvFpPicLine(PngImage* img, float x0, float y0, float x1, float y1, uint8_t grey) {
  const float px0 = (x0 - kAvFpPicX0) * kAvFpPicScale, py0 = (kAvFpPicY1 - y0) * kAvFpPicScale;
  const float px1 = (x1 - kAvFpPicX0) * kAvFpPicScale, py1 = (kAvFpPicY1 - y1) * kAvFpPicScale;
  // The added 1 keeps the divisor above zero when both ends meet in one point.
  const int steps = int(std::ceil(std::max(std::fabs(px1 - px0), std::fabs(py1 - py0)))) + 1;
  for (int i = 0; i <= steps; ++i) {
    const float t = float(i) / float(steps);
    const int x = int(std::lround(px0 + t * (px1 - px0))), y = int(std::lround(py0 + t * (py1 - py0)));
    if (x < 0 || y < 0 || x >= int(kAvFpPicSize) || y >= int(kAvFpPicSize)) continue;
    uint8_t* p = &img->rgb[(size_t(y) * kAvFpPicSize + size_t(x)) * 3];
    // The brighter value wins, so the order of drawing does not matter and edges shared by two
    // triangles may be drawn twice.
    p[0] = p[1] = p[2] = std::max(p[0], grey);
  }
}

TEST_F(AvFootprintCutTest, WireframeOfPrintsOverTheHillMatchesItsGolden) {
  Start(false);
  PngImage img;
  img.width = img.height = kAvFpPicSize;
  img.rgb.assign(size_t(kAvFpPicSize) * kAvFpPicSize * 3, 0);
  for (int k = 0; k <= 2; ++k) {
    const float at = kAvFpPicX0 + float(k) * AV_FP_CELL;
    AvFpPicLine(&img, at, -1632, at, -1440, 0x70);
    AvFpPicLine(&img, 1440, -1632 + float(k) * AV_FP_CELL, 1632, -1632 + float(k) * AV_FP_CELL, 0x70);
  }
  // The offsets trim each diagonal to the picture. For m = 1 it runs from (1536, -1632) to (1632,
  // -1536), where x - y is 3168, or 33 cells of 96.
  for (int m = -1; m <= 1; ++m)  // x - y = (32 + m) cells
    AvFpPicLine(&img, 1440 + std::max(0, m) * AV_FP_CELL, -1632 + std::max(0, -m) * AV_FP_CELL,
                1632 + std::min(0, m) * AV_FP_CELL, -1440 + std::min(0, -m) * AV_FP_CELL, 0x40);
  // Each row is x, y, angle and scale. The print at (1536, -1536) sits where four cells meet and
  // points along the diagonal.
  const float prints[][4] = {{1480, -1600, 0.3f, 2.5f}, {1565, -1500, 1.2f, 2},   {1600, -1590, 2.5f, 1.5f},
                             {1490, -1470, 4.0f, 3},    {1536, -1536, 0.785f, 2}, {1470, -1530, 5.5f, 1}};
  for (const auto& pr : prints) {
    const AvFpKitPrint p = AvFootprintKitBuild(pr[0], pr[1], pr[2], pr[3]);
    for (size_t t = 0; t < p.indices.size(); t += 3) {
      for (int e = 0; e < 3; ++e) {
        const Vec3& a = p.vertices[p.indices[t + e]].p;
        const Vec3& b = p.vertices[p.indices[t + (e + 1) % 3]].p;
        AvFpPicLine(&img, a.x, a.y, b.x, b.y, 0xFF);
      }
    }
  }
  EXPECT_EQ(PngCompareGolden("tests/AgentView/data/FootprintWireframe.png", img, 0), 0u);
}

// ---- The texture window and the frame ----------------------------------------------------------

TEST_F(AvFootprintCutTest, FootKindsChooseTheirColumnsRowsAndMirroring) {
  Start(false);
  const Vec2 flat = Flat();
  for (uint32_t kind = 0; kind < 4; ++kind) {
    for (uint32_t row = 0; row < 2; ++row) {
      std::set<float> starts;
      // The column can differ between identical calls, so 16 builds from a fixed seed are gathered
      // to see each possible start.
      RandSeed(253, row);
      for (uint32_t draw = 0; draw < 16; ++draw) {
        const AvFpKitPrint p = AvFootprintKitBuild(flat.x + 40, flat.y + 10, 0, 1, kind, row);
        // Corner 0 is on the +side edge, corner 1 on the -side edge, both at the front.
        const float plus = p.vertices[0].u, minus = p.vertices[1].u;
        // Odd kinds run u the other way across the foot; the window stays a quarter of the texture
        // wide.
        const bool mirrored = kind & 1;
        EXPECT_FLOAT_EQ(mirrored ? minus - plus : plus - minus, 0.25f) << kind;
        starts.insert(std::min(plus, minus));
        EXPECT_FLOAT_EQ(p.vertices[0].v, row ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(p.vertices[2].v, row ? 1.0f : 0.5f);
      }
      // Kinds 0 and 1 draw from two columns, while kinds 2 and 3 have just the first.
      const std::set<float> want = kind < 2 ? std::set<float>{0.5f, 0.75f} : std::set<float>{0.0f};
      EXPECT_EQ(starts, want) << "kind " << kind;
    }
  }
}

TEST_F(AvFootprintCutTest, VerticesCarryTheGroundFrameInEachModesLayout) {
  const float x = AV_KIT_HILL[0] + 300, y = AV_KIT_HILL[1] + 200;
  Vec3 normal;
  MapGetTerrainSurface(PathPosition{x, y, 0, nullptr}, 1, &normal);
  float multiplier;
  uint32_t row;
  // The multiplier found here is the length expected of the shaded tangent and binormal below.
  ASSERT_TRUE(AvFootprintSurface(MapGetSurfacePropFlags(PathPosition{x, y, 0, nullptr}), true, &multiplier, &row));
  {
    SCOPED_TRACE("shaded");
    Start(true);
    Step(x, y, 1, 0, {0.6f, 0.8f});
    const AvFpGroup* g = GroupAt(x, y);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Set(g)->format, AV_FP_SHADED_FORMAT);
    for (const AvFpShadedVertex& v : Held<AvFpShadedVertex>(g)) {
      EXPECT_NEAR(v.normal[0], normal.x, 1e-6f);
      EXPECT_NEAR(v.normal[1], normal.y, 1e-6f);
      EXPECT_NEAR(v.normal[2], normal.z, 1e-6f);
      const Vec3 t{v.tangent[0], v.tangent[1], v.tangent[2]}, b{v.binormal[0], v.binormal[1], v.binormal[2]};
      // The surface's strength travels in the length of these two vectors, while the normal keeps
      // the terrain's own values.
      EXPECT_NEAR(std::sqrt(Vec3LengthSq(t)), multiplier, 1e-4f);
      EXPECT_NEAR(std::sqrt(Vec3LengthSq(b)), multiplier, 1e-4f);
      EXPECT_NEAR(Vec3Dot(t, normal), 0, 1e-4f);
      EXPECT_NEAR(Vec3Dot(b, normal), 0, 1e-4f);
      // The axis is the facing laid onto the slope: in the plane of the facing and the normal.
      const Vec3 facing{0.6f, 0.8f, 0};
      EXPECT_NEAR(Vec3Dot(b, Vec3Cross(normal, facing)), 0, 1e-4f);
      // The product above is also zero for an axis pointing backwards, so the direction needs its
      // own check.
      EXPECT_GT(Vec3Dot(b, facing), 0);
      EXPECT_NEAR(v.z, Ground(v.x, v.y) - 1, 1e-3f);
    }
    // Drops the shaded groups, so the plain half finds only its own print at the same spot.
    AvFootprintShutdown();
  }
  {
    SCOPED_TRACE("plain");
    Start(false);
    Step(x, y);
    const AvFpGroup* g = GroupAt(x, y);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Set(g)->format, AV_FP_PLAIN_FORMAT);
    for (const AvFpPlainVertex& v : Held<AvFpPlainVertex>(g)) {
      EXPECT_NEAR(v.z, Ground(v.x, v.y) - 1, 1e-3f);
      // A corner lies hypot(7, 3.5), about 7.83 units, from the foot at scale 1, so 8 just
      // contains the print.
      EXPECT_NEAR(std::hypot(v.x - x, v.y - y), 0, 8);
      EXPECT_GE(v.u, 0.0f);
      EXPECT_LE(v.u, 1.0f);
    }
  }
}

}  // namespace

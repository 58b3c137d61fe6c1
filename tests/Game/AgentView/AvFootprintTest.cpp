// Footprints on the kit's map: which steps leave a print, how a print is cut
// along the terrain's cells and diagonals, its texture window and frame,
// the area rings and the least-recently-seen areas, the built-in material.
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatFileApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Game/AgentView/AvFootprintInternal.h"
#include "support/Png.h"
#include "support/agentview/AvKit.h"
#include "support/content/ContentEnv.h"

#include <cmath>
#include <cstring>
#include <set>

namespace {

// Shaded prints need these capabilities of option 19.
constexpr uint32_t kAvFpTestShadedFeatures = AV_FP_SHADED_NEEDS;

// Drives the footprint module in two ways: Start and Step go through AvFootprintPlace as an
// agent's step would, and the results are read back from the area's group through GroupAt, Held
// and Prints. A test that steps has to call Start first, because without the material a step
// leaves nothing. The cutting tests below skip Step and call the builder directly.
class AvFootprintTest : public AvKit {
 protected:
  // Both modes' textures go into the archive before any Start, so a test can pick either mode, or
  // one after the other.
  void SetUp() override {
    AvKit::SetUp();
    archive.Add(AV_FP_PLAIN_TEXTURE, 0, ContentSolidDds(16, 0x80604020));
    archive.Add(AV_FP_SHADED_TEXTURE, 0, ContentSolidDds(16, 0x80604020));
  }
  // The footprints go before the kit, while the device their geometry was made on is still there.
  // Some tests have already shut them down by then, so a second shutdown has to do no harm.
  void TearDown() override {
    AvFootprintShutdown();
    AvKit::TearDown();
  }
  // Option 19 is set before AvFootprintInit because the mode is settled there; the assertion
  // confirms which one was chosen. To change mode within a test, call AvFootprintShutdown and then
  // Start again.
  void Start(bool shaded) {
    GrDeviceSetOption(device, 2, 19, shaded ? kAvFpTestShadedFeatures : 0);
    AvFootprintInit();
    ASSERT_EQ(AvFootprintShaded(), shaded);
  }
  // A print of the ground's foot at (x, y).
  static void Step(float x, float y, float scale = 1, uint32_t kind = 0, Vec2 facing = {1, 0}, uint32_t plane = 0) {
    // The foot's height comes from Ground whatever the plane, so the plane argument alone marks a
    // step as being on a prop.
    AvFootprintPlace(x, y, plane, Vec3{x, y, Ground(x, y)}, facing, scale, kind);
  }
  static const AvFpGroup* GroupAt(float x, float y) {
    // Floor, not a plain cast, keeps negative coordinates in their own area: y = -1500 belongs to
    // row -1, where truncation would put it in row 0. The result is null for an area that has no
    // group.
    return AvFootprintFindGroup(int32_t(std::floor(x / AV_FP_AREA)), int32_t(std::floor(y / AV_FP_AREA)));
  }
  static CIGrDynaset* Set(const AvFpGroup* g) { return dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(g->geometry)); }
  // V has to be the vertex of the mode given to Start: AvFpShadedVertex after Start(true),
  // AvFpPlainVertex after Start(false). The size check reports a mix-up. The vertices are copied
  // out, so later prints do not alter the result.
  template <typename V>
  static std::vector<V> Held(const AvFpGroup* g) {
    CIGrDynaset* d = Set(g);
    EXPECT_EQ(d->vertexSize, sizeof(V));
    std::vector<V> out(d->vertexCount);
    std::memcpy(static_cast<void*>(out.data()), d->vertexBytes.Data(), out.size() * sizeof(V));
    return out;
  }
  // Dropped prints stay in the queue ahead of queueFirst, so the live count is the difference: 40
  // entries with queueFirst at 3 are 37 prints. An area without a group counts as 0.
  static uint32_t Prints(const AvFpGroup* g) { return g ? uint32_t(g->queue.size() - g->queueFirst) : 0; }
};

// ---- Which steps leave a print ---------------------------------------------------------------

TEST_F(AvFootprintTest, StepsNearTheLastPrintOffTheMapOrOffTheGroundLeaveNone) {
  Start(false);
  const Vec2 flat = Flat();
  Step(flat.x, flat.y);
  ASSERT_EQ(Prints(GroupAt(flat.x, flat.y)), 1u);
  // A second agent within 3 units of the last print, of whatever agent.
  Step(flat.x + 2, flat.y + 2);
  // An offset of (2, 2) is about 2.83 units, just under the limit.
  EXPECT_EQ(Prints(GroupAt(flat.x, flat.y)), 1u);
  // This is exactly 3 units from the last print but only about 2.24 from the refused step. It
  // prints, so 3 is already far enough and a refused step does not become the new reference.
  Step(flat.x + 3, flat.y);
  EXPECT_EQ(Prints(GroupAt(flat.x, flat.y)), 2u);
  // The half-length (7 x scale) over the map's edge at x = 3072.
  Step(3072 - 13, 0, 2);
  // At scale 2 the half-length is 14, so a foot at 3059 facing +x reaches 3073 and is refused,
  // while one at 3057 reaches 3071 and prints. The refused step does not even create the area's
  // group.
  EXPECT_EQ(GroupAt(3000, 0), nullptr);
  Step(3072 - 15, 0, 2);
  EXPECT_NE(GroupAt(3000, 0), nullptr);
  // A prop plane.
  Step(AV_KIT_HOUSE[0], AV_KIT_HOUSE[1], 1, 0, {1, 0}, RoofPlane());
  // Still the two prints of the flat ground, whose area the house shares.
  EXPECT_EQ(Prints(GroupAt(AV_KIT_HOUSE[0], AV_KIT_HOUSE[1])), 2u);
  // No material: nothing at all.
  AvFootprintShutdown();
  Step(flat.x, flat.y);
  // Zero also covers the groups made earlier in the test, which the shutdown has to drop.
  EXPECT_EQ(AvFootprintGroupCount(), 0u);
}

TEST_F(AvFootprintTest, SurfaceTableGivesMultiplierAndRowAndRefusesFourSurfaces) {
  struct Case {
    uint32_t surface;
    bool prints;
    float shadedMultiplier;
    uint32_t shadedRow, plainRow;
  };
  // Surface 0 prints even though its shaded multiplier is 0, so a zero multiplier must not be read
  // as a refusal. Surface 48 is the one entry here that takes row 1 when shaded, and it takes row
  // 0 when plain.
  const Case cases[] = {{0, true, 0, 0, 1},     {4, true, 1, 0, 1},    {8, false, 0, 0, 0},   {12, false, 0, 0, 0},
                        {16, true, 4, 0, 1},    {20, true, 1, 0, 1},   {24, true, 0.1f, 0, 0}, {28, false, 0, 0, 0},
                        {32, true, 1, 0, 1},    {36, true, 1, 0, 1},   {40, false, 0, 0, 0},  {44, true, 0.15f, 0, 0},
                        {48, true, 4, 1, 0},    {52, true, 1, 0, 1},   {60, true, 1, 0, 1}};
  for (const Case& c : cases) {
    // Neither -1 nor 9 is an expected value, so an output the call leaves unwritten shows up as a
    // mismatch.
    float multiplier = -1;
    uint32_t row = 9;
    ASSERT_EQ(AvFootprintSurface(c.surface, true, &multiplier, &row), c.prints) << c.surface;
    ASSERT_EQ(AvFootprintSurface(c.surface, false, &multiplier, &row), c.prints) << c.surface;
    if (!c.prints) continue;
    // The plain call ran last, so these are its outputs. Its multiplier is 1 for each printing
    // surface and only the row differs; the shaded values need the second call below.
    EXPECT_EQ(row, c.plainRow) << c.surface;
    EXPECT_EQ(multiplier, 1.0f) << c.surface;
    AvFootprintSurface(c.surface, true, &multiplier, &row);
    EXPECT_EQ(row, c.shadedRow) << c.surface;
    EXPECT_FLOAT_EQ(multiplier, c.shadedMultiplier) << c.surface;
  }
}

// ---- Cutting ---------------------------------------------------------------------------------

struct AvFpTestPrint {
  // The inputs given to the builder, kept beside its output so that a test can work out the quad's
  // frame again. The axis is a unit vector along the foot, lying in the ground's plane at the
  // foot.
  Vec3 foot, axis, normal;
  float scale;
  std::vector<AvFpBuiltVertex> vertices;
  std::vector<uint16_t> indices;
};

// Calls AvFootprintBuild directly, so the spacing rule, the surface table, the groups and the ring
// play no part. The angle is in radians from +x.
AvFpTestPrint AvFpTestBuild(float x, float y, float angle, float scale, uint32_t kind = 0, uint32_t row = 0) {
  AvFpTestPrint p;
  p.foot = {x, y, 0};
  p.scale = scale;
  MapGetTerrainSurface(PathPosition{x, y, 0, nullptr}, 1, &p.normal);
  const Vec3 f{std::cos(angle), std::sin(angle), 0};
  // The double cross product leaves the part of f that lies in the ground's plane, f - n(n·f).
  // With n = (0.6, 0, -0.8) and f = (1, 0, 0) that is (0.64, 0, 0.48), which normalises to (0.8,
  // 0, 0.6).
  p.axis = Vec3Normalize(Vec3Cross(p.normal, Vec3Cross(f, p.normal)));
  AvFootprintBuild(p.normal, p.foot, p.axis, scale, kind, row, &p.vertices, &p.indices);
  return p;
}

// Area as seen from above, with z left out, to match the quad's area in x, y. The absolute value
// ignores winding, so overlapping triangles add up instead of cancelling.
double AvFpTestArea(const Vec3& a, const Vec3& b, const Vec3& c) {
  return 0.5 * std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

// Two checks work together: no triangle may leave its cell or cross the diagonal, and the
// triangles' areas must add up to the whole quad's, so a lost or doubled piece shows. The fixed
// seed repeats the same sixty prints on each run.
TEST_F(AvFootprintTest, PrintsOverTheHillAreCutIntoPiecesOfOneGroundTriangleEach) {
  Start(false);
  RandSeed(253, 7);
  for (int n = 0; n < 60; ++n) {
    const float x = AV_KIT_HILL[0] + RandFloatRange(-600, 600), y = AV_KIT_HILL[1] + RandFloatRange(-600, 600);
    const float angle = RandFloatRange(0, 6.2831853f), scale = RandFloatRange(0.5f, 3);
    const AvFpTestPrint p = AvFpTestBuild(x, y, angle, scale);
    SCOPED_TRACE(testing::Message() << "print " << n << " at " << x << ", " << y << " scale " << scale);
    ASSERT_EQ(p.indices.size() % 3, 0u);
    // The quad's own frame in x, y: corner 0 is (+forward, +side), corner 2 (-forward, -side).
    const Vec3 side = Vec3Scaled(Vec3Cross(p.axis, p.normal), 3.5f * scale);
    const Vec3 fwd = Vec3Scaled(p.axis, 7 * scale);
    // The signed x, y area spanned by the two half-extents. On flat ground at scale 1 its size is
    // 7 x 3.5 = 24.5, and four times that is the full 14 x 7 print, 98.
    const double det = double(fwd.x) * side.y - double(fwd.y) * side.x;
    double area = 0;
    for (size_t t = 0; t < p.indices.size(); t += 3) {
      const Vec3& a = p.vertices[p.indices[t]].p;
      const Vec3& b = p.vertices[p.indices[t + 1]].p;
      const Vec3& c = p.vertices[p.indices[t + 2]].p;
      area += AvFpTestArea(a, b, c);
      // The centroid picks the cell and the half because it lies inside the triangle, whereas a
      // vertex may sit on a border shared by two cells.
      const float cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3;
      const float col = std::floor(cx / AV_FP_CELL), row = std::floor(cy / AV_FP_CELL);
      // The place within the cell, x less y, in cells: positive on one side of the diagonal,
      // negative on the other. A centroid at (1470, -1530) is in column 15, row -16, and gives
      // 31.25 - 31 = 0.25.
      const float diag = (cx - cy) / AV_FP_CELL - (col - row);
      for (const Vec3* v : {&a, &b, &c}) {
        EXPECT_GE(v->x, col * AV_FP_CELL - 1e-3f);
        EXPECT_LE(v->x, (col + 1) * AV_FP_CELL + 1e-3f);
        EXPECT_GE(v->y, row * AV_FP_CELL - 1e-3f);
        EXPECT_LE(v->y, (row + 1) * AV_FP_CELL + 1e-3f);
        // Hides the quad's side vector inside this loop. It is the vertex's own offset from the
        // diagonal; vertices made by the cut lie on it and come out near 0, hence the small
        // tolerance.
        const float side = (v->x - v->y) / AV_FP_CELL - (col - row);
        EXPECT_TRUE(diag > 0 ? side >= -1e-4f : side <= 1e-4f) << "triangle " << t / 3 << " crosses its diagonal";
      }
    }
    EXPECT_NEAR(area, 4 * std::fabs(det), 1e-3 * std::fabs(det));
    for (const AvFpBuiltVertex& v : p.vertices) {
      // The height is taken at the vertex's own x, y, so a cut print follows the slope although
      // the foot was passed with z = 0.
      EXPECT_NEAR(v.p.z, Ground(v.p.x, v.p.y) - 1, 1e-3f);
      // The vertex in the quad's coordinates: u across, v along.
      const double dx = double(v.p.x) - p.foot.x, dy = double(v.p.y) - p.foot.y;
      // Solves d = a * fwd + b * side by Cramer's rule, so both run from -1 to 1 across the quad:
      // corner 0 is (1, 1) and corner 2 is (-1, -1).
      const double a = (dx * side.y - dy * side.x) / det, b = (double(fwd.x) * dy - double(fwd.y) * dx) / det;
      // This relies on the builder keeping the quad's corners at the front of the list even when
      // the print is cut. Texture coordinates must then be linear between them, so a cut does not
      // shift the picture.
      const AvFpBuiltVertex& c0 = p.vertices[0];
      const AvFpBuiltVertex& c2 = p.vertices[2];
      EXPECT_NEAR(v.u, c2.u + (b + 1) / 2 * (c0.u - c2.u), 1e-4);
      EXPECT_NEAR(v.v, c0.v + (1 - a) / 2 * (c2.v - c0.v), 1e-4);
    }
  }
}

TEST_F(AvFootprintTest, APrintInsideOneCellIsCutOnceAlongItsDiagonalOrStaysWhole) {
  Start(false);
  // Flat ground: cell (-21, 19), whose diagonal is x - y = -40 cells.
  const float cellX = -21 * AV_FP_CELL, cellY = 19 * AV_FP_CELL;
  struct Case {
    float x, y;
    size_t vertices, triangles;
  };
  // Off the diagonal, in the cell's corner below it; on it, cut in two quads.
  const Case cases[] = {{cellX + 70, cellY + 20, 4, 2}, {cellX + 48, cellY + 48, 6, 4}};
  // At scale 0.5 the print reaches 3.5 along x and 1.75 along y. The first case stays at least
  // 44.75 units off the diagonal and keeps its 4 corners. In the second the diagonal crosses both
  // long sides, adding 2 vertices and leaving two quads of two triangles.
  for (const Case& c : cases) {
    const AvFpTestPrint p = AvFpTestBuild(c.x, c.y, 0, 0.5f);
    EXPECT_EQ(p.vertices.size(), c.vertices) << c.x << ", " << c.y;
    EXPECT_EQ(p.indices.size(), 3 * c.triangles) << c.x << ", " << c.y;
  }
}

// A top-down wireframe of prints over the hill: 2 x 2 cells (x 1440-1632,
// y -1632 to -1440) at 256 pixels, y up; the cell lines grey, the diagonals
// dark, the triangles' edges white.
constexpr uint32_t kAvFpPicSize = 256;
// The scale is 4/3 pixel per unit, and kAvFpPicY1 is the top row: the point (1536, -1536) lands on
// pixel (128, 128).
constexpr float kAvFpPicX0 = 1440, kAvFpPicY1 = -1440, kAvFpPicScale = kAvFpPicSize / 192.0f;

void AvFpPicLine(PngImage* img, float x0, float y0, float x1, float y1, uint8_t grey) {
  const float px0 = (x0 - kAvFpPicX0) * kAvFpPicScale, py0 = (kAvFpPicY1 - y0) * kAvFpPicScale;
  const float px1 = (x1 - kAvFpPicX0) * kAvFpPicScale, py1 = (kAvFpPicY1 - y1) * kAvFpPicScale;
  // One step more than the longer pixel distance leaves no gaps, and keeps the division below
  // valid for a line of no length.
  const int steps = int(std::ceil(std::max(std::fabs(px1 - px0), std::fabs(py1 - py0)))) + 1;
  for (int i = 0; i <= steps; ++i) {
    const float t = float(i) / float(steps);
    const int x = int(std::lround(px0 + t * (px1 - px0))), y = int(std::lround(py0 + t * (py1 - py0)));
    // Prints may stick out of the picture. Grid lines at x = 1632 and y = -1632 map to pixel 256
    // and are dropped too.
    if (x < 0 || y < 0 || x >= int(kAvFpPicSize) || y >= int(kAvFpPicSize)) continue;
    uint8_t* p = &img->rgb[(size_t(y) * kAvFpPicSize + size_t(x)) * 3];
    // The brighter value wins, so the result does not depend on the order of drawing.
    p[0] = p[1] = p[2] = std::max(p[0], grey);
  }
}

TEST_F(AvFootprintTest, WireframeOfPrintsOverTheHillMatchesItsGolden) {
  Start(false);
  PngImage img;
  img.width = img.height = kAvFpPicSize;
  img.rgb.assign(size_t(kAvFpPicSize) * kAvFpPicSize * 3, 0);
  for (int k = 0; k <= 2; ++k) {
    const float at = kAvFpPicX0 + float(k) * AV_FP_CELL;
    AvFpPicLine(&img, at, -1632, at, -1440, 0x70);
    AvFpPicLine(&img, 1440, -1632 + float(k) * AV_FP_CELL, 1632, -1632 + float(k) * AV_FP_CELL, 0x70);
  }
  // The min and max clip each diagonal to the picture: for m = 1 it runs from (1536, -1632) to
  // (1632, -1536).
  for (int m = -1; m <= 1; ++m)  // x - y = (32 + m) cells
    AvFpPicLine(&img, 1440 + std::max(0, m) * AV_FP_CELL, -1632 + std::max(0, -m) * AV_FP_CELL,
                1632 + std::min(0, m) * AV_FP_CELL, -1440 + std::min(0, -m) * AV_FP_CELL, 0x40);
  // Each row is x, y, angle and scale. The fifth print sits on the corner where four cells meet,
  // turned about 45 degrees, close to the diagonal's direction.
  const float prints[][4] = {{1480, -1600, 0.3f, 2.5f}, {1565, -1500, 1.2f, 2},   {1600, -1590, 2.5f, 1.5f},
                             {1490, -1470, 4.0f, 3},    {1536, -1536, 0.785f, 2}, {1470, -1530, 5.5f, 1}};
  for (const auto& pr : prints) {
    const AvFpTestPrint p = AvFpTestBuild(pr[0], pr[1], pr[2], pr[3]);
    for (size_t t = 0; t < p.indices.size(); t += 3) {
      for (int e = 0; e < 3; ++e) {
        const Vec3& a = p.vertices[p.indices[t + e]].p;
        const Vec3& b = p.vertices[p.indices[t + (e + 1) % 3]].p;
        AvFpPicLine(&img, a.x, a.y, b.x, b.y, 0xFF);
      }
    }
  }
  EXPECT_EQ(PngCompareGolden("tests/Game/AgentView/data/FootprintWireframe.png", img, 0), 0u);
}

// ---- The texture window and the frame ----------------------------------------------------------

TEST_F(AvFootprintTest, FootKindsChooseTheirColumnsRowsAndMirroring) {
  Start(false);
  const Vec2 flat = Flat();
  for (uint32_t kind = 0; kind < 4; ++kind) {
    for (uint32_t row = 0; row < 2; ++row) {
      std::set<float> starts;
      RandSeed(253, row);
      for (uint32_t draw = 0; draw < 16; ++draw) {
        const AvFpTestPrint p = AvFpTestBuild(flat.x + 40, flat.y + 10, 0, 1, kind, row);
        // Corner 0 is on the +side edge, corner 1 on the -side edge, both at the front.
        const float plus = p.vertices[0].u, minus = p.vertices[1].u;
        // An odd kind swaps the u of the two sides: with the column at 0.5, kind 0 has 0.75 on the
        // +side edge and kind 1 has 0.5 there.
        const bool mirrored = kind & 1;
        EXPECT_FLOAT_EQ(mirrored ? minus - plus : plus - minus, 0.25f) << kind;
        starts.insert(std::min(plus, minus));
        EXPECT_FLOAT_EQ(p.vertices[0].v, row ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(p.vertices[2].v, row ? 1.0f : 0.5f);
      }
      // Kinds 0 and 1 draw one of two columns at random, and the sixteen seeded draws must show
      // both. Kinds 2 and 3 have a single column.
      const std::set<float> want = kind < 2 ? std::set<float>{0.5f, 0.75f} : std::set<float>{0.0f};
      EXPECT_EQ(starts, want) << "kind " << kind;
    }
  }
}

TEST_F(AvFootprintTest, VerticesCarryTheGroundFrameInEachModesLayout) {
  const float x = AV_KIT_HILL[0] + 300, y = AV_KIT_HILL[1] + 200;
  Vec3 normal;
  MapGetTerrainSurface(PathPosition{x, y, 0, nullptr}, 1, &normal);
  float multiplier;
  uint32_t row;
  // The multiplier is looked up at the same spot as the step, since it is the length the tangent
  // and binormal must have below.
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
      EXPECT_NEAR(std::sqrt(Vec3LengthSq(t)), multiplier, 1e-4f);
      EXPECT_NEAR(std::sqrt(Vec3LengthSq(b)), multiplier, 1e-4f);
      EXPECT_NEAR(Vec3Dot(t, normal), 0, 1e-4f);
      EXPECT_NEAR(Vec3Dot(b, normal), 0, 1e-4f);
      // The axis is the facing laid onto the slope: in the plane of the facing and the normal.
      const Vec3 facing{0.6f, 0.8f, 0};
      EXPECT_NEAR(Vec3Dot(b, Vec3Cross(normal, facing)), 0, 1e-4f);
      // The check above would also accept an axis pointing backwards; this one fixes its
      // direction.
      EXPECT_GT(Vec3Dot(b, facing), 0);
      EXPECT_NEAR(v.z, Ground(v.x, v.y) - 1, 1e-3f);
    }
    // The plain half steps on the very same spot, so the last print's position has to be forgotten
    // along with the groups, or the spacing rule would refuse it.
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
      // A corner at scale 1 is at most sqrt(7² + 3.5²), about 7.83 units, from the foot.
      EXPECT_NEAR(std::hypot(v.x - x, v.y - y), 0, 8);
      EXPECT_GE(v.u, 0.0f);
      EXPECT_LE(v.u, 1.0f);
    }
  }
}

// ---- Rings and areas -----------------------------------------------------------------------------

TEST_F(AvFootprintTest, AFullAreaDropsItsOwnOldestPrintsAndWritesTheNewOnesWhereTheyWere) {
  Start(false);
  // Another area's print stays through everything below.
  Step(-1000, 1000);
  const AvFpGroup* other = GroupAt(-1000, 1000);
  ASSERT_EQ(Prints(other), 1u);
  // Prints over the hill's cell lines in area (0, -1), 20 units apart.
  const AvFpGroup* g = nullptr;
  uint32_t placed = 0;
  bool wrapped = false;
  // These cover each print placed, including those dropped later, so the bounds checked at the end
  // are not expected to shrink with the ring.
  float footMin = INFINITY, footMax = -INFINITY;
  for (int n = 0; n < 200 && !wrapped; ++n, ++placed) {
    const float x = 400 + 20.0f * float(n % 100), y = -1500 - 40.0f * float(n / 100);
    Step(x, y, 1.5f, n & 1, {0.7f, 0.7f});
    footMin = std::min(footMin, Ground(x, y));
    footMax = std::max(footMax, Ground(x, y));
    g = GroupAt(x, y);
    ASSERT_NE(g, nullptr);
    // The loop ends at the first dropped print; 200 is only a cap. The increment still runs after
    // that pass, so the last print's index is placed - 1.
    wrapped = g->queueFirst > 0;
    // The ring holds the prints it keeps and the vertices freed for the next ones.
    uint32_t kept = 0, indices = 0;
    for (size_t q = g->queueFirst; q < g->queue.size(); ++q) {
      kept += g->queue[q].vertices;
      indices += g->queue[q].indices;
    }
    ASSERT_LE(g->vertexCount, AV_FP_RING);
    // Vertices of dropped prints stay counted until new ones overwrite them, so kept and freed
    // together make up the whole buffer.
    ASSERT_EQ(kept + g->freed, g->vertexCount) << "print " << n;
    ASSERT_EQ(indices, g->indices.size());
    ASSERT_EQ(Set(g)->indices.Count(), g->indices.size());
    for (uint16_t i : g->indices) ASSERT_LT(i, g->vertexCount);
  }
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(Prints(other), 1u);
  // The last print's indices point at the vertices it wrote, around its foot.
  const auto held = Held<AvFpPlainVertex>(g);
  const AvFpPrint last = g->queue.back();
  const float lastX = 400 + 20.0f * float((placed - 1) % 100), lastY = -1500 - 40.0f * float((placed - 1) / 100);
  // New indices are appended, so the last print's are the final last.indices entries, wherever in
  // the ring its vertices went.
  for (size_t k = g->indices.size() - last.indices; k < g->indices.size(); ++k) {
    const AvFpPlainVertex& v = held[g->indices[k]];
    EXPECT_LE(std::hypot(v.x - lastX, v.y - lastY), 7 * 1.5f * 1.2f) << "index " << k;
  }
  // The bounds: the area's square and the prints' z range widened by 7.
  const GrBound& b = Set(g)->bounds;
  EXPECT_NEAR(b.centre.x - b.extents.x, 0, 1e-2f);
  EXPECT_NEAR(b.centre.x + b.extents.x, AV_FP_AREA, 1e-2f);
  EXPECT_NEAR(b.centre.y - b.extents.y, -AV_FP_AREA, 1e-2f);
  EXPECT_NEAR(b.centre.y + b.extents.y, 0, 1e-2f);
  EXPECT_NEAR(b.centre.z - b.extents.z, footMin - 7, 1e-2f);
  EXPECT_NEAR(b.centre.z + b.extents.z, footMax + 7, 1e-2f);
}

TEST_F(AvFootprintTest, TheLeastRecentlySeenAreaGoesForThe257thAndCollectingRefreshesNineAreas) {
  // 17 x 16 is 272 areas, enough for one more than the limit of 256.
  LoadBareMap(17 * AV_FP_AREA, 16 * AV_FP_AREA);
  Start(false);
  // Numbers the areas row by row, 17 to a row, and steps in their middles, well away from the
  // map's edges.
  const auto centre = [](uint32_t n) { return Vec2{(float(n % 17) + 0.5f) * AV_FP_AREA, (float(n / 17) + 0.5f) * AV_FP_AREA}; };
  for (uint32_t n = 0; n < AV_FP_MAX_GROUPS; ++n) Step(centre(n).x, centre(n).y);
  ASSERT_EQ(AvFootprintGroupCount(), AV_FP_MAX_GROUPS);
  // Seeing the areas around (1, 1) makes areas 0-2, 17-19 and 34-36 the newest.
  drawn.SetCount(0);
  AvFootprintCollect(Vec3{1.5f * AV_FP_AREA, 1.5f * AV_FP_AREA, 0}, &drawn);
  EXPECT_EQ(drawn.Count(), 9u);
  const std::vector<const AvFpGroup*> order = AvFootprintSeenOrder();
  ASSERT_EQ(order.size(), AV_FP_MAX_GROUPS);
  // Until the collect the order was that of creation, so area 3 is the oldest one not refreshed.
  EXPECT_EQ(order.front(), AvFootprintFindGroup(3, 0));
  EXPECT_EQ(order.back(), AvFootprintFindGroup(2, 2));
  EXPECT_EQ(drawn[0], AvFootprintFindGroup(0, 0)->model);
  // Area 257 destroys the least recently seen one: (3, 0), not (0, 0).
  Step(centre(AV_FP_MAX_GROUPS).x, centre(AV_FP_MAX_GROUPS).y);
  EXPECT_EQ(AvFootprintGroupCount(), AV_FP_MAX_GROUPS);
  EXPECT_EQ(AvFootprintFindGroup(3, 0), nullptr);
  EXPECT_NE(AvFootprintFindGroup(0, 0), nullptr);
  // Area number 256 is column 1, row 15.
  EXPECT_NE(AvFootprintFindGroup(AV_FP_MAX_GROUPS % 17, AV_FP_MAX_GROUPS / 17), nullptr);
  // The list still holds the collected areas' models, so it is emptied before teardown destroys
  // the groups.
  drawn.SetCount(0);
}

// ---- The built-in material -----------------------------------------------------------------------

TEST_F(AvFootprintTest, TheBuiltInShadedMaterialReadsBackAndIsMade) {
  // The image is read here before any Start, so these checks depend on neither the device option
  // nor the textures. The settings come first because reading the stages takes them as input.
  uint32_t bytes = 0;
  const uint8_t* image = AvFootprintShadedImage(&bytes);
  EXPECT_EQ(GrMatCheckHeader(image, bytes), nullptr);
  GrMatSettings settings{};
  ASSERT_EQ(GrMatReadSettings(image, bytes, &settings), GR_CHUNK_OK);
  EXPECT_EQ(settings.textureCount, 1u);
  EXPECT_EQ(settings.fileFlags, 0x8Au);
  EXPECT_EQ(settings.sortOrder, 4u);
  GrMatStages stages;
  ASSERT_EQ(GrMatReadStages(image, bytes, settings, &stages), GR_CHUNK_OK);
  ASSERT_EQ(stages.codes.Count(), 1u);
  EXPECT_EQ(stages.codes[0], 14u);
  EXPECT_EQ(stages.coordSets[0], 0);
  EXPECT_EQ(stages.textures[0], 0);
  EXPECT_EQ(stages.transforms[0], -1);
  // Only now is the material made, in shaded mode and with the texture from SetUp, to show that
  // the image also works in use.
  Start(true);
  ASSERT_NE(AvFootprintMaterial(), nullptr);
  EXPECT_TRUE(GrMaterialIsReady(AvFootprintMaterial()));
}

}  // namespace

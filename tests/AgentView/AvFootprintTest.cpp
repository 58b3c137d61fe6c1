// Footprints on the kit's map: which steps leave a print, the surface
// table, the area rings, the least-recently-seen areas and the built-in
// shaded material.
#include "Engine/Graphics/GrMatFileApi.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "support/agentview/AvFootprintKit.h"

#include <cmath>

namespace {

class AvFootprintTest : public AvFootprintKit {};

// ---- Which steps leave a print ---------------------------------------------------------------

TEST_F(AvFootprintTest, StepsNearTheLastPrintOffTheMapOrOffTheGroundLeaveNone) {
  Start(false);
  const Vec2 flat = Flat();
  Step(flat.x, flat.y);
  ASSERT_EQ(Prints(GroupAt(flat.x, flat.y)), 1u);
  // A second agent within 3 units of the last print, of whatever agent.
  Step(flat.x + 2, flat.y + 2);
  EXPECT_EQ(Prints(GroupAt(flat.x, flat.y)), 1u);
  Step(flat.x + 3, flat.y);
  EXPECT_EQ(Prints(GroupAt(flat.x, flat.y)), 2u);
  // The half-length (7 x scale) over the map's edge at x = 3072.
  Step(3072 - 13, 0, 2);
  EXPECT_EQ(GroupAt(3000, 0), nullptr);
  Step(3072 - 15, 0, 2);
  EXPECT_NE(GroupAt(3000, 0), nullptr);
  // A prop plane.
  Step(AV_KIT_HOUSE[0], AV_KIT_HOUSE[1], 1, 0, {1, 0}, RoofPlane());
  EXPECT_EQ(Prints(GroupAt(AV_KIT_HOUSE[0], AV_KIT_HOUSE[1])), 2u);
  // No material: nothing at all.
  AvFootprintShutdown();
  Step(flat.x, flat.y);
  EXPECT_EQ(AvFootprintGroupCount(), 0u);
}

TEST_F(AvFootprintTest, SurfaceTableGivesMultiplierAndRowAndRefusesFourSurfaces) {
  struct Case {
    uint32_t surface;
    bool prints;
    float shadedMultiplier;
    uint32_t shadedRow, plainRow;
  };
  const Case cases[] = {{0, true, 0, 0, 1},     {4, true, 1, 0, 1},    {8, false, 0, 0, 0},   {12, false, 0, 0, 0},
                        {16, true, 4, 0, 1},    {20, true, 1, 0, 1},   {24, true, 0.1f, 0, 0}, {28, false, 0, 0, 0},
                        {32, true, 1, 0, 1},    {36, true, 1, 0, 1},   {40, false, 0, 0, 0},  {44, true, 0.15f, 0, 0},
                        {48, true, 4, 1, 0},    {52, true, 1, 0, 1},   {60, true, 1, 0, 1}};
  for (const Case& c : cases) {
    float multiplier = -1;
    uint32_t row = 9;
    ASSERT_EQ(AvFootprintSurface(c.surface, true, &multiplier, &row), c.prints) << c.surface;
    ASSERT_EQ(AvFootprintSurface(c.surface, false, &multiplier, &row), c.prints) << c.surface;
    if (!c.prints) continue;
    EXPECT_EQ(row, c.plainRow) << c.surface;
    EXPECT_EQ(multiplier, 1.0f) << c.surface;
    AvFootprintSurface(c.surface, true, &multiplier, &row);
    EXPECT_EQ(row, c.shadedRow) << c.surface;
    EXPECT_FLOAT_EQ(multiplier, c.shadedMultiplier) << c.surface;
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
  float footMin = INFINITY, footMax = -INFINITY;
  for (int n = 0; n < 200 && !wrapped; ++n, ++placed) {
    const float x = 400 + 20.0f * float(n % 100), y = -1500 - 40.0f * float(n / 100);
    Step(x, y, 1.5f, n & 1, {0.7f, 0.7f});
    footMin = std::min(footMin, Ground(x, y));
    footMax = std::max(footMax, Ground(x, y));
    g = GroupAt(x, y);
    ASSERT_NE(g, nullptr);
    wrapped = g->queueFirst > 0;
    // The ring holds the prints it keeps and the vertices freed for the next ones.
    uint32_t kept = 0, indices = 0;
    for (size_t q = g->queueFirst; q < g->queue.size(); ++q) {
      kept += g->queue[q].vertices;
      indices += g->queue[q].indices;
    }
    ASSERT_LE(g->vertexCount, AV_FP_RING);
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
  LoadBareMap(17 * AV_FP_AREA, 16 * AV_FP_AREA);
  Start(false);
  const auto centre = [](uint32_t n) { return Vec2{(float(n % 17) + 0.5f) * AV_FP_AREA, (float(n / 17) + 0.5f) * AV_FP_AREA}; };
  for (uint32_t n = 0; n < AV_FP_MAX_GROUPS; ++n) Step(centre(n).x, centre(n).y);
  ASSERT_EQ(AvFootprintGroupCount(), AV_FP_MAX_GROUPS);
  // Seeing the areas around (1, 1) makes areas 0-2, 17-19 and 34-36 the newest.
  drawn.SetCount(0);
  AvFootprintCollect(Vec3{1.5f * AV_FP_AREA, 1.5f * AV_FP_AREA, 0}, &drawn);
  EXPECT_EQ(drawn.Count(), 9u);
  const std::vector<const AvFpGroup*> order = AvFootprintSeenOrder();
  ASSERT_EQ(order.size(), AV_FP_MAX_GROUPS);
  EXPECT_EQ(order.front(), AvFootprintFindGroup(3, 0));
  EXPECT_EQ(order.back(), AvFootprintFindGroup(2, 2));
  EXPECT_EQ(drawn[0], AvFootprintFindGroup(0, 0)->model);
  // Area 257 destroys the least recently seen one: (3, 0), not (0, 0).
  Step(centre(AV_FP_MAX_GROUPS).x, centre(AV_FP_MAX_GROUPS).y);
  EXPECT_EQ(AvFootprintGroupCount(), AV_FP_MAX_GROUPS);
  EXPECT_EQ(AvFootprintFindGroup(3, 0), nullptr);
  EXPECT_NE(AvFootprintFindGroup(0, 0), nullptr);
  EXPECT_NE(AvFootprintFindGroup(AV_FP_MAX_GROUPS % 17, AV_FP_MAX_GROUPS / 17), nullptr);
  drawn.SetCount(0);
}

TEST_F(AvFootprintTest, APrintLargerThanAnAreasRingIsSkippedWithALine) {
  Start(false);
  // A giant's print over the hill: hundreds of pieces.
  const AvFpKitPrint big = AvFootprintKitBuild(AV_KIT_HILL[0], AV_KIT_HILL[1], 0.4f, 200);
  ASSERT_GT(big.vertices.size(), AV_FP_RING);
  log.Clear();
  Step(AV_KIT_HILL[0], AV_KIT_HILL[1], 200, 0, {std::cos(0.4f), std::sin(0.4f)});
  EXPECT_EQ(Prints(GroupAt(AV_KIT_HILL[0], AV_KIT_HILL[1])), 0u);
  EXPECT_EQ(log.Count("does not fit"), 1u);
  // The area takes ordinary prints afterwards.
  Step(AV_KIT_HILL[0] + 50, AV_KIT_HILL[1]);
  EXPECT_EQ(Prints(GroupAt(AV_KIT_HILL[0], AV_KIT_HILL[1])), 1u);
}

// ---- The built-in material -----------------------------------------------------------------------

TEST_F(AvFootprintTest, TheBuiltInShadedMaterialReadsBackAndIsMade) {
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
  Start(true);
  ASSERT_NE(AvFootprintMaterial(), nullptr);
  EXPECT_TRUE(GrMaterialIsReady(AvFootprintMaterial()));
}

TEST_F(AvFootprintTest, NeitherMaterialAsksForTheStencil) {
  // State bits 0x800000, 0x1000000 and 0x2000000 turn the back end's stencil
  // test on; creator bits 0x100000-0x400000 would ask for them.
  for (bool shaded : {false, true}) {
    SCOPED_TRACE(shaded ? "shaded" : "plain");
    Start(shaded);
    const CIGrMaterial* m = GrMaterialFromHandle(AvFootprintMaterial());
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->state, nullptr);
    EXPECT_EQ(m->state->flags & 0x3800000u, 0u);
    EXPECT_EQ(m->creatorFlags & 0x700000u, 0u);
    AvFootprintShutdown();
  }
}

}  // namespace

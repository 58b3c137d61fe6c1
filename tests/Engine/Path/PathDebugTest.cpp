// The developer views: the walkable overlay image, the wall outline of a
// trapezoid and the packing of the debug model's walls.
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Path/PathApi.h"

#include "support/Png.h"
#include "support/content/ContentPath.h"
#include "support/fixtures/PathSets.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using SetPtr = PathSetPtr;

SetPtr ImportPlanes(std::vector<ContentPathPlane> planes) {
  SetPtr set = PathSetImport(ContentPathBytes(ContentPathBlockOf(std::move(planes))));
  EXPECT_TRUE(set);
  return set;
}

TEST(PathDebug, RenderToImageMarksTheWalkableArea) {
  // A 20 x 12 cell map; the room covers cells 6..13 by 2..9 (from the top),
  // a slanted room reaches past the map's top right corner and is clipped.
  ContentPathPlane room = ContentPathRoom(384);
  ContentPathTrapezoid slant = room.trapezoids[0];
  slant.highY = 2000, slant.lowY = 400;
  slant.highLeftX = 700, slant.highRightX = 5000, slant.lowLeftX = 500, slant.lowRightX = 900;
  room.trapezoids.push_back(slant);
  SetPtr set = ImportPlanes({room});
  const float rect[4] = {-960, -576, 960, 576};
  uint32_t size[2] = {};
  Array<uint8_t> bytes;
  PathRenderToImage(set.get(), rect, size, &bytes);
  ASSERT_EQ(size[0], 20u);
  ASSERT_EQ(size[1], 12u);
  ASSERT_EQ(bytes.Count(), 240u);
  PngImage image;
  image.width = size[0];
  image.height = size[1];
  for (uint32_t r = 0; r < size[1]; ++r) {
    for (uint32_t c = 0; c < size[0]; ++c) {
      const uint8_t b = bytes[r * size[0] + c];
      const bool inRoom = c >= 6 && c < 14 && r >= 2 && r < 10;
      // The slanted room's rows 0 and 1 (y 576..384 above the map centre):
      // its left side runs from x 700 at y 2000 to 500 at y 400.
      if (r >= 2) EXPECT_EQ(b, inRoom ? 0 : 1) << r << ", " << c;
      for (int k = 0; k < 3; ++k) image.rgb.push_back(b ? 255 : 40);
    }
  }
  // At y 528 the slant's left side is at x 516.
  EXPECT_EQ(bytes[0 * 20 + 15], 0);  // centre (528, 528): inside the slant
  EXPECT_EQ(bytes[0 * 20 + 14], 1);  // centre (432, 528): left of its side
  EXPECT_EQ(bytes[0 * 20 + 19], 0);  // clipped at the map's right edge
  // For a person to look at: black is walkable.
  EXPECT_EQ(PngCompareGolden("tests/Engine/Path/data/PathRoom.png", image, 0), 0u);
}

// Point pairs as segments, each with its ends in a fixed order, for comparing.
using Segment = std::array<float, 4>;
std::set<Segment> Segments(const Array<PathSeedPoint>& pairs) {
  std::set<Segment> out;
  for (uint32_t i = 0; i + 1 < pairs.Count(); i += 2) {
    Segment s{pairs[i].x, pairs[i].y, pairs[i + 1].x, pairs[i + 1].y};
    if (std::make_pair(s[2], s[3]) < std::make_pair(s[0], s[1])) s = {s[2], s[3], s[0], s[1]};
    out.insert(s);
  }
  return out;
}

TEST(PathDebug, OutlineDrawsOnlyWalls) {
  // Lower trapezoid: high edge 0..100 at y 100, under two upper ones whose
  // low edges cover 10..40 and 60..90: the gaps 0..10, 40..60 and 90..100
  // are walls drawn from the lower one. Its right side is linked.
  ContentPathPlane plane;
  ContentPathTrapezoid lower, left, right;
  lower.highY = 100, lower.lowY = 0, lower.highLeftX = 0, lower.highRightX = 100, lower.lowLeftX = 0,
  lower.lowRightX = 100;
  lower.high[0] = 1, lower.high[1] = 2, lower.rightLink = 0;
  left.highY = 200, left.lowY = 100, left.highLeftX = 10, left.highRightX = 40, left.lowLeftX = 10,
  left.lowRightX = 40;
  left.low[0] = 0;
  right = left;
  right.highLeftX = right.lowLeftX = 60, right.highRightX = right.lowRightX = 90;
  plane.trapezoids = {lower, left, right};
  plane.leaves = {0};
  plane.lists = {0};
  plane.links = {{1, 0, 0, 5, 0}};
  // A triangle whose zero-length high edge has no neighbour, with both sides
  // linked: its low edge stands for the high one.
  ContentPathPlane tri = ContentPathTriangle();
  tri.trapezoids[0].leftLink = 0, tri.trapezoids[0].rightLink = 0;
  tri.trapezoids[0].low[0] = 0;  // itself, so the low edge is no wall
  tri.lists = {0};
  tri.links = {{1, 0, 1, 6, 0}};
  SetPtr set = ImportPlanes({plane, tri});
  const PathPlane& p0 = set->data->planes[0];
  Array<PathSeedPoint> pairs;
  PathDebugOutline(&p0.trapezoids[0], &pairs);
  EXPECT_EQ(Segments(pairs), (std::set<Segment>{
                                 {0, 0, 0, 100},                           // left side, unlinked
                                 {0, 0, 100, 0},                           // low edge, no neighbour
                                 {0, 100, 10, 100},                        // the uncovered gaps
                                 {40, 100, 60, 100}, {90, 100, 100, 100},
                             }));
  pairs.SetCount(0);
  PathDebugOutline(&p0.trapezoids[1], &pairs);
  // Both sides and the high edge; the low edge has a neighbour.
  EXPECT_EQ(Segments(pairs), (std::set<Segment>{{10, 100, 10, 200}, {40, 100, 40, 200}, {10, 200, 40, 200}}));
  pairs.SetCount(0);
  PathDebugOutline(&set->data->planes[1].trapezoids[0], &pairs);
  EXPECT_EQ(Segments(pairs), (std::set<Segment>{{0, 0, 100, 0}}));
}

TEST(PathDebug, DebugMeshKeepsEachGeosetWithin60000Indices) {
  // 100 x 100 trapezoids without neighbours: 40,000 wall quads.
  ContentPathBlock block = ContentPathBlockOf({ContentPathLattice(100, 100, 10, false)});
  block.grid.columns = 1;
  block.grid.rows = 1;
  block.grid.cells = {{2, 0}};
  block.grid.circles = {{5, 5, 3}, {50, 50, 4}};
  SetPtr set = PathSetImport(ContentPathBytes(block));
  ASSERT_TRUE(set);
  PathDebugMesh mesh;
  PathBuildDebugMesh(set.get(), [](void*, float x, float) { return x * 0.5f; }, nullptr, &mesh);
  uint64_t indices = 0;
  ASSERT_GE(mesh.parts.Count(), 3u);
  for (const PathDebugMesh::Part* part : mesh.parts) {
    EXPECT_LE(part->indices.Count(), 60000u);
    EXPECT_LE(part->vertices.Count(), 65536u);
    for (uint16_t i : part->indices) ASSERT_LT(i, part->vertices.Count());
    indices += part->indices.Count();
  }
  // Six indices a wall quad, and 16 quads a column.
  EXPECT_EQ(indices, 6u * 40000 + 2 * 16 * 6);
  // Walls reach 100 below and above the ground at their ends.
  const PathDebugMesh::Vertex v = mesh.parts[0]->vertices[0];
  EXPECT_FLOAT_EQ(v.z, v.x * 0.5f - 100);
  EXPECT_FLOAT_EQ(mesh.parts[0]->vertices[1].z, v.x * 0.5f + 100);
  // The columns go from 100 below the ground at the centre up to it.
  const PathDebugMesh::Part* last = mesh.parts.Last();
  const PathDebugMesh::Vertex top = last->vertices[last->vertices.Count() - 1];
  EXPECT_FLOAT_EQ(top.z, 25.0f);
}

class PathDebugModel : public GrFixture {};

TEST_F(PathDebugModel, ToggleBuildsDrawsRecoloursAndDrops) {
  SetPtr set = ImportPlanes({ContentPathLattice(120, 100, 10, false)});  // 48,000 wall quads
  Array<HGrModel> drawList;
  PathDrawDebug(set.get(), &drawList);
  EXPECT_EQ(drawList.Count(), 0u);
  PathToggleDebugModel(set.get(), 0xFF00FF00);
  ASSERT_TRUE(set->debugModel);
  const CIGrModel* model = GrModelFromHandle(set->debugModel);
  ASSERT_EQ(model->partCount, 5u);
  for (uint32_t i = 0; i < model->partCount; ++i) {
    EXPECT_LE(model->parts[i].geoset->data->indices.Count(), 60000u);
  }
  PathDrawDebug(set.get(), &drawList);
  ASSERT_EQ(drawList.Count(), 1u);
  EXPECT_EQ(drawList[0], set->debugModel);
  // Building again only recolours the model it has.
  HGrModel before = set->debugModel;
  PathBuildDebugModel(set.get(), true, 0xFFFF0000);
  EXPECT_EQ(set->debugModel, before);
  PathToggleDebugModel(set.get(), 0xFF00FF00);
  EXPECT_EQ(set->debugModel, nullptr);
  // A set destroyed with its model closes it.
  PathToggleDebugModel(set.get(), 0xFF00FF00);
  EXPECT_TRUE(set->debugModel);
}

}  // namespace

// Building path maps from walls: each case builds, writes the expanded form,
// imports it with the reader and queries the result.
#include "Engine/Path/PathApi.h"
#include "Engine/Path/PathBuildApi.h"
#include "Engine/Services/MsProgressApi.h"

#include "support/LogLines.h"
#include "support/fixtures/PathBuildSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {


// Wall sets go through PathBuildOne, or once through PathBuildPlane, and the bytes that come out
// are judged from two sides. Some cases walk the raw chunks with Chunks and ChunkOf and read
// counts and records at fixed offsets. Others import the bytes and ask FindTrapezoid which points
// are on the map, comparing that with plain geometry worked out here. Random points and walls come
// from seeded generators, so a failing case can be repeated. A plane has to be built before it can
// be imported, and planes that share a link registry are built ground first.
bool Locates(PathMapSet* set, uint32_t plane, double x, double y) {
  PathPosition p;
  p.x = float(x);
  p.y = float(y);
  p.plane = int32_t(plane);
  return FindTrapezoid(set, p) != nullptr;
}

// Height times the mean of the two widths. A rectangle 400 wide and 300 high gives 300 * (400 +
// 400) / 2 = 120000.
double Area(const PathTrapezoid& t) {
  return (t.highY - t.lowY) * ((t.highRightX - t.highLeftX) + (t.lowRightX - t.lowLeftX)) / 2;
}

TEST(PathBuild, SquareRoomHoldsOnlyItsInside) {
  const PathBuildInput in = PathBuildRoom(-100, -50, 300, 250);
  LogLines log;
  const PathBuiltPlane built = PathBuildOne(in);
  ASSERT_EQ(built.ok, 1) << (log.Lines().empty() ? "" : log.Lines()[0]);
  PathSetPtr set = PathBuiltImport({built.bytes});
  ASSERT_TRUE(set);
  const PathPlane& plane = set->data->planes[0];
  double area = 0;
  for (uint32_t i = 0; i < plane.trapezoidCount; ++i) area += Area(plane.trapezoids[i]);
  // The trapezoids together must cover the room's 120000. A missing piece, or one outside the
  // walls, would shift the sum, however the builder cuts the room up.
  EXPECT_NEAR(area, 400.0 * 300.0, 1e-3);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-300, 500), y(-250, 450);
  for (int i = 0; i < 500; ++i) {
    const double px = x(rng), py = y(rng);
    // Points within 0.1 of a wall are neither inside nor outside and go unchecked, since rounding
    // may put them on either side; x = -100.05 is such a point.
    const bool inside = px > -99.9 && px < 299.9 && py > -49.9 && py < 249.9;
    const bool outside = px < -100.1 || px > 300.1 || py < -50.1 || py > 250.1;
    if (inside) EXPECT_TRUE(Locates(set.get(), 0, px, py)) << px << "," << py;
    if (outside) EXPECT_FALSE(Locates(set.get(), 0, px, py)) << px << "," << py;
  }
}

TEST(PathBuild, SeedOutsideTheWallsFailsThePlane) {
  PathBuildInput in = PathBuildRoom(0, 0, 100, 100);
  // The seed replaces the room's own. From (500, 500) there is no wall between the seed and the
  // unbounded trapezoids, which is what fails the plane.
  in.seeds = {{500, 500, 0}};
  LogLines log;
  EXPECT_EQ(PathBuildOne(in).ok, 0);
  EXPECT_TRUE(log.Has("Failure: Infinite trapezoid bounds"));
}


// The sub-chunks of one built plane: id, stated length and payload offset.
struct PlaneChunk {
  uint8_t id;
  uint32_t length;
  size_t at;
};
// Reads little-endian. The top byte is widened before the shift because a byte of 0x80 or more
// shifted by 24 does not fit a signed int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
// Steps from header to header, one id byte and a four-byte length, collecting offsets without
// copying payloads. Fewer than five bytes left end the walk.
std::vector<PlaneChunk> Chunks(const std::vector<uint8_t>& b) {
  std::vector<PlaneChunk> out;
  size_t at = 0;
  uint32_t seeds = 0;
  while (at + 5 <= b.size()) {
    PlaneChunk c{b[at], U32(b, at + 1), at + 5};
    // The first word of chunk 0 is the seed count, which the step over chunk 11 needs, so chunk 0
    // has to come before it.
    if (c.id == 0) seeds = U32(b, c.at);
    out.push_back(c);
    // Chunk 11 states 16 bytes per seed but holds 8. With two seeds it says 32 while the next
    // header starts 16 bytes on, so going by the stated length would lose the chain.
    at = c.at + (c.id == 11 ? 8 * seeds : c.length);
  }
  return out;
}
// Returns a reference into the caller's vector, which must outlive it. An id that is not there
// gives an entry with length 0 and offset 0, so reading through it reads the start of the plane.
const PlaneChunk& ChunkOf(const std::vector<PlaneChunk>& chunks, uint8_t id) {
  for (const PlaneChunk& c : chunks)
    if (c.id == id) return c;
  static PlaneChunk none{0xFF, 0, 0};
  return none;
}

TEST(PathBuild, PlaneWithoutWallsIsOneUnboundedTrapezoid) {
  PathBuildInput in;
  in.Seed(1, 2);
  in.Seed(3, 4);
  LogLines log;
  const PathBuiltPlane built = PathBuildOne(in);
  EXPECT_EQ(built.ok, 0);
  EXPECT_TRUE(log.Has("Failure: Infinite trapezoid bounds"));
  // The plane failed, yet its bytes are written in full, so the chunk layout can still be checked
  // on the smallest possible plane.
  const auto chunks = Chunks(built.bytes);
  ASSERT_EQ(chunks.size(), 10u);
  const uint8_t order[10] = {0, 11, 1, 2, 3, 4, 5, 6, 10, 9};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(chunks[i].id, order[i]);
  EXPECT_EQ(ChunkOf(chunks, 11).length, 16u * 2);  // twice the payload
  EXPECT_EQ(built.bytes[ChunkOf(chunks, 3).at], 2);
  EXPECT_EQ(ChunkOf(chunks, 6).length, 4u);
  EXPECT_EQ(U32(built.bytes, ChunkOf(chunks, 0).at + 20), 1u);  // one leaf
  EXPECT_EQ(U32(built.bytes, ChunkOf(chunks, 6).at), 0u);
}

// An L-shaped room: inside by a point-in-polygon test.
bool InsidePolygon(const std::vector<std::array<double, 2>>& poly, double x, double y) {
  bool in = false;
  // j trails i and starts at the last corner, so the closing edge is tested too.
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto& a = poly[i];
    const auto& b = poly[j];
    // Counts edges crossed to the right of the point; an odd count is inside. A level edge fails
    // the first half, so the division never meets a zero height. In the L room (50, 200) crosses
    // only the wall at x = 100 and is inside, while (200, 200) crosses none.
    if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) in = !in;
  }
  return in;
}
double EdgeDistance(const std::vector<std::array<double, 2>>& poly, double x, double y) {
  double best = 1e30;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const double ax = poly[j][0], ay = poly[j][1], bx = poly[i][0], by = poly[i][1];
    const double dx = bx - ax, dy = by - ay;
    // The share of the edge at which the point's perpendicular lands. An edge without length would
    // divide by zero; the rooms here have none.
    double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    // Past an end, the nearest point is the corner itself. For the edge (0, 0) to (400, 0), the
    // point (500, 0) gives 1.25, cut to 1, and so a distance of 100.
    t = std::max(0.0, std::min(1.0, t));
    best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
  }
  return best;
}

TEST(PathBuild, ShapedRoomsLocateInsideOnly) {
  const std::vector<std::vector<std::array<double, 2>>> rooms = {
      {{0, 0}, {400, 0}, {400, 100}, {100, 100}, {100, 300}, {0, 300}},         // L corridor
      {{0, 0}, {200, 50}, {350, -20}, {300, 260}, {120, 180}, {-40, 240}},      // slanted walls
      {{-131000, -131000}, {131000, -131000}, {131000, 131000}, {-131000, 131000}},  // near the limits
  };
  for (size_t r = 0; r < rooms.size(); ++r) {
    SCOPED_TRACE(r);
    PathBuildInput in;
    in.Loop(rooms[r]);
    // A tenth of the way from the first corner to the third, then 20 further on both axes. For the
    // L room that is (60, 30), for the slanted one (55, 18), just above its lower wall at 13.75.
    in.Seed(rooms[r][0][0] * 0.9 + rooms[r][2][0] * 0.1 + 20, rooms[r][0][1] * 0.9 + rooms[r][2][1] * 0.1 + 20);
    const PathBuiltPlane built = PathBuildOne(in);
    ASSERT_EQ(built.ok, 1);
    PathSetPtr set = PathBuiltImport({built.bytes});
    ASSERT_TRUE(set);
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    for (const auto& p : rooms[r]) {
      minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
      minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
    }
    const double margin = (maxX - minX) * 0.2;
    std::mt19937 rng(uint32_t(r) + 11);
    std::uniform_real_distribution<double> x(minX - margin, maxX + margin), y(minY - margin, maxY + margin);
    // The skipped band grows with the room because positions are floats: 0.054 for the L room,
    // 2.67 for the one near the limits, where neighbouring floats are already 1/128 apart.
    const double slack = (maxX - minX) * 1e-5 + 0.05;
    for (int i = 0; i < 400; ++i) {
      const double px = x(rng), py = y(rng);
      if (EdgeDistance(rooms[r], px, py) < slack) continue;
      EXPECT_EQ(Locates(set.get(), 0, px, py), InsidePolygon(rooms[r], px, py)) << px << "," << py;
    }
    const PathPlane& plane = set->data->planes[0];
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
      const PathTrapezoid& t = plane.trapezoids[i];
      EXPECT_GT(t.highY, t.lowY);  // no flat trapezoid left
      // Neighbours must meet at exactly the same y, with no tolerance. A null entry is an unused
      // neighbour slot.
      for (const PathTrapezoid* n : t.high)
        if (n) EXPECT_EQ(n->lowY, t.highY);
      for (const PathTrapezoid* n : t.low)
        if (n) EXPECT_EQ(n->highY, t.lowY);
    }
  }
}

// Reads the second word of chunk 0. The temporary chunk list lives until the end of the full
// expression, so the reference from ChunkOf is still valid when its offset is read.
uint32_t VertexCount(const PathBuiltPlane& built) {
  return U32(built.bytes, ChunkOf(Chunks(built.bytes), 0).at + 4);
}

TEST(PathBuild, CrossingsAndSnappingMakeVertices) {
  // Two crossing walls inside a room: the later one is cut, the crossing is
  // one new vertex.
  PathBuildInput cross = PathBuildRoom(0, 0, 100, 100);
  cross.Wall(20, 20, 80, 80);
  cross.Wall(20, 80, 80, 20);
  cross.seeds = {{50, 10, 0}};
  const PathBuiltPlane crossed = PathBuildOne(cross);
  ASSERT_EQ(crossed.ok, 1);
  // Four room corners, four wall ends, and the crossing at (50, 50) counted once although both
  // walls pass through it.
  EXPECT_EQ(VertexCount(crossed), 4u + 4u + 1u);
  PathSetPtr set = PathBuiltImport({crossed.bytes});
  ASSERT_TRUE(set);
  EXPECT_TRUE(Locates(set.get(), 0, 50, 40));
  EXPECT_TRUE(Locates(set.get(), 0, 50, 60));
  EXPECT_TRUE(Locates(set.get(), 0, 40, 50));

  // Corners given twice, a hair apart, share their vertex.
  PathBuildInput snap;
  // Eight wall ends for four corners, each pair at most a few thousandths apart. Only the vertex
  // count is read, so the result of the build is not asserted.
  snap.Wall(0, 0, 100.004, 0);
  snap.Wall(100.001, 0.002, 100, 100);
  snap.Wall(100.003, 100, 0, 100.001);
  snap.Wall(0.002, 100.004, 0, 0.003);
  EXPECT_EQ(VertexCount(PathBuildOne(snap)), 4u);
}

TEST(PathBuild, CrossingRichInputGrowsThePieceStore) {
  // Twenty horizontal and twenty vertical walls crossing inside a room: far
  // more pieces than twice the walls.
  PathBuildInput in = PathBuildRoom(0, 0, 1000, 1000);
  // The walls stop 10 short of the room on each side, so their 80 ends stay separate vertices and
  // a free ring runs round the grid. The lines lie at 50 to 943 one way and 52 to 945 the other.
  for (int i = 1; i <= 20; ++i) in.Wall(10, i * 47.0 + 3, 990, i * 47.0 + 3);
  for (int i = 1; i <= 20; ++i) in.Wall(i * 47.0 + 5, 10, i * 47.0 + 5, 990);
  in.seeds = {{500.5, 2, 0}};
  const PathBuiltPlane built = PathBuildOne(in);
  ASSERT_EQ(built.ok, 1);
  PathSetPtr set = PathBuiltImport({built.bytes});
  ASSERT_TRUE(set);
  EXPECT_TRUE(Locates(set.get(), 0, 500, 5));
  EXPECT_TRUE(Locates(set.get(), 0, 5, 500));
  // 4 corners, 80 wall ends and 20 * 20 = 400 crossings, 484 in all, as a lower bound.
  EXPECT_GE(VertexCount(built), 4u + 80u + 400u);
}

// A room 0..200 x 0..100 parted at x = 100 by a link wall, seeded on both sides.
PathBuildInput PartedRoom(uint16_t otherPlane, uint8_t flags) {
  PathBuildInput in;
  in.Loop({{0, 0}, {200, 0}, {200, 100}, {0, 100}});
  // The last argument is the index of the link in in.links, so the record pushed next must be the
  // first one there.
  in.Wall(100, 0, 100, 100, 0);
  in.links.push_back({0, otherPlane, 7, flags, {0, 0}});
  in.Seed(50, 50);
  in.Seed(150, 50);
  return in;
}

TEST(PathBuild, SamePlaneLinkWithTwoSidesSplitsInTwo) {
  const struct {
    // When just one of the bits 1 and 2 is set, one of the two records also gets bit 4: flags 1
    // mark the second record (5), flags 2 the first (6). With both or neither set, the records are
    // equal.
    uint8_t flags, first, copy;
  } cases[] = {{1, 1, 1 | 4}, {2, 2 | 4, 2}, {3, 3, 3}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.flags));
    const PathBuiltPlane built = PathBuildOne(PartedRoom(0, c.flags));
    ASSERT_EQ(built.ok, 1);
    // The link records as written: count, first, other plane, id, flags.
    const auto chunks = Chunks(built.bytes);
    const PlaneChunk& links = ChunkOf(chunks, 9);
    // Two records of 9 bytes each, with 16-bit fields at 0, 2, 4 and 6 and the flags at 8; the
    // second starts at r + 9.
    ASSERT_EQ(links.length, 18u);
    const uint8_t* r = built.bytes.data() + links.at;
    const int leftCount = r[0] | r[1] << 8;
    EXPECT_GE(leftCount, 1);
    EXPECT_EQ(r[2] | r[3] << 8, 0);
    EXPECT_EQ(r[4] | r[5] << 8, 0);
    EXPECT_EQ(r[6] | r[7] << 8, 7);
    EXPECT_EQ(r[8], c.first);
    EXPECT_GE(r[9] | r[10] << 8, 1);
    // The second side's trapezoids follow the first side's in the same list, so its start index
    // equals the first side's count.
    EXPECT_EQ(r[11] | r[12] << 8, leftCount);
    EXPECT_EQ(r[15] | r[16] << 8, 7);
    EXPECT_EQ(r[17], c.copy);
    PathSetPtr set = PathBuiltImport({built.bytes});
    ASSERT_TRUE(set);
    const PathPlane& plane = set->data->planes[0];
    ASSERT_EQ(plane.linkCount, 2u);
    EXPECT_EQ(plane.links[0].twin, &plane.links[1]);
    PathPosition left{50, 50, 0, nullptr}, right{150, 50, 0, nullptr};
    // The wall at x = 100 is the right edge of the left half and the left edge of the right half,
    // so each trapezoid names its own side's record.
    EXPECT_EQ(FindTrapezoid(set.get(), left)->rightLink, 0);
    EXPECT_EQ(FindTrapezoid(set.get(), right)->leftLink, 1);
    EXPECT_EQ(*plane.links[0].first, FindTrapezoid(set.get(), left));
    EXPECT_EQ(*plane.links[1].first, FindTrapezoid(set.get(), right));
  }
}

TEST(PathBuild, TwoSidedLinkTowardAnotherPlaneFailsThePlane) {
  LogLines log;
  // Both halves of plane 0 are seeded, so the link has two sides here, while its record says that
  // the other side belongs to plane 1.
  EXPECT_EQ(PathBuildOne(PartedRoom(1, 1)).ok, 0);
  EXPECT_TRUE(log.Has("Failure: Dual-sided portal singleton at ("));
}

TEST(PathBuild, PropPlaneLinkSideIsAlignedToTheGround) {
  PathLinkRegistry* registry = PathLinkRegistryCreate();
  // The ground goes first: its build leaves the door's side in the registry, and the prop builds
  // after it are aligned to that.
  const PathBuiltPlane ground = PathBuildOne(PathBuildGroundWithDoor(), 0, registry);
  const PathBuiltPlane prop = PathBuildOne(PathBuildPropRoom(0, 100), 1, registry);
  // Another version of plane 1, at y 200 to 300, clear of the door at 20 to 60. It is imported
  // with the ground as a set of its own.
  const PathBuiltPlane apart = PathBuildOne(PathBuildPropRoom(200, 300), 1, registry);
  PathLinkRegistryDestroy(registry);
  ASSERT_EQ(ground.ok, 1);
  ASSERT_EQ(prop.ok, 1);
  ASSERT_EQ(apart.ok, 1);
  PathSetPtr set = PathBuiltImport({ground.bytes, prop.bytes});
  ASSERT_TRUE(set);
  const PathLink& back = set->data->planes[1].links[0];
  ASSERT_EQ(back.count, 1u);
  EXPECT_EQ(back.first[0]->highY, 60.0f);
  EXPECT_EQ(back.first[0]->lowY, 20.0f);
  EXPECT_EQ(back.twin, &set->data->planes[0].links[0]);
  // The prop room above and below the door is walled.
  PathPosition high{150, 80, 1, nullptr}, door{150, 40, 1, nullptr};
  EXPECT_EQ(FindTrapezoid(set.get(), high)->leftLink, PATH_NO_LINK);
  EXPECT_EQ(FindTrapezoid(set.get(), door)->leftLink, 0);
  // A side whose y range misses the registered one is dropped.
  PathSetPtr far = PathBuiltImport({ground.bytes, apart.bytes});
  ASSERT_TRUE(far);
  EXPECT_EQ(far->data->planes[1].links[0].count, 0u);
}

TEST(PathBuild, LinkSideOf1024TrapezoidsFailsThePlane) {
  // A sawtooth left wall makes one trapezoid per tooth point along the link.
  for (uint32_t teeth : {500u, 520u}) {
    SCOPED_TRACE(teeth);
    PathBuildInput in;
    // The first edge, up x = 0, is the link wall; the teeth then lead back down the left side.
    std::vector<std::array<double, 2>> outline{{0, 0}, {0, 4.0 * teeth}};
    for (uint32_t i = teeth; i > 0; --i) {
      // Each tooth adds two points 2 apart in y, hence two trapezoids: 500 teeth make 1000 along
      // the link, under the limit of 1024, and 520 make 1040, over it.
      outline.push_back({-20, 4.0 * i - 2});
      outline.push_back({-10, 4.0 * (i - 1)});
    }
    for (size_t i = 0; i + 1 < outline.size(); ++i)
      in.Wall(outline[i][0], outline[i][1], outline[i + 1][0], outline[i + 1][1], i == 0 ? 0 : PATH_BUILD_NO_LINK);
    in.Wall(outline.back()[0], outline.back()[1], 0, 0);
    in.links.push_back({0, 1, 9, 1, {0, 0}});
    in.Seed(-5, 2);
    LogLines log;
    const PathBuiltPlane built = PathBuildOne(in);
    EXPECT_EQ(built.ok, teeth * 2 < 1024 ? 1 : 0);
    EXPECT_EQ(log.Has("Link side of"), teeth * 2 >= 1024);
  }
}

TEST(PathBuild, SameInputSameBytes) {
  const std::vector<uint8_t> a = PathBuildFixedPlanes();
  EXPECT_EQ(a, PathBuildFixedPlanes());
  // Also checked by the optimised benchmark build: both builds must agree.
  EXPECT_EQ(Crc32(0, a.data(), a.size()), PATH_BUILD_FIXED_CRC) << std::hex << Crc32(0, a.data(), a.size());
}

TEST(PathBuild, MazeReachesOnlyItsInside) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const PathBuiltPlane built = PathBuildOne(PathBuildMaze(10, 50, seed));
    ASSERT_EQ(built.ok, 1);
    PathSetPtr set = PathBuiltImport({built.bytes});
    ASSERT_TRUE(set);
    EXPECT_TRUE(Locates(set.get(), 0, 25, 25));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-100, 600);
    for (int i = 0; i < 300; ++i) {
      const double x = u(rng), y = u(rng);
      // Only points outside the 500 x 500 maze are judged, with 0.05 left out around its border.
      if (x < -0.05 || x > 500.05 || y < -0.05 || y > 500.05) EXPECT_FALSE(Locates(set.get(), 0, x, y)) << x << "," << y;
    }
    const PathPlane& plane = set->data->planes[0];
    // A flat trapezoid stays only where it forks (two neighbours on an edge)
    // or where a level wall lies along it (its edges differ by the wall).
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
      const PathTrapezoid& t = plane.trapezoids[i];
      if (t.highY == t.lowY)
        EXPECT_TRUE(t.high[1] || t.low[1] || t.highLeftX != t.lowLeftX || t.highRightX != t.lowRightX) << i;
    }
  }
}

TEST(PathBuild, UnseededPlaneImports) {
  PathBuildInput in = PathBuildRoom(0, 0, 100, 100);
  // Without a seed nothing is reached, so the plane succeeds with no ground at (50, 50), unlike a
  // seed outside the walls, which fails it.
  in.seeds.clear();
  const PathBuiltPlane built = PathBuildOne(in);
  EXPECT_EQ(built.ok, 1);
  PathSetPtr set = PathBuiltImport({built.bytes});
  ASSERT_TRUE(set);
  EXPECT_FALSE(Locates(set.get(), 0, 50, 50));
}


// Walls on a coarse lattice (shared ends, collinear runs, horizontal and
// vertical walls, crossings) or anywhere in a room, with a seed.
PathBuildInput RandomWalls(uint32_t seed, uint32_t count, bool lattice) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> cell(0, 8);
  std::uniform_real_distribution<double> any(1, 999);
  PathBuildInput in = PathBuildRoom(0, 0, 1000, 1000);
  for (uint32_t i = 0; i < count; ++i) {
    double c[4];
    // Lattice ends fall on 100, 200 and so on to 900, so shared ends and overlapping runs are
    // frequent; the others fall anywhere in 1 to 999.
    for (double& v : c) v = lattice ? 100.0 + 100.0 * cell(rng) : any(rng);
    // A wall without length is skipped, so the result may hold fewer walls than count.
    if (c[0] == c[2] && c[1] == c[3]) continue;
    in.Wall(c[0], c[1], c[2], c[3]);
  }
  return in;
}

TEST(PathBuild, HintedLocateWritesTheBytesOfTheRootWalk) {
  std::vector<PathBuildInput> inputs;
  for (uint32_t seed : {1u, 7u, 9u}) inputs.push_back(PathBuildMaze(14, 32, seed));
  for (uint32_t seed = 0; seed < 12; ++seed) inputs.push_back(RandomWalls(seed, 10 + 4 * seed, seed % 2 == 0));
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    // The switch outlasts the call, so it is set before each build, and each round ends with hints
    // on.
    PathBuildSetLocateHintsForTest(false);
    const PathBuiltPlane plain = PathBuildOne(inputs[i]);
    PathBuildSetLocateHintsForTest(true);
    const PathBuiltPlane hinted = PathBuildOne(inputs[i]);
    // Only agreement is asked for: a random input may fail, provided it fails both ways with the
    // same bytes.
    EXPECT_EQ(plain.ok, hinted.ok);
    EXPECT_EQ(plain.bytes, hinted.bytes);
  }
}

// The callback gets no pointer to the test, so the fractions are kept in a global that the test
// clears before building.
std::vector<float> gProgress;
void RecordProgress(uint32_t, uint32_t, float fraction) { gProgress.push_back(fraction); }

TEST(PathBuild, ProgressAdvancesWithEverySegment) {
  const PathBuildInput maze = PathBuildMaze(6, 50, 4);
  MsProgress progress(RecordProgress);
  gProgress.clear();
  Array<uint8_t> out;
  ASSERT_EQ(PathBuildPlane(MapDataForm::Bloated, 0, uint32_t(maze.segments.size()), maze.segments.data(), 0,
                           nullptr, uint32_t(maze.seeds.size()), maze.seeds.data(), &progress, nullptr, &out),
            1);
  // One step per segment inside the first 80 %, then the two later phases.
  EXPECT_EQ(gProgress.size(), maze.segments.size() + 3);
  EXPECT_TRUE(std::is_sorted(gProgress.begin(), gProgress.end()));
  // The last segment's report is at index segments - 1 and closes the first 80 %; three more
  // reports lead up to 1.
  EXPECT_NEAR(gProgress[maze.segments.size() - 1], 0.8f, 1e-4f);
  EXPECT_NEAR(gProgress.back(), 1.0f, 1e-6f);
}

}  // namespace

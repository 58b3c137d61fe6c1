#pragma once
// The path data a map's expansion builds itself: the ground's walls from a
// flood over the terrain's triangles, the collision and prop outlines' walls,
// links and seeds, the planes built from them, and the expanded path block
// with its obstacle grid and checksum. Everything here reads map data: what
// does not add up fails the expansion with a level-2 line instead of ending
// the program. The same map gives the same bytes on every run.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Path/PathBuildApi.h"

#include <cstdint>
#include <vector>

struct CollSet;
struct PrPropSet;
struct TrnTerrain;

// ---- Ground flood ------------------------------------------------------------------------

// Slope limits in radians, by the map's format version (flags bits 24-31).
struct PathFloodLimits {
  float steep, blocked, step;
};
PathFloodLimits PathFloodLimitsFor(uint32_t formatVersion);

constexpr float PATH_FLOOD_CELL = 96.0f;
enum : uint32_t {
  PATH_FLOOD_WALKABLE = 0,
  PATH_FLOOD_BLOCKED = 1,
  PATH_FLOOD_STEEP = 2,
  PATH_FLOOD_CLASS = 3,
  PATH_FLOOD_REACHED = 0x04,
  PATH_FLOOD_FORCED = 0x10,  // a wall edge or seed crosses the cell
  PATH_FLOOD_NEAR = 0x20,    // within two cells of one
  PATH_FLOOD_LOOP_END = 0x40,
};

// Two per cell, row-major: the upper-left half, then the lower-right half.
struct PathFloodTriangle {
  float slope;  // radians from level
  uint32_t flags;
};
static_assert(sizeof(PathFloodTriangle) == 8, "two words a triangle");

// The terrain's cells with a blocked border of one cell; row 0 at the top.
struct PathFloodGrid {
  uint32_t columns = 0, rows = 0;
  float minX = 0, maxY = 0;  // the rectangle's top-left corner
  std::vector<PathFloodTriangle> triangles;
  PathFloodTriangle& At(uint32_t column, uint32_t row, uint32_t half) {
    return triangles[(size_t(row) * columns + column) * 2 + half];
  }
  const PathFloodTriangle& At(uint32_t column, uint32_t row, uint32_t half) const {
    return triangles[(size_t(row) * columns + column) * 2 + half];
  }
};

struct PathOutlinePoint {
  float x, y;
  uint32_t flags;  // of the reached triangle the point's edge belongs to
};

namespace IPath {
// A boundary edge between a reached triangle (on its right, rows counting
// down) and an unreached one, between grid vertices.
struct TraceEdge {
  int32_t c0, r0, c1, r1;
  uint32_t kind;      // 0 (1,0) 1 (-1,0) 2 (0,-1) 3 (0,1) 4 (1,-1) 5 (-1,1)
  uint32_t triangle;  // index of the reached triangle
};
}  // namespace IPath

// Walls of the ground reached from the seeds (plane 0, shuffled), appended to
// `out`. `corner` is the map's minimum x and maximum y; `heights` W x H, row 0
// the northern one. False, logged, when the edge points are not paired.
bool PathFloodGround(uint32_t formatVersion, uint32_t width, uint32_t height, const float* heights, Vec2 corner,
                     bool flatBelowZero, uint32_t seedCount, const PathSeedPoint* seeds, uint32_t edgeCount,
                     const Vec2* edgePoints, Array<PathBuildSegment>* out);

// The pieces of PathFloodGround, for tests: the grid with slopes, classes,
// wall and seed marks and the blocked border (an odd last edge point is
// ignored); then the flood from the seeds, which marks what it reaches.
void PathFloodPrepare(uint32_t formatVersion, uint32_t width, uint32_t height, const float* heights, Vec2 corner,
                      bool flatBelowZero, uint32_t seedCount, const PathSeedPoint* seeds, uint32_t edgeCount,
                      const Vec2* edgePoints, PathFloodGrid* grid);
void PathFloodFill(uint32_t formatVersion, PathFloodGrid* grid, uint32_t seedCount, const PathSeedPoint* seeds);

// Simplifies one closed loop (first point repeated last) in place: chords
// within the distance rules, corners smoothed, equal neighbours merged. An
// empty loop when fewer than 4 points remain. `grid` (may be null) refuses
// chords that cross forced cells near walls.
void PathFloodSimplify(const PathFloodGrid* grid, std::vector<PathOutlinePoint>* loop);

// ---- Build input and planes ----------------------------------------------------------------

// Seeds must lie strictly within this of the origin.
constexpr float PATH_SEED_LIMIT = 131071.0f;

struct PathDataInput {
  Array<PathBuildSegment> segments;
  Array<PathBuildLinkInput> links;
  Array<PathBuildSeed> seeds;
  Array<uint16_t> propPlanes;  // the owner prop of each path plane, entry 0 the ground
};

// The build input of every plane, each array grouped by plane in ascending
// order. False, logged, on a seed out of range, unpaired edge points or no
// walkable ground around the seeds. Terrain, props and collision may be null.
bool PathDataGather(uint32_t formatVersion, const MapRect& bounds, uint32_t mapFlags, uint32_t seedCount,
                    const PathSeedPoint* seeds, const TrnTerrain* terrain, const PrPropSet* props,
                    const CollSet* collision, MsProgress* progress, PathDataInput* out);

// Appends the plane count and the planes built from the input. False, logged,
// when a plane fails, the planes skip one, or fewer than `expectedPlanes` are built.
bool PathDataWrite(MapDataForm form, uint32_t expectedPlanes, const PathDataInput& input, MsProgress* progress,
                   Array<uint8_t>* out);

// ---- Expansion -----------------------------------------------------------------------------

// Appends the expanded path block for a packed one, built from the context's
// terrain, props, zones and collision outlines over its bounds. False when
// the block is malformed or the build fails.
bool PathBloat(const MapBloatContext* context, uint32_t size, const void* block, MsProgress* progress,
               Array<uint8_t>* out);

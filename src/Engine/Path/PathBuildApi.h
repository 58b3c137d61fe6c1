#pragma once
// Building the path maps of a map from its wall segments: each plane is cut
// into trapezoids by inserting the walls one at a time into a locate tree,
// trimmed to the part its seed points reach, its link sides gathered, and
// written in the expanded path block's plane layout (read back by PathImport).
//
// The walls come from map data: crossing and overlapping walls are cut by a
// per-plane BSP first, and a plane the builder cannot make sense of fails
// with a level-2 log line instead of ending the program. The same input
// gives the same bytes on every run (doubles throughout, no address or hash
// order dependence).
#include "Base/rtl/ArrayApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <cstdint>

struct MsProgress;

// Runs from its upper end (greater y, or equal y and greater or equal x) to
// its lower end; the delta is lower minus upper and never zero.
struct PathBuildSegment {
  double ux, uy;
  double lx, ly;
  double dx, dy;
  uint16_t plane;
  uint16_t link;  // index into the plane's link inputs, 0xFFFF a plain wall
};

struct PathBuildLinkInput {
  uint16_t plane;
  uint16_t otherPlane;
  uint16_t id;    // shared by the two planes the link joins
  uint8_t flags;  // bits 0 and 1: the directions in which it may be crossed
  float unused[2];
};

struct PathBuildSeed {
  double x, y;
  uint16_t plane;
};

constexpr uint16_t PATH_BUILD_NO_LINK = 0xFFFF;
// A link side may hold no more trapezoids than this (16-bit count in the block).
constexpr uint32_t PATH_BUILD_LINK_SIDE_LIMIT = 1024;

// A segment made from two points in any order (null delta is the caller's fault).
PathBuildSegment PathBuildSegmentOf(double x0, double y0, double x1, double y1, uint16_t plane = 0,
                                    uint16_t link = PATH_BUILD_NO_LINK);

// Carries the link sides of the planes built so far to the planes built after
// them (planes are built in order; a link is aligned on the later plane).
struct PathLinkRegistry;
PathLinkRegistry* PathLinkRegistryCreate();
void PathLinkRegistryDestroy(PathLinkRegistry* registry);

// Builds one plane and appends its ten sub-chunks to `out` in `form`. 1 on
// success; 0 when the plane failed (logged at level 2), `out` then holding
// an incomplete plane. `progress` may be null.
int PathBuildPlane(MapDataForm form, uint32_t plane, uint32_t segmentCount, const PathBuildSegment* segments,
                   uint32_t linkCount, const PathBuildLinkInput* links, uint32_t seedCount,
                   const PathBuildSeed* seeds, MsProgress* progress, PathLinkRegistry* registry,
                   Array<uint8_t>* out);

// Test seam: with false every locate during insertion walks the tree from its
// root (the plain walk that the hinted one must agree with). Default true.
void PathBuildSetLocateHintsForTest(bool on);

// ---- Build BSP --------------------------------------------------------------------------

namespace IPath {
struct BspNode;
struct RangeEntry;
// A cut along a clipped segment: t from 0 (upper end) to 1 (lower end) of the
// segment given, and whether its point is not yet a vertex.
struct BspParam {
  double t;
  uint32_t vertex;
  uint32_t spare;
};
}  // namespace IPath

// Keeps the walls already inserted into a plane and cuts each new one where
// it meets them.
struct PathBsp;
PathBsp* PathBspCreate(uint32_t plane);
void PathBspDestroy(PathBsp* bsp);
// Cuts `segment` by the walls kept: `params` receives its sorted cuts (kept
// ends, crossings, touches, ends of stretches along collinear walls) and
// `clipped` the part between the first and last. False, with no cuts, when
// the segment lies entirely along earlier walls; it is then not kept.
bool PathBspClip(PathBsp* bsp, const PathBuildSegment& segment, PathBuildSegment* clipped,
                 Array<IPath::BspParam>* params);
// Where the walls will lie and about how many there will be, before the first
// is clipped: they are then filed in cells. Without it every new wall is
// compared with every kept one (the cuts are the same).
void PathBspSetBounds(PathBsp* bsp, double minX, double minY, double maxX, double maxY, uint32_t expected);

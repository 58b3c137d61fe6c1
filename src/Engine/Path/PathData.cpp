// The path build input of a map: the ground's walls from the flood, the
// collision and prop outlines' walls, links and seeds; then every plane
// built and written in order.
#include "Engine/Path/CollApi.h"
#include "Engine/Path/PathDataApi.h"

#include "Base/rtl/LogApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Services/MsProgressApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// A null `progress` makes both helpers do nothing, so callers need no test of their own.
void DataPush(MsProgress* progress, float weight) {
  if (progress) MsProgressPush(progress, weight);
}
void DataPop(MsProgress* progress) {
  if (progress) MsProgressPop(progress);
}

// Rounds to a whole number, then cuts toward zero to a multiple of 4: 7.6 becomes 8, 7.4 becomes 4
// and -7.4 becomes -4.
double SeedCoordinate(float v) {
  const double n = std::round(double(v));
  return 4.0 * std::trunc(n / 4.0);
}

// The outline vertices become seeds, walls and links. A link's index counts
// the links of its plane before it.
void ConvertVertices(const Array<PrOutlineVertex>& vertices, PathDataInput* out) {
  std::vector<uint32_t> linksOfPlane;
  for (uint32_t i = 0; i < vertices.Count(); ++i) {
    const PrOutlineVertex& v = vertices[i];
    // Flag 1 marks a seed, which starts no wall.
    if (v.flags & 1) {
      out->seeds.Add(PathBuildSeed{v.x, v.y, uint16_t(v.plane)});
      continue;
    }
    // A wall runs from each remaining vertex to the next one in the array, so flag 2 has to close
    // a run before another run or a seed follows.
    if ((v.flags & 2) || i + 1 == vertices.Count()) continue;
    const PrOutlineVertex& w = vertices[i + 1];
    // Skipped before PathBuildSegmentOf, which needs two different points; a link dropped here
    // takes no index either.
    if (v.x == w.x && v.y == w.y) {
      LogMsg(0, "Degenerate pathing segment at (%g, %g)", double(v.x), double(v.y));
      continue;
    }
    PathBuildSegment s = PathBuildSegmentOf(v.x, v.y, w.x, w.y, uint16_t(v.plane));
    if (v.flags & 4) {
      if (linksOfPlane.size() <= v.plane) linksOfPlane.resize(size_t(v.plane) + 1);
      // Numbered in input order: links on planes 1, 2, 1 get indices 0, 0, 1.
      s.link = uint16_t(linksOfPlane[v.plane]++);
      // PathBuildSegmentOf puts the upper end first, so a wall given from (0, 0) to (0, 10) comes
      // back turned round. Its two crossing directions then swap: input flag 0x08 becomes 2
      // instead of 1.
      const bool reversed = s.ux != v.x || s.uy != v.y;
      uint8_t flags = 0;
      if (v.flags & 0x08) flags |= reversed ? 2 : 1;
      if (v.flags & 0x10) flags |= reversed ? 1 : 2;
      out->links.Add(PathBuildLinkInput{uint16_t(v.plane), v.otherPlane, v.link, flags, {0, 0}});
    }
    out->segments.Add(s);
  }
}

// The sort must be stable: `PathBuildSegment::link` is a position among the links of its plane,
// and reordering equal planes would point walls at the wrong link.
template <typename T>
void SortByPlane(Array<T>* a) {
  std::stable_sort(a->Data(), a->Data() + a->Count(), [](const T& x, const T& y) { return x.plane < y.plane; });
}
}  // namespace

bool PathDataGather(uint32_t formatVersion, const MapRect& bounds, uint32_t mapFlags, uint32_t seedCount,
                    const PathSeedPoint* seeds, const TrnTerrain* terrain, const PrPropSet* props,
                    const CollSet* collision, MsProgress* progress, PathDataInput* out) {
  for (uint32_t i = 0; i < seedCount; ++i) {
    // Written as a negated "less than" so that a NaN coordinate is refused too.
    if (!(std::fabs(seeds[i].x) < PATH_SEED_LIMIT && std::fabs(seeds[i].y) < PATH_SEED_LIMIT)) {
      LogMsg(2, "Path data: seed point (%g, %g) out of range", double(seeds[i].x), double(seeds[i].y));
      return false;
    }
  }
  uint32_t w = 0, h = 0;
  Array<float> heights;
  if (terrain) TrnMapCopyHeights(terrain, &w, &h, &heights);
  Array<PrOutlineVertex> vertices{10};
  Array<Vec2> edgePoints{32};
  // Gathered ahead of the flood, which takes the edge points of both sources as input.
  CollToPathSegments(collision, &vertices, &edgePoints);
  if (props) PrGetPathOutlines(props, &vertices, &edgePoints);

  DataPush(progress, 1.0f);
  const bool flooded = PathFloodGround(formatVersion, w, h, heights.Data(), Vec2{bounds.x0, bounds.y1},
                                       (mapFlags & 1) != 0, seedCount, seeds, edgePoints.Count(),
                                       edgePoints.Data(), &out->segments);
  DataPop(progress);
  if (!flooded) return false;
  // Tested before the outline walls are added, since those would hide an empty ground. This relies
  // on `out` arriving empty.
  if (!out->segments.Count()) {
    LogMsg(2, "Path data: no walkable ground around the %u seed points", seedCount);
    return false;
  }
  for (uint32_t i = 0; i < seedCount; ++i) {
    out->seeds.Add(PathBuildSeed{SeedCoordinate(seeds[i].x), SeedCoordinate(seeds[i].y), 0});
  }
  ConvertVertices(vertices, out);
  SortByPlane(&out->segments);
  SortByPlane(&out->links);
  SortByPlane(&out->seeds);
  if (props) {
    uint32_t count = 0;
    const uint16_t* ids = PrGetPathPlaneIds(props, &count);
    out->propPlanes.Append(ids, count);
  }
  return true;
}

// Relies on the arrays being grouped by ascending plane, as each pass takes the run at their
// front. On failure `out` keeps the zero count and whatever planes were appended.
bool PathDataWrite(MapDataForm form, uint32_t expectedPlanes, const PathDataInput& input, MsProgress* progress,
                   Array<uint8_t>* out) {
  // Kept as an offset, not a pointer, because appending planes may move the storage.
  const uint32_t countAt = out->Count();
  const uint8_t zero[4] = {};
  out->Append(zero, 4);
  // One registry serves all planes, as a link is aligned on the later of its two. Failures break
  // out of the loop so that it is still destroyed.
  PathLinkRegistry* registry = PathLinkRegistryCreate();
  const PathBuildSegment* segments = input.segments.Data();
  const PathBuildLinkInput* links = input.links.Data();
  const PathBuildSeed* seeds = input.seeds.Data();
  uint32_t segmentsLeft = input.segments.Count(), linksLeft = input.links.Count(), seedsLeft = input.seeds.Count();
  uint32_t built = 0;
  bool ok = true;
  for (uint32_t k = 0;; ++k) {
    uint32_t ns = 0, nl = 0, nd = 0;
    while (ns < segmentsLeft && segments[ns].plane == k) ++ns;
    while (nl < linksLeft && links[nl].plane == k) ++nl;
    while (nd < seedsLeft && seeds[nd].plane == k) ++nd;
    DataPush(progress, k == 0 ? 1.0f : 0.0f);
    const int planeOk = PathBuildPlane(form, k, ns, segments, nl, links, nd, seeds, progress, registry, out);
    DataPop(progress);
    if (!planeOk) {
      LogMsg(2, "Failed to build path map for map index %d", int(k));
      ok = false;
      break;
    }
    ++built;
    segments += ns, links += nl, seeds += nd;
    segmentsLeft -= ns, linksLeft -= nl, seedsLeft -= nd;
    // Walls alone decide when to stop; links or seeds left for higher planes are not built.
    if (!segmentsLeft) break;
    // With walls on planes 0, 1 and 3, this fails after plane 1, naming plane 2.
    if (segments->plane != k + 1) {
      LogMsg(2, "Path data: plane %u has no walls", k + 1);
      ok = false;
      break;
    }
  }
  PathLinkRegistryDestroy(registry);
  if (!ok) return false;
  std::memcpy(out->Data() + countAt, &built, 4);
  // Catches planes missing at the end, which the gap test above can't see: walls on planes 0 to 3
  // with 5 expected build only 4. Building more than expected is accepted.
  if (built < expectedPlanes) {
    LogMsg(2,
           "This map has %u pathable props but only %u pathing maps were built. This can happen when there are "
           "props that have nothing but degenerate pathing segments. Check for props that have been placed in ways "
           "that would invalidate their pathing.  For example a horizontal walkable plane that has been rotated "
           "making it vertical would cause this error.Check ZedAduv.log for the locations of the degenerate "
           "pathing data.",
           expectedPlanes, built);
    return false;
  }
  return true;
}

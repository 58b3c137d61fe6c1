// The build BSP: keeps the walls of a plane and cuts each new wall at every
// kept wall it meets, so the trapezoid builder only receives walls that
// touch. The kept walls are filed in a grid of cells over the plane's bounds
// (a tree of their lines grows as deep as the input is long when walls come
// in a sweep order); a new wall is compared with the walls filed where its
// box lies. What it is cut at depends only on the walls it touches, which
// all share a cell with it.
#include "Base/rtl/BlockPoolApi.h"
#include "Engine/Path/PathBuildApi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace IPath {
struct BspNode {
  double ux, uy, lx, ly, dx, dy;
  uint32_t link;   // 1 when the wall belongs to a link
  uint32_t index;  // in the order kept
};
// A stretch of the new wall lying along an earlier one.
struct RangeEntry {
  double start, end;
};
}  // namespace IPath

using IPath::BspNode;
using IPath::BspParam;

struct PathBsp {
  TBlockPool<BspNode> nodes{"IPath::BspNode"};
  std::vector<BspNode*> walls;           // every kept wall, in order
  std::vector<std::vector<BspNode*>> cells;  // side x side, row by row
  std::vector<BspNode*> wide;            // walls whose box spans too many cells
  std::vector<uint32_t> seen;            // per wall: the clip that compared it last
  uint32_t clips = 0;
  double x0 = 0, y0 = 0, scaleX = 0, scaleY = 0;
  uint32_t side = 1;
  std::vector<IPath::RangeEntry> ranges;  // sorted by start, disjoint
  std::vector<BspNode*> candidates;
  uint32_t plane = 0;
};

PathBsp* PathBspCreate(uint32_t plane) {
  PathBsp* bsp = new PathBsp;
  bsp->plane = plane;
  return bsp;
}

void PathBspDestroy(PathBsp* bsp) {
  if (!bsp) return;
  for (BspNode* n : bsp->walls) bsp->nodes.Delete(n);
  delete bsp;
}

void PathBspSetBounds(PathBsp* bsp, double minX, double minY, double maxX, double maxY, uint32_t expected) {
  if (!bsp->walls.empty() || !(std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY)))
    return;
  uint32_t side = 1;
  while (side < 512 && uint64_t(side) * side * 2 < expected) side *= 2;
  bsp->side = side;
  bsp->x0 = minX;
  bsp->y0 = minY;
  bsp->scaleX = maxX > minX ? side / (maxX - minX) : 0;
  bsp->scaleY = maxY > minY ? side / (maxY - minY) : 0;
}

namespace {

// Touching walls are found through the cells their widened boxes share; the
// margin is far above the rounding of the cut arithmetic.
constexpr double kCellMargin = 0.01;
// A wall over more cells than this is compared with every new wall.
constexpr uint64_t kWideCells = 64;

BspNode* NewNode(PathBsp* bsp, const PathBuildSegment& s) {
  BspNode* n = bsp->nodes.New();
  n->ux = s.ux;
  n->uy = s.uy;
  n->lx = s.lx;
  n->ly = s.ly;
  n->dx = s.dx;
  n->dy = s.dy;
  n->link = s.link != PATH_BUILD_NO_LINK ? 1 : 0;
  n->index = 0;
  return n;
}

void AddRange(std::vector<IPath::RangeEntry>* ranges, double start, double end) {
  // Swallow every range the new one overlaps.
  for (size_t i = 0; i < ranges->size();) {
    const IPath::RangeEntry& r = (*ranges)[i];
    if (r.start <= end && start <= r.end) {
      start = std::min(start, r.start);
      end = std::max(end, r.end);
      ranges->erase(ranges->begin() + i);
    } else {
      ++i;
    }
  }
  auto at = std::find_if(ranges->begin(), ranges->end(), [&](const IPath::RangeEntry& r) { return r.start > start; });
  ranges->insert(at, {start, end});
}

bool StrictlyInsideRange(const std::vector<IPath::RangeEntry>& ranges, double t) {
  for (const IPath::RangeEntry& r : ranges)
    if (r.start < t && t < r.end) return true;
  return false;
}

// The cells under a wall's box, widened so that touching walls share one.
struct CellSpan {
  uint32_t ix0, iy0, ix1, iy1;
  uint64_t Count() const { return uint64_t(ix1 - ix0 + 1) * (iy1 - iy0 + 1); }
};
uint32_t CellOf(double v, double origin, double scale, uint32_t side) {
  const double c = (v - origin) * scale;
  return c > 0 ? uint32_t(std::min(c, double(side - 1))) : 0;
}
CellSpan SpanOf(const PathBsp* bsp, const PathBuildSegment& s) {
  const double m = kCellMargin;
  const double lo[2] = {std::min(s.ux, s.lx) - m, std::min(s.uy, s.ly) - m};
  const double hi[2] = {std::max(s.ux, s.lx) + m, std::max(s.uy, s.ly) + m};
  return {CellOf(lo[0], bsp->x0, bsp->scaleX, bsp->side), CellOf(lo[1], bsp->y0, bsp->scaleY, bsp->side),
          CellOf(hi[0], bsp->x0, bsp->scaleX, bsp->side), CellOf(hi[1], bsp->y0, bsp->scaleY, bsp->side)};
}

void File(PathBsp* bsp, BspNode* n, const PathBuildSegment& s) {
  n->index = uint32_t(bsp->walls.size());
  bsp->walls.push_back(n);
  bsp->seen.push_back(0);
  if (bsp->cells.empty()) bsp->cells.resize(size_t(bsp->side) * bsp->side);
  const CellSpan span = SpanOf(bsp, s);
  if (span.Count() > kWideCells) {
    bsp->wide.push_back(n);
    return;
  }
  for (uint32_t y = span.iy0; y <= span.iy1; ++y)
    for (uint32_t x = span.ix0; x <= span.ix1; ++x) bsp->cells[size_t(y) * bsp->side + x].push_back(n);
}

// The kept walls that may touch the segment, each once, in the order kept.
void Gather(PathBsp* bsp, const PathBuildSegment& s) {
  bsp->candidates.clear();
  const CellSpan span = SpanOf(bsp, s);
  if (span.Count() > kWideCells) {
    bsp->candidates = bsp->walls;
    return;
  }
  const uint32_t stamp = ++bsp->clips;
  auto take = [&](BspNode* n) {
    if (bsp->seen[n->index] == stamp) return;
    bsp->seen[n->index] = stamp;
    bsp->candidates.push_back(n);
  };
  for (BspNode* n : bsp->wide) take(n);
  for (uint32_t y = span.iy0; y <= span.iy1; ++y)
    for (uint32_t x = span.ix0; x <= span.ix1; ++x)
      for (BspNode* n : bsp->cells[size_t(y) * bsp->side + x]) take(n);
  std::sort(bsp->candidates.begin(), bsp->candidates.end(),
            [](const BspNode* a, const BspNode* b) { return a->index < b->index; });
}

// Cuts the segment at one kept wall: crossings, touches, shared ends and the
// stretches along a collinear wall.
void CutBy(PathBsp* bsp, const BspNode* n, const PathBuildSegment& s, Array<BspParam>* params) {
  const double px = s.ux, py = s.uy, ddx = s.dx, ddy = s.dy;
  const double c = n->dy * ddx - n->dx * ddy;
  if (c != 0) {
    const double t = (n->dx * (py - n->uy) - n->dy * (px - n->ux)) / c;
    const double u = ((py - n->uy) * ddx - (px - n->ux) * ddy) / c;
    const bool atEnd = u == 0 || u == 1;
    if (t == 0 && atEnd) (*params)[0].vertex = 0;
    if (t == 1 && atEnd) (*params)[1].vertex = 0;
    if (t > 0 && t < 1) {
      if (u > 0 && u < 1) params->Add({t, 1, 0});
      else if (atEnd) params->Add({t, 0, 0});
    }
  } else if ((n->lx - px) * ddy == (n->ly - py) * ddx) {
    if ((s.ux == n->ux && s.uy == n->uy) || (s.ux == n->lx && s.uy == n->ly)) (*params)[0].vertex = 0;
    if ((s.lx == n->ux && s.ly == n->uy) || (s.lx == n->lx && s.ly == n->ly)) (*params)[1].vertex = 0;
    double t0, t1;
    if (std::fabs(ddy) >= std::fabs(ddx)) {
      t0 = (n->uy - py) / ddy;
      t1 = (n->ly - py) / ddy;
    } else {
      t0 = (n->ux - px) / ddx;
      t1 = (n->lx - px) / ddx;
    }
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > 0 && t0 < 1) params->Add({t0, 0, 0});
    if (t1 > 0 && t1 < 1) params->Add({t1, 0, 0});
    if (t1 > 0 && t0 < 1) AddRange(&bsp->ranges, t0, t1);
  }
}

}  // namespace

bool PathBspClip(PathBsp* bsp, const PathBuildSegment& s, PathBuildSegment* clipped, Array<BspParam>* params) {
  params->SetCount(0);
  params->Add({0.0, 1, 0});
  params->Add({1.0, 1, 0});
  if (bsp->walls.empty()) {
    *clipped = s;
    File(bsp, NewNode(bsp, s), s);
    return true;
  }
  bsp->ranges.clear();
  Gather(bsp, s);
  for (const BspNode* n : bsp->candidates) CutBy(bsp, n, s, params);
  for (const IPath::RangeEntry& r : bsp->ranges) {
    if (r.start <= 0 && r.end >= 1) {
      params->SetCount(0);
      return false;
    }
  }
  std::stable_sort(params->begin(), params->end(), [](const BspParam& a, const BspParam& b) { return a.t < b.t; });
  uint32_t kept = 0;
  for (uint32_t i = 0; i < params->Count(); ++i) {
    BspParam p = (*params)[i];
    if (StrictlyInsideRange(bsp->ranges, p.t)) continue;
    if (kept && (*params)[kept - 1].t == p.t) {
      (*params)[kept - 1].vertex &= p.vertex;
      continue;
    }
    (*params)[kept++] = p;
  }
  params->SetCount(kept);
  if (kept < 2) {
    // Only a point is left outside the stretches along earlier walls.
    params->SetCount(0);
    return false;
  }
  const double px = s.ux, py = s.uy, ddx = s.dx, ddy = s.dy;
  const double tf = (*params)[0].t, tl = (*params)[kept - 1].t;
  *clipped = s;
  clipped->ux = px + tf * ddx;
  clipped->uy = py + tf * ddy;
  clipped->lx = px + tl * ddx;
  clipped->ly = py + tl * ddy;
  clipped->dx = clipped->lx - clipped->ux;
  clipped->dy = clipped->ly - clipped->uy;
  File(bsp, NewNode(bsp, *clipped), *clipped);
  return true;
}

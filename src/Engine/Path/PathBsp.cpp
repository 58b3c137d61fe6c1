// The build BSP: every wall kept splits the plane by its line; a new wall is
// pushed down both sides where it crosses a line and cut at every wall it
// meets, so the trapezoid builder only receives walls that touch.
#include "Base/rtl/BlockPoolApi.h"
#include "Engine/Path/PathBuildApi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace IPath {
struct BspNode {
  double ux, uy, lx, ly, dx, dy;
  uint32_t link;  // 1 when the wall belongs to a link
  BspNode* back;
  BspNode* front;
};
// A stretch of the new wall lying along an earlier one.
struct RangeEntry {
  double start, end;
};
}  // namespace IPath

using IPath::BspNode;
using IPath::BspParam;

struct PathBsp {
  BspNode* root = nullptr;
  TBlockPool<BspNode> nodes{"IPath::BspNode"};
  std::vector<IPath::RangeEntry> ranges;  // sorted by start, disjoint
  std::vector<std::pair<BspNode*, bool>> stack;  // and whether the wall is attached below it
  std::vector<BspNode**> emptySlots;
  uint32_t plane = 0;
};

PathBsp* PathBspCreate(uint32_t plane) {
  PathBsp* bsp = new PathBsp;
  bsp->plane = plane;
  return bsp;
}

void PathBspDestroy(PathBsp* bsp) {
  if (!bsp) return;
  std::vector<BspNode*> stack;
  if (bsp->root) stack.push_back(bsp->root);
  while (!stack.empty()) {
    BspNode* n = stack.back();
    stack.pop_back();
    if (n->back) stack.push_back(n->back);
    if (n->front) stack.push_back(n->front);
    bsp->nodes.Delete(n);
  }
  delete bsp;
}

namespace {

BspNode* NewNode(PathBsp* bsp, const PathBuildSegment& s) {
  BspNode* n = bsp->nodes.New();
  n->ux = s.ux;
  n->uy = s.uy;
  n->lx = s.lx;
  n->ly = s.ly;
  n->dx = s.dx;
  n->dy = s.dy;
  n->link = s.link != PATH_BUILD_NO_LINK ? 1 : 0;
  n->back = n->front = nullptr;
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

}  // namespace

bool PathBspClip(PathBsp* bsp, const PathBuildSegment& s, PathBuildSegment* clipped, Array<BspParam>* params) {
  params->SetCount(0);
  if (!bsp->root) {
    bsp->root = NewNode(bsp, s);
    params->Add({0.0, 1, 0});
    params->Add({1.0, 1, 0});
    *clipped = s;
    return true;
  }
  bsp->ranges.clear();
  bsp->emptySlots.clear();
  bsp->stack.clear();
  params->Add({0.0, 1, 0});
  params->Add({1.0, 1, 0});
  bsp->stack.push_back({bsp->root, true});
  const double px = s.ux, py = s.uy, ddx = s.dx, ddy = s.dy;
  while (!bsp->stack.empty()) {
    BspNode* n = bsp->stack.back().first;
    const bool attach = bsp->stack.back().second;
    bsp->stack.pop_back();
    bool collinear = false;
    const double c = n->dy * ddx - n->dx * ddy;
    bool both = false;
    if (c != 0) {
      const double t = (n->dx * (py - n->uy) - n->dy * (px - n->ux)) / c;
      const double u = ((py - n->uy) * ddx - (px - n->ux) * ddy) / c;
      const bool atEnd = u == 0 || u == 1;
      if (t == 0 && atEnd) (*params)[0].vertex = 0;
      if (t == 1 && atEnd) (*params)[1].vertex = 0;
      if (t > 0 && t < 1) {
        if (u > 0 && u < 1) {
          params->Add({t, 1, 0});
          both = true;
        } else if (atEnd) {
          params->Add({t, 0, 0});
          both = true;
        }
      }
    } else if ((n->lx - px) * ddy == (n->ly - py) * ddx) {
      collinear = true;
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
    bool back = true, front = true;
    if (!both) {
      const double su = (s.ux - n->ux) * n->dy - (s.uy - n->uy) * n->dx;
      const double sl = (s.lx - n->ux) * n->dy - (s.ly - n->uy) * n->dx;
      if (su < 0 && sl < 0) front = false;
      if (su > 0 && sl > 0) back = false;
    }
    // A wall on a kept wall's line is searched on both sides but kept on the
    // front only: every later wall that can touch it touches that line and
    // searches both sides too. Keeping it on both sides doubles it at every
    // collinear wall (rows of walls along one line grow exponentially).
    if (back) {
      if (n->back) bsp->stack.push_back({n->back, attach && !collinear});
      else if (attach && !collinear) bsp->emptySlots.push_back(&n->back);
    }
    if (front) {
      if (n->front) bsp->stack.push_back({n->front, attach});
      else if (attach) bsp->emptySlots.push_back(&n->front);
    }
  }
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
  const double tf = (*params)[0].t, tl = (*params)[kept - 1].t;
  *clipped = s;
  clipped->ux = px + tf * ddx;
  clipped->uy = py + tf * ddy;
  clipped->lx = px + tl * ddx;
  clipped->ly = py + tl * ddy;
  clipped->dx = clipped->lx - clipped->ux;
  clipped->dy = clipped->ly - clipped->uy;
  for (BspNode** slot : bsp->emptySlots) *slot = NewNode(bsp, *clipped);
  return true;
}

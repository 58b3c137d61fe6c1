// The frontier field and its contour: sources and groups, the influence
// field, the marching-squares trace into chains, the strips, and the lazy
// rebuild of a group's model.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Game/Windows/Map/GmMapFrontierApi.h"

#include <algorithm>
#include <cmath>

namespace {
// Sizes (width, radii, cell) are world units, where 0.01 is nothing to see;
// the offset and the alpha range are fractions (the default alpha range is
// itself 0.01 wide), so a finer tolerance keeps their changes. The width is
// compared as given: its reciprocal is so small that 0.01 of it spans
// widths 20 to 24.
constexpr float kGmMapFrontierParamTolerance = 0.01f, kGmMapFrontierCTolerance = 0.0001f;
constexpr float kGmMapFrontierAlphaTolerance = 0.0001f;
constexpr float kGmMapFrontierPointTolerance = 0.001f;
constexpr float kGmMapFrontierStripWidth = 32.0f;
constexpr float kGmMapFrontierWrap = 1000.0f;
constexpr float kGmMapFrontierMinStep = 1e-6f;
constexpr uint32_t kGmMapFrontierSolidFlags = 992;
constexpr uint32_t kGmMapFrontierMaxVertices = 65536;  // 16-bit indices

bool GmMapFrontierNear(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

void GmMapFrontierMarkDirty(GmMapFrontier* f) {
  for (GmMapFrontierGroup* g : f->groups) g->dirty = 1;
}

GmMapFrontierSource* GmMapFrontierFindSource(const GmMapFrontier* f, uint32_t id) {
  return f->sources.Find(HashDword(id), [id](const GmMapFrontierSource& s) { return s.id == id; });
}

// One source's share at `p`, added to the own or the others' sums.
struct GmMapFrontierSums {
  float own = 0, others = 0;
  Vec2 ownGrad{}, othersGrad{};
};
inline void GmMapFrontierAdd(const GmMapFrontier* f, const GmMapFrontierSource& src, uint32_t group, Vec2 p,
                             GmMapFrontierSums* sums) {
  const float dx = src.point.x - p.x, dy = src.point.y - p.y;
  const float d2 = dx * dx + dy * dy;
  if (!(d2 < f->r1sq)) return;
  float d = d2;
  MathFastSqrt(&d);
  float w, scale;
  if (d < f->r0) {
    w = 1.0f / (f->k * d + 1.0f);
    scale = -f->k * w * w / d;
  } else {
    // The fast root may put a point just inside r1 at or past it: the
    // falloff ends at 0, never below.
    w = std::max(0.0f, f->sr1 - f->s * d);
    scale = -f->s / d;
  }
  // At the source itself the direction is none: no gradient.
  if (!(d > 0)) scale = 0;
  if (src.group == group) {
    sums->own += w;
    sums->ownGrad.x += dx * scale, sums->ownGrad.y += dy * scale;
  } else {
    sums->others += w;
    sums->othersGrad.x += dx * scale, sums->othersGrad.y += dy * scale;
  }
}

GmMapFrontierSample GmMapFrontierSaturate(const GmMapFrontier* f, const GmMapFrontierSums& s) {
  const float a = s.own / (s.own + 1.0f), b = s.others / (s.others + 1.0f);
  GmMapFrontierSample out;
  out.value = a - b - f->c;
  out.gradient = {s.ownGrad.x / (s.own + 1.0f) - s.othersGrad.x / (s.others + 1.0f),
                  s.ownGrad.y / (s.own + 1.0f) - s.othersGrad.y / (s.others + 1.0f)};
  out.others = s.others;
  return out;
}

// The grid cut into blocks of about r1 x r1 grid points: each block lists,
// in source order, the sources that may reach one of its points. A point
// sums its block's list with the literal loop's test, so it adds exactly
// the sources the literal loop adds, in the same order.
class GmMapFrontierBlocks {
 public:
  GmMapFrontierBlocks(const GmMapFrontier* f, const GmMapFrontierGrid& g) : f_(f), g_(g) {
    per_ = std::max<uint32_t>(1, uint32_t(f->r1 / f->cell));
    bx_ = (g.cols + per_ - 1) / per_;
    by_ = (g.rows + per_ - 1) / per_;
    starts_.assign(size_t(bx_) * by_ + 1, 0);
    // Inclusion is generous (a tenth of r1 more): the point's own test decides.
    const float reach = f->r1 * 1.1f + f->cell, reach2 = reach * reach;
    std::vector<std::vector<const GmMapFrontierSource*>> lists(size_t(bx_) * by_);
    for (const GmMapFrontierSource* src : f->sources) {
      const GmMapFrontierSource& s = *src;
      for (uint32_t j = 0; j < by_; ++j) {
        const float top = PointY(j * per_), bottom = PointY(std::min(g.rows, (j + 1) * per_) - 1);
        const float dy = s.point.y < top ? top - s.point.y : s.point.y > bottom ? s.point.y - bottom : 0;
        if (dy > reach) continue;
        for (uint32_t i = 0; i < bx_; ++i) {
          const float left = PointX(i * per_), right = PointX(std::min(g.cols, (i + 1) * per_) - 1);
          const float dx = s.point.x < left ? left - s.point.x : s.point.x > right ? s.point.x - right : 0;
          if (dx * dx + dy * dy <= reach2) lists[size_t(j) * bx_ + i].push_back(src);
        }
      }
    }
    for (size_t b = 0; b < lists.size(); ++b) {
      starts_[b] = uint32_t(flat_.size());
      flat_.insert(flat_.end(), lists[b].begin(), lists[b].end());
    }
    starts_.back() = uint32_t(flat_.size());
  }
  GmMapFrontierSample At(uint32_t group, uint32_t i, uint32_t j) const {
    const Vec2 p{PointX(i), PointY(j)};
    const size_t b = size_t(j / per_) * bx_ + i / per_;
    GmMapFrontierSums sums;
    for (uint32_t k = starts_[b]; k < starts_[b + 1]; ++k) GmMapFrontierAdd(f_, *flat_[k], group, p, &sums);
    return GmMapFrontierSaturate(f_, sums);
  }
  float PointX(uint32_t i) const { return g_.minX + float(i + 1) * f_->cell; }
  float PointY(uint32_t j) const { return g_.minY + float(j + 1) * f_->cell; }

 private:
  const GmMapFrontier* f_;
  GmMapFrontierGrid g_;
  uint32_t per_ = 1, bx_ = 0, by_ = 0;
  std::vector<uint32_t> starts_;
  std::vector<const GmMapFrontierSource*> flat_;
};

// The row buffer's entry: a grid point's sample and the chain ends its
// cell leaves for its neighbours.
struct GmMapFrontierEntry {
  GmMapFrontierSample sample;
  GmMapFrontierNode* right = nullptr;   // on the edge to the point above, for the next column
  GmMapFrontierNode* bottom = nullptr;  // on the edge to the point on the left, for the next row
};

bool GmMapFrontierFirst(const GmMapFrontierNode* n) { return n->prev == nullptr; }
bool GmMapFrontierLast(const GmMapFrontierNode* n) { return n->next == nullptr; }

// Reverses the open chain that `any` belongs to.
void GmMapFrontierReverse(GmMapFrontierNode* any) {
  GmMapFrontierNode* n = any;
  while (n->prev && n->prev != any) n = n->prev;
  for (GmMapFrontierNode* at = n; at;) {
    GmMapFrontierNode* next = at->next;
    std::swap(at->prev, at->next);
    at = next;
  }
}

// Joins the chain ends `a` (last) and `b` (first): a -> b.
void GmMapFrontierJoin(GmMapFrontierNode* a, GmMapFrontierNode* b) {
  a->next = b;
  b->prev = a;
}

void GmMapFrontierAttach(GmMapFrontierNode* end, GmMapFrontierNode* n) {
  if (GmMapFrontierFirst(end)) {
    GmMapFrontierJoin(n, end);
  } else if (GmMapFrontierLast(end)) {
    GmMapFrontierJoin(end, n);
  }
}

// Links one cell: `up` and `left` the pending ends of its upper and left
// edges, `r` and `d` the nodes made on its right and bottom edges.
void GmMapFrontierLink(GmMapFrontierNode* up, GmMapFrontierNode* left, GmMapFrontierNode* r, GmMapFrontierNode* d,
                       std::vector<GmMapFrontierNode*>* chains) {
  if (up && left) {
    if (up != left) {
      const bool upFirst = GmMapFrontierFirst(up), leftFirst = GmMapFrontierFirst(left);
      if (upFirst && leftFirst) {
        GmMapFrontierReverse(up);  // up becomes the last of its chain
        GmMapFrontierJoin(up, left);
      } else if (upFirst && GmMapFrontierLast(left)) {
        GmMapFrontierJoin(left, up);
      } else if (GmMapFrontierLast(up) && leftFirst) {
        GmMapFrontierJoin(up, left);
      } else if (GmMapFrontierLast(up) && GmMapFrontierLast(left)) {
        GmMapFrontierReverse(up);  // up becomes the first of its chain
        GmMapFrontierJoin(left, up);
      }
    }
  } else if (up || left) {
    GmMapFrontierNode* end = up ? up : left;
    GmMapFrontierNode* n = r ? r : d;
    if (n) {
      GmMapFrontierAttach(end, n);
      if (n == r) r = nullptr;
      else d = nullptr;
    }
  }
  if (r && d) GmMapFrontierJoin(d, r);
  if (r || d) chains->push_back(r ? r : d);
}

GmMapFrontierNode* GmMapFrontierMakeNode(GmMapFrontierChains* out, Vec2 point, const GmMapFrontierSample& from,
                                         const GmMapFrontierSample& to, float t) {
  auto* n = new GmMapFrontierNode;
  n->point = point;
  n->gradient = {from.gradient.x + t * (to.gradient.x - from.gradient.x),
                 from.gradient.y + t * (to.gradient.y - from.gradient.y)};
  n->others = from.others + t * (to.others - from.others);
  n->serial = uint32_t(out->nodes.size());
  out->nodes.push_back(n);
  return n;
}

// One chain entry by its canonical node: the first of an open chain, the
// first made of a loop.
GmMapFrontierNode* GmMapFrontierCanonical(GmMapFrontierNode* n) {
  GmMapFrontierNode* best = n;
  for (GmMapFrontierNode* at = n->prev; at; at = at->prev) {
    if (at == n) return best;  // back at the start: a loop
    if (at->serial < best->serial) best = at;
    if (!at->prev) return at;  // the first of an open chain
  }
  return n;
}

void GmMapFrontierUniqueChains(std::vector<GmMapFrontierNode*>* chains) {
  for (GmMapFrontierNode*& c : *chains) c = GmMapFrontierCanonical(c);
  std::sort(chains->begin(), chains->end(),
            [](const GmMapFrontierNode* a, const GmMapFrontierNode* b) { return a->serial < b->serial; });
  chains->erase(std::unique(chains->begin(), chains->end()), chains->end());
}

uint8_t GmMapFrontierAlpha(const GmMapFrontier* f, float others) {
  if (others <= f->alphaLow) return 0;
  if (others >= f->alphaHigh) return 255;
  return uint8_t(std::floor((others - f->alphaLow) / (f->alphaHigh - f->alphaLow) * 255.0f));
}
}  // namespace

GmMapFrontier::GmMapFrontier()
    : sources(HASH_LINK_OFFSET(GmMapFrontierSource, link)), groups(HASH_LINK_OFFSET(GmMapFrontierGroup, link)) {}

GmMapFrontier::~GmMapFrontier() { GmMapFrontierDestroy(this); }

GmMapFrontierChains::~GmMapFrontierChains() {
  for (GmMapFrontierNode* n : nodes) delete n;
}

void GmMapFrontierInit(GmMapFrontier* f) {
  f->cell = 100;
  f->alphaLow = f->alphaHigh = 0;
  f->k = 0;  // so that the defaults below count as a change
  GmMapFrontierSetParams(f, 1, 0, 1000, 0);
}

void GmMapFrontierDestroy(GmMapFrontier* f) {
  while (GmMapFrontierGroup* g = f->groups.First()) {
    HandleReleaseIfSet(&g->material);
    HandleReleaseIfSet(&g->model);
    f->groups.Remove(g);
    delete g;
  }
  while (GmMapFrontierSource* s = f->sources.First()) {
    f->sources.Remove(s);
    delete s;
  }
}

void GmMapFrontierSetParams(GmMapFrontier* f, float width, float r0, float r1, float c) {
  EDASSERTMSG(r0 < r1, "GmMapFrontier: the inner radius lies inside the outer one");
  const float k = 1.0f / width;
  if (f->k > 0 && GmMapFrontierNear(width, 1.0f / f->k, kGmMapFrontierParamTolerance) &&
      GmMapFrontierNear(r0, f->r0, kGmMapFrontierParamTolerance) &&
      GmMapFrontierNear(r1, f->r1, kGmMapFrontierParamTolerance) && GmMapFrontierNear(c, f->c, kGmMapFrontierCTolerance))
    return;
  f->k = k, f->r0 = r0, f->r1 = r1, f->c = c;
  f->f0 = 1.0f / (r0 * k + 1.0f);
  f->r1sq = r1 * r1;
  f->s = f->f0 / (r1 - r0);
  f->sr1 = f->s * r1;
  GmMapFrontierMarkDirty(f);
}

void GmMapFrontierSetCellSize(GmMapFrontier* f, float cell) {
  if (GmMapFrontierNear(cell, f->cell, kGmMapFrontierParamTolerance)) return;
  f->cell = cell;
  GmMapFrontierMarkDirty(f);
}

void GmMapFrontierSetAlphaRange(GmMapFrontier* f, float low, float high) {
  if (GmMapFrontierNear(low, f->alphaLow, kGmMapFrontierAlphaTolerance) &&
      GmMapFrontierNear(high, f->alphaHigh, kGmMapFrontierAlphaTolerance))
    return;
  f->alphaLow = low, f->alphaHigh = high;
  GmMapFrontierMarkDirty(f);
}

void GmMapFrontierSetSource(GmMapFrontier* f, uint32_t id, uint32_t group, Vec2 point) {
  GmMapFrontierSource* s = GmMapFrontierFindSource(f, id);
  if (!s) {
    s = new GmMapFrontierSource;
    s->id = id;
    f->sources.Add(s, HashDword(id));
  } else if (s->group == group && GmMapFrontierNear(s->point.x, point.x, kGmMapFrontierPointTolerance) &&
             GmMapFrontierNear(s->point.y, point.y, kGmMapFrontierPointTolerance)) {
    return;
  }
  s->group = group;
  s->point = point;
  GmMapFrontierMarkDirty(f);
}

void GmMapFrontierRemoveSource(GmMapFrontier* f, uint32_t id) {
  GmMapFrontierSource* s = GmMapFrontierFindSource(f, id);
  if (!s) return;
  f->sources.Remove(s);
  delete s;
  GmMapFrontierMarkDirty(f);
}

GmMapFrontierGroup* GmMapFrontierFindGroup(GmMapFrontier* f, uint32_t group) {
  GmMapFrontierGroup* g = f->groups.Find(HashDword(group), [group](const GmMapFrontierGroup& x) { return x.id == group; });
  if (!g) {
    g = new GmMapFrontierGroup;
    g->id = group;
    f->groups.Add(g, HashDword(group));
  }
  return g;
}

void GmMapFrontierSetGroupMaterial(GmMapFrontier* f, uint32_t group, HandleRec* material, float scale) {
  GmMapFrontierGroup* g = GmMapFrontierFindGroup(f, group);
  HandleReleaseIfSet(&g->material);
  g->material = material ? HandleDuplicate(material) : nullptr;
  g->texScale = 1.0f / scale;
  if (g->model && g->material) GrModelSetMaterial(g->model, g->material);
}

GmMapFrontierSample GmMapFrontierField(const GmMapFrontier* f, uint32_t group, Vec2 p) {
  GmMapFrontierSums sums;
  for (const GmMapFrontierSource* s : f->sources) GmMapFrontierAdd(f, *s, group, p, &sums);
  return GmMapFrontierSaturate(f, sums);
}

GmMapFrontierGrid GmMapFrontierBounds(const GmMapFrontier* f) {
  GmMapFrontierGrid g;
  const GmMapFrontierSource* first = f->sources.First();
  if (!first) return g;
  g.minX = g.maxX = first->point.x;
  g.minY = g.maxY = first->point.y;
  for (const GmMapFrontierSource* s : f->sources) {
    g.minX = std::min(g.minX, s->point.x), g.maxX = std::max(g.maxX, s->point.x);
    g.minY = std::min(g.minY, s->point.y), g.maxY = std::max(g.maxY, s->point.y);
  }
  g.minX -= f->r1, g.minY -= f->r1, g.maxX += f->r1, g.maxY += f->r1;
  g.cols = uint32_t(std::ceil((g.maxX - g.minX) / f->cell));
  g.rows = uint32_t(std::ceil((g.maxY - g.minY) / f->cell));
  return g;
}

void GmMapFrontierTrace(const GmMapFrontier* f, uint32_t group, GmMapFrontierChains* out) {
  const GmMapFrontierGrid g = GmMapFrontierBounds(f);
  if (g.cols == 0 || g.rows == 0) return;
  const GmMapFrontierBlocks blocks(f, g);
  // The side of the line a grid point lies on. Where the groups tie exactly
  // (value 0 with another group reaching) it counts as inside, so that a
  // line through the point is drawn; a point no other group reaches (value
  // 0, as everywhere beyond the sources' reach) lies on neither side and
  // makes no crossing, nor does entry 0, left of the grid.
  const auto side = [](const GmMapFrontierSample& s) {
    if (s.value < 0) return -1;
    return s.value > 0 || (s.value == 0 && s.others > 0) ? 1 : 0;  // NaN: neither
  };
  const auto crosses = [&](const GmMapFrontierSample& a, const GmMapFrontierSample& b) {
    return side(a) * side(b) < 0;
  };
  std::vector<GmMapFrontierEntry> row(size_t(g.cols) + 1);
  for (uint32_t j = 0; j < g.rows; ++j) {
    const float y = blocks.PointY(j);
    for (uint32_t i = 0; i < g.cols; ++i) {
      const float x = blocks.PointX(i);
      GmMapFrontierEntry& here = row[i + 1];
      const GmMapFrontierEntry& left = row[i];
      const GmMapFrontierSample p = f->literalField ? GmMapFrontierField(f, group, {x, y}) : blocks.At(group, i, j);
      const GmMapFrontierSample above = here.sample;
      GmMapFrontierNode* r = nullptr;
      GmMapFrontierNode* d = nullptr;
      if (crosses(above, p)) {
        const float t = -above.value / (p.value - above.value);
        r = GmMapFrontierMakeNode(out, {x, y - (1 - t) * f->cell}, above, p, t);
      }
      if (crosses(left.sample, p)) {
        const float t = -left.sample.value / (p.value - left.sample.value);
        d = GmMapFrontierMakeNode(out, {x - (1 - t) * f->cell, y}, left.sample, p, t);
      }
      GmMapFrontierLink(here.bottom, left.right, r, d, &out->chains);
      here.sample = p;
      here.right = r;
      here.bottom = d;
    }
  }
  GmMapFrontierUniqueChains(&out->chains);
}

void GmMapFrontierBuildStrip(const GmMapFrontier* f, const GmMapFrontierChains& chains, float texScale,
                             std::vector<GmMapFrontierVertex>* vertices, std::vector<uint16_t>* indices) {
  vertices->clear();
  indices->clear();
  vertices->reserve(chains.chains.size() * 100);
  // A node's outer point and alpha; no normal where the gradient has no direction.
  struct Side {
    bool ok;
    Vec2 outer, middle;
    uint8_t alpha;
  };
  const auto side = [f](const GmMapFrontierNode* n) {
    Side s{};
    const float len = std::sqrt(n->gradient.x * n->gradient.x + n->gradient.y * n->gradient.y);
    s.ok = std::isfinite(len) && len > 0;
    if (s.ok) {
      const Vec2 normal{n->gradient.x / len * -kGmMapFrontierStripWidth, n->gradient.y / len * -kGmMapFrontierStripWidth};
      s.outer = {n->point.x + normal.x, n->point.y + normal.y};
      s.middle = {n->point.x + normal.x * 0.5f, n->point.y + normal.y * 0.5f};
    }
    s.alpha = GmMapFrontierAlpha(f, n->others);
    return s;
  };
  const auto push = [vertices](Vec2 p, uint8_t alpha, float u, float v) {
    vertices->push_back({p.x, p.y, 0, uint32_t(alpha) << 24 | 0xFFFFFFu, u, v});
  };
  bool full = false;
  for (GmMapFrontierNode* start : chains.chains) {
    float u = 0;
    bool inRun = false;
    GmMapFrontierNode* a = start;
    Side sa = side(a);
    while (GmMapFrontierNode* b = a->next) {
      const Side sb = side(b);
      if (u > kGmMapFrontierWrap) u -= kGmMapFrontierWrap, inRun = false;
      if (u < -kGmMapFrontierWrap) u += kGmMapFrontierWrap, inRun = false;
      float ub = u;
      bool emit = sa.ok && sb.ok;
      if (emit) {
        const Vec2 across{(sa.outer.x + sb.outer.x) * 0.5f - (a->point.x + b->point.x) * 0.5f,
                          (sa.outer.y + sb.outer.y) * 0.5f - (a->point.y + b->point.y) * 0.5f};
        const float divisor = std::sqrt(across.x * across.x + across.y * across.y);
        const float step = std::hypot(sb.middle.x - sa.middle.x, sb.middle.y - sa.middle.y);
        emit = divisor >= kGmMapFrontierMinStep;
        if (emit) ub = u + step / divisor * texScale;
      }
      if (!emit || (sa.alpha == 0 && sb.alpha == 0) || full) {
        inRun = false;
      } else {
        if (vertices->size() + 4 > kGmMapFrontierMaxVertices) {
          // 16-bit indices: what does not fit is left out, once said.
          LogMsg(2, "GmMapFrontier: a strip past %u vertices is cut\n", kGmMapFrontierMaxVertices);
          full = true;
          inRun = false;
        } else {
          if (!inRun) {
            push(sa.outer, sa.alpha, u, 1);
            push(a->point, sa.alpha, u, 0);
            inRun = true;
          }
          push(sb.outer, sb.alpha, ub, 1);
          push(b->point, sb.alpha, ub, 0);
          const uint32_t n = uint32_t(vertices->size());
          EDASSERT(n >= 4);
          const uint16_t aOuter = uint16_t(n - 4), aContour = uint16_t(n - 3), bOuter = uint16_t(n - 2),
                         bContour = uint16_t(n - 1);
          indices->insert(indices->end(), {aOuter, aContour, bOuter, bOuter, aContour, bContour});
        }
      }
      u = ub;
      a = b;
      sa = sb;
      if (a == start) break;
    }
  }
}

HandleRec* GmMapFrontierGroupModel(GmMapFrontier* f, uint32_t group) {
  GmMapFrontierGroup* g = GmMapFrontierFindGroup(f, group);
  if (g->dirty) {
    g->dirty = 0;
    HandleReleaseIfSet(&g->model);
    if (!g->material)
      g->material = GrBuildSolidMaterial(0x80000000u | (RandUint() & 0xFFFFFFu), kGmMapFrontierSolidFlags, 0);
    if (f->sources.Count() > 0) {
      GmMapFrontierChains chains;
      GmMapFrontierTrace(f, group, &chains);
      std::vector<GmMapFrontierVertex> vertices;
      std::vector<uint16_t> indices;
      GmMapFrontierBuildStrip(f, chains, g->texScale, &vertices, &indices);
      if (!indices.empty()) {
        HandleRec* geoset = GrGeosetCreate(uint32_t(vertices.size()), GM_MAP_FRONTIER_FORMAT, vertices.data(),
                                           uint32_t(indices.size()), indices.data(), 0);
        const HandleRec* parts[1] = {geoset};
        g->model = GrModelCreate(1, parts, &g->material, nullptr, nullptr);
        HandleCloseSafe(geoset);
      }
    }
  }
  return g->model ? HandleDuplicate(g->model) : nullptr;
}

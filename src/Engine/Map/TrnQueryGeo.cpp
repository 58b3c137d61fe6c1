// The drawn terrain triangles under a circle or a convex quad, gathered into
// one position-only geoset that an overlay keeps between frames (unchanged
// triangles keep it as it is), and the ground normals.
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/SpaceApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Map/TrnQueryInternal.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared by all terrains (game thread); grows with the largest overlay.
Array<Vec3>& Gathered() {
  static Array<Vec3> vertices;
  return vertices;
}

// Both buffers hold uint16_t entries: 5460 / 2 = 2730 selected node numbers and 16376 / 2 = 8188
// pending triangles.
constexpr uint32_t kBlockListBytes = 5460, kTriangleStackBytes = 16376;

// A shape the gathering tests blocks and triangles against.
struct Shape {
  // A coarse test that may accept too much but must not miss a square the shape reaches, since a
  // rejected node takes its whole subtree with it.
  virtual bool Block(float x0, float y0, float x1, float y1) const = 0;  // world square
  // Works on x and y alone; the vertices must run clockwise seen with y up, because the inside
  // tests read the sign of Cross2.
  virtual bool Triangle(const Vec3 v[3]) const = 0;
};

// Positive when p lies to the left of e, negative to the right, which is the inner side of a
// clockwise outline.
float Cross2(Vec2 e, Vec2 p) { return e.x * p.y - e.y * p.x; }

struct CircleShape : Shape {
  Vec2 c;
  float r;
  bool Block(float x0, float y0, float x1, float y1) const override {
    // The circle counts as its bounding square here. Touching is not enough, as the overlap must
    // be positive on both axes.
    return std::min(x1, c.x + r) - std::max(x0, c.x - r) > 0 && std::min(y1, c.y + r) - std::max(y0, c.y - r) > 0;
  }
  // Solves |d + t * e| = r for the edge from p along e. With r = 5, d = (-10, 3) and e = (20, 0)
  // the roots are 0.3 and 0.7, both on the edge, so it crosses the circle.
  bool Edge(Vec2 p, Vec2 e) const {
    const float r2 = r * r;
    const Vec2 d{p.x - c.x, p.y - c.y};
    const Vec2 d1{d.x + e.x, d.y + e.y};
    // An edge wholly inside has both roots outside 0 to 1, so it needs its own test.
    if (Vec2LengthSq(d) < r2 && Vec2LengthSq(d1) < r2) return true;
    const float a = Vec2LengthSq(e), b = 2 * Vec2Dot(d, e), k = Vec2LengthSq(d) - r2;
    // A zero-length edge would divide by zero below.
    if (a == 0) return false;
    const float disc = b * b - 4 * a * k;
    if (disc < 0) return false;
    const float s = std::sqrt(disc);
    const float t0 = (-b - s) / (2 * a), t1 = (-b + s) / (2 * a);
    return (t0 >= 0 && t0 <= 1) || (t1 >= 0 && t1 <= 1);
  }
  bool Triangle(const Vec3 v[3]) const override {
    for (int k = 0; k < 3; ++k)
      if ((v[k].x - c.x) * (v[k].x - c.x) + (v[k].y - c.y) * (v[k].y - c.y) < r * r) return true;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const Vec2 p{v[k].x, v[k].y}, e{v[(k + 1) % 3].x - p.x, v[(k + 1) % 3].y - p.y};
      // A centre lying exactly on an edge gives zero and still counts as inside.
      inside &= !(Cross2(e, {c.x - p.x, c.y - p.y}) > 0);
    }
    if (inside) return true;
    // What remains is a circle that reaches in across an edge while its centre and the triangle's
    // corners stay apart.
    for (int k = 0; k < 3; ++k)
      if (Edge({v[k].x, v[k].y}, {v[(k + 1) % 3].x - v[k].x, v[(k + 1) % 3].y - v[k].y})) return true;
    return false;
  }
};

struct QuadShape : Shape {
  Vec2 p[4];
  // Strictly inside: on the negative side of every edge (clockwise corners).
  bool Holds(Vec2 q) const {
    for (int k = 0; k < 4; ++k) {
      const Vec2 e{p[(k + 1) % 4].x - p[k].x, p[(k + 1) % 4].y - p[k].y};
      if (!(Cross2(e, {q.x - p[k].x, q.y - p[k].y}) < 0)) return false;
    }
    return true;
  }
  // Liang-Barsky: whether the edge keeps a part inside the square.
  static bool Clips(Vec2 a, Vec2 d, float x0, float y0, float x1, float y1) {
    float lo = 0, hi = 1;
    const float ps[4] = {-d.x, d.x, -d.y, d.y}, qs[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i) {
      // An edge parallel to this side never crosses it: it is either out altogether or puts no
      // limit on the range.
      if (ps[i] == 0) {
        if (qs[i] < 0) return false;
        continue;
      }
      const float f = qs[i] / ps[i];
      // Negative ps means the edge enters across this side, so it raises lo; otherwise it leaves
      // and lowers hi. From (-5, 5) along (20, 0) into the square 0 to 10, lo is 0.25 and hi 0.75,
      // so a part remains.
      if (ps[i] < 0) lo = std::max(lo, f);
      else hi = std::min(hi, f);
      if (lo > hi) return false;
    }
    return true;
  }
  bool Block(float x0, float y0, float x1, float y1) const override {
    for (int k = 0; k < 4; ++k)
      if (Clips(p[k], {p[(k + 1) % 4].x - p[k].x, p[(k + 1) % 4].y - p[k].y}, x0, y0, x1, y1)) return true;
    // With no quad edge in the square, the square is either wholly inside the quad or wholly
    // outside, so one corner decides.
    return Holds({x1, y1});
  }
  bool Triangle(const Vec3 v[3]) const override {
    for (int k = 0; k < 4; ++k) {
      const Vec2 qd{p[(k + 1) % 4].x - p[k].x, p[(k + 1) % 4].y - p[k].y};
      for (int i = 0; i < 3; ++i)
        if (Seg2Intersect(p[k], qd, {v[i].x, v[i].y}, {v[(i + 1) % 3].x - v[i].x, v[(i + 1) % 3].y - v[i].y}))
          return true;
    }
    // When no edges cross, one shape holds the other or they are apart. One quad corner against
    // the triangle and one triangle vertex against the quad settle it.
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
      const Vec2 a{v[i].x, v[i].y}, e{v[(i + 1) % 3].x - a.x, v[(i + 1) % 3].y - a.y};
      inside &= Cross2(e, {p[0].x - a.x, p[0].y - a.y}) < 0;
    }
    return inside || Holds({v[0].x, v[0].y});
  }
};

// State of one gathering run. The two buffers are reused from chunk to chunk, and the vertices
// themselves go to the shared Gathered() array.
struct Gather {
  const TrnTerrain* t;
  const Shape* shape;
  uint16_t* blocks;
  uint16_t* tris;
  bool full = false;  // the geoset limit was reached
  // Appends a triangle unless the geoset would overflow.
  bool Add(const Vec3& a, const Vec3& b, const Vec3& c) {
    Array<Vec3>& out = Gathered();
    // Sets the flag and returns false in one expression. Checking for three free places keeps the
    // vertex count a multiple of three, and the flag ends the loops of the callers.
    if (out.Count() + 3 > TRN_GEO_MAX_VERTICES) return !(full = true);
    out.Add(a), out.Add(b), out.Add(c);
    return true;
  }
};

Vec3 GridVertex(const TrnTerrain* t, uint32_t i, uint32_t j) {
  return {t->x0 + TRN_CELL_SIZE * float(i), t->y1 - TRN_CELL_SIZE * float(j), TrnQz(t, i, j)};
}

// The world square of quadtree node k of chunk (cx, cy).
void NodeSquare(const TrnTerrain* t, uint32_t cx, uint32_t cy, uint32_t k, float sq[4]) {
  // The node's x, y and size are in cells from the chunk's north-west corner, so y is subtracted
  // from the top. The square comes out as left, bottom, right, top.
  const TrnQuadNode& q = TrnTableGet().quad[k];
  sq[0] = t->x0 + TRN_CHUNK_SIZE * float(cx) + TRN_CELL_SIZE * float(q.x);
  sq[3] = t->y1 - TRN_CHUNK_SIZE * float(cy) - TRN_CELL_SIZE * float(q.y);
  sq[2] = sq[0] + TRN_CELL_SIZE * float(q.size);
  sq[1] = sq[3] - TRN_CELL_SIZE * float(q.size);
}

// The selected quadtree nodes of the chunk, depth-first in ascending order:
// split nodes (when `split` says so) give way to their children.
template <typename SplitFn>
uint32_t SelectNodes(Gather* g, uint32_t cx, uint32_t cy, bool rootSplit, SplitFn split) {
  uint32_t count = 0;
  // An unsplit root is the single block of the chunk and is taken without a shape test; for drawn
  // chunks the triangle test narrows it down later.
  if (!rootSplit) {
    g->blocks[count++] = 0;
    return count;
  }
  // Each split pops one entry and pushes four, a net gain of three. The four top nodes and six
  // nested splits need 4 + 6 * 3 = 22 of the 24 places.
  uint16_t stack[4 * 6];
  uint32_t top = 0;
  // Pushed in reverse so that the lowest number is popped first. A fixed order matters:
  // TrnGeoCommit hashes the vertices in sequence, so another order would look like changed
  // triangles.
  for (uint16_t k = 4; k >= 1; --k) stack[top++] = k;
  while (top) {
    const uint32_t k = stack[--top];
    float sq[4];
    NodeSquare(g->t, cx, cy, k, sq);
    if (!g->shape->Block(sq[0], sq[1], sq[2], sq[3])) continue;
    // The children of node k are 4k + 1 to 4k + 4, for example 9 to 12 for node 2.
    if (k < TRN_QUAD_SPLITTABLE && split(k))
      for (uint32_t i = 4; i >= 1; --i) stack[top++] = uint16_t(4 * k + i);
    else
      g->blocks[count++] = uint16_t(k);
  }
  return count;
}

void GatherFull(Gather* g, uint32_t cx, uint32_t cy) {
  // Splitting wherever the tree allows it descends to the smallest nodes, which are then read as
  // single cells.
  const uint32_t n = SelectNodes(g, cx, cy, true, [](uint32_t) { return true; });
  const TrnTable& table = TrnTableGet();
  for (uint32_t l = 0; l < n && !g->full; ++l) {
    const TrnQuadNode& q = table.quad[g->blocks[l]];
    const uint32_t i = 32 * cx + q.x, j = 32 * cy + q.y;
    const Vec3 nw = GridVertex(g->t, i, j), ne = GridVertex(g->t, i + 1, j);
    const Vec3 sw = GridVertex(g->t, i, j + 1), se = GridVertex(g->t, i + 1, j + 1);
    if (g->Add(nw, ne, sw)) g->Add(se, ne, sw);
  }
}

void GatherDrawn(Gather* g, const TrnChunk* c, const TrnChunkBox* box) {
  const uint32_t cx = c->chunkX, cy = c->chunkY;
  const uint32_t n = SelectNodes(g, cx, cy, TrnChunkBoxIsSplit(box, 0), [box](uint32_t k) { return TrnChunkBoxIsSplit(box, k); });
  const TrnTable& table = TrnTableGet();
  for (uint32_t l = 0; l < n && !g->full; ++l) {
    const TrnQuadNode& q = table.quad[g->blocks[l]];
    const uint32_t s = q.size;
    uint32_t top = 0;
    // Nodes 0 and 1 are the two halves of the block; 0 is pushed last and handled first. A split
    // node p is replaced by 2p + 2 and 2p + 3, so 0 gives 2 and 3, and 1 gives 4 and 5.
    g->tris[top++] = 1, g->tris[top++] = 0;
    while (top && !g->full) {
      const uint32_t p = g->tris[--top];
      const TrnBinNode& b = table.bin[p];
      // The table's vertices lie in a 32-unit frame and are scaled to the block's edge: in a block
      // of 8 cells, 16 becomes 16 * 8 / 32 = 4 cells.
      Vec3 v[3];
      const uint16_t ids[3] = {b.apex, b.left, b.right};
      for (int i = 0; i < 3; ++i)
        v[i] = GridVertex(g->t, 32 * cx + q.x + table.vx[ids[i]] * s / 32, 32 * cy + q.y + table.vy[ids[i]] * s / 32);
      // A triangle that misses the shape is dropped with its descendants, which lie inside it.
      if (!g->shape->Triangle(v)) continue;
      if (TrnBinSplit(box, q.bitOffset, s, p))
        g->tris[top++] = uint16_t(2 * p + 3), g->tris[top++] = uint16_t(2 * p + 2);
      else
        g->Add(v[0], v[1], v[2]);
    }
  }
}

// Gathers over the chunks of the box (x0, y0, x1, y1), already clamped to
// the terrain and of positive extent, within the active rectangle.
void GatherBox(TrnTerrain* t, const Shape& shape, const float box[4], HandleRec** geoset, uint32_t* key,
               uint32_t* changed) {
  // Not a number counts as 0: a shape from bad arithmetic gathers nothing rather than reading anywhere.
  const auto index = [](float v, uint32_t limit) { return !(v > 0) ? 0u : v >= float(limit) ? limit : uint32_t(v); };
  const uint32_t* a = t->update.rect;
  // Floor at the start and ceil at the end take in chunks that are only partly covered. Rows count
  // from the top, so the first row comes from box[3] and the last from box[1]. The result is then
  // cut to the active rectangle.
  const uint32_t c0 = std::max(index(std::floor((box[0] - t->x0) / TRN_CHUNK_SIZE), uint32_t(t->chunksX)), a[0]);
  const uint32_t r0 = std::max(index(std::floor((t->y1 - box[3]) / TRN_CHUNK_SIZE), uint32_t(t->chunksY)), a[1]);
  const uint32_t c1 = std::min(index(std::ceil((box[2] - t->x0) / TRN_CHUNK_SIZE), uint32_t(t->chunksX)), a[2]);
  const uint32_t r1 = std::min(index(std::ceil((t->y1 - box[1]) / TRN_CHUNK_SIZE), uint32_t(t->chunksY)), a[3]);
  // Cleared before the range test, so an empty range commits zero vertices and the old geoset is
  // released.
  Gathered().SetCount(0);
  if (c0 < c1 && r0 < r1) {
    Gather g{t, &shape, static_cast<uint16_t*>(SpaceAlloc(kBlockListBytes, false)),
             static_cast<uint16_t*>(SpaceAlloc(kTriangleStackBytes, false))};
    for (uint32_t cy = r0; cy < r1 && !g.full; ++cy)
      for (uint32_t cx = c0; cx < c1 && !g.full; ++cx) {
        TrnChunk* c;
        // Chunks without a drawn box use the full-resolution cells, so the overlay has no hole
        // there.
        if (const TrnChunkBox* drawn = TrnQueryDrawnBox(t, cx, cy, &c)) GatherDrawn(&g, c, drawn);
        else GatherFull(&g, cx, cy);
      }
    SpaceFree(g.tris);
    SpaceFree(g.blocks);
    if (g.full) LogMsg(2, "TrnQueryGeo: more than %u vertices under an overlay; the first are shown", TRN_GEO_MAX_VERTICES);
  }
  TrnGeoCommit(Gathered().Data(), Gathered().Count(), geoset, key, changed);
}

void CheckArgs(const TrnTerrain* t, HandleRec** geoset, uint32_t* key, uint32_t* changed) {
  EDASSERTMSG(t && !t->busy, "TrnQueryGeo");
  EDASSERTMSG(geoset && key && changed, "TrnQueryGeo");
}

}  // namespace

// Assigning an empty array lets go of the storage; a later query simply fills a new one.
void TrnQueryGeoRelease() { Gathered() = Array<Vec3>(); }

// Builds the plain list 0, 1, 2, ... padded to an even length: n = 5 gives 6 entries. The list
// comes from MemAlloc and passes to the caller, who must free it or hand it on.
uint16_t* TrnGeoIndexList(uint32_t n, uint32_t* length) {
  EDASSERTMSG(n > 0 && n <= TRN_GEO_MAX_VERTICES, "TrnQueryGeo");
  *length = n + (n & 1);
  auto* list = static_cast<uint16_t*>(MemAlloc(*length * sizeof(uint16_t), 0, __FILE__, __LINE__));
  for (uint32_t i = 0; i < *length; ++i) list[i] = uint16_t(i);
  return list;
}

// Brings the overlay's geoset in line with the gathered vertices. The caller keeps geoset and key
// together between calls, since both are read here; before the first call the geoset must be null.
void TrnGeoCommit(const Vec3* vertices, uint32_t count, HandleRec** geoset, uint32_t* key, uint32_t* changed) {
  if (count == 0) {
    *key = 0;
    HandleReleaseIfSet(geoset);
    *changed = 1;
    return;
  }
  // The hash covers the raw vertex bytes, heights included, so a change in the ground rebuilds the
  // geoset even when the shape stays still.
  const uint32_t k = HashCalc(vertices, size_t(count) * sizeof(Vec3)) ^ count;
  // The key alone is not enough: without an existing geoset there is nothing to keep.
  if (k == *key && *geoset) {
    *changed = 0;
    return;
  }
  *key = k;
  HandleReleaseIfSet(geoset);
  uint32_t length;
  uint16_t* indices = TrnGeoIndexList(count, &length);
  // The padding index of an odd list is not drawn: it would name a vertex past the end.
  *geoset = GrGeosetCreate(count, 1, const_cast<Vec3*>(vertices), count, indices, GR_GEOSET_ADOPT_INDICES);
  *changed = 1;
}

// The circle's x and y are its centre and z is its radius.
void TrnQueryGeoCircle(TrnTerrain* t, const Vec3& circle, HandleRec** geoset, uint32_t* key, uint32_t* changed) {
  CheckArgs(t, geoset, key, changed);
  // A zero radius clears the overlay.
  if (circle.z == 0) {
    TrnGeoCommit(nullptr, 0, geoset, key, changed);
    return;
  }
  CircleShape shape;
  shape.c = {circle.x, circle.y};
  shape.r = circle.z;
  const float box[4] = {std::max(circle.x - circle.z, t->x0), std::max(circle.y - circle.z, t->y0),
                        std::min(circle.x + circle.z, t->x1), std::min(circle.y + circle.z, t->y1)};
  GatherBox(t, shape, box, geoset, key, changed);
}

// The corners must run clockwise seen with y up, because QuadShape::Holds takes the right-hand
// side of the edges as the inside.
void TrnQueryGeoQuad(TrnTerrain* t, const Vec2 corners[4], HandleRec** geoset, uint32_t* key, uint32_t* changed) {
  CheckArgs(t, geoset, key, changed);
  QuadShape shape;
  float box[4] = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (int k = 0; k < 4; ++k) {
    shape.p[k] = corners[k];
    box[0] = std::min(box[0], corners[k].x), box[1] = std::min(box[1], corners[k].y);
    box[2] = std::max(box[2], corners[k].x), box[3] = std::max(box[3], corners[k].y);
  }
  box[0] = std::max(box[0], t->x0), box[1] = std::max(box[1], t->y0);
  box[2] = std::min(box[2], t->x1), box[3] = std::min(box[3], t->y1);
  // A quad beside the terrain, or one without extent on an axis, clears the overlay.
  if (!(box[2] > box[0] && box[3] > box[1])) {
    TrnGeoCommit(nullptr, 0, geoset, key, changed);
    return;
  }
  GatherBox(t, shape, box, geoset, key, changed);
}

// ---- Normals ------------------------------------------------------------------------------

namespace {

Vec3 FastUnit(const Vec3& n) {
  float k = Vec3LengthSq(n);
  // A zero vector has no direction and would break the inverse root, so it stays zero.
  if (!(k > 0)) return {0, 0, 0};
  MathFastRsqrt(&k);
  return Vec3Scaled(n, k);
}

}  // namespace

void TrnQueryNormal(const TrnTerrain* t, float x, float y, Vec3* normal) {
  EDASSERTMSG(t && !t->busy && normal, "TrnQueryGeo");
  // Outside the terrain the nearest ground answers.
  x = std::clamp(x, t->x0, t->x1);
  y = std::clamp(y, t->y0, t->y1);
  // A point on the far border divides to the chunk count itself; the minimum puts it in the last
  // chunk, and the limit of 31 does the same for cells.
  const uint32_t cx = std::min(uint32_t(std::max(0.0f, std::floor((x - t->x0) / TRN_CHUNK_SIZE))), uint32_t(t->chunksX) - 1);
  const uint32_t cy = std::min(uint32_t(std::max(0.0f, std::floor((t->y1 - y) / TRN_CHUNK_SIZE))), uint32_t(t->chunksY) - 1);
  const float dxc = x - (t->x0 + TRN_CHUNK_SIZE * float(cx)), dyc = (t->y1 - TRN_CHUNK_SIZE * float(cy)) - y;
  const uint32_t i = std::min(uint32_t(std::max(0.0f, std::floor(dxc / TRN_CELL_SIZE))), 31u);
  const uint32_t j = std::min(uint32_t(std::max(0.0f, std::floor(dyc / TRN_CELL_SIZE))), 31u);
  const uint32_t gi = 32 * cx + i, gj = 32 * cy + j;
  const float nw = TrnQz(t, gi, gj), ne = TrnQz(t, gi + 1, gj), sw = TrnQz(t, gi, gj + 1), se = TrnQz(t, gi + 1, gj + 1);
  const float dx = dxc - TRN_CELL_SIZE * float(i), dy = dyc - TRN_CELL_SIZE * float(j);
  // The cell is cut from its north-east to its south-west corner, and a sum above the cell size
  // means the lower-right half. The normal points down: x and y hold the height differences along
  // the legs times 96, z is -(96 * 96). A rise of 96 from nw to ne gives (9216, 0, -9216), a 45
  // degree slope.
  const Vec3 n = dx + dy > TRN_CELL_SIZE ? Vec3{96 * (se - sw), 96 * (ne - se), -9216}
                                         : Vec3{96 * (ne - nw), 96 * (nw - sw), -9216};
  *normal = FastUnit(n);
}

void TrnQueryNormalSmooth(const TrnTerrain* t, float x, float y, float r, Vec3* normal) {
  EDASSERTMSG(t && !t->busy && normal, "TrnQueryGeo");
  EDASSERTMSG(r >= 0, "TrnQueryGeo");
  // A footprint smaller than a cell may hold no vertex, so the single triangle answers.
  if (r < TRN_CELL_SIZE) return TrnQueryNormal(t, x, y, normal);
  const float left = std::max(x - r, t->x0), right = std::min(x + r, t->x1);
  const float bottom = std::max(y - r, t->y0), top = std::min(y + r, t->y1);
  if (!(right > left && top > bottom)) {
    // A footprint wholly off the terrain: level ground.
    *normal = {0, 0, -1};
    return;
  }
  // Turns an extent into a half-open vertex range. It starts at 1 and ends short of the far border
  // because the slope below reads the neighbours on both sides.
  const auto range = [](float lo, float hi, uint32_t cells, uint32_t* a, uint32_t* b) {
    *a = std::max(uint32_t(std::max(0.0f, std::floor(lo / TRN_CELL_SIZE))), 1u);
    *b = std::min(uint32_t(std::max(0.0f, std::ceil(hi / TRN_CELL_SIZE))), cells);
    if (*b == cells) --*b;
  };
  uint32_t i0, i1, j0, j1;
  range(left - t->x0, right - t->x0, t->width, &i0, &i1);
  range(t->y1 - top, t->y1 - bottom, t->height, &j0, &j1);
  if (i0 >= i1 || j0 >= j1) return TrnQueryNormal(t, x, y, normal);
  Vec3 sum{0, 0, 0};
  const float r2 = r * r;
  for (uint32_t j = j0; j < j1; ++j)
    for (uint32_t i = i0; i < i1; ++i) {
      const float dx = t->x0 + TRN_CELL_SIZE * float(i) - x, dy = t->y1 - TRN_CELL_SIZE * float(j) - y;
      // The weight falls from 1 at the centre to 0 at the radius: with r = 200, a vertex 100 away
      // counts 0.75. Vertices in the corners of the square come out negative and are skipped.
      const float w = 1 - (dx * dx + dy * dy) / r2;
      if (w < 0) continue;
      // Height differences run across two cells, so the factors are 192 and 192 * 192 where
      // TrnQueryNormal uses 96. Scaling to unit length first keeps steep vertices from outweighing
      // the others.
      const Vec3 n{192 * (TrnQz(t, i + 1, j) - TrnQz(t, i - 1, j)), 192 * (TrnQz(t, i, j - 1) - TrnQz(t, i, j + 1)),
                   -36864};
      Vec3AddTo(sum, Vec3Scaled(FastUnit(n), w));
    }
  *normal = FastUnit(sum);
}

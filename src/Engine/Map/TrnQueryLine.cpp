// The profile of the drawn surface under a horizontal segment: the segment is
// followed triangle by triangle through each chunk's drawn mesh, so that the
// polyline matches what is on screen.
#include "Base/rtl/LogApi.h"
#include "Engine/Map/TrnQueryInternal.h"
#include "Engine/Services/PartitionApi.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Shared by all terrains (game thread); grows with the longest profile.
Array<Vec3>& Points() {
  static Array<Vec3> points;
  return points;
}

std::unique_ptr<TrnBinShape[]> BuildShapes() {
  const TrnTable& t = TrnTableGet();
  auto shapes = std::make_unique<TrnBinShape[]>(TRN_BINTREE_NODES);
  for (uint32_t p = 0; p < TRN_BINTREE_NODES; ++p) {
    const TrnBinNode& n = t.bin[p];
    const int ax = t.vx[n.apex], ay = t.vy[n.apex];
    const int lx = t.vx[n.left], ly = t.vy[n.left], rx = t.vx[n.right], ry = t.vy[n.right];
    TrnBinShape& s = shapes[p];
    // The apex is the right angle, so left and right span the hypotenuse.
    if (lx == rx || ly == ry) {
      // The hypotenuse is axis-parallel: a quarter of the square on it.
      const bool vertical = lx == rx;
      const int len = vertical ? std::abs(ly - ry) : std::abs(lx - rx);
      if (vertical) {
        // The triangle lies on the side of the square that holds its hypotenuse. Left (0, 0),
        // right (0, 32) and apex (16, 16) give the square at (0, 0) with edge 32 and code 4.
        const bool west = ax > lx;
        s = {uint8_t(west ? lx : lx - len), uint8_t(std::min(ly, ry)), uint8_t(len), uint8_t(west ? 4 : 6)};
      } else {
        const bool north = ay > ly;
        s = {uint8_t(std::min(lx, rx)), uint8_t(north ? ly : ly - len), uint8_t(len), uint8_t(north ? 5 : 7)};
      }
    } else {
      // Axis-parallel legs: half the square they span, by the right angle's corner.
      const int x0 = std::min({ax, lx, rx}), y0 = std::min({ay, ly, ry});
      const int len = std::max({ax, lx, rx}) - x0;
      const bool west = ax == x0, north = ay == y0;
      const uint8_t code = west ? (north ? 0 : 2) : (north ? 3 : 1);
      s = {uint8_t(x0), uint8_t(y0), uint8_t(len), code};
    }
  }
  return shapes;
}

}  // namespace

const TrnBinShape* TrnBinShapes() {
  // Built on the first call from the terrain table, then kept for the whole run.
  static const std::unique_ptr<TrnBinShape[]> shapes = BuildShapes();
  return shapes.get();
}

// Borders count as inside, so a point on a shared edge lies in both neighbours and the search
// order in Locate decides. x, y and m must be in the same unit.
bool TrnBinShapeHolds(uint32_t code, float x, float y, float m) {
  if (x < 0 || y < 0 || x > m || y > m) return false;
  switch (code) {
    case 0: return x + y <= m;
    case 1: return x + y >= m;
    case 2: return x <= y;
    case 3: return x >= y;
    case 4: return x + y <= m && x <= y;
    case 5: return x + y <= m && x >= y;
    case 6: return x + y >= m && x >= y;
    default: return x + y >= m && x <= y;
  }
}

void TrnQueryLineRelease() { Points() = Array<Vec3>(); }

namespace {

struct Walk {
  const TrnTerrain* t;
  const TrnChunk* c;
  const TrnChunkBox* box;
  uint16_t* stack;  // scratch slot 0, far deeper than any search
  Vec2 q, d;        // current point and remaining displacement
  // Block and triangle that hold q; valid once Locate has succeeded for the current chunk.
  uint32_t leaf = 0, tri = 0;
};

// The leaf block and triangle holding the point (chunk-local, clamped);
// false when float corner cases at shared edges find none.
bool Locate(Walk* w, Vec2 point, uint32_t* leaf, uint32_t* tri) {
  const TrnTable& table = TrnTableGet();
  // World y grows north and chunk rows grow south, hence the swapped subtraction. Clamping keeps a
  // point that rounding put just outside the chunk.
  const float lx = std::clamp(point.x - w->c->worldX, 0.0f, TRN_CHUNK_SIZE);
  const float ly = std::clamp(w->c->worldY - point.y, 0.0f, TRN_CHUNK_SIZE);
  uint32_t top = 0;
  *leaf = ~0u;
  if (!TrnChunkBoxIsSplit(w->box, 0)) {
    *leaf = 0;
  } else {
    for (uint16_t k = 1; k <= 4; ++k) w->stack[top++] = k;
    while (top && *leaf == ~0u) {
      const uint32_t k = w->stack[--top];
      const TrnQuadNode& q = table.quad[k];
      const float ox = lx - TRN_CELL_SIZE * float(q.x), oy = ly - TRN_CELL_SIZE * float(q.y);
      const float e = TRN_CELL_SIZE * float(q.size);
      if (!(ox >= 0 && ox <= e && oy >= 0 && oy <= e)) continue;
      if (k < TRN_QUAD_SPLITTABLE && TrnChunkBoxIsSplit(w->box, k))
        for (uint16_t i = 1; i <= 4; ++i) w->stack[top++] = uint16_t(4 * k + i);
      else
        *leaf = k;
    }
  }
  if (*leaf == ~0u) return false;
  const TrnQuadNode& q = table.quad[*leaf];
  const TrnBinShape* shapes = TrnBinShapes();
  // World length of one unit of the 32-unit frame in this block: for a block of 8 cells it is a
  // quarter of a cell.
  const float scale = TRN_CELL_SIZE * float(q.size) / 32.0f;
  const float bx = lx - TRN_CELL_SIZE * float(q.x), by = ly - TRN_CELL_SIZE * float(q.y);
  top = 0;
  w->stack[top++] = 0, w->stack[top++] = 1;
  while (top) {
    const uint32_t p = w->stack[--top];
    const TrnBinShape& s = shapes[p];
    if (!TrnBinShapeHolds(s.code, bx - scale * float(s.x), by - scale * float(s.y), scale * float(s.edge))) continue;
    // An unsplit node is a triangle that is really drawn, so the descent ends here. Otherwise its
    // two children are tried, and a branch that does not hold the point is dropped.
    if (!TrnBinSplit(w->box, q.bitOffset, q.size, p)) {
      *tri = p;
      return true;
    }
    w->stack[top++] = uint16_t(2 * p + 3), w->stack[top++] = uint16_t(2 * p + 2);
  }
  return false;
}

// The current triangle's vertices in world coordinates.
void Corners(const Walk* w, Vec3 v[3]) {
  const TrnTable& table = TrnTableGet();
  const TrnQuadNode& q = table.quad[w->leaf];
  const TrnBinNode& b = table.bin[w->tri];
  const uint16_t ids[3] = {b.apex, b.left, b.right};
  for (int i = 0; i < 3; ++i) {
    // Scaled as in GatherDrawn, so the profile uses the same grid vertices as the overlays.
    const uint32_t ci = q.x + table.vx[ids[i]] * q.size / 32, cj = q.y + table.vy[ids[i]] * q.size / 32;
    v[i] = {w->c->worldX + TRN_CELL_SIZE * float(ci), w->c->worldY - TRN_CELL_SIZE * float(cj),
            TrnQz(w->t, 32 * w->c->chunkX + ci, 32 * w->c->chunkY + cj)};
  }
}

float PlaneZ(const Vec3 v[3], float x, float y) {
  // Solves the plane through the triangle for z. The division needs a triangle with area seen from
  // above.
  const Vec3 n = Vec3Cross(Vec3Diff(v[1], v[0]), Vec3Diff(v[2], v[1]));
  return -(n.x * x + n.y * y - Vec3Dot(n, v[0])) / n.z;
}

// GoOn continues in the next triangle, Stop ends this chunk's part normally, and Mend ends it
// because no way on was found.
enum class Step { GoOn, Stop, Mend };

// Carries the point through the current triangle: finds the edges the move meets, records the
// point on the first, then puts q just past the last and looks up the triangle there.
Step TriangleStep(Walk* w) {
  Vec3 v[3];
  Corners(w, v);
  const Vec2 q = w->q, d = w->d;
  bool counts[3] = {};
  // Per edge: where the move enters and leaves it (edge parameters) and when (move parameters).
  float eLo[3], eHi[3], fLo[3], fHi[3];
  const bool moving = d.x != 0.0f || d.y != 0.0f;
  for (int k = 0; k < 3 && moving; ++k) {
    const Vec2 p{v[k].x, v[k].y};
    const Vec2 e{v[(k + 1) % 3].x - p.x, v[(k + 1) % 3].y - p.y};
    const Vec2 qp{q.x - p.x, q.y - p.y};
    const float det = e.x * d.y - e.y * d.x;
    if (det != 0.0f) {
      // Solves p + ep * e = q + fp * d. For an edge from (0, 0) to (10, 0) and a move from (4, -5)
      // by (0, 10), ep is 0.4 and fp is 0.5; both must lie in 0 to 1 for a crossing.
      const float ep = Vec2Cross(qp, d) / det, fp = Vec2Cross(qp, e) / det;
      counts[k] = ep >= 0 && ep <= 1 && fp >= 0 && fp <= 1;
      eLo[k] = eHi[k] = ep, fLo[k] = fHi[k] = fp;
      continue;
    }
    float a0, a1, m0, m1;
    // Move and edge are parallel here. As the move is not zero, d.x is non-zero whenever e.x is,
    // and in the other branch d.y is, so the divisions hold.
    if (e.x != 0.0f) {
      // Parallel but apart from the edge's line: no contact.
      if (!(std::fabs(p.y + e.y * (q.x - p.x) / e.x - q.y) <= 0.0001f)) continue;
      a0 = (q.x - p.x) / e.x, a1 = (q.x + d.x - p.x) / e.x;
      m0 = (p.x - q.x) / d.x, m1 = (p.x + e.x - q.x) / d.x;
    } else {
      if (e.y == 0.0f) return Step::Mend;  // a zero-length edge
      if (!(std::fabs(p.x - q.x) <= 0.0001f)) continue;
      a0 = (q.y - p.y) / e.y, a1 = (q.y + d.y - p.y) / e.y;
      m0 = (p.y - q.y) / d.y, m1 = (p.y + e.y - q.y) / d.y;
    }
    eLo[k] = std::clamp(std::min(a0, a1), 0.0f, 1.0f), eHi[k] = std::clamp(std::max(a0, a1), 0.0f, 1.0f);
    // A move against the edge's direction meets its upper end first and leaves by its lower one.
    if (e.x * d.x + e.y * d.y < 0) std::swap(eLo[k], eHi[k]);
    fLo[k] = std::clamp(std::min(m0, m1), 0.0f, 1.0f), fHi[k] = std::clamp(std::max(m0, m1), 0.0f, 1.0f);
    counts[k] = true;
  }
  int first = -1, last = -1;
  for (int k = 2; k >= 0; --k) {
    if (!counts[k]) continue;
    if (first < 0 || fLo[k] < fLo[first]) first = k;
    if (last < 0 || fHi[k] > fHi[last]) last = k;
  }
  Array<Vec3>& out = Points();
  // No edge is met, so the move ends inside this triangle; its end lies on the triangle's plane.
  if (first < 0) {
    const float x = q.x + d.x, y = q.y + d.y;
    out.Add(Vec3{x, y, PlaneZ(v, x, y)});
    w->q = {x, y};
    w->d = {0, 0};
    return Step::Stop;
  }
  {
    const Vec3& p = v[first];
    const Vec3& e = v[(first + 1) % 3];
    const float s = eLo[first];
    // The height is interpolated along the edge, which both neighbours share, so the profile has
    // no step between triangles.
    out.Add(Vec3{p.x + (e.x - p.x) * s, p.y + (e.y - p.y) * s, p.z + (e.z - p.z) * s});
  }
  {
    const Vec3& p = v[last];
    const Vec3& e = v[(last + 1) % 3];
    const float s = eHi[last];
    w->q = {p.x + (e.x - p.x) * s, p.y + (e.y - p.y) * s};
  }
  // What is left after the exit: leaving at 0.25 keeps three quarters of the move.
  w->d = Vec2Scaled(w->d, 1.0f - fHi[last]);
  // One unit on, past the edge, to land in the next triangle.
  float k = Vec2LengthSq(w->d);
  if (k > 0) {
    MathFastRsqrt(&k);
    const Vec2 unit = Vec2Scaled(w->d, k);
    Vec2AddTo(w->q, unit);
    Vec2SubFrom(w->d, unit);
  }
  const float cx = w->c->worldX, cy = w->c->worldY;
  // Beyond the chunk its table no longer applies; the grid walk supplies the next start point.
  if (w->q.x < cx || w->q.x > cx + TRN_CHUNK_SIZE || w->q.y > cy || w->q.y < cy - TRN_CHUNK_SIZE) return Step::Stop;
  uint32_t leaf, tri;
  // Found into locals, so a failed search does not disturb the walk's current triangle.
  if (!Locate(w, w->q, &leaf, &tri)) return Step::Mend;
  if (leaf != w->leaf || tri != w->tri) {
    w->leaf = leaf, w->tri = tri;
    return Step::GoOn;
  }
  // The same triangle: the move started on its edge. When the end lies in it
  // the end is its last point; otherwise the walk cannot advance here.
  const Vec2 end = Vec2Sum(w->q, w->d);
  if (Locate(w, end, &leaf, &tri) && leaf == w->leaf && tri == w->tri) out.Add(Vec3{end.x, end.y, PlaneZ(v, end.x, end.y)});
  w->q = end;
  w->d = {0, 0};
  return Step::Stop;
}

constexpr uint32_t kMaxSteps = 1000;

// One chunk's part of the walk; false when it had to be cut short.
bool WalkChunk(Walk* w, const GridWalk& gw) {
  // Start and displacement come afresh from the grid walk for each chunk, so a walk cut short in
  // one does not shift the next.
  w->q = GridWalkPoint(&gw);
  w->d = Vec2Scaled(gw.direction, GridWalkRemaining(&gw));
  if (!Locate(w, w->q, &w->leaf, &w->tri)) return false;
  for (uint32_t steps = 1;; ++steps) {
    // Guards against an endless walk when float corner cases make it circle among triangles.
    if (steps > kMaxSteps) return false;
    const Step s = TriangleStep(w);
    if (s == Step::Mend) return false;
    // A squared length: the walk ends when less than about 3.2 units remain.
    if (s == Step::Stop || Vec2LengthSq(w->d) < 10.0f) return true;
  }
}

bool LineWalk(TrnTerrain* t, Vec2 start, Vec2 end) {
  const float bounds[4] = {t->x0, t->y0, t->x1, t->y1};
  GridWalk gw;
  GridWalkInit(&gw, bounds, uint32_t(t->chunksX), uint32_t(t->chunksY));
  if (!GridWalkStart(&gw, start, end)) return false;
  Array<Vec3>& out = Points();
  out.SetCount(0);
  const Vec2 entry = GridWalkPoint(&gw);
  float z = 0;
  TrnQueryAltitudeLod(t, entry.x, entry.y, 0, &z);
  out.Add(Vec3{entry.x, entry.y, z});
  Walk w{};
  w.t = t;
  // The scratch slot is held through the whole loop, which has no early return, and given back
  // after it.
  w.stack = static_cast<uint16_t*>(TrnScratchAcquire(0));
  bool mended = false;
  do {
    EDASSERTMSG(gw.column < uint32_t(t->chunksX) && gw.row < uint32_t(t->chunksY), "TrnQueryLine");
    TrnChunk* c;
    const TrnChunkBox* box = TrnQueryDrawnBox(t, gw.column, gw.row, &c);
    // A chunk without a drawn mesh adds no points, so the profile runs straight across it;
    // continue still steps the walk.
    if (!box) continue;
    w.c = c;
    w.box = box;
    // A cut-short chunk is only noted: the points found so far stay and the walk goes on.
    if (!WalkChunk(&w, gw)) mended = true;
  } while (GridWalkStep(&gw));
  TrnScratchRelease(0);
  if (mended) LogMsg(2, "TrnQueryLine: a chunk's walk was cut short (no triangle found or too many steps)");
  return true;
}

}  // namespace

// Copies the shared points to the caller's array, thinned out. Points are added after what the
// array already holds, and the fallback counts those too, so it should come in empty.
bool TrnQueryLineProfile(TrnTerrain* t, Vec2 start, Vec2 end, Array<Vec3>* points) {
  EDASSERTMSG(t && !t->busy, "TrnQueryLine");
  EDASSERTMSG(points, "TrnQueryLine");
  const bool ran = LineWalk(t, start, end);
  if (ran) {
    const Array<Vec3>& in = Points();
    const uint32_t n = in.Count();
    for (uint32_t i = 0; i < n; ++i) {
      // Drops a point whose successor lies within 0.1 on all three axes, so a close run keeps its
      // last point: x values 5.00, 5.05 and 9 leave 5.05 and 9. The test for the last index comes
      // before the reads of i + 1.
      const bool keep = n <= 2 || i + 1 == n || std::fabs(in[i].x - in[i + 1].x) > 0.1f ||
                        std::fabs(in[i].y - in[i + 1].y) > 0.1f || std::fabs(in[i].z - in[i + 1].z) > 0.1f;
      if (keep) points->Add(in[i]);
    }
  }
  // Gives the caller a line of two points at height 0, even when the segment misses the terrain;
  // the return value tells the cases apart.
  if (points->Count() < 2) {
    points->SetCount(0);
    points->Add(Vec3{start.x, start.y, 0});
    points->Add(Vec3{end.x, end.y, 0});
  }
  return ran;
}

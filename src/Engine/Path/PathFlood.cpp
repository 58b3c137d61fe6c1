// The ground flood: the terrain's cells cut into two triangles each, the
// triangles too steep to walk blocked, a breadth-first flood from the seeds,
// the boundary of what it reached traced into closed loops, each loop
// simplified and turned into walls. Doubles and the C library's acos keep
// the result the same on every run and build.
#include "Engine/Path/PathDataApi.h"

#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Services/PartitionApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr float kFloodPi = 3.14159265358979f;
constexpr float kFloodDeg = kFloodPi / 180.0f;
constexpr double kFloodChordMaxSq = 18496.0;  // 136 units
// Cap on the summed distances of the vertices one chord skips, so a long run of small deviations
// is refused even when each one passes the single-vertex limit.
constexpr double kFloodChordSum = 300.0;
constexpr uint32_t kFloodChordFailures = 7;   // the search ends at this many in a row
// Smooth accepts a wider corner when its shorter side is at most this long. The diagonal of a
// 96-unit square, about 135.8, just fits.
constexpr double kFloodShortSide = 136.0;

// Edge kinds (0 (1,0) 1 (-1,0) 2 (0,-1) 3 (0,1) 4 (1,-1) 5 (-1,1) in grid
// units, rows down): their angle in eighths of a turn, clockwise on the grid
// (a right turn adds).
constexpr int32_t kFloodAngle[6] = {0, 4, 6, 2, 7, 3};

// A ring queue of triangle indices that grows by doubling.
class FloodQueue {
 public:
  // head_ and tail_ are running counts that are masked only when the ring is indexed, so tail_ -
  // head_ is the number queued.
  bool Empty() const { return head_ == tail_; }
  void Push(uint32_t v) {
    // An unused ring has size 0, which equals the count, so the first push allocates. The masks
    // here and in Pop need a power-of-two size, which Grow keeps by starting at 1024 and doubling.
    if (tail_ - head_ == ring_.size()) Grow();
    ring_[tail_++ & (ring_.size() - 1)] = v;
  }
  // Needs a non-empty queue; nothing is checked here.
  uint32_t Pop() { return ring_[head_++ & (ring_.size() - 1)]; }

 private:
  void Grow() {
    std::vector<uint32_t> bigger(ring_.empty() ? 1024 : ring_.size() * 2);
    // Entries are unrolled oldest first to index 0, because a wider mask would look for them in
    // other slots. tail_ must then be reduced before head_ is cleared.
    for (size_t i = 0; head_ + i < tail_; ++i) bigger[i] = ring_[(head_ + i) & (ring_.size() - 1)];
    tail_ -= head_;
    head_ = 0;
    ring_.swap(bigger);
  }
  std::vector<uint32_t> ring_;
  size_t head_ = 0, tail_ = 0;
};

// Trace edges by start vertex and kind, open addressing.
class FloodEdgeTable {
 public:
  explicit FloodEdgeTable(size_t count) {
    // At least twice as many slots as edges, rounded up to a power of two for masking: 20 edges
    // give 64 slots. The spare slots stay kEmpty, and that is what ends an unsuccessful probe, so
    // no more than count keys may be put in.
    size_t n = 16;
    while (n < count * 2) n *= 2;
    keys_.assign(n, kEmpty);
    values_.resize(n);
  }
  // Does not look for an equal key: putting one twice would fill two slots. CollectEdges yields
  // each start and kind once.
  void Put(uint64_t key, uint32_t value) {
    size_t i = Slot(key);
    while (keys_[i] != kEmpty && keys_[i] != kGone) i = (i + 1) & (keys_.size() - 1);
    keys_[i] = key;
    values_[i] = value;
  }
  // Takes the edge out; false when there is none.
  bool Take(uint64_t key, uint32_t* value) {
    for (size_t i = Slot(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (keys_[i] == kEmpty) return false;
      if (keys_[i] == key) {
        *value = values_[i];
        // The slot is marked gone, not empty. An empty slot would stop the probe for a key that
        // had been pushed past this one, and that edge would seem missing.
        keys_[i] = kGone;
        return true;
      }
    }
  }
  bool Has(uint64_t key) const {
    for (size_t i = Slot(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (keys_[i] == kEmpty) return false;
      if (keys_[i] == key) return true;
    }
  }

 private:
  // No edge key can equal these marks: their low three bits are 7 and 6, while those of a key hold
  // a kind from 0 to 5.
  static constexpr uint64_t kEmpty = ~0ull, kGone = ~0ull - 1;
  size_t Slot(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & (keys_.size() - 1); }
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> values_;
};

// The grid under work with the limits that apply to it; the grid is moved in and moved out again,
// not copied.
struct PathFloodFlood {
  PathFloodGrid grid;
  PathFloodLimits limits;
};

uint32_t ClassOf(const PathFloodLimits& limits, float slope, double h0, double h1, double h2, bool flatBelowZero) {
  // This test comes first and looks at h0 alone, so with the flag set such a triangle is walkable
  // whatever its slope and however large its other heights.
  if (flatBelowZero && h0 >= 0) return PATH_FLOOD_WALKABLE;
  // Height blocks a triangle only when all three corners exceed 40; one corner at 40 or less
  // leaves the decision to the slope. A slope exactly on a limit falls in the milder class.
  if ((h0 > 40 && h1 > 40 && h2 > 40) || slope > limits.blocked) return PATH_FLOOD_BLOCKED;
  if (slope > limits.steep) return PATH_FLOOD_STEEP;
  return PATH_FLOOD_WALKABLE;
}

// The angle from level of the triangle a, b, c (b the corner the two sides
// leave from); heights are z values, down positive.
float SlopeOf(double ax, double ay, double az, double bx, double by, double bz, double cx, double cy, double cz) {
  const double ux = ax - bx, uy = ay - by, uz = az - bz;
  const double vx = cx - bx, vy = cy - by, vz = cz - bz;
  // For the corners ComputeSlopes passes, nz is 9216 (96 * 96) whatever the heights, so length
  // cannot be zero and nz / length cannot exceed 1, which acos needs. With ul = ll = 0 and ur =
  // 96, the normal is (-9216, 0, 9216) and the angle 45 degrees.
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // On a height grid this normal always points down (+z); the angle between
  // the up-facing normal and up is acos of its z.
  return float(std::acos(nz / length));
}

// The cell between samples x and x + 1 goes to grid column x + 1, and rows likewise, because the
// grid has a ring of one extra cell around the samples. Half 0 is the upper left triangle, half 1
// the lower right one; they share the diagonal from ur to ll.
void ComputeSlopes(PathFloodFlood* f, uint32_t w, uint32_t h, const float* heights, bool flatBelowZero) {
  PathFloodGrid& g = f->grid;
  for (uint32_t y = 0; y + 1 < h; ++y) {
    for (uint32_t x = 0; x + 1 < w; ++x) {
      const double ul = heights[size_t(y) * w + x], ur = heights[size_t(y) * w + x + 1];
      const double ll = heights[size_t(y + 1) * w + x], lr = heights[size_t(y + 1) * w + x + 1];
      PathFloodTriangle& t0 = g.At(x + 1, y + 1, 0);
      PathFloodTriangle& t1 = g.At(x + 1, y + 1, 1);
      t0.slope = SlopeOf(0, 0, ul, 96, 0, ur, 0, -96, ll);
      t1.slope = SlopeOf(96, 0, ur, 96, -96, lr, 0, -96, ll);
      t0.flags = ClassOf(f->limits, t0.slope, ul, ur, ll, flatBelowZero);
      t1.flags = ClassOf(f->limits, t1.slope, ur, lr, ll, flatBelowZero);
    }
  }
  // The last column and row have no samples beyond them: they copy their neighbours.
  if (w >= 2) {
    for (uint32_t y = 0; y + 1 < h; ++y) {
      for (uint32_t half = 0; half < 2; ++half) g.At(w, y + 1, half) = g.At(w - 1, y + 1, half);
    }
  }
  // Runs after the column copy, since the corner cell (w, h) takes its value from (w, h - 1),
  // which that copy has just filled.
  if (h >= 2) {
    for (uint32_t x = 0; x < w; ++x) {
      for (uint32_t half = 0; half < 2; ++half) g.At(x + 1, h, half) = g.At(x + 1, h - 1, half);
    }
  }
}

// Flags the five by five block around the cell as near, clipped to the grid, then forces the cell
// itself. The block is or-ed in, so a neighbour forced earlier stays forced and keeps its class.
void MarkCell(PathFloodGrid* g, int32_t column, int32_t row) {
  const int32_t c0 = std::max(column - 2, 0), c1 = std::min(column + 2, int32_t(g->columns) - 1);
  const int32_t r0 = std::max(row - 2, 0), r1 = std::min(row + 2, int32_t(g->rows) - 1);
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      g->At(c, r, 0).flags |= PATH_FLOOD_NEAR;
      g->At(c, r, 1).flags |= PATH_FLOOD_NEAR;
    }
  }
  // A plain assignment, so the class from ComputeSlopes is dropped while the slope stays for
  // Enterable to compare. This is why the slopes must be computed before anything is marked.
  g->At(column, row, 0).flags = PATH_FLOOD_FORCED | PATH_FLOOD_NEAR;
  g->At(column, row, 1).flags = PATH_FLOOD_FORCED | PATH_FLOOD_NEAR;
}

// MarkWalls and CrossesForced both set up their walk here, so the cells a wall forces and the
// cells a chord is tested against come from the same division of the plane.
void InitWalk(const PathFloodGrid& g, GridWalk* walk) {
  const float bounds[4] = {g.minX, g.maxY - PATH_FLOOD_CELL * float(g.rows),
                           g.minX + PATH_FLOOD_CELL * float(g.columns), g.maxY};
  GridWalkInit(walk, bounds, g.columns, g.rows);
}

void MarkWalls(PathFloodGrid* g, uint32_t edgeCount, const Vec2* points) {
  GridWalk walk;
  InitWalk(*g, &walk);
  for (uint32_t i = 0; i + 1 < edgeCount; i += 2) {
    if (!GridWalkStart(&walk, points[i], points[i + 1])) continue;
    do {
      MarkCell(g, int32_t(walk.column), int32_t(walk.row));
    } while (GridWalkStep(&walk));
  }
}

// The seed's cell, clamped into the grid, and the half it lies in.
void PathFloodCellOf(const PathFloodGrid& g, float x, float y, uint32_t* column, uint32_t* row, uint32_t* half) {
  // Rows run down from maxY, hence the reversed difference for y.
  const double fx = (double(x) - g.minX) / PATH_FLOOD_CELL, fy = (double(g.maxY) - y) / PATH_FLOOD_CELL;
  // Written so that a point that is not a number lands in the corner cell too.
  const double cx = fx > 0 ? std::min(fx, double(g.columns) - 1e-6) : 0.0;
  // The small margin keeps the truncated index inside the grid: with 10 rows, fy = 12 becomes
  // 9.999999 and row 9. The fractions then pick the half: 0.7 and 0.6 add up to more than 1,
  // giving half 1, while a point on the diagonal gets half 0.
  const double cy = fy > 0 ? std::min(fy, double(g.rows) - 1e-6) : 0.0;
  *column = uint32_t(cx);
  *row = uint32_t(cy);
  *half = (cx - *column) + (cy - *row) > 1.0 ? 1 : 0;
}

// FloodFrom and CollectEdges reach for neighbours without a bounds check and rely on this blocked
// ring to stay inside the array. It must come after all calls of MarkCell, which can overwrite the
// class of a border cell. The near and forced flags survive.
void BlockBorder(PathFloodGrid* g) {
  auto block = [g](uint32_t c, uint32_t r) {
    for (uint32_t half = 0; half < 2; ++half) {
      PathFloodTriangle& t = g->At(c, r, half);
      t.slope = kFloodPi / 2;
      t.flags = (t.flags & ~PATH_FLOOD_CLASS) | PATH_FLOOD_BLOCKED;
    }
  };
  for (uint32_t c = 0; c < g->columns; ++c) {
    block(c, 0);
    block(c, g->rows - 1);
  }
  for (uint32_t r = 0; r < g->rows; ++r) {
    block(0, r);
    block(g->columns - 1, r);
  }
}

bool Enterable(const PathFloodLimits& limits, const PathFloodTriangle& from, const PathFloodTriangle& to) {
  const uint32_t cls = to.flags & PATH_FLOOD_CLASS;
  if (cls == PATH_FLOOD_BLOCKED || (to.flags & PATH_FLOOD_REACHED)) return false;
  // A steep triangle is entered only from one of similar slope, so the answer depends on the side
  // it is approached from. A refused triangle is left unmarked and can still be entered from
  // another neighbour.
  return cls != PATH_FLOOD_STEEP || std::fabs(from.slope - to.slope) < limits.step;
}

// Marks what the start reaches. A triangle is marked when queued: the set
// reached is the same as when marking on taking, and each is queued once.
void FloodFrom(PathFloodFlood* f, uint32_t start, FloodQueue* queue) {
  PathFloodTriangle* t = f->grid.triangles.data();
  if (t[start].flags & PATH_FLOOD_REACHED) return;
  // Index distance between triangles that share a horizontal edge: half 1 of a cell and half 0 of
  // the cell below. With 10 columns it is 19: half 1 of column 3, row 2 is 47, and 47 + 19 = 66 is
  // half 0 of column 3, row 3. The neighbours i - 1 and i + 1 are the cell's other half and the
  // facing half of the cell beside it.
  const int64_t across = int64_t(f->grid.columns) * 2 - 1;
  t[start].flags |= PATH_FLOOD_REACHED;
  queue->Push(start);
  while (!queue->Empty()) {
    const uint32_t i = queue->Pop();
    const uint32_t n[3] = {i - 1, i + 1, uint32_t((i & 1) ? int64_t(i) + across : int64_t(i) - across)};
    for (uint32_t j : n) {
      if (Enterable(f->limits, t[i], t[j])) {
        t[j].flags |= PATH_FLOOD_REACHED;
        queue->Push(j);
      }
    }
  }
}

// Vertices number one more than cells along a row, hence columns + 1. The factor 8 leaves room for
// the kind: with 10 columns, vertex (3, 2) and kind 5 give (2 * 11 + 3) * 8 + 5 = 205.
uint64_t EdgeKey(const PathFloodGrid& g, int32_t c, int32_t r, uint32_t kind) {
  return (uint64_t(uint32_t(r)) * (g.columns + 1) + uint32_t(c)) * 8 + kind;
}

// The boundary edges of the reached triangles, in grid order.
void CollectEdges(const PathFloodGrid& g, std::vector<IPath::TraceEdge>* edges) {
  const PathFloodTriangle* t = g.triangles.data();
  const int64_t across = int64_t(g.columns) * 2 - 1;
  for (uint32_t r = 1; r + 1 < g.rows; ++r) {
    for (uint32_t c = 1; c + 1 < g.columns; ++c) {
      const uint32_t i = (r * g.columns + c) * 2;
      const int32_t C = int32_t(c), R = int32_t(r);
      // Each edge is directed so that the reached triangle lies on its right, which the turn order
      // in TraceLoops and the side test in ChordAcceptable depend on. A side between two reached
      // triangles gives no edge.
      if (t[i].flags & PATH_FLOOD_REACHED) {
        if (!(t[i - across].flags & PATH_FLOOD_REACHED)) edges->push_back({C, R, C + 1, R, 0, i});
        if (!(t[i - 1].flags & PATH_FLOOD_REACHED)) edges->push_back({C, R + 1, C, R, 2, i});
        if (!(t[i + 1].flags & PATH_FLOOD_REACHED)) edges->push_back({C + 1, R, C, R + 1, 5, i});
      }
      const uint32_t k = i + 1;
      if (t[k].flags & PATH_FLOOD_REACHED) {
        if (!(t[k + across].flags & PATH_FLOOD_REACHED)) edges->push_back({C + 1, R + 1, C, R + 1, 1, k});
        if (!(t[k + 1].flags & PATH_FLOOD_REACHED)) edges->push_back({C + 1, R, C + 1, R + 1, 3, k});
        if (!(t[k - 1].flags & PATH_FLOOD_REACHED)) edges->push_back({C, R + 1, C + 1, R, 4, k});
      }
    }
  }
}

// Candidate kinds at the end of an edge of `kind`, sharpest right turn
// first; going straight back is no candidate.
struct TurnOrder {
  // Each kind has exactly one opposite among the six, which leaves five candidates. For kind 0 the
  // order is 5, 3, 0, 4, 2, with turns of 3, 2, 0, -1 and -2 eighths.
  uint32_t next[6][5];
  TurnOrder() {
    for (uint32_t k = 0; k < 6; ++k) {
      uint32_t n = 0;
      for (int32_t turn = 3; turn >= -3; --turn) {
        for (uint32_t j = 0; j < 6; ++j) {
          const int32_t d = (kFloodAngle[j] - kFloodAngle[k] + 8) % 8;
          if (d != 4 && (d > 4 ? d - 8 : d) == turn) next[k][n++] = j;
        }
      }
    }
  }
};

// Follows edges from end to start, taking each out of the table, until the loop returns to its
// first edge. Where several edges leave one vertex, the sharpest right turn keeps to the reached
// triangles being followed, so areas that touch only at that vertex are not joined there. On
// failure, loops may already hold finished ones.
bool TraceLoops(const PathFloodGrid& g, std::vector<std::vector<PathOutlinePoint>>* loops) {
  std::vector<IPath::TraceEdge> edges;
  CollectEdges(g, &edges);
  FloodEdgeTable table(edges.size());
  for (uint32_t i = 0; i < edges.size(); ++i) table.Put(EdgeKey(g, edges[i].c0, edges[i].r0, edges[i].kind), i);
  static const TurnOrder order;
  auto point = [&g](const IPath::TraceEdge& e) {
    return PathOutlinePoint{g.minX + PATH_FLOOD_CELL * float(e.c0), g.maxY - PATH_FLOOD_CELL * float(e.r0),
                            g.triangles[e.triangle].flags};
  };
  uint32_t taken = 0;
  for (uint32_t first = 0; first < edges.size(); ++first) {
    // The first edge is looked up but left in the table, because taking it later is how the loop
    // closes. Edges used by earlier loops are skipped.
    if (!table.Has(EdgeKey(g, edges[first].c0, edges[first].r0, edges[first].kind))) continue;
    std::vector<PathOutlinePoint> loop;
    uint32_t at = first;
    for (;;) {
      const IPath::TraceEdge& e = edges[at];
      loop.push_back(point(e));
      uint32_t next = 0;
      bool found = false;
      for (uint32_t kind : order.next[e.kind]) {
        if (table.Take(EdgeKey(g, e.c1, e.r1, kind), &next)) {
          found = true;
          break;
        }
      }
      if (!found) {
        LogMsg(2, "Path flood: no adjacent edge at (%d, %d)", e.c1, e.r1);
        return false;
      }
      ++taken;
      if (next == first) break;
      at = next;
    }
    // The first point is repeated at the end; the simplifying pass and the wall output both expect
    // a closed list.
    loop.push_back(point(edges[first]));
    loops->push_back(std::move(loop));
  }
  if (taken != edges.size()) {
    LogMsg(2, "Path flood: %u boundary edges left over", uint32_t(edges.size() - taken));
    return false;
  }
  return true;
}

double PathFloodCross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Either half is enough to refuse, as MarkCell forces both halves of a cell.
bool CrossesForced(const PathFloodGrid& g, const PathOutlinePoint& a, const PathOutlinePoint& b) {
  GridWalk walk;
  InitWalk(g, &walk);
  if (!GridWalkStart(&walk, Vec2{a.x, a.y}, Vec2{b.x, b.y})) return false;
  do {
    const PathFloodTriangle* t = &g.triangles[(size_t(walk.row) * g.columns + walk.column) * 2];
    if ((t[0].flags | t[1].flags) & PATH_FLOOD_FORCED) return true;
  } while (GridWalkStep(&walk));
  return false;
}

// Decides whether the straight line from q to s may replace the vertices between them. A null grid
// leaves out the test against forced cells.
bool ChordAcceptable(const PathFloodGrid* g, const std::vector<PathOutlinePoint>& p, size_t q, size_t s) {
  const double qx = p[q].x, qy = p[q].y;
  const double dx = double(p[s].x) - qx, dy = double(p[s].y) - qy;
  const double lengthSq = dx * dx + dy * dy;
  if (lengthSq == 0) return false;  // back at the same vertex: no chord
  double sum = 0;
  bool near = false;
  for (size_t j = q + 1; j < s; ++j) {
    const double px = double(p[j].x) - qx, py = double(p[j].y) - qy;
    // Reached ground lies to the right of the outline, so a skipped vertex right of the chord
    // means the chord would take in ground beyond the outline. With the vertices on its left or on
    // it, the chord can only trim reached ground.
    if (PathFloodCross(dx, dy, px, py) < 0) return false;
    // Clamping measures to the segment, not to the endless line, so an outline that runs past
    // either end is charged for the overshoot.
    const double t = std::clamp((px * dx + py * dy) / lengthSq, 0.0, 1.0);
    const double ex = px - t * dx, ey = py - t * dy;
    const double distSq = ex * ex + ey * ey;
    if (distSq > kFloodChordMaxSq) return false;
    sum += std::sqrt(distSq);
    if (sum > kFloodChordSum) return false;
    near |= (p[j].flags & PATH_FLOOD_NEAR) != 0;
  }
  // The grid walk is the costly part, so it is made only when a skipped vertex is flagged near a
  // forced cell.
  return !(near && g && CrossesForced(*g, p[q], p[s]));
}

// Adds a point, but lets it replace the last one when the last three lie on one line: (0, 0), (96,
// 0), (192, 0) keeps just the two ends.
void Keep(std::vector<PathOutlinePoint>* kept, const PathOutlinePoint& p) {
  const size_t n = kept->size();
  if (n >= 2) {
    const PathOutlinePoint& a = (*kept)[n - 2];
    const PathOutlinePoint& b = (*kept)[n - 1];
    if (PathFloodCross(double(b.x) - a.x, double(b.y) - a.y, double(p.x) - a.x, double(p.y) - a.y) == 0) {
      kept->back() = p;
      // Doubling back onto the point before: the two merge.
      if (p.x == a.x && p.y == a.y) kept->pop_back();
      return;
    }
  }
  kept->push_back(p);
}

// Blunts sharp corners by moving the vertex along its longer side to the foot of the perpendicular
// from the end of the shorter. The first and last points stay put, so the loop remains closed.
// Changes are made in place, so a moved vertex is the previous point for the next corner.
void Smooth(std::vector<PathOutlinePoint>* kept) {
  std::vector<PathOutlinePoint>& k = *kept;
  for (size_t i = 1; i + 1 < k.size(); ++i) {
    const PathOutlinePoint& next = i + 2 == k.size() ? k[0] : k[i + 1];
    const double ax = double(k[i - 1].x) - k[i].x, ay = double(k[i - 1].y) - k[i].y;
    const double bx = double(next.x) - k[i].x, by = double(next.y) - k[i].y;
    const double dot = ax * bx + ay * by;
    const double aa = ax * ax + ay * ay, bb = bx * bx + by * by;
    if (!(dot > 0) || aa == 0 || bb == 0) continue;
    const double cosSq = dot * dot / (aa * bb);
    const bool shortSide = std::min(aa, bb) <= kFloodShortSide * kFloodShortSide;
    // The squared cosine passes below 30 degrees, or up to 45 when a side is short. With the
    // vertex at (0, 0), the previous point at (192, 0) and the next at (96, 96), it is 0.5 and the
    // short side about 135.8, so the vertex moves to (96, 0).
    if (!(cosSq > 0.75 || (cosSq > 0.49999997 && shortSide))) continue;
    double x = k[i].x, y = k[i].y;
    if (bb < aa) {
      x += ax * dot / aa;
      y += ay * dot / aa;
    } else {
      x += bx * dot / bb;
      y += by * dot / bb;
    }
    k[i].x = float(std::round(x));
    k[i].y = float(std::round(y));
  }
}
}  // namespace

// PathFloodPrepare and PathFloodFill each ask for the limits, so both need the same format
// version; otherwise the classes and the step test would follow different rules.
PathFloodLimits PathFloodLimitsFor(uint32_t formatVersion) {
  if (formatVersion < 2) return {30 * kFloodDeg, 35 * kFloodDeg, 15 * kFloodDeg};
  return {40 * kFloodDeg, 45 * kFloodDeg, 10 * kFloodDeg};
}

void PathFloodSimplify(const PathFloodGrid* grid, std::vector<PathOutlinePoint>* loop) {
  const std::vector<PathOutlinePoint>& p = *loop;
  if (p.size() <= 2) {
    loop->clear();
    return;
  }
  std::vector<PathOutlinePoint> kept{p[0]};
  // From each kept vertex the farthest acceptable chord wins. A refused end does not stop the
  // search, since a later one may pass again, and a success resets the failure count. Starting
  // best at q + 1 guarantees progress when no chord passes.
  for (size_t q = 0; q + 1 < p.size();) {
    size_t best = q + 1;
    uint32_t failures = 0;
    for (size_t s = q + 2; s < p.size(); ++s) {
      if (ChordAcceptable(grid, p, q, s)) {
        best = s;
        failures = 0;
      } else if (++failures == kFloodChordFailures) {
        break;
      }
    }
    Keep(&kept, p[best]);
    q = best;
  }
  Smooth(&kept);
  // Smoothing and rounding can put neighbours on the same spot, which would give walls of no
  // length.
  std::vector<PathOutlinePoint> merged;
  for (const PathOutlinePoint& k : kept) {
    if (merged.empty() || merged.back().x != k.x || merged.back().y != k.y) merged.push_back(k);
  }
  // A closed triangle takes four points, the first one repeated; anything less encloses no ground
  // and is dropped.
  if (merged.size() < 4) merged.clear();
  loop->swap(merged);
}

void PathFloodPrepare(uint32_t formatVersion, uint32_t width, uint32_t height, const float* heights, Vec2 corner,
                      bool flatBelowZero, uint32_t seedCount, const PathSeedPoint* seeds, uint32_t edgeCount,
                      const Vec2* edgePoints, PathFloodGrid* grid) {
  PathFloodFlood f;
  f.limits = PathFloodLimitsFor(formatVersion);
  PathFloodGrid& g = f.grid;
  g.columns = width + 2;
  g.rows = height + 2;
  // Moving the origin out by one cell makes the terrain's corner fall on column 1, row 1, matching
  // the offset in ComputeSlopes.
  g.minX = corner.x - PATH_FLOOD_CELL;
  g.maxY = corner.y + PATH_FLOOD_CELL;
  g.triangles.assign(size_t(g.columns) * g.rows * 2, PathFloodTriangle{0, 0});
  ComputeSlopes(&f, width, height, heights, flatBelowZero);
  MarkWalls(&g, edgeCount & ~1u, edgePoints);
  // Seed cells are forced like wall cells, so a seed's own slope class does not keep the flood
  // from starting there.
  for (uint32_t i = 0; i < seedCount; ++i) {
    uint32_t c, r, half;
    PathFloodCellOf(g, seeds[i].x, seeds[i].y, &c, &r, &half);
    MarkCell(&g, int32_t(c), int32_t(r));
  }
  BlockBorder(&g);
  *grid = std::move(g);
}

void PathFloodFill(uint32_t formatVersion, PathFloodGrid* grid, uint32_t seedCount, const PathSeedPoint* seeds) {
  PathFloodFlood f;
  f.limits = PathFloodLimitsFor(formatVersion);
  f.grid = std::move(*grid);
  PathFloodGrid& g = f.grid;
  FloodQueue queue;
  for (uint32_t i = 0; i < seedCount; ++i) {
    uint32_t c, r, half;
    PathFloodCellOf(g, seeds[i].x, seeds[i].y, &c, &r, &half);
    const uint32_t index = (r * g.columns + c) * 2 + half;
    // FloodFrom does not check the class of its start, so a seed clamped into the blocked border
    // has to be turned away here.
    if ((g.triangles[index].flags & PATH_FLOOD_CLASS) != PATH_FLOOD_BLOCKED) FloodFrom(&f, index, &queue);
  }
  *grid = std::move(g);
}

bool PathFloodGround(uint32_t formatVersion, uint32_t width, uint32_t height, const float* heights, Vec2 corner,
                     bool flatBelowZero, uint32_t seedCount, const PathSeedPoint* seeds, uint32_t edgeCount,
                     const Vec2* edgePoints, Array<PathBuildSegment>* out) {
  // Both failure returns come before anything is added to out.
  if (edgeCount & 1) {
    LogMsg(2, "Path flood: %u wall edge points do not pair up", edgeCount);
    return false;
  }
  PathFloodGrid g;
  PathFloodPrepare(formatVersion, width, height, heights, corner, flatBelowZero, seedCount, seeds, edgeCount,
                   edgePoints, &g);
  PathFloodFill(formatVersion, &g, seedCount, seeds);
  std::vector<std::vector<PathOutlinePoint>> loops;
  if (!TraceLoops(g, &loops)) return false;

  const uint32_t first = out->Count();
  for (std::vector<PathOutlinePoint>& loop : loops) {
    PathFloodSimplify(&g, &loop);
    for (size_t i = 0; i + 1 < loop.size(); ++i) {
      out->Add(PathBuildSegmentOf(loop[i].x, loop[i].y, loop[i + 1].x, loop[i + 1].y));
    }
  }
  // Swapping with an empty vector releases the triangles' memory, which clear() would keep
  // allocated.
  std::vector<PathFloodTriangle>().swap(g.triangles);

  // Spread the walls so that the builder's insertion order does not follow the outline.
  RandomPm rng;
  // The fixed seed gives the same wall order on every run.
  RandomPmSeed(&rng, 0);
  // Taken after the last Add, because growth may move the array. Starting at first leaves walls
  // that were already in out in their places.
  PathBuildSegment* s = out->Data() + first;
  for (uint32_t i = out->Count() - first; i-- > 1;) std::swap(s[i], s[RandomPmUint(&rng) % (i + 1)]);
  return true;
}

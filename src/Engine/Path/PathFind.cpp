// The route search: A* over the trapezoids of the path planes, each step
// entering the next trapezoid at a portal point on the shared edge (or side,
// across a link), then a funnel pass over the same chain of trapezoids that
// keeps only the corners and the points where the route changes plane. All
// scratch lives in the set and is left empty after every search.
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Map/MapApi.h"

#include <bit>
#include <cmath>
#include <limits>

using IPath::PathNode;

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The target's share in a portal point that cannot follow the straight line.
constexpr float kTargetWeight = 0.100000024f;
constexpr uint32_t kPullBound = 3000;
uint32_t gPullBound = kPullBound;

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
inline float FastSqrt(float v) {
  MathFastSqrt(&v);
  return v;
}
inline float FastRecip(float v) {
  MathFastRecip(&v);
  return v;
}
inline float Dist(float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  return FastSqrt(dx * dx + dy * dy);
}

bool HasHigh(const PathTrapezoid* c, const PathTrapezoid* n) { return c->high[0] == n || c->high[1] == n; }
bool HasLow(const PathTrapezoid* c, const PathTrapezoid* n) { return c->low[0] == n || c->low[1] == n; }

// The link of a side, and its twin when the search may cross it.
const PathLink* OpenTwin(const PathMapSet* set, int32_t plane, uint16_t index) {
  if (index == PATH_NO_LINK || plane < 0 || uint32_t(plane) >= set->data->planes.Count()) return nullptr;
  const PathPlane& p = set->data->planes[uint32_t(plane)];
  if (index >= p.linkCount) return nullptr;
  const PathLink& link = p.links[index];
  if (link.flags & PATH_LINK_CLOSED) return nullptr;
  if (link.otherPlane >= set->planeStates.Count() || PathMapIsBlocked(set, link.otherPlane)) return nullptr;
  return link.twin;
}
bool InList(const PathLink* link, const PathTrapezoid* t) {
  for (uint32_t i = 0; link && i < link->count; ++i)
    if (link->first[i] == t) return true;
  return false;
}

// The stretch two trapezoids share across a side: `left` when it is c's
// left side that meets n.
void SharedSide(const PathTrapezoid* c, const PathTrapezoid* n, bool left, Vec2* upper, Vec2* lower) {
  if (c->highY >= n->highY) *upper = {left ? n->highRightX : n->highLeftX, n->highY};
  else *upper = {left ? c->highLeftX : c->highRightX, c->highY};
  if (c->lowY > n->lowY) *lower = {left ? c->lowLeftX : c->lowRightX, c->lowY};
  else *lower = {left ? n->lowRightX : n->lowLeftX, n->lowY};
}

// ---- The search ---------------------------------------------------------------------------

struct Search {
  PathMapSet* set;
  PathPosition target;  // moved onto the map when it lay near it
  float limit;
};

float PortalPoint(const PathPosition& p, const PathPosition& g, float lo, float hi, float y) {
  if (g.y != p.y) {
    const float t = (y - p.y) * FastRecip(g.y - p.y);
    if (t >= 0) return Clamp(p.x + t * (g.x - p.x), lo, hi);
  }
  return 0.9f * Clamp(p.x, lo, hi) + kTargetWeight * Clamp(g.x, lo, hi);
}

Vec2 SidePortalPoint(const Vec2& upper, const Vec2& lower, const PathPosition& p, const PathPosition& g) {
  const Vec2 v = Vec2Diff(lower, upper);
  const float lenSq = Vec2LengthSq(v);
  if (lenSq == 0) return upper;
  float r, s;
  if (Line2Intersect(Vec2{p.x, p.y}, Vec2{g.x - p.x, g.y - p.y}, upper, v, &r, &s) && s >= 0)
    return Vec2Sum(upper, Vec2Scaled(v, s < 1 ? s : 1));
  const float inv = FastRecip(lenSq);
  const float a = Clamp(Vec2Dot(Vec2{p.x - upper.x, p.y - upper.y}, v) * inv, 0, 1);
  const float b = Clamp(Vec2Dot(Vec2{g.x - upper.x, g.y - upper.y}, v) * inv, 0, 1);
  return Vec2Sum(upper, Vec2Scaled(v, 0.9f * a + kTargetWeight * b));
}

void Open(PathMapSet* set, PathTrapezoid* c, PathNode* parent, const PathPosition& entry, float cost, float estimate) {
  PathNode*& slot = set->nodeTable[c->id];
  PathNode* node = slot;
  if (node) {
    if (node->key > -estimate) return;
    if (set->open.Contains(node)) set->open.Remove(node);
  } else {
    node = set->nodePool.New();
    slot = node;
    set->liveNodes.Add(node);
  }
  node->closed = 0;
  node->cost = cost;
  node->key = -estimate;
  node->parent = parent;
  node->entry = entry;
  set->open.Add(node);
}

void Consider(Search* s, PathNode* from, const PathPosition& entry, PathTrapezoid* c) {
  const float g = from->cost + Dist(from->entry.x, from->entry.y, entry.x, entry.y);
  if (g >= s->limit) return;
  const PathPosition& t = s->target;
  const float lx = Clamp(t.x, c->lowLeftX, c->lowRightX), hx = Clamp(t.x, c->highLeftX, c->highRightX);
  const float dl = (lx - t.x) * (lx - t.x) + (c->lowY - t.y) * (c->lowY - t.y);
  const float dh = (hx - t.x) * (hx - t.x) + (c->highY - t.y) * (c->highY - t.y);
  float h = FastSqrt(dl < dh ? dl : dh);
  if (c->lowY <= t.y && t.y <= c->highY) h -= 0.01f;
  Open(s->set, c, from, entry, g, g + h);
}

bool Closed(const PathMapSet* set, const PathTrapezoid* t) {
  const PathNode* n = set->nodeTable[t->id];
  return n && n->closed;
}

void ExpandEdge(Search* s, PathNode* node, PathTrapezoid* n, bool high) {
  if (!n || Closed(s->set, n)) return;
  const PathTrapezoid* c = node->entry.trapezoid;
  float lo, hi, y;
  if (high) {
    lo = std::fmax(c->highLeftX, n->lowLeftX);
    hi = std::fmin(c->highRightX, n->lowRightX);
    y = n->lowY;
  } else {
    lo = std::fmax(c->lowLeftX, n->highLeftX);
    hi = std::fmin(c->lowRightX, n->highRightX);
    y = n->highY;
  }
  PathPosition entry;
  entry.x = PortalPoint(node->entry, s->target, lo, hi, y);
  entry.y = y;
  entry.plane = node->entry.plane;
  entry.trapezoid = n;
  Consider(s, node, entry, n);
}

void ExpandSide(Search* s, PathNode* node, bool left) {
  const PathTrapezoid* c = node->entry.trapezoid;
  const PathLink* twin = OpenTwin(s->set, node->entry.plane, left ? c->leftLink : c->rightLink);
  if (!twin) return;
  for (uint32_t i = 0; i < twin->count; ++i) {
    PathTrapezoid* n = twin->first[i];
    if (Closed(s->set, n)) continue;
    Vec2 upper, lower;
    SharedSide(c, n, left, &upper, &lower);
    if (upper.y < lower.y) continue;
    const Vec2 q = SidePortalPoint(upper, lower, node->entry, s->target);
    PathPosition entry;
    entry.x = q.x;
    entry.y = q.y;
    entry.plane = twin->ownPlane;
    entry.trapezoid = n;
    Consider(s, node, entry, n);
  }
}

void CleanUp(PathMapSet* set) {
  set->open.Clear();
  for (PathNode* node : set->liveNodes) {
    set->nodeTable[node->entry.trapezoid->id] = nullptr;
    set->nodePool.Delete(node);
  }
  set->liveNodes.SetCount(0);
}

// Turns the parent chain ending at `last` into a chain toward it; the start.
PathNode* Reverse(PathNode* last) {
  PathNode* next = nullptr;
  for (PathNode* n = last; n;) {
    PathNode* parent = n->parent;
    n->parent = next;
    next = n;
    n = parent;
  }
  return next;
}

// ---- Pulling taut ---------------------------------------------------------------------------

struct Record {
  float x, y;
  int32_t plane;
  PathTrapezoid* trapezoid;
  uint32_t crossings;
};

struct Puller {
  PathMapSet* set;
  Record left, right;
  Vec2 leftDir{0, 0}, rightDir{0, 0};
  Record apex;
  int32_t plane;
  float lastX = kInfinity, lastY = 0;
  int32_t lastPlane = -1;
  PathPosition* begin;
  PathPosition* cursor;
  PathPosition* end;

  void Put(float x, float y, int32_t p, PathTrapezoid* t) {
    if (x == lastX && y == lastY && p == lastPlane) return;
    lastX = x;
    lastY = y;
    lastPlane = p;
    PathPosition w;
    w.x = x;
    w.y = y;
    w.plane = p;
    w.trapezoid = t;
    if (cursor > begin && cursor[-1].x == x && cursor[-1].y == y) cursor[-1] = w;
    else if (cursor < end) *cursor++ = w;
  }

  // The segment from the apex to z: the plane changes on the way, then z.
  void Emit(const Record& z) {
    const Vec2 a{apex.x, apex.y}, d{z.x - apex.x, z.y - apex.y};
    for (const PathCrossing& c : set->crossings) {
      float x = c.x, y = c.y;
      if (c.dx != 0 || c.dy != 0) {
        float s = 0, u = 0;
        if (Line2Intersect(a, d, Vec2{c.x, c.y}, Vec2{c.dx, c.dy}, &s, &u) && u >= -0.01f) {
          if (u > 1.01f) {
            x = c.x + c.dx;
            y = c.y + c.dy;
          } else {
            x = c.x + u * c.dx;
            y = c.y + u * c.dy;
          }
        }
      }
      Put(x, y, c.plane, c.trapezoid);
    }
    Put(z.x, z.y, z.plane, z.trapezoid);
    set->crossings.SetCount(0);
  }

  void Corner(const Record& corner) {
    set->crossings.SetCount(corner.crossings < set->crossings.Count() ? corner.crossings : set->crossings.Count());
    Emit(corner);
    apex = corner;
    plane = corner.plane;
    leftDir = rightDir = Vec2{0, 0};
  }

  PathNode* NodeOf(const Record& r) const { return set->nodeTable[r.trapezoid->id]; }
};

bool Same(const Record& a, const Record& b) { return a.x == b.x && a.y == b.y; }

bool Flat(const PathTrapezoid* t) { return t->highY == t->lowY; }

// The portal from c into its edge neighbour n, the traveller's left first;
// false when n shares no edge with c.
bool EdgePortal(const PathTrapezoid* c, const PathTrapezoid* n, Vec2* a, Vec2* b) {
  if (HasHigh(c, n)) {
    *a = {std::fmax(c->highLeftX, n->lowLeftX), c->highY};
    *b = {std::fmin(c->highRightX, n->lowRightX), c->highY};
  } else if (HasLow(c, n)) {
    *a = {std::fmin(c->lowRightX, n->highRightX), c->lowY};
    *b = {std::fmax(c->lowLeftX, n->highLeftX), c->lowY};
  } else {
    return false;
  }
  return true;
}

// Wall ends on one line leave a run of flat trapezoids there, about one for
// each end, and a route across the line passes through the whole run. When
// the run is entered from one side and left to the other, with the apex off
// the line on the entry side, a straight leg crosses every portal of the run
// at one point of the line, so one funnel step through the stretch all
// portals share stands for the run. Gives the node of the trapezoid beyond
// the run and that portal (a, b, updated), or null to walk portal by portal
// (a run that turns back, meets a side link, ends at the goal, or whose
// portals share no stretch).
PathNode* AcrossFlatRun(const PathTrapezoid* c, PathNode* next, const PathNode* last, float apexY, Vec2* a,
                        Vec2* b) {
  const PathTrapezoid* n = next->entry.trapezoid;
  const float y = a->y;
  const bool up = y == c->highY;
  if (Flat(c) || !Flat(n) || n->highY != y || (up ? !(apexY < y) : !(apexY > y))) return nullptr;
  float lo = std::fmin(a->x, b->x), hi = std::fmax(a->x, b->x);
  PathNode* m = next;
  while (Flat(m->entry.trapezoid)) {
    if (m == last || !m->parent) return nullptr;
    Vec2 p, q;
    if (!EdgePortal(m->entry.trapezoid, m->parent->entry.trapezoid, &p, &q)) return nullptr;
    lo = std::fmax(lo, std::fmin(p.x, q.x));
    hi = std::fmin(hi, std::fmax(p.x, q.x));
    m = m->parent;
  }
  const PathTrapezoid* e = m->entry.trapezoid;
  if ((up ? e->lowY : e->highY) != y || !(lo <= hi)) return nullptr;
  *a = {up ? lo : hi, y};
  *b = {up ? hi : lo, y};
  return m;
}

void LogBound(const PathPosition& start, const PathPosition& target) {
  PathLog(u"PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", MapGetCurrentId(), std::bit_cast<uint32_t>(start.x),
          std::bit_cast<uint32_t>(start.y), start.plane, std::bit_cast<uint32_t>(target.x),
          std::bit_cast<uint32_t>(target.y), target.plane);
}

// Pulls the chain from `first` (the start's node) to `last` taut toward `goal`.
void Pull(PathMapSet* set, PathNode* first, PathNode* last, const PathPosition& start, const PathPosition& goal,
          PathPosition* points, uint32_t capacity, uint32_t* count) {
  Puller f;
  f.set = set;
  f.apex = {start.x, start.y, start.plane, first->entry.trapezoid, 0};
  f.left = f.right = f.apex;
  f.plane = start.plane;
  f.begin = f.cursor = points;
  f.end = points + capacity;
  set->crossings.SetCount(0);
  const Record g{goal.x, goal.y, goal.plane, goal.trapezoid, 0};
  PathNode* node = first;
  for (uint32_t i = 0;; ++i) {
    if (i >= gPullBound) {
      LogBound(start, goal);
      break;
    }
    if (node && node->parent && node != last) {
      PathTrapezoid* c = node->entry.trapezoid;
      PathNode* next = node->parent;
      PathTrapezoid* n = next->entry.trapezoid;
      Vec2 a, b;
      if (EdgePortal(c, n, &a, &b)) {
        if (PathNode* beyond = AcrossFlatRun(c, next, last, f.apex.y, &a, &b)) {
          next = beyond;
          n = beyond->entry.trapezoid;
        }
      } else {
        const PathLink* rightTwin = OpenTwin(set, f.plane, c->rightLink);
        const PathLink* leftTwin = OpenTwin(set, f.plane, c->leftLink);
        const bool right = InList(rightTwin, n);
        if (!right && !InList(leftTwin, n)) {
          PathLog(u"Next pathing trapezoid not found");
          break;
        }
        const PathLink* twin = right ? rightTwin : leftTwin;
        Vec2 upper, lower;
        SharedSide(c, n, !right, &upper, &lower);
        f.plane = twin->ownPlane;
        set->crossings.Add({upper.x, upper.y, lower.x - upper.x, lower.y - upper.y, f.plane, n});
        a = right ? upper : lower;
        b = right ? lower : upper;
      }
      // The funnel step: narrow each side, or turn at a corner once they cross.
      const uint32_t crossings = set->crossings.Count();
      Vec2 l{a.x - f.apex.x, a.y - f.apex.y}, r{b.x - f.apex.x, b.y - f.apex.y};
      Record lc{a.x, a.y, f.plane, n, crossings}, rc{b.x, b.y, f.plane, n, crossings};
      if (!(PathCross(l, f.leftDir) >= 0)) {
        l = f.leftDir;
        lc = f.left;
      }
      if (PathCross(r, f.rightDir) > 0) {
        r = f.rightDir;
        rc = f.right;
      }
      const bool opened = f.leftDir.x != 0 || f.leftDir.y != 0;
      if (opened && PathCross(l, r) > 0) {
        if (Same(lc, f.left)) {
          f.right = f.left;
          f.Corner(f.left);
          node = f.NodeOf(f.apex);
        } else if (Same(rc, f.right)) {
          f.left = f.right;
          f.Corner(f.right);
          node = f.NodeOf(f.apex);
        } else {
          const float dl = (lc.x - f.apex.x) * (lc.x - f.apex.x) + (lc.y - f.apex.y) * (lc.y - f.apex.y);
          const float dr = (rc.x - f.apex.x) * (rc.x - f.apex.x) + (rc.y - f.apex.y) * (rc.y - f.apex.y);
          f.Corner(dr <= dl ? f.right : f.left);
        }
        continue;
      }
      f.left = lc;
      f.right = rc;
      f.leftDir = l;
      f.rightDir = r;
      node = next;
      continue;
    }
    // The final step toward the goal.
    const Vec2 v{g.x - f.apex.x, g.y - f.apex.y};
    const float onLeft = PathCross(v, f.leftDir);
    if (onLeft >= 0 && !(PathCross(v, f.rightDir) > 0)) {
      f.Emit(g);
      break;
    }
    if (onLeft < 0) f.right = f.left;
    else f.left = f.right;
    f.Corner(f.left);
    node = f.NodeOf(f.apex);
  }
  set->crossings.SetCount(0);
  *count = uint32_t(f.cursor - f.begin);
}

// No route: the straight walk toward the target as given (not moved onto
// the map), as long as the limit, stopping at the first wall.
void StraightWalk(PathMapSet* set, const PathPosition& start, const PathPosition& target, float limit,
                  uint32_t capacity, uint32_t* count, PathPosition* points) {
  *count = 0;
  const Vec2 d = Vec2NormalizeFast(Vec2{target.x - start.x, target.y - start.y});
  if (d.x == 0 && d.y == 0) return;
  if (!PathFindRoute(set, start, d.x, d.y, limit, true, capacity, count, points)) *count = 0;
}

}  // namespace

float PathCross(const Vec2& a, const Vec2& b) {
  if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0)) return 0;
  const float r = a.x * b.y - a.y * b.x;
  if (-0.01f < r && r < 0.01f) return 0;
  if (-1 < r && r < 1) {
    const float n = Vec2Cross(Vec2Normalize(a), Vec2Normalize(b));
    if (-0.01f < n && n < 0.01f) return 0;
  }
  return r;
}

void PathFindSetPullBoundForTest(uint32_t bound) { gPullBound = bound ? bound : kPullBound; }

void PathFindRouteLimited(PathMapSet* set, const PathPosition& start, const PathPosition& target, float limit,
                          uint32_t capacity, uint32_t* count, PathPosition* points) {
  EDASSERTMSG(capacity != 0 && count && points, "PathFind");
  *count = 0;
  PathTrapezoid* first = FindBufferTrapezoid(set, start);
  if (!first) return;
  Search s{set, PathPosition{}, limit};
  PathTrapezoid* goal = PathLocate(set, target, &s.target);
  if (goal == first) {
    points[0] = s.target;
    *count = 1;
    return;
  }
  PathPosition entry = start;
  entry.trapezoid = first;
  Open(set, first, nullptr, entry, 0, 0);
  float best = kInfinity;
  PathTrapezoid* nearest = nullptr;
  int32_t nearestPlane = 0;
  while (set->open.Count()) {
    PathNode* node = set->open.RemoveTop();
    node->closed = 1;
    PathTrapezoid* c = node->entry.trapezoid;
    if (c == goal) {
      Pull(set, Reverse(node), node, start, s.target, points, capacity, count);
      CleanUp(set);
      return;
    }
    const float d = PathTrapezoidDistSq(s.target.x, s.target.y, c);
    if (d < best) {
      best = d;
      nearest = c;
      nearestPlane = node->entry.plane;
    }
    ExpandEdge(&s, node, c->high[0], true);
    ExpandEdge(&s, node, c->high[1], true);
    ExpandEdge(&s, node, c->low[0], false);
    ExpandEdge(&s, node, c->low[1], false);
    ExpandSide(&s, node, true);
    ExpandSide(&s, node, false);
  }
  if (nearest && PathTrapezoidContains(s.target.x, s.target.y, nearest)) {
    PathNode* last = set->nodeTable[nearest->id];
    PathPosition there = s.target;
    there.plane = nearestPlane;
    there.trapezoid = nearest;
    Pull(set, Reverse(last), last, start, there, points, capacity, count);
  } else {
    StraightWalk(set, start, target, limit, capacity, count, points);
  }
  CleanUp(set);
}

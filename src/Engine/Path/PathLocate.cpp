// Point location on the path planes: the exact walk down a plane's tree, the
// buffered walk that also finds the nearest trapezoid within 50 units, and
// the geometry they use. Both walks keep their stack in the set and allocate
// nothing once it has grown.
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/AssertApi.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kPathLocateInfinity = std::numeric_limits<float>::infinity();
constexpr float kBufferSq = PATH_BUFFER_DISTANCE * PATH_BUFFER_DISTANCE;

// The sign tells which side of direction a the vector b lies on: positive is counter-clockwise
// with y up, zero is parallel.
inline float PathLocateCross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Gives the signed distance from the line times the length of (dx, dy), so the sign alone picks a
// side. For a line through (0, 0) with direction (2, 0), the point (7, 3) gives 3 * 2 - 7 * 0 = 6,
// which is 3 units on the positive side.
inline float LineSide(const PathLineNode* n, float x, float y) { return (y - n->y) * n->dx - (x - n->x) * n->dy; }

// The closest point of the segment (ax, ay)-(bx, by) to p by clamped projection.
PathSeedPoint ClosestOnSegment(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len = dx * dx + dy * dy;
  float t = 0;
  // A segment of zero length keeps t at 0 and yields its first end, which avoids a division by
  // zero.
  if (len > 0) {
    t = ((px - ax) * dx + (py - ay) * dy) / len;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
  }
  return {ax + t * dx, ay + t * dy};
}

inline float DistSq(float px, float py, PathSeedPoint q) {
  const float dx = q.x - px, dy = q.y - py;
  return dx * dx + dy * dy;
}

const PathPlane* PlaneOf(const PathMapSet* set, const PathPosition& p) {
  // The sign is tested before the cast, since a negative plane would turn into a huge unsigned
  // index.
  if (p.plane < 0 || uint32_t(p.plane) >= set->data->planes.Count()) return nullptr;
  return &set->data->planes[uint32_t(p.plane)];
}

inline void PathLocatePush(Array<PathTreeNode*>* stack, PathTreeNode* node) { stack->Add(node); }

}  // namespace

// The slanted sides count as inside, the horizontal edges do not. With corners at 0 and 10 on both
// axes and y = 5, the left test gives 10 * x and the right one 10 * (x - 10), so x = 0 and x = 10
// both pass, while y = 10 fails at once.
bool PathTrapezoidContains(float x, float y, const PathTrapezoid* t) {
  if (!(t->lowY < y && y < t->highY)) return false;
  const float sy = t->lowY - t->highY, py = y - t->highY;
  if (PathLocateCross(t->lowLeftX - t->highLeftX, sy, x - t->highLeftX, py) < 0) return false;
  return PathLocateCross(t->lowRightX - t->highRightX, sy, x - t->highRightX, py) <= 0;
}

// A point on the top or bottom edge fails the containment test but still gets 0 from its edge's
// distance.
float PathTrapezoidDistSq(float x, float y, const PathTrapezoid* t) {
  if (PathTrapezoidContains(x, y, t)) return 0;
  const float d[4] = {
      DistSq(x, y, ClosestOnSegment(x, y, t->highLeftX, t->highY, t->highRightX, t->highY)),
      DistSq(x, y, ClosestOnSegment(x, y, t->highRightX, t->highY, t->lowRightX, t->lowY)),
      DistSq(x, y, ClosestOnSegment(x, y, t->lowRightX, t->lowY, t->lowLeftX, t->lowY)),
      DistSq(x, y, ClosestOnSegment(x, y, t->lowLeftX, t->lowY, t->highLeftX, t->highY)),
  };
  float best = d[0];
  for (float v : d) best = v < best ? v : best;
  return best;
}

PathSeedPoint PathClampToTrapezoid(float x, float y, const PathTrapezoid* t) {
  // The strict comparison against infinity keeps the first of equally near candidates, and leaves
  // the input point in place if no distance compares as smaller.
  float best = kPathLocateInfinity;
  PathSeedPoint out{x, y};
  auto consider = [&](PathSeedPoint q) {
    const float d = DistSq(x, y, q);
    if (d < best) {
      best = d;
      out = q;
    }
  };
  consider(ClosestOnSegment(x, y, t->highLeftX, t->highY, t->highRightX, t->highY));
  consider(ClosestOnSegment(x, y, t->lowLeftX, t->lowY, t->lowRightX, t->lowY));
  // Corners moved 0.01 inward along edges long enough, so that a point put
  // on a side lands inside rather than on a neighbour's corner.
  float hl = t->highLeftX, hr = t->highRightX, ll = t->lowLeftX, lr = t->lowRightX;
  // An edge from 0 to 10 becomes 0.01 to 9.99. Below 0.02 the two moved corners would pass each
  // other, so such an edge stays as it is.
  if (hr - hl >= 0.02f) {
    hl += 0.01f;
    hr -= 0.01f;
  }
  if (lr - ll >= 0.02f) {
    ll += 0.01f;
    lr -= 0.01f;
  }
  auto side = [&](float ax, float bx) {
    PathSeedPoint q = ClosestOnSegment(x, y, ax, t->highY, bx, t->lowY);
    // Rounding in the projection can push y slightly past an end of the side, so it is brought
    // back into the trapezoid's range.
    q.y = q.y > t->highY ? t->highY : q.y < t->lowY ? t->lowY : q.y;
    consider(q);
  };
  side(hr, lr);
  side(hl, ll);
  return out;
}

PathTrapezoid* FindTrapezoid(PathMapSet* set, const PathPosition& position) {
  const PathPlane* plane = PlaneOf(set, position);
  if (!plane) return nullptr;
  const float x = position.x, y = position.y;
  Array<PathTreeNode*>& stack = set->locateStack;
  stack.SetCount(0);
  PathLocatePush(&stack, plane->root);
  uint32_t loops = 0;
  while (stack.Count()) {
    // Counts popped nodes, null ones included, so a damaged or cyclic tree ends in a logged
    // failure rather than an endless loop.
    if (++loops >= PATH_LOCATE_LOOP_LIMIT) {
      PathLog(u"Path: FindTrapezoid loop count exceeded");
      stack.SetCount(0);
      return nullptr;
    }
    PathTreeNode* node = stack.Pop();
    // A missing child is a dead end; the walk goes on with whatever a tie left on the stack.
    if (!node) continue;
    switch (node->kind) {
      case PATH_NODE_LEAF:
        stack.SetCount(0);
        // The first leaf reached is the answer; its trapezoid's bounds are not tested again.
        return static_cast<PathLeafNode*>(node)->trapezoid;
      case PATH_NODE_POINT: {
        const PathPointNode* n = static_cast<PathPointNode*>(node);
        // Points are ordered by y, then by x. For a node at (5, 10), the query (6, 10) goes above
        // and (4, 10) goes below.
        if (y > n->y || (y == n->y && x > n->x)) {
          PathLocatePush(&stack, n->above);
        } else if (y < n->y || x < n->x) {
          PathLocatePush(&stack, n->below);
        } else {
          // Exactly on the point: both sides, the one above first.
          PathLocatePush(&stack, n->below);
          // The stack is last in, first out, so the side pushed last is walked first.
          PathLocatePush(&stack, n->above);
        }
        break;
      }
      case PATH_NODE_LINE: {
        const PathLineNode* n = static_cast<PathLineNode*>(node);
        const float s = LineSide(n, x, y);
        if (s > 0) {
          PathLocatePush(&stack, n->positive);
        } else if (s < 0) {
          PathLocatePush(&stack, n->negative);
        } else {
          // On the line itself the negative side is a fallback, reached only if the positive side
          // leads to no leaf.
          PathLocatePush(&stack, n->negative);
          PathLocatePush(&stack, n->positive);
        }
        break;
      }
      default:
        EDASSERTMSG(false, "PathApi: node kind");
    }
  }
  return nullptr;
}

PathTrapezoid* FindBufferTrapezoid(PathMapSet* set, const PathPosition& position) {
  const PathPlane* plane = PlaneOf(set, position);
  if (!plane) return nullptr;
  // Ids left from an earlier walk would make this one skip nodes, so the set must be empty here
  // and is cleared again at the end.
  EDASSERTMSG(set->visited.count == 0, "PathApi: visited set in use");
  const float x = position.x, y = position.y;
  Array<PathTreeNode*>& stack = set->locateStack;
  stack.SetCount(0);
  PathLocatePush(&stack, plane->root);
  float best = kPathLocateInfinity;
  PathTrapezoid* found = nullptr;
  uint32_t loops = 0;
  while (stack.Count()) {
    if (++loops >= PATH_LOCATE_LOOP_LIMIT) {
      PathLog(u"Path: FindBufferTrapezoid loop count exceeded");
      found = nullptr;
      break;
    }
    PathTreeNode* node = stack.Pop();
    // A node can be reached through more than one parent; it is handled only the first time.
    if (!node || IdCacheHas(&set->visited, node->id)) continue;
    // Grows the set (once, then kept) when a walk visits many nodes.
    IdCacheAddMany(&set->visited, 1, &node->id);
    if (node->kind == PATH_NODE_LEAF) {
      PathTrapezoid* t = static_cast<PathLeafNode*>(node)->trapezoid;
      const float e = PathTrapezoidDistSq(x, y, t);
      // Nothing can be nearer than 0, so the walk ends early.
      if (e == 0) {
        found = t;
        break;
      }
      // Both values are squares: 49 units gives 2401 and passes the limit of 2500, while exactly
      // 50 units does not.
      if (e < best && e < kBufferSq) {
        best = e;
        found = t;
      }
      continue;
    }
    PathTreeNode* high;
    PathTreeNode* low;
    float d;
    if (node->kind == PATH_NODE_POINT) {
      const PathPointNode* n = static_cast<PathPointNode*>(node);
      // Only the height counts at a point node, so a query level with it searches both sides
      // whatever its x.
      d = y - n->y;
      high = n->above;
      low = n->below;
    } else {
      EDASSERTMSG(node->kind == PATH_NODE_LINE, "PathApi: node kind");
      const PathLineNode* n = static_cast<PathLineNode*>(node);
      const float len = std::sqrt(n->dx * n->dx + n->dy * n->dy);
      // Dividing by the length turns the side value into a distance in map units, comparable with
      // the buffer.
      d = LineSide(n, x, y) / len;
      high = n->positive;
      low = n->negative;
    }
    // A side is skipped only when the query is more than the buffer away from it: d = 60 walks
    // high alone, d = -60 low alone, and d = 30 both, high first.
    if (d > PATH_BUFFER_DISTANCE) {
      PathLocatePush(&stack, high);
    } else {
      PathLocatePush(&stack, low);
      if (d >= -PATH_BUFFER_DISTANCE) PathLocatePush(&stack, high);
    }
  }
  // Every exit from the loop comes through here, so the shared stack and visited set are left
  // empty for the next walk.
  stack.SetCount(0);
  IdCacheClear(&set->visited);
  return found;
}

// The flag is also true when nothing is found, so it means something only together with a non-null
// result.
PathTrapezoid* PathLocateTrapezoid(PathMapSet* set, const PathPosition& position, bool* approximate) {
  *approximate = false;
  if (PathTrapezoid* t = FindTrapezoid(set, position)) return t;
  *approximate = true;
  return FindBufferTrapezoid(set, position);
}

// Fills the output even on failure, with the input coordinates and a null trapezoid. Only a
// trapezoid from the buffered walk moves the point.
PathTrapezoid* PathLocate(PathMapSet* set, const PathPosition& position, PathPosition* out) {
  bool approximate = false;
  PathTrapezoid* t = PathLocateTrapezoid(set, position, &approximate);
  out->plane = position.plane;
  out->trapezoid = t;
  out->x = position.x;
  out->y = position.y;
  if (t && approximate) {
    const PathSeedPoint q = PathClampToTrapezoid(position.x, position.y, t);
    out->x = q.x;
    out->y = q.y;
  }
  return t;
}

// Also true for a point outside every trapezoid but within the buffer of one.
bool PathLocatePoint(PathMapSet* set, const PathPosition& position) {
  PathPosition out;
  return PathLocate(set, position, &out) != nullptr;
}

bool PathPointOnMap(PathMapSet* set, const float mapRect[4], const PathPosition& position) {
  PathPosition out;
  if (!PathLocate(set, position, &out)) return false;
  // The exact comparison works because the coordinates are plain copies unless clamping changed
  // them; a point that had to be moved is not on the map.
  if (out.x != position.x || out.y != position.y) return false;
  return !PathObstacleContains(&set->data->obstacles, mapRect, position.x, position.y);
}

// Straight walks across the trapezoids: from a located start along a fixed
// direction, crossing horizontal edges into neighbours and sides through
// links, until the length is spent or a wall stops the walk; in slide mode
// the walk follows the wall's outline instead. A walk allocates nothing: its
// state is the PathDir value and the caller's way point array.
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Map/MapApi.h"
#include "Platform/Evt/EvtApi.h"

#include <cmath>
#include <cstring>

namespace {

// Each limit bounds one loop: edge crossings in one Advance, rounds of advance and slide in one
// route, segments in one Slide, and steps in one Trace. Passing one ends the walk through Guard.
constexpr uint32_t kCrossingLimit = 500;
constexpr uint32_t kSlideLimit = 500;
constexpr uint32_t kSegmentLimit = 500;
constexpr uint32_t kTraceLimit = 20;
// One past the last edge index, so a test for less than 4 tells whether an edge is set.
constexpr uint32_t kNoEdge = 4;
constexpr float kMapMargin = 1024.0f;

// Clockwise order with y pointing up. The values index the edge array and both tables below, so
// they must change together.
enum : uint32_t { kHigh = 0, kRight = 1, kLow = 2, kLeft = 3 };
// A trapezoid left through its high edge is entered through the next one's low edge, which
// FindExit then leaves out.
constexpr uint32_t kOpposite[4] = {kLow, kLeft, kHigh, kRight};
// The edge that follows when a trace moves on: side flag 0 follows the
// outline's (clockwise) direction, side flag 1 goes against it.
constexpr uint32_t kSuccessor[2][4] = {{3, 0, 1, 2}, {1, 2, 3, 0}};

// The once-per-run line of the loop guards.
bool s_guardLogged = false;

// A start point and the vector to the end. Load lays the four edges head to tail clockwise, which
// keeps the inside on the right.
struct Edge {
  float x, y, dx, dy;
};

// A wall segment, oriented along the outline (walkable side on its right).
struct Wall {
  uint32_t side = 0;  // 0 slides toward the end, 1 toward the start
  float sx = 0, sy = 0, ex = 0, ey = 0;
  float vx = 0, vy = 0;
  // The edge of the trapezoid that holds this segment; the segment may cover just a part of it.
  uint32_t edge = 0;
  int32_t plane = 0;
  PathTrapezoid* trapezoid = nullptr;
};

// Wall means the walk stopped with the wall member filled in, ready for Slide; Fail abandons the
// whole route.
enum class Step { Ok, Wall, Fail };

// The log shows exact bit patterns, so a walk can be repeated with the very same floats.
uint32_t Bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// The point, plane and trapezoid describe one place and must change together: set the plane, then
// Load, then Push. The remaining length shrinks as the walk moves, and zero ends it.
struct PathDir {
  Wall wall;
  float remaining = 0;
  float dx = 0, dy = 0;
  Edge edges[4] = {};
  // The edge through which the previous trapezoid was left, or kNoEdge when Advance has just
  // begun.
  uint32_t exitEdge = kNoEdge;
  int32_t plane = 0;
  PathMapSet* set = nullptr;
  PathPosition *begin = nullptr, *cursor = nullptr, *end = nullptr;
  // The inputs as the caller gave them, kept for the log lines, because PathFindRoute may adjust
  // the direction and the located point may differ.
  PathPosition start;
  float startDx = 0, startDy = 0;
  float x = 0, y = 0;
  PathTrapezoid* trapezoid = nullptr;

  // The line of broken data: the walk goes on or fails, as its caller decides.
  void LogData() const {
    PathLog(u"PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", MapGetCurrentId(), Bits(start.x), Bits(start.y),
            start.plane, Bits(startDx), Bits(startDy));
  }
  // Returns Fail each time, but logs only the first time, and not during event playback.
  Step Guard(uint32_t bound) const {
    if (!s_guardLogged && !EvtIsPlayback()) {
      s_guardLogged = true;
      PathLog(u"PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", MapGetCurrentId(), Bits(start.x),
              Bits(start.y), start.plane, Bits(startDx), Bits(startDy), int(bound));
    }
    return Step::Fail;
  }

  // Does not touch the plane, so a caller that goes through a link must set it as well.
  void Load(PathTrapezoid* t) {
    trapezoid = t;
    edges[kHigh] = {t->highLeftX, t->highY, t->highRightX - t->highLeftX, 0};
    edges[kRight] = {t->highRightX, t->highY, t->lowRightX - t->highRightX, t->lowY - t->highY};
    edges[kLow] = {t->lowRightX, t->lowY, t->lowLeftX - t->lowRightX, 0};
    edges[kLeft] = {t->lowLeftX, t->lowY, t->highLeftX - t->lowLeftX, t->highY - t->lowY};
  }

  // Once the array is full, further points are dropped without an error and the walk goes on.
  void Push() {
    if (cursor == end) return;
    if (cursor != begin) {
      PathPosition& last = cursor[-1];
      if (last.x == x && last.y == y) {
        // Going through a link at a point already recorded updates its plane and trapezoid instead
        // of adding a duplicate.
        if (last.plane != plane) last = {x, y, plane, trapezoid};
        return;
      }
    }
    *cursor++ = {x, y, plane, trapezoid};
  }

  const PathPlane& Plane(int32_t index) const { return set->data->planes[uint32_t(index)]; }

  // Records the current plane and trapezoid, so it must run before another trapezoid is loaded.
  void SetWall(float x0, float y0, float x1, float y1, uint32_t edge) {
    wall.sx = x0, wall.sy = y0, wall.ex = x1, wall.ey = y1;
    wall.vx = x1 - x0, wall.vy = y1 - y0;
    wall.edge = edge;
    wall.plane = plane;
    wall.trapezoid = trapezoid;
    const float len = std::sqrt(wall.vx * wall.vx + wall.vy * wall.vy);
    const float along = len > 0 ? (wall.vx * dx + wall.vy * dy) / len : 0.0f;
    // Slide toward the end that the direction favours. For a wall from (0, 0) to (10, 0) and
    // direction (-0.6, 0.8), along is -0.6, so side is 1. A head-on hit or an empty wall gives 0
    // and also side 1.
    wall.side = along > 0 ? 0 : 1;
  }

  bool FindExit(uint32_t* edgeOut, float* tOut);
  Step CrossHorizontal(uint32_t edge);
  Step CrossSide(uint32_t edge);
  Step Advance();
  Step Slide();
  Step Trace(Wall* next, bool* found);
};

// The exit edge of the current trapezoid along the direction and the
// parameter t of its crossing. False when no edge meets the line at all.
bool PathDir::FindExit(uint32_t* edgeOut, float* tOut) {
  // Only the horizontal edge ahead can be an exit. PathFindRoute keeps dy away from zero, so the
  // sign decides.
  const uint32_t candidates[3] = {dy > 0 ? kHigh : kLow, kLeft, kRight};
  const uint32_t entry = exitEdge < 4 ? kOpposite[exitEdge] : kNoEdge;
  float ts[4];
  bool counts[4] = {};
  uint32_t best = kNoEdge, miss = kNoEdge;
  float missBy = INFINITY;
  for (uint32_t e : candidates) {
    // The point lies on the edge it came in by, which would only be found again as a crossing at
    // about zero distance.
    if (e == entry) continue;
    float u;
    if (!Line2Intersect({edges[e].x, edges[e].y}, {edges[e].dx, edges[e].dy}, {x, y}, {dx, dy}, &u, &ts[e])) continue;
    // Here u runs from 0 to 1 along the edge. The small slack keeps rounding near a corner from
    // missing both edges that meet there.
    if (u >= -0.001f && u <= 1.001f) {
      counts[e] = true;
      // The line cuts the outline on the way in and on the way out, so the larger parameter is the
      // exit: of -5 and 12, the 12 is taken.
      if (best == kNoEdge || ts[e] > ts[best]) best = e;
    } else {
      const float off = u < -0.001f ? -0.001f - u : u - 1.001f;
      if (off < missBy) missBy = off, miss = e;
    }
  }
  if (best == kNoEdge) {
    // No edge meets the line within its ends: the nearest miss.
    if (miss == kNoEdge) return false;
    *edgeOut = miss;
    *tOut = ts[miss];
    return true;
  }
  uint32_t ties = 0;
  // The best edge counts itself, so more than one means a corner. Crossings at 40 and 39.995 are
  // tied.
  for (uint32_t e = 0; e < 4; ++e) ties += counts[e] && ts[e] >= ts[best] - 0.01f;
  if (ties > 1) {
    // A corner: of the tied edges, the one that runs from the trapezoid's
    // corner nearest to the point most along the direction.
    const PathTrapezoid* t = trapezoid;
    const bool high = std::fabs(y - t->highY) <= std::fabs(y - t->lowY);
    const float cy = high ? t->highY : t->lowY;
    const float lx = high ? t->highLeftX : t->lowLeftX, rx = high ? t->highRightX : t->lowRightX;
    const float cx = std::fabs(x - lx) <= std::fabs(x - rx) ? lx : rx;
    // In a trapezoid without height the sides lie along the horizontal edges, so they are kept out
    // of the choice.
    const bool flat = t->highY == t->lowY;
    float bestDot = -INFINITY;
    *edgeOut = best;
    for (uint32_t e = 0; e < 4; ++e) {
      if (!counts[e] || ts[e] < ts[best] - 0.01f || (flat && (e == kLeft || e == kRight))) continue;
      const Edge& g = edges[e];
      float vx = g.dx, vy = g.dy;
      // Turns the edge to point away from the corner. A high edge from (0, 100) to (50, 100) with
      // the corner at (50, 100) gives the vector (-50, 0).
      if (!(std::fabs(g.x - cx) < 0.01f && std::fabs(g.y - cy) < 0.01f)) vx = -vx, vy = -vy;
      const float len = std::sqrt(vx * vx + vy * vy);
      const float dot = len > 0 ? (vx * dx + vy * dy) / len : 0.0f;
      if (dot > bestDot) bestDot = dot, *edgeOut = e;
    }
    *tOut = ts[*edgeOut];
    return true;
  }
  *edgeOut = best;
  *tOut = ts[best];
  return true;
}

// Across the high or low edge at the current x: into the neighbour whose
// overlap holds x, else the uncovered part is the wall.
Step PathDir::CrossHorizontal(uint32_t edge) {
  PathTrapezoid* t = trapezoid;
  const bool high = edge == kHigh;
  PathTrapezoid* const* n = high ? t->high : t->low;
  const float ey = high ? t->highY : t->lowY;
  const float left = high ? t->highLeftX : t->lowLeftX, right = high ? t->highRightX : t->lowRightX;
  // The wall [x0, x1] along the edge, oriented along the outline.
  auto wallOf = [&](float x0, float x1) {
    // The low edge runs from right to left in the outline, so its ends are swapped.
    if (high)
      SetWall(x0, ey, x1, ey, edge);
    else
      SetWall(x1, ey, x0, ey, edge);
    Push();
    return Step::Wall;
  };
  PathTrapezoid* both[2];
  uint32_t count = 0;
  for (uint32_t i = 0; i < 2; ++i)
    if (n[i]) both[count++] = n[i];
  if (count == 0) return wallOf(left, right);
  float a[2], b[2];
  for (uint32_t i = 0; i < count; ++i) {
    const PathTrapezoid* c = both[i];
    const float cy = high ? c->lowY : c->highY;
    // Edges that should touch differ in height; this is logged, but the crossing still goes ahead.
    if (std::fabs(cy - ey) >= 0.01f) LogData();
    // The neighbour's facing edge, clipped to this one. With two neighbours the tests below take
    // the first as the left one, so the slots must be in that order.
    a[i] = std::fmax(left, high ? c->lowLeftX : c->highLeftX);
    b[i] = std::fmin(right, high ? c->lowRightX : c->highRightX);
  }
  PathTrapezoid* next = nullptr;
  if (count == 1) {
    if (x < a[0]) return wallOf(left, a[0]);
    if (x > b[0]) return wallOf(b[0], right);
    next = both[0];
  } else {
    if (x < a[0]) return wallOf(left, a[0]);
    if (x > b[1]) return wallOf(b[1], right);
    // Where two overlaps meet exactly at x, the direction decides. With overlaps 0 to 50 and 70 to
    // 100, x = 60 hits the wall from 50 to 70, while x = 50 still passes into the left neighbour.
    if (x == b[0] && x == a[1])
      next = dx > 0 ? both[1] : both[0];
    else if (x <= b[0])
      next = both[0];
    else if (x >= a[1])
      next = both[1];
    else
      return wallOf(b[0], a[1]);
  }
  // The line goes straight on in the same plane, so no way point is recorded.
  Load(next);
  return Step::Ok;
}

// Across a slanted side through its link onto another plane, else the side is the wall.
Step PathDir::CrossSide(uint32_t edge) {
  PathTrapezoid* t = trapezoid;
  const bool leftSide = edge == kLeft;
  const uint16_t index = leftSide ? t->leftLink : t->rightLink;
  const PathPlane& own = Plane(plane);
  if (index != PATH_NO_LINK && index < own.linkCount) {
    const PathLink* link = &own.links[index];
    const PathLink* twin = link->twin;
    // A link without a twin, or to a plane that is out of range or blocked, makes the whole side a
    // wall.
    if (twin && link->otherPlane < PathPlaneCount(set) && !PathMapIsBlocked(set, link->otherPlane)) {
      for (uint32_t i = 0; i < twin->count; ++i) {
        PathTrapezoid* c = twin->first[i];
        // The point along c's side that faces this one, from its high end to its low end.
        const float sx = leftSide ? c->highRightX : c->highLeftX, sy = c->highY;
        const float vx = (leftSide ? c->lowRightX : c->lowLeftX) - sx, vy = c->lowY - sy;
        const float lenSq = vx * vx + vy * vy;
        // Where the point falls along the facing side, 0 at its high end and 1 at its low end. For
        // a side from (0, 100) to (0, 0) and y = 40 this is 0.6. The first trapezoid that holds
        // the point, with one percent of slack, is taken.
        const float s = lenSq > 0 ? ((x - sx) * vx + (y - sy) * vy) / lenSq : 0.0f;
        if (s < -0.01f || s > 1.01f) continue;
        // Set before Push, which records the plane; the crossing needs a way point because the
        // plane changes there.
        plane = int32_t(twin->ownPlane);
        Load(c);
        Push();
        return Step::Ok;
      }
    }
  }
  const Edge& g = edges[edge];
  SetWall(g.x, g.y, g.x + g.dx, g.y + g.dy, edge);
  Push();
  return Step::Wall;
}

Step PathDir::Advance() {
  // After a slide the edge used earlier may be the right exit, so it must not be skipped.
  exitEdge = kNoEdge;
  uint32_t crossings = 0;
  for (;;) {
    if (!trapezoid) {
      LogData();
      return Step::Fail;
    }
    uint32_t edge;
    float t;
    if (!FindExit(&edge, &t)) {
      LogData();
      return Step::Fail;
    }
    float ex, ey;
    bool clamped = false;
    const Edge& g = edges[edge];
    if (edge == kHigh || edge == kLow) {
      const float lo = std::fmin(g.x, g.x + g.dx), hi = std::fmax(g.x, g.x + g.dx);
      ex = x + t * dx;
      // The edge's own y is taken rather than a computed one, which keeps rounding from building
      // up over many crossings.
      ey = g.y;
      if (ex < lo) ex = lo, clamped = true;
      if (ex > hi) ex = hi, clamped = true;
    } else {
      ex = x + t * dx;
      ey = y + t * dy;
      // The side's upper and lower ends.
      const bool startHigh = g.dy <= 0;
      const float ux = startHigh ? g.x : g.x + g.dx, uy = startHigh ? g.y : g.y + g.dy;
      const float lx = startHigh ? g.x + g.dx : g.x, ly = startHigh ? g.y + g.dy : g.y;
      // A crossing above or below the trapezoid snaps to the side's nearer corner. This also
      // handles the near misses that FindExit returns.
      if (ey > trapezoid->highY)
        ex = ux, ey = uy, clamped = true;
      else if (ey < trapezoid->lowY)
        ex = lx, ey = ly, clamped = true;
    }
    // The direction has about unit length, so t serves as the distance. After clamping the point
    // is off the line and the distance must be measured; a crossing slightly behind costs nothing.
    const float dist = clamped ? std::sqrt((ex - x) * (ex - x) + (ey - y) * (ey - y)) : std::fmax(t, 0.0f);
    if (remaining >= dist) {
      x = ex, y = ey;
      remaining -= dist;
    } else {
      x += dx * remaining, y += dy * remaining;
      remaining = 0;
    }
    // An exact test is enough, as the branch above assigns zero. A walk that ends right on an edge
    // stops there without crossing it.
    if (remaining == 0) break;
    if (++crossings > kCrossingLimit) return Guard(kCrossingLimit);
    exitEdge = edge;
    const Step step = edge == kHigh || edge == kLow ? CrossHorizontal(edge) : CrossSide(edge);
    if (step != Step::Ok) return step;
  }
  const MapRect r = MapGetRect();
  // An end point more than 1024 units outside the map rectangle is not recorded, yet the walk
  // still succeeds.
  if (x >= r.x0 - kMapMargin && x < r.x1 + kMapMargin && y >= r.y0 - kMapMargin && y < r.y1 + kMapMargin) Push();
  return Step::Ok;
}

// From the corner at the current point, the next wall segment of the outline.
// `found` is false when the trace ended without a trapezoid.
Step PathDir::Trace(Wall* next, bool* found) {
  *found = true;
  // The switch picks the edge around the corner within the same trapezoid, clockwise for side 0
  // and the other way for side 1. An edge shrunk to a point is passed over: with side 0, a right
  // side above an empty low edge leads straight to the left side. An empty high edge still counts
  // if its first neighbour slot is filled.
  const uint32_t side = wall.side;
  PathTrapezoid* t = wall.trapezoid;
  int32_t tPlane = wall.plane;
  uint32_t edge;
  switch (wall.edge) {
    case kHigh:
      edge = side ? kLeft : kRight;
      break;
    case kRight:
      if (side)
        edge = t->high[0] || t->highRightX != t->highLeftX ? kHigh : kLeft;
      else
        edge = t->lowRightX != t->lowLeftX ? kLow : kLeft;
      break;
    case kLow:
      edge = side ? kRight : kLeft;
      break;
    default:
      if (side)
        edge = t->lowRightX != t->lowLeftX ? kLow : kRight;
      else
        edge = t->high[0] || t->highRightX != t->highLeftX ? kHigh : kRight;
      break;
  }
  auto take = [&](float x0, float y0, float x1, float y1) {
    *next = wall;
    // Copying the old wall first keeps its side, so the slide goes on in the same sense.
    next->sx = x0, next->sy = y0, next->ex = x1, next->ey = y1;
    next->vx = x1 - x0, next->vy = y1 - y0;
    next->edge = edge;
    next->plane = tPlane;
    next->trapezoid = t;
    return Step::Ok;
  };
  // Each turn either returns a wall segment at the current point, or moves to another edge or
  // trapezoid that touches it.
  for (uint32_t steps = 0;; ++steps) {
    if (steps >= kTraceLimit) return Guard(kTraceLimit);
    if (edge == kHigh || edge == kLow) {
      const bool high = edge == kHigh;
      PathTrapezoid* const* n = high ? t->high : t->low;
      const float ey = high ? t->highY : t->lowY;
      const float left = high ? t->highLeftX : t->lowLeftX, right = high ? t->highRightX : t->lowRightX;
      auto segment = [&](float x0, float x1) { return high ? take(x0, ey, x1, ey) : take(x1, ey, x0, ey); };
      PathTrapezoid* both[2];
      uint32_t count = 0;
      for (uint32_t i = 0; i < 2; ++i)
        if (n[i]) both[count++] = n[i];
      if (count == 0) return segment(left, right);
      float a[2], b[2];
      for (uint32_t i = 0; i < count; ++i) {
        a[i] = std::fmax(left, high ? both[i]->lowLeftX : both[i]->highLeftX);
        b[i] = std::fmin(right, high ? both[i]->lowRightX : both[i]->highRightX);
      }
      // Whether the slide moves toward larger x along this edge.
      const bool rightward = high == (side == 0);
      const float first = a[0], last = b[count - 1];
      // Right at the start of the overlap, only a slide moving left meets the uncovered part; one
      // moving right goes into the neighbour. The next test mirrors this at the other end.
      if (x < first || (x == first && !rightward && first != left)) return segment(left, first);
      if (x > last || (x == last && rightward && last != right)) return segment(last, right);
      if (count == 2 && x >= b[0] && x <= a[1]) {
        // At either end of the gap the heading decides. With a gap from 50 to 70 and x = 50,
        // moving left enters the first neighbour, while moving right follows the wall across the
        // gap.
        const bool intoOverlap = (x == b[0] && !rightward) || (x == a[1] && rightward);
        if (!intoOverlap && b[0] < a[1]) return segment(b[0], a[1]);
      }
      uint32_t pick = 0;
      if (count == 2) {
        if (x == b[0] && x == a[1])
          pick = rightward ? 1 : 0;
        else
          pick = x <= b[0] ? 0 : 1;
      }
      t = both[pick];
      // The outline goes on around the neighbour. Moving right along a high edge with side 0 up to
      // the neighbour's low left corner, the next edge is the neighbour's left side.
      edge = kSuccessor[side][edge];
      continue;
    }
    // A side: from its high end to its low end.
    const bool rightSide = edge == kRight;
    const float hx = rightSide ? t->highRightX : t->highLeftX, lx = rightSide ? t->lowRightX : t->lowLeftX;
    const bool atHigh = std::fabs(x - hx) < 0.01f && std::fabs(y - t->highY) < 0.01f;
    const bool atLow = std::fabs(x - lx) < 0.01f && std::fabs(y - t->lowY) < 0.01f;
    // The side does not touch the point, so the neighbour reaches past it; its next edge is tried
    // instead.
    if (!atHigh && !atLow) {
      edge = kSuccessor[side][edge];
      continue;
    }
    const uint16_t index = rightSide ? t->rightLink : t->leftLink;
    const PathPlane& own = Plane(tPlane);
    if (index != PATH_NO_LINK && index < own.linkCount) {
      const PathLink* link = &own.links[index];
      const PathLink* twin = link->twin;
      if (twin && link->otherPlane < PathPlaneCount(set) && !PathMapIsBlocked(set, link->otherPlane)) {
        PathTrapezoid* pick = nullptr;
        PathTrapezoid* remembered = nullptr;
        // True when the slide runs down this side: side 0 on a right side or side 1 on a left one.
        const bool atOnce = (side == 0) == rightSide;
        for (uint32_t i = 0; i < twin->count && !pick; ++i) {
          PathTrapezoid* c = twin->first[i];
          if (c->lowY < y)
            pick = c;
          else if (c->lowY == y) {
            if (atOnce)
              pick = c;
            else
              remembered = c;
          }
        }
        if (!pick) pick = remembered;
        if (!pick) {
          *found = false;
          // An empty segment together with found = false tells Slide to end the walk at this
          // corner.
          return take(x, y, x, y);
        }
        t = pick;
        tPlane = int32_t(twin->ownPlane);
        continue;  // the same side state, in the trapezoid across
      }
    }
    // Right sides are returned from high to low and left sides from low to high, which keeps the
    // outline's direction.
    return rightSide ? take(hx, t->highY, lx, t->lowY) : take(lx, t->lowY, hx, t->highY);
  }
}

// Needs the wall set by Advance. It returns Ok with length left when the wall lets go, so the
// caller can advance again, and with zero when the walk is over.
Step PathDir::Slide() {
  for (uint32_t segments = 0;;) {
    // Along the current segment toward its end (side 0) or start (side 1).
    const float tx = wall.side ? wall.sx : wall.ex, ty = wall.side ? wall.sy : wall.ey;
    const bool flat = wall.edge == kHigh || wall.edge == kLow;
    const float gx = tx - x, gy = flat ? 0.0f : ty - y;
    const float dist = std::sqrt(gx * gx + gy * gy);
    // A zero distance goes this way, so the divisions below have a divisor above zero.
    if (remaining >= dist) {
      x = tx;
      if (!flat) y = ty;
      remaining -= dist;
    } else {
      x += gx / dist * remaining;
      if (!flat) y += gy / dist * remaining;
      remaining = 0;
      Push();
      return Step::Ok;
    }
    Wall next;
    for (;;) {
      bool found;
      const Step step = Trace(&next, &found);
      if (step != Step::Ok) return step;
      // Empty segments have no direction to test, so each becomes the current wall and the trace
      // goes on from it. One marked as not found is empty too and ends the walk.
      if (next.vx != 0 || next.vy != 0) break;
      if (!found) {
        Push();
        remaining = 0;
        return Step::Ok;
      }
      if (++segments > kSegmentLimit) return Guard(kSegmentLimit);
      wall = next;
    }
    const float lenSq = next.vx * next.vx + next.vy * next.vy;
    // Segments shorter than 0.01 are followed without these tests, since their direction is mostly
    // rounding.
    if (lenSq >= 0.0001f) {
      const float len = std::sqrt(lenSq);
      const float nx = next.vx / len, ny = next.vy / len;
      // A negative cross product means the direction points to the walkable side. A high wall runs
      // along (1, 0), so (0.6, -0.8) gives -0.8 and the walk is free to leave.
      const bool leave = nx * dy - ny * dx < 0 || next.plane != plane;
      float along = nx * dx + ny * dy;
      if (wall.side) along = -along;
      // Sliding right under a high wall with direction (0.6, 0.8) into a right side that runs
      // along (0, -1), the cross product is 0.6 and along is -0.8, so the walk ends in that
      // corner.
      if (nx * dy - ny * dx >= 0 && along < 0) {
        // The wall turns back against the direction.
        Push();
        remaining = 0;
        return Step::Ok;
      }
      if (leave) {
        plane = next.plane;
        Load(next.trapezoid);
        Push();
        return Step::Ok;
      }
    }
    // Only a bend needs a way point; a segment that continues in line is followed without one.
    if (wall.vx * next.vy - wall.vy * next.vx != 0) {
      plane = next.plane;
      Load(next.trapezoid);
      Push();
    }
    if (++segments > kSegmentLimit) return Guard(kSegmentLimit);
    wall = next;
  }
}

}  // namespace

void PathDirTestResetGuardLine() { s_guardLogged = false; }

// Expects a direction of about unit length. A start that cannot be located gives true with no
// points; only broken data or a passed limit gives false.
bool PathFindRoute(PathMapSet* set, const PathPosition& start, float dx, float dy, float length, bool stopAtWall,
                   uint32_t capacity, uint32_t* count, PathPosition* points) {
  EDASSERTMSG(set && count && (points || capacity == 0), "PathApi: walk outputs");
  *count = 0;
  PathDir w;
  w.set = set;
  w.start = start;
  w.startDx = dx, w.startDy = dy;
  // Tilts directions nearly parallel to an axis, so that neither component is zero while the
  // length stays about 1: (-1, 0) becomes (-0.999999, 0.001).
  if (std::fabs(dy) < 0.001f) {
    dx = std::copysign(0.999999f, dx), dy = 0.001f;
  } else if (std::fabs(dx) < 0.001f) {
    dx = 0.001f, dy = std::copysign(0.999999f, dy);
  }
  w.dx = dx, w.dy = dy;
  // A length that is not positive walks nowhere.
  w.remaining = length > 0 ? length : 0;
  PathPosition located;
  PathTrapezoid* t = PathLocate(set, start, &located);
  if (!t) return true;
  w.x = located.x, w.y = located.y;
  w.plane = located.plane;
  w.begin = w.cursor = points;
  // The walk writes at most this many points; with a capacity of zero it runs but records none.
  w.end = points + capacity;
  w.Load(t);
  Step step = Step::Ok;
  if (stopAtWall) {
    step = w.Advance();
  } else {
    // The trapezoid where the previous slide began. Stopping there again means the walk is going
    // round in place, so it ends.
    const PathTrapezoid* slideBegin = nullptr;
    for (uint32_t slides = 0;; ++slides) {
      step = w.Advance();
      // Past this test the step can only be Wall, as Advance returns Ok only with no length left;
      // Slide relies on the wall being set.
      if (step == Step::Fail || w.remaining <= 0) break;
      if (w.trapezoid == slideBegin) {
        w.remaining = 0;
        break;
      }
      if (slides >= kSlideLimit) {
        step = w.Guard(kSlideLimit);
        break;
      }
      slideBegin = w.trapezoid;
      step = w.Slide();
      if (step == Step::Fail || w.remaining <= 0) break;
    }
  }
  // The count stays 0 on failure, although points may already have been written to the array.
  if (step == Step::Fail) return false;
  *count = uint32_t(w.cursor - w.begin);
  return true;
}

// 2-D BSP trees of zone outlines: point, circle and segment questions.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Map/ZnZoneApi.h"

namespace {

// The cross product is the distance from the line times the edge's length, so only its sign is
// comparable between nodes. For an edge from (0, 0) along (10, 0), the point (5, -2) gives 20 and
// is in front.
float Side(const ZnBspNode& node, Vec2 p) { return (p.x - node.x) * node.dy - (p.y - node.y) * node.dx; }

// Returns the new node's index. Adding can move the array, so callers must not hold a node
// reference across this call.
int32_t AddLeaf(Array<ZnBspNode>* nodes, Vec2 start, Vec2 vector) {
  return static_cast<int32_t>(nodes->Add({start.x, start.y, vector.x, vector.y, -1, -1})) - 1;
}

// A part of a segment still to be taken down the tree, starting at `node`.
struct Piece {
  int32_t node;
  Vec2 start, vector;
};

}  // namespace

// `startSide` says which side receives the first part. A vector (10, 0) split at t = 0.3 gives a
// head of length 3 and a tail of length 7.
void ZnBspSplit(Vec2 start, Vec2 vector, float t, float startSide, Vec2* front, Vec2* frontVec, Vec2* back,
                Vec2* backVec) {
  const Vec2 head = {vector.x * t, vector.y * t};
  const Vec2 mid = {start.x + head.x, start.y + head.y};
  const Vec2 tail = {vector.x - head.x, vector.y - head.y};
  if (startSide >= 0) {
    *front = start, *frontVec = head, *back = mid, *backVec = tail;
  } else {
    *back = start, *backVec = head, *front = mid, *frontVec = tail;
  }
}

// Measures to the endless line through the edge, not to the edge itself. ZnZoneContainsCircle
// relies on this, since a node divides the plane by its whole line.
float ZnLineDistanceSq(const ZnBspNode& node, Vec2 p) {
  const float len2 = node.dx * node.dx + node.dy * node.dy;
  // Two equal vertices in a row make an edge without direction; the distance to its point avoids a
  // division by zero.
  if (len2 == 0) {
    const float ex = p.x - node.x, ey = p.y - node.y;
    return ex * ex + ey * ey;
  }
  // Side is distance times length, so its square over the squared length is the squared distance,
  // without a square root.
  const float s = Side(node, p);
  return s * s / len2;
}

// Takes the segment down from `root`, splitting it at lines that cross it, until each piece
// reaches a missing child and becomes a node there. One edge can therefore add several nodes.
void ZnBspInsert(Array<ZnBspNode>* nodes, uint32_t root, Vec2 start, Vec2 vector) {
  Array<Piece> stack{16};
  stack.Add({static_cast<int32_t>(root), start, vector});
  while (!stack.IsEmpty()) {
    Piece piece = stack.Pop();
    for (;;) {
      // Copied rather than referenced, because AddLeaf below may move the array while the node is
      // still in use.
      const ZnBspNode node = (*nodes)[static_cast<uint32_t>(piece.node)];
      float t = 0, u = 0;
      const Vec2 nodeStart = {node.x, node.y}, nodeVec = {node.dx, node.dy};
      // The margins keep an edge that merely touches the line near an end whole, as neighbouring
      // edges sharing a vertex do; splitting there would leave slivers. `u` is not tested, as the
      // crossing may lie beyond the node's own edge.
      if (Line2Intersect(piece.start, piece.vector, nodeStart, nodeVec, &t, &u) && t > 0.0001f && t < 0.9999f) {
        Piece front{node.front, {}, {}}, back{node.back, {}, {}};
        ZnBspSplit(piece.start, piece.vector, t, Side(node, piece.start), &front.start, &front.vector, &back.start,
                   &back.vector);
        const uint32_t at = static_cast<uint32_t>(piece.node);
        // A half with no child to go to becomes that child at once; the other kind waits on the
        // stack.
        if (front.node < 0) {
          const int32_t leaf = AddLeaf(nodes, front.start, front.vector);
          (*nodes)[at].front = leaf;
        } else {
          stack.Add(front);
        }
        if (back.node < 0) {
          const int32_t leaf = AddLeaf(nodes, back.start, back.vector);
          (*nodes)[at].back = leaf;
        } else {
          stack.Add(back);
        }
        break;
      }
      // The middle decides, since an end may lie on the line and tell nothing. A segment lying
      // along the line goes to the back.
      const Vec2 mid = {piece.start.x + 0.5f * piece.vector.x, piece.start.y + 0.5f * piece.vector.y};
      const bool front = Side(node, mid) > 0;
      const int32_t child = front ? node.front : node.back;
      if (child < 0) {
        const int32_t leaf = AddLeaf(nodes, piece.start, piece.vector);
        // Looked up again after AddLeaf, which may have moved the nodes.
        ZnBspNode& parent = (*nodes)[static_cast<uint32_t>(piece.node)];
        (front ? parent.front : parent.back) = leaf;
        break;
      }
      piece.node = child;
    }
  }
}

// Inserts the edges in shuffled order, except the closing edge, which comes last. The tree's shape
// depends on this order.
uint32_t ZnBspBuild(Array<ZnBspNode>* nodes, uint32_t n, const Vec2* vertices) {
  EDASSERTMSG(n >= 3, "ZnZoneBsp: a zone of fewer than 3 vertices");
  Array<uint32_t> order = Array<uint32_t>::Sized(n - 1);
  for (uint32_t i = 0; i + 1 < n; ++i) order[i] = i;
  RandomPm rng;
  // A fixed seed gives the same outline the same tree on each build.
  RandomPmSeed(&rng, 0);
  for (uint32_t p = 0; p + 1 < n; ++p) {
    // Draws among all n - 1 places, not just those left; n is at least 3, so the divisor is never
    // zero.
    const uint32_t q = RandomPmUint(&rng) % (n - 1);
    const uint32_t swap = order[p];
    order[p] = order[q];
    order[q] = swap;
  }
  // Edge i runs to the next vertex and wraps at the end: of 4 vertices, edge 3 runs from vertex 3
  // to vertex 0.
  auto edge = [&](uint32_t i, Vec2* start, Vec2* vector) {
    const Vec2 a = vertices[i], b = vertices[(i + 1) % n];
    *start = a;
    *vector = {b.x - a.x, b.y - a.y};
  };
  Vec2 start, vector;
  edge(order[0], &start, &vector);
  // The nodes of all zones share one array, so the root is wherever this zone's first node landed.
  const uint32_t root = static_cast<uint32_t>(AddLeaf(nodes, start, vector));
  for (uint32_t i = 1; i + 1 < n; ++i) {
    edge(order[i], &start, &vector);
    ZnBspInsert(nodes, root, start, vector);
  }
  edge(n - 1, &start, &vector);
  ZnBspInsert(nodes, root, start, vector);
  return root;
}

// Follows a single path down. A point exactly on a line goes to the back, so a point on the
// outline counts as outside.
bool ZnZoneContainsPoint(const ZnZonePop* pop, const IZones::Zone* zone, Vec2 p) {
  int32_t at = static_cast<int32_t>(zone->bspRoot);
  for (;;) {
    const ZnBspNode& node = pop->nodes[static_cast<uint32_t>(at)];
    if (Side(node, p) > 0) {
      if (node.front < 0) return true;
      at = node.front;
    } else {
      if (node.back < 0) return false;
      at = node.back;
    }
  }
}

// Follows every branch the circle reaches and fails on the first that ends outside. With radius 0
// it never branches and answers as ZnZoneContainsPoint does.
bool ZnZoneContainsCircle(const ZnZonePop* pop, const IZones::Zone* zone, Vec2 p, float radius) {
  // Asked for every placement while groundcover cells fill: the nodes still
  // to visit sit on the call's own stack, and only a walk deeper than that
  // (3000-vertex ragged outlines stay well inside it) spills to the heap.
  constexpr uint32_t kLocal = 128;
  int32_t local[kLocal];
  uint32_t depth = 0;
  Array<int32_t> spill;
  const auto push = [&](int32_t node) {
    if (depth < kLocal) local[depth++] = node;
    else spill.Add(node);
  };
  const auto take = [&]() { return spill.IsEmpty() ? local[--depth] : spill.Pop(); };
  push(static_cast<int32_t>(zone->bspRoot));
  const float r2 = radius * radius;
  // Testing `depth` alone is enough: `take` empties the spill before it touches the local stack,
  // so the local one is full whenever the spill holds anything.
  while (depth > 0) {
    int32_t at = take();
    for (;;) {
      const ZnBspNode& node = pop->nodes[static_cast<uint32_t>(at)];
      if (ZnLineDistanceSq(node, p) < r2) {
        // The circle reaches this line and one side has no child. It is refused without visiting
        // the other side, even where only the extension of an edge is near.
        if (node.front < 0 || node.back < 0) return false;
        push(node.front);
        push(node.back);
        break;
      }
      if (Side(node, p) > 0) {
        // This branch ended inside; the ones still stacked must agree before the circle passes.
        if (node.front < 0) break;
        at = node.front;
      } else {
        if (node.back < 0) return false;
        at = node.back;
      }
    }
  }
  return true;
}

// Takes the pieces of the segment to the leaves: one ending inside sets `anyInside`, one ending
// outside clears `allInside`. A segment crossing the outline thus yields true and false, which
// ZnRasterClassify reads as boundary.
void ZnZoneClipSegment(const ZnZonePop* pop, const IZones::Zone* zone, Vec2 start, Vec2 vector, bool* anyInside,
                       bool* allInside) {
  *anyInside = false;
  *allInside = true;
  Array<Piece> stack{16};
  stack.Add({static_cast<int32_t>(zone->bspRoot), start, vector});
  while (!stack.IsEmpty()) {
    const Piece piece = stack.Pop();
    const ZnBspNode& node = pop->nodes[static_cast<uint32_t>(piece.node)];
    const Vec2 end = {piece.start.x + piece.vector.x, piece.start.y + piece.vector.y};
    const float v = Side(node, piece.start), w = Side(node, end);
    // A segment that only touches the line at one end lies on the side of
    // its other end; one lying on the line goes to the back.
    if ((v > 0 && w >= 0) || (v == 0 && w > 0)) {
      if (node.front < 0) *anyInside = true;
      else stack.Add({node.front, piece.start, piece.vector});
    } else if ((v < 0 && w > 0) || (v > 0 && w < 0)) {
      // Opposite signs at the ends rule out parallel lines but for rounding;
      // then the middle stands in.
      float t = 0.5f, u = 0;
      const Vec2 nodeStart = {node.x, node.y}, nodeVec = {node.dx, node.dy};
      if (!Line2Intersect(piece.start, piece.vector, nodeStart, nodeVec, &t, &u)) t = 0.5f;
      Piece front{node.front, {}, {}}, back{node.back, {}, {}};
      // Here v is not zero, so its sign tells ZnBspSplit which half begins at the start.
      ZnBspSplit(piece.start, piece.vector, t, v, &front.start, &front.vector, &back.start, &back.vector);
      if (front.node < 0) *anyInside = true;
      else stack.Add(front);
      if (back.node < 0) *allInside = false;
      else stack.Add(back);
    } else {
      if (node.back < 0) *allInside = false;
      else stack.Add({node.back, piece.start, piece.vector});
    }
  }
}

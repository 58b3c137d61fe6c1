// The path map builder: the trapezoidal map of a plane's walls in doubles,
// trimmed to what its seeds reach, its link sides gathered, then written.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Path/PathBuildApi.h"
#include "Engine/Services/MsProgressApi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

namespace IPath {
namespace IBuild {
struct Trapezoid;
struct QueryNodeContainer {
  uint8_t kind;  // 0 line, 1 point, 2 trapezoid
  uint8_t flags;
  uint32_t id;
  Trapezoid* trapezoid;
  double x, y;                   // point node: the point; line node: the upper end
  double dx, dy;                 // line node: the delta
  QueryNodeContainer* child[2];  // point: above, other; line: cross <= 0, > 0
  uint32_t number;               // when written
};
struct Trapezoid {
  uint32_t id, output;
  Trapezoid* up[2];
  Trapezoid* down[2];
  uint16_t leftLink, rightLink;
  PathBuildSegment* left;
  PathBuildSegment* right;
  double topLeftX, topRightX;
  double upX, upY;
  double bottomLeftX, bottomRightX;
  double lowX, lowY;
  QueryNodeContainer* node;
  bool live, reached;
};
struct TrapezoidTag {
  Trapezoid* trapezoid;
  TrapezoidTag* next;
};
}  // namespace IBuild
struct CVertex {
  double x, y;
  uint32_t hash;
  uint32_t output;
};
}  // namespace IPath

using IPath::BspParam;
using Node = IPath::IBuild::QueryNodeContainer;
using Trap = IPath::IBuild::Trapezoid;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTol = 0.01;
constexpr uint8_t kLine = 0, kPoint = 1, kLeaf = 2;
constexpr uint8_t kNumbered = 0x08;

struct VertexKey {
  int32_t x, y;
  bool operator==(const VertexKey& o) const { return x == o.x && y == o.y; }
};
struct VertexKeyHash {
  size_t operator()(const VertexKey& k) const { return HashCalc(&k, sizeof(k)); }
};
int32_t Snap(double c) {
  const double v = std::trunc(c * 100.0);
  if (!(v > -2147483648.0 && v < 2147483647.0)) return v > 0 ? INT32_MAX : INT32_MIN;
  return int32_t(v);
}
VertexKey KeyOf(double x, double y) { return {Snap(x), Snap(y)}; }
}  // namespace

struct PathBuildLink {
  uint16_t otherPlane, id;
  uint8_t flags;
  std::vector<Trap*> side[2];  // 0: trapezoids whose right wall is the link's; 1: left wall
  uint32_t count = 0, first = 0;
};

struct PathLinkRegistry {
  struct Entry {
    double upX, upY, lowX, lowY;
  };
  std::map<uint32_t, Entry> entries;
};

PathLinkRegistry* PathLinkRegistryCreate() { return new PathLinkRegistry; }
void PathLinkRegistryDestroy(PathLinkRegistry* registry) { delete registry; }

PathBuildSegment PathBuildSegmentOf(double x0, double y0, double x1, double y1, uint16_t plane, uint16_t link) {
  if (y1 > y0 || (y1 == y0 && x1 > x0)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  return {x0, y0, x1, y1, x1 - x0, y1 - y0, plane, link};
}

namespace {

// Locating during insertion. Walls given in a sweep order (a maze row by row)
// make the tree as deep as the input is long; the walk instead starts at the
// node of a trapezoid known to have held a point nearby (the last answer in
// the point's grid cell, or the last answer at all) and reaches the leaf the
// root walk would reach, so the built bytes do not change.
struct LocateHints {
  double x0 = 0, y0 = 0, scaleX = 0, scaleY = 0;
  uint32_t side = 0;
  std::vector<Trap*> cells;
  double bounds[4] = {};           // of the input's finite ends
  std::array<Trap*, 8> recent{};  // the last answers, newest at `next - 1`
  uint32_t next = 0;

  void Init(uint32_t count, const PathBuildSegment* segments, Trap* start) {
    double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    for (uint32_t i = 0; i < count; ++i) {
      const PathBuildSegment& s = segments[i];
      if (!(std::isfinite(s.ux) && std::isfinite(s.uy) && std::isfinite(s.lx) && std::isfinite(s.ly))) continue;
      minX = std::min({minX, s.ux, s.lx});
      maxX = std::max({maxX, s.ux, s.lx});
      minY = std::min({minY, s.uy, s.ly});
      maxY = std::max({maxY, s.uy, s.ly});
    }
    side = 1;
    while (side < 1024 && uint64_t(side) * side < count) side *= 2;
    x0 = minX;
    y0 = minY;
    scaleX = maxX > minX ? side / (maxX - minX) : 0;
    scaleY = maxY > minY ? side / (maxY - minY) : 0;
    cells.assign(size_t(side) * side, start);
    recent.fill(start);
    bounds[0] = minX, bounds[1] = minY, bounds[2] = maxX, bounds[3] = maxY;
  }
  Trap*& Cell(double x, double y) {
    const double cx = (x - x0) * scaleX, cy = (y - y0) * scaleY;
    const uint32_t ix = cx > 0 ? uint32_t(std::min(cx, double(side - 1))) : 0;
    const uint32_t iy = cy > 0 ? uint32_t(std::min(cy, double(side - 1))) : 0;
    return cells[size_t(iy) * side + ix];
  }
};

struct Builder {
  uint32_t plane = 0;
  bool failed = false;
  MapDataForm form = MapDataForm::Bloated;
  std::vector<PathBuildSeed> seeds;
  std::vector<PathBuildLink> links;
  TBlockPool<Node> nodePool{"IPath::IBuild::QueryNodeContainer"};
  std::vector<Node*> allNodes;
  uint32_t nodeId = 0;
  Node* root = nullptr;
  TBlockPool<Trap> trapPool{"IPath::IBuild::Trapezoid"};
  std::vector<Trap*> traps;  // creation order; dead ones flagged
  uint32_t trapId = 0;
  std::deque<PathBuildSegment> pieces;  // grows past twice the input when crossings need it
  std::unordered_map<VertexKey, uint32_t, VertexKeyHash> vertexIndex;
  std::vector<IPath::CVertex> vertices;
  PathBsp* bsp = nullptr;
  Array<BspParam> params{16};
  PathLinkRegistry* registry = nullptr;
  LocateHints hints;

  ~Builder() {
    for (Node* n : allNodes) nodePool.Delete(n);
    for (Trap* t : traps) trapPool.Delete(t);
    PathBspDestroy(bsp);
  }

  void Fail(const char* what) {
    if (!failed) LogMsg(2, "Failure: %s", what);
    failed = true;
  }

  Node* NewNode(uint8_t kind) {
    Node* n = nodePool.New();
    std::memset(n, 0, sizeof(*n));
    n->kind = kind;
    n->id = nodeId++;
    allNodes.push_back(n);
    return n;
  }
  Trap* NewTrap() {
    Trap* t = trapPool.New();
    std::memset(t, 0, sizeof(*t));
    t->id = trapId++;
    t->leftLink = t->rightLink = PATH_BUILD_NO_LINK;
    t->live = true;
    Node* n = NewNode(kLeaf);
    n->trapezoid = t;
    t->node = n;
    traps.push_back(t);
    return t;
  }
  void FreeTrap(Trap* t) { t->live = false; }

  void AddVertex(double x, double y) {
    const VertexKey k = KeyOf(x, y);
    const auto added = vertexIndex.try_emplace(k, uint32_t(vertices.size()));
    if (!added.second) return;
    IPath::CVertex v;
    v.x = k.x * 0.01;
    v.y = k.y * 0.01;
    v.hash = HashCalc(&k, sizeof(k));
    v.output = added.first->second;
    vertices.push_back(v);
  }
};

bool Above(double px, double py, double qx, double qy) { return py > qy || (py == qy && px >= qx); }

double Cross(double px, double py, double ux, double uy, double dx, double dy) {
  return (py - uy) * dx - (px - ux) * dy;
}

// A horizontal wall leans by its ends: its upper end at a top edge, its
// lower end at a bottom edge.
double XAt(const PathBuildSegment* s, double y, double none, bool top = true) {
  if (!s) return none;
  if (s->dy == 0) return top ? s->ux : s->lx;
  return s->ux + (y - s->uy) * s->dx / s->dy;
}

Trap* Descend(Builder* b, Node* n, double x, double y) {
  for (uint32_t guard = 0; n && n->kind != kLeaf; ++guard) {
    if (guard > b->allNodes.size()) return nullptr;
    if (n->kind == kPoint) n = Above(x, y, n->x, n->y) ? n->child[0] : n->child[1];
    else n = Cross(x, y, n->x, n->y, n->dx, n->dy) > 0 ? n->child[1] : n->child[0];
  }
  return n ? n->trapezoid : nullptr;
}

Trap* Locate(Builder* b, double x, double y) { return Descend(b, b->root, x, y); }

// Whether the tree sends the point to this trapezoid's node, asked of the
// trapezoid as it was while it was a leaf: its upper and lower points and its
// walls are the very comparisons (same doubles, same tie rules) that the
// point and line nodes above it make, so a point it holds passes its node on
// the walk from the root.
bool Holds(const Trap* t, double x, double y) {
  if (!Above(x, y, t->lowX, t->lowY) || Above(x, y, t->upX, t->upY)) return false;
  if (t->left && !(Cross(x, y, t->left->ux, t->left->uy, t->left->dx, t->left->dy) > 0)) return false;
  return !t->right || !(Cross(x, y, t->right->ux, t->right->uy, t->right->dx, t->right->dy) > 0);
}

bool gHintsOff = false;

Trap* LocateHinted(Builder* b, LocateHints* h, double x, double y) {
  if (gHintsOff) return Locate(b, x, y);
  Trap*& cell = h->Cell(x, y);
  // The newest trapezoid holding the point has the smallest subtree below it.
  Trap* from = cell && Holds(cell, x, y) ? cell : nullptr;
  for (Trap* t : h->recent)
    if (t && (!from || t->id > from->id) && Holds(t, x, y)) from = t;
  Trap* found = Descend(b, from ? from->node : b->root, x, y);
  if (found) {
    cell = found;
    h->recent[h->next++ % h->recent.size()] = found;
  }
  return found;
}

// Whether the piece crosses the horizontal edge at y from left x to right x.
bool CrossesEdge(const PathBuildSegment& p, double y, double lx, double rx) {
  if (std::fabs(p.dy) <= kTol) return false;
  if (!(p.uy >= y && y >= p.ly)) return false;
  const double x = XAt(&p, y, 0);
  return x >= lx - kTol && x <= rx + kTol;
}
bool CrossesBottom(const PathBuildSegment& p, const Trap* t) {
  return CrossesEdge(p, t->lowY, t->bottomLeftX, t->bottomRightX);
}
bool CrossesTop(const PathBuildSegment& p, const Trap* t) { return CrossesEdge(p, t->upY, t->topLeftX, t->topRightX); }
bool HoldsUpper(const PathBuildSegment& p, const Trap* t) {
  if (Above(p.ux, p.uy, t->upX, t->upY) && !(p.ux == t->upX && p.uy == t->upY)) return false;
  if (!Above(p.ux, p.uy, t->lowX, t->lowY)) return false;
  if (t->left && Cross(p.ux, p.uy, t->left->ux, t->left->uy, t->left->dx, t->left->dy) < 0) return false;
  if (t->right && Cross(p.ux, p.uy, t->right->ux, t->right->uy, t->right->dx, t->right->dy) > 0) return false;
  return true;
}

// The neighbour of two the piece reaches, in the walk's order of preference.
Trap* Reach(const PathBuildSegment& p, Trap* const cand[2], bool upward) {
  using Test = bool (*)(const PathBuildSegment&, const Trap*);
  const Test order[3] = {upward ? CrossesBottom : CrossesTop, upward ? CrossesTop : CrossesBottom, HoldsUpper};
  for (Test test : order)
    for (int i = 0; i < 2; ++i)
      if (cand[i] && test(p, cand[i])) return cand[i];
  return nullptr;
}

void Replace(Trap** slots, Trap* from, Trap* to) {
  if (slots[0] == from) slots[0] = to;
  else if (slots[1] == from) slots[1] = to;
}

// Cuts t at a point: the point node keeps the locate tree's answers.
void SplitAt(Builder* b, Trap* t, double x, double y, Trap** upper, Trap** lower) {
  Trap* u = b->NewTrap();
  Trap* l = b->NewTrap();
  u->left = l->left = t->left;
  u->right = l->right = t->right;
  u->upX = t->upX;
  u->upY = t->upY;
  u->topLeftX = t->topLeftX;
  u->topRightX = t->topRightX;
  u->lowX = l->upX = x;
  u->lowY = l->upY = y;
  u->bottomLeftX = XAt(t->left, y, -kInf, false);
  l->topLeftX = XAt(t->left, y, -kInf);
  u->bottomRightX = XAt(t->right, y, kInf, false);
  l->topRightX = XAt(t->right, y, kInf);
  l->lowX = t->lowX;
  l->lowY = t->lowY;
  l->bottomLeftX = t->bottomLeftX;
  l->bottomRightX = t->bottomRightX;
  u->up[0] = t->up[0];
  u->up[1] = t->up[1];
  u->down[0] = l;
  l->up[0] = u;
  l->down[0] = t->down[0];
  l->down[1] = t->down[1];
  for (Trap* n : t->up)
    if (n) Replace(n->down, t, u);
  for (Trap* n : t->down)
    if (n) Replace(n->up, t, l);
  Node* node = t->node;
  node->kind = kPoint;
  node->trapezoid = nullptr;
  node->x = x;
  node->y = y;
  node->child[0] = u->node;
  node->child[1] = l->node;
  b->FreeTrap(t);
  *upper = u;
  *lower = l;
}

struct Parts {
  Trap* t;  // the old trapezoid (freed, fields still readable)
  Trap* l;
  Trap* r;
};

bool HasTop(const Trap* t) { return t->topRightX - t->topLeftX > kTol; }
bool HasBottom(const Trap* t) { return t->bottomRightX - t->bottomLeftX > kTol; }

// Inside the chain: the parts of piece `t` meet the parts of the next piece
// `n` across one edge. `outer` are t's old neighbours there, one of which is
// n's old trapezoid; the other stays beside the part on its side. False when
// neither is (the chain does not continue there).
template <typename Mine, typename Theirs>
bool WireInner(Trap* l, Trap* r, Trap* const outer[2], Trap* nt, Trap* nl, Trap* nr, Mine mine, Theirs theirs) {
  if (nt == outer[0]) {
    mine(l)[0] = nl;
    mine(r)[0] = nr;
    mine(r)[1] = outer[1];
    if (outer[1]) theirs(outer[1])[0] = r;
  } else if (nt == outer[1]) {
    mine(l)[0] = outer[0];
    mine(l)[1] = nl;
    mine(r)[0] = nr;
    if (outer[0]) theirs(outer[0])[0] = l;
  } else {
    return false;
  }
  return true;
}

// The ends of the chain: which parts keep the old neighbours across the
// chain's outer edge. `outer` are the old neighbours there, `mine(p)` a part's
// slots on that side and `theirs(n)` a neighbour's slots facing the part.
template <typename Mine, typename Theirs>
void WireEnd(Trap* t, Trap* l, Trap* r, Trap* const outer[2], bool lHas, bool rHas, Mine mine, Theirs theirs) {
  Trap* o0 = outer[0];
  Trap* o1 = outer[1];
  Trap** ls = mine(l);
  Trap** rs = mine(r);
  ls[0] = ls[1] = rs[0] = rs[1] = nullptr;
  if (!lHas) {
    if (rHas) {
      rs[0] = o0;
      rs[1] = o1;
    }
  } else {
    ls[0] = o0;
    if (!rHas) {
      ls[1] = o1;
    } else {
      rs[0] = o1 ? o1 : o0;
    }
  }
  if (o1) {
    for (Trap* n : {ls[0], ls[1]})
      if (n) theirs(n)[0] = l;
    for (Trap* n : {rs[0], rs[1]})
      if (n) theirs(n)[0] = r;
  } else if (o0) {
    Trap* x = rHas ? r : nullptr;
    Trap** s = theirs(o0);
    if (s[0] == t && !s[1]) {
      if (lHas) {
        s[0] = l;
        s[1] = x;
      } else {
        s[0] = x;
      }
    } else if (s[1] == t) {
      s[1] = x;
    } else if (s[0] == t) {
      if (lHas) {
        s[0] = l;
      } else {
        s[0] = s[1];
        s[1] = nullptr;
      }
    }
  }
}

// Absorbs the upper of two stacked parts into the lower one.
void Merge(Builder* b, Trap* lower, Trap* upper, Node* upperParent, int slot) {
  lower->topLeftX = upper->topLeftX;
  lower->topRightX = upper->topRightX;
  lower->upX = upper->upX;
  lower->upY = upper->upY;
  lower->up[0] = upper->up[0];
  lower->up[1] = upper->up[1];
  for (Trap* n : upper->up)
    if (n) Replace(n->down, upper, lower);
  upperParent->child[slot] = lower->node;
  upper->node->kind = kLeaf;
  upper->node->trapezoid = nullptr;
  b->FreeTrap(upper);
}

bool InsertPiece(Builder* b, PathBuildSegment* p) {
  const size_t limit = b->traps.size() + 8;
  // The trapezoid holding the upper end.
  Trap* t = LocateHinted(b, &b->hints, p->ux + 0.1 * p->dx, p->uy + 0.1 * p->dy);
  if (!t) return false;
  for (size_t guard = 0;; ++guard) {
    if (guard > limit) return false;
    if (t->upX == p->ux && t->upY == p->uy) break;  // already ends there
    Trap* n = Reach(*p, t->up, true);
    if (!n) break;
    // Below in the point order (y, then x): a vertex already at the end's y
    // but left of it lies below the end, and the trapezoid above it holds it.
    if (!Above(n->lowX, n->lowY, p->ux, p->uy)) t = n;
    else break;
  }
  if (!(t->upX == p->ux && t->upY == p->uy)) {
    Trap *u, *l;
    SplitAt(b, t, p->ux, p->uy, &u, &l);
  }
  // The trapezoid holding the lower end.
  t = LocateHinted(b, &b->hints, p->lx - 0.1 * p->dx, p->ly - 0.1 * p->dy);
  if (!t) return false;
  for (size_t guard = 0;; ++guard) {
    if (guard > limit) return false;
    if (t->lowX == p->lx && t->lowY == p->ly) break;  // already ends there
    Trap* n = Reach(*p, t->down, false);
    if (!n) break;
    if (Above(n->upX, n->upY, p->lx, p->ly)) t = n;
    else break;
  }
  if (!(t->lowX == p->lx && t->lowY == p->ly)) {
    Trap *u, *l;
    SplitAt(b, t, p->lx, p->ly, &u, &l);
    t = u;
  }
  // Thread upward.
  std::vector<Parts> chain;
  for (size_t guard = 0;; ++guard) {
    if (guard > limit) return false;
    chain.push_back({t, nullptr, nullptr});
    if (std::fabs(t->upY - p->uy) <= kTol && p->ux <= t->upX) break;
    if (!t->up[0]) return false;
    Trap* next = CrossesBottom(*p, t->up[0]) ? t->up[0] : t->up[1];
    if (!next) return false;
    t = next;
  }
  // Split every trapezoid of the chain by the piece.
  for (Parts& c : chain) {
    Trap* o = c.t;
    Trap* l = b->NewTrap();
    Trap* r = b->NewTrap();
    l->left = o->left;
    l->right = p;
    r->left = p;
    r->right = o->right;
    for (Trap* x : {l, r}) {
      x->upX = o->upX;
      x->upY = o->upY;
      x->lowX = o->lowX;
      x->lowY = o->lowY;
    }
    const double mt = XAt(p, o->upY, 0), mb = XAt(p, o->lowY, 0, false);
    l->topLeftX = o->topLeftX;
    l->topRightX = mt;
    l->bottomLeftX = o->bottomLeftX;
    l->bottomRightX = mb;
    r->topLeftX = mt;
    r->topRightX = o->topRightX;
    r->bottomLeftX = mb;
    r->bottomRightX = o->bottomRightX;
    c.l = l;
    c.r = r;
  }
  const size_t k = chain.size();
  // Old neighbours, before any rewiring.
  std::vector<std::array<Trap*, 4>> old(k);
  for (size_t i = 0; i < k; ++i) old[i] = {chain[i].t->up[0], chain[i].t->up[1], chain[i].t->down[0], chain[i].t->down[1]};
  for (size_t i = 0; i < k; ++i) {
    Trap* o = chain[i].t;
    Trap* l = chain[i].l;
    Trap* r = chain[i].r;
    Trap* const up[2] = {old[i][0], old[i][1]};
    Trap* const dn[2] = {old[i][2], old[i][3]};
    auto ups = [](Trap* x) { return x->up; };
    auto downs = [](Trap* x) { return x->down; };
    if (i + 1 < k) {
      const Parts& n = chain[i + 1];
      if (!WireInner(l, r, up, n.t, n.l, n.r, ups, downs)) return false;
    } else {
      WireEnd(o, l, r, up, HasTop(l), HasTop(r), ups, downs);
    }
    if (i > 0) {
      const Parts& pv = chain[i - 1];
      if (!WireInner(l, r, dn, pv.t, pv.l, pv.r, downs, ups)) return false;
    } else {
      WireEnd(o, l, r, dn, HasBottom(l), HasBottom(r), downs, ups);
    }
  }
  for (Parts& c : chain) {
    Node* n = c.t->node;
    n->kind = kLine;
    n->trapezoid = nullptr;
    n->x = p->ux;
    n->y = p->uy;
    n->dx = p->dx;
    n->dy = p->dy;
    n->child[0] = c.l->node;
    n->child[1] = c.r->node;
    b->FreeTrap(c.t);
  }
  // Merge stacked parts that share both walls.
  Trap* curL = chain[0].l;
  Trap* curR = chain[0].r;
  for (size_t i = 1; i < k; ++i) {
    Trap* l = chain[i].l;
    Trap* r = chain[i].r;
    if (curL->left == l->left && curL->right == l->right) Merge(b, curL, l, chain[i].t->node, 0);
    else curL = l;
    if (curR->left == r->left && curR->right == r->right) Merge(b, curR, r, chain[i].t->node, 1);
    else curR = r;
  }
  return true;
}

}  // namespace

namespace {

bool LinkWall(const PathBuildSegment* s) { return s && s->link != PATH_BUILD_NO_LINK; }

// Whether the sliver's neighbours may meet directly: only where it is open
// from top to bottom. A level wall lies along the slivers beside it (their
// top and bottom edges differ by the wall), and joining the trapezoids above
// and below across it would open the wall.
bool Bypassable(const Trap* t) {
  const Trap* u = t->up[0];
  const Trap* d = t->down[0];
  if (!u || !d) return true;
  const double lo = std::max(u->bottomLeftX, d->topLeftX), hi = std::min(u->bottomRightX, d->topRightX);
  const double openLo = std::max(t->topLeftX, t->bottomLeftX), openHi = std::min(t->topRightX, t->bottomRightX);
  return lo >= openLo - kTol && hi <= openHi + kTol;
}

// A sliver that leads nowhere on one side goes even beside a link: it holds
// no area and would only stand first in the link's run.
bool IsFlat(const Trap* t) {
  if (!t->live || t->upY != t->lowY || t->up[1] || t->down[1]) return false;
  if (!t->up[0] || !t->down[0]) return true;
  return !LinkWall(t->left) && !LinkWall(t->right) && Bypassable(t);
}

void PruneFlat(Builder* b) {
  for (;;) {
    bool any = false;
    for (Trap* t : b->traps)
      if (IsFlat(t)) any = true;
    if (!any) return;
    // Redirect the locate tree around the flat trapezoids.
    std::vector<Node*> stack{b->root};
    std::vector<uint8_t> seen(b->nodeId, 0);
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      if (seen[n->id]) continue;
      seen[n->id] = 1;
      if (n->kind == kLeaf) continue;
      for (int c = 0; c < 2; ++c) {
        Node* ch = n->child[c];
        if (ch && ch->kind == kLeaf && ch->trapezoid && IsFlat(ch->trapezoid)) {
          Node* to = nullptr;
          if (n->kind == kPoint) {
            Trap* t = ch->trapezoid;
            for (size_t guard = 0; t && IsFlat(t) && guard <= b->traps.size(); ++guard) t = c == 0 ? t->down[0] : t->up[0];
            to = t && !IsFlat(t) ? t->node : nullptr;
          }
          n->child[c] = to;
        }
        if (n->child[c]) stack.push_back(n->child[c]);
      }
    }
    for (Trap* t : b->traps) {
      if (!IsFlat(t) || t->node == b->root) continue;
      Trap* u = t->up[0];
      Trap* d = t->down[0];
      if (u) Replace(u->down, t, d);
      if (d) Replace(d->up, t, u);
      t->node->trapezoid = nullptr;
      b->FreeTrap(t);
    }
  }
}

void Flood(Builder* b) {
  std::vector<Trap*> stack;
  for (const PathBuildSeed& s : b->seeds) {
    Trap* t = Locate(b, s.x, s.y);
    if (t && !t->reached) {
      t->reached = true;
      stack.push_back(t);
    }
    while (!stack.empty()) {
      Trap* x = stack.back();
      stack.pop_back();
      for (Trap* n : {x->up[0], x->up[1], x->down[0], x->down[1]})
        if (n && n->live && !n->reached) {
          n->reached = true;
          stack.push_back(n);
        }
    }
  }
}

// Cuts every subtree without a reached trapezoid; the root stays.
void CutDead(Builder* b) {
  std::vector<int8_t> dead(b->nodeId, -1);  // -1 unknown
  std::vector<Node*> stack{b->root};
  while (!stack.empty()) {
    Node* n = stack.back();
    if (dead[n->id] >= 0) {
      stack.pop_back();
      continue;
    }
    if (n->kind == kLeaf) {
      dead[n->id] = !(n->trapezoid && n->trapezoid->live && n->trapezoid->reached);
      stack.pop_back();
      continue;
    }
    bool ready = true;
    for (Node* c : n->child)
      if (c && dead[c->id] < 0) {
        stack.push_back(c);
        ready = false;
      }
    if (!ready) continue;
    stack.pop_back();
    bool allDead = true;
    for (Node*& c : n->child) {
      if (c && dead[c->id]) c = nullptr;
      if (c) allDead = false;
    }
    dead[n->id] = allDead;
  }
  for (Trap* t : b->traps)
    if (t->live && !t->reached && t->node != b->root) b->FreeTrap(t);
}

// On a prop plane, trims the link sides to the stretch the other plane registered.
void AlignLinks(Builder* b) {
  const size_t n = b->traps.size();
  for (size_t i = 0; i < n; ++i) {
    for (int side = 0; side < 2; ++side) {
      Trap* t = b->traps[i];
      if (!t->live) break;
      PathBuildSegment*& wall = side == 0 ? t->left : t->right;
      if (!LinkWall(wall) || wall->link >= b->links.size()) continue;
      const PathBuildLink& link = b->links[wall->link];
      auto it = b->registry->entries.find(uint32_t(link.otherPlane) << 16 | link.id);
      if (it == b->registry->entries.end()) continue;
      const PathLinkRegistry::Entry& e = it->second;
      const double top = std::min(e.upY, t->upY), bottom = std::max(e.lowY, t->lowY);
      if (top < bottom) {
        wall = nullptr;
        continue;
      }
      const int wallSlot = side;
      if (top != t->upY) {
        Trap *u, *l;
        b->AddVertex(e.upX, e.upY);
        SplitAt(b, t, e.upX, e.upY, &u, &l);
        (wallSlot == 0 ? u->left : u->right) = nullptr;
        t = l;
      }
      if (bottom != t->lowY) {
        Trap *u, *l;
        b->AddVertex(e.lowX, e.lowY);
        SplitAt(b, t, e.lowX, e.lowY, &u, &l);
        (wallSlot == 0 ? l->left : l->right) = nullptr;
        if (u->down[1]) b->Fail("Link split below a fork");
      }
    }
  }
}

void GatherLinks(Builder* b) {
  for (Trap* t : b->traps) {
    if (!t->live) continue;
    if (LinkWall(t->left) && t->left->link < b->links.size()) {
      t->leftLink = t->left->link;
      b->links[t->leftLink].side[1].push_back(t);
    }
    if (LinkWall(t->right) && t->right->link < b->links.size()) {
      t->rightLink = t->right->link;
      b->links[t->rightLink].side[0].push_back(t);
    }
  }
  for (size_t i = 0; i < b->links.size(); ++i) {
    PathBuildLink* link = &b->links[i];
    if (b->failed) {
      link->side[0].clear();
      link->side[1].clear();
      continue;
    }
    if (!link->side[0].empty() && !link->side[1].empty()) {
      if (link->otherPlane == b->plane) {
        PathBuildLink copy;
        copy.otherPlane = link->otherPlane;
        copy.id = link->id;
        copy.flags = link->flags;
        copy.side[1] = std::move(link->side[1]);
        link->side[1].clear();
        const bool b0 = link->flags & 1, b1 = link->flags & 2;
        if (b0 != b1) (b0 ? copy.flags : link->flags) |= 4;
        const uint16_t index = uint16_t(b->links.size());
        for (Trap* t : copy.side[1]) t->leftLink = index;
        b->links.push_back(std::move(copy));
        --i;
        continue;
      }
      const Trap* t = link->side[0][0];
      LogMsg(2, "Failure: Dual-sided portal singleton at (%f, %f)", t->topLeftX, t->upY);
      b->failed = true;
      // Written empty: the plane is abandoned anyway.
      link->side[0].clear();
      link->side[1].clear();
      continue;
    }
    const int s = link->side[0].empty() ? 1 : 0;
    std::vector<Trap*>& run = link->side[s];
    if (run.empty()) continue;
    std::stable_sort(run.begin(), run.end(), [](const Trap* a, const Trap* c) {
      return a->upY > c->upY || (a->upY == c->upY && a->upX > c->upX);
    });
    size_t keep = 1;
    while (keep < run.size() && std::fabs(run[keep - 1]->lowY - run[keep]->upY) <= kTol) ++keep;
    run.resize(keep);
    if (link->otherPlane != b->plane) {
      PathLinkRegistry::Entry e;
      e.upY = run.front()->upY;
      e.lowY = run.back()->lowY;
      e.upX = s == 1 ? run.front()->topLeftX : run.front()->topRightX;
      e.lowX = s == 1 ? run.back()->bottomLeftX : run.back()->bottomRightX;
      b->registry->entries[uint32_t(b->plane) << 16 | link->id] = e;
    }
  }
}

// ---- Writing ----------------------------------------------------------------------------

void PutU32(Array<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->Append(b, 4);
}
void PutU16(Array<uint8_t>* out, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  out->Append(b, 2);
}
void PutF32(Array<uint8_t>* out, double v) {
  const float f = float(v);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(out, bits);
}
void SetU32(Array<uint8_t>* out, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(v >> (8 * i));
}

uint32_t Header(Builder* b, uint32_t id, uint32_t length, Array<uint8_t>* out) {
  uint32_t at = 0;
  MsChunkWriteHeader(b->form, id, length, MsChunkHasLength(b->form) ? &at : nullptr, out);
  return at;
}
void Patch(Builder* b, uint32_t at, Array<uint8_t>* out) {
  if (MsChunkHasLength(b->form)) MsChunkPatchLength(b->form, at, out);
}

uint32_t VertexOf(Builder* b, double x, double y) {
  auto it = b->vertexIndex.find(KeyOf(x, y));
  EDASSERTMSG(it != b->vertexIndex.end(), "PathBuild: locate node without vertex");
  return it->second;
}

// A cut that was taken for the end of an earlier wall can miss that end's
// vertex by a rounding step (degenerate input); its node then gets its own
// vertex, appended in the tree's order so the bytes stay the same run to run.
void AddNodeVertices(Builder* b) {
  std::vector<Node*> stack{b->root};
  std::vector<uint8_t> seen(b->nodeId, 0);
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (seen[n->id]) continue;
    seen[n->id] = 1;
    if (n->kind == kLeaf) continue;
    b->AddVertex(n->x, n->y);
    if (n->kind == kLine) b->AddVertex(n->x + n->dx, n->y + n->dy);
    if (n->child[1]) stack.push_back(n->child[1]);
    if (n->child[0]) stack.push_back(n->child[0]);
  }
}

uint32_t ChildNumber(const Node* n) { return n ? n->number : 0xFFFFFFFFu; }

void Write(Builder* b, Array<uint8_t>* out) {
  Header(b, 0, 32, out);
  const uint32_t counts = out->Count();
  for (int i = 0; i < 8; ++i) PutU32(out, 0);
  // Seeds: the length field holds twice the payload; readers take the count.
  SetU32(out, counts + 0, uint32_t(b->seeds.size()));
  Header(b, 11, uint32_t(16 * b->seeds.size()), out);
  for (const PathBuildSeed& s : b->seeds) {
    PutF32(out, s.x);
    PutF32(out, s.y);
  }
  AddNodeVertices(b);
  // Room for the rest at once: a large plane grows the array in many steps otherwise.
  const uint64_t bound = uint64_t(out->Count()) + 256 + 8 * uint64_t(b->vertices.size()) +
                         44 * uint64_t(b->traps.size()) + 16 * uint64_t(b->nodeId) + 9 * uint64_t(b->links.size());
  if (bound < 0xFFFFFFFFu) out->Reserve(uint32_t(bound));
  uint32_t at = Header(b, 1, 0, out);
  for (const IPath::CVertex& v : b->vertices) {
    PutF32(out, v.x);
    PutF32(out, v.y);
  }
  Patch(b, at, out);
  SetU32(out, counts + 4, uint32_t(b->vertices.size()));
  uint32_t live = 0;
  for (Trap* t : b->traps)
    if (t->live) t->output = live++;
  at = Header(b, 2, 0, out);
  bool infinite = false;
  for (Trap* t : b->traps) {
    if (!t->live) continue;
    for (Trap* n : {t->up[0], t->up[1], t->down[0], t->down[1]}) PutU32(out, n && n->live ? n->output : 0xFFFFFFFFu);
    PutU16(out, t->leftLink);
    PutU16(out, t->rightLink);
    const double trx = std::max(t->topRightX, t->topLeftX);
    const double brx = std::max(t->bottomRightX, t->bottomLeftX);
    const double upY = std::max(t->upY, t->lowY);
    if (t->topLeftX == -kInf || t->bottomLeftX == -kInf || trx >= kInf || brx >= kInf || upY >= kInf ||
        t->lowY == -kInf)
      infinite = true;
    PutF32(out, upY);
    PutF32(out, t->lowY);
    PutF32(out, t->topLeftX);
    PutF32(out, trx);
    PutF32(out, t->bottomLeftX);
    PutF32(out, brx);
  }
  Patch(b, at, out);
  SetU32(out, counts + 8, live);
  if (infinite) b->Fail("Infinite trapezoid bounds");
  Header(b, 3, 1, out);
  const uint8_t rootKind = b->root->kind;
  out->Add(rootKind);
  // Number the locate tree from the root, first child first.
  std::vector<Node*> lists[3];
  uint32_t next[3] = {0, 0x40000000u, 0x80000000u};
  std::vector<Node*> stack{b->root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->flags & kNumbered) continue;
    n->flags |= kNumbered;
    n->number = next[n->kind]++;
    lists[n->kind].push_back(n);
    if (n->kind == kLeaf) continue;
    if (n->child[1]) stack.push_back(n->child[1]);
    if (n->child[0]) stack.push_back(n->child[0]);
  }
  Header(b, 4, uint32_t(16 * lists[kLine].size()), out);
  for (Node* n : lists[kLine]) {
    PutU32(out, VertexOf(b, n->x, n->y));
    PutU32(out, VertexOf(b, n->x + n->dx, n->y + n->dy));
    PutU32(out, ChildNumber(n->child[0]));
    PutU32(out, ChildNumber(n->child[1]));
  }
  Header(b, 5, uint32_t(12 * lists[kPoint].size()), out);
  for (Node* n : lists[kPoint]) {
    PutU32(out, VertexOf(b, n->x, n->y));
    PutU32(out, ChildNumber(n->child[0]));
    PutU32(out, ChildNumber(n->child[1]));
  }
  Header(b, 6, uint32_t(4 * lists[kLeaf].size()), out);
  for (Node* n : lists[kLeaf]) PutU32(out, n->trapezoid ? n->trapezoid->output : 0);
  SetU32(out, counts + 12, uint32_t(lists[kLine].size()));
  SetU32(out, counts + 16, uint32_t(lists[kPoint].size()));
  SetU32(out, counts + 20, uint32_t(lists[kLeaf].size()));
  uint32_t entries = 0;
  for (PathBuildLink& link : b->links) {
    const std::vector<Trap*>& run = link.side[0].empty() ? link.side[1] : link.side[0];
    EDASSERTMSG(link.side[0].empty() || link.side[1].empty(), "PathBuild: link with both sides");
    if (run.size() >= PATH_BUILD_LINK_SIDE_LIMIT) {
      LogMsg(2, "Failure: Link side of %u trapezoids", unsigned(run.size()));
      b->failed = true;
    }
    link.count = uint32_t(run.size());
    link.first = run.empty() ? 0 : entries;
    entries += uint32_t(run.size());
  }
  Header(b, 10, 4 * entries, out);
  for (PathBuildLink& link : b->links)
    for (Trap* t : link.side[0].empty() ? link.side[1] : link.side[0]) PutU32(out, t->output);
  Header(b, 9, uint32_t(9 * b->links.size()), out);
  for (PathBuildLink& link : b->links) {
    PutU16(out, uint16_t(link.count));
    PutU16(out, uint16_t(link.first));
    PutU16(out, link.otherPlane);
    PutU16(out, link.id);
    out->Add(link.flags);
  }
  SetU32(out, counts + 24, uint32_t(b->links.size()));
  SetU32(out, counts + 28, entries);
}

// Cuts one input segment by the walls before it and inserts its pieces.
void InsertSegment(Builder* b, const PathBuildSegment& s) {
  PathBuildSegment clipped;
  if (!(std::isfinite(s.ux) && std::isfinite(s.uy) && std::isfinite(s.lx) && std::isfinite(s.ly)) ||
      (s.dx == 0 && s.dy == 0))
    return;
  if (!PathBspClip(b->bsp, s, &clipped, &b->params)) return;
  const uint32_t n = b->params.Count();
  for (uint32_t j = 0; j < n; ++j) {
    const BspParam& q = b->params[j];
    if (q.vertex) b->AddVertex(s.ux + q.t * s.dx, s.uy + q.t * s.dy);
  }
  for (uint32_t j = 0; j + 1 < n && !b->failed; ++j) {
    const double t0 = b->params[j].t, t1 = b->params[j + 1].t;
    PathBuildSegment piece;
    piece.ux = s.ux + t0 * s.dx;
    piece.uy = s.uy + t0 * s.dy;
    piece.lx = s.ux + t1 * s.dx;
    piece.ly = s.uy + t1 * s.dy;
    piece.dx = piece.lx - piece.ux;
    piece.dy = piece.ly - piece.uy;
    piece.plane = s.plane;
    piece.link = s.link;
    if (piece.dx == 0 && piece.dy == 0) continue;
    b->pieces.push_back(piece);
    if (!InsertPiece(b, &b->pieces.back())) {
      LogMsg(2, "Failure: Inconsistent trapezoid neighbours at (%f, %f)", piece.ux, piece.uy);
      b->failed = true;
    }
  }
}

void Push(MsProgress* p, float f) {
  if (p) MsProgressPush(p, f);
}
void Pop(MsProgress* p) {
  if (p) MsProgressPop(p);
}

}  // namespace

void PathBuildSetLocateHintsForTest(bool on) { gHintsOff = !on; }

int PathBuildPlane(MapDataForm form, uint32_t plane, uint32_t segmentCount, const PathBuildSegment* segments,
                   uint32_t linkCount, const PathBuildLinkInput* linkInputs, uint32_t seedCount,
                   const PathBuildSeed* seeds, MsProgress* progress, PathLinkRegistry* registry,
                   Array<uint8_t>* out) {
  Builder b;
  b.plane = plane;
  b.form = form;
  b.registry = registry;
  PathLinkRegistry localRegistry;
  if (!b.registry) b.registry = &localRegistry;
  Trap* start = b.NewTrap();
  b.root = start->node;
  start->upX = start->upY = kInf;
  start->lowX = start->lowY = -kInf;
  start->topLeftX = start->bottomLeftX = -kInf;
  start->topRightX = start->bottomRightX = kInf;
  b.bsp = PathBspCreate(plane);
  // Room for what a plane of this many walls usually needs.
  b.vertexIndex.reserve(2 * size_t(segmentCount) + 8);
  b.vertices.reserve(2 * size_t(segmentCount) + 8);
  b.traps.reserve(4 * size_t(segmentCount) + 8);
  b.allNodes.reserve(8 * size_t(segmentCount) + 8);
  b.hints.Init(segmentCount, segments, start);
  const double* box = b.hints.bounds;
  PathBspSetBounds(b.bsp, box[0], box[1], box[2], box[3], segmentCount);

  Push(progress, 0.8f);
  const float step = segmentCount ? 1.0f / float(segmentCount) : 0.0f;
  for (uint32_t i = 0; i < segmentCount && !b.failed; ++i) {
    // Each segment moves the phase on by its share, kept or skipped.
    Push(progress, step);
    InsertSegment(&b, segments[i]);
    Pop(progress);
  }
  Pop(progress);

  Push(progress, 0.1f);
  for (uint32_t i = 0; i < seedCount; ++i) b.seeds.push_back(seeds[i]);
  if (!b.failed) {
    PruneFlat(&b);
    Flood(&b);
    CutDead(&b);
  }
  Pop(progress);

  Push(progress, 0.1f);
  for (uint32_t i = 0; i < linkCount; ++i) {
    PathBuildLink link;
    link.otherPlane = linkInputs[i].otherPlane;
    link.id = linkInputs[i].id;
    link.flags = linkInputs[i].flags;
    b.links.push_back(std::move(link));
  }
  if (!b.failed) {
    if (plane > 0) AlignLinks(&b);
    GatherLinks(&b);
  } else {
    // Nothing is gathered for a failed plane; its links are written empty.
  }
  Pop(progress);
  Write(&b, out);
  return b.failed ? 0 : 1;
}

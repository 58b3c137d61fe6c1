// Builds the level-of-detail tables once; every step checks the geometry it
// derives, so a wrong rule stops the build instead of drawing cracks.
#include "Engine/Map/TrnTableApi.h"

#include "Base/rtl/AssertApi.h"

#include <memory>

namespace {

constexpr uint16_t kNone = 0xFFFF;

struct Builder {
  TrnTable* t;
  uint32_t next = 0;

  uint16_t Vertex(uint32_t x, uint32_t y) {
    uint16_t& v = t->grid[33 * y + x];
    if (v == kNone) {
      EDASSERTMSG(next < TRN_BLOCK_VERTICES, "TrnTable");
      v = uint16_t(next);
      t->vx[next] = uint8_t(x);
      t->vy[next] = uint8_t(y);
      ++next;
    }
    return v;
  }

  // The midpoint of the hypotenuse: the side between the two corners that
  // are farther from each other than from the apex.
  uint16_t Midpoint(const TrnBinNode& n) {
    const auto d2 = [&](uint16_t a, uint16_t b) {
      int dx = int(t->vx[a]) - int(t->vx[b]), dy = int(t->vy[a]) - int(t->vy[b]);
      return dx * dx + dy * dy;
    };
    const int h = d2(n.left, n.right);
    const bool found = h > d2(n.apex, n.left) && h > d2(n.apex, n.right) &&
                       (t->vx[n.left] + t->vx[n.right]) % 2 == 0 && (t->vy[n.left] + t->vy[n.right]) % 2 == 0;
    EDASSERTMSG(found, "No hypotenuse found");
    return Vertex((t->vx[n.left] + t->vx[n.right]) / 2, (t->vy[n.left] + t->vy[n.right]) / 2);
  }

  void Bintree() {
    for (uint16_t& g : t->grid) g = kNone;
    Vertex(0, 32), Vertex(0, 0), Vertex(32, 0), Vertex(32, 32), Vertex(16, 16);
    const uint16_t first[6][3] = {{1, 2, 0}, {3, 0, 2}, {4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}};
    for (uint32_t b = 0; b < 6; ++b) {
      t->bin[b].apex = first[b][0], t->bin[b].left = first[b][1], t->bin[b].right = first[b][2];
      t->bin[b].level = b < 2 ? 0 : 1;
    }
    for (uint32_t level = 2; level <= 10; ++level) {
      for (uint32_t b = TrnBinLevelFirst(level); b < TrnBinLevelFirst(level + 1); ++b) {
        const TrnBinNode& p = t->bin[(b - 2) / 2];
        const uint16_t m = Midpoint(p);
        TrnBinNode& n = t->bin[b];
        n.level = uint8_t(level);
        // The winding of the children alternates with the level so that every
        // triangle keeps the table's orientation.
        const bool first = (b & 1) == 0;
        if ((level & 1) == first) n.apex = m, n.left = p.right, n.right = p.apex;
        else n.apex = m, n.left = p.apex, n.right = p.left;
      }
    }
    EDASSERTMSG(next == TRN_BLOCK_VERTICES, "TrnTable");
  }

  // Border flags and base neighbours: triangles of one level pair up by
  // their hypotenuse; one on the border pairs with the triangle whose
  // hypotenuse lies on the opposite border (the adjacent block's copy).
  void Neighbours() {
    for (uint32_t level = 0; level <= 10; ++level) {
      const uint32_t lo = TrnBinLevelFirst(level), hi = TrnBinLevelFirst(level + 1);
      // Keyed by the hypotenuse's midpoint with the far borders folded onto
      // the near ones, and by its direction.
      auto owner = std::make_unique<uint16_t[]>(33 * 33 * 4);
      for (uint32_t i = 0; i < 33 * 33 * 4; ++i) owner[i] = kNone;
      for (uint32_t b = lo; b < hi; ++b) {
        TrnBinNode& n = t->bin[b];
        n.size = uint8_t(32 >> (level / 2));
        const auto onBorder = [&](uint16_t a, uint16_t c) {
          return (t->vx[a] == t->vx[c] && (t->vx[a] == 0 || t->vx[a] == 32)) ||
                 (t->vy[a] == t->vy[c] && (t->vy[a] == 0 || t->vy[a] == 32));
        };
        n.onBorder = onBorder(n.apex, n.left) || onBorder(n.apex, n.right) || onBorder(n.left, n.right);
        n.baseAcrossBorder = onBorder(n.left, n.right);
        uint32_t mx = (t->vx[n.left] + t->vx[n.right]) / 2, my = (t->vy[n.left] + t->vy[n.right]) / 2;
        const int dx = int(t->vx[n.right]) - int(t->vx[n.left]), dy = int(t->vy[n.right]) - int(t->vy[n.left]);
        const uint32_t dir = dx == 0 ? 0 : dy == 0 ? 1 : (dx > 0) == (dy > 0) ? 2 : 3;
        if (n.baseAcrossBorder) mx %= 32, my %= 32;
        uint16_t& o = owner[(33 * my + mx) * 4 + dir];
        if (o == kNone) {
          o = uint16_t(b);
          n.base = kNone;
        } else {
          EDASSERTMSG(t->bin[o].base == kNone, "Invalid branch path");
          t->bin[o].base = uint16_t(b);
          n.base = o;
        }
      }
      for (uint32_t b = lo; b < hi; ++b) EDASSERTMSG(t->bin[b].base != kNone, "Invalid branch path");
    }
  }

  uint16_t QuadAt(uint32_t size, uint32_t x, uint32_t y) const {
    uint32_t k = 0;
    for (uint32_t s = 32; s > size; s /= 2) {
      const uint32_t h = s / 2;
      const uint32_t slot = (y % s >= h ? 2 : 0) + (x % s >= h ? 1 : 0);
      k = 4 * k + 1 + slot;
    }
    return uint16_t(k);
  }

  void Quadtree() {
    // The bintree nodes of each even level by the top-left corner of their
    // bounding square: the two triangles of a square share it.
    static const uint8_t kOrders[5][4] = {{0, 1, 3, 2}, {2, 0, 1, 3}, {1, 3, 2, 0}, {2, 3, 1, 0}, {1, 0, 2, 3}};
    static const uint8_t kChildOrders[5][4] = {{1, 1, 2, 2}, {3, 1, 1, 4}, {4, 2, 2, 3}, {1, 3, 3, 2}, {2, 4, 4, 1}};
    TrnQuadNode& root = t->quad[0];
    root = TrnQuadNode{};
    root.size = 32;
    for (uint32_t k = 0; k < TRN_QUAD_NODES; ++k) {
      TrnQuadNode& q = t->quad[k];
      if (k > 0) {
        const TrnQuadNode& p = t->quad[TrnQuadParent(k)];
        const uint32_t slot = (k - 1) % 4;
        q.size = p.size / 2;
        q.x = uint8_t(p.x + (slot & 1) * q.size);
        q.y = uint8_t(p.y + (slot >> 1) * q.size);
        q.bitOffset = uint16_t(p.bitOffset + slot * 4 * q.size * q.size);
        for (uint32_t i = 0; i < 4; ++i)
          if (p.childOrder[i] == slot) q.order = kChildOrders[p.order][i];
      }
      q.edgeMask = uint8_t((q.x == 0 ? TRN_EDGE_LEFT : 0) | (q.x + q.size == 32 ? TRN_EDGE_RIGHT : 0) |
                           (q.y == 0 ? TRN_EDGE_TOP : 0) | (q.y + q.size == 32 ? TRN_EDGE_BOTTOM : 0));
      q.sideOnBorder = q.edgeMask;
      const uint32_t s = q.size;
      q.across[TRN_SIDE_LEFT] = QuadAt(s, (q.x + 32 - s) % 32, q.y);
      q.across[TRN_SIDE_RIGHT] = QuadAt(s, (q.x + s) % 32, q.y);
      q.across[TRN_SIDE_TOP] = QuadAt(s, q.x, (q.y + 32 - s) % 32);
      q.across[TRN_SIDE_BOTTOM] = QuadAt(s, q.x, (q.y + s) % 32);
      if (k < TRN_QUAD_SPLITTABLE)
        for (uint32_t i = 0; i < 4; ++i) q.childOrder[i] = kOrders[q.order][i];
      // The two bintree nodes of the level whose legs equal the square's side.
      uint32_t level = 0;
      while ((32u >> level) > s) ++level;
      level *= 2;
      q.roots[0] = q.roots[1] = kNone;
      for (uint32_t b = TrnBinLevelFirst(level); b < TrnBinLevelFirst(level + 1); ++b) {
        const TrnBinNode& n = t->bin[b];
        const uint16_t c[3] = {n.apex, n.left, n.right};
        uint32_t minX = 32, minY = 32, leftSide = 0;
        for (uint16_t v : c) {
          if (t->vx[v] < minX) minX = t->vx[v];
          if (t->vy[v] < minY) minY = t->vy[v];
        }
        if (minX != q.x || minY != q.y) continue;
        for (uint16_t v : c) leftSide += t->vx[v] == q.x;
        q.roots[leftSide == 2 ? 0 : 1] = uint16_t(b);
      }
      EDASSERTMSG(q.roots[0] != kNone && q.roots[1] != kNone, "TrnTable");
    }
  }
};

std::unique_ptr<TrnTable> BuildTable() {
  auto t = std::make_unique<TrnTable>();
  Builder b{t.get()};
  b.Bintree();
  b.Neighbours();
  b.Quadtree();
  return t;
}

}  // namespace

const TrnTable& TrnTableGet() {
  static const std::unique_ptr<TrnTable> table = BuildTable();
  return *table;
}

// Decimation stages 0 and 1: the block triangulation of a chunk's box and the
// splits that keep it free of cracks.
//
// Every leaf block is a scaled copy of the 32-cell bintree. The triangulation
// is crack-free when every vertex on a block side is a vertex of the blocks on
// both sides of it. Two rules keep it so:
// - a block refines its sides down to the corners of the finer blocks across
//   them (the side walk);
// - a split whose triangle has its hypotenuse on a block side adds that
//   side's midpoint, which the block across must get as well (a force-split,
//   queued on the pending list and handled until the list is empty).
// Inside a block the usual bintree rule holds: a node splits together with
// its base neighbour, and a missing node first splits its parent.
// Force-splits that reach a chunk side are recorded on the chunk's edge list
// for that side and applied to the neighbour chunk in stage 1, after every
// chunk of the generation has been stitched.
#include "Base/rtl/AssertApi.h"
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTerrainApi.h"

#include <memory>

namespace {

constexpr uint16_t kNoNode = 0xFFFF;

// The bintree node whose hypotenuse is a given segment of a block side, in
// the 32-cell numbering: by side, start (0-31) and length 32 >> index (32 to 2).
struct HypTable {
  uint16_t node[4][32][5];
};

uint32_t LengthIndex(uint32_t len) {
  uint32_t i = 0;
  while ((32u >> i) > len) ++i;
  return i;
}

std::unique_ptr<HypTable> BuildHypTable() {
  const TrnTable& t = TrnTableGet();
  auto h = std::make_unique<HypTable>();
  for (auto& side : h->node)
    for (auto& start : side)
      for (uint16_t& n : start) n = kNoNode;
  for (uint32_t b = 0; b < TRN_BINTREE_NODES; ++b) {
    const TrnBinNode& n = t.bin[b];
    if (!n.baseAcrossBorder) continue;
    const uint32_t lx = t.vx[n.left], ly = t.vy[n.left], rx = t.vx[n.right], ry = t.vy[n.right];
    uint32_t side, start, len;
    if (lx == rx) {
      side = lx == 0 ? TRN_SIDE_LEFT : TRN_SIDE_RIGHT;
      start = ly < ry ? ly : ry;
      len = ly < ry ? ry - ly : ly - ry;
    } else {
      side = ly == 0 ? TRN_SIDE_TOP : TRN_SIDE_BOTTOM;
      start = lx < rx ? lx : rx;
      len = lx < rx ? rx - lx : lx - rx;
    }
    h->node[side][start][LengthIndex(len)] = uint16_t(b);
  }
  return h;
}

const HypTable& Hyp() {
  static const std::unique_ptr<HypTable> table = BuildHypTable();
  return *table;
}

// A vertex that must exist in every leaf block whose side holds it.
struct ForcedPoint {
  TrnChunk* chunk;
  uint8_t x, y;     // chunk cells, 0-32
  uint8_t skipSide; // chunk side not to record (the side the point came from); 4: none
};

// Shared by all terrains, one chunk at a time (game thread); keeps its storage.
Array<ForcedPoint>& Pending() {
  static Array<ForcedPoint> list;
  if (!list.Capacity()) list.Reserve(33 * 33);  // every point of a chunk once
  return list;
}

bool Live(const TrnChunk* c) { return c && (c->flags & TRN_CHUNK_LIVE); }

bool TrnStitchBinBit(const TrnChunkBox* box, uint32_t bit) { return (box->bintreeBits[bit / 8] >> (bit % 8)) & 1; }
void SetBinBit(TrnChunkBox* box, uint32_t bit) { box->bintreeBits[bit / 8] |= uint8_t(1u << (bit % 8)); }

// The leaf block of the box that holds cell (x, y).
uint32_t LeafAt(const TrnChunkBox* box, uint32_t x, uint32_t y) {
  const TrnTable& t = TrnTableGet();
  uint32_t k = 0;
  while (TrnChunkBoxIsSplit(box, k)) {
    const TrnQuadNode& q = t.quad[k];
    const uint32_t h = q.size / 2;
    k = 4 * k + 1 + (y - q.y >= h ? 2 : 0) + (x - q.x >= h ? 1 : 0);
  }
  return k;
}

// Block `leaf` back to its two root triangles.
void ResetBlock(TrnChunkBox* box, uint32_t leaf) {
  const TrnQuadNode& q = TrnTableGet().quad[leaf];
  const uint32_t first = q.bitOffset, end = first + 4u * q.size * q.size - 2;
  for (uint32_t bit = first; bit < end;) {
    if (bit % 8 == 0 && bit + 8 <= end) {
      box->bintreeBits[bit / 8] = 0;
      bit += 8;
    } else {
      box->bintreeBits[bit / 8] &= uint8_t(~(1u << (bit % 8)));
      ++bit;
    }
  }
  SetBinBit(box, first);
  SetBinBit(box, first + 1);
}

void PushPoint(TrnChunk* c, uint32_t x, uint32_t y, uint32_t skipSide) {
  Pending().Add(ForcedPoint{c, uint8_t(x), uint8_t(y), uint8_t(skipSide)});
}

// Splits node b of leaf block `leaf`, with its parent first when it is missing
// and its base neighbour with it. A hypotenuse on the block's side queues its
// midpoint, unless the caller is placing that point itself (pushSelf false).
void SplitNode(TrnChunk* c, uint32_t leaf, uint32_t b, bool pushSelf = true) {
  TrnChunkBox* box = &c->working;
  const TrnTable& t = TrnTableGet();
  const TrnQuadNode& q = t.quad[leaf];
  const uint32_t off = q.bitOffset;
  EDASSERTMSG(2 * b + 3 <= 4u * q.size * q.size - 3, "TrnChunkLod");
  if (TrnStitchBinBit(box, off + 2 * b + 2)) return;
  if (!TrnStitchBinBit(box, off + b)) {
    EDASSERTMSG(b >= 2, "TrnChunkLod");
    SplitNode(c, leaf, (b - 2) / 2);
  }
  SetBinBit(box, off + 2 * b + 2);
  SetBinBit(box, off + 2 * b + 3);
  const TrnBinNode& n = t.bin[b];
  if (!n.baseAcrossBorder) {
    SplitNode(c, leaf, n.base);
    return;
  }
  if (!pushSelf) return;
  const uint32_t scale = 32 / q.size;
  PushPoint(c, q.x + (t.vx[n.left] + t.vx[n.right]) / 2 / scale, q.y + (t.vy[n.left] + t.vy[n.right]) / 2 / scale, 4);
}

// The size-1 block of a chunk whose side `side` starts at point (x, y) of
// that side (its top end on a vertical side, its left end on a horizontal one).
uint16_t CellAtSide(uint32_t side, uint32_t x, uint32_t y) {
  if (side == TRN_SIDE_RIGHT) --x;
  if (side == TRN_SIDE_BOTTOM) --y;
  uint32_t k = 0;
  for (uint32_t s = 32; s > 1; s /= 2) {
    const uint32_t h = s / 2;
    k = 4 * k + 1 + (y % s >= h ? 2 : 0) + (x % s >= h ? 1 : 0);
  }
  return uint16_t(k);
}

// Point t (1-31) of chunk side `side` in the chunk's cells.
void SidePoint(uint32_t side, uint32_t t, uint32_t* x, uint32_t* y) {
  *x = side == TRN_SIDE_LEFT ? 0 : side == TRN_SIDE_RIGHT ? 32 : t;
  *y = side == TRN_SIDE_TOP ? 0 : side == TRN_SIDE_BOTTOM ? 32 : t;
}

// Point t of chunk c's side d must exist across it too: on the edge list for
// the neighbour, and requested once per side while the neighbour is live.
void RecordEdge(TrnChunk* c, uint32_t d, uint32_t t, Array<TrnEdgeRequest>* requests) {
  TrnChunk* n = c->neighbours[d];
  const uint32_t od = d ^ 1;
  uint32_t nx, ny;
  SidePoint(od, t, &nx, &ny);
  if (Live(n)) {
    // A corner of the neighbour's blocks is a vertex there already.
    const bool vertical = d == TRN_SIDE_LEFT || d == TRN_SIDE_RIGHT;
    const uint32_t cx = od == TRN_SIDE_RIGHT ? 31 : 0, cy = od == TRN_SIDE_BOTTOM ? 31 : 0;
    const uint32_t before = vertical ? LeafAt(&n->working, cx, t - 1) : LeafAt(&n->working, t - 1, cy);
    const uint32_t after = vertical ? LeafAt(&n->working, cx, t) : LeafAt(&n->working, t, cy);
    if (before != after) return;
  }
  const uint16_t block = CellAtSide(od, nx, ny);
  for (const TrnEdgeNode* e = c->edges[d].head; e; e = e->next)
    if (e->block == block) return;
  TrnEdgeListPush(&c->edges[d], block);
  if (!Live(n)) return;
  n->pendingEdgeMask = uint8_t(n->pendingEdgeMask | (1u << od));
  if (c->requestMask & (1u << d)) return;
  c->requestMask = uint8_t(c->requestMask | (1u << d));
  requests->Add(TrnEdgeRequest{c->chunkX, c->chunkY, d});
}

// Makes point p a vertex of every leaf block of its chunk whose side holds it.
void EnsurePoint(const ForcedPoint& p, Array<TrnEdgeRequest>* requests) {
  TrnChunk* c = p.chunk;
  const TrnTable& t = TrnTableGet();
  const uint32_t px = p.x, py = p.y;
  uint32_t seen[4], count = 0;
  for (uint32_t j = 0; j < 2; ++j)
    for (uint32_t i = 0; i < 2; ++i) {
      if ((i == 0 && px == 0) || (i == 1 && px == 32) || (j == 0 && py == 0) || (j == 1 && py == 32)) continue;
      const uint32_t leaf = LeafAt(&c->working, px - 1 + i, py - 1 + j);
      bool dup = false;
      for (uint32_t s = 0; s < count; ++s) dup |= seen[s] == leaf;
      if (dup) continue;
      seen[count++] = leaf;
      const TrnQuadNode& q = t.quad[leaf];
      const uint32_t n = q.size;
      uint32_t side, along;
      if ((px == q.x || px == q.x + n) && py > q.y && py < q.y + n) {
        side = px == q.x ? TRN_SIDE_LEFT : TRN_SIDE_RIGHT;
        along = py - q.y;
      } else if ((py == q.y || py == q.y + n) && px > q.x && px < q.x + n) {
        side = py == q.y ? TRN_SIDE_TOP : TRN_SIDE_BOTTOM;
        along = px - q.x;
      } else {
        continue;  // a corner of this block
      }
      const uint32_t step = along & (0u - along), scale = 32 / n;
      const uint16_t node = Hyp().node[side][(along - step) * scale][LengthIndex(2 * step * scale)];
      EDASSERTMSG(node != kNoNode, "TrnChunkLod");
      SplitNode(c, leaf, node, false);
    }
  const bool cornerOfChunk = (px == 0 || px == 32) && (py == 0 || py == 32);
  if (cornerOfChunk) return;
  const uint32_t d = px == 0 ? TRN_SIDE_LEFT : px == 32 ? TRN_SIDE_RIGHT : py == 0 ? TRN_SIDE_TOP : py == 32 ? uint32_t(TRN_SIDE_BOTTOM) : 4u;
  if (d < 4 && d != p.skipSide) RecordEdge(c, d, d <= TRN_SIDE_RIGHT ? py : px, requests);
}

void DrainPending(Array<TrnEdgeRequest>* requests) {
  Array<ForcedPoint>& list = Pending();
  for (uint32_t i = 0; i < list.Count(); ++i) {
    const ForcedPoint p = list[i];  // the list grows while it is walked
    EnsurePoint(p, requests);
  }
  list.SetCount(0);
}

// Refines side `side` of leaf block `leaf` to the finer blocks across it:
// sub-square w of the leaf along that side gets its side's midpoint when the
// block of w's size across is split.
void WalkSide(TrnChunk* c, uint32_t w, uint32_t side) {
  const TrnTable& t = TrnTableGet();
  const TrnQuadNode& q = t.quad[w];
  if (q.size < 2) return;
  const TrnChunkBox* across = &c->working;
  if (q.edgeMask & (1u << side)) {
    const TrnChunk* n = c->neighbours[side];
    if (!Live(n)) return;
    across = &n->working;
  }
  if (!TrnChunkBoxIsSplit(across, q.across[side])) return;
  const uint32_t h = q.size / 2;
  static const uint8_t kHalves[4][2] = {{1, 3}, {2, 4}, {1, 2}, {3, 4}};
  const uint32_t x = side == TRN_SIDE_LEFT ? q.x : side == TRN_SIDE_RIGHT ? q.x + q.size : q.x + h;
  const uint32_t y = side == TRN_SIDE_TOP ? q.y : side == TRN_SIDE_BOTTOM ? q.y + q.size : q.y + h;
  PushPoint(c, x, y, 4);
  for (uint8_t half : kHalves[side]) WalkSide(c, 4 * w + half, side);
}

void TrnStitchListForDecimation(TrnChunk* c, Array<TrnChunk*>* decimation) {
  c->flags |= TRN_CHUNK_ON_DECIMATE;
  decimation->Add(c);
}

}  // namespace

void TrnChunkStitch(TrnChunk* c, Array<TrnChunk*>* decimation, Array<TrnEdgeRequest>* requests) {
  EDASSERTMSG(c->flags & TRN_CHUNK_ON_DECIMATE, "TrnChunkLod");
  EDASSERTMSG(Pending().Count() == 0, "TrnChunkLod");
  TrnChunkBox* box = &c->working;
  TrnChunkBoxBuildLeaves(box);
  // The old lists are kept to see which recorded splits the neighbours lose.
  TrnEdgeList old[4];
  c->pendingEdgeMask = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    TrnEdgeListMove(&c->edges[i], &old[i]);
    if (TrnChunk* n = c->neighbours[i]; Live(n)) {
      n->pendingEdgeMask = uint8_t(n->pendingEdgeMask & ~(1u << (i ^ 1)));
      // Its splits recorded for this chunk are wiped below and must be applied again.
      if (n->edges[i ^ 1].count) c->pendingEdgeMask = uint8_t(c->pendingEdgeMask | (1u << i));
    }
  }
  // A nearest chunk has the full box: every block is one cell, every bit set.
  if (!(c->flags & TRN_CHUNK_NEAREST)) {
    const uint16_t* leaves;
    TrnChunkBoxRewind(box);
    while (uint32_t n = TrnChunkBoxReadLeaves(box, &leaves))
      for (uint32_t i = 0; i < n; ++i) ResetBlock(box, leaves[i]);
    TrnChunkBoxRewind(box);
    while (uint32_t n = TrnChunkBoxReadLeaves(box, &leaves))
      for (uint32_t i = 0; i < n; ++i)
        for (uint32_t side = 0; side < 4; ++side) WalkSide(c, leaves[i], side);
    DrainPending(requests);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    TrnChunk* n = c->neighbours[i];
    if (Live(n) && !(n->flags & TRN_CHUNK_ON_DECIMATE) && TrnEdgeListShrank(&c->edges[i], &old[i]))
      TrnStitchListForDecimation(n, decimation);
    TrnEdgeListClear(&old[i]);
  }
  c->current = box;
  c->flags &= ~(TRN_CHUNK_ON_DECIMATE | TRN_CHUNK_FIRST_STITCH);
  TrnChunkBoxFreeLeaves(&c->previous);
}

void TrnChunkEdgeRequests(TrnChunk* c, Array<TrnEdgeRequest>* requests) {
  for (uint32_t i = 0; i < 4; ++i) {
    TrnChunk* n = c->neighbours[i];
    const uint32_t back = 1u << (i ^ 1);
    if (!(c->pendingEdgeMask & (1u << i)) || !Live(n) || (n->requestMask & back)) continue;
    n->requestMask = uint8_t(n->requestMask | back);
    requests->Add(TrnEdgeRequest{n->chunkX, n->chunkY, i ^ 1});
  }
}

void TrnChunkApplyEdge(TrnChunk* c, TrnChunk* n, uint32_t side, Array<TrnEdgeRequest>* requests) {
  EDASSERTMSG(side < 4, "Unknown edge type.");
  EDASSERTMSG(n && c->neighbours[side] == n, "TrnChunkLod");
  EDASSERTMSG(Pending().Count() == 0, "TrnChunkLod");
  c->requestMask = uint8_t(c->requestMask & ~(1u << side));
  const TrnTable& t = TrnTableGet();
  const uint32_t od = side ^ 1;
  for (const TrnEdgeNode* e = c->edges[side].head; e; e = e->next) {
    EDASSERTMSG(e->block >= TRN_QUAD_LEAF_FIRST && e->block < TRN_QUAD_NODES, "TrnChunkLod");
    const TrnQuadNode& q = t.quad[e->block];
    PushPoint(n, q.x + (od == TRN_SIDE_RIGHT), q.y + (od == TRN_SIDE_BOTTOM), od);
  }
  DrainPending(requests);
}

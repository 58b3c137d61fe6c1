/*
 * Chooses how finely each terrain chunk is textured and triangulated, and produces its vertices
 * and index lists. Classification by viewer distance sets a chunk's texture level and near flags,
 * which the box building and the triangle emission read later. Block errors measured from the
 * heights feed the box building; a changed box puts the chunk on the decimation list, together
 * with neighbours on affected sides. Emission walks the current box's bintree bits and writes
 * indices in the numbering of `table.grid`, which the vertex builder also uses. One file-wide
 * scale reciprocal is shared by all terrains.
 */
#include "Engine/Map/TrnLodApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Map/TrnTableApi.h"
#include "Engine/Map/TrnTerrainApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

float g_lodRecip = 1.0f;

// World distance beyond which the texture level grows, by texture detail.
constexpr float kTexThreshold[5] = {1535.6929f, 1535.6929f, 3071.6929f, 3071.6929f, 3071.6929f};

float Height(const TrnTerrain* t, uint32_t x, uint32_t y) {
  return *reinterpret_cast<const float*>(TrnTiledAt(&t->map.heights, x, y));
}

}  // namespace

// The terrain serves only the busy assertion and may be null; the scale applies to every terrain.
// Values below 0.1 act as 0.1, so the reciprocal is at most 10.
void TrnSetLodScale(TrnTerrain* terrain, float scale) {
  if (terrain) EDASSERTMSG(!terrain->busy, "TrnSetLodScale");
  // NaN acts as the smallest scale too.
  g_lodRecip = 1.0f / (scale >= 0.1f ? scale : 0.1f);
}

float TrnLodScaleRecip() { return g_lodRecip; }

// Answers 1 when the chunk becomes or stops being nearest, 2 when only its texture level changed
// and 0 otherwise. With a detail below 2 no chunk gets the near or waiting flag, and a change of
// nearest is reported as 2.
int32_t TrnClassifyChunk(TrnChunk* c, uint32_t texDetail, const Vec3& viewer) {
  EDASSERTMSG(texDetail < 5, "TrnClassifyChunk");
  const auto outside = [](float v, float lo, float hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0f; };
  const float dx = outside(viewer.x, c->worldX, c->worldX + TRN_CHUNK_SIZE);
  const float dy = outside(viewer.y, c->worldY - TRN_CHUNK_SIZE, c->worldY);
  // The larger of the two axis distances makes the level bands square. Distances are 0 inside the
  // chunk, and `worldY` is its upper edge, so the chunk extends towards smaller y.
  const float d = std::max(dx, dy) * g_lodRecip;
  int32_t level = 0;
  // Level L ends at the threshold plus L chunk sizes: one unit past the threshold is level 1, one
  // unit past threshold plus a chunk size is level 2. Everything farther out stays at 3.
  if (d > 0) level = std::min(3, int32_t(std::ceil(std::max(0.0f, d - kTexThreshold[texDetail]) / TRN_CHUNK_SIZE)));
  const int32_t previous = c->texLevel;
  c->texLevel = level;
  const uint32_t nearMask = TRN_CHUNK_NEAREST | TRN_CHUNK_NEAR | TRN_CHUNK_WAIT_NEAR;
  const bool wasNearest = c->flags & TRN_CHUNK_NEAREST;
  if (texDetail < 2) {
    c->flags &= ~nearMask;
    if (level == 0) c->flags |= TRN_CHUNK_NEAREST;
    return level != previous ? 2 : 0;
  }
  if (level == 0) {
    // Raised only on entry, so a chunk that is already near does not start waiting again. Leaving
    // level 0 clears all three flags, which makes the next entry wait anew.
    if (!(c->flags & TRN_CHUNK_NEAR)) c->flags |= TRN_CHUNK_WAIT_NEAR;
    c->flags |= TRN_CHUNK_NEAR | TRN_CHUNK_NEAREST;
    return wasNearest ? 0 : 1;
  }
  c->flags &= ~nearMask;
  return wasNearest ? 1 : level != previous ? 2 : 0;
}

uint32_t TrnNearChunksAtOnce(uint32_t texDetail) {
  EDASSERTMSG(texDetail < 5, "TrnNearChunksAtOnce");
  if (texDetail < 2) return 0;
  // Level 0 reaches this far beyond the viewer's chunk on each side.
  const uint32_t reach = uint32_t(std::ceil(kTexThreshold[texDetail] / g_lodRecip / TRN_CHUNK_SIZE));
  // A reach of 6 chunks gives a side of 13 and an answer of 13 * 14 = 182, before the cap.
  const uint64_t side = 2 * uint64_t(std::min(reach, 1000u)) + 1;
  return uint32_t(std::min<uint64_t>(side * (side + 1), TRN_NEAR_AT_ONCE_MAX));
}

// An upper estimate for one level: the whole square out to the level's outer edge counts, finer
// levels inside it included. Level 3 has no outer edge, so all records count.
uint32_t TrnTexLevelChunksAtOnce(uint32_t texDetail, int32_t level, uint32_t records) {
  EDASSERTMSG(texDetail < 5 && level >= 0 && level <= 3, "TrnTexLevelChunksAtOnce");
  if (level == 3) return records;
  // Chunks within this distance beyond the viewer's own on each side.
  const float outer = (kTexThreshold[texDetail] + float(level) * TRN_CHUNK_SIZE) / g_lodRecip;
  // Limited while still a float, so a huge quotient cannot overflow the integer conversion.
  const uint32_t reach = uint32_t(std::ceil(std::min(outer / TRN_CHUNK_SIZE, 1000.0f)));
  const uint64_t side = 2 * uint64_t(reach) + 1;
  return uint32_t(std::min<uint64_t>(side * (side + 1), records));
}

// Rates each splittable block by how far its height samples lie from the two triangles that would
// replace it. The result is 4 * sqrt(sum of squares) / sample count, rounded and capped at 255:
// one sample 45 off in a 2 x 2 block gives 4 * 45 / 9 = 20. The box building compares these bytes
// with its own limits, so a change of scale here shifts those too.
void TrnComputeChunkError(const TrnTerrain* t, TrnChunk* chunk, uint32_t cx, uint32_t cy) {
  EDASSERTMSG(chunk->buffer, "TrnChunk");
  const TrnTable& table = TrnTableGet();
  for (uint32_t k = 0; k < TRN_QUAD_SPLITTABLE; ++k) {
    const TrnQuadNode& q = table.quad[k];
    const uint32_t n = q.size, x = 32 * cx + q.x, y = 32 * cy + q.y;
    const float size = TRN_CELL_SIZE * float(n);
    const Vec3 p00{0, 0, Height(t, x, y)}, p10{size, 0, Height(t, x + n, y)};
    const Vec3 p01{0, -size, Height(t, x, y + n)}, p11{size, -size, Height(t, x + n, y + n)};
    Vec3 na, nb;
    Vec3TriangleNormal(na, p00, p10, p01);
    Vec3TriangleNormal(nb, p01, p10, p11);
    float sum = 0;
    for (uint32_t j = 0; j <= n; ++j)
      for (uint32_t i = 0; i <= n; ++i) {
        const float px = TRN_CELL_SIZE * float(i), py = -TRN_CELL_SIZE * float(j), pz = Height(t, x + i, y + j);
        const bool a = i + j <= n;
        const Vec3& nm = a ? na : nb;
        const Vec3& o = a ? p00 : p01;
        const float dist = nm.x * (px - o.x) + nm.y * (py - o.y) + nm.z * (pz - o.z);
        sum += dist * dist;
      }
    float root = sum, scale = float((n + 1) * (n + 1));
    MathFastSqrt(&root);
    MathFastRecip(&scale);
    const float e = 4.0f * root * scale;
    chunk->errors[k] = uint8_t(e >= 255.0f ? 255 : e > 0 ? int(e + 0.5f) : 0);
  }
}

// Stores the lowest vertex of each block, since the comparisons keep the smaller z; on a tie the
// earlier vertex stays. Blocks from 85 on are 2 x 2 cells and search their nine vertices directly.
void TrnComputeChunkPeaks(const TrnTerrain* t, TrnChunk* chunk, uint32_t cx, uint32_t cy) {
  EDASSERTMSG(chunk->buffer, "TrnChunk");
  const TrnTable& table = TrnTableGet();
  uint16_t* peaks = TrnChunkPeaks(chunk);
  const uint32_t x0 = 32 * cx, y0 = 32 * cy;
  const auto z = [&](uint16_t v) { return Height(t, x0 + table.vx[v], y0 + table.vy[v]); };
  for (uint32_t k = 85; k < TRN_QUAD_SPLITTABLE; ++k) {
    const TrnQuadNode& q = table.quad[k];
    uint16_t best = table.grid[33 * q.y + q.x];
    for (uint32_t j = 0; j <= 2; ++j)
      for (uint32_t i = 0; i <= 2; ++i) {
        const uint16_t v = table.grid[33 * (q.y + j) + q.x + i];
        if (z(v) < z(best)) best = v;
      }
    peaks[k] = best;
  }
  // Runs downwards because the children 4k + 1 to 4k + 4 must be settled before their parent.
  for (uint32_t k = 85; k-- > 0;) {
    uint16_t best = peaks[4 * k + 1];
    for (uint32_t c = 2; c <= 4; ++c)
      if (z(peaks[4 * k + c]) < z(best)) best = peaks[4 * k + c];
    peaks[k] = best;
  }
  float lo = Height(t, x0, y0), hi = lo;
  for (uint32_t j = 0; j <= 32; ++j)
    for (uint32_t i = 0; i <= 32; ++i) {
      const float h = Height(t, x0 + i, y0 + j);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  chunk->largestZ = hi;
  chunk->smallestZ = lo;
}

namespace {

// The flag keeps a chunk on the list once, though both its own change and those of several
// neighbours may ask for it.
void ListForDecimation(TrnChunk* c, Array<TrnChunk*>* decimation) {
  if (c->flags & TRN_CHUNK_ON_DECIMATE) return;
  c->flags |= TRN_CHUNK_ON_DECIMATE;
  decimation->Add(c);
}

// The box size a block at (x, y) calls for by the corner metrics.
uint32_t WantedSize(const float m[4], uint32_t x, uint32_t y, uint32_t b) {
  const float u = float(x) / 32.0f, v = float(y) / 32.0f;
  const float top = m[0] + (m[1] - m[0]) * u, bottom = m[2] + (m[3] - m[2]) * u;
  const float c = std::floor((top + (bottom - top) * v) * 2.0f / 3.0f);
  // A metric of 3 gives c = 2 and a limit of 5, so d stops at 4; a metric of 1 gives c = 0 and d =
  // 1. The answer is a power of two no larger than b.
  const float limit = 2.0f * c + 1.0f;
  uint32_t d = 1;
  while (d < b && float(2 * d) <= limit) d *= 2;
  return d;
}

}  // namespace

void TrnChunkPredecimate(TrnChunk* c, const Vec3& viewer, Array<TrnChunk*>* decimation) {
  EDASSERTMSG(c->requestMask == 0, "TrnChunkLod");
  // The box in use may be `working` itself, which is reset next, so it is saved in `previous`
  // first. The comparisons below need it there.
  if (c->current != &c->previous) TrnChunkBoxTakeOver(&c->previous, c->current);
  TrnChunkBox* box = &c->working;
  const TrnChunkBox* prev = &c->previous;
  TrnChunkBoxReset(box);
  uint32_t sides = 0;
  bool changed;
  if (c->flags & TRN_CHUNK_NEAREST) {
    TrnChunkBoxFull(box);
    changed = box->signature != prev->signature;
    if (changed) sides = 15;
  } else {
    const float s = 1.0f / g_lodRecip;
    const float px[4] = {c->worldX, c->worldX + TRN_CHUNK_SIZE, c->worldX, c->worldX + TRN_CHUNK_SIZE};
    const float py[4] = {c->worldY, c->worldY, c->worldY - TRN_CHUNK_SIZE, c->worldY - TRN_CHUNK_SIZE};
    float m[4];
    for (int i = 0; i < 4; ++i) {
      const float dx = px[i] - viewer.x, dy = py[i] - viewer.y, dz = c->corners[i] - viewer.z;
      const float r2 = dx * dx + dy * dy + dz * dz;
      // The fourth-power term coarsens distant ground faster than distance alone. With s = 1, a
      // corner 20000 away gives (20000 + 16000) / 5000 = 7.2 instead of 4.
      m[i] = (std::sqrt(r2) + 1e-13f * r2 * r2) * s / 5000.0f;
    }
    const TrnTable& table = TrnTableGet();
    const auto error = [&](uint32_t k) { return k < TRN_QUAD_SPLITTABLE ? int(c->errors[k]) : 0; };
    // Each split pops one block and pushes four, a net three. Sizes 32, 16, 8 and 4 push and size
    // 2 does not, so at most 13 entries are in use.
    uint16_t stack[3 * 5 + 1];
    uint32_t top = 0;
    stack[top++] = 0;
    while (top) {
      const uint32_t a = stack[--top];
      const TrnQuadNode& q = table.quad[a];
      const uint32_t b = q.size;
      EDASSERTMSG(b >= 2, "TrnChunkLod");
      uint32_t d = WantedSize(m, q.x, q.y, b);
      // Coarsen while the finer blocks would not be much better than their parent.
      while (d < b) {
        // Only the four blocks of size d in the first corner are sampled. One of them must beat
        // its parent by more than 6: with a parent at 20, a child at 13 keeps d, while 14 lets it
        // double.
        uint32_t first = a;
        while (table.quad[first].size > d) first = 4 * first + 1;
        const uint32_t parent = TrnQuadParent(first);
        bool better = false;
        for (uint32_t i = 0; i < 4; ++i) better |= error(first + i) < error(parent) - 6;
        if (better) break;
        d *= 2;
      }
      // A block that came out whole is still split once when its own error is above 40.
      if (d == b && error(a) > 40) d = b / 2;
      if (d < b) {
        TrnChunkBoxMarkSplit(box, a);
        // Collects the chunk sides touched by blocks whose split state differs from the previous
        // box; only neighbours across those sides are listed below.
        if (!TrnChunkBoxIsSplit(prev, a)) sides |= q.edgeMask;
        if (b > 2)
          for (uint32_t i = 1; i <= 4; ++i) stack[top++] = uint16_t(4 * a + i);
      } else if (TrnChunkBoxIsSplit(prev, a)) {
        sides |= q.edgeMask;
      }
    }
    changed = box->nodeCount != prev->nodeCount || box->signature != prev->signature;
  }
  // A new chunk's sides all change: its neighbours refine towards it.
  if (c->flags & TRN_CHUNK_FIRST_STITCH) sides = 15;
  if (c->flags & TRN_CHUNK_JUST_BUILT) {
    changed = true;
    c->flags &= ~TRN_CHUNK_JUST_BUILT;
  }
  if (changed) {
    c->current = &c->previous;
    ListForDecimation(c, decimation);
  } else {
    // The whole box comes back, its block triangulation with it: the stage-1
    // splits of its neighbours are applied to these bits.
    TrnChunkBoxTakeOver(box, &c->previous);
  }
  for (uint32_t i = 0; i < 4; ++i)
    if ((sides >> i) & 1)
      if (TrnChunk* n = c->neighbours[i]; n && (n->flags & TRN_CHUNK_LIVE)) ListForDecimation(n, decimation);
}

// A buffer already holding this chunk position is left untouched. The key covers neither heights
// nor terrain, so `lastX` or `lastY` must be reset when either changes.
void TrnMapBuildLodVertices(TrnLodVertexBuffer* buffer, const TrnTerrain* t, uint32_t cx, uint32_t cy) {
  EDASSERTMSG(t && cx < uint32_t(t->chunksX) && cy < uint32_t(t->chunksY), "TrnMap");
  if (buffer->lastX == cx && buffer->lastY == cy) return;
  const TrnTable& table = TrnTableGet();
  // Texture coordinates keep half a texel of a 1024-texel chunk texture clear of its edges.
  float tc[33];
  // k = 0 gives 1/2048, k = 16 gives 0.5 and k = 32 gives 2047/2048.
  for (uint32_t k = 0; k <= 32; ++k) tc[k] = 1.0f / 2048.0f + (float(k) / 32.0f) * (1.0f - 1.0f / 1024.0f);
  for (uint32_t r = 0; r <= 32; ++r)
    for (uint32_t c = 0; c <= 32; ++c) {
      // Grid positions are global, so column 32 of one chunk and column 0 of the next read the
      // same height and their edges meet.
      const uint32_t gx = 32 * cx + c, gy = 32 * cy + r;
      TrnLodVertex& v = buffer->vertices[table.grid[33 * r + c]];
      v.x = t->x0 + TRN_CELL_SIZE * float(gx);
      v.y = t->y1 - TRN_CELL_SIZE * float(gy);
      v.z = Height(t, gx, gy);
      float n[3];
      TrnNearVertexNormal(t, int32_t(gx), int32_t(gy), n);
      v.nx = n[0], v.ny = n[1], v.nz = n[2];
      v.u = tc[c];
      v.v = tc[r];
    }
  buffer->lastX = cx;
  buffer->lastY = cy;
}

namespace {

bool BinBit(const TrnChunkBox* box, uint32_t bit) { return (box->bintreeBits[bit / 8] >> (bit % 8)) & 1; }

}  // namespace

void TrnChunkEmitTriangles(TrnChunk* c) {
  EDASSERTMSG((c->flags & TRN_CHUNK_ON_TRIANGULATE) && c->pendingTriangles == 0, "TrnChunkLod");
  c->flags &= ~TRN_CHUNK_ON_TRIANGULATE;
  if (c->flags & TRN_CHUNK_NEAR) {
    // A near chunk gets no index list here; only the count is set.
    c->pendingTriangles = 4096;
    return;
  }
  const TrnTable& table = TrnTableGet();
  TrnChunkBox* box = c->current;
  // Shared by all terrains (game thread); keeps its storage, room for the
  // finest triangulation of 32 x 32 cells from the first use.
  constexpr uint32_t kFinest = TRN_CHUNK_FINEST_INDICES;
  static Array<uint16_t> out;
  out.SetCount(0);
  out.Reserve(kFinest);
  uint32_t highest = 0;
  TrnChunkBoxRewind(box);
  const uint16_t* leaves;
  while (uint32_t count = TrnChunkBoxReadLeaves(box, &leaves))
    for (uint32_t l = 0; l < count; ++l) {
      const TrnQuadNode& q = table.quad[leaves[l]];
      // A leaf of n x n cells owns bintree nodes 0 to 4n² - 3: for n = 2 that is 2 + 4 + 8 = 14
      // nodes, the last being 13. `shift` scales the table's 32-cell coordinates down to the leaf.
      const uint32_t n = q.size, shift = 32 / n, last = 4 * n * n - 3;
      uint16_t stack[2 * 11 + 2];
      uint32_t top = 0;
      stack[top++] = 1, stack[top++] = 0;
      while (top) {
        const uint32_t node = stack[--top];
        if (!BinBit(box, q.bitOffset + node)) continue;
        // The children of a node are 2 * node + 2 and 2 * node + 3, and the first one's bit marks
        // the split. The range test comes first so that no bit of another leaf is read.
        if (2 * node + 3 <= last && BinBit(box, q.bitOffset + 2 * node + 2)) {
          stack[top++] = uint16_t(2 * node + 3), stack[top++] = uint16_t(2 * node + 2);
          continue;
        }
        const TrnBinNode& b = table.bin[node];
        for (uint16_t v : {b.apex, b.left, b.right}) {
          const uint16_t g = table.grid[33 * (q.y + table.vy[v] / shift) + q.x + table.vx[v] / shift];
          out.Add(g);
          if (g > highest) highest = g;
        }
      }
    }
  // Counts indices, three for each triangle.
  c->pendingTriangles = out.Count();
  c->pendingVertexRange = out.Count() ? highest + 1 : 0;
  // The chunk keeps its buffer for the next emission, sized at once for the
  // finest triangulation of its 32 x 32 cells so that a finer level later
  // does not cost another block.
  if (out.Count() > c->pendingCapacity) {
    const uint32_t capacity = out.Count() > kFinest ? out.Count() : kFinest;
    // The old indices need no copying, as the whole list is written again below.
    MemFree(c->pendingData);
    c->pendingData = static_cast<uint16_t*>(MemAlloc(capacity * sizeof(uint16_t), 0, __FILE__, __LINE__));
    c->pendingCapacity = capacity;
  }
  if (out.Count()) memcpy(c->pendingData, out.Data(), out.Count() * sizeof(uint16_t));
}

// Altitude under a circular footprint: the lowest ground within the disc, on
// the full-resolution cells or on the meshes as drawn.
#include "Engine/Map/TrnQueryInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kTrnQueryAltInf = std::numeric_limits<float>::infinity();
constexpr float kRecip96 = 1.0f / 96.0f;

// Records into *m the z where the edge (P, P + D) lies within the disc;
// true when it touches it. An end inside while the other is outside is not
// recorded: only the crossing.
bool AltitudeEdge(const Vec3& p, const Vec3& d, float r, float* m) {
  const float r2 = r * r;
  const float ex = p.x + d.x, ey = p.y + d.y;
  if (p.x * p.x + p.y * p.y < r2 && ex * ex + ey * ey < r2) {
    *m = std::min(*m, std::min(p.z, p.z + d.z));
    return true;
  }
  const float q = 2.0f * (p.x * d.x + p.y * d.y);
  const float c = p.x * p.x + p.y * p.y - r2;
  const float a = d.x * d.x + d.y * d.y;
  bool touched = false;
  const auto record = [&](float f) {
    if (f >= 0.0f && f <= 1.0f) {
      *m = std::min(*m, p.z + f * d.z);
      touched = true;
    }
  };
  if (a == 0.0f) {
    if (q != 0.0f) record(-c / q);
    return touched;
  }
  const float disc = q * q - 4.0f * a * c;
  if (disc < 0.0f) return false;
  const float s = std::sqrt(disc);
  record((-q + s) / (2.0f * a));
  record((-q - s) / (2.0f * a));
  return touched;
}

// The point lies inside the clockwise triangle or on its boundary.
bool Holds(const Vec3 p[3], float x, float y) {
  for (int k = 0; k < 3; ++k) {
    const Vec3& a = p[k];
    const Vec3& b = p[(k + 1) % 3];
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) > 0.0f) return false;
  }
  return true;
}

}  // namespace

Vec3 PlaneLowestOnCircle(const Plane& plane, float r) {
  const float a = plane.normal.x, b = plane.normal.y, c = plane.normal.z;
  EDASSERTMSG(a != 0.0f || b != 0.0f, "TrnQueryAlt");
  const float len = std::sqrt(a * a + b * b);
  const float z1 = -(plane.d + r * len) / c, z2 = -(plane.d - r * len) / c;
  const float sign = z1 <= z2 ? 1.0f : -1.0f;
  return {sign * r * a / len, sign * r * b / len, std::min(z1, z2)};
}

bool TrnQueryAltitudeTriangle(const Vec3 p[3], float r, uint32_t flags, float* altitude, Vec3* normalSum) {
  float m = kTrnQueryAltInf;
  bool touched = false;
  for (int k = 0; k < 3; ++k) touched |= AltitudeEdge(p[k], Vec3Diff(p[(k + 1) % 3], p[k]), r, &m);
  if (!touched) {
    const float r2 = r * r;
    bool allOutside = true;
    for (int k = 0; k < 3; ++k) allOutside &= p[k].x * p[k].x + p[k].y * p[k].y >= r2;
    if (!allOutside) {
      if (flags & 1) *altitude = std::min(*altitude, std::min(p[0].z, std::min(p[1].z, p[2].z)));
      if (flags & 2) {
        Vec3 n;
        Vec3AddTo(*normalSum, Vec3TriangleNormal(n, p[0], p[1], p[2]));
      }
      return true;
    }
    if (!Holds(p, 0, 0)) return false;
  }
  if (flags & 1) {
    *altitude = std::min(*altitude, m);
    const Plane plane = PlaneFromPoints(p[0], p[1], p[2]);
    if (plane.normal.x != 0.0f || plane.normal.y != 0.0f) {
      const Vec3 q = PlaneLowestOnCircle(plane, r);
      if (!touched || Holds(p, q.x, q.y)) *altitude = std::min(*altitude, q.z);
    } else {
      *altitude = std::min(*altitude, p[0].z);
    }
  }
  if (flags & 2) {
    Vec3 n;
    Vec3AddTo(*normalSum, Vec3TriangleNormal(n, p[0], p[1], p[2]));
  }
  return true;
}

bool TrnQueryDiscCells(const TrnTerrain* t, float x, float y, float r, uint32_t cells[4], uint32_t chunks[4]) {
  const float left = std::max(x - r, t->x0), right = std::min(x + r, t->x1);
  const float bottom = std::max(y - r, t->y0), top = std::min(y + r, t->y1);
  if (!(left < right) || !(top > bottom)) return false;
  // The cell of the floor and of the ceiling of v, limited to [0, limit],
  // without the rounding calls: conversion truncates, which is the floor for
  // the positive values that reach it, and one more where it dropped a
  // fraction is the ceiling.
  const auto floorCell = [](float v, uint32_t limit) {
    return !(v > 0.0f) ? 0u : v >= float(limit) ? limit : uint32_t(v);
  };
  const auto ceilCell = [](float v, uint32_t limit) {
    if (!(v > 0.0f)) return 0u;
    if (v >= float(limit)) return limit;
    const uint32_t down = uint32_t(v);
    return down + (float(down) < v ? 1u : 0u);
  };
  cells[0] = floorCell((left - t->x0) * kRecip96, t->width);
  cells[1] = floorCell((t->y1 - top) * kRecip96, t->height);
  cells[2] = ceilCell((right - t->x0) * kRecip96, t->width);
  cells[3] = ceilCell((t->y1 - bottom) * kRecip96, t->height);
  chunks[0] = cells[0] >> 5, chunks[1] = cells[1] >> 5;
  chunks[2] = (cells[2] + 31) >> 5, chunks[3] = (cells[3] + 31) >> 5;
  return cells[0] < cells[2] && cells[1] < cells[3];
}

namespace {

// The full-resolution cells of chunk (cx, cy) inside the cell rectangle.
bool ChunkCells(const TrnTerrain* t, uint32_t cx, uint32_t cy, const uint32_t cells[4], float x, float y, float r,
                uint32_t flags, float* alt, Vec3* sum) {
  const uint32_t i0 = std::max(cells[0], 32 * cx), i1 = std::min(cells[2], 32 * cx + 32);
  const uint32_t j0 = std::max(cells[1], 32 * cy), j1 = std::min(cells[3], 32 * cy + 32);
  bool found = false;
  const float reach = 1.5f * (r + 1.0f);
  // Rows of the chunk's tile and of the tile east of it (its column 0 is the
  // chunk's last vertex column).
  const TrnTiled& m = t->map.heights;
  const auto row = [&](uint32_t tileX, uint32_t j) {
    return reinterpret_cast<const float*>(m.tiles.Data()[(j / 32) * m.tilesX + tileX]) + 32 * (j % 32);
  };
  for (uint32_t j = j0; j < j1; ++j) {
    const float ya = t->y1 - TRN_CELL_SIZE * float(j) - y;
    const float *north = row(cx, j), *northEast = row(cx + 1, j);
    const float *south = row(cx, j + 1), *southEast = row(cx + 1, j + 1);
    for (uint32_t i = i0; i < i1; ++i) {
      const uint32_t n = i + 1 - 32 * cx;
      const float zA = north[n - 1], zC = south[n - 1];
      const float zB = n < 32 ? north[n] : northEast[0], zD = n < 32 ? south[n] : southEast[0];
      const float xa = t->x0 + TRN_CELL_SIZE * float(i) - x;
      const Vec3 a{xa, ya, zA}, b{xa + TRN_CELL_SIZE, ya, zB};
      const Vec3 c{xa, ya - TRN_CELL_SIZE, zC};
      const Vec3 d{xa + TRN_CELL_SIZE, ya - TRN_CELL_SIZE, zD};
      const Vec3 upper[3] = {a, b, c}, lower[3] = {b, d, c};
      // The centre's side of the north-east to south-west diagonal, scaled by
      // root 2: a half of the cell the disc stays clear of by a wide margin
      // (far beyond rounding in the triangle's tests) can neither touch nor
      // hold it and is passed over.
      const float side = ya - xa - TRN_CELL_SIZE;
      if (!(side > reach)) found |= TrnQueryAltitudeTriangle(upper, r, flags, alt, sum);
      if (!(-side > reach)) found |= TrnQueryAltitudeTriangle(lower, r, flags, alt, sum);
    }
  }
  return found;
}

// Step 7: the floor, the normal, and a miss's zero altitude.
bool Finish(const TrnTerrain* t, bool found, float alt, const Vec3& sum, float* altitude, Vec3* normal) {
  if (normal) {
    *normal = {0, 0, 0};
    if (found) {
      float k = Vec3LengthSq(sum);
      if (k > 0) {
        MathFastRsqrt(&k);
        *normal = Vec3Scaled(sum, k);
      }
    }
  }
  if (altitude) {
    if ((t->flags & TRN_FLAG_FLOOR) && alt > 0) {
      *altitude = 0;
      if (normal) *normal = {0, 0, -1};
      return true;
    }
    *altitude = found ? alt : 0.0f;
  }
  return found;
}

}  // namespace

bool TrnQueryAltitude(const TrnTerrain* t, float x, float y, float radius, float* altitude, Vec3* normal) {
  EDASSERTMSG(t, "TrnQueryAlt");
  EDASSERTMSG(radius >= 0, "TrnQueryAlt");
  const float r = std::max(radius, 1.0f);
  uint32_t cells[4], chunks[4];
  if (!TrnQueryDiscCells(t, x, y, r, cells, chunks)) {
    if (altitude) *altitude = 0;
    if (normal) *normal = {0, 0, 0};
    return false;
  }
  const uint32_t flags = (altitude ? 1u : 0u) | (normal ? 2u : 0u);
  float alt = kTrnQueryAltInf;
  Vec3 sum{0, 0, 0};
  bool found = false;
  for (uint32_t cy = chunks[1]; cy < chunks[3]; ++cy)
    for (uint32_t cx = chunks[0]; cx < chunks[2]; ++cx) found |= ChunkCells(t, cx, cy, cells, x, y, r, flags, &alt, &sum);
  return Finish(t, found, alt, sum, altitude, normal);
}

const TrnChunkBox* TrnQueryDrawnBox(TrnTerrain* t, uint32_t cx, uint32_t cy, TrnChunk** chunk) {
  EDASSERTMSG(cx < t->chunks.chunksX && cy < t->chunks.chunksY, "TrnQuery");
  TrnChunk* c = t->chunks.slots[TrnChunkIndex(&t->chunks, cx, cy)];
  *chunk = c;
  if (!c) return nullptr;
  TrnRunTasksForChunk(t, c, 3);
  if ((c->flags & TRN_CHUNK_FIRST_STITCH) || !c->current) return nullptr;
  return c->current;
}

namespace {

// One chunk's drawn mesh: quadtree nodes pruned against the disc, wholly
// covered nodes answered by their lowest vertex, the rest by their triangles.
bool ChunkLod(const TrnTerrain* t, const TrnChunk* c, const TrnChunkBox* box, float x, float y, float r, float* alt,
              uint16_t* nodes, uint16_t* leaves) {
  const TrnTable& table = TrnTableGet();
  const float r2 = r * r;
  const uint32_t gx = 32 * c->chunkX, gy = 32 * c->chunkY;
  const bool peaks = !(c->flags & TRN_CHUNK_NEED_ERROR);
  const uint16_t* peak = reinterpret_cast<const uint16_t*>(c->buffer);
  bool found = false;
  uint32_t top = 0, leafCount = 0;
  if (TrnChunkBoxIsSplit(box, 0))
    for (uint16_t k = 4; k >= 1; --k) nodes[top++] = k;
  else
    nodes[top++] = 0;
  while (top) {
    const uint32_t k = nodes[--top];
    const TrnQuadNode& q = table.quad[k];
    const float left = c->worldX + TRN_CELL_SIZE * float(q.x) - x, right = left + TRN_CELL_SIZE * float(q.size);
    const float ntop = c->worldY - TRN_CELL_SIZE * float(q.y) - y, bottom = ntop - TRN_CELL_SIZE * float(q.size);
    uint32_t inside = 0;
    for (float cxr : {left, right})
      for (float cyr : {ntop, bottom}) inside += r2 > cxr * cxr + cyr * cyr;
    if (inside == 4 && q.size == 1) {
      const uint32_t i = gx + q.x, j = gy + q.y;
      *alt = std::min({*alt, TrnQz(t, i, j), TrnQz(t, i + 1, j), TrnQz(t, i, j + 1), TrnQz(t, i + 1, j + 1)});
      found = true;
      continue;
    }
    if (inside == 4 && peaks) {
      const uint16_t v = peak[k];
      *alt = std::min(*alt, TrnQz(t, gx + table.vx[v], gy + table.vy[v]));
      found = true;
      continue;
    }
    // A covered node of a chunk whose lowest vertices await their rebuild is
    // read through its triangles rather than left out.
    const bool overlaps = left < r && right > -r && bottom < r && ntop > -r;
    if (inside == 0 && !overlaps) continue;
    if (k < TRN_QUAD_SPLITTABLE && TrnChunkBoxIsSplit(box, k))
      for (uint32_t i = 4; i >= 1; --i) nodes[top++] = uint16_t(4 * k + i);
    else
      leaves[leafCount++] = uint16_t(k);
  }
  for (uint32_t l = 0; l < leafCount; ++l) {
    const TrnQuadNode& q = table.quad[leaves[l]];
    const uint32_t s = q.size, o = q.bitOffset;
    uint16_t tris[2 * 11 + 2];
    uint32_t tt = 0;
    tris[tt++] = 1, tris[tt++] = 0;
    while (tt) {
      const uint32_t p = tris[--tt];
      const TrnBinNode& b = table.bin[p];
      Vec3 v[3];
      const uint16_t ids[3] = {b.apex, b.left, b.right};
      for (int i = 0; i < 3; ++i) {
        const uint32_t ci = q.x + table.vx[ids[i]] * s / 32, cj = q.y + table.vy[ids[i]] * s / 32;
        v[i] = {c->worldX + TRN_CELL_SIZE * float(ci) - x, c->worldY - TRN_CELL_SIZE * float(cj) - y,
                TrnQz(t, gx + ci, gy + cj)};
      }
      if (TrnBinSplit(box, o, s, p)) {
        if (TrnQueryAltitudeTriangle(v, r, 0, alt, nullptr)) tris[tt++] = uint16_t(2 * p + 3), tris[tt++] = uint16_t(2 * p + 2);
      } else {
        found |= TrnQueryAltitudeTriangle(v, r, 1, alt, nullptr);
      }
    }
  }
  return found;
}

}  // namespace

bool TrnQueryAltitudeLod(TrnTerrain* t, float x, float y, float radius, float* altitude) {
  EDASSERTMSG(t && !t->busy, "TrnQueryAlt");
  EDASSERTMSG(radius >= 0, "TrnQueryAlt");
  const float r = std::max(radius, 1.0f);
  uint32_t cells[4], chunks[4];
  if (!TrnQueryDiscCells(t, x, y, r, cells, chunks)) {
    if (altitude) *altitude = 0;
    return false;
  }
  auto* nodes = static_cast<uint16_t*>(TrnScratchAcquire(1));
  auto* leaves = static_cast<uint16_t*>(TrnScratchAcquire(2));
  float alt = kTrnQueryAltInf;
  bool found = false;
  for (uint32_t cy = chunks[1]; cy < chunks[3]; ++cy)
    for (uint32_t cx = chunks[0]; cx < chunks[2]; ++cx) {
      TrnChunk* c;
      if (const TrnChunkBox* box = TrnQueryDrawnBox(t, cx, cy, &c))
        found |= ChunkLod(t, c, box, x, y, r, &alt, nodes, leaves);
      else
        found |= ChunkCells(t, cx, cy, cells, x, y, r, 1, &alt, nullptr);
    }
  TrnScratchRelease(2);
  TrnScratchRelease(1);
  return Finish(t, found, alt, {0, 0, 0}, altitude, nullptr);
}

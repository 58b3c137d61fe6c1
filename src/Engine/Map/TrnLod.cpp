#include "Engine/Map/TrnLodApi.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Map/TrnTableApi.h"
#include "Engine/Map/TrnTerrainApi.h"

#include <algorithm>
#include <cmath>

namespace {

float g_lodRecip = 1.0f;

// World distance beyond which the texture level grows, by texture detail.
constexpr float kTexThreshold[5] = {1535.6929f, 1535.6929f, 3071.6929f, 3071.6929f, 3071.6929f};

float Height(const TrnTerrain* t, uint32_t x, uint32_t y) {
  return *reinterpret_cast<const float*>(TrnTiledAt(&t->map.heights, x, y));
}

}  // namespace

void TrnSetLodScale(TrnTerrain* terrain, float scale) {
  if (terrain) EDASSERTMSG(!terrain->busy, "TrnSetLodScale");
  // NaN acts as the smallest scale too.
  g_lodRecip = 1.0f / (scale >= 0.1f ? scale : 0.1f);
}

float TrnLodScaleRecip() { return g_lodRecip; }

int32_t TrnClassifyChunk(TrnChunk* c, uint32_t texDetail, const Vec3& viewer) {
  EDASSERTMSG(texDetail < 5, "TrnClassifyChunk");
  const auto outside = [](float v, float lo, float hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0f; };
  const float dx = outside(viewer.x, c->worldX, c->worldX + TRN_CHUNK_SIZE);
  const float dy = outside(viewer.y, c->worldY - TRN_CHUNK_SIZE, c->worldY);
  const float d = std::max(dx, dy) * g_lodRecip;
  int32_t level = 0;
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
    if (!(c->flags & TRN_CHUNK_NEAR)) c->flags |= TRN_CHUNK_WAIT_NEAR;
    c->flags |= TRN_CHUNK_NEAR | TRN_CHUNK_NEAREST;
    return wasNearest ? 0 : 1;
  }
  c->flags &= ~nearMask;
  return wasNearest ? 1 : level != previous ? 2 : 0;
}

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

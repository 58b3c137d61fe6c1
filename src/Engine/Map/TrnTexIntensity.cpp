// Light intensity of the terrain's vertices: how much the ground faces the
// light, from the four triangles around each vertex.
#include "Engine/Map/TrnLightApi.h"

#include "Base/rtl/AssertApi.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr float kCell = TRN_CELL_SIZE;
constexpr uint32_t kTile = TRN_MAP_TILE;

struct V3 {
  float x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Never zero here: every triangle around a vertex spans 96 units in x and y.
V3 Unit(V3 a) {
  const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / len, a.y / len, a.z / len};
}

void CheckLight(const float light[3]) { EDASSERTMSG(light && light[1] == 0.0f, "TrnTexIntensity"); }
}  // namespace

uint8_t TrnIntensityVertex(float zc, float zUp, float zLeft, float zRight, float zDown, const float light[3]) {
  const V3 c{0, 0, zc}, u{0, -kCell, zUp}, l{-kCell, 0, zLeft}, r{kCell, 0, zRight}, d{0, kCell, zDown};
  const V3 na = Unit(Cross(Sub(l, c), Sub(u, c)));
  const V3 nb = Unit(Cross(Sub(c, r), Sub(u, r)));
  const V3 nc = Unit(Cross(Sub(d, c), Sub(l, c)));
  const V3 nd = Unit(Cross(Sub(d, r), Sub(c, r)));
  const V3 n = Unit({na.x + nb.x + nc.x + nd.x, na.y + nb.y + nc.y + nd.y, na.z + nb.z + nc.z + nd.z});
  float m = n.x * light[0] + n.z * light[2];
  m = m < 0.0f ? 0.0f : m > 1.0f ? 1.0f : m;
  float t = 1.0f - m;
  t *= t;
  t *= t;
  return uint8_t(std::lround((1.0f - t) * 255.0f));
}

void TrnIntensityBuild(uint32_t w, uint32_t h, const float light[3], const float* tiles, Array<uint8_t>* out) {
  CheckLight(light);
  EDASSERTMSG(out && w % kTile == 0 && h % kTile == 0 && (tiles || w * h == 0), "TrnTexIntensity");
  std::vector<float> rows(size_t(w) * h);
  const float* in = tiles;
  for (uint32_t ty = 0; ty < h / kTile; ++ty)
    for (uint32_t tx = 0; tx < w / kTile; ++tx)
      for (uint32_t y = 0; y < kTile; ++y, in += kTile)
        std::memcpy(&rows[size_t(ty * kTile + y) * w + tx * kTile], in, kTile * sizeof(float));
  const auto at = [&](uint32_t x, uint32_t y) { return rows[size_t(y) * w + x]; };
  const uint32_t first = out->Count();
  out->GrowToCount(first + w * h);
  uint8_t* dst = out->Data() + first;
  for (uint32_t ty = 0; ty < h / kTile; ++ty)
    for (uint32_t tx = 0; tx < w / kTile; ++tx)
      for (uint32_t y = ty * kTile; y < (ty + 1) * kTile; ++y)
        for (uint32_t x = tx * kTile; x < (tx + 1) * kTile; ++x) {
          const float zc = at(x, y);
          *dst++ = TrnIntensityVertex(zc, y ? at(x, y - 1) : zc, x ? at(x - 1, y) : zc, x + 1 < w ? at(x + 1, y) : zc,
                                      y + 1 < h ? at(x, y + 1) : zc, light);
        }
}

void TrnIntensityRelight(TrnTerrain* terrain, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  EDASSERTMSG(terrain, "TrnTexIntensity");
  CheckLight(terrain->tex.lightDir);
  TrnMap* map = &terrain->map;
  const int32_t w = int32_t(map->w), h = int32_t(map->h);
  x0 = x0 < 0 ? 0 : x0;
  y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > w + 1 ? w + 1 : x1;
  y1 = y1 > h + 1 ? h + 1 : y1;
  const auto z = [&](int32_t x, int32_t y) { return *reinterpret_cast<const float*>(TrnTiledAt(&map->heights, x, y)); };
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const float zc = z(x, y);
      const uint8_t v = TrnIntensityVertex(zc, y > 0 ? z(x, y - 1) : zc, x > 0 ? z(x - 1, y) : zc,
                                           x < w ? z(x + 1, y) : zc, y < h ? z(x, y + 1) : zc, terrain->tex.lightDir);
      *TrnTiledAt(&map->intensity, uint32_t(x), uint32_t(y)) = v;
    }
  }
}

// Light intensity of the terrain's vertices: how much the ground faces the
// light, from the four triangles around each vertex.
#include "Engine/Map/TrnLightApi.h"

#include "Base/rtl/AssertApi.h"

#include <cmath>
#include <immintrin.h>
#include <cstring>
#include <vector>

namespace {
constexpr float kTrnTexIntensityCell = TRN_CELL_SIZE;
constexpr uint32_t kTrnTexIntensityTile = TRN_MAP_TILE;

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
  const V3 c{0, 0, zc}, u{0, -kTrnTexIntensityCell, zUp}, l{-kTrnTexIntensityCell, 0, zLeft}, r{kTrnTexIntensityCell, 0, zRight}, d{0, kTrnTexIntensityCell, zDown};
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

// Four vertices at a time: the same operations as TrnIntensityVertex in the
// same order, lane by lane (SSE arithmetic, square root and division are
// correctly rounded like the scalar ones), so the bytes are identical.
namespace {
struct V4 {
  __m128 x, y, z;
};
V4 Sub4(const V4& a, const V4& b) { return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)}; }
V4 Cross4(const V4& a, const V4& b) {
  return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)), _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
          _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}
V4 Unit4(const V4& a) {
  const __m128 len =
      _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, a.x), _mm_mul_ps(a.y, a.y)), _mm_mul_ps(a.z, a.z)));
  return {_mm_div_ps(a.x, len), _mm_div_ps(a.y, len), _mm_div_ps(a.z, len)};
}

// The intensities of the four vertices whose heights start at `c` in a row
// padded by one column on each side; `up` and `down` are the rows around it.
int32_t Intensity4(const float* up, const float* c, const float* down, const float light[3]) {
  const __m128 zero = _mm_setzero_ps(), cell = _mm_set1_ps(kTrnTexIntensityCell), ncell = _mm_set1_ps(-kTrnTexIntensityCell);
  const __m128 zc = _mm_loadu_ps(c);
  const V4 vc{zero, zero, zc}, u{zero, ncell, _mm_loadu_ps(up)}, l{ncell, zero, _mm_loadu_ps(c - 1)},
      r{cell, zero, _mm_loadu_ps(c + 1)}, d{zero, cell, _mm_loadu_ps(down)};
  const V4 na = Unit4(Cross4(Sub4(l, vc), Sub4(u, vc)));
  const V4 nb = Unit4(Cross4(Sub4(vc, r), Sub4(u, r)));
  const V4 nc = Unit4(Cross4(Sub4(d, vc), Sub4(l, vc)));
  const V4 nd = Unit4(Cross4(Sub4(d, r), Sub4(vc, r)));
  const V4 n = Unit4({_mm_add_ps(_mm_add_ps(_mm_add_ps(na.x, nb.x), nc.x), nd.x),
                      _mm_add_ps(_mm_add_ps(_mm_add_ps(na.y, nb.y), nc.y), nd.y),
                      _mm_add_ps(_mm_add_ps(_mm_add_ps(na.z, nb.z), nc.z), nd.z)});
  __m128 m = _mm_add_ps(_mm_mul_ps(n.x, _mm_set1_ps(light[0])), _mm_mul_ps(n.z, _mm_set1_ps(light[2])));
  // max first: a NaN becomes 0, as the scalar path's conversion of NaN ends as byte 0.
  const __m128 one = _mm_set1_ps(1.0f);
  m = _mm_min_ps(_mm_max_ps(m, zero), one);
  __m128 t = _mm_sub_ps(one, m);
  t = _mm_mul_ps(t, t);
  t = _mm_mul_ps(t, t);
  const __m128 v = _mm_mul_ps(_mm_sub_ps(one, t), _mm_set1_ps(255.0f));
  // Round half away from zero (v is in [0, 255], so its fraction is exact).
  __m128i i = _mm_cvttps_epi32(v);
  const __m128 frac = _mm_sub_ps(v, _mm_cvtepi32_ps(i));
  i = _mm_sub_epi32(i, _mm_castps_si128(_mm_cmpge_ps(frac, _mm_set1_ps(0.5f))));
  i = _mm_packs_epi32(i, i);
  return _mm_cvtsi128_si32(_mm_packus_epi16(i, i));
}
}  // namespace

void TrnIntensityBuild(uint32_t w, uint32_t h, const float light[3], const float* tiles, Array<uint8_t>* out) {
  CheckLight(light);
  EDASSERTMSG(out && w % kTrnTexIntensityTile == 0 && h % kTrnTexIntensityTile == 0 && (tiles || w * h == 0), "TrnTexIntensity");
  // Rows with one padding column on each side repeating the edge vertex, which
  // stands in for the missing neighbour.
  const size_t stride = size_t(w) + 2;
  std::vector<float> rows(stride * h);
  const float* in = tiles;
  for (uint32_t ty = 0; ty < h / kTrnTexIntensityTile; ++ty)
    for (uint32_t tx = 0; tx < w / kTrnTexIntensityTile; ++tx)
      for (uint32_t y = 0; y < kTrnTexIntensityTile; ++y, in += kTrnTexIntensityTile)
        std::memcpy(&rows[size_t(ty * kTrnTexIntensityTile + y) * stride + 1 + tx * kTrnTexIntensityTile], in, kTrnTexIntensityTile * sizeof(float));
  for (uint32_t y = 0; y < h; ++y) {
    float* row = &rows[y * stride];
    row[0] = row[1];
    row[w + 1] = row[w];
  }
  const uint32_t first = out->Count();
  out->GrowToCount(first + w * h);
  uint8_t* dst = out->Data() + first;
  const uint32_t tilesX = w / kTrnTexIntensityTile;
  for (uint32_t y = 0; y < h; ++y) {
    const float* c = &rows[y * stride + 1];
    const float* up = y ? c - stride : c;
    const float* down = y + 1 < h ? c + stride : c;
    uint8_t* tileRow = dst + (size_t(y / kTrnTexIntensityTile) * tilesX * kTrnTexIntensityTile + y % kTrnTexIntensityTile) * kTrnTexIntensityTile;
    for (uint32_t x = 0; x < w; x += 4) {
      const int32_t four = Intensity4(up + x, c + x, down + x, light);
      std::memcpy(tileRow + size_t(x / kTrnTexIntensityTile) * kTrnTexIntensityTile * kTrnTexIntensityTile + x % kTrnTexIntensityTile, &four, 4);
    }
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

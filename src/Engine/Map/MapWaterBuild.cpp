// The water's procedural textures, its disc and the size of its reflection
// target.
#include "Engine/Map/MapWaterApi.h"

#include "Engine/Graphics/GrGeoApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

// Column i holds floor(255 / (i / width + 1)^8), repeated down every row. It starts at 255, and
// halfway across 255 / 1.5^8 = 9.9 is stored as 9.
void MapWaterFalloffTexels(uint32_t width, uint32_t rows, uint8_t* out) {
  for (uint32_t i = 0; i < width; ++i) {
    const double v = std::floor(255.0 / std::pow(double(i) / double(width) + 1.0, 8.0));
    for (uint32_t r = 0; r < rows; ++r) out[r * width + i] = uint8_t(v);
  }
}

// The peak of 255 sits at texel (side / 2, side / 2). A quarter of the width away, f is 0.583 and
// its eighth power leaves 3.
void MapWaterRadialTexels(uint32_t side, uint8_t* out) {
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const double u = double(x) / side - 0.5, v = double(y) / side - 0.5;
      const double f = 1.0 - 1.6666666 * std::sqrt(u * u + v * v);
      // Past 0.6 of the width the base turns negative; its even power must not light the corners.
      const double value = f > 0 ? std::floor(255.0 * std::pow(f, 8.0)) : 0.0;
      out[y * side + x] = uint8_t(std::clamp(value, 0.0, 255.0));
    }
}

// Each texel takes two signed bytes, the cosine sum and then the sine sum, so `out` needs 2 * side
// * side bytes. The weights add up to 112, which keeps level 0 inside int8_t; each further level
// scales the sums by 0.75, giving at most 84 at level 1.
void MapWaterBumpTexels(uint32_t side, uint32_t level, int8_t* out) {
  const double k = std::pow(0.75, double(level));
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const double u = double(x) / side - 0.5, v = double(y) / side - 0.5;
      const double a1 = (0.85 * u - v) * 150, a2 = (0.85 * v - u) * 80, a3 = (u + v) * 140, a4 = (u + v) * 55;
      const double c = (24 * std::cos(a3) + 32 * std::cos(a2) + 24 * std::cos(a1) + 32 * std::cos(a4)) * k;
      const double s = (24 * std::sin(a3) + 32 * std::sin(a2) + 24 * std::sin(a1) + 32 * std::sin(a4)) * k;
      out[2 * (y * side + x)] = int8_t(std::lround(c));
      out[2 * (y * side + x) + 1] = int8_t(std::lround(s));
    }
}

ImgSize MapWaterTargetSize(uint32_t width, uint32_t height, bool highRes, uint32_t videoMemory) {
  // A side of 1 has bw = 0, and the shift by bw - 1 further down would wrap; a side of 0 wraps
  // already in bw.
  if (width < 2 || height < 2) return {0, 0};
  // Exponents of the largest powers of two not above the sides: 1920 and 1080 both give 10, so the
  // target is 1024 x 512 in high resolution and 512 x 256 otherwise.
  const uint32_t bw = uint32_t(std::bit_width(width)) - 1, bh = uint32_t(std::bit_width(height)) - 1;
  uint32_t w, h;
  if (highRes && videoMemory >= MAP_WATER_HIGH_RES_MEMORY) {
    w = std::min(1u << bw, 1024u), h = std::min(1u << bh, 512u);
  } else {
    w = std::min(1u << (bw - 1), 512u), h = std::min(1u << (bh - 1), 256u);
  }
  h = std::min(h, w);
  // Limits the shape to 8:1. A 2048 x 100 view without high resolution gives 512 x 32 before this
  // line and 256 x 32 after it.
  w = std::min(w, 8 * h);
  return {w, h};
}

namespace {
struct DiscVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr uint32_t kDiscFormat = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEX0;
static_assert(sizeof(DiscVertex) == 32);
}  // namespace

HGrModel MapWaterBuildDisc(float range, HGrMaterial material) {
  constexpr uint32_t rings = MAP_WATER_RINGS, n = MAP_WATER_RING_VERTICES;
  constexpr uint32_t vertexCount = 1 + rings * n;
  constexpr uint32_t indexCount = 3 * (n + (rings - 1) * n * 2);
  DiscVertex vertices[vertexCount];
  uint16_t indices[indexCount];
  // Texture set 0 carries the horizontal position: the stage transforms scale it.
  vertices[0] = {0, 0, 0, 0, 0, -1, 0, 0};
  for (uint32_t a = 0; a < rings; ++a) {
    // Squaring t packs the rings towards the centre: t = 0.5 lands at a quarter of the range, and
    // the last ring lies on the range itself.
    const float t = float(a) / float(rings - 1), radius = t * t * range;
    for (uint32_t i = 0; i < n; ++i) {
      const float angle = 2 * std::numbers::pi_v<float> * float(i) / float(n);
      const float x = radius * std::cos(angle), y = radius * std::sin(angle);
      vertices[1 + a * n + i] = {x, y, 0, 0, 0, -1, x, y};
    }
  }
  uint32_t k = 0;
  for (uint32_t i = 0; i < n; ++i) {
    indices[k++] = 0;
    indices[k++] = uint16_t(1 + i);
    indices[k++] = uint16_t(1 + (i + 1) % n);
  }
  for (uint32_t a = 0; a + 1 < rings; ++a)
    for (uint32_t i = 0; i < n; ++i) {
      // The modulo joins the last vertex of a ring to its first. p0 and p1 lie on ring a, q0 and
      // q1 at the same angles on the next ring out.
      const uint16_t p0 = uint16_t(1 + a * n + i), p1 = uint16_t(1 + a * n + (i + 1) % n);
      const uint16_t q0 = uint16_t(p0 + n), q1 = uint16_t(p1 + n);
      const uint16_t quad[6] = {p0, q0, q1, p0, q1, p1};
      for (uint16_t q : quad) indices[k++] = q;
    }
  HGrGeoset geoset = GrGeosetCreate(vertexCount, kDiscFormat, vertices, indexCount, indices, 0);
  HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleClose(geoset);
  if (model) GrModelSetLayer(model, MAP_WATER_LAYER);
  return model;
}

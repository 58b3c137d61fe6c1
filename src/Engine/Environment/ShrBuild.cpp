// Shore strip geometry: one chain's strip within one cell, the offset
// direction at each point, and the wave curve the animation follows.
#include "Engine/Environment/ShrInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr uint32_t kShrBuildWhite = 0x00FFFFFF;
constexpr uint32_t kMaxVertices = 65536;  // 16-bit indices

uint32_t Wrap(int64_t i, uint32_t n) { return uint32_t(((i % n) + n) % n); }

}  // namespace

Vec2 ShrStripOffset(const ShrChainRec* chain, uint32_t b) {
  const uint32_t n = chain->points.Count();
  const int64_t s = chain->closed && n < 8 ? 1 : 2;
  Vec2 sum{0, 0};
  for (int64_t d = int64_t(b) - s; d <= int64_t(b) + s - 1; ++d) {
    int64_t i0 = d, i1 = d + 1;
    if (chain->closed) {
      i0 = Wrap(i0, n), i1 = Wrap(i1, n);
    } else if (i0 < 0 || i1 > int64_t(n) - 1) {
      continue;
    }
    const Vec2 p = chain->points[uint32_t(i0)], q = chain->points[uint32_t(i1)];
    sum.x += -(q.y - p.y);
    sum.y += q.x - p.x;
  }
  const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
  if (length > 0) sum.x /= length, sum.y /= length;
  return sum;
}

HGrGeoset ShrBuildStrip(const ShrChainRec* chain, float x0, float y0, float x1, float y1) {
  const uint32_t n = chain->points.Count();
  EDASSERTMSG(n >= 2, "shore chain of fewer than two points");
  EDASSERTMSG(chain->texWidth && chain->texHeight, "shore texture size not read");
  const float width = float(chain->texHeight) * 6.0f / 7.0f;
  const float uPerUnit = 7.0f / 6.0f / float(chain->texWidth);
  const float innerZ = chain->height - 1.0f, outerZ = (chain->height - 1.0f) / 2.0f;
  const uint32_t innerAlpha = uint32_t(std::floor(chain->alpha * 255.0f)) << 24;
  const uint32_t segments = chain->closed ? n : n - 1;
  auto inCell = [&](const Vec2& p) { return x0 <= p.x && p.x < x1 && y0 <= p.y && p.y < y1; };

  Array<ShrVertex> vertices{64};
  Array<uint16_t> indices{96};
  Array<uint32_t> quads{32};  // the first vertex of each segment's quad
  // The outer and inner vertex at point i; an open chain fades out at both ends.
  auto pair = [&](uint32_t i, float u) {
    const Vec2 p = chain->points[i], o = ShrStripOffset(chain, i);
    const bool end = !chain->closed && (i == 0 || i == n - 1);
    vertices.Add({p.x + width * o.x, p.y + width * o.y, outerZ, kShrBuildWhite, u, 1.0f});
    vertices.Add({p.x, p.y, innerZ, (end ? 0u : innerAlpha) | kShrBuildWhite, u, 0.0f});
  };

  float u = 0;
  bool awaitingEnd = false;  // the last quad's far pair is the next segment's start
  for (uint32_t i = 0; i < segments; ++i) {
    const Vec2 p = chain->points[i];
    if (!inCell(p)) continue;
    if (vertices.Count() + 4 > kMaxVertices) {
      if (awaitingEnd) pair(i, u);
      LogMsg(2, "Shore strip cut at %u vertices", vertices.Count());
      awaitingEnd = false;
      break;
    }
    const uint32_t e = (i + 1) % n;
    const Vec2 q = chain->points[e];
    const uint32_t v = vertices.Count();
    pair(i, u);
    u += std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y)) * uPerUnit;
    const uint16_t quad[6] = {uint16_t(v), uint16_t(v + 3), uint16_t(v + 1),
                              uint16_t(v), uint16_t(v + 2), uint16_t(v + 3)};
    indices.Append(quad, 6);
    quads.Add(v);
    awaitingEnd = i != segments - 1 && inCell(q);
    if (!awaitingEnd) pair(e, u);
  }
  EDASSERT(!awaitingEnd);
  if (!vertices.Count()) return nullptr;

  // A second triangle that faces down (up is -z) gets its first two vertex
  // records swapped, which turns it over.
  for (uint32_t v : quads) {
    const ShrVertex &a = vertices[v], &b = vertices[v + 2], &c = vertices[v + 3];
    const float z = (c.x - b.x) * (a.y - b.y) - (c.y - b.y) * (a.x - b.x);
    if (z >= 0) std::swap(vertices[v], vertices[v + 2]);
  }
  return GrGeosetCreate(vertices.Count(), SHR_VERTEX_FORMAT, vertices.Data(), indices.Count(), indices.Data(), 0);
}

void ShrWave(float t, float* vOffset, float* opacity) {
  constexpr float pi = std::numbers::pi_v<float>;
  if (t < 0.5f) {
    *vOffset = 1.0625f * std::sin(pi * t) - 1.0f;
    *opacity = 0.4f * std::pow(2.0f * t, 8.0f) + 0.5f;
  } else {
    const float d = t - 0.5f;
    *vOffset = 1.0625f * std::cos(pi * d / 2.0f) - 1.0f;
    *opacity = 0.9f * std::cos(pi * d);
  }
}

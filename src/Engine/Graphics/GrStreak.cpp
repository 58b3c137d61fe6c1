// Motion streaks: ribbons between two moving edges that lay points at a fixed
// spacing along a smooth curve through the last edge positions, let them
// drift and fade over a fixed duration, and draw them as a ribbon.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrEffectInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#define GRSTREAK_ASSERT(expr) EDASSERTMSG(expr, "GrStreak: " #expr)

namespace {

constexpr uint32_t kGrStreakKey = HandleKey("grgm");
constexpr float kGrStreakInf = std::numeric_limits<float>::infinity();

// The cast gives null for a handle to another kind of geometry, which the assert reports.
CIGrStreak* StreakOf(HGrStreak handle) {
  auto* streak = dynamic_cast<CIGrStreak*>(GrGeometryFromHandle(handle));
  GRSTREAK_ASSERT(streak);
  return streak;
}

void Extend(GrStreakTrail* t, const Vec3& p) { GrFxGrow(&t->boxMin, &t->boxMax, p); }

// Appends after the newest point; a full ring gives up its oldest point.
GrStreakPoint& Append(GrStreakTrail* t) {
  // Needs a capacity above 0 because of the modulo. The returned slot may still hold an old point,
  // so callers set every field.
  if (t->count == t->capacity) {
    t->oldest = (t->oldest + 1) % t->capacity;
    --t->count;
  }
  return t->At(t->count++);
}

}  // namespace

CIGrStreak::~CIGrStreak() {
  for (GrStreakTrail* t : trails) {
    delete[] t->ring;
    delete t;
  }
}

uint32_t CIGrStreak::IndexCount() {
  uint32_t n = 0;
  // n points make n - 1 quads of six indices, so 4 points give 18. The test keeps an empty trail's
  // unsigned count from wrapping below 0.
  for (const GrStreakTrail* t : trails) n += t->count ? 6 * (t->count - 1) : 0;
  return n;
}

HGrStreak GrStreakCreate(uint32_t transformIndex) {
  GRSTREAK_ASSERT(PropIsInteractive());
  return HandleCreate(new CIGrStreak(transformIndex), "HGrStreak", kGrStreakKey);
}

uint32_t GrStreakAddTrail(HGrStreak streak, uint32_t flags, float duration, float spacing, float textureScale) {
  CIGrStreak* s = StreakOf(streak);
  auto* t = new GrStreakTrail;
  const uint32_t index = s->trails.Count();
  t->flags = flags & 7;
  t->duration = GrFxPositive("GrStreak", s->id, "trail duration", duration);
  t->spacing = GrFxPositive("GrStreak", s->id, "trail spacing", spacing);
  t->textureScale = textureScale;
  t->boxMax = {-kGrStreakInf, -kGrStreakInf, -kGrStreakInf};
  t->boxMin = {kGrStreakInf, kGrStreakInf, kGrStreakInf};
  // The points of one object must stay within 16-bit indices.
  const uint32_t room = GR_STREAK_MAX_POINTS - s->ringPoints;
  // Worked out in double and compared before the cast, as a tiny spacing could exceed 32 bits. A
  // duration of 1 with spacing 0.25 needs 4 + 3 = 7 points.
  const double wanted = std::ceil(double(t->duration) / double(t->spacing)) + 3;
  if (wanted <= room) {
    t->capacity = uint32_t(wanted);
  } else if (room >= 5) {
    // Widens the spacing until the ring fits. With room for 100 the duration splits into 96 steps,
    // 99 points in all; the spare one absorbs float rounding, and room >= 5 keeps the divisor at 1
    // or more.
    t->spacing = float(double(t->duration) / double(room - 4));
    t->capacity = uint32_t(std::min(double(room), std::ceil(double(t->duration) / double(t->spacing)) + 3));
    LogMsg(1, "GrStreak %u: trail %u would hold %g points; spacing raised to %g.\n", s->id, index, wanted,
           double(t->spacing));
  } else {
    LogMsg(1, "GrStreak %u: no room for trail %u; it stays empty.\n", s->id, index);
  }
  if (t->capacity) t->ring = new GrStreakPoint[t->capacity];
  // Whole capacities are charged to the object, not live points, so filling a ring later cannot
  // break the index limit.
  s->ringPoints += t->capacity;
  s->trails.Add(t);
  return index;
}

// One step of a trail: drop the provisional head, age and move the points, lay new ones at the
// fixed spacing, then put a new head at the current edge.
void GrStreakUpdateTrail(HGrStreak streak, uint32_t trail, float dt, const Vec3& a, const Vec3& velocityA,
                         const Vec3& b, const Vec3& velocityB) {
  CIGrStreak* s = StreakOf(streak);
  GRSTREAK_ASSERT(trail < s->trails.Count());
  GrStreakTrail* t = s->trails[trail];
  t->boxMax = {-kGrStreakInf, -kGrStreakInf, -kGrStreakInf};
  t->boxMin = {kGrStreakInf, kGrStreakInf, kGrStreakInf};
  if (!t->capacity) return;
  const uint32_t before = t->count;
  // With all earlier positions equal to the current edge, the first step has no length and no jump
  // from stale positions.
  if (t->firstPending) {
    t->olderA = t->lastA = a;
    t->olderB = t->lastB = b;
    t->firstPending = 0;
  }
  // The newest point is the last update's provisional head, replaced below. A lone point stays as
  // the start of the ribbon.
  if (t->count > 1) --t->count;
  // Distance takes the place of time here, so duration and spacing act as lengths along the path
  // of edge a.
  if (t->flags & GR_STREAK_BY_DISTANCE) dt = std::sqrt(Vec3LengthSq(Vec3Diff(a, t->lastA)));
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;  // NaN, negative or endless steps move nothing

  // Points fade from the oldest; one goes only when its successor would
  // fade out too, so the tail ends at alpha 0.
  const float decay = dt / t->duration;
  while (t->count > 1 && t->At(1).alpha <= decay) {
    t->oldest = (t->oldest + 1) % t->capacity;
    --t->count;
  }
  for (uint32_t i = 0; i < t->count; ++i) {
    GrStreakPoint& p = t->At(i);
    p.alpha = std::max(0.0f, p.alpha - decay);
    Vec3AddTo(p.a, Vec3Scaled(p.velocityA, dt));
    Vec3AddTo(p.b, Vec3Scaled(p.velocityB, dt));
    Extend(t, p.a);
    Extend(t, p.b);
  }

  t->accumulator = GrFxCatchUp(t->accumulator + dt, t->duration, t->spacing);
  for (uint32_t laid = 0; t->accumulator >= t->spacing; ++laid) {
    if (laid > t->capacity) {  // only float rounding gets here
      t->accumulator = std::fmod(t->accumulator, t->spacing);
      break;
    }
    t->travelled += t->spacing;
    t->accumulator -= t->spacing;
    // Fraction of this step at which the point falls. With dt 0.1, spacing 0.04 and 0.12
    // accumulated, three points land at u = 0.2, 0.6 and 1.
    const float u = (dt - t->accumulator) / dt;
    // Weights of a cubic through the older, last and current edge. They sum to 1: u = 0 gives the
    // last edge, u = 1 the current one, and u = 0.5 gives -0.09375, 0.6875 and 0.40625.
    const float k = 0.75f * u * u - 0.25f * u * u * u;
    const float c = 0.5f * u + k;
    const float w0 = k - 0.5f * u, w1 = 1 - 2 * k;
    GrStreakPoint& p = Append(t);
    p.a = Vec3Sum(Vec3Sum(Vec3Scaled(t->olderA, w0), Vec3Scaled(t->lastA, w1)), Vec3Scaled(a, c));
    p.b = Vec3Sum(Vec3Sum(Vec3Scaled(t->olderB, w0), Vec3Scaled(t->lastB, w1)), Vec3Scaled(b, c));
    p.velocityA = velocityA;
    p.velocityB = velocityB;
    // The point was due `accumulator` ago, so it starts out faded, and below drifted, by that
    // much. Large steps thus look like several small ones.
    p.alpha = 1 - t->accumulator / t->duration;
    p.along = t->travelled;
    Vec3AddTo(p.a, Vec3Scaled(velocityA, t->accumulator));
    Vec3AddTo(p.b, Vec3Scaled(velocityB, t->accumulator));
  }
  // Shifted only after the loop, which needs both earlier edges.
  t->olderA = t->lastA;
  t->olderB = t->lastB;
  t->lastA = a;
  t->lastB = b;

  GrStreakPoint& head = Append(t);
  // Keeps the ribbon attached to the moving edge between laid points; `along` includes the
  // distance not yet turned into a point.
  head = {a, b, velocityA, velocityB, 1, t->travelled + t->accumulator};
  Extend(t, a);
  Extend(t, b);
  // Swaps this trail's old count for the new one, so the total over all trails needs no recount.
  s->totalPoints = s->totalPoints - before + t->count;
}

// The colour is read when drawing, so a change also recolours points already laid.
void GrStreakSetValue(HGrStreak streak, uint32_t trail, uint32_t colour) {
  CIGrStreak* s = StreakOf(streak);
  GRSTREAK_ASSERT(trail < s->trails.Count());
  s->trails[trail]->colour = colour;
}

void GrStreakUpdateBounds(HGrStreak streak) {
  CIGrStreak* s = StreakOf(streak);
  // Without trails the bounds collapse to the origin, while trails that have no box yet clear
  // them.
  if (s->trails.Count() == 0) return s->SetBounds({0, 0, 0}, {0, 0, 0});
  Vec3 lo{kGrStreakInf, kGrStreakInf, kGrStreakInf}, hi{-kGrStreakInf, -kGrStreakInf, -kGrStreakInf};
  for (const GrStreakTrail* t : s->trails) {
    // Min of the minima, max of the maxima: an empty (inverted) box adds nothing.
    lo = {std::min(lo.x, t->boxMin.x), std::min(lo.y, t->boxMin.y), std::min(lo.z, t->boxMin.z)};
    hi = {std::max(hi.x, t->boxMax.x), std::max(hi.y, t->boxMax.y), std::max(hi.z, t->boxMax.z)};
  }
  // Without a trail updated the box is still empty (inverted).
  if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) return s->ClearBounds();
  s->SetBounds(lo, hi);
}

// The caller must size both buffers from the current counts; any trail update in between makes
// them wrong.
void CIGrStreak::Output(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix*, const void*, int* preTransformed, uint32_t drawFlags) {
  GRSTREAK_ASSERT(format == GR_FX_FORMAT);
  GRSTREAK_ASSERT(vertexCount == VertexCount() && indexCount == IndexCount());
  *preTransformed = 0;
  auto* out = static_cast<GrFxVertex*>(vertices);
  uint16_t* idx = indices;
  uint32_t e = 0;
  for (GrStreakTrail* t : trails) {
    const float top = float(t->colour >> 24);
    const float head = t->travelled + t->accumulator;
    for (uint32_t i = 0; i < t->count; ++i) {
      const GrStreakPoint& p = t->At(i);
      float alpha = t->flags & GR_STREAK_NO_FADE ? 255 : std::floor(top * p.alpha);
      // Clamped before the cast to an integer; written so that NaN ends as 0.
      alpha = alpha > 0 ? (alpha < 255 ? alpha : 255) : 0;
      const uint32_t colour = GrFxHalve((t->colour & 0xFFFFFF) | uint32_t(alpha) << 24, drawFlags);
      // Fixed texturing ties u to the laid points. Otherwise u is 1 at the head and falls towards
      // the tail: scale 1, duration 2, head at 5 and a point at 3 give 0.
      const float u = t->flags & GR_STREAK_FIXED_TEX ? t->textureScale * p.along / t->duration
                                                     : 1 + t->textureScale * (p.along - head) / t->duration;
      *out++ = {p.a, colour, u, 0};
      *out++ = {p.b, colour, u, 1};
    }
    for (uint32_t i = 0; i + 1 < t->count; ++i, e += 2) {
      // Each point has two vertices, edge a even and edge b odd, so e to e + 3 are the corners of
      // one quad.
      const uint16_t q[6] = {uint16_t(e), uint16_t(e + 2), uint16_t(e + 3),
                             uint16_t(e), uint16_t(e + 3), uint16_t(e + 1)};
      std::copy(q, q + 6, idx);
      idx += 6;
    }
    // Steps over the last point's pair so that no quad joins two trails: 3 points leave e at 4,
    // and the next trail starts at vertex 6.
    if (t->count) e += 2;
  }
  GRSTREAK_ASSERT(out == static_cast<GrFxVertex*>(vertices) + vertexCount && idx == indices + indexCount);
}

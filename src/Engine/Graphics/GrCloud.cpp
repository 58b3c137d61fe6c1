// Particle clouds: emitters along a smooth path between frames, particles
// under force, gravity and drag that may hit planes, colour and size over
// age from sampled tables, drawn as camera-facing or rotated quads or as one
// triangle a particle.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrEffectInternal.h"
#include "Engine/Graphics/GrModelInternal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#define GRCLOUD_ASSERT(expr) EDASSERTMSG(expr, "GrCloud: " #expr)

namespace {

constexpr uint32_t kGrCloudKey = HandleKey("grgm");
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kBoxLimit = 1000000.0f;
constexpr uint32_t kMaxCells = 4096;
constexpr uint32_t kSortFlags = 0x20000 | 0x40000 | 0x80000;
constexpr uint32_t kMaxTable = 256;  // colour and size entries: 60 a second of the longest life
// Speeds below this stop. Friction and drag take a speed towards zero
// geometrically; on the way it would pass through values whose products with
// the step's small factors (dt, drag, the crossing's share) are subnormal
// floats, each many times slower to compute with. No particle moves visibly
// at this speed.
constexpr float kStopSpeed = 1e-18f;

struct Box {
  Vec3 min{kInf, kInf, kInf}, max{-kInf, -kInf, -kInf};
  void Grow(const Vec3& p) { GrFxGrow(&min, &max, p); }
};

#if defined(__x86_64__)
// A particle's position, velocity and acceleration lie one after another, so
// sixteen bytes read from any of them carry the next field's first float in
// the fourth lane.
static_assert(offsetof(GrCloudParticle, velocity) == 12 && offsetof(GrCloudParticle, acceleration) == 24 &&
              offsetof(GrCloudParticle, inverseMass) == 36);

// A position in lanes (the fourth means nothing) and the box of the particle
// loop kept in the same form.
using Place = __m128;
inline Place PlaceOf(const Vec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0); }
// A speed below kStopSpeed stops (in the lanes `which` selects).
inline __m128 StopTiny(__m128 v, __m128 which) {
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
  return _mm_andnot_ps(_mm_and_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kStopSpeed)), which), v);
}

struct BoxLanes {
  __m128 min, max;
  explicit BoxLanes(const Box& b) : min(PlaceOf(b.min)), max(PlaceOf(b.max)) {}
  // As GrFxGrow: a NaN coordinate leaves the box as it is.
  void Grow(Place q) {
    min = _mm_min_ps(q, min);
    max = _mm_max_ps(q, max);
  }
  void Store(Box* b) const {
    float lo[4], hi[4];
    _mm_storeu_ps(lo, min);
    _mm_storeu_ps(hi, max);
    b->min = {lo[0], lo[1], lo[2]};
    b->max = {hi[0], hi[1], hi[2]};
  }
};
#else
using Place = Vec3;
inline Place PlaceOf(const Vec3& v) { return v; }

struct BoxLanes {
  Box box;
  explicit BoxLanes(const Box& b) : box(b) {}
  void Grow(const Place& p) { box.Grow(p); }
  void Store(Box* b) const { *b = box; }
};
#endif

// The lanes as read before the step and the new velocity: what the collision
// steps need without reading back what the stores wrote (SSE only).
struct Lanes;
#if defined(__x86_64__)
struct Lanes {
  __m128 position, velocity, acceleration, sped;
};
#endif

// One step of dt: a = acceleration - drag velocity; the position moves by
// (velocity + a dt / 2) dt and the velocity by a dt. Returns the new
// position, so the caller need not read back what the two overlapping
// stores wrote (that read cannot be forwarded from them).
inline Place Move(GrCloudParticle& p, float drag, float dt, [[maybe_unused]] Lanes* lanes = nullptr) {
#if defined(__x86_64__)
  const __m128 position = _mm_loadu_ps(&p.position.x), velocity = _mm_loadu_ps(&p.velocity.x);
  const __m128 acceleration = _mm_loadu_ps(&p.acceleration.x);
  const __m128 a = _mm_sub_ps(acceleration, _mm_mul_ps(velocity, _mm_set1_ps(drag)));
  const __m128 step = _mm_set1_ps(dt);
  const __m128 moved = _mm_add_ps(position, _mm_mul_ps(_mm_add_ps(velocity, _mm_mul_ps(a, _mm_set1_ps(0.5f * dt))), step));
  __m128 sped = _mm_add_ps(velocity, _mm_mul_ps(a, step));
  // The velocity's fourth lane is the acceleration's first float: put it back.
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  sped = _mm_or_ps(_mm_and_ps(sped, xyz), _mm_andnot_ps(xyz, velocity));
  // Drag takes a drifting particle's speed towards zero (as friction does in GrCloudCollide).
  sped = StopTiny(sped, xyz);
  _mm_storeu_ps(&p.position.x, moved);  // its fourth lane is written again just below
  _mm_storeu_ps(&p.velocity.x, sped);
  if (lanes) *lanes = {position, velocity, acceleration, sped};
  return moved;
#else
  const Vec3 a = Vec3Diff(p.acceleration, Vec3Scaled(p.velocity, drag));
  Vec3AddTo(p.position, Vec3Scaled(Vec3Sum(p.velocity, Vec3Scaled(a, 0.5f * dt)), dt));
  Vec3AddTo(p.velocity, Vec3Scaled(a, dt));
  return p.position;
#endif
}

// Points on a circle of radius 0.5, turning clockwise by 22.5 degrees.
struct RotationTable {
  Vec2 at[16];
  RotationTable() {
    for (int i = 0; i < 16; ++i) {
      const double a = i * 22.5 * 3.14159265358979323846 / 180.0;
      at[i] = {float(0.5 * std::cos(a)), float(-0.5 * std::sin(a))};
    }
  }
};
const RotationTable g_rotation;

CIGrCloud* CloudOf(HGrCloud handle) {
  auto* cloud = dynamic_cast<CIGrCloud*>(GrGeometryFromHandle(handle));
  GRCLOUD_ASSERT(cloud);
  return cloud;
}

float Lmax(const CIGrCloud* c) { return c->life.minimum + c->life.span; }

Vec3 Translation(const GrMatrix& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }
Vec3 Row(const GrMatrix& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

void ReleaseModel(GrCloudEmitter* e) {
  if (e->model) e->model->Release();
  e->model = nullptr;
  delete e->parts;
  e->parts = nullptr;
}

// Length of the key tables for the longest life, and the entries a second.
uint32_t TableLength(const CIGrCloud* c, float* rate) {
  const float lmax = Lmax(c);
  const float n = std::floor(60.0f * lmax) + 1;
  const uint32_t length = n >= kMaxTable ? kMaxTable : (n >= 1 ? uint32_t(n) : 1);
  *rate = length > 1 ? float(length - 1) / lmax : 0;
  return length;
}

// Back to the crossing of each plane passed from front to back, then on by
// the rest of the step; false when the particle is to die.
[[maybe_unused]] bool GrCloudCollide(const GrCloudPlane* planes, uint32_t count, GrCloudParticle* p, float dt, Vec3 oldPosition,
                              Vec3 oldVelocity) {
  for (uint32_t i = 0; i < count; ++i) {
    const GrCloudPlane& plane = planes[i];
    const float e = Vec3Dot(plane.normal, p->position) + plane.d;
    const float g = Vec3Dot(plane.normal, oldPosition) + plane.d;
    if (!(e <= 0 && g > 0)) continue;
    if (plane.kind == GR_PLANE_KILL) return false;
    const float l = g / (g - e);
    p->position = Vec3Sum(Vec3Scaled(oldPosition, 1 - l), Vec3Scaled(p->position, l));
    p->velocity = Vec3Sum(Vec3Scaled(oldVelocity, 1 - l), Vec3Scaled(p->velocity, l));
    const Vec3& n = plane.normal;
    if (Vec3Dot(n, Vec3Sum(p->position, p->velocity)) + plane.d > 0) {
      Vec3SubFrom(p->velocity, Vec3Scaled(n, Vec3Dot(p->velocity, n)));
      Vec3SubFrom(oldVelocity, Vec3Scaled(n, Vec3Dot(oldVelocity, n)));
      Vec3SubFrom(p->acceleration, Vec3Scaled(n, Vec3Dot(p->acceleration, n)));
    }
    if (plane.kind == GR_PLANE_STICK) {
      p->acceleration = p->velocity = oldVelocity = {0, 0, 0};
      continue;
    }
    if (plane.kind == GR_PLANE_BOUNCE) {
      Vec3SubFrom(p->velocity, Vec3Scaled(n, 2 * Vec3Dot(p->velocity, n)));
      Vec3SubFrom(oldVelocity, Vec3Scaled(n, 2 * Vec3Dot(oldVelocity, n)));
    }
    Vec3SubFrom(p->velocity, Vec3Scaled(p->velocity, plane.friction));
    Vec3SubFrom(oldVelocity, Vec3Scaled(oldVelocity, plane.friction));
    Vec3AddTo(p->position, Vec3Scaled(p->velocity, (1 - l) * dt));
  }
  // Friction takes a resting particle's speed towards zero: stop it early.
  for (float* v : {&p->velocity.x, &p->velocity.y, &p->velocity.z})
    if (std::fabs(*v) < kStopSpeed) *v = 0;
  return true;
}

// Whether the step from `from` to `to` passes any plane from front to back
// (the cheap test that spares most particles the collision steps).
[[maybe_unused]] inline bool Crosses(const GrCloudPlane* planes, uint32_t count, const Vec3& to, const Vec3& from) {
  for (uint32_t i = 0; i < count; ++i) {
    const GrCloudPlane& plane = planes[i];
    if (Vec3Dot(plane.normal, to) + plane.d <= 0 && Vec3Dot(plane.normal, from) + plane.d > 0) return true;
  }
  return false;
}

#if defined(__x86_64__)
// The collision steps in lanes, for the particles that rest on a plane and
// cross it every step. The arithmetic is GrCloudCollide's, operation for operation
// (dot products summed x, y, then z), so both give the same bits.
inline __m128 Dot3(__m128 a, __m128 b) {
  const __m128 m = _mm_mul_ps(a, b);
  return _mm_add_ss(_mm_add_ss(m, _mm_shuffle_ps(m, m, 0x55)), _mm_shuffle_ps(m, m, 0xAA));
}
inline __m128 Splat(__m128 x) { return _mm_shuffle_ps(x, x, 0x00); }
inline void Store3(float* at, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(at), v);
  _mm_store_ss(at + 2, _mm_movehl_ps(v, v));
}

// The plane's side of a point, d + n.p, in the first lane.
inline __m128 Side(__m128 plane, __m128 p) { return _mm_add_ss(Dot3(plane, p), _mm_shuffle_ps(plane, plane, 0xFF)); }
// The crossing test on first lanes. Plain comparisons: a NaN side is no
// crossing (the comi intrinsics answer "less or equal" for NaN with some
// compilers).
inline bool Behind(__m128 side) { return _mm_cvtss_f32(side) <= 0; }
inline bool InFront(__m128 side) { return _mm_cvtss_f32(side) > 0; }

// The first plane the step from `from` to `to` passes from front to back,
// with the two sides of it; `count` when none.
inline uint32_t FirstCrossing(const GrCloudPlane* planes, uint32_t count, __m128 to, __m128 from, __m128* e,
                              __m128* g) {
  for (uint32_t i = 0; i < count; ++i) {
    const __m128 plane = _mm_loadu_ps(&planes[i].normal.x);
    *e = Side(plane, to);
    if (!Behind(*e)) continue;
    *g = Side(plane, from);
    if (InFront(*g)) return i;
  }
  return count;
}

// GrCloudCollide on lanes from plane `first`, the first crossed, whose sides e and
// g FirstCrossing gave: `at` is the moved particle's position, `before` what
// the step read and the velocity it made. Writes the particle back and its
// position to `at`; false when it is to die.
bool CollideLanes(const GrCloudPlane* planes, uint32_t first, uint32_t count, __m128 e, __m128 g, GrCloudParticle* p,
                  float dt, const Lanes& before, __m128* at) {
  __m128 position = *at;
  const __m128 one = _mm_set_ss(1.0f), zero = _mm_setzero_ps();
  const __m128 oldPosition = before.position;
  __m128 oldVelocity = before.velocity, velocity = before.sped, acceleration = before.acceleration;
  for (uint32_t i = first; i < count; ++i) {
    const GrCloudPlane& plane = planes[i];
    const __m128 np = _mm_loadu_ps(&plane.normal.x);
    if (i != first) {
      e = Side(np, position), g = Side(np, oldPosition);
      if (!(Behind(e) && InFront(g))) continue;
    }
    // The old velocity matters only to the planes after this one.
    const bool last = i + 1 == count;
    if (plane.kind == GR_PLANE_KILL) return false;
    const __m128 l = _mm_div_ss(g, _mm_sub_ss(g, e)), rest = _mm_sub_ss(one, l);
    const __m128 ls = Splat(l), rs = Splat(rest);
    position = _mm_add_ps(_mm_mul_ps(oldPosition, rs), _mm_mul_ps(position, ls));
    velocity = _mm_add_ps(_mm_mul_ps(oldVelocity, rs), _mm_mul_ps(velocity, ls));
    // Heading away from the plane after the crossing: the motion along the
    // normal goes. Masked rather than branched (subtracting a masked zero
    // leaves every value as it was): which way it goes varies a lot.
    const __m128 away = Splat(_mm_cmpgt_ss(Side(np, _mm_add_ps(position, velocity)), zero));
    velocity = _mm_sub_ps(velocity, _mm_and_ps(away, _mm_mul_ps(np, Splat(Dot3(velocity, np)))));
    if (!last) oldVelocity = _mm_sub_ps(oldVelocity, _mm_and_ps(away, _mm_mul_ps(np, Splat(Dot3(oldVelocity, np)))));
    acceleration = _mm_sub_ps(acceleration, _mm_and_ps(away, _mm_mul_ps(np, Splat(Dot3(acceleration, np)))));
    if (plane.kind == GR_PLANE_STICK) {
      acceleration = velocity = oldVelocity = zero;
      continue;
    }
    if (plane.kind == GR_PLANE_BOUNCE) {
      const __m128 two = _mm_set_ss(2.0f);
      velocity = _mm_sub_ps(velocity, _mm_mul_ps(np, Splat(_mm_mul_ss(two, Dot3(velocity, np)))));
      if (!last)
        oldVelocity = _mm_sub_ps(oldVelocity, _mm_mul_ps(np, Splat(_mm_mul_ss(two, Dot3(oldVelocity, np)))));
    }
    const __m128 friction = _mm_set1_ps(plane.friction);
    velocity = _mm_sub_ps(velocity, _mm_mul_ps(velocity, friction));
    if (!last) oldVelocity = _mm_sub_ps(oldVelocity, _mm_mul_ps(oldVelocity, friction));
    position = _mm_add_ps(position, _mm_mul_ps(velocity, Splat(_mm_mul_ss(rest, _mm_set_ss(dt)))));
  }
  velocity = StopTiny(velocity, _mm_castsi128_ps(_mm_set1_epi32(-1)));  // as GrCloudCollide
  Store3(&p->position.x, position);
  Store3(&p->velocity.x, velocity);
  Store3(&p->acceleration.x, acceleration);
  *at = position;
  return true;
}
#endif

// One particle moved by dt and put through the planes; false when it is to
// die. `at` gets its new position.
inline bool StepOne(GrCloudParticle& p, const GrCloudPlane* planes, uint32_t planeCount, float drag, float dt,
                    Place* at) {
#if defined(__x86_64__)
  Lanes before;
  *at = Move(p, drag, dt, &before);
  __m128 e, g;
  const uint32_t crossed = FirstCrossing(planes, planeCount, *at, before.position, &e, &g);
  return crossed == planeCount || CollideLanes(planes, crossed, planeCount, e, g, &p, dt, before, at);
#else
  const Vec3 oldPosition = p.position, oldVelocity = p.velocity;
  *at = Move(p, drag, dt);
  if (!planeCount || !Crosses(planes, planeCount, p.position, oldPosition)) return true;
  if (!GrCloudCollide(planes, planeCount, &p, dt, oldPosition, oldVelocity)) return false;
  *at = PlaceOf(p.position);
  return true;
#endif
}

// Particle i by the narrow walk: aged, moved and taken into the box, or, when
// it dies, replaced by the last particle (which has already moved).
inline void WalkOne(GrCloudParticle* data, uint32_t i, uint32_t* count, const GrCloudPlane* planes,
                    uint32_t planeCount, float drag, float dt, BoxLanes* bounds) {
  GrCloudParticle& p = data[i];
  p.age += dt;
  Place at;
  if (p.age > p.lifetime || !StepOne(p, planes, planeCount, drag, dt, &at)) {
    p = data[--*count];
    return;
  }
  bounds->Grow(at);
}

#if defined(__x86_64__)
// Eight particles a step, one a lane, each field of theirs in a register of
// its own (turned from the array's rows by 4 x 4 transposes, and back). Every
// operation is StepOne's, lane for lane and in the same order, so both give
// the same bits; the dot products need no shuffles this way.
#define GRCLOUD_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline
using Lane8 = __m256;
struct Axes8 {
  Lane8 x, y, z;
};

// Rows r[0..7] of four floats to four registers of eight (and the inverse:
// the transpose is its own). r[k] and r[k + 4] share register k on the way in.
GRCLOUD_WIDE void Transpose8(Lane8& a, Lane8& b, Lane8& c, Lane8& d) {
  const Lane8 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpackhi_ps(a, b);
  const Lane8 t2 = _mm256_unpacklo_ps(c, d), t3 = _mm256_unpackhi_ps(c, d);
  a = _mm256_shuffle_ps(t0, t2, 0x44);
  b = _mm256_shuffle_ps(t0, t2, 0xEE);
  c = _mm256_shuffle_ps(t1, t3, 0x44);
  d = _mm256_shuffle_ps(t1, t3, 0xEE);
}
// Four floats of each particle from `offset` on; written out in full, as
// arrays of registers end up in memory.
struct Rows8 {
  Lane8 a, b, c, d;
};
inline float* At(GrCloudParticle* p, size_t offset) {
  return reinterpret_cast<float*>(reinterpret_cast<char*>(p) + offset);
}
GRCLOUD_WIDE Lane8 LoadTwo(GrCloudParticle* p, size_t offset) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(At(p, offset))), _mm_loadu_ps(At(p + 4, offset)),
                              1);
}
GRCLOUD_WIDE void StoreTwo(GrCloudParticle* p, size_t offset, Lane8 v) {
  _mm_storeu_ps(At(p, offset), _mm256_castps256_ps128(v));
  _mm_storeu_ps(At(p + 4, offset), _mm256_extractf128_ps(v, 1));
}
GRCLOUD_WIDE Rows8 LoadRows(GrCloudParticle* p, size_t offset) {
  Rows8 r{LoadTwo(p, offset), LoadTwo(p + 1, offset), LoadTwo(p + 2, offset), LoadTwo(p + 3, offset)};
  Transpose8(r.a, r.b, r.c, r.d);
  return r;
}
// Leaves the rows in `r`.
GRCLOUD_WIDE void StoreRows(GrCloudParticle* p, size_t offset, Rows8& r) {
  Transpose8(r.a, r.b, r.c, r.d);
  StoreTwo(p, offset, r.a);
  StoreTwo(p + 1, offset, r.b);
  StoreTwo(p + 2, offset, r.c);
  StoreTwo(p + 3, offset, r.d);
}

GRCLOUD_WIDE Lane8 GrCloudMul(Lane8 a, Lane8 b) { return _mm256_mul_ps(a, b); }
GRCLOUD_WIDE Lane8 GrCloudAdd(Lane8 a, Lane8 b) { return _mm256_add_ps(a, b); }
GRCLOUD_WIDE Lane8 GrCloudSub(Lane8 a, Lane8 b) { return _mm256_sub_ps(a, b); }
// Dot3's sum, x, y, then z.
GRCLOUD_WIDE Lane8 GrCloudDot(const Axes8& a, const Axes8& n) {
  return GrCloudAdd(GrCloudAdd(GrCloudMul(a.x, n.x), GrCloudMul(a.y, n.y)), GrCloudMul(a.z, n.z));
}
// a - n k in the lanes `mask` selects (all lanes without one).
GRCLOUD_WIDE Axes8 GrCloudLess(const Axes8& a, const Axes8& n, Lane8 k) {
  return {GrCloudSub(a.x, GrCloudMul(n.x, k)), GrCloudSub(a.y, GrCloudMul(n.y, k)), GrCloudSub(a.z, GrCloudMul(n.z, k))};
}
GRCLOUD_WIDE Axes8 GrCloudLess(const Axes8& a, const Axes8& n, Lane8 k, Lane8 mask) {
  return {GrCloudSub(a.x, _mm256_and_ps(mask, GrCloudMul(n.x, k))), GrCloudSub(a.y, _mm256_and_ps(mask, GrCloudMul(n.y, k))),
          GrCloudSub(a.z, _mm256_and_ps(mask, GrCloudMul(n.z, k)))};
}
GRCLOUD_WIDE Axes8 Mix(const Axes8& a, Lane8 wa, const Axes8& b, Lane8 wb) {
  return {GrCloudAdd(GrCloudMul(a.x, wa), GrCloudMul(b.x, wb)), GrCloudAdd(GrCloudMul(a.y, wa), GrCloudMul(b.y, wb)), GrCloudAdd(GrCloudMul(a.z, wa), GrCloudMul(b.z, wb))};
}
GRCLOUD_WIDE Axes8 Where(Lane8 hit, const Axes8& changed, const Axes8& kept) {
  return {_mm256_blendv_ps(kept.x, changed.x, hit), _mm256_blendv_ps(kept.y, changed.y, hit),
          _mm256_blendv_ps(kept.z, changed.z, hit)};
}
GRCLOUD_WIDE Lane8 StopTiny8(Lane8 v) {
  const Lane8 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
  return _mm256_andnot_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(kStopSpeed), _CMP_LT_OQ), v);
}

// StepOne for particles p[0..7], their ages included. Answers the lanes
// whose particle is to die (by age or a kill plane), as bits; then nothing
// is written and the caller takes them one by one.
GRCLOUD_WIDE uint32_t StepEight(GrCloudParticle* p, const GrCloudPlane* planes, uint32_t count, float drag,
                                float dt, Rows8* places) {
  // Rows of the array: x y z vx | vy vz ax ay | az 1/m age lifetime.
  const Rows8 r0 = LoadRows(p, 0), r1 = LoadRows(p, 16);
  Rows8 r2 = LoadRows(p, 32);
  const Lane8 step = _mm256_set1_ps(dt), zero = _mm256_setzero_ps();
  const Lane8 age = GrCloudAdd(r2.c, step);
  const uint32_t old = uint32_t(_mm256_movemask_ps(_mm256_cmp_ps(age, r2.d, _CMP_GT_OQ)));
  if (old) return old;
  const Axes8 oldPosition{r0.a, r0.b, r0.c}, velocity{r0.d, r1.a, r1.b};
  Axes8 pushed{r1.c, r1.d, r2.a};
  const Lane8 k = _mm256_set1_ps(drag), half = _mm256_set1_ps(0.5f * dt);
  const Axes8 a = GrCloudLess(pushed, velocity, k);  // acceleration - velocity drag
  Axes8 position{GrCloudAdd(oldPosition.x, GrCloudMul(GrCloudAdd(velocity.x, GrCloudMul(a.x, half)), step)),
                 GrCloudAdd(oldPosition.y, GrCloudMul(GrCloudAdd(velocity.y, GrCloudMul(a.y, half)), step)),
                 GrCloudAdd(oldPosition.z, GrCloudMul(GrCloudAdd(velocity.z, GrCloudMul(a.z, half)), step))};
  Axes8 sped{StopTiny8(GrCloudAdd(velocity.x, GrCloudMul(a.x, step))), StopTiny8(GrCloudAdd(velocity.y, GrCloudMul(a.y, step))),
             StopTiny8(GrCloudAdd(velocity.z, GrCloudMul(a.z, step)))};
  Axes8 oldVelocity = velocity;
  for (uint32_t i = 0; i < count; ++i) {
    const GrCloudPlane& plane = planes[i];
    const Axes8 n{_mm256_broadcast_ss(&plane.normal.x), _mm256_broadcast_ss(&plane.normal.y),
                  _mm256_broadcast_ss(&plane.normal.z)};
    const Lane8 d = _mm256_broadcast_ss(&plane.d);
    const Lane8 e = GrCloudAdd(GrCloudDot(n, position), d), g = GrCloudAdd(GrCloudDot(n, oldPosition), d);
    const Lane8 hit = _mm256_and_ps(_mm256_cmp_ps(e, zero, _CMP_LE_OQ), _mm256_cmp_ps(g, zero, _CMP_GT_OQ));
    const uint32_t hits = uint32_t(_mm256_movemask_ps(hit));
    if (!hits) continue;
    if (plane.kind == GR_PLANE_KILL) return hits;
    const bool last = i + 1 == count;
    const Lane8 l = _mm256_div_ps(g, GrCloudSub(g, e)), rest = GrCloudSub(_mm256_set1_ps(1.0f), l);
    Axes8 q = Mix(oldPosition, rest, position, l);
    Axes8 v = Mix(oldVelocity, rest, sped, l);
    Axes8 o = oldVelocity;
    const Axes8 ahead{GrCloudAdd(q.x, v.x), GrCloudAdd(q.y, v.y), GrCloudAdd(q.z, v.z)};
    const Lane8 away = _mm256_cmp_ps(GrCloudAdd(GrCloudDot(n, ahead), d), zero, _CMP_GT_OQ);
    v = GrCloudLess(v, n, GrCloudDot(v, n), away);
    if (!last) o = GrCloudLess(o, n, GrCloudDot(o, n), away);
    Axes8 f = GrCloudLess(pushed, n, GrCloudDot(pushed, n), away);
    if (plane.kind == GR_PLANE_STICK) {
      f = v = o = {zero, zero, zero};
    } else {
      if (plane.kind == GR_PLANE_BOUNCE) {
        const Lane8 two = _mm256_set1_ps(2.0f);
        v = GrCloudLess(v, n, GrCloudMul(two, GrCloudDot(v, n)));
        if (!last) o = GrCloudLess(o, n, GrCloudMul(two, GrCloudDot(o, n)));
      }
      const Lane8 friction = _mm256_broadcast_ss(&plane.friction);
      v = GrCloudLess(v, v, friction);
      if (!last) o = GrCloudLess(o, o, friction);
      const Lane8 share = GrCloudMul(rest, step);
      q = {GrCloudAdd(q.x, GrCloudMul(v.x, share)), GrCloudAdd(q.y, GrCloudMul(v.y, share)), GrCloudAdd(q.z, GrCloudMul(v.z, share))};
    }
    position = Where(hit, q, position);
    sped = Where(hit, v, sped);
    if (!last) oldVelocity = Where(hit, o, oldVelocity);
    pushed = Where(hit, f, pushed);
  }
  sped = {StopTiny8(sped.x), StopTiny8(sped.y), StopTiny8(sped.z)};  // as CollideLanes
  r2.a = pushed.z;
  r2.c = age;
  Rows8 r1New{sped.y, sped.z, pushed.x, pushed.y};
  StoreRows(p, 16, r1New);
  StoreRows(p, 32, r2);
  *places = {position.x, position.y, position.z, sped.x};
  StoreRows(p, 0, *places);
  return 0;
}
#undef GRCLOUD_WIDE

// Advance's walk, eight particles a step while none of them dies; returns
// the new count.
[[gnu::target("avx2")]] uint32_t AdvanceEights(GrCloudParticle* data, uint32_t count, uint32_t first,
                                               const GrCloudPlane* planes, uint32_t planeCount, float drag, float dt,
                                               BoxLanes* box) {
  BoxLanes bounds = *box;  // a local the stores into particles cannot alias
  uint32_t i = count;
  while (i > first) {
    uint32_t alone = i - first;  // the particles the narrow walk takes next
    if (alone >= 8) {
      Rows8 at;
      const uint32_t dying = StepEight(data + i - 8, planes, planeCount, drag, dt, &at);
      if (!dying) {
        // In the walk's order, from the last particle down, as the box's
        // minimum and maximum keep the sign of a zero they met first.
        bounds.Grow(_mm256_extractf128_ps(at.d, 1));
        bounds.Grow(_mm256_extractf128_ps(at.c, 1));
        bounds.Grow(_mm256_extractf128_ps(at.b, 1));
        bounds.Grow(_mm256_extractf128_ps(at.a, 1));
        bounds.Grow(_mm256_castps256_ps128(at.d));
        bounds.Grow(_mm256_castps256_ps128(at.c));
        bounds.Grow(_mm256_castps256_ps128(at.b));
        bounds.Grow(_mm256_castps256_ps128(at.a));
        i -= 8;
        continue;
      }
      alone = 8 - uint32_t(31 - __builtin_clz(dying));  // down to the first that dies
    }
    for (; alone > 0; --alone) WalkOne(data, --i, &count, planes, planeCount, drag, dt, &bounds);
  }
  *box = bounds;
  return count;
}
#endif

// Advances particles `first` to the last by dt; the dead ones are replaced by
// the last particle, which has already moved.
void Advance(CIGrCloud* c, float dt, uint32_t first, Box* box) {
  auto& ps = c->particles;
  // The box holds survivors only, so a cloud whose last particle dies gets
  // empty bounds.
  GrCloudParticle* data = ps.Data();
  uint32_t count = ps.Count();
  const GrCloudPlane* planes = c->planes.Data();
  const uint32_t planeCount = c->planes.Count();
  const float drag = c->drag;
  BoxLanes bounds(*box);  // a local the stores into particles cannot alias
#if defined(__x86_64__)
  if (c->wideLanes && GrCloudWideLanes()) {
    count = AdvanceEights(data, count, first, planes, planeCount, drag, dt, &bounds);
    first = count;  // nothing left for the walk below
  }
#endif
  for (uint32_t i = count; i-- > first;) WalkOne(data, i, &count, planes, planeCount, drag, dt, &bounds);
  bounds.Store(box);
  ps.SetCount(count);
}

struct Hermite {
  Vec3 p0, t0, a, b;  // H(s) = p0 + t0 s + a s^2 + b s^3
  Vec3 At(float s) const {
    return Vec3Sum(p0, Vec3Scaled(Vec3Sum(t0, Vec3Scaled(Vec3Sum(a, Vec3Scaled(b, s)), s)), s));
  }
  Vec3 Slope(float s) const {
    return Vec3Sum(t0, Vec3Scaled(Vec3Sum(Vec3Scaled(a, 2), Vec3Scaled(b, 3 * s)), s));
  }
};

// The vertices (position, normal) of one listed part of the surface model.
Array<float>& SurfaceVertices(const GrCloudEmitter& e) {
  static Array<float> vertices;
  vertices.SetCount(0);
  if (!e.model || !e.parts || e.parts->Count() == 0) return vertices;
  auto* model = static_cast<CIGrModel*>(e.model);
  const uint32_t part = (*e.parts)[RandCrt15() % e.parts->Count()];
  if (part >= model->partCount) return vertices;
  CIGrObject* geometry = GrModelGetPartGeometry(model, part);
  if (!geometry || geometry->kind != GR_ID_GEOSET) return vertices;
  const CIGrGeosetData* data = static_cast<CIGrGeoset*>(geometry)->data;
  if (!data || data->vertexCount == 0) return vertices;
  uint32_t count = 0;
  const GrMatrix* t = GrModelGetPartTransforms(model, part, &count);
  // Every palette index takes the part's first transform.
  static GrMatrix transforms[256];
  GrMatrix first;
  if (count) first = t[0];
  else GrMatrixIdentity(&first);
  for (GrMatrix& m : transforms) m = first;
  vertices.GrowToCount(6 * data->vertexCount);
  ConvertFvf(vertices.Data(), 0, GR_FVF_POSITION | GR_FVF_NORMAL, data->vertices.Data(), data->format,
             data->vertexCount, transforms, 1);
  return vertices;
}

void Emit(CIGrCloud* c, uint32_t index, float dt, Box* box) {
  GrCloudEmitter& e = c->emitters[index];
  if (e.accumulator + dt < e.interval) {
    e.accumulator += dt;
    return;
  }
  const Vec3 p1 = Translation(e.transform);
  const Vec3 v1 = Vec3Scaled(Vec3Diff(p1, e.previousPosition), 1 / dt);
  const Array<float>* surface = e.shape == GR_CLOUD_SURFACE ? &SurfaceVertices(e) : nullptr;
  const uint32_t surfaceCount = surface ? surface->Count() / 6 : 0;
  Hermite h;
  h.p0 = e.previousPosition;
  h.t0 = Vec3Scaled(e.previousVelocity, dt);
  const Vec3 t1 = Vec3Scaled(v1, dt);
  const Vec3 d = Vec3Diff(p1, h.p0);
  h.a = Vec3Diff(Vec3Diff(Vec3Scaled(d, 3), Vec3Scaled(h.t0, 2)), t1);
  h.b = Vec3Sum(Vec3Sum(Vec3Scaled(d, -2), h.t0), t1);
  const Vec3 axisA = Row(e.transform, 0), axisB = Row(e.transform, 1);

  e.accumulator = GrFxCatchUp(e.accumulator + dt, Lmax(c), e.interval);
  // One step never births more than the cap; what is left only spends time.
  for (uint32_t births = 0; e.accumulator >= e.interval; ++births) {
    if (births > GR_CLOUD_MAX_PARTICLES || c->particles.Count() >= GR_CLOUD_MAX_PARTICLES) {
      if (!c->capLogged) LogMsg(1, "GrCloud %u: more than %u particles; births skipped.\n", c->id,
                                GR_CLOUD_MAX_PARTICLES);
      c->capLogged = 1;
      e.accumulator = std::fmod(e.accumulator, e.interval);
      break;
    }
    e.accumulator -= e.interval;
    const float s = (dt - e.accumulator) / dt;
    GrCloudParticle p{};
    Vec3 r{0, 0, 0};
    switch (e.shape) {
      case GR_CLOUD_RING:
        p.position = h.At(s);
        if (e.r1.IsSet()) {
          const float angle = GrFxUniform() * 6.2831855f, radius = GrFxSample(e.r1);
          r = Vec3Sum(Vec3Scaled(axisB, radius * std::sin(angle)), Vec3Scaled(axisA, radius * std::cos(angle)));
        }
        break;
      case GR_CLOUD_LINE:
        p.position = h.At(s);
        if (e.r1.IsSet()) r = Vec3Scaled(axisA, GrFxSample(e.r1));
        break;
      case GR_CLOUD_SURFACE:
        if (surfaceCount) {
          const float* v = surface->Data() + 6 * (RandCrt15() % surfaceCount);
          p.position = {v[0], v[1], v[2]};
          if (e.r1.IsSet()) r = GrFxTurned(GrFxRandomVector(e.r1), {v[3], v[4], v[5]});
        } else {
          p.position = h.At(s);
        }
        break;
      case GR_CLOUD_RECT:
        p.position = h.At(s);
        if (e.r1.IsSet()) {
          const float u1 = GrFxUniform(), u2 = GrFxUniform();
          r = Vec3Sum(Vec3Scaled(axisA, (2 * u1 - 1) * (e.r1.minimum + e.r1.span)),
                      Vec3Scaled(axisB, (2 * u2 - 1) * e.r1.minimum));
        }
        break;
      case GR_CLOUD_SPHERE:
        p.position = h.At(s);
        if (e.r1.IsSet()) r = GrFxRandomVector(e.r1);
        break;
      default:  // logged when added: emits on the path without an offset
        p.position = h.At(s);
        break;
    }
    Vec3AddTo(p.position, r);
    p.velocity = e.velocity;
    if (e.r2.IsSet()) Vec3AddTo(p.velocity, Vec3Scaled(h.Slope(s), GrFxSample(e.r2) / dt));
    if (e.r3.IsSet()) Vec3AddTo(p.velocity, Vec3Scaled(r, GrFxSample(e.r3)));
    if (e.r4.IsSet()) Vec3AddTo(p.velocity, GrFxRandomVector(e.r4));
    p.inverseMass = 1 / GrFxSample(e.r5);
    p.age = 0;
    p.lifetime = GrFxSample(c->life);
    p.acceleration = Vec3Sum(Vec3Scaled(c->force, p.inverseMass), c->gravity);
    p.rotation = RandCrt15() & 15;
    c->particles.Add(p);
    Advance(c, e.accumulator, c->particles.Count() - 1, box);
  }
  e.previousPosition = p1;
  e.previousVelocity = v1;
}

void Reserve(CIGrCloud* c) {
  uint64_t want = c->particles.Count();
  for (const GrCloudEmitter& e : c->emitters) {
    const float n = std::floor(Lmax(c) / e.interval) + 1;
    want += n < 128 ? uint32_t(n) : 128;  // NaN counts as 128 too
  }
  want = std::min<uint64_t>(want, GR_CLOUD_MAX_PARTICLES);
  if (want > c->particles.Capacity()) c->particles.Reserve(uint32_t(want));
}

// Scratch of the back-to-front sort.
struct DepthKey {
  float key;
  uint32_t index;
};
struct SortScratch {
  Array<DepthKey> keys;
  Array<GrCloudParticle> copy;
};

void SortByDepth(CIGrCloud* c, const GrMatrix& m, const Vec3& forward) {
  static SortScratch scratch;
  const Vec3 g{m.m[0][0] * forward.x + m.m[1][0] * forward.y + m.m[2][0] * forward.z,
               m.m[0][1] * forward.x + m.m[1][1] * forward.y + m.m[2][1] * forward.z,
               m.m[0][2] * forward.x + m.m[1][2] * forward.y + m.m[2][2] * forward.z};
  const uint32_t n = c->particles.Count();
  scratch.keys.GrowToCount(n);
  for (uint32_t i = 0; i < n; ++i) {
    const float key = Vec3Dot(g, c->particles[i].position);
    scratch.keys[i] = {std::isnan(key) ? -kInf : key, i};
  }
  std::sort(scratch.keys.begin(), scratch.keys.end(),
            [](const DepthKey& a, const DepthKey& b) { return a.key > b.key; });
  scratch.copy.SetCount(0);
  scratch.copy.Append(c->particles.Data(), n);
  for (uint32_t i = 0; i < n; ++i) c->particles[i] = scratch.copy[scratch.keys[i].index];
}


// What the vertex writers read, gathered once a draw.
struct QuadJob {
  const GrCloudParticle* ps;
  const uint32_t* colourTable;
  const float* sizeTable;
  const GrCloudFrames* frames;
  const GrMatrix& m;
  GrFxVertex* out;
  uint16_t* indices;
  float tableRate, baseSize, s;
  uint32_t lastColour, lastSize, drawFlags;
  bool rotated;  // whether the transform turns; without, it scales on the diagonal and shifts

  uint32_t Colour(const GrCloudParticle& p, uint32_t* index) const {
    *index = GrFxIndex(p.age * tableRate, lastColour);
    return GrFxHalve(colourTable[*index], drawFlags);
  }
  float Size(uint32_t index) const { return sizeTable ? sizeTable[std::min(index, lastSize)] : baseSize; }
  Vec3 World(const Vec3& q) const {
    return {m.m[0][0] * q.x + m.m[0][1] * q.y + m.m[0][2] * q.z + m.m[0][3],
            m.m[1][0] * q.x + m.m[1][1] * q.y + m.m[1][2] * q.z + m.m[1][3],
            m.m[2][0] * q.x + m.m[2][1] * q.y + m.m[2][2] * q.z + m.m[2][3]};
  }
};

void WriteTriangles(const QuadJob job, uint32_t n, const Vec3& up, const Vec3& right) {
  GrFxVertex* out = job.out;
  for (uint32_t j = 0; j < n; ++j) {
    const GrCloudParticle& p = job.ps[j];
    uint32_t index;
    const uint32_t colour = job.Colour(p, &index);
    const Vec3 w = job.World(p.position);
    const float big = job.s * job.Size(index);
    const Vec3 upS = Vec3Scaled(up, big), rightS = Vec3Scaled(right, big);
    out[0] = {Vec3Sum(w, Vec3Scaled(upS, 1.5f)), colour, 0.5f, -1};
    out[1] = {Vec3Diff(Vec3Sum(w, rightS), Vec3Scaled(upS, 0.5f)), colour, 1.5f, 1};
    out[2] = {Vec3Diff(Vec3Diff(w, rightS), Vec3Scaled(upS, 0.5f)), colour, -0.5f, 1};
    out += 3;
  }
}

// The cell of the frame sequence a particle of this age shows.
inline const float* FrameUv(const GrCloudFrames& f, float age) {
  const float cells = f.cellsPerSecond * age;
  const uint64_t step = cells > 0 ? (cells < 4e9f ? uint64_t(std::lround(cells)) : 0) : 0;
  return &f.uv[8 * uint32_t((step + f.firstCell) % f.cellCount)];
}

// The six indices of each quad, (b, b+1, b+3, b+3) and (b+1, b+2) with b four
// times the quad's number, kept in two words that step by 4 in every field:
// no field carries, as b + 3 stays below 65,536. Two stores a quad: a staged
// copy stalls on store forwarding.
struct QuadIndices {
  uint64_t first = uint64_t(1) << 16 | uint64_t(3) << 32 | uint64_t(3) << 48;
  uint32_t last = 1 | 2 << 16;
  QuadIndices() = default;
  explicit QuadIndices(uint32_t quad) {  // from quad number `quad` on
    first += uint64_t(quad) * 0x0004000400040004u;
    last += quad * 0x00040004u;
  }
  void Put(uint16_t* ix) {
    std::memcpy(ix, &first, 8);
    std::memcpy(ix + 4, &last, 4);
    first += 0x0004000400040004;
    last += 0x00040004;
  }
};

#if defined(__x86_64__)
static_assert(offsetof(GrCloudParticle, position) + 16 <= sizeof(GrCloudParticle));
static_assert(offsetof(GrFxVertex, colour) == 12 && offsetof(GrFxVertex, u) == 16);
inline __m128 Xyz0(const Vec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0); }

// The model transform in lanes: a particle's world place.
struct WorldLanes {
  __m128 column[4], diagonal;
  bool rotated;
  explicit WorldLanes(const QuadJob& job) : rotated(job.rotated) {
    const GrMatrix& m = job.m;
    column[0] = _mm_setr_ps(m.m[0][0], m.m[1][0], m.m[2][0], 0);
    column[1] = _mm_setr_ps(m.m[0][1], m.m[1][1], m.m[2][1], 0);
    column[2] = _mm_setr_ps(m.m[0][2], m.m[1][2], m.m[2][2], 0);
    column[3] = _mm_setr_ps(m.m[0][3], m.m[1][3], m.m[2][3], 0);
    diagonal = _mm_setr_ps(m.m[0][0], m.m[1][1], m.m[2][2], 0);
  }
  // Sixteen bytes from the position take the first of the velocity too; the mask drops it.
  [[gnu::always_inline]] __m128 At(const GrCloudParticle& p) const {
    const __m128 q = _mm_and_ps(_mm_loadu_ps(&p.position.x), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
    if (!rotated) return _mm_add_ps(_mm_mul_ps(diagonal, q), column[3]);
    const __m128 w = _mm_add_ps(_mm_mul_ps(column[0], _mm_shuffle_ps(q, q, 0x00)),
                                _mm_mul_ps(column[1], _mm_shuffle_ps(q, q, 0x55)));
    return _mm_add_ps(_mm_add_ps(w, _mm_mul_ps(column[2], _mm_shuffle_ps(q, q, 0xAA))), column[3]);
  }
};
#endif

const float kQuadUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};

// One writer a kind of quad, so the per-particle loop tests none of the
// cloud's flags. A vertex is the particle's place plus a corner scaled by its
// size, with its colour and the corner's texture point.
// The job comes as a copy: the stores through `out` cannot alias it, so its
// fields stay in registers.
template <bool kRotated, bool kFramed>
void WriteQuads(const QuadJob job, uint32_t n, const Vec3 (&fixed)[4]) {
  GrFxVertex* out = job.out;
  QuadIndices ix;
#if defined(__x86_64__)
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const WorldLanes world(job);
  __m128 corner[4] = {Xyz0(fixed[0]), Xyz0(fixed[1]), Xyz0(fixed[2]), Xyz0(fixed[3])};
  for (uint32_t j = 0; j < n; ++j) {
    const GrCloudParticle& p = job.ps[j];
    uint32_t index;
    const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int32_t(job.Colour(p, &index))));
    const __m128 size = _mm_set1_ps(job.Size(index));
    const __m128 w = world.At(p);
    if constexpr (kRotated)
      for (uint32_t i = 0; i < 4; ++i) {
        const Vec2& r = g_rotation.at[(p.rotation + 4 * i) & 15];
        corner[i] = _mm_setr_ps(job.s * r.x, job.s * r.y, 0, 0);
      }
    const float* uv = kQuadUv;
    if constexpr (kFramed) uv = FrameUv(*job.frames, p.age);
    auto put = [&](GrFxVertex& v, __m128 offset, const float* at) {
      _mm_storeu_ps(&v.position.x, _mm_or_ps(_mm_and_ps(_mm_add_ps(w, _mm_mul_ps(offset, size)), xyz), colour));
      std::memcpy(&v.u, at, 8);
    };
    put(out[0], corner[0], uv);
    put(out[1], corner[1], uv + 2);
    put(out[2], corner[2], uv + 4);
    put(out[3], corner[3], uv + 6);
    out += 4;
    ix.Put(job.indices + 6 * j);
  }
#else
  Vec3 corner[4] = {fixed[0], fixed[1], fixed[2], fixed[3]};
  for (uint32_t j = 0; j < n; ++j) {
    const GrCloudParticle& p = job.ps[j];
    uint32_t index;
    const uint32_t colour = job.Colour(p, &index);
    const float size = job.Size(index);
    const Vec3 w = job.World(p.position);
    if constexpr (kRotated)
      for (uint32_t i = 0; i < 4; ++i) {
        const Vec2& r = g_rotation.at[(p.rotation + 4 * i) & 15];
        corner[i] = {job.s * r.x, job.s * r.y, 0};
      }
    const float* uv = kQuadUv;
    if constexpr (kFramed) uv = FrameUv(*job.frames, p.age);
    for (uint32_t i = 0; i < 4; ++i)
      out[i] = {Vec3Sum(w, Vec3Scaled(corner[i], size)), colour, uv[2 * i], uv[2 * i + 1]};
    out += 4;
    ix.Put(job.indices + 6 * j);
  }
#endif
}

#if defined(__x86_64__)
// WriteQuads for camera-facing quads, a particle's four vertices (96 bytes)
// in three 256-bit stores rather than eight narrow ones. Each lane that holds
// a coordinate gets WriteQuads's sum, place plus corner times size; the
// others take the colour and the texture points.
template <bool kFramed>
[[gnu::target("avx2")]] void WriteQuadsWide(const QuadJob job, uint32_t n, const Vec3 (&corner)[4]) {
  static_assert(sizeof(GrFxVertex) * 4 == 3 * sizeof(__m256));
  float* out = reinterpret_cast<float*>(job.out);  // null with no particles
  const WorldLanes world(job);
  // The corners and the place spread over the three stores' lanes:
  //   x0 y0 z0 c u0 v0 x1 y1 | z1 c u1 v1 x2 y2 z2 c | u2 v2 x3 y3 z3 c u3 v3
  const __m256 cornerA = _mm256_setr_ps(corner[0].x, corner[0].y, corner[0].z, 0, 0, 0, corner[1].x, corner[1].y);
  const __m256 cornerB = _mm256_setr_ps(corner[1].z, 0, 0, 0, corner[2].x, corner[2].y, corner[2].z, 0);
  const __m256 cornerC = _mm256_setr_ps(0, 0, corner[3].x, corner[3].y, corner[3].z, 0, 0, 0);
  const __m256i placeA = _mm256_setr_epi32(0, 1, 2, 0, 0, 0, 0, 1), placeB = _mm256_setr_epi32(2, 0, 0, 0, 0, 1, 2, 0),
                placeC = _mm256_setr_epi32(0, 0, 0, 1, 2, 0, 0, 0);
  const __m256i uvA = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 0, 0), uvB = _mm256_setr_epi32(0, 0, 2, 3, 0, 0, 0, 0),
                uvC = _mm256_setr_epi32(4, 5, 0, 0, 0, 0, 6, 7);
  // Colour and size by table entry, looked up once a draw rather than once a
  // particle; each is then one broadcast from memory.
  struct Look {
    float colour;  // the colour's bits
    float size;
  };
  Look looks[kMaxTable];
  for (uint32_t i = 0; i <= job.lastColour; ++i) {
    const uint32_t colour = GrFxHalve(job.colourTable[i], job.drawFlags);
    std::memcpy(&looks[i].colour, &colour, 4);
    looks[i].size = job.Size(i);
  }
  for (uint32_t j = 0; j < n; ++j) {
    const GrCloudParticle& p = job.ps[j];
    const Look& look = looks[GrFxIndex(p.age * job.tableRate, job.lastColour)];
    const __m256 colour = _mm256_broadcast_ss(&look.colour), size = _mm256_broadcast_ss(&look.size);
    const __m256 w = _mm256_castps128_ps256(world.At(p));
    const __m256 uv = _mm256_loadu_ps(kFramed ? FrameUv(*job.frames, p.age) : kQuadUv);
    const __m256 a = _mm256_add_ps(_mm256_permutevar8x32_ps(w, placeA), _mm256_mul_ps(cornerA, size));
    const __m256 b = _mm256_add_ps(_mm256_permutevar8x32_ps(w, placeB), _mm256_mul_ps(cornerB, size));
    const __m256 c = _mm256_add_ps(_mm256_permutevar8x32_ps(w, placeC), _mm256_mul_ps(cornerC, size));
    const __m256 fillA = _mm256_blend_ps(_mm256_permutevar8x32_ps(uv, uvA), colour, 0x08);
    const __m256 fillB = _mm256_blend_ps(_mm256_permutevar8x32_ps(uv, uvB), colour, 0x82);
    const __m256 fillC = _mm256_blend_ps(_mm256_permutevar8x32_ps(uv, uvC), colour, 0x20);
    _mm256_storeu_ps(out, _mm256_blend_ps(a, fillA, 0x38));
    _mm256_storeu_ps(out + 8, _mm256_blend_ps(b, fillB, 0x8E));
    _mm256_storeu_ps(out + 16, _mm256_blend_ps(c, fillC, 0xE3));
    out += 24;
  }
  // The indices of eight quads in three stores, each field stepping by 32;
  // the rest one by one.
  uint32_t j = 0;
  __m256i i0 = _mm256_setr_epi16(0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6, 8, 9, 11, 11),
          i1 = _mm256_setr_epi16(9, 10, 12, 13, 15, 15, 13, 14, 16, 17, 19, 19, 17, 18, 20, 21),
          i2 = _mm256_setr_epi16(23, 23, 21, 22, 24, 25, 27, 27, 25, 26, 28, 29, 31, 31, 29, 30);
  const __m256i nextEight = _mm256_set1_epi16(32);
  for (; j + 8 <= n; j += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(job.indices + 6 * j);
    _mm256_storeu_si256(at, i0);
    _mm256_storeu_si256(at + 1, i1);
    _mm256_storeu_si256(at + 2, i2);
    i0 = _mm256_add_epi16(i0, nextEight);
    i1 = _mm256_add_epi16(i1, nextEight);
    i2 = _mm256_add_epi16(i2, nextEight);
  }
  for (QuadIndices ix(j); j < n; ++j) ix.Put(job.indices + 6 * j);
}
#endif

}  // namespace

bool GrCloudWideLanes() {
#if defined(__x86_64__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }();
  return has;
#else
  return false;
#endif
}

CIGrCloud::~CIGrCloud() {
  for (GrCloudEmitter& e : emitters) ReleaseModel(&e);
  if (follow) follow->Release();
  delete frames;
}

HGrCloud GrCloudCreate(uint32_t transformIndex, const Vec3& force, float baseSize, const Vec3& gravity, float drag,
                       GrFxRange2 life, float followWeight, HandleRec* followGeometry, uint32_t flags) {
  GRCLOUD_ASSERT(PropIsInteractive());
  auto* c = new CIGrCloud(transformIndex);
  c->force = force;
  c->gravity = gravity;
  c->drag = drag;
  c->life = GrFxRangeOf("GrCloud", c->id, life);
  c->life.minimum = GrFxPositive("GrCloud", c->id, "life minimum", c->life.minimum);
  c->baseSize = baseSize;
  c->flags = flags & GR_CLOUD_ROTATED ? flags | GR_CLOUD_QUADS : flags;
  if (followGeometry) {
    c->follow = HandleGetObject(followGeometry, kGrCloudKey);
    c->follow->AddRef();
    const float w = std::nearbyint(followWeight * 32767.0f);
    c->followWeight = w > -2147483648.0f && w < 2147483648.0f ? int32_t(w) : 0;
  } else if (followWeight != 0) {
    LogMsg(1, "GrCloud %u: follow weight %g without geometry; ignored.\n", c->id, double(followWeight));
  }
  c->colours.Add(0xFFFFFFFF);
  return HandleCreate(c, "HGrCloud", kGrCloudKey);
}

uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float interval, GrFxRange2 r1, const Vec3& velocity,
                           GrFxRange2 r2, GrFxRange2 r3, GrFxRange2 r4, GrFxRange2 r5) {
  CIGrCloud* c = CloudOf(cloud);
  const char* who = "GrCloud";
  if (shape > GR_CLOUD_SPHERE) LogMsg(1, "GrCloud %u: emitter shape %u unknown; emitting on the path.\n", c->id, shape);
  GrCloudEmitter e{};
  e.shape = shape;
  e.interval = e.accumulator = GrFxPositive(who, c->id, "emitter interval", interval);
  e.r1 = GrFxRangeOf(who, c->id, r1);
  e.velocity = velocity;
  e.r2 = GrFxRangeOf(who, c->id, r2);
  e.r3 = GrFxRangeOf(who, c->id, r3);
  e.r4 = GrFxRangeOf(who, c->id, r4);
  e.r5 = GrFxRangeOf(who, c->id, r5);
  e.r5.minimum = GrFxPositive(who, c->id, "mass minimum", e.r5.minimum);
  GrMatrixIdentity(&e.transform);
  const uint32_t index = c->emitters.Count();
  c->emitters.Add(e);
  Reserve(c);
  return index;
}

void GrCloudAttach(HGrCloud cloud, uint32_t emitter, HandleRec* model, uint32_t partCount, const uint32_t* parts) {
  CIGrCloud* c = CloudOf(cloud);
  GRCLOUD_ASSERT(emitter != 0xFFFFFFFFu);
  if (emitter >= c->emitters.Count()) return;
  if (partCount == 0 || !parts) {
    LogMsg(1, "GrCloud %u: emitter %u attached to no parts; ignored.\n", c->id, emitter);
    return;
  }
  GrCloudEmitter& e = c->emitters[emitter];
  CIGrObject* object = model ? GrObjectFromHandle(GR_ID_MODEL, model) : nullptr;
  if (object) object->AddRef();
  ReleaseModel(&e);
  e.model = object;
  e.parts = new Array<uint32_t>();
  e.parts->Append(parts, partCount);
}

void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter) {
  CIGrCloud* c = CloudOf(cloud);
  if (emitter >= c->emitters.Count()) return;
  GrCloudEmitter& e = c->emitters[emitter];
  e.transform = *GrTransGetTop(2);
  if (!c->updated) e.previousPosition = Translation(e.transform);
}

void GrCloudSetRange(HGrCloud cloud, uint32_t columns, uint32_t rows, uint32_t firstCell, uint32_t cellCount,
                     float cellsPerSecond) {
  CIGrCloud* c = CloudOf(cloud);
  if (columns == 0 || rows == 0 || cellCount == 0) {
    LogMsg(1, "GrCloud %u: frames of %u x %u cells, %u used; ignored.\n", c->id, columns, rows, cellCount);
    return;
  }
  if (cellCount > kMaxCells) {
    LogMsg(1, "GrCloud %u: %u frame cells; using %u.\n", c->id, cellCount, kMaxCells);
    cellCount = kMaxCells;
  }
  if (!c->frames) c->frames = new GrCloudFrames();
  GrCloudFrames& f = *c->frames;
  f.columns = columns;
  f.rows = rows;
  f.firstCell = firstCell;
  f.cellCount = cellCount;
  f.cellsPerSecond = cellsPerSecond;
  f.uv.GrowToCount(8 * cellCount);
  const float du = 1.0f / float(columns), dv = 1.0f / float(rows);
  for (uint32_t i = 0; i < cellCount; ++i) {
    const uint64_t cell = uint64_t(firstCell) + i;
    const float u = float(cell % columns) / float(columns), v = float(cell / columns) / float(rows);
    const float corners[8] = {u, v, u + du, v, u + du, v + dv, u, v + dv};
    std::memcpy(&f.uv[8 * i], corners, sizeof corners);
  }
  c->flags |= GR_CLOUD_QUADS;
}

void GrCloudSetPlanes(HGrCloud cloud, uint32_t count, const float* planes, const uint32_t* kinds,
                      const float* frictions) {
  CIGrCloud* c = CloudOf(cloud);
  c->planes.SetCount(0);
  for (uint32_t i = 0; i < count; ++i) {
    if (kinds[i] > GR_PLANE_KILL) {
      LogMsg(1, "GrCloud %u: plane %u has kind %u; ignored.\n", c->id, i, kinds[i]);
      continue;
    }
    const float* p = planes + 4 * i;
    c->planes.Add({{p[0], p[1], p[2]}, p[3], kinds[i], frictions[i]});
  }
}

void GrCloudSetValuesA(HGrCloud cloud, uint32_t count, const float* times, const uint32_t* colours) {
  CIGrCloud* c = CloudOf(cloud);
  if (count == 0 || !times || !colours) {
    LogMsg(1, "GrCloud %u: colour keys without keys; ignored.\n", c->id);
    return;
  }
  if (count == 1 && c->sizes.Count() == 0) {
    c->colours.SetCount(0);
    c->colours.Add(colours[0]);
    c->tableRate = 0;
    return;
  }
  const uint32_t n = TableLength(c, &c->tableRate);
  GrFxColourKeys(&c->colours, n, c->tableRate, count, times, colours);
}

void GrCloudSetValuesB(HGrCloud cloud, uint32_t count, const float* times, const float* sizes) {
  CIGrCloud* c = CloudOf(cloud);
  if (count == 0 || !times || !sizes) {
    LogMsg(1, "GrCloud %u: size keys without keys; ignored.\n", c->id);
    return;
  }
  if (count == 1) {
    c->sizes.SetCount(0);
    c->baseSize = sizes[0];
    return;
  }
  const uint32_t n = TableLength(c, &c->tableRate);
  c->sizes.GrowToCount(n);
  for (uint32_t j = 0; j < n; ++j) {
    const float age = c->tableRate > 0 ? float(j) / c->tableRate : 0;
    uint32_t next = 0;
    while (next < count && !(times[next] > age)) ++next;
    if (next == 0 || next == count) {
      c->sizes[j] = sizes[next == 0 ? 0 : count - 1];
      continue;
    }
    float w = (age - times[next - 1]) / (times[next] - times[next - 1]);
    w = w > 0 ? (w < 1 ? w : 1) : 0;
    c->sizes[j] = sizes[next - 1] + (sizes[next] - sizes[next - 1]) * w;
  }
  if (c->colours.Count() != n) {
    const uint32_t first = c->colours[0];
    c->colours.GrowToCount(n);
    for (uint32_t& colour : c->colours) colour = first;
  }
  float largest = 0;
  for (uint32_t i = 0; i < count; ++i) largest = sizes[i] > largest ? sizes[i] : largest;
  c->baseSize = largest;
}

int GrCloudSetData(HGrCloud cloud, const Vec3&, float dt, uint32_t n, const uint32_t* flags) {
  CIGrCloud* c = CloudOf(cloud);
  c->updated = 1;
  GrPerfCount(9, c->particles.Count());
  // A pause that is not a finite positive time moves nothing.
  if (!(dt > 0) || !std::isfinite(dt)) return c->particles.Count() != 0;
  Box box;
  Advance(c, dt, 0, &box);
  const uint32_t emitters = std::min(n, c->emitters.Count());
  for (uint32_t i = emitters; i-- > 0;)
    if (flags[i]) Emit(c, i, dt, &box);
  auto within = [](const Vec3& v) {
    return std::fabs(v.x) < kBoxLimit && std::fabs(v.y) < kBoxLimit && std::fabs(v.z) < kBoxLimit;
  };
  if (within(box.min) && within(box.max)) {
    const float grow = 1.5f * c->baseSize;
    const Vec3 lo = Vec3Diff(box.min, {grow, grow, grow}), hi = Vec3Sum(box.max, {grow, grow, grow});
    if (within(lo) && within(hi)) c->SetBounds(lo, hi);
    else c->ClearBounds();
  } else {
    c->ClearBounds();
  }
  return c->particles.Count() != 0;
}

float GrCloudStopEmitters(HGrCloud cloud) {
  CIGrCloud* c = CloudOf(cloud);
  for (GrCloudEmitter& e : c->emitters) ReleaseModel(&e);
  c->emitters.SetCount(0);
  float longest = 0;
  for (const GrCloudParticle& p : c->particles) longest = std::max(longest, p.lifetime - p.age);
  return longest;
}

void CIGrCloud::Output(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                       uint16_t* indices, const GrMatrix* transforms, const void* cameraData, int* preTransformed,
                       uint32_t drawFlags) {
  GRCLOUD_ASSERT(format == GR_FX_FORMAT);
  GRCLOUD_ASSERT(vertexCount == VertexCount() && indexCount == IndexCount());
  *preTransformed = 1;
  const GrMatrix view = GrFxView(cameraData);
  Vec3 right = Row(view, 0), up = Row(view, 1), forward = Row(view, 2);
  if (view.flags & GR_MAT_SCALED) {
    const float lengthSq = view.m[0][0] * view.m[0][0] + view.m[1][0] * view.m[1][0] + view.m[2][0] * view.m[2][0];
    if (lengthSq > 0) {
      Vec3ScaleBy(right, 1 / lengthSq);
      Vec3ScaleBy(up, 1 / lengthSq);
      Vec3ScaleBy(forward, 1 / lengthSq);
    }
  }
  const GrMatrix& m = transforms[0];
  if ((drawFlags & kSortFlags) && particles.Count() >= 2) SortByDepth(this, m, forward);

  const float s = GrFxSqrt(Vec3LengthSq(Row(m, 0)));
  const uint32_t lastColour = colours.Count() - 1;
  const bool quads = flags & GR_CLOUD_QUADS;
  Vec3 corner[4]{};
  if (quads && !(flags & GR_CLOUD_ROTATED)) {
    const float h = 0.5f * s;
    corner[0] = Vec3Scaled(Vec3Diff(up, right), h);
    corner[1] = Vec3Scaled(Vec3Sum(up, right), h);
    corner[2] = Vec3Scaled(Vec3Diff(right, up), h);
    corner[3] = Vec3Scaled(Vec3Sum(right, up), -h);
  }
  QuadJob job{particles.Data(), colours.Data(), sizes.Count() ? sizes.Data() : nullptr, frames, m,
              static_cast<GrFxVertex*>(vertices), indices, tableRate, baseSize, s, lastColour,
              sizes.Count() ? sizes.Count() - 1 : 0, drawFlags, (m.flags & GR_MAT_ROTATED) != 0};
  const uint32_t n = particles.Count();
#if defined(__x86_64__)
  if (quads && !(flags & GR_CLOUD_ROTATED) && lastColour < kMaxTable && wideLanes && GrCloudWideLanes()) {
    if (frames) WriteQuadsWide<true>(job, n, corner);
    else WriteQuadsWide<false>(job, n, corner);
    return;
  }
#endif
  if (!quads) WriteTriangles(job, n, up, right);
  else if (!(flags & GR_CLOUD_ROTATED) && !frames) WriteQuads<false, false>(job, n, corner);
  else if (!(flags & GR_CLOUD_ROTATED)) WriteQuads<false, true>(job, n, corner);
  else if (!frames) WriteQuads<true, false>(job, n, corner);
  else WriteQuads<true, true>(job, n, corner);
}

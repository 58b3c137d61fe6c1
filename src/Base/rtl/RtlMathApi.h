#pragma once
// Small numeric helpers shared by the whole program: float/int conversions by
// the magic-number method, bit scans, table approximations, and 2D/3D vector,
// rectangle and plane geometry in 32-bit floats.
//
// Vector helpers come in two shapes: the pure forms (Vec3Sum, Vec3Scaled ...)
// return a new value; the in-place forms (Vec3AddTo, Vec3ScaleBy ...) change
// their first argument and return it, so a caller that also wants a copy of
// the result simply copies the return value.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <bit>
#include <type_traits>

// ---------------------------------------------------------------------------
// Types

struct Vec2 {
  float x, y;
};
struct Vec3 {
  float x, y, z;
};
struct Vec4 {
  float x, y, z, w;
};
struct Int4 {
  int32_t x, y, z, w;
};
// Points p of the plane satisfy Vec3Dot(normal, p) + d == 0.
struct Plane {
  Vec3 normal;
  float d;
};
// A valid rectangle has left <= right and top <= bottom.
struct Rect {
  float left, top, right, bottom;
};
// A circle in the plane is a Vec3: centre (x, y) and radius z.
using Circle2 = Vec3;

static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16);
static_assert(sizeof(Int4) == 16 && sizeof(Plane) == 16 && sizeof(Rect) == 16);

// ---------------------------------------------------------------------------
// Float to integer by the magic-number method. The sum x + magic leaves the
// rounded integer in the low 22 mantissa bits; the rounding is the FPU's
// (to nearest, ties to even). Out-of-range input (and NaN) is a fatal assertion.

constexpr float kMathIntLimit = 2097151.0f;   // signed forms: |x| <= 2^21 - 1
constexpr float kMathUintLimit = 4194303.0f;  // unsigned forms: x <= 2^22 - 1

namespace math_detail {
inline uint32_t MagicBits(float x, float magic) {
  return std::bit_cast<uint32_t>(x + magic) & 0x3FFFFFu;
}
}  // namespace math_detail

inline int32_t MathRoundToInt(float x) {
  EDASSERTMSG(x >= -kMathIntLimit && x <= kMathIntLimit, "MathRoundToInt: value out of range");
  return (int32_t)math_detail::MagicBits(x, 14680064.0f) - 0x200000;
}
inline int32_t MathCeilToInt(float x) {
  EDASSERTMSG(x >= -kMathIntLimit && x <= kMathIntLimit, "MathCeilToInt: value out of range");
  int32_t r = (int32_t)math_detail::MagicBits(x, 14680064.0f) - 0x200000;
  return r + ((float)r < x);
}
inline int32_t MathFloorToInt(float x) {
  EDASSERTMSG(x >= -kMathIntLimit && x <= kMathIntLimit, "MathFloorToInt: value out of range");
  int32_t r = (int32_t)math_detail::MagicBits(x, 14680064.0f) - 0x200000;
  return r - ((float)r > x);
}
inline float MathRoundF(float x) { return (float)MathRoundToInt(x); }
inline float MathCeilF(float x) { return (float)MathCeilToInt(x); }
inline float MathFloorF(float x) { return (float)MathFloorToInt(x); }

inline uint32_t MathRoundToUint(float x) {
  EDASSERTMSG(x >= -0.5f && x <= kMathUintLimit, "MathRoundToUint: value out of range");
  return math_detail::MagicBits(x, 12582912.0f);
}
inline uint32_t MathCeilToUint(float x) {
  EDASSERTMSG(x >= -0.5f && x <= kMathUintLimit, "MathCeilToUint: value out of range");
  uint32_t r = math_detail::MagicBits(x, 12582912.0f);
  return r + ((float)r < x);
}
inline uint32_t MathFloorToUint(float x) {
  EDASSERTMSG(x >= 0.0f && x <= kMathUintLimit, "MathFloorToUint: value out of range");
  uint32_t r = math_detail::MagicBits(x, 12582912.0f);
  return r - ((float)r > x);
}

// ---------------------------------------------------------------------------
// Bits

// Index of the highest set bit; 0 for a value of 0.
inline uint32_t BitHighest(uint32_t value) { return value ? 31u - (uint32_t)std::countl_zero(value) : 0u; }
// Index of the lowest set bit; 31 for a value of 0.
inline uint32_t BitLowest(uint32_t value) { return value ? (uint32_t)std::countr_zero(value) : 31u; }

// True when `value` fits in `width` bits (width 0 to 32; wider is a fatal assertion).
inline bool BitValueFits(uint32_t value, uint32_t width) {
  EDASSERTMSG(width <= 32, "bit field wider than 32 bits");
  return width == 32 || (value >> width) == 0;
}

// Rounds up to a multiple of `align`, a non-zero power of two.
template <typename T>
constexpr T AlignUp(T value, T align) {
  static_assert(std::is_unsigned_v<T>);
  EDASSERTMSG(align != 0 && (align & (align - 1)) == 0, "alignment is not a power of two");
  return (T)((value + (align - 1)) & ~(align - 1));
}

// ---------------------------------------------------------------------------
// Table approximations (in place, about 0.5 % from the exact value). No
// division or square root; the input must be a finite non-zero float, and
// positive for the square-root forms.

// Inline: they sit in the inner loops of the cloth and the particles.
extern const uint32_t kMathRecipTable[256];
extern const uint32_t kMathRsqrtTable[256];
extern const uint32_t kMathSqrtTable[256];

inline void MathFastRecip(float* x) {
  uint32_t b = std::bit_cast<uint32_t>(*x);
  b = kMathRecipTable[(b & 0x7FFFFFu) >> 15] - ((b & 0xFF800000u) + 0x817FFFFFu);
  *x = std::bit_cast<float>(b);
}

inline void MathFastRsqrt(float* x) {
  uint32_t b = std::bit_cast<uint32_t>(*x);
  b = kMathRsqrtTable[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000u;
  *x = std::bit_cast<float>(b);
}

inline void MathFastSqrt(float* x) {
  uint32_t b = std::bit_cast<uint32_t>(*x);
  b = kMathSqrtTable[(b >> 16) & 0xFF] + (((b >> 24) + 63) << 23);
  *x = std::bit_cast<float>(b);
}

// ---------------------------------------------------------------------------
// Vec2

inline Vec2 Vec2Sum(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 Vec2Diff(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 Vec2Scaled(const Vec2& v, float s) { return {v.x * s, v.y * s}; }
inline Vec2 Vec2ScaledLeft(float s, const Vec2& v) { return {s * v.x, s * v.y}; }
inline float Vec2Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
// 2D cross product a.x b.y - a.y b.x.
inline float Vec2Cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
inline float Vec2LengthSq(const Vec2& v) { return v.x * v.x + v.y * v.y; }
inline bool Vec2NotEqual(const Vec2& a, const Vec2& b) { return a.x != b.x || a.y != b.y; }
inline Vec2& Vec2AddTo(Vec2& v, const Vec2& o) { v.x += o.x; v.y += o.y; return v; }
inline Vec2& Vec2SubFrom(Vec2& v, const Vec2& o) { v.x -= o.x; v.y -= o.y; return v; }
inline Vec2& Vec2MulBy(Vec2& v, const Vec2& o) { v.x *= o.x; v.y *= o.y; return v; }
inline Vec2& Vec2DivVec(Vec2& v, const Vec2& o) { v.x /= o.x; v.y /= o.y; return v; }
inline Vec2& Vec2ScaleBy(Vec2& v, float s) { v.x *= s; v.y *= s; return v; }
inline Vec2& Vec2DivScalar(Vec2& v, float s) { v.x /= s; v.y /= s; return v; }

// The vector divided by its length; a vector of length 0 gives the zero vector.
Vec2 Vec2Normalize(const Vec2& v);
// The same in place; returns false when the vector had length 0 (it is left zero).
bool Vec2NormalizeSelf(Vec2& v);
// The vector times the approximate reciprocal length (MathFastRsqrt): close to,
// not exactly, unit length. The zero vector stays zero.
Vec2 Vec2NormalizeFast(const Vec2& v);

// ---------------------------------------------------------------------------
// Critically damped springs: a value eased toward its target over about the
// smooth time, exp(-k) taken as 1 / (1 + k + k^2 / 2 + k^3 / 6) so that a step
// of any length stays bounded. A smooth time of 0 or less (or NaN) puts the
// value on its target at once with no velocity: the step would divide by it.

// One step of `dt` seconds for one component.
inline void MathSmoothDamp(float* value, float target, float* velocity, float smoothTime, float dt) {
  if (!(smoothTime > 0.0f)) {
    *value = target;
    *velocity = 0.0f;
    return;
  }
  const float omega = 2.0f / smoothTime;
  const float k = omega * dt;
  const float e = 1.0f / (1.0f + k + k * k * 0.5f + k * k * k * (1.0f / 6.0f));
  const float change = *value - target;
  const float temp = (*velocity + omega * change) * dt;
  *velocity = (*velocity - omega * temp) * e;
  *value = target + (change + temp) * e;
}

struct Vec2SmoothDampState {
  float smoothTime;
  Vec2 current;
  Vec2 target;
  Vec2 velocity;
};
// Both components of the state's value one step of `dt` seconds toward its target.
inline void Vec2SmoothDamp(Vec2SmoothDampState* s, float dt) {
  MathSmoothDamp(&s->current.x, s->target.x, &s->velocity.x, s->smoothTime, dt);
  MathSmoothDamp(&s->current.y, s->target.y, &s->velocity.y, s->smoothTime, dt);
}

// ---------------------------------------------------------------------------
// Vec3

inline Vec3& Vec3Set(Vec3& v, float x, float y, float z) { v = {x, y, z}; return v; }
inline Vec3& Vec3SetAll(Vec3& v, float value) { v = {value, value, value}; return v; }
inline Vec3 Vec3Sum(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Vec3Diff(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Vec3Scaled(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline Vec3 Vec3ScaledLeft(float s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vec3LengthSq(const Vec3& v) { return Vec3Dot(v, v); }
inline Vec3& Vec3AddTo(Vec3& v, const Vec3& o) { v.x += o.x; v.y += o.y; v.z += o.z; return v; }
inline Vec3& Vec3SubFrom(Vec3& v, const Vec3& o) { v.x -= o.x; v.y -= o.y; v.z -= o.z; return v; }
inline Vec3& Vec3MulBy(Vec3& v, const Vec3& o) { v.x *= o.x; v.y *= o.y; v.z *= o.z; return v; }
inline Vec3& Vec3ScaleBy(Vec3& v, float s) { v.x *= s; v.y *= s; v.z *= s; return v; }
inline Vec3& Vec3DivScalar(Vec3& v, float s) { v.x /= s; v.y /= s; v.z /= s; return v; }
inline Vec3& Vec3AddScalar(Vec3& v, float s) { v.x += s; v.y += s; v.z += s; return v; }
inline Vec3& Vec3SubScalar(Vec3& v, float s) { v.x -= s; v.y -= s; v.z -= s; return v; }
inline Vec3& PrVec3Divide(Vec3& v, float s) { return Vec3DivScalar(v, s); }
// The spring of MathSmoothDamp on each component of a point.
inline void Vec3SmoothDamp(Vec3* value, const Vec3& target, Vec3* velocity, float smoothTime, float dt) {
  MathSmoothDamp(&value->x, target.x, &velocity->x, smoothTime, dt);
  MathSmoothDamp(&value->y, target.y, &velocity->y, smoothTime, dt);
  MathSmoothDamp(&value->z, target.z, &velocity->z, smoothTime, dt);
}

Vec3 Vec3Normalize(const Vec3& v);
bool Vec3NormalizeSelf(Vec3& v);
Vec3 Vec3Normalized(const Vec3& v);  // fast form, as Vec2NormalizeFast
// The vector turned by `angle` radians about the unit axis (right-handed),
// by Rodrigues' formula.
Vec3 Vec3RotateAxisAngle(const Vec3& v, const Vec3& axis, float angle);
// The same turn by an angle given as its cosine and sine (for a fixed angle
// whose two values are worked out once): equal to the above for
// c = std::cos(angle), s = std::sin(angle).
Vec3 Vec3RotateAxisCosSin(const Vec3& v, const Vec3& axis, float c, float s);

// ---------------------------------------------------------------------------
// Vec4 and Int4 (colours, rectangles as four numbers)

inline Vec4& Vec4SetAll(Vec4& v, float value) { v = {value, value, value, value}; return v; }
inline Vec4 Vec4Sum(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4 Vec4Diff(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4 Vec4Scaled(const Vec4& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
inline Vec4 Vec4ScaledLeft(float s, const Vec4& v) { return {s * v.x, s * v.y, s * v.z, s * v.w}; }
inline Vec4 Vec4ScaledB(const Vec4& v, float s) { return Vec4Scaled(v, s); }
inline Vec4& Vec4MulBy(Vec4& v, const Vec4& o) {
  v.x *= o.x; v.y *= o.y; v.z *= o.z; v.w *= o.w;
  return v;
}
inline Int4& Int4Set(Int4& v, int32_t x, int32_t y, int32_t z, int32_t w) { v = {x, y, z, w}; return v; }

// ---------------------------------------------------------------------------
// Rect. The size helpers require a valid rectangle (fatal assertion otherwise).

inline bool RectIsOrdered(const Rect& r) { return r.left <= r.right && r.top <= r.bottom; }
inline float RectWidth(const Rect& r) {
  EDASSERTMSG(RectIsOrdered(r), "rectangle is not ordered");
  return r.right - r.left;
}
inline float RectHeight(const Rect& r) {
  EDASSERTMSG(RectIsOrdered(r), "rectangle is not ordered");
  return r.bottom - r.top;
}
inline Vec2 RectSize(const Rect& r) { return {RectWidth(r), RectHeight(r)}; }
inline float RectArea(const Rect& r) { return RectWidth(r) * RectHeight(r); }
// Taller than wide.
inline bool RectIsTall(const Rect& r) { return RectHeight(r) > RectWidth(r); }
// A tall rectangle turned a quarter turn: (x0, y0, x1, y1) becomes
// (y0, -x1, y1, -x0), so its long side lies along x.
inline Rect RectRotate90(const Rect* r) {
  EDASSERTMSG(r, "rectangle is null");
  EDASSERTMSG(RectIsTall(*r), "rectangle is not tall");
  return {r->top, -r->right, r->bottom, -r->left};
}
inline Rect RectFromPosSize(const Vec2& pos, const Vec2& size) {
  return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
}
// Component-wise, in place.
inline Rect& RectSubFrom(Rect& r, const Rect& o) {
  r.left -= o.left; r.top -= o.top; r.right -= o.right; r.bottom -= o.bottom;
  return r;
}
// Adds four margins (left, top, right, bottom) to the edges, in place.
inline Rect& RectInflateAdd(Rect& r, const Rect& margins) {
  r.left += margins.left; r.top += margins.top; r.right += margins.right; r.bottom += margins.bottom;
  return r;
}

// ---------------------------------------------------------------------------
// Planes, segments, lines and circles

// The unit normal of triangle a, b, c: the normalised (b - a) x (c - a), so
// that a, b, c run anticlockwise seen from its tip. A triangle without area
// (or with coordinates that are not finite) gives the zero vector. Returns `out`.
Vec3& Vec3TriangleNormal(Vec3& out, const Vec3& a, const Vec3& b, const Vec3& c);

// Plane through three points: normal = normalised (p2 - p1) x (p0 - p1),
// d = -(normal . p0). Collinear points give a zero normal and d = 0.
Plane PlaneFromPoints(const Vec3& p0, const Vec3& p1, const Vec3& p2);

// The point of segment ab nearest to p.
Vec3 Seg3ClosestPoint(const Vec3& p, const Vec3& a, const Vec3& b);

// Squared distance from p to segment ab.
float Seg2DistSq(const Vec2& p, const Vec2& a, const Vec2& b);
// The same, also giving the parameter t (0 to 1) of the nearest point a + t (b - a).
// A zero-length segment gives t = 1.
float Seg2DistSqParam(const Vec2& p, const Vec2& a, const Vec2& b, float* t);
// The nearest point of segment ab to p, and its parameter t (0 to 1) when asked.
Vec2 Seg2ClosestPoint(const Vec2& p, const Vec2& a, const Vec2& b, float* t = nullptr);

// True when the segments pa + s da and pb + t db meet with s and t in 0 to 1
// (ends included); parallel segments never meet.
bool Seg2Intersect(const Vec2& pa, const Vec2& da, const Vec2& pb, const Vec2& db);
// False for parallel lines; else true with pa + s da == pb + t db.
bool Line2Intersect(const Vec2& pa, const Vec2& da, const Vec2& pb, const Vec2& db, float* s, float* t);

// Crossings of the line o + t d with the circle, t1 <= t2. False when d is zero
// or the line misses the circle. The segment form answers true when t1 or t2
// lies in 0 to 1 or the segment lies wholly inside (t1 < 0 and t2 > 1); the
// line form whenever the line meets the circle.
bool Circle2IntersectSeg(const Circle2& circle, const Vec2& o, const Vec2& d, float* t1, float* t2);
bool Circle2IntersectLine(const Circle2& circle, const Vec2& o, const Vec2& d, float* t1, float* t2);

// Names other modules use for the same operations.
inline float Seg2ClosestParam(const Vec2& p, const Vec2& a, const Vec2& b, float* t) {
  return Seg2DistSqParam(p, a, b, t);
}
inline bool Circle2IntersectRay(const Circle2& circle, const Vec2& o, const Vec2& d, float* t1, float* t2) {
  return Circle2IntersectSeg(circle, o, d, t1, t2);
}

#pragma once
// Skeletal animation: key track sampling, quaternion helpers and the bone and
// texture-transform steps that multiply a sampled pose onto a renderer
// transform stack. Game context only; nothing here allocates.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Model/MdlApi.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// A key track: `n` 32-bit key times in increasing order, then `n` values,
// packed without alignment. Times before the first key clamp to it, times at
// or after the last key to the last one; a one-key track is that key.
inline Vec3 TrackSampleVec3(const uint8_t* track, uint32_t n, int32_t time);
inline Vec4 TrackSampleQuat(const uint8_t* track, uint32_t n, int32_t time);
float TrackSampleFloat(const uint8_t* track, uint32_t n, int32_t time);
Vec4 TrackSampleFloat4(const uint8_t* track, uint32_t n, int32_t time);
// Byte values interpolate per channel and truncate; the RGBA alpha is
// scaled by `alphaFactor` before truncation.
uint8_t TrackSampleByte(const uint8_t* track, uint32_t n, int32_t time);
void TrackSampleRgb(const uint8_t* track, uint32_t n, int32_t time, uint8_t out[3]);
void TrackSampleRgba(const uint8_t* track, uint32_t n, int32_t time, float alphaFactor, uint8_t out[4]);

// Quaternions are (x, y, z, w).
// Linear blend along the shorter arc, normalised.
inline Vec4 QuatNlerp(const Vec4& q0, const Vec4& q1, float t);
// Near unit length (squared length 0.9 to 1.1) by two Newton steps, else exactly.
inline Vec4 QuatNormalize(const Vec4& q);
// Three rows of the rotation with `translation` in the fourth column.
inline void QuatToMatrix(const Vec4& q, const Vec3& translation, float rows[3][4]);
// The rotation of QuatNlerp(q0, q1, t) with zero translation.
void QuatBlendToMatrix(const Vec4& q0, const Vec4& q1, float t, float rows[3][4]);

// Bone flag bits.
enum : uint32_t {
  MODEL_BONE_POP_MASK = 0xFF,
  MODEL_BONE_LINK_SHIFT = 8,
  MODEL_BONE_LINK_MASK = 0x1F00,
  MODEL_BONE_LIGHT = 0x4000000,
  MODEL_BONE_NO_SLOT = 0x10000000,
  MODEL_BONE_BILLBOARD = 0x40000000,
  MODEL_BONE_BILLBOARD_VERTICAL = 0x80000000,
};
// Texture transform flag bits.
enum : uint32_t {
  MODEL_TEX_TRANSFORM_LOOPS = 0x8000000,
  MODEL_TEX_TRANSFORM_UNIT_SQUARE = 0x20000000,
};

// The billboard rows a bone multiplies on after its rotation is removed:
// camera-facing and turning about the vertical only. The model view sets them.
void ModelAnimSetBillboards(const float facing[3][4], const float vertical[3][4]);

// Multiplies the local transform of `bone` at `time` onto `stack`.
void BoneEvaluate(uint32_t stack, int32_t time, const ModelBone& bone);
// The same for a blend, by `weight`, of the bone's own tracks at `timeA` and
// the track block `blockB` (the same bone in another file; null for none) at `timeB`.
void BoneEvaluateBlend(uint32_t stack, int32_t timeA, int32_t timeB, float weight, const ModelBone& bone,
                       const uint8_t* blockB);

// One partial-body entry of the play state, sorted by bone.
struct ModelAnimLayer {
  uint32_t flags;
  int32_t time;
  const ModelAnimationDef* file;  // the file of the entry's sequence
  uint32_t bone;
  float weight;
  const ModelSequence* sequence;  // the record the entry plays
};
// Blends every layer entry of `boneIndex` from `*cursor` on onto the object
// stack, advancing the cursor past them.
void BoneApplyLayers(const ModelAnimLayer** cursor, const ModelAnimLayer* end, uint32_t boneIndex,
                     uint32_t stack, int32_t primaryTime, const ModelBone& bone);

void TexTransformEvaluate(uint32_t stack, int32_t time, const ModelTexTransform& entry);
void TexTransformEvaluateBlend(uint32_t stack, int32_t timeA, int32_t timeB, float weight,
                               const ModelTexTransform& entry);
// The time a looping texture transform shows at `clock`: its clock modulo the
// longer of its tracks (0 for none). The clock is 64-bit so it never wraps.
int32_t TexTransformLoopTime(const ModelTexTransform& entry, int64_t clock);

// The shift every texture transform ends with.
extern const Vec3 MODEL_TEX_SHIFT;

// ---- The sampling core, inline: a pose samples every bone's tracks each frame ----------------

namespace mdl_track {

// Track data lies packed in the file's block, so every read is a copy.
template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// `which ? a : b` through a mask, which the compiler keeps free of branches:
// for conditions on sampled data that go either way about as often.
inline float Select(bool which, float a, float b) {
  const uint32_t mask = 0u - uint32_t(which);
  const uint32_t bits = (Read<uint32_t>(reinterpret_cast<const uint8_t*>(&a)) & mask) |
                        (Read<uint32_t>(reinterpret_cast<const uint8_t*>(&b)) & ~mask);
  float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

struct Segment {
  uint32_t lo;  // the key before
  uint32_t hi;  // the key after (lo for a one-key track)
  float f;
};

inline Segment FindSegment(const uint8_t* track, uint32_t n, int32_t t) {
  // A file may hold a one-key track; it samples as that key.
  EDASSERT(n >= 1);
  if (n == 1) return {0, 0, 0.0f};
  if (t <= Read<int32_t>(track)) return {0, 1, 0.0f};
  const int32_t last = Read<int32_t>(track + 4 * (n - 1));
  if (t >= last) return {n - 2, n - 1, 1.0f};
  // The first key after t, by halving. The branch on the data stays a branch:
  // a pose samples many tracks once each, mostly not cached, and a predicted
  // branch lets the next loads start while the last ones are still on the way.
  // With k[0] < t < k[n-1], the search ends between a key seen at or before t
  // and one seen after it, so the segment increases whatever the data holds.
  uint32_t first = 1, count = n - 2;
  while (count > 0) {
    const uint32_t step = count / 2, at = first + step;
    if (t < Read<int32_t>(track + 4 * at)) {
      count = step;
    } else {
      first = at + 1;
      count -= step + 1;
    }
  }
  const uint32_t lo = first - 1;
  const int32_t k0 = Read<int32_t>(track + 4 * lo), k1 = Read<int32_t>(track + 4 * (lo + 1));
  EDASSERT(k0 < k1);
  // Single precision is enough: the fraction is a float, and rounding keeps it in 0..1.
  return {lo, lo + 1, float(int64_t(t) - k0) / float(int64_t(k1) - k0)};
}

template <uint32_t N>
void SampleFloats(const uint8_t* track, uint32_t n, int32_t t, float* out) {
  const Segment s = FindSegment(track, n, t);
  const uint8_t* values = track + 4 * size_t(n);
  const uint8_t* a = values + size_t(s.lo) * 4 * N;
  const uint8_t* b = values + size_t(s.hi) * 4 * N;
  for (uint32_t i = 0; i < N; ++i) {
    const float va = Read<float>(a + 4 * i), vb = Read<float>(b + 4 * i);
    out[i] = va + s.f * (vb - va);
  }
}

}  // namespace mdl_track

inline Vec3 TrackSampleVec3(const uint8_t* track, uint32_t n, int32_t time) {
  Vec3 v;
  mdl_track::SampleFloats<3>(track, n, time, &v.x);
  return v;
}

inline Vec4 QuatNormalize(const Vec4& q) {
  const float e = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // A zero quaternion from a file has no rotation to keep; leave it unrotated.
  if (!(e > 0.0f)) return {0, 0, 0, 1};
  // Both factors are worked out and one kept: the range test is one unsigned
  // compare of the bits (positive floats order as their bits do), which the
  // compilers keep free of branches. Two float compares became two branches
  // that a blend's length sends either way about as often.
  const float a = 3.0f - e;
  const float nearUnit = a * (12.0f - e * a * a) / 16.0f, exact = 1.0f / std::sqrt(e);
  constexpr uint32_t kLow = std::bit_cast<uint32_t>(0.9f), kSpan = std::bit_cast<uint32_t>(1.1f) - kLow;
  const float k = std::bit_cast<uint32_t>(e) - kLow <= kSpan ? nearUnit : exact;
  return {q.x * k, q.y * k, q.z * k, q.w * k};
}

inline Vec4 QuatNlerp(const Vec4& q0, const Vec4& q1, float t) {
  const float dot = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
  const float u = 1.0f - t, v = mdl_track::Select(dot >= 0, t, -t);
  return QuatNormalize({u * q0.x + v * q1.x, u * q0.y + v * q1.y, u * q0.z + v * q1.z, u * q0.w + v * q1.w});
}

inline Vec4 TrackSampleQuat(const uint8_t* track, uint32_t n, int32_t time) {
  const mdl_track::Segment s = mdl_track::FindSegment(track, n, time);
  const uint8_t* values = track + 4 * size_t(n);
  Vec4 a, b;
  std::memcpy(&a, values + 16 * size_t(s.lo), 16);
  if (s.hi == s.lo) return a;
  std::memcpy(&b, values + 16 * size_t(s.hi), 16);
  return QuatNlerp(a, b, s.f);
}

inline void QuatToMatrix(const Vec4& q, const Vec3& t, float r[3][4]) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  r[0][0] = 1 - 2 * y * y - 2 * z * z;
  r[0][1] = 2 * x * y + 2 * z * w;
  r[0][2] = 2 * x * z - 2 * y * w;
  r[0][3] = t.x;
  r[1][0] = 2 * x * y - 2 * z * w;
  r[1][1] = 1 - 2 * x * x - 2 * z * z;
  r[1][2] = 2 * y * z + 2 * x * w;
  r[1][3] = t.y;
  r[2][0] = 2 * x * z + 2 * y * w;
  r[2][1] = 2 * y * z - 2 * x * w;
  r[2][2] = 1 - 2 * x * x - 2 * y * y;
  r[2][3] = t.z;
}

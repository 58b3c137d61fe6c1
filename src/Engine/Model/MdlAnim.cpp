// Skeletal animation: key tracks, quaternions, and the bone and texture
// transforms multiplied onto the renderer's transform stacks.
#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const Vec3 MODEL_TEX_SHIFT = {-0.5f, -0.5f, 0.0f};

namespace {

// Track data lies packed in the file's block, so every read is a copy.
template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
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
  const int32_t first = Read<int32_t>(track);
  if (t <= first) return {0, 1, 0.0f};
  const int32_t last = Read<int32_t>(track + 4 * (n - 1));
  if (t >= last) return {n - 2, n - 1, 1.0f};
  // The last key at or before t, by halving without a branch on the data
  // (times are random per frame, so a branch would mispredict half the time).
  uint32_t lo = 0, len = n;
  while (len > 1) {
    const uint32_t half = len / 2;
    lo = Read<int32_t>(track + 4 * (lo + half)) <= t ? lo + half : lo;
    len -= half;
  }
  const int32_t k0 = Read<int32_t>(track + 4 * lo), k1 = Read<int32_t>(track + 4 * (lo + 1));
  EDASSERT(k0 < k1);
  return {lo, lo + 1, float(double(t - int64_t(k0)) / double(int64_t(k1) - k0))};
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

uint8_t Lerp8(uint8_t a, uint8_t b, float f, float factor = 1.0f) {
  return uint8_t(int32_t((float(a) + f * (float(b) - float(a))) * factor));
}

template <uint32_t N>
void SampleBytes(const uint8_t* track, uint32_t n, int32_t t, float alphaFactor, uint8_t* out) {
  const Segment s = FindSegment(track, n, t);
  const uint8_t* values = track + 4 * size_t(n);
  const uint8_t* a = values + size_t(s.lo) * N;
  const uint8_t* b = values + size_t(s.hi) * N;
  for (uint32_t i = 0; i < N; ++i) out[i] = Lerp8(a[i], b[i], s.f, i == 3 ? alphaFactor : 1.0f);
}

// The billboard rows; identity until the model view sets them, so a pose
// drawn before the first view is defined.
float g_facing[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
float g_vertical[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// A bone or texture transform block: three (or two) 16-bit counts, then the tracks.
struct BoneTracks {
  uint32_t nT = 0, nR = 0, nS = 0;
  const uint8_t* t = nullptr;
  const uint8_t* r = nullptr;
  const uint8_t* s = nullptr;
};

BoneTracks BoneBlock(const uint8_t* block) {
  BoneTracks b;
  if (!block) return b;
  b.nT = Read<uint16_t>(block);
  b.nR = Read<uint16_t>(block + 2);
  b.nS = Read<uint16_t>(block + 4);
  b.t = block + MDL_BONE_BLOCK_HEAD;
  b.r = b.t + 16 * size_t(b.nT);
  b.s = b.r + 20 * size_t(b.nR);
  return b;
}

BoneTracks TexBlock(const uint8_t* block) {
  BoneTracks b;
  if (!block) return b;
  b.nT = Read<uint16_t>(block);
  b.nS = Read<uint16_t>(block + 2);
  b.t = block + MDL_TEX_TRANSFORM_BLOCK_HEAD;
  b.s = b.t + 16 * size_t(b.nT);
  return b;
}

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Mul(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }

void MultiplyRows(uint32_t stack, const float rows[3][4]) { GrTransMultiply(stack, rows[0], rows[1], rows[2]); }

void Billboard(uint32_t flags) {
  if (!(flags & (MODEL_BONE_BILLBOARD | MODEL_BONE_BILLBOARD_VERTICAL))) return;
  // Billboards always act on the object stack, whatever stack the pose uses.
  GrTransOrthonormalize(GR_STACK_OBJECT, 2);
  MultiplyRows(GR_STACK_OBJECT, (flags & MODEL_BONE_BILLBOARD_VERTICAL) ? g_vertical : g_facing);
}

int32_t LastKey(const uint8_t* track, uint32_t n) { return n ? Read<int32_t>(track + 4 * (n - 1)) : 0; }

inline Vec4 Normalize(const Vec4& q) {
  const float e = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // A zero quaternion from a file has no rotation to keep; leave it unrotated.
  if (!(e > 0.0f)) return {0, 0, 0, 1};
  float k;
  if (e >= 0.9f && e <= 1.1f) {
    const float a = 3.0f - e;
    k = a * (12.0f - e * a * a) / 16.0f;
  } else {
    k = 1.0f / std::sqrt(e);
  }
  return {q.x * k, q.y * k, q.z * k, q.w * k};
}

inline Vec4 Nlerp(const Vec4& q0, const Vec4& q1, float t) {
  const float dot = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
  const float u = 1.0f - t, v = dot >= 0 ? t : -t;
  return Normalize({u * q0.x + v * q1.x, u * q0.y + v * q1.y, u * q0.z + v * q1.z, u * q0.w + v * q1.w});
}

}  // namespace

Vec3 TrackSampleVec3(const uint8_t* track, uint32_t n, int32_t time) {
  Vec3 v;
  SampleFloats<3>(track, n, time, &v.x);
  return v;
}

Vec4 TrackSampleFloat4(const uint8_t* track, uint32_t n, int32_t time) {
  Vec4 v;
  SampleFloats<4>(track, n, time, &v.x);
  return v;
}

float TrackSampleFloat(const uint8_t* track, uint32_t n, int32_t time) {
  float v;
  SampleFloats<1>(track, n, time, &v);
  return v;
}

Vec4 TrackSampleQuat(const uint8_t* track, uint32_t n, int32_t time) {
  const Segment s = FindSegment(track, n, time);
  const uint8_t* values = track + 4 * size_t(n);
  Vec4 a, b;
  std::memcpy(&a, values + 16 * size_t(s.lo), 16);
  if (s.hi == s.lo) return a;
  std::memcpy(&b, values + 16 * size_t(s.hi), 16);
  return Nlerp(a, b, s.f);
}

uint8_t TrackSampleByte(const uint8_t* track, uint32_t n, int32_t time) {
  uint8_t v;
  SampleBytes<1>(track, n, time, 1.0f, &v);
  return v;
}

void TrackSampleRgb(const uint8_t* track, uint32_t n, int32_t time, uint8_t out[3]) {
  SampleBytes<3>(track, n, time, 1.0f, out);
}

void TrackSampleRgba(const uint8_t* track, uint32_t n, int32_t time, float alphaFactor, uint8_t out[4]) {
  SampleBytes<4>(track, n, time, alphaFactor, out);
}

Vec4 QuatNormalize(const Vec4& q) { return Normalize(q); }

Vec4 QuatNlerp(const Vec4& q0, const Vec4& q1, float t) { return Nlerp(q0, q1, t); }

void QuatToMatrix(const Vec4& q, const Vec3& t, float r[3][4]) {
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

void QuatBlendToMatrix(const Vec4& q0, const Vec4& q1, float t, float rows[3][4]) {
  QuatToMatrix(QuatNlerp(q0, q1, t), {0, 0, 0}, rows);
}

void ModelAnimSetBillboards(const float facing[3][4], const float vertical[3][4]) {
  std::memcpy(g_facing, facing, sizeof g_facing);
  std::memcpy(g_vertical, vertical, sizeof g_vertical);
}

void BoneEvaluate(uint32_t stack, int32_t time, const ModelBone& bone) {
  const BoneTracks b = BoneBlock(bone.track);
  Vec3 p = {bone.pivot[0], bone.pivot[1], bone.pivot[2]};
  if (b.nT) p = Add(p, TrackSampleVec3(b.t, b.nT, time));
  if (b.nR) {
    float rows[3][4];
    QuatToMatrix(TrackSampleQuat(b.r, b.nR, time), p, rows);
    MultiplyRows(stack, rows);
  } else {
    GrTransTranslate(stack, p);
  }
  Billboard(bone.flags);
  if (b.nS) GrTransScale(stack, TrackSampleVec3(b.s, b.nS, time));
}

void BoneEvaluateBlend(uint32_t stack, int32_t timeA, int32_t timeB, float w, const ModelBone& bone,
                       const uint8_t* blockB) {
  const BoneTracks a = BoneBlock(bone.track), b = BoneBlock(blockB);
  Vec3 p = {bone.pivot[0], bone.pivot[1], bone.pivot[2]};
  if (a.nT) p = Add(p, Mul(1.0f - w, TrackSampleVec3(a.t, a.nT, timeA)));
  if (b.nT) p = Add(p, Mul(w, TrackSampleVec3(b.t, b.nT, timeB)));
  if (a.nR || b.nR) {
    Vec4 qa = {0, 0, 0, 1}, qb = {0, 0, 0, 1};
    if (a.nR) qa = TrackSampleQuat(a.r, a.nR, timeA);
    if (b.nR) qb = TrackSampleQuat(b.r, b.nR, timeB);
    float rows[3][4];
    QuatToMatrix(QuatNlerp(qa, qb, w), p, rows);
    MultiplyRows(stack, rows);
  } else {
    GrTransTranslate(stack, p);
  }
  Billboard(bone.flags);
  if (!a.nS && !b.nS) return;
  Vec3 sa = {1, 1, 1}, sb = {1, 1, 1};
  if (a.nS) sa = TrackSampleVec3(a.s, a.nS, timeA);
  if (b.nS) sb = TrackSampleVec3(b.s, b.nS, timeB);
  GrTransScale(stack, Add(Mul(1.0f - w, sa), Mul(w, sb)));
}

void BoneApplyLayers(const ModelAnimLayer** cursor, const ModelAnimLayer* end, uint32_t boneIndex,
                     uint32_t stack, int32_t primaryTime, const ModelBone& bone) {
  for (; *cursor < end && (*cursor)->bone == boneIndex; ++*cursor) {
    const ModelAnimLayer& e = **cursor;
    EDASSERT(e.file && boneIndex < e.file->boneCount);
    BoneEvaluateBlend(stack, primaryTime, e.time, e.weight, bone, e.file->bones[boneIndex].track);
  }
}

void TexTransformEvaluate(uint32_t stack, int32_t time, const ModelTexTransform& entry) {
  TexTransformEvaluateBlend(stack, time, time, 0.0f, entry);
}

void TexTransformEvaluateBlend(uint32_t stack, int32_t timeA, int32_t timeB, float w,
                               const ModelTexTransform& entry) {
  // Both samples come from the entry's own tracks, at the two play times.
  const BoneTracks b = TexBlock(entry.track);
  Vec3 p = {entry.values[0], entry.values[1], entry.values[2]};
  if (b.nT) {
    const Vec3 ta = TrackSampleVec3(b.t, b.nT, timeA);
    const Vec3 tb = w != 0 ? TrackSampleVec3(b.t, b.nT, timeB) : ta;
    p = Add(p, Add(Mul(1.0f - w, ta), Mul(w, tb)));
  }
  GrTransTranslate(stack, p);
  if (b.nS) {
    const Vec3 sa = TrackSampleVec3(b.s, b.nS, timeA);
    const Vec3 sb = w != 0 ? TrackSampleVec3(b.s, b.nS, timeB) : sa;
    GrTransScale(stack, Add(Mul(1.0f - w, sa), Mul(w, sb)));
  }
}

int32_t TexTransformLoopTime(const ModelTexTransform& entry, int64_t clock) {
  const BoneTracks b = TexBlock(entry.track);
  const int64_t lt = LastKey(b.t, b.nT), ls = LastKey(b.s, b.nS);
  const int64_t length = lt > ls ? lt : ls;
  if (length <= 0) return 0;
  int64_t m = clock % length;
  if (m < 0) m += length;
  return int32_t(m);
}

// ---- The pose of an instance ------------------------------------------------------------------

namespace {

// The file that holds a sequence's keys: 0 the model itself, n its n-th animation file.
const ModelAnimationDef* SequenceFile(const ModelInstance& m, const ModelSequence* sequence) {
  const ModelAnimationDef* a = m.animation;
  if (!sequence || sequence->fileIndex == 0) return a;
  EDASSERT(sequence->fileIndex <= a->animationFileNames.count && a->animationFiles);
  const ModelAnimationDef* file = a->animationFiles[sequence->fileIndex - 1];
  // The loader guarantees every named file; a missing one is a code error.
  EDASSERT(file && file->boneCount == a->boneCount);
  return file;
}

void PlaceLight(const ModelInstance& m, uint32_t i) {
  const ModelGeometryDef& g = *m.geometry;
  EDASSERT(i < g.lightCount && m.lights);
  const uint8_t* rec = g.lights + size_t(i) * MdlLight::SIZE;
  const Vec3 v = {MdlGet(rec, MdlLight::x), MdlGet(rec, MdlLight::y), MdlGet(rec, MdlLight::z)};
  if (MdlGet(rec, MdlLight::type) != 0) {
    GrLightSetDirection(m.lights[i], v, 1);
  } else {
    GrLightSetPosition(m.lights[i], v, 1);
  }
}

}  // namespace

void ModelEvaluatePose(ModelInstance* m, float w) {
  EDASSERT(m && m->animation && m->mainModel);
  const ModelAnimationDef& a = *m->animation;
  const ModelAnimationDef* primary = SequenceFile(*m, m->primary.sequence);
  const ModelAnimationDef* secondary = w != 0 ? SequenceFile(*m, m->secondary.sequence) : nullptr;
  const ModelAnimLayer* layer = m->layers;
  const ModelAnimLayer* layerEnd = m->layers + m->layerCount;
  const bool second = m->secondaryModel && (m->state & MODEL_STATE_SECONDARY_TRANSFORMS);
  // A file may have more bones than its parts use; the renderer model holds only those.
  const uint32_t slots = GrModelTransformCount(m->mainModel);
  const uint32_t secondSlots = second ? GrModelTransformCount(m->secondaryModel) : 0;
  uint32_t slot = 0, light = 0;
  // Levels above the world matrix. Pop counts come from the file: they never
  // reach below the world matrix, and the pass leaves exactly what it found.
  uint32_t depth = 0;
  for (uint32_t j = 0; j < a.boneCount; ++j) {
    const ModelBone& bone = primary->bones[j];
    const uint32_t pop = std::min(bone.flags & MODEL_BONE_POP_MASK, depth);
    GrTransPushSelect(GR_STACK_OBJECT, pop);
    depth = depth - pop + 1;
    if (layer < layerEnd && layer->bone == j) {
      BoneApplyLayers(&layer, layerEnd, j, GR_STACK_OBJECT, m->primary.time, bone);
    } else if (secondary) {
      BoneEvaluateBlend(GR_STACK_OBJECT, m->primary.time, m->secondary.time, w, bone, secondary->bones[j].track);
    } else {
      BoneEvaluate(GR_STACK_OBJECT, m->primary.time, bone);
    }
    if (bone.flags & MODEL_BONE_LIGHT) PlaceLight(*m, light++);
    GrTransTranslate(GR_STACK_OBJECT, {-bone.pivot[0], -bone.pivot[1], -bone.pivot[2]});
    if (bone.flags & MODEL_BONE_NO_SLOT) continue;
    if (slot < slots) GrModelSetTransform(m->mainModel, slot);
    if (slot < secondSlots) GrModelSetTransform(m->secondaryModel, slot);
    ++slot;
  }
  if (depth) GrTransPop(GR_STACK_OBJECT, depth);
  for (uint32_t i = 0; i < a.texTransformCount; ++i) {
    const ModelTexTransform& e = a.texTransforms[i];
    GrTransIdentity(GR_STACK_TEXCOORD);
    if (e.flags & MODEL_TEX_TRANSFORM_LOOPS) {
      TexTransformEvaluate(GR_STACK_TEXCOORD, TexTransformLoopTime(e, ModelClock()), e);
    } else if (w != 0) {
      TexTransformEvaluateBlend(GR_STACK_TEXCOORD, m->primary.time, m->secondary.time, w, e);
    } else {
      TexTransformEvaluate(GR_STACK_TEXCOORD, m->primary.time, e);
    }
    GrTransTranslate(GR_STACK_TEXCOORD, MODEL_TEX_SHIFT);
    if (e.flags & MODEL_TEX_TRANSFORM_UNIT_SQUARE) {
      GrTransTranslate(GR_STACK_TEXCOORD, {0.5f, 0.5f, 0});
      GrTransScale(GR_STACK_TEXCOORD, {0.5f, -0.5f, 1});
    }
    GrModelSetTexTransform(m->mainModel, i);
  }
}

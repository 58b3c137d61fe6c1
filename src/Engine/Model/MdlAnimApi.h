#pragma once
// Skeletal animation: key track sampling, quaternion helpers and the bone and
// texture-transform steps that multiply a sampled pose onto a renderer
// transform stack. Game context only; nothing here allocates.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Model/MdlApi.h"

#include <cstdint>

// A key track: `n` 32-bit key times in increasing order, then `n` values,
// packed without alignment. Times before the first key clamp to it, times at
// or after the last key to the last one; a one-key track is that key.
Vec3 TrackSampleVec3(const uint8_t* track, uint32_t n, int32_t time);
Vec4 TrackSampleQuat(const uint8_t* track, uint32_t n, int32_t time);
float TrackSampleFloat(const uint8_t* track, uint32_t n, int32_t time);
Vec4 TrackSampleFloat4(const uint8_t* track, uint32_t n, int32_t time);
// Byte values interpolate per channel and truncate; the RGBA alpha is
// scaled by `alphaFactor` before truncation.
uint8_t TrackSampleByte(const uint8_t* track, uint32_t n, int32_t time);
void TrackSampleRgb(const uint8_t* track, uint32_t n, int32_t time, uint8_t out[3]);
void TrackSampleRgba(const uint8_t* track, uint32_t n, int32_t time, float alphaFactor, uint8_t out[4]);

// Quaternions are (x, y, z, w).
// Linear blend along the shorter arc, normalised.
Vec4 QuatNlerp(const Vec4& q0, const Vec4& q1, float t);
// Near unit length (squared length 0.9 to 1.1) by two Newton steps, else exactly.
Vec4 QuatNormalize(const Vec4& q);
// Three rows of the rotation with `translation` in the fourth column.
void QuatToMatrix(const Vec4& q, const Vec3& translation, float rows[3][4]);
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

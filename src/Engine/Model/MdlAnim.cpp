// Skeletal animation: key tracks, quaternions, and the bone and texture
// transforms multiplied onto the renderer's transform stacks.
#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrEffectApi.h"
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

using namespace mdl_track;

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

}  // namespace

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

// Where the attachment entries of the bones stand during one pose pass.
struct AttachCursor {
  uint32_t point = 0;  // the next link point
  uint32_t shape = 0;  // the next cloud shape; shapes are sorted by their link point
};

// The attachment step of a bone, at its matrix (the top of the object stack,
// before the pivot is taken off): `count` link points from the cursor on,
// with the models linked there and the cloud shapes that emit there.
void ModelUpdateAttachments(ModelInstance& m, uint32_t count, AttachCursor* at) {
  const ModelAnimationDef& a = *m.animation;
  const ModelGeometryDef& g = *m.geometry;
  for (const uint32_t end = at->point + count; at->point < end; ++at->point) {
    const uint32_t p = at->point;
    EDASSERT(p < a.linkPointCount && p < m.linkPointCount);
    const uint8_t* rec = a.linkPoints + size_t(p) * MdlLinkPoint::SIZE;
    const Vec3 local = {MdlGet(rec, MdlLinkPoint::x), MdlGet(rec, MdlLinkPoint::y), MdlGet(rec, MdlLinkPoint::z)};
    ModelLinkPointState& state = m.linkPoints[p];
    if (state.children) {
      for (ModelInstance* q : *state.children) {
        if (q->state & MODEL_STATE_ORIENTED_LINK) {
          Vec3 at3 = local;
          Vec3 axes[2] = {{0, 1, 0}, {0, 0, -1}};  // the default forward and up
          GrTransTransformPoints(GR_STACK_OBJECT, 0, 1, &at3);
          GrTransTransformVec3(GR_STACK_OBJECT, 0, 2, axes);
          ModelSetFrame(q, &at3.x, &axes[0].x, &axes[1].x, MODEL_PLACE_ORIENTED);
          continue;
        }
        GrTransPush(GR_STACK_OBJECT);
        GrTransTranslate(GR_STACK_OBJECT, local);
        if (q->mainModel) GrModelSetTransform(q->mainModel, 0);
        GrTransPop(GR_STACK_OBJECT, 1);
        std::memcpy(q->position, &local.x, sizeof q->position);
      }
    }
    Vec3 world = local;
    GrTransTransformPoints(GR_STACK_OBJECT, 0, 1, &world);
    std::memcpy(state.position, &world.x, sizeof state.position);
    state.key = MdlGet(rec, MdlLinkPoint::key);
    // Each shape's frame is kept relative to the pose slot its cloud is drawn
    // with: the reference slot for clouds without a bone, else slot 0.
    for (; at->shape < g.shapeCount; ++at->shape) {
      const uint32_t s = at->shape;
      if (MdlGet(g.shapeBlock + size_t(s) * MdlCloudShape::SIZE, MdlCloudShape::sortKey) != p) break;
      const uint32_t owner = g.shapeOwners[s];
      const int32_t bone = MdlGet(g.emitters + size_t(owner) * MdlCloudEmitter::SIZE, MdlCloudEmitter::bone);
      GrTransPush(GR_STACK_OBJECT);
      GrTransTranslate(GR_STACK_OBJECT, local);
      GrTransPush(GR_STACK_OBJECT);
      GrModelLoadTransform(m.mainModel, bone < 0 ? g.boneCount : 0);
      GrTransInvertTop(GR_STACK_OBJECT);
      if (owner < m.cloudCount && m.clouds[owner].cloud)
        GrCloudSetEmitterFrame(m.clouds[owner].cloud, g.shapeLocalIndices[s]);
      GrTransPop(GR_STACK_OBJECT, 1);
    }
    // Streak anchors are not placed here: a segment record as loaded does not
    // say at which link point it starts.
    Vec3 direction = {0, 1, 0};
    GrTransTransformVec3(GR_STACK_OBJECT, 0, 1, &direction);
    std::memcpy(state.direction, &direction.x, sizeof state.direction);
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
  AttachCursor attach;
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
    if (const uint32_t links = (bone.flags & MODEL_BONE_LINK_MASK) >> MODEL_BONE_LINK_SHIFT)
      ModelUpdateAttachments(*m, links, &attach);
    GrTransTranslate(GR_STACK_OBJECT, {-bone.pivot[0], -bone.pivot[1], -bone.pivot[2]});
    if (bone.flags & MODEL_BONE_NO_SLOT) continue;
    if (slot < slots) GrModelSetTransform(m->mainModel, slot);
    if (slot < secondSlots) GrModelSetTransform(m->secondaryModel, slot);
    ++slot;
  }
  // Shapes are sorted by link point and each is reached by a bone (checked when the instance is built).
  EDASSERT(attach.shape == m->geometry->shapeCount);
  if (depth) GrTransPop(GR_STACK_OBJECT, depth);
  // The texture stack is shared: the pose leaves it as the caller had it.
  if (a.texTransformCount) GrTransPush(GR_STACK_TEXCOORD);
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
  if (a.texTransformCount) GrTransPop(GR_STACK_TEXCOORD, 1);
}

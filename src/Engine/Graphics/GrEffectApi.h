#pragma once
// Effect geometry that model parts carry: particle clouds, lightning bolts and
// motion streaks. Each is a geometry object (access key 'grgm') that writes
// vertex format 0x109 (position, colour, one texture pair) anew for every
// draw. Interactive context only.
//
// Numbers copied from model files are repaired rather than trusted: a range
// whose minimum lies above its maximum is used as its minimum, an interval,
// life minimum, duration or spacing not above 0 becomes 0.001, a plane or end
// kind outside its list is ignored; each repair is logged.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>

using HGrCloud = HandleRec*;      // access key 'grgm'
using HGrLightning = HandleRec*;  // access key 'grgm'
using HGrStreak = HandleRec*;     // access key 'grgm'

// ---- Clouds --------------------------------------------------------------------------
enum : uint32_t {
  GR_CLOUD_QUADS = 0x1,    // four vertices and six indices a particle, else one triangle
  GR_CLOUD_ROTATED = 0x2,  // quads turned in the world x-y plane (implies quads)
};
enum : uint32_t { GR_CLOUD_RING = 0, GR_CLOUD_LINE = 1, GR_CLOUD_SURFACE = 2, GR_CLOUD_RECT = 3, GR_CLOUD_SPHERE = 4 };
enum : uint32_t { GR_PLANE_BOUNCE = 0, GR_PLANE_SLIDE = 1, GR_PLANE_STICK = 2, GR_PLANE_KILL = 3 };
// Live particles of one cloud; births beyond are skipped (16-bit indices).
constexpr uint32_t GR_CLOUD_MAX_PARTICLES = 16384;

// A range as minimum and maximum.
struct GrFxRange2 {
  float minimum, maximum;
};

// A follow weight without follow geometry is logged and ignored (the model
// builder passes 0 and null).
HGrCloud GrCloudCreate(uint32_t transformIndex, const Vec3& force, float baseSize, const Vec3& gravity, float drag,
                       GrFxRange2 life, float followWeight, HandleRec* followGeometry, uint32_t flags);
// Ranges: r1 placement offset, r2 share of the emitter's velocity, r3 speed
// along the offset, r4 random velocity, r5 mass. Returns the emitter index.
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float interval, GrFxRange2 r1, const Vec3& velocity,
                           GrFxRange2 r2, GrFxRange2 r3, GrFxRange2 r4, GrFxRange2 r5);
// Surface emission from the listed parts of `model` (a 'grmd' handle or null).
// `emitter` is an emitter index: the order of the GrCloudAddEmitter calls
// (GrCloudSetParams) on this cloud, from 0.
void GrCloudAttach(HGrCloud cloud, uint32_t emitter, HandleRec* model, uint32_t partCount, const uint32_t* parts);
// The top of transform stack 2 becomes the emitter's frame.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);
void GrCloudSetRange(HGrCloud cloud, uint32_t columns, uint32_t rows, uint32_t firstCell, uint32_t cellCount,
                     float cellsPerSecond);
// planes: count x (normal, d); a point p is in front when dot(normal, p) + d > 0.
void GrCloudSetPlanes(HGrCloud cloud, uint32_t count, const float* planes, const uint32_t* kinds,
                      const float* frictions);
void GrCloudSetValuesA(HGrCloud cloud, uint32_t count, const float* times, const uint32_t* colours);
void GrCloudSetValuesB(HGrCloud cloud, uint32_t count, const float* times, const float* sizes);
// Advances by dt seconds; emitter i emits when flags[i] is non-zero. Non-zero
// while particles remain.
int GrCloudSetData(HGrCloud cloud, const Vec3& wind, float dt, uint32_t n, const uint32_t* flags);
// Removes the emitters; the longest remaining particle life (0 without particles).
float GrCloudStopEmitters(HGrCloud cloud);

// The model loader's names.
inline uint32_t GrCloudSetParams(HGrCloud c, uint32_t shape, float interval, GrFxRange2 r1, const Vec3& v,
                                 GrFxRange2 r2, GrFxRange2 r3, GrFxRange2 r4, GrFxRange2 r5) {
  return GrCloudAddEmitter(c, shape, interval, r1, v, r2, r3, r4, r5);
}
inline void GrCloudSetObstacles(HGrCloud c, uint32_t count, const float* planes, const uint32_t* kinds,
                                const float* frictions) {
  GrCloudSetPlanes(c, count, planes, kinds, frictions);
}
inline float GrCloudGetValue(HGrCloud c) { return GrCloudStopEmitters(c); }
inline void GrCloudSetEmitterFrame(HGrCloud c, uint32_t emitter) { GrCloudSetEmitterTransform(c, emitter); }

// ---- Lightning -----------------------------------------------------------------------
enum : uint32_t { GR_LIGHTNING_PHASE = 0x1 };  // each bolt's phase moves its texture
enum : uint32_t { GR_END_RING = 0, GR_END_TURNED = 1, GR_END_BALL = 2 };
constexpr uint32_t GR_LIGHTNING_MAX_TARGETS = 32;

HGrLightning GrLightningCreate(uint32_t transformIndex, GrFxRange2 life, float flickerFrequency, uint32_t segments,
                               float scrollRate, float textureLength, float halfWidth, float jitter, uint32_t flags);
uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t endKind, float interval, GrFxRange2 range,
                              const Vec3& position, uint32_t targetMask);
void GrLightningAddTarget(HGrLightning lightning, uint32_t endKind, GrFxRange2 range, const Vec3& position);
void GrLightningSetSource(HGrLightning lightning, uint32_t source, uint32_t endKind, float interval, GrFxRange2 range,
                          const Vec3& position, uint32_t targetMask);
void GrLightningSetTarget(HGrLightning lightning, uint32_t target, uint32_t endKind, GrFxRange2 range,
                          const Vec3& position);
void GrLightningSetTable(HGrLightning lightning, uint32_t count, const float* times, const uint32_t* colours);
// Non-zero while bolts exist.
int GrLightningUpdate(HGrLightning lightning, uint32_t sourceMask, float dt, uint32_t targetMask);

inline uint32_t GrLightningSetup(HGrLightning l, uint32_t endKind, float interval, GrFxRange2 range, const Vec3& p,
                                 uint32_t targetMask) {
  return GrLightningAddSource(l, endKind, interval, range, p, targetMask);
}
inline void GrLightningSetPoints(HGrLightning l, uint32_t endKind, GrFxRange2 range, const Vec3& p) {
  GrLightningAddTarget(l, endKind, range, p);
}
inline void GrLightningStrike(HGrLightning l, uint32_t source, uint32_t endKind, float interval, GrFxRange2 range,
                              const Vec3& p, uint32_t targetMask) {
  GrLightningSetSource(l, source, endKind, interval, range, p, targetMask);
}
inline int GrLightningSetState(HGrLightning l, uint32_t sourceMask, float dt, uint32_t targetMask) {
  return GrLightningUpdate(l, sourceMask, dt, targetMask);
}

// ---- Streaks -------------------------------------------------------------------------
enum : uint32_t {
  GR_STREAK_NO_FADE = 0x1,      // alpha always 255
  GR_STREAK_FIXED_TEX = 0x2,    // texture fixed to the trail, not to the head
  GR_STREAK_BY_DISTANCE = 0x4,  // spacing and duration in distance moved by edge A
};
// Points of one streak object: two vertices each must fit 16-bit indices.
constexpr uint32_t GR_STREAK_MAX_POINTS = 32768;

HGrStreak GrStreakCreate(uint32_t transformIndex);
uint32_t GrStreakAddTrail(HGrStreak streak, uint32_t flags, float duration, float spacing, float textureScale);
void GrStreakUpdateTrail(HGrStreak streak, uint32_t trail, float dt, const Vec3& a, const Vec3& velocityA,
                         const Vec3& b, const Vec3& velocityB);
// The trail's colour; `trail` is the index GrStreakAddTrail answered.
void GrStreakSetValue(HGrStreak streak, uint32_t trail, uint32_t colour);
// The union of the trails' boxes becomes the bounds.
void GrStreakUpdateBounds(HGrStreak streak);

inline uint32_t GrStreakSetup(HGrStreak s, uint32_t flags, float duration, float spacing, float textureScale) {
  return GrStreakAddTrail(s, flags, duration, spacing, textureScale);
}
inline void GrStreakAddPoint(HGrStreak s, uint32_t trail, float dt, const Vec3& a, const Vec3& va, const Vec3& b,
                             const Vec3& vb) {
  GrStreakUpdateTrail(s, trail, dt, a, va, b, vb);
}
inline void GrStreakReset(HGrStreak s) { GrStreakUpdateBounds(s); }

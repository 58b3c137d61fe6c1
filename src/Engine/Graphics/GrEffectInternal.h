#pragma once
// Clouds, lightning and streaks: their objects and the sampling, key-table
// and catch-up helpers they share.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Graphics/GrEffectApi.h"
#include "Engine/Graphics/GrGeoInternal.h"

#include <cstdint>

constexpr uint32_t GR_FX_FORMAT = 0x109;  // position, colour, one texture pair
struct GrFxVertex {
  Vec3 position;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(GrFxVertex) == 24);

// A range as minimum and span.
struct GrFxRange {
  float minimum = 0, span = 0;
  bool IsSet() const { return minimum != 0 || span != 0; }
};

// Repairs of values that may come from files; `who` names the object in the log.
GrFxRange GrFxRangeOf(const char* who, uint32_t id, GrFxRange2 range);
float GrFxPositive(const char* who, uint32_t id, const char* what, float value);

// Samples of the context's 15-bit generator.
float GrFxUniform();  // 0 .. 1
float GrFxSigned();   // -1 .. 1
float GrFxSample(const GrFxRange& range);
// Uniform in the ball of radius span (minimum 0), else a random direction
// times a sample of the range.
Vec3 GrFxRandomVector(const GrFxRange& range);
inline Vec3 GrFxTurned(Vec3 v, const Vec3& normal) { return Vec3Dot(v, normal) < 0 ? Vec3Scaled(v, -1) : v; }
// MathFastSqrt and MathFastRsqrt for any float: 0 for zero, negative or NaN input.
float GrFxSqrt(float x);
float GrFxRsqrt(float x);
// The nearest integer in 0 .. limit (NaN gives 0).
inline uint32_t GrFxIndex(float x, uint32_t limit) {
  if (!(x > 0)) return 0;
  if (x >= float(limit)) return limit;
  const uint32_t i = uint32_t(x + 0.5f);
  return i < limit ? i : limit;
}
inline uint32_t GrFxHalve(uint32_t colour, uint32_t drawFlags) {
  return drawFlags & 0x2000 ? colour >> 1 & 0x7F7F7F7F : colour;
}
// The view matrix of the camera the back end passes (identity without one).
GrMatrix GrFxView(const void* cameraData);
// Grows the box [lo, hi] (inverted while empty) to hold p.
inline void GrFxGrow(Vec3* lo, Vec3* hi, const Vec3& p) {
  lo->x = p.x < lo->x ? p.x : lo->x;
  lo->y = p.y < lo->y ? p.y : lo->y;
  lo->z = p.z < lo->z ? p.z : lo->z;
  hi->x = p.x > hi->x ? p.x : hi->x;
  hi->y = p.y > hi->y ? p.y : hi->y;
  hi->z = p.z > hi->z ? p.z : hi->z;
}
// The catch-up rule of emitters and trails: an accumulator past `limit` loses
// whole intervals (the nearest count), so nothing is born already dead; the
// result never exceeds limit + interval.
float GrFxCatchUp(float accumulator, float limit, float interval);
// Rebuilds a colour table of n entries for age j / rate from keys.
void GrFxColourKeys(Array<uint32_t>* table, uint32_t n, float rate, uint32_t count, const float* times,
                    const uint32_t* colours);

// ---- Clouds --------------------------------------------------------------------------
struct GrCloudFrames {
  uint32_t columns, rows, firstCell, cellCount;
  float cellsPerSecond;
  Array<float> uv = Array<float>();  // cellCount x 4 pairs
};

struct GrCloudEmitter {
  uint32_t shape;
  float accumulator, interval;
  GrFxRange r1;
  Vec3 velocity;
  GrFxRange r2, r3, r4, r5;
  Vec3 previousPosition, previousVelocity;
  CIGrObject* model;  // a model, one reference, or null
  Array<uint32_t>* parts;
  GrMatrix transform;
};

struct GrCloudParticle {
  Vec3 position, velocity, acceleration;
  float inverseMass, age, lifetime;
  uint32_t rotation;
};

struct GrCloudPlane {
  Vec3 normal;
  float d;
  uint32_t kind;
  float friction;
};

// Whether this processor has the 256-bit lanes that move and draw several
// particles at once (a cloud may be told not to use them).
bool GrCloudWideLanes();

struct CIGrCloud : CIGrGeometry {
  explicit CIGrCloud(uint32_t transformIndex) : CIGrGeometry(transformIndex) {}
  ~CIGrCloud() override;
  uint32_t VertexFormat() override { return GR_FX_FORMAT; }
  void Output(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount, uint16_t* indices,
              const GrMatrix* transforms, const void* cameraData, int* preTransformed, uint32_t drawFlags) override;
  uint32_t IndexCount() override { return flags & GR_CLOUD_QUADS ? 6 * particles.Count() : 0; }
  uint32_t VertexCount() override { return (flags & GR_CLOUD_QUADS ? 4 : 3) * particles.Count(); }

  uint32_t updated = 0;
  Vec3 force{}, gravity{};
  float drag = 0;
  GrFxRange life;
  int32_t followWeight = 0;
  CHandleObject* follow = nullptr;  // one reference, never read
  uint32_t flags = 0;
  GrCloudFrames* frames = nullptr;
  Array<GrCloudEmitter> emitters = Array<GrCloudEmitter>(1);
  Array<GrCloudParticle> particles = Array<GrCloudParticle>(4);
  Array<GrCloudPlane> planes;
  Array<uint32_t> colours;
  Array<float> sizes;
  float baseSize = 0;
  float tableRate = 0;
  int capLogged = 0;
  bool wideLanes = GrCloudWideLanes();  // the narrow walk gives the same bits; tests compare them
};

// ---- Lightning -----------------------------------------------------------------------
struct GrLightningBolt {
  Vec3 start, end;
  float age, lifetime;
  Vec2* profile;  // segments + 2 pairs
  float phase;
  uint32_t source, target;
};

struct GrLightningEnd {
  Vec3 position;
  uint32_t kind;  // above GR_END_BALL: logged and never used
  GrFxRange range;
};

struct GrLightningSource {
  GrLightningEnd end;
  float timer, interval;
  uint32_t targetMask;
};

struct CIGrLightning : CIGrGeometry {
  explicit CIGrLightning(uint32_t transformIndex) : CIGrGeometry(transformIndex) {}
  ~CIGrLightning() override;
  uint32_t VertexFormat() override { return GR_FX_FORMAT; }
  void Output(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount, uint16_t* indices,
              const GrMatrix* transforms, const void* cameraData, int* preTransformed, uint32_t drawFlags) override;
  uint32_t IndexCount() override { return 6 * segments * bolts.Count(); }
  uint32_t VertexCount() override { return 2 * (segments + 1) * bolts.Count(); }

  Array<GrLightningBolt> bolts = Array<GrLightningBolt>(5);
  Array<uint32_t> colours;
  uint32_t targetBits = 0;
  float flickerTimer = 0;
  Array<Vec2*> freeProfiles = Array<Vec2*>(64);
  float lifeMinimum = 0, lifeMaximum = 0;
  uint32_t flags = 0;
  float flickerFrequency = 0;
  uint32_t segments = 1;
  float scrollRate = 0, textureLength = 1, halfWidth = 0, jitter = 0;
  float tableRate = 0;
  Array<GrLightningSource> sources = Array<GrLightningSource>(7);
  Array<GrLightningEnd> targets = Array<GrLightningEnd>(10);
  float flickerOffset = 0;
  int capLogged = 0;
};
// Fills a profile of segments + 2 pairs and returns the bolt's new phase.
float GrLightningProfile(Vec2* profile, uint32_t segments, float jitter);

// ---- Streaks -------------------------------------------------------------------------
struct GrStreakPoint {
  Vec3 a, b, velocityA, velocityB;
  float alpha, along;
};

struct GrStreakTrail {
  uint32_t colour = 0xFFFFFFFF;
  float accumulator = 0, spacing = 1;
  uint32_t firstPending = 1;
  uint32_t flags = 0;
  Vec3 olderA{}, olderB{}, lastA{}, lastB{};
  float duration = 1;
  Vec3 boxMax{}, boxMin{};
  uint32_t capacity = 0, count = 0, oldest = 0;
  GrStreakPoint* ring = nullptr;
  float textureScale = 1;
  float travelled = 0;

  GrStreakPoint& At(uint32_t i) { return ring[(oldest + i) % capacity]; }
};

struct CIGrStreak : CIGrGeometry {
  explicit CIGrStreak(uint32_t transformIndex) : CIGrGeometry(transformIndex) {}
  ~CIGrStreak() override;
  uint32_t VertexFormat() override { return GR_FX_FORMAT; }
  void Output(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount, uint16_t* indices,
              const GrMatrix* transforms, const void* cameraData, int* preTransformed, uint32_t drawFlags) override;
  uint32_t IndexCount() override;
  uint32_t VertexCount() override { return 2 * totalPoints; }

  Array<GrStreakTrail*> trails = Array<GrStreakTrail*>(64);
  uint32_t totalPoints = 0;
  uint32_t ringPoints = 0;  // sum of the ring capacities
};

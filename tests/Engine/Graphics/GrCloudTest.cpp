// Particle clouds: emission timing and the catch-up rule, the path between
// frames, ageing, planes, key tables, bounds, output, the particle cap, and the
// wide lanes against the narrow ones.
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrEffectInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "support/TestAssert.h"
#include "support/graphics/GrEffectDraw.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using GrCloudTest = GrFixture;

CIGrCloud* Object(HGrCloud h) { return dynamic_cast<CIGrCloud*>(GrGeometryFromHandle(h)); }

constexpr GrFxRange2 kNone{0, 0};
constexpr GrFxRange2 kMass{1, 1};
const uint32_t kOn[4] = {1, 1, 1, 1};
const uint32_t kOff[4] = {0, 0, 0, 0};

// A cloud without forces; lifetimes in `life`.
HGrCloud Plain(GrFxRange2 life, uint32_t flags = GR_CLOUD_QUADS, float baseSize = 1) {
  return GrCloudCreate(0, {0, 0, 0}, baseSize, {0, 0, 0}, 0, life, 0, nullptr, flags);
}

uint32_t AddEmitter(HGrCloud c, float interval, uint32_t shape = GR_CLOUD_RING) {
  return GrCloudAddEmitter(c, shape, interval, kNone, {0, 0, 0}, kNone, kNone, kNone, kMass);
}

void MoveEmitter(HGrCloud c, uint32_t emitter, const Vec3& p) {
  GrTransPush(2);
  GrTransIdentity(2);
  GrTransTranslate(2, p);
  GrCloudSetEmitterTransform(c, emitter);
  GrTransPop(2, 1);
}

TEST_F(GrCloudTest, EmissionTimingAndCatchUp) {
  HGrCloud c = Plain({1, 0});
  AddEmitter(c, 0.1f);
  // The accumulator starts at the interval: a short first frame emits.
  EXPECT_EQ(GrCloudSetData(c, {}, 0.016f, 1, kOn), 1);
  EXPECT_EQ(Object(c)->particles.Count(), 1u);

  // After a long pause no more than about Lmax / interval are born, and none
  // of them dead.
  GrCloudSetData(c, {}, 1000, 1, kOn);
  EXPECT_LE(Object(c)->particles.Count(), 11u);
  EXPECT_GE(Object(c)->particles.Count(), 9u);
  for (const GrCloudParticle& p : Object(c)->particles) EXPECT_LE(p.age, p.lifetime);

  // Emitters whose flag is clear, or past the count given, stay silent.
  HGrCloud quiet = Plain({1, 0});
  AddEmitter(quiet, 0.1f);
  AddEmitter(quiet, 0.1f);
  GrCloudSetData(quiet, {}, 0.05f, 1, kOff);
  EXPECT_EQ(Object(quiet)->particles.Count(), 0u);
  HandleClose(quiet);
  HandleClose(c);
}

TEST_F(GrCloudTest, PathBetweenFramesAndSlowEmitters) {
  // Previous position (0,0,0) at rest, now at (10,0,0): births at s = 0,
  // 0.5 and 1 of the Hermite path.
  HGrCloud c = Plain({5, 0});
  AddEmitter(c, 0.05f);
  GrCloudSetData(c, {}, 0.1f, 1, kOff);
  MoveEmitter(c, 0, {10, 0, 0});
  GrCloudSetData(c, {}, 0.1f, 1, kOn);
  std::vector<float> xs;
  for (const GrCloudParticle& p : Object(c)->particles) xs.push_back(p.position.x);
  std::sort(xs.begin(), xs.end());
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_NEAR(xs[0], 0, 1e-5);
  EXPECT_NEAR(xs[1], 3.75f, 1e-5);  // tangents 0 and 10: 20/4 - 10/8
  EXPECT_NEAR(xs[2], 10, 1e-5);
  HandleClose(c);

  // An interval longer than the frame keeps the previous position until the
  // emitter emits again.
  HGrCloud slow = Plain({5, 0});
  AddEmitter(slow, 0.5f);
  MoveEmitter(slow, 0, {1, 0, 0});
  GrCloudSetData(slow, {}, 0.1f, 1, kOn);
  MoveEmitter(slow, 0, {7, 0, 0});
  GrCloudSetData(slow, {}, 0.1f, 1, kOn);
  EXPECT_EQ(Object(slow)->particles.Count(), 1u);
  EXPECT_FLOAT_EQ(Object(slow)->emitters[0].previousPosition.x, 1);
  GrCloudSetData(slow, {}, 0.4f, 1, kOn);
  EXPECT_EQ(Object(slow)->particles.Count(), 2u);
  EXPECT_FLOAT_EQ(Object(slow)->emitters[0].previousPosition.x, 7);
  HandleClose(slow);
}

TEST_F(GrCloudTest, AgeingBoundsStopAndIdleStep) {
  HGrCloud c = Plain({0.5f, 0}, GR_CLOUD_QUADS, 2);
  AddEmitter(c, 0.4f);
  MoveEmitter(c, 0, {1, 2, 3});
  GrCloudSetData(c, {}, 0.01f, 1, kOn);
  CIGrCloud* o = Object(c);
  ASSERT_EQ(o->particles.Count(), 1u);
  // One particle: its box grown by 1.5 x the base size.
  EXPECT_FLOAT_EQ(o->bounds.centre.y, 2);
  EXPECT_FLOAT_EQ(o->bounds.extents.x, 3);

  // dt 0 moves nothing; it counts the particles and marks the cloud updated.
  const GrCloudParticle before = o->particles[0];
  const float accumulator = o->emitters[0].accumulator;
  const uint32_t counted = GrPerfGetCounter(9, GR_PERF_CURRENT);
  o->updated = 0;
  EXPECT_EQ(GrCloudSetData(c, {}, 0, 1, kOn), 1);
  EXPECT_EQ(o->updated, 1u);
  EXPECT_EQ(GrPerfGetCounter(9, GR_PERF_CURRENT), counted + 1);
  EXPECT_EQ(o->particles[0].age, before.age);
  EXPECT_EQ(o->emitters[0].accumulator, accumulator);

  EXPECT_NEAR(GrCloudStopEmitters(c), 0.49f, 1e-6);
  EXPECT_EQ(o->emitters.Count(), 0u);
  // Older than its lifetime: removed before it moves; the empty cloud clears its bounds.
  o->particles[0].velocity = {1e9f, 0, 0};
  EXPECT_EQ(GrCloudSetData(c, {}, 1, 1, kOn), 0);
  EXPECT_EQ(o->particles.Count(), 0u);
  EXPECT_EQ(o->bounds.radius, 0.0f);
  EXPECT_EQ(o->bounds.extents.x, 0.0f);
  EXPECT_EQ(GrCloudStopEmitters(c), 0.0f);
  HandleClose(c);
}

TEST_F(GrCloudTest, PlaneCollisions) {
  // From z = 1 at velocity (1, 0, -4) for 0.5 s through the plane z = 0:
  // the crossing is halfway, at (0.25, 0, 0).
  struct Case {
    uint32_t kind;
    Vec3 position, velocity;
    bool alive;
  };
  const Case cases[] = {
      {GR_PLANE_BOUNCE, {0.375f, 0, 0.5f}, {0.5f, 0, 2}, true},
      {GR_PLANE_SLIDE, {0.375f, 0, -0.5f}, {0.5f, 0, -2}, true},
      {GR_PLANE_STICK, {0.25f, 0, 0}, {0, 0, 0}, true},
      {GR_PLANE_KILL, {}, {}, false},
  };
  // The plane crossed comes first, then second after one never crossed.
  for (const Case& k : cases)
  for (bool crossedFirst : {true, false}) {
    SCOPED_TRACE(testing::Message() << k.kind << (crossedFirst ? " first" : " second"));
    HGrCloud c = Plain({10, 0});
    const float plane[4] = {0, 0, 1, 0}, friction = 0.5f;
    const float farPlane[4] = {1, 0, 0, 100};  // never crossed
    const float* order[2] = {crossedFirst ? plane : farPlane, crossedFirst ? farPlane : plane};
    float planes[8];
    std::copy_n(order[0], 4, planes);
    std::copy_n(order[1], 4, planes + 4);
    // Kind 9 is logged and dropped.
    const uint32_t kinds[3] = {crossedFirst ? k.kind : GR_PLANE_KILL, crossedFirst ? GR_PLANE_KILL : k.kind, 9};
    const float frictions[3] = {crossedFirst ? friction : 0, crossedFirst ? 0 : friction, 0};
    GrCloudSetPlanes(c, 2, planes, kinds, frictions);
    CIGrCloud* o = Object(c);
    o->particles.Add({{0, 0, 1}, {1, 0, -4}, {0, 0, 0}, 1, 0, 10, 0});
    EXPECT_EQ(GrCloudSetData(c, {}, 0.5f, 0, nullptr), k.alive ? 1 : 0);
    if (!k.alive) continue;
    const GrCloudParticle& p = o->particles[0];
    EXPECT_NEAR(p.position.x, k.position.x, 1e-5);
    EXPECT_NEAR(p.position.z, k.position.z, 1e-5);
    EXPECT_NEAR(p.velocity.x, k.velocity.x, 1e-5);
    EXPECT_NEAR(p.velocity.z, k.velocity.z, 1e-5);
    HandleClose(c);
  }
  HGrCloud c = Plain({1, 0});
  const float plane[4] = {0, 0, 1, 0}, friction = 0;
  const uint32_t bad = 4;
  GrCloudSetPlanes(c, 1, plane, &bad, &friction);
  EXPECT_EQ(Object(c)->planes.Count(), 0u);
  HandleClose(c);
}

// A particle held on a plane by friction slows towards a stop: its speed
// goes to zero and never lingers in subnormal floats, which are many times
// slower to compute with.
TEST_F(GrCloudTest, FrictionLeavesNoSubnormalSpeeds) {
  HGrCloud c = GrCloudCreate(0, {0, 0, 0}, 1, {0, 0, -9.8f}, 0, {1000, 0}, 0, nullptr, GR_CLOUD_QUADS);
  for (uint32_t kind : {GR_PLANE_BOUNCE, GR_PLANE_SLIDE}) {
    SCOPED_TRACE(kind);
    const float plane[4] = {0, 0, 1, 0}, friction = 0.2f;
    GrCloudSetPlanes(c, 1, plane, &kind, &friction);
    CIGrCloud* o = Object(c);
    o->particles.SetCount(0);
    o->particles.Add({{0, 0, 1}, {3, -2, 0}, {0, 0, -9.8f}, 1, 0, 1000, 0});
    for (int step = 0; step < 3000; ++step) {
      GrCloudSetData(c, {}, 1.0f / 60, 0, nullptr);
      const Vec3& v = o->particles[0].velocity;
      for (float f : {v.x, v.y, v.z}) ASSERT_NE(std::fpclassify(f), FP_SUBNORMAL) << step;
    }
  }
  HandleClose(c);
  // Drag alone, with no plane, takes a drifting particle's speed down the same way.
  c = GrCloudCreate(0, {0, 0, 0}, 1, {0, 0, 0}, 30, {1000, 0}, 0, nullptr, GR_CLOUD_QUADS);
  {
    CIGrCloud* o = Object(c);
    o->particles.Add({{0, 0, 1}, {3, -2, 1e-30f}, {0, 0, 0}, 1, 0, 1000, 0});
    for (int step = 0; step < 3000; ++step) {
      GrCloudSetData(c, {}, 1.0f / 60, 0, nullptr);
      const Vec3& v = o->particles[0].velocity;
      for (float f : {v.x, v.y, v.z}) ASSERT_NE(std::fpclassify(f), FP_SUBNORMAL) << step;
    }
  }
  HandleClose(c);
}

TEST_F(GrCloudTest, KeyTables) {
  HGrCloud c = Plain({1, 0});
  CIGrCloud* o = Object(c);
  const float times[2] = {0, 1};
  const float sizes[2] = {2, 6};
  GrCloudSetValuesB(c, 2, times, sizes);
  ASSERT_EQ(o->sizes.Count(), 61u);  // 60 a second of the longest life, plus one
  EXPECT_FLOAT_EQ(o->tableRate, 60);
  EXPECT_FLOAT_EQ(o->sizes[30], 4);
  EXPECT_EQ(o->baseSize, 6.0f);
  EXPECT_EQ(o->colours.Count(), 61u);

  // One colour key while size keys exist: n equal colours.
  const uint32_t red = 0xFF0000FF;
  GrCloudSetValuesA(c, 1, times, &red);
  EXPECT_EQ(o->colours.Count(), 61u);
  EXPECT_TRUE(std::all_of(o->colours.begin(), o->colours.end(), [&](uint32_t x) { return x == red; }));
  // Two colour keys interpolate each channel.
  const uint32_t colours[2] = {0x00000000, 0xFF804020};
  GrCloudSetValuesA(c, 2, times, colours);
  EXPECT_EQ(o->colours[30], 0x7F402010u);  // channels truncated
  // One size key empties the size table and sets the base size.
  GrCloudSetValuesB(c, 1, times, sizes);
  EXPECT_EQ(o->sizes.Count(), 0u);
  EXPECT_EQ(o->baseSize, 2.0f);
  HandleClose(c);
}

TEST_F(GrCloudTest, SampledRangesStayInsideAndReachTheirEnds) {
  RandCrt15Seed(7);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 200000; ++i) {
    const float v = GrFxSample({1, 1});
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, 1.0f);
  EXPECT_EQ(hi, 2.0f);

  // Every particle's life and mass lie within their ranges.
  HGrCloud c = Plain({1, 2});
  GrCloudAddEmitter(c, GR_CLOUD_SPHERE, 0.001f, {0, 3}, {0, 0, 0}, kNone, kNone, {1, 2}, {0.5f, 4});
  GrCloudSetData(c, {}, 0.5f, 1, kOn);
  ASSERT_GT(Object(c)->particles.Count(), 400u);
  for (const GrCloudParticle& p : Object(c)->particles) {
    EXPECT_GE(p.lifetime, 1.0f);
    EXPECT_LE(p.lifetime, 3.0f);
    EXPECT_GE(p.inverseMass, 0.25f - 1e-6f);
    EXPECT_LE(p.inverseMass, 2.0f + 1e-6f);
  }
  HandleClose(c);
}

TEST_F(GrCloudTest, QuadAndTriangleOutput) {
  HGrCloud c = Plain({10, 0});
  CIGrCloud* o = Object(c);
  o->particles.Add({{0, 0, 5}, {}, {}, 1, 0, 10, 0});
  o->particles.Add({{0, 0, 9}, {}, {}, 1, 0, 10, 3});
  GrEffectDrawing d = GrEffectDraw(o);
  ASSERT_EQ(d.vertices.size(), 8u);
  EXPECT_EQ(d.preTransformed, 1);
  const std::vector<uint16_t> quads = {0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6};
  EXPECT_EQ(d.indices, quads);
  // Camera-facing corners: up - right first, texture square in order.
  // (The row length comes from the approximate square root.)
  EXPECT_NEAR(d.vertices[0].position.x, -0.5f, 0.005f);
  EXPECT_NEAR(d.vertices[0].position.y, 0.5f, 0.005f);
  EXPECT_EQ(d.vertices[2].u, 1.0f);
  EXPECT_EQ(d.vertices[2].v, 1.0f);
  // Halved colour under draw flag 0x2000.
  EXPECT_EQ(GrEffectDraw(o, 0x2000).vertices[0].colour, 0x7F7F7F7Fu);

  // With a sort flag the particles come by decreasing depth along forward (z).
  GrEffectDraw(o, 0x40000);
  EXPECT_EQ(o->particles[0].position.z, 9.0f);

  // Rotated quads lie in the world x-y plane.
  o->flags = GR_CLOUD_QUADS | GR_CLOUD_ROTATED;
  d = GrEffectDraw(o);
  for (const GrFxVertex& v : d.vertices) EXPECT_TRUE(v.position.z == 5 || v.position.z == 9);
  EXPECT_NEAR(d.vertices[0].position.x, 0.5f * std::cos(3 * 22.5f * 3.14159265f / 180), 0.005f);

  // One triangle a particle whose texture square lies inside it.
  o->flags = 0;
  d = GrEffectDraw(o);
  ASSERT_EQ(d.vertices.size(), 6u);
  EXPECT_TRUE(d.indices.empty());
  EXPECT_EQ(d.vertices[0].u, 0.5f);
  EXPECT_EQ(d.vertices[0].v, -1.0f);
  EXPECT_EQ(d.vertices[1].u, 1.5f);
  EXPECT_EQ(d.vertices[2].u, -0.5f);
  HandleClose(c);
}

// Every vertex of a quad is the transformed particle plus its corner scaled by
// the size, under transforms with and without turning; the index list steps
// by four vertices a quad all the way to the last.
TEST_F(GrCloudTest, QuadsUnderModelTransforms) {
  HGrCloud c = Plain({10, 0}, GR_CLOUD_QUADS, 2);
  CIGrCloud* o = Object(c);
  for (uint32_t i = 0; i < 300; ++i)
    o->particles.Add({{float(i), float(i % 7) - 3, -float(i % 5)}, {9, 9, 9}, {}, 1, 0, 10, 0});
  const float shift[3][4] = {{3, 0, 0, 10}, {0, 3, 0, -20}, {0, 0, 3, 30}};
  const float turn[3][4] = {{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}};  // a quarter turn about z
  for (const auto* rows : {shift, turn}) {
    GrMatrix m;
    GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
    const GrEffectDrawing d = GrEffectDraw(o, 0, &m);
    const float s = std::sqrt(rows[0][0] * rows[0][0] + rows[1][0] * rows[1][0] + rows[2][0] * rows[2][0]);
    // Identity view: corner 0 is (up - right) s / 2, corner 2 its opposite.
    const Vec3 corner0{-0.5f * s, 0.5f * s, 0};
    for (uint32_t j = 0; j < o->particles.Count(); ++j) {
      const Vec3& q = o->particles[j].position;
      Vec3 w;
      float* out = &w.x;
      for (int r = 0; r < 3; ++r) out[r] = rows[r][0] * q.x + rows[r][1] * q.y + rows[r][2] * q.z + rows[r][3];
      const GrFxVertex& v0 = d.vertices[4 * j];
      const GrFxVertex& v2 = d.vertices[4 * j + 2];
      ASSERT_NEAR(v0.position.x, w.x + 2 * corner0.x, 0.05f) << j;
      ASSERT_NEAR(v0.position.y, w.y + 2 * corner0.y, 0.05f) << j;
      ASSERT_NEAR(v0.position.z, w.z, 0.05f) << j;
      ASSERT_NEAR(v2.position.x, w.x - 2 * corner0.x, 0.05f) << j;
      ASSERT_EQ(v0.colour, 0xFFFFFFFFu);
      ASSERT_EQ(v2.u, 1.0f);
      const uint16_t b = uint16_t(4 * j);
      const std::vector<uint16_t> quad(d.indices.begin() + 6 * j, d.indices.begin() + 6 * j + 6);
      ASSERT_EQ(quad, (std::vector<uint16_t>{b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 3),
                                             uint16_t(b + 1), uint16_t(b + 2)}));
    }
  }
  HandleClose(c);
}

TEST_F(GrCloudTest, FramesByAgeAndRangeRepairs) {
  HGrCloud c = Plain({10, 0}, 0);
  CIGrCloud* o = Object(c);
  GrCloudSetRange(c, 0, 2, 0, 4, 1);  // no columns: logged and ignored
  EXPECT_EQ(o->frames, nullptr);
  GrCloudSetRange(c, 2, 2, 0, 4, 2);  // two cells a second over a 2 x 2 sheet
  EXPECT_TRUE(o->flags & GR_CLOUD_QUADS);
  o->particles.Add({{0, 0, 0}, {}, {}, 1, 1.5f, 10, 0});  // cell 3: (0.5, 0.5)
  o->particles.Add({{0, 0, 0}, {}, {}, 1, 2.1f, 10, 0});  // cell 4 mod 4 = 0
  GrEffectDrawing d = GrEffectDraw(o);
  EXPECT_EQ(d.vertices[0].u, 0.5f);
  EXPECT_EQ(d.vertices[0].v, 0.5f);
  EXPECT_EQ(d.vertices[2].u, 1.0f);
  EXPECT_EQ(d.vertices[4].u, 0.0f);
  EXPECT_EQ(d.vertices[4].v, 0.0f);

  // A backwards range is used as its minimum; a zero interval becomes 0.001.
  GrCloudAddEmitter(c, GR_CLOUD_LINE, 0, {3, 1}, {0, 0, 0}, kNone, kNone, kNone, {-1, 2});
  EXPECT_EQ(o->emitters[0].interval, 0.001f);
  EXPECT_EQ(o->emitters[0].r1.minimum, 3.0f);
  EXPECT_EQ(o->emitters[0].r1.span, 0.0f);
  EXPECT_EQ(o->emitters[0].r5.minimum, 0.001f);
  HandleClose(c);
}

TEST_F(GrCloudTest, ModelSurfaceEmission) {
  // A geoset of three vertices with normals along +z, placed at x = 100 by
  // the part's transform; the second listed part does not exist.
  const float vertices[18] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
  const uint16_t tri[3] = {0, 1, 2};
  HGrGeoset geoset = GrGeosetCreate(3, 0x5, const_cast<float*>(vertices), 3, const_cast<uint16_t*>(tri), 0);
  HGrTexture texture = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
  const uint32_t code = 0;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, 0, 0);
  HandleRec* geometry[1] = {geoset};
  HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
  GrTransPush(2);
  GrTransIdentity(2);
  GrTransTranslate(2, {100, 0, 0});
  GrModelSetTransform(model, 0);
  GrTransPop(2, 1);

  HGrCloud c = Plain({10, 0});
  GrCloudAddEmitter(c, GR_CLOUD_SURFACE, 0.01f, {0, 0.5f}, {0, 0, 0}, kNone, kNone, kNone, kMass);
  const uint32_t parts[2] = {0, 7};
  GrCloudAttach(c, 0, model, 2, parts);
  // The part is drawn once per emitting update.
  for (int i = 0; i < 20; ++i) GrCloudSetData(c, {}, 0.05f, 1, kOn);
  uint32_t onSurface = 0, onPath = 0;
  for (const GrCloudParticle& p : Object(c)->particles) {
    if (p.position.x >= 99) {
      ++onSurface;
      EXPECT_GE(p.position.z, 0.0f);  // offsets turned to the normal's side
      EXPECT_LE(p.position.x, 101.5f);
    } else {
      ++onPath;  // the missing part: emitted on the path, no offset
      EXPECT_EQ(p.position.x, 0.0f);
    }
  }
  EXPECT_GT(onSurface, 5u);
  EXPECT_GT(onPath, 5u);
  HandleClose(c);  // gives back its model reference
  HandleClose(model);
  HandleClose(material);
  HandleClose(texture);
  HandleClose(geoset);
}

TEST_F(GrCloudTest, ParticleCapUnderHugeEmissionRate) {
  HGrCloud c = Plain({100, 0});
  GrCloudAddEmitter(c, GR_CLOUD_RING, 1e-6f, kNone, {0, 0, 0}, kNone, kNone, kNone, kMass);
  GrCloudAddEmitter(c, GR_CLOUD_RING, 1e-6f, kNone, {0, 0, 0}, kNone, kNone, kNone, kMass);
  GrCloudSetData(c, {}, 1, 2, kOn);
  GrCloudSetData(c, {}, 1, 2, kOn);
  CIGrCloud* o = Object(c);
  EXPECT_EQ(o->particles.Count(), GR_CLOUD_MAX_PARTICLES);
  const GrEffectDrawing d = GrEffectDraw(o);
  EXPECT_EQ(*std::max_element(d.indices.begin(), d.indices.end()), d.vertices.size() - 1);
  HandleClose(c);
}

// The wide lanes (several particles a register) and the narrow ones must
// agree to the bit: twin clouds, one held to the narrow lanes, are stepped
// through planes of every kind and pairing (crossings of the second plane,
// kill planes that send particles back to the narrow walk, deaths by age)
// with NaN, infinite, subnormal and signed-zero inputs among the particles,
// and compared particle for particle and box for box, then drawn with and
// without frames, halved colours and a turning transform, vertex for vertex.
TEST_F(GrCloudTest, WideAndNarrowWalksAgreeBitForBit) {
  if (!GrCloudWideLanes()) GTEST_SKIP() << "this processor has no 256-bit lanes";
  {
    HGrCloud empty = Plain({1, 0});  // drawn into no buffers at all
    EXPECT_TRUE(GrEffectDraw(Object(empty)).vertices.empty());
    HandleClose(empty);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float tiny = 1e-40f;
  std::mt19937 rng(7);
  auto in = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  std::vector<GrCloudParticle> start;
  for (uint32_t i = 0; i < 101; ++i)
    start.push_back({{in(-1, 1), in(-1, 1), in(-0.3f, 0.6f)},
                     {in(-3, 3), in(-3, 3), in(-40, 10)},
                     {0, 0, in(-12, 0)},
                     1,
                     in(0, 1),
                     in(0.2f, 4),
                     i & 15});
  start[3].position.z = nan;
  start[8].velocity.x = inf;
  start[13].acceleration.y = nan;
  start[21].velocity = {tiny, -tiny, -0.0f};
  start[34].position = {-0.0f, 0, 0};  // on the floor: touching is no crossing
  start[34].velocity = {0, 0, -1};
  start[40].position.z = inf;
  start[55].age = nan;
  start[60].lifetime = -inf;
  start[77].velocity.z = -inf;
  start[90].acceleration = {nan, nan, nan};
  // Steep falls from just above the floor through it and the slope in one
  // step, with sideways speeds near the stopping speed: only after the last
  // plane may they stop.
  for (uint32_t i = 0; i < 24; ++i) {
    const float x = -0.7f + 0.03f * float(i);
    start.push_back({{x, 0, (0.04f - 0.48f * x) / 0.8f}, {tiny, 1.1e-18f, -30}, {0, 0, -9.8f}, 1, 0, 10, i & 15});
  }

  const float planes[8] = {0.48f, 0.36f, 0.8f, 0, 0.6f, 0, 0.8f, 0.3f};  // a floor and a slope
  const float frictions[2] = {0.2f, 0.5f};
  const float keyTimes[3] = {0, 0.5f, 1.5f}, keySizes[3] = {0.5f, 2, 1};
  const uint32_t keyColours[3] = {0xFF102030, 0x80FF8041, 0x00000000};
  GrMatrix moves[2];
  const float shift[3][4] = {{3, 0, 0, 10}, {0, 3, 0, -20}, {0, 0, 3, 30}};
  const float turn[3][4] = {{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}};
  GrMatrixFromRows(&moves[0], shift[0], shift[1], shift[2]);
  GrMatrixFromRows(&moves[1], turn[0], turn[1], turn[2]);
  const uint32_t kindPairs[][2] = {{GR_PLANE_BOUNCE, GR_PLANE_SLIDE}, {GR_PLANE_SLIDE, GR_PLANE_BOUNCE},
                                   {GR_PLANE_STICK, GR_PLANE_BOUNCE}, {GR_PLANE_BOUNCE, GR_PLANE_STICK},
                                   {GR_PLANE_BOUNCE, GR_PLANE_KILL},  {GR_PLANE_KILL, GR_PLANE_SLIDE}};
  for (uint32_t planeCount : {0u, 1u, 2u})
    for (const auto& kinds : kindPairs) {
      if (planeCount < 2 && &kinds != &kindPairs[0]) continue;  // the kinds matter only with planes
      SCOPED_TRACE(testing::Message() << planeCount << " planes, kinds " << kinds[0] << ", " << kinds[1]);
      HGrCloud twins[2];
      for (HGrCloud& h : twins) {
        h = GrCloudCreate(0, {0, 0.5f, 0}, 0.25f, {0, 0, -9.8f}, 0.3f, {2, 0}, 0, nullptr, GR_CLOUD_QUADS);
        GrCloudSetPlanes(h, planeCount, planes, kinds, frictions);
        GrCloudSetValuesA(h, 3, keyTimes, keyColours);
        if (kinds[0] != GR_PLANE_STICK) GrCloudSetValuesB(h, 3, keyTimes, keySizes);  // else the base size
        if (kinds[1] & 1) GrCloudSetRange(h, 4, 2, 1, 6, 7.5f);
        Object(h)->particles.Append(start.data(), uint32_t(start.size()) - (kinds[0] & 1));  // odd counts too
      }
      CIGrCloud *wide = Object(twins[0]), *narrow = Object(twins[1]);
      narrow->wideLanes = false;
      for (int step = 0; step < 40; ++step) {
        const float dt = step % 10 == 9 ? 0.2f : 1.0f / 60;
        for (HGrCloud h : twins) GrCloudSetData(h, {}, dt, 0, nullptr);
        ASSERT_EQ(wide->particles.Count(), narrow->particles.Count()) << step;
        for (uint32_t i = 0; i < wide->particles.Count(); ++i)
          ASSERT_EQ(std::memcmp(&wide->particles[i], &narrow->particles[i], sizeof(GrCloudParticle)), 0)
              << "step " << step << ", particle " << i;
        ASSERT_EQ(std::memcmp(&wide->bounds, &narrow->bounds, sizeof(GrBound)), 0) << step;
        if (step % 8 != 7) continue;
        for (const GrMatrix& m : moves)
          for (uint32_t drawFlags : {0u, 0x2000u}) {
            const GrEffectDrawing a = GrEffectDraw(wide, drawFlags, &m), b = GrEffectDraw(narrow, drawFlags, &m);
            ASSERT_EQ(a.vertices.size(), b.vertices.size());
            for (size_t i = 0; i < a.vertices.size(); ++i)
              ASSERT_EQ(std::memcmp(&a.vertices[i], &b.vertices[i], sizeof(GrFxVertex)), 0)
                  << "step " << step << ", vertex " << i << ", flags " << drawFlags;
            ASSERT_EQ(a.indices, b.indices);
          }
      }
      ASSERT_GT(wide->particles.Count(), 10u);  // the steps above had particles to compare
      HandleClose(twins[0]);
      HandleClose(twins[1]);
    }
}

}  // namespace

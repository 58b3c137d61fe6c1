// Key track sampling, quaternions (checked against glm through the transpose)
// and the bone and texture transforms multiplied onto the transform stacks.
#include "Engine/Model/MdlAnimApi.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A packed key track: the times, then the values of `width` bytes each.
struct AnimTrack {
  std::vector<uint8_t> bytes;
  uint32_t n = 0;
  template <typename V>
  AnimTrack(std::vector<int32_t> times, const std::vector<V>& values) : n(uint32_t(times.size())) {
    bytes.resize(4 * times.size() + sizeof(V) * values.size());
    std::memcpy(bytes.data(), times.data(), 4 * times.size());
    std::memcpy(bytes.data() + 4 * times.size(), values.data(), sizeof(V) * values.size());
  }
  const uint8_t* data() const { return bytes.data(); }
};

struct AnimRgb { uint8_t c[3]; };
struct AnimRgba { uint8_t c[4]; };

// A bone or texture transform block: the 16-bit counts, then the tracks.
std::vector<uint8_t> AnimBlock(std::vector<const AnimTrack*> tracks) {
  std::vector<uint8_t> b;
  for (const AnimTrack* t : tracks) {
    const uint16_t n = uint16_t(t ? t->n : 0);
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 2);
  }
  for (const AnimTrack* t : tracks)
    if (t) b.insert(b.end(), t->bytes.begin(), t->bytes.end());
  return b;
}

// Our rows are the transpose of glm's column form.
void ExpectRowsEqualGlm(const float rows[3][4], const glm::mat3& g, float tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(rows[i][j], g[i][j], tol) << i << "," << j;
}

// Three rows of an affine matrix as a glm 4x4 (column vectors).
glm::mat4 AnimMat(const float rows[3][4]) {
  glm::mat4 m(1.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[c][r] = rows[r][c];
  return m;
}

void ExpectTop(uint32_t stack, const glm::mat4& want, float tol = 1e-4f) {
  const GrMatrix& top = *GrTransGetTop(stack);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(top.m[r][c], want[c][r], tol) << r << "," << c;
}

glm::mat4 AnimTranslate(Vec3 v) { return glm::translate(glm::mat4(1.0f), glm::vec3(v.x, v.y, v.z)); }
glm::mat4 AnimScale(Vec3 v) { return glm::scale(glm::mat4(1.0f), glm::vec3(v.x, v.y, v.z)); }
glm::mat4 AnimRotation(const Vec4& q, Vec3 t) {
  float rows[3][4];
  QuatToMatrix(q, t, rows);
  return AnimMat(rows);
}

}  // namespace

TEST(MdlAnimSample, FloatTracksClampInterpolateAndTakeOneKey) {
  const AnimTrack three({100, 300, 600}, std::vector<Vec3>{{0, 10, -2}, {2, 20, -4}, {8, 0, 4}});
  const AnimTrack one({500}, std::vector<Vec3>{{7, 8, 9}});
  struct Case {
    const AnimTrack* track;
    int32_t time;
    Vec3 want;
  } cases[] = {
      {&three, -1000, {0, 10, -2}},      // before the first key
      {&three, 100, {0, 10, -2}},        // at it
      {&three, 200, {1, 15, -3}},        // the middle of the first segment
      {&three, 300, {2, 20, -4}},        // exactly on an inner key
      {&three, 450, {5, 10, 0}},         // the middle of the last segment
      {&three, 600, {8, 0, 4}},          // at the last key
      {&three, 0x7fffffff, {8, 0, 4}},   // after it: no wrap
      {&one, -5, {7, 8, 9}},             // one key samples as that key
      {&one, 5000, {7, 8, 9}},
  };
  for (const Case& c : cases) {
    const Vec3 v = TrackSampleVec3(c.track->data(), c.track->n, c.time);
    EXPECT_FLOAT_EQ(v.x, c.want.x) << c.time;
    EXPECT_FLOAT_EQ(v.y, c.want.y) << c.time;
    EXPECT_FLOAT_EQ(v.z, c.want.z) << c.time;
  }
  const AnimTrack f({0, 10}, std::vector<float>{1, 3});
  EXPECT_FLOAT_EQ(TrackSampleFloat(f.data(), f.n, 5), 2.0f);
  const AnimTrack f4({0, 10}, std::vector<Vec4>{{0, 0, 0, 0}, {10, 20, 30, 40}});
  const Vec4 v4 = TrackSampleFloat4(f4.data(), f4.n, 5);
  EXPECT_FLOAT_EQ(v4.w, 20.0f);
  EXPECT_FLOAT_EQ(v4.x, 5.0f);
}

TEST(MdlAnimSample, ByteTracksTruncateAndScaleAlpha) {
  const AnimTrack b({0, 3}, std::vector<uint8_t>{0, 10});
  EXPECT_EQ(TrackSampleByte(b.data(), b.n, 1), 3);  // 3.33 truncates
  EXPECT_EQ(TrackSampleByte(b.data(), b.n, 2), 6);  // 6.67 truncates, never rounds
  const AnimTrack rgb({0, 4}, std::vector<AnimRgb>{{{0, 255, 100}}, {{3, 0, 101}}});
  uint8_t c[4];
  TrackSampleRgb(rgb.data(), rgb.n, 3, c);
  EXPECT_EQ(c[0], 2);    // 2.25
  EXPECT_EQ(c[1], 63);   // 63.75
  EXPECT_EQ(c[2], 100);  // 100.75
  const AnimTrack rgba({0, 2}, std::vector<AnimRgba>{{{0, 0, 0, 200}}, {{10, 20, 30, 100}}});
  TrackSampleRgba(rgba.data(), rgba.n, 1, 0.5f, c);
  EXPECT_EQ(c[0], 5);
  EXPECT_EQ(c[2], 15);
  EXPECT_EQ(c[3], 75);  // (150) x 0.5
  TrackSampleRgba(rgba.data(), rgba.n, 1, 0.333f, c);
  EXPECT_EQ(c[3], 49);  // 49.95 truncates
}

TEST(MdlAnimSample, RandomTracksSampleTheirKeyAndDisorderedTimesNeverStop) {
  // Each key's own value is its index, so a sample at a time between keys j
  // and j + 1 lies between j and j + 1, and exactly at key j it is j.
  XqInstallThrowingAssertHook();
  std::mt19937 rng(1450);
  for (int round = 0; round < 400; ++round) {
    const uint32_t n = 2 + rng() % (round < 200 ? 6 : 300);
    std::vector<int32_t> times(n);
    int32_t at = -int32_t(rng() % 1000);
    for (auto& k : times) k = at += 1 + int32_t(rng() % 3000);
    std::vector<float> values(n);
    for (uint32_t k = 0; k < n; ++k) values[k] = float(k);
    const AnimTrack ordered(times, values);
    for (uint32_t k = 0; k < n; ++k) {
      ASSERT_FLOAT_EQ(TrackSampleFloat(ordered.data(), n, times[k]), float(k)) << n << " key " << k;
      if (k + 1 < n) {
        const int32_t between = times[k] + int32_t(rng() % uint32_t(times[k + 1] - times[k]));
        const float v = TrackSampleFloat(ordered.data(), n, between);
        ASSERT_GE(v, float(k)) << n << " between " << k;
        ASSERT_LT(v, float(k + 1)) << n << " between " << k;
      }
    }
    // Times out of order (a damaged file): some segment is taken, never a fatal one.
    std::shuffle(times.begin() + 1, times.end() - 1, rng);
    const AnimTrack disordered(times, values);
    const int32_t lo = std::min(times.front(), times.back()), hi = std::max(times.front(), times.back());
    for (int probe = 0; probe < 8; ++probe) {
      const int32_t t = lo + int32_t(rng() % uint32_t(hi - lo + 1));
      const float v = TrackSampleFloat(disordered.data(), n, t);
      EXPECT_TRUE(v >= 0 && v <= float(n - 1)) << v;
    }
  }
}

TEST(MdlAnimSample, AnEmptyTrackIsFatal) {
  XqInstallThrowingAssertHook();
  const AnimTrack none({}, std::vector<float>{});
  EXPECT_XQ_ASSERT(TrackSampleFloat(none.data(), 0, 50), "n >= 1");
}

TEST(MdlAnimQuat, NlerpTakesTheShorterArc) {
  const glm::quat g = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)));
  const Vec4 q = {g.x, g.y, g.z, g.w}, neg = {-g.x, -g.y, -g.z, -g.w};
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    const Vec4 r = QuatNlerp(q, neg, t);
    // The same rotation: the result is q or -q, never a spin through a full turn.
    const float dot = r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << t;
  }
}

TEST(MdlAnimQuat, NormalizeUsesThePolynomialNearUnitLength) {
  struct Case {
    float scale2;  // squared length of the input
    bool polynomial;
  } cases[] = {{0.905f, true}, {1.0f, true}, {1.095f, true}, {0.5f, false}, {2.0f, false}, {0.89f, false}, {1.11f, false}};
  for (const Case& c : cases) {
    const float k = std::sqrt(c.scale2) / 2.0f;  // four equal components
    const Vec4 r = QuatNormalize({k, k, k, k});
    const float e = 4 * k * k;
    const float a = 3.0f - e;
    const float want = c.polynomial ? k * (a * (12.0f - e * a * a) / 16.0f) : k / std::sqrt(e);
    EXPECT_FLOAT_EQ(r.x, want) << c.scale2;
    EXPECT_FLOAT_EQ(r.w, want) << c.scale2;
  }
  // Both bounds belong to the polynomial, to the bit: squared lengths on
  // either side of 0.9 and 1.1, float by float.
  for (const float bound : {0.9f, 1.1f}) {
    float x = std::sqrt(bound);
    for (int i = 0; i < 16; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i < 32; ++i, x = std::nextafter(x, 2.0f)) {
      const float e = x * x, a = 3.0f - e;
      const bool polynomial = e >= 0.9f && e <= 1.1f;
      const float want = x * (polynomial ? a * (12.0f - e * a * a) / 16.0f : 1.0f / std::sqrt(e));
      EXPECT_EQ(QuatNormalize({x, 0, 0, 0}).x, want) << e;
    }
  }
  // The exact branch gives unit length, the polynomial one only nearly.
  const Vec4 exact = QuatNormalize({0.5f, 0.5f, 0.0f, 0.0f});
  EXPECT_NEAR(exact.x * exact.x + exact.y * exact.y, 1.0f, 1e-6f);
  const Vec4 zero = QuatNormalize({0, 0, 0, 0});
  EXPECT_EQ(zero.w, 1.0f);  // no rotation instead of NaNs
}

TEST(MdlAnimQuat, MatricesMatchGlmThroughTheTranspose) {
  std::mt19937 rng(145);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    const glm::quat a = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
    const glm::quat b = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
    const Vec4 qa = {a.x, a.y, a.z, a.w}, qb = {b.x, b.y, b.z, b.w};
    const Vec3 t = {u(rng), u(rng), u(rng)};
    float rows[3][4];
    QuatToMatrix(qa, t, rows);
    ExpectRowsEqualGlm(rows, glm::mat3_cast(a), 1e-5f);
    EXPECT_EQ(rows[0][3], t.x);
    EXPECT_EQ(rows[1][3], t.y);
    EXPECT_EQ(rows[2][3], t.z);
    const float w = (u(rng) + 1.0f) / 2.0f;
    QuatBlendToMatrix(qa, qb, w, rows);
    const glm::quat bb = glm::dot(a, b) >= 0 ? b : -b;
    // Linear blend, then normalised (glm's mix of quaternions would be a slerp).
    const glm::quat lin(a.w * (1 - w) + bb.w * w, a.x * (1 - w) + bb.x * w, a.y * (1 - w) + bb.y * w,
                        a.z * (1 - w) + bb.z * w);
    ExpectRowsEqualGlm(rows, glm::mat3_cast(glm::normalize(lin)), 2e-3f);
    EXPECT_EQ(rows[0][3], 0.0f);
    EXPECT_EQ(rows[2][3], 0.0f);
  }
}

// ---- Bones on the transform stacks --------------------------------------------------------

class MdlAnimStackTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
  }
  void TearDown() override {
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    ModelAnimSetBillboards(identity, identity);
    GrFixture::TearDown();
  }
  const glm::quat qa = glm::angleAxis(0.8f, glm::normalize(glm::vec3(0, 0, 1)));
  const glm::quat qb = glm::angleAxis(-0.4f, glm::normalize(glm::vec3(1, 0, 1)));
  const Vec4 va = {qa.x, qa.y, qa.z, qa.w}, vb = {qb.x, qb.y, qb.z, qb.w};
  // Primary: translation (0..10, 0, 0) over 0..1000, rotation va constant, scale 2 constant.
  const AnimTrack tA{{0, 1000}, std::vector<Vec3>{{0, 0, 0}, {10, 0, 0}}};
  const AnimTrack rA{{0, 1000}, std::vector<Vec4>{va, va}};
  const AnimTrack sA{{0, 1000}, std::vector<Vec3>{{2, 2, 2}, {2, 2, 2}}};
  // Secondary: translation (0, 100, 0), rotation vb.
  const AnimTrack tB{{0, 1000}, std::vector<Vec3>{{0, 100, 0}, {0, 100, 0}}};
  const AnimTrack rB{{0, 1000}, std::vector<Vec4>{vb, vb}};
  const std::vector<uint8_t> blockA = AnimBlock({&tA, &rA, &sA});
  const std::vector<uint8_t> blockB = AnimBlock({&tB, &rB, nullptr});
  ModelBone Bone(const std::vector<uint8_t>& block, uint32_t flags = 0) const {
    return ModelBone{{1, 2, 3}, flags, block.data()};
  }
};

TEST_F(MdlAnimStackTest, BoneRotatesAboutItsPivotAndScales) {
  BoneEvaluate(GR_STACK_OBJECT, 500, Bone(blockA));
  ExpectTop(GR_STACK_OBJECT, AnimRotation(va, {1 + 5, 2, 3}) * AnimScale({2, 2, 2}));
  // Without tracks the bone only moves to its pivot.
  GrTransIdentity(GR_STACK_OBJECT);
  const std::vector<uint8_t> empty = AnimBlock({nullptr, nullptr, nullptr});
  BoneEvaluate(GR_STACK_OBJECT, 500, Bone(empty));
  ExpectTop(GR_STACK_OBJECT, AnimTranslate({1, 2, 3}));
}

TEST_F(MdlAnimStackTest, CrossFadeWeighsBothFiles) {
  // Weight 0.25: pivot + 0.75 primary + 0.25 secondary; rotations blended; the
  // scale of the secondary (absent) counts as 1.
  BoneEvaluateBlend(GR_STACK_OBJECT, 1000, 0, 0.25f, Bone(blockA), blockB.data());
  const Vec4 q = QuatNlerp(va, vb, 0.25f);
  ExpectTop(GR_STACK_OBJECT, AnimRotation(q, {1 + 7.5f, 2 + 25, 3}) * AnimScale({1.75f, 1.75f, 1.75f}));
  // Weight 0 is the primary alone.
  GrTransIdentity(GR_STACK_OBJECT);
  BoneEvaluateBlend(GR_STACK_OBJECT, 1000, 0, 0.0f, Bone(blockA), blockB.data());
  ExpectTop(GR_STACK_OBJECT, AnimRotation(va, {11, 2, 3}) * AnimScale({2, 2, 2}));
}

TEST_F(MdlAnimStackTest, LayerEntriesOfOneBoneMultiplyInTurn) {
  ModelBone bones[2] = {Bone(blockA), Bone(blockB)};
  ModelAnimationDef* file = ModelAnimationDefCreate(u"layer");
  ModelDefAddRef(file);
  file->boneCount = 2;
  file->bones = bones;
  const ModelAnimLayer layers[] = {
      {0, 0, file, 0, 0.5f, nullptr}, {0, 0, file, 0, 1.0f, nullptr}, {0, 0, file, 1, 1.0f, nullptr}};
  const ModelAnimLayer* cursor = layers;
  BoneApplyLayers(&cursor, layers + 3, 0, GR_STACK_OBJECT, 1000, bones[0]);
  EXPECT_EQ(cursor, layers + 2);  // stops at the next bone's entry
  // Each entry blends the bone with its own file's block at the entry's time.
  const glm::mat4 first = AnimRotation(va, {1 + 5, 2, 3}) * AnimScale({2, 2, 2});
  const glm::mat4 second = AnimRotation(va, {1, 2, 3}) * AnimScale({2, 2, 2});
  ExpectTop(GR_STACK_OBJECT, first * second);
  file->bones = nullptr;
  file->boneCount = 0;
  ModelDefRelease(file, true);
}

TEST_F(MdlAnimStackTest, BillboardBonesTakeTheViewRows) {
  const float facing[3][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}};
  const float vertical[3][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}};
  ModelAnimSetBillboards(facing, vertical);
  struct Case {
    uint32_t flags;
    const float (*rows)[4];
  } cases[] = {{MODEL_BONE_BILLBOARD, facing},
               {MODEL_BONE_BILLBOARD_VERTICAL, vertical},
               {MODEL_BONE_BILLBOARD | MODEL_BONE_BILLBOARD_VERTICAL, vertical}};
  for (const Case& c : cases) {
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransScale(GR_STACK_OBJECT, {3, 3, 3});  // the parent's scale survives, its rotation not
    BoneEvaluate(GR_STACK_OBJECT, 500, Bone(blockA, c.flags));
    const glm::mat4 want = AnimTranslate({3 * 6, 3 * 2, 3 * 3}) * AnimScale({3, 3, 3}) * AnimMat(c.rows) *
                           AnimScale({2, 2, 2});
    ExpectTop(GR_STACK_OBJECT, want, 0.05f);  // the renderer measures axis lengths approximately
  }
}

TEST_F(MdlAnimStackTest, TextureTransformsAndTheirLoop) {
  const AnimTrack t3{{0, 300000}, std::vector<Vec3>{{0, 0, 0}, {3, 0, 0}}};
  const AnimTrack s5{{0, 500000}, std::vector<Vec3>{{1, 1, 1}, {6, 1, 1}}};
  const std::vector<uint8_t> block = AnimBlock({&t3, &s5});
  const ModelTexTransform entry{{0.5f, 0.25f, 0}, MODEL_TEX_TRANSFORM_LOOPS, 0, block.data()};
  // The longer track sets the period: 5 s, also far past 2^31 clock units.
  const int64_t big = (int64_t(1) << 31) + 7;
  for (int64_t clock : {int64_t(0), int64_t(100000), int64_t(499999), big}) {
    EXPECT_EQ(TexTransformLoopTime(entry, clock), TexTransformLoopTime(entry, clock + 500000)) << clock;
    EXPECT_EQ(TexTransformLoopTime(entry, clock), int32_t(clock % 500000)) << clock;
  }
  GrTransPush(GR_STACK_TEXCOORD);
  GrTransIdentity(GR_STACK_TEXCOORD);
  TexTransformEvaluate(GR_STACK_TEXCOORD, 100000, entry);
  ExpectTop(GR_STACK_TEXCOORD, AnimTranslate({0.5f + 1, 0.25f, 0}) * AnimScale({2, 1, 1}));
  GrTransIdentity(GR_STACK_TEXCOORD);
  TexTransformEvaluateBlend(GR_STACK_TEXCOORD, 100000, 300000, 0.5f, entry);
  ExpectTop(GR_STACK_TEXCOORD, AnimTranslate({0.5f + 2, 0.25f, 0}) * AnimScale({3, 1, 1}));
  GrTransPop(GR_STACK_TEXCOORD, 1);
  const std::vector<uint8_t> none = AnimBlock({nullptr, nullptr});
  const ModelTexTransform still{{0, 0, 0}, MODEL_TEX_TRANSFORM_LOOPS, 0, none.data()};
  EXPECT_EQ(TexTransformLoopTime(still, 123456), 0);
}

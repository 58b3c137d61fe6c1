// Cloth: the fixed-rate clock and the interpolated output, rest and anchor
// behaviour, detail levels, the back side, colliders, relaxation, and the
// repairs of bad model-file data.
#include "Engine/Graphics/GrClothInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"

#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test builds a small flat grid, turns it into a cloth and a one-part model, moves it with
// Step, then reads either the simulated positions through Level or the drawn ones through Draw.
// Level shows the state of the last fixed step, while Draw shows a blend of the last two, so the
// two can differ between steps. Positions are set on the model with SetPublic before the Step that
// should see them. Everything created goes through Keep, so that the fixture can close it at the
// end.
constexpr float kStep = 1.0f / 30.0f;

// Several tests compare the result with exactly 0 to demand that two positions are the same, not
// just close. That works because equal components subtract to exact zeros.
float Dist(const Vec3& a, const Vec3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A w x h grid in the xz plane at spacing 1, row 0 (z = 0) first, hanging
// towards -z; texture set 0 holds (column, row).
struct Grid {
  uint32_t w, h;
  std::vector<float> data;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> pairs;
  std::vector<float> lengths;
};

// A vertex is its row times w plus its column, so pinning the first w vertices holds the whole of
// row 0. MakeGrid(2, 3) gives six vertices, and vertex 5 is row 2, column 1, at (1, 0, -2).
// Indices are 16-bit, so w * h must stay within 65536.
Grid MakeGrid(uint32_t w, uint32_t h) {
  Grid g{w, h, {}, {}, {}, {}};
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) g.data.insert(g.data.end(), {float(c), 0, -float(r), float(c), float(r)});
  auto at = [w](uint32_t r, uint32_t c) { return uint16_t(r * w + c); };
  // Each cell is split along the diagonal from its lower left to its upper right corner. The only
  // cell of a 2 x 2 grid gives 0, 2, 1 and 1, 2, 3. A single row or column has no cells and gets
  // no triangles.
  for (uint32_t r = 0; r + 1 < h; ++r)
    for (uint32_t c = 0; c + 1 < w; ++c)
      g.indices.insert(g.indices.end(), {at(r, c), at(r + 1, c), at(r, c + 1), at(r, c + 1), at(r + 1, c),
                                         at(r + 1, c + 1)});
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) {
      // The comma operator keeps both calls under the if, so pairs and lengths stay in step: one
      // length for each two indices. The later vertex comes first in a pair. A 2 x 2 grid gives
      // (1, 0), (2, 0), (3, 1) and (3, 2). There are no diagonal constraints.
      if (c + 1 < w) g.pairs.insert(g.pairs.end(), {at(r, c + 1), at(r, c)}), g.lengths.push_back(1);
      if (r + 1 < h) g.pairs.insert(g.pairs.end(), {at(r + 1, c), at(r, c)}), g.lengths.push_back(1);
    }
  return g;
}

class GrClothTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    MakeDevice();
    GrClothTestReset();
  }
  void TearDown() override {
    // Closing runs in reverse order of creation, so a model goes before the material, texture and
    // cloth it was built from. The cloth reset and the base TearDown follow once no handle is left
    // open.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) HandleClose(*it);
    GrClothTestReset();
    GrFixture::TearDown();
  }
  // Passes the handle through so that it can wrap a create call. A null is returned but not
  // stored, which keeps TearDown from closing it.
  HandleRec* Keep(HandleRec* h) {
    if (h) handles.push_back(h);
    return h;
  }
  // The grid with its first `pinned` vertices on bone 0, constraints set.
  HGrCloth Cloth(const Grid& g, uint32_t pinned, uint32_t flags = 0, const uint32_t* bones = nullptr,
                 uint32_t groups = 1) {
    std::vector<uint32_t> list(groups);
    for (uint32_t i = 0; i < groups; ++i) list[i] = i;
    HGrCloth c = Keep(GrClothCreate(1, g.w * g.h, g.data.data(), uint32_t(g.indices.size()), g.indices.data(), pinned,
                                    bones, groups, nullptr, groups, list.data(), flags));
    GrClothSetConstraints(c, 0, uint32_t(g.lengths.size()), g.pairs.data(), g.lengths.data());
    return c;
  }
  // Sets every transform the model exposes to a zero translation, so that a test only has to set
  // the ones it moves. The number comes from the model itself, because it depends on the bone
  // groups of the cloth.
  HGrModel Model(HGrCloth cloth) {
    uint32_t code = 0;
    HGrTexture t = Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0));
    HGrMaterial m = Keep(GrMaterialCreate(1, &t, &code, nullptr, nullptr, nullptr, 0, 0));
    const HandleRec* geometry[1] = {cloth};
    HGrModel model = Keep(GrModelCreate(1, geometry, &m, nullptr, nullptr));
    const uint32_t transforms = GrModelFromHandle(model)->groups.publicMap.Count();
    for (uint32_t i = 0; i < transforms; ++i) SetPublic(model, i, GrTestTranslation(0, 0, 0));
    return model;
  }
  // The matrix travels through the top of the object stack. That top is overwritten and not
  // restored, so each call must load its own matrix.
  static void SetPublic(HGrModel model, uint32_t n, const GrMatrix& m) {
    GrTransLoadTop(GR_STACK_OBJECT, m);
    GrModelSetTransform(model, n);
  }
  static void Step(HGrCloth c, HGrModel m, float dt, Vec3 a = {0, 0, 0}, uint32_t iterations = 4) {
    GrClothStep(c, iterations, dt, m, 0, a, 1.0f);
  }
  // The output as the back end asks for it: position, normal, one texture set.
  struct Out {
    std::vector<float> v;
    std::vector<uint16_t> idx;
    Vec3 P(uint32_t i) const { return {v[8 * i], v[8 * i + 1], v[8 * i + 2]}; }
    Vec3 N(uint32_t i) const { return {v[8 * i + 3], v[8 * i + 4], v[8 * i + 5]}; }
  };
  static Out Draw(HGrCloth h, HGrModel model) {
    CIGrCloth* c = GrClothFromHandle(h);
    uint32_t count = 0;
    const GrMatrix* t = GrModelGetPartTransforms(GrModelFromHandle(model), 0, &count);
    Out o;
    const uint32_t n = c->VertexCount(), k = c->IndexCount();
    // The one extra element keeps data() non-null even when a count is zero, as for a cloth
    // without triangles. Both arrays are cut back to their true sizes after the output, so tests
    // can compare sizes and whole lists.
    o.v.resize(size_t(n) * 8 + 1);
    o.idx.resize(k + 1);
    int pre = 0;
    c->Output(n, o.v.data(), c->VertexFormat(), k, o.idx.data(), t, nullptr, &pre, 0);
    EXPECT_EQ(pre, 1);
    o.v.resize(size_t(n) * 8);
    o.idx.resize(k);
    return o;
  }
  // Returns a reference into the level in use at the time of the call. A later Step overwrites its
  // positions and GrClothSetDetail selects another level, so tests that compare before and after
  // copy the positions first.
  static const GrClothLevel& Level(HGrCloth h) {
    CIGrCloth* c = GrClothFromHandle(h);
    return c->levels[c->level];
  }
  bool Logged(const std::string& fragment) {
    for (const std::string& line : TakeLog())
      if (line.find(fragment) != std::string::npos) return true;
    return false;
  }
  std::vector<HandleRec*> handles;
};

TEST_F(GrClothTest, FixedRateAndInterpolatedOutput) {
  const Grid g = MakeGrid(2, 3);
  HGrCloth c = Cloth(g, 2);
  HGrModel m = Model(c);
  CIGrCloth* cloth = GrClothFromHandle(c);
  EXPECT_EQ(cloth->VertexFormat(), 0x105u);

  // A long frame runs one step and drops the rest of its time.
  Step(c, m, 0.1f, {0, 0, -900});
  EXPECT_EQ(cloth->accumulator, 0.0f);
  Step(c, m, 0.1f, {0, 0, -900});
  EXPECT_EQ(cloth->accumulator, 0.0f);

  // Short frames: a step on every third or fourth call; in between the
  // output lies between the previous and current positions by h.
  std::vector<int> stepCalls;
  // The accumulator holds the time left until the next step. From 0, a call of 0.01 runs a step
  // and leaves about 0.0233, then 0.0133, then 0.0033, and the fourth call steps again. A step is
  // due every 3.33 calls on average, which is why gaps of both 3 and 4 are accepted.
  for (int call = 1; call <= 20; ++call) {
    const Vec3 before = Level(c).current[5];
    Step(c, m, 0.01f, {0, 0, -900});
    // Only a step changes the current positions, and the steady pull keeps this free vertex
    // moving, so any difference marks a step.
    if (Dist(before, Level(c).current[5]) > 0) stepCalls.push_back(call);
    // Right after a step the accumulator is large and h is small, so the output starts near the
    // previous position. With 0.0233 left, h is about 0.3. It reaches the current position as the
    // time runs out.
    const float h = 1.0f - cloth->accumulator / kStep;
    const Vec3 p = Level(c).previous[5], q = Level(c).current[5];
    const Vec3 expected = {p.x + h * (q.x - p.x), p.y + h * (q.y - p.y), p.z + h * (q.z - p.z)};
    const Out o = Draw(c, m);
    EXPECT_NEAR(o.P(5).z, expected.z, 1e-4f) << call;
    EXPECT_NEAR(o.P(5).x, expected.x, 1e-4f) << call;
  }
  ASSERT_GE(stepCalls.size(), 5u);
  for (size_t i = 1; i < stepCalls.size(); ++i) {
    const int gap = stepCalls[i] - stepCalls[i - 1];
    EXPECT_TRUE(gap == 3 || gap == 4) << gap;
  }
}

TEST_F(GrClothTest, PinnedClothAtRestDoesNotDrift) {
  const Grid g = MakeGrid(5, 5);
  HGrCloth c = Cloth(g, 5, GR_CLOTH_NORMALIZE);
  HGrModel m = Model(c);
  // About 33 simulated seconds without any pull. Every constraint is at its rest length, so
  // whatever movement appears is error built up by the solver itself, and the limit below bounds
  // its sum over all the steps.
  for (int i = 0; i < 1000; ++i) Step(c, m, kStep);
  float worst = 0;
  for (uint32_t i = 0; i < 25; ++i) {
    const Vec3 bind = {g.data[5 * i], g.data[5 * i + 1], g.data[5 * i + 2]};
    worst = std::fmax(worst, Dist(bind, Level(c).current[i]));
  }
  EXPECT_LT(worst, 1e-2f);
  // Normalised normals of the flat grid point along y, about unit length.
  const Out o = Draw(c, m);
  // The absolute value is taken because the sign of y depends only on the winding of the
  // triangles.
  for (uint32_t i = 0; i < 25; ++i) EXPECT_NEAR(std::fabs(o.N(i).y), 1.0f, 0.01f) << i;
}

TEST_F(GrClothTest, AnchorJumpScaleAndMotion) {
  const Grid g = MakeGrid(3, 3);
  HGrCloth c = Cloth(g, 3);
  HGrModel m = Model(c);
  Step(c, m, kStep, {0, 0, -900});
  Step(c, m, kStep, {0, 0, -900});
  // A copy is needed, since the next Step overwrites the level's positions.
  const std::vector<Vec3> before(Level(c).current.begin(), Level(c).current.end());

  // A jump of more than 40 units carries the cloth rigidly and stops it.
  SetPublic(m, 0, GrTestTranslation(50, 0, 0));
  Step(c, m, kStep);
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(Level(c).current[i].x, before[i].x + 50, 0.05f) << i;
    // Equal current and previous positions mean that no speed is left over. Otherwise the free
    // vertices would fly on after the jump.
    EXPECT_EQ(Dist(Level(c).current[i], Level(c).previous[i]), 0.0f) << i;
  }

  // A scale change rescales every rest length in proportion.
  const float first = Level(c).constraints[0].length;
  // The translation stays at 50, so the scale is the only change and the jump rule is not
  // triggered again. The expected length uses GrMatrixMaxScale rather than a plain 2, so the test
  // follows the same measure of scale as the matrix code.
  GrMatrix scaled = GrTestTranslation(50, 0, 0);
  for (int r = 0; r < 3; ++r) scaled.m[r][r] = 2;
  scaled.flags = GR_MAT_SCALED;
  SetPublic(m, 0, scaled);
  Step(c, m, kStep);
  EXPECT_NEAR(Level(c).constraints[0].length, first * GrMatrixMaxScale(scaled), 1e-5f);
  EXPECT_NEAR(Level(c).constraints[Level(c).constraints.Count() - 1].length, first * GrMatrixMaxScale(scaled), 1e-5f);
  SetPublic(m, 0, GrTestTranslation(50, 0, 0));
  Step(c, m, kStep);
  // Going back to the unscaled matrix must restore the first length, so rescaling may not pile up
  // from one change to the next.
  EXPECT_NEAR(Level(c).constraints[0].length, first, 1e-5f);

  // The anchor's own motion pushes the free vertices against it, by 1 / softness.
  auto freeMove = [&](float softness) {
    HGrCloth s = Cloth(g, 3);
    HGrModel sm = Model(s);
    for (int i = 0; i < 3; ++i) GrClothStep(s, 4, kStep, sm, 0, {0, 0, -900}, softness);
    const float x = Level(s).current[8].x;
    SetPublic(sm, 0, GrTestTranslation(1, 0, 0));
    GrClothStep(s, 4, kStep, sm, 0, {0, 0, -900}, softness);
    EXPECT_NEAR(Level(s).current[0].x, 1.0f, 1e-3f);  // pinned: carried along
    return Level(s).current[8].x - x;
  };
  const float soft = freeMove(0.1f), stiff = freeMove(1e6f);
  EXPECT_LT(soft, stiff - 0.2f);
}

TEST_F(GrClothTest, GlobalSwitchStopsStepAndDraw) {
  const Grid g = MakeGrid(2, 2);
  HGrCloth c = Cloth(g, 2);
  HGrModel m = Model(c);
  CIGrCloth* cloth = GrClothFromHandle(c);
  EXPECT_EQ(cloth->VertexCount(), 4u);
  EXPECT_EQ(cloth->IndexCount(), 6u);
  GrClothSetGlobal(0);
  Step(c, m, 0.1f, {0, 0, -900});
  // A step while the switch is off leaves a reset pending, and the first step after it is on again
  // clears it. The switch takes no cloth handle, so it is turned back on within the test.
  EXPECT_EQ(cloth->resetPending, 1u);
  EXPECT_EQ(cloth->VertexCount(), 0u);
  EXPECT_EQ(cloth->IndexCount(), 0u);
  GrClothSetGlobal(1);
  Step(c, m, 0.1f, {0, 0, -900});
  EXPECT_EQ(cloth->resetPending, 0u);
}

TEST_F(GrClothTest, DetailLevels) {
  const Grid g = MakeGrid(2, 4);  // 8 vertices; the coarse level keeps the first 4
  HGrCloth c = Cloth(g, 2);
  HGrModel m = Model(c);
  const uint16_t coarseIdx[6] = {0, 2, 1, 1, 2, 3};
  // Vertices 4..7 from coarse vertices 2 and 3.
  const float weights[12] = {0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 1, 0, 0, 1, 0, 0};
  const uint16_t coarse[12] = {2, 3, 0, 2, 3, 0, 2, 0, 0, 3, 0, 0};
  ASSERT_EQ(GrClothAddDetailLevel(c, 4, 6, coarseIdx, weights, coarse), 1);
  EXPECT_EQ(GrClothAddDetailLevel(c, 4, 6, coarseIdx, weights, coarse), 0);  // only one coarse level
  Step(c, m, kStep, {0, 0, -900});
  Step(c, m, kStep, {0, 0, -900});
  const std::vector<Vec3> fine(Level(c).current.begin(), Level(c).current.end());

  CIGrCloth* cloth = GrClothFromHandle(c);
  // A value other than zero is planted so that the clearing by GrClothSetDetail can be seen.
  cloth->accumulator = 0.02f;
  EXPECT_EQ(GrClothSetDetail(c, 1), 1u);
  EXPECT_EQ(cloth->accumulator, 0.0f);
  EXPECT_EQ(cloth->VertexCount(), 4u);
  EXPECT_EQ(cloth->IndexCount(), 6u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Dist(Level(c).current[i], fine[i]), 0.0f);
  Step(c, m, 0.001f, {0, 0, -900});  // runs at once
  // With the accumulator at 0, even a frame of 0.001 runs a step and leaves about 0.0323. Had the
  // planted 0.02 survived, no step would have run and 0.019 would be left.
  EXPECT_GT(cloth->accumulator, 0.03f);
  const std::vector<Vec3> q(Level(c).current.begin(), Level(c).current.end());

  EXPECT_EQ(GrClothSetDetail(c, 0), 1u);
  ASSERT_EQ(Level(c).vertexCount, 8u);
  const Vec3 mid = {(q[2].x + q[3].x) / 2, (q[2].y + q[3].y) / 2, (q[2].z + q[3].z) / 2};
  EXPECT_LT(Dist(Level(c).current[4], mid), 1e-5f);
  // The previous positions are rebuilt from the coarse level as well. If only the current ones
  // were, the difference would act as a sudden speed in the next step.
  EXPECT_LT(Dist(Level(c).previous[5], mid), 1e-5f);
  EXPECT_LT(Dist(Level(c).current[6], q[2]), 1e-5f);
  EXPECT_LT(Dist(Level(c).current[7], q[3]), 1e-5f);
  EXPECT_EQ(GrClothSetDetail(c, 5), 1u);  // limited to the coarse level
  EXPECT_EQ(cloth->level, 1u);
}

TEST_F(GrClothTest, DoubleSidedDrawsAReversedBackCopy) {
  const Grid g = MakeGrid(2, 2);
  HGrCloth c = Cloth(g, 2, GR_CLOTH_DOUBLE_SIDED);
  HGrModel m = Model(c);
  Step(c, m, kStep, {0, 0, -900});
  Step(c, m, kStep, {0, 0, -900});
  const Out o = Draw(c, m);
  ASSERT_EQ(o.v.size(), 8u * 8);
  ASSERT_EQ(o.idx.size(), 12u);
  // The back copy takes each triangle's corners in reverse order, shifted by the four front
  // vertices. Front triangles 0, 2, 1 and 1, 2, 3 become 5, 6, 4 and 7, 6, 5.
  for (uint32_t t = 0; t < 2; ++t)
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(o.idx[6 + 3 * t + k], o.idx[3 * t + 2 - k] + 4);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Dist(o.P(i), o.P(i + 4)), 0.0f);
    EXPECT_EQ(o.N(i + 4).y, -o.N(i).y);
    // Without this check a normal of zero would pass the line above, since 0 and -0 compare equal.
    EXPECT_NE(o.N(i).y, 0.0f);
    EXPECT_EQ(o.v[8 * (i + 4) + 6], o.v[8 * i + 6]);  // texture coordinates
  }
}

TEST_F(GrClothTest, CollidersPushFreeVerticesOut) {
  struct Case {
    const char* name;
    uint32_t kind;
    Vec3 position, direction;
    float radius;
    Vec3 vertex, expected;
    // Zero for the cases where the vertex must be left alone. The checks add 1e-6 to it, so those
    // cases allow rounding only.
    float tolerance;
  };
  // Directions need not have unit length. The plane with direction (0, 0, 3) still lifts the
  // vertex from z = -0.5 just to its own height of 1, and the capsule of radius 1 moves x from 0.5
  // to 1 while z stays. A sphere is given a zero direction.
  const Case cases[] = {
      {"capsule pushes out sideways", GR_CLOTH_CAPSULE, {0, 0, 0}, {0, 0, 2}, 1, {0.5f, 0, 1}, {1, 0, 1}, 0.01f},
      {"capsule ignores behind its start", GR_CLOTH_CAPSULE, {0, 0, 0}, {0, 0, 1}, 1, {0.5f, 0, -0.5f},
       {0.5f, 0, -0.5f}, 0},
      {"capsule ignores outside its radius", GR_CLOTH_CAPSULE, {0, 0, 0}, {0, 0, 1}, 1, {1.5f, 0, 3}, {1.5f, 0, 3},
       0},
      {"plane lifts onto itself", GR_CLOTH_PLANE, {0, 0, 1}, {0, 0, 3}, 0, {1, 2, -0.5f}, {1, 2, 1}, 0.01f},
      {"plane leaves the front side", GR_CLOTH_PLANE, {0, 0, 1}, {0, 0, 1}, 0, {1, 2, 3}, {1, 2, 3}, 0},
      {"sphere pushes out to its radius", GR_CLOTH_SPHERE, {0, 0, 0}, {0, 0, 0}, 2, {1, 0, 0}, {2, 0, 0}, 0.01f},
      {"sphere ignores outside", GR_CLOTH_SPHERE, {0, 0, 0}, {0, 0, 0}, 2, {3, 0, 0}, {3, 0, 0}, 0},
  };
  for (const Case& k : cases) {
    // Vertex 0 pinned far away and inside nothing; vertex 1 free; no constraints.
    const float data[10] = {100, 100, 100, 0, 0, k.vertex.x, k.vertex.y, k.vertex.z, 0, 0};
    HGrCloth c = Keep(GrClothCreate(1, 2, data, 0, nullptr, 1, nullptr, 1, nullptr, 1, nullptr, 0));
    ASSERT_EQ(GrClothAddCollider(c, k.kind, 0, k.position, k.direction, k.radius), 1);
    // A pinned vertex inside the collider stays where its target is.
    ASSERT_EQ(GrClothAddCollider(c, GR_CLOTH_SPHERE, 0, {100, 100, 100}, {0, 0, 0}, 5), 1);
    HGrModel m = Model(c);
    Step(c, m, kStep);
    const Vec3 p = Level(c).current[1];
    EXPECT_NEAR(p.x, k.expected.x, k.tolerance + 1e-6f) << k.name;
    EXPECT_NEAR(p.y, k.expected.y, k.tolerance + 1e-6f) << k.name;
    EXPECT_NEAR(p.z, k.expected.z, k.tolerance + 1e-6f) << k.name;
    EXPECT_EQ(Dist(Level(c).current[0], {100, 100, 100}), 0.0f) << k.name;
  }
}

TEST_F(GrClothTest, Relaxation) {
  // Sorted by i then j whatever the given order.
  const Grid g = MakeGrid(3, 1);
  HGrCloth c = Cloth(g, 1);
  // The pairs (2, 1) and (1, 2) join the same vertices but stay two separate constraints. The
  // length 2 belongs to (0, 2), so all four are at rest on this grid. The call also replaces the
  // two constraints set by Cloth, or six would be listed below.
  const uint16_t pairs[8] = {2, 1, 1, 2, 0, 2, 1, 0};
  const float lengths[4] = {1, 1, 2, 1};
  ASSERT_EQ(GrClothSetConstraints(c, 0, 4, pairs, lengths), 4u);
  std::vector<std::pair<uint32_t, uint32_t>> order;
  for (const GrClothConstraint& k : Level(c).constraints) order.push_back({k.i, k.j});
  EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {1, 0}, {1, 2}, {2, 1}}));

  // At its rest length a constraint changes nothing beyond the error of the
  // approximate reciprocals.
  HGrModel m = Model(c);
  Step(c, m, kStep);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(Level(c).current[i].x, float(i), 5e-3f);

  // A chain stretched to twice its lengths: the error shrinks every iteration.
  float previousError = 1e9f;
  // Every round builds a fresh chain and runs one step, so the rounds differ only in their number
  // of iterations. The six vertices lie 2 apart with lengths of 1, which makes the starting error
  // 5 over the five links. The first round only has to beat the large initial value.
  for (uint32_t iterations = 1; iterations <= 5; ++iterations) {
    std::vector<float> data;
    for (uint32_t i = 0; i < 6; ++i) data.insert(data.end(), {2.0f * float(i), 0, 0, 0, 0});
    std::vector<uint16_t> chain;
    std::vector<float> ones;
    for (uint16_t i = 0; i + 1 < 6; ++i) chain.insert(chain.end(), {i, uint16_t(i + 1)}), ones.push_back(1);
    HGrCloth s = Keep(GrClothCreate(1, 6, data.data(), 0, nullptr, 1, nullptr, 1, nullptr, 1, nullptr, 0));
    GrClothSetConstraints(s, 0, 5, chain.data(), ones.data());
    HGrModel sm = Model(s);
    Step(s, sm, kStep, {0, 0, 0}, iterations);
    float error = 0;
    for (uint32_t i = 0; i + 1 < 6; ++i) error += std::fabs(Dist(Level(s).current[i], Level(s).current[i + 1]) - 1);
    EXPECT_LT(error, previousError) << iterations;
    previousError = error;
  }
}

TEST_F(GrClothTest, BadDataIsLoggedAndRefusedOrRepaired) {
  const Grid g = MakeGrid(2, 2);
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* log;
  };
  const Case cases[] = {
      {"triangle index beyond the vertices",
       [&]() {
         // Index 9 does not exist among four vertices. The second triangle is set to 0, 0, 0
         // instead of being removed, so the index count stays at 6 and the first triangle is
         // untouched.
         const uint16_t idx[6] = {0, 1, 2, 1, 9, 3};
         HGrCloth c = Keep(GrClothCreate(1, 4, g.data.data(), 6, idx, 2, nullptr, 1, nullptr, 1, nullptr, 0));
         EXPECT_EQ(GrClothFromHandle(c)->indexLists[0][4], 0u);
         HGrModel m = Model(c);
         Step(c, m, kStep);
         EXPECT_EQ(Draw(c, m).idx, (std::vector<uint16_t>{0, 1, 2, 0, 0, 0}));
       },
       "emptied"},
      {"constraint index beyond the vertices",
       [&]() {
         HGrCloth c = Cloth(g, 2);
         // Valid indices are 0 to 3, so (0, 4) is dropped while (0, 1) is kept. The return value
         // counts the constraints kept.
         const uint16_t pairs[4] = {0, 4, 0, 1};
         const float lengths[2] = {1, 1};
         EXPECT_EQ(GrClothSetConstraints(c, 0, 2, pairs, lengths), 1u);
       },
       "constraints of level 0 dropped"},
      {"zero rest length",
       [&]() {
         HGrCloth c = Cloth(g, 2);
         const uint16_t pairs[2] = {0, 1};
         const float lengths[1] = {0};
         EXPECT_EQ(GrClothSetConstraints(c, 0, 1, pairs, lengths), 0u);
       },
       "bad length"},
      {"constraints for a missing level",
       [&]() { EXPECT_EQ(GrClothSetConstraints(Cloth(g, 2), 1, 0, nullptr, nullptr), 0u); },
       "level 1 of 1 refused"},
      {"constraints without their arrays",
       [&]() { EXPECT_EQ(GrClothSetConstraints(Cloth(g, 2), 0, 3, nullptr, nullptr), 0u); },
       "3 constraints for level 0 of 1 refused"},
      {"unknown collider kind",
       [&]() { EXPECT_EQ(GrClothAddCollider(Cloth(g, 2), 3, 0, {}, {}, 1), 0); },
       "kind 3 refused"},
      {"more colliders than a step places",
       [&]() {
         HGrCloth c = Cloth(g, 2);
         for (int i = 0; i < 64; ++i) ASSERT_EQ(GrClothAddCollider(c, GR_CLOTH_PLANE, 0, {}, {0, 0, 1}, 0), 1);
         EXPECT_EQ(GrClothAddCollider(c, GR_CLOTH_PLANE, 0, {}, {0, 0, 1}, 0), 0);
       },
       "(64 colliders)"},
      {"free weights of the wrong count",
       [&]() {
         // Two of the four vertices are free, so two weights are needed. A refused call must also
         // leave the skinning flag clear.
         const float w[3] = {1, 1, 1};
         HGrCloth c = Cloth(g, 2);
         EXPECT_EQ(GrClothSetFreeWeights(c, 3, w), 0);
         EXPECT_EQ(GrClothFromHandle(c)->flags & GR_CLOTH_SKIN_FREE, 0u);
       },
       "free weights"},
      {"coarse level below the pinned count",
       [&]() { EXPECT_EQ(GrClothAddDetailLevel(Cloth(g, 2), 1, 0, nullptr, nullptr, nullptr), 0); },
       "coarse level"},
      {"coarse level beyond the vertices",
       [&]() { EXPECT_EQ(GrClothAddDetailLevel(Cloth(g, 2), 5, 0, nullptr, nullptr, nullptr), 0); },
       "coarse level"},
      {"coarse reference beyond the coarse vertices",
       [&]() {
         // Only references 0 and 1 exist in a coarse level of two vertices. The bad reference 7
         // loses its weight, but the level as a whole is still accepted.
         const float w[6] = {1, 0, 0, 1, 0, 0};
         const uint16_t v[6] = {7, 0, 0, 1, 0, 0};
         HGrCloth c = Cloth(g, 2);
         EXPECT_EQ(GrClothAddDetailLevel(c, 2, 0, nullptr, w, v), 1);
         EXPECT_EQ(GrClothFromHandle(c)->coarseMap[0].weight[0], 0.0f);
       },
       "coarse references"},
      {"bone index beyond the transforms",
       [&]() {
         // Vertex 1 starts at x = 1 and names bone 7, which does not exist. With bone 0 in its
         // place it moves by 3 to x = 4, and both the simulation and the output must agree on
         // that.
         const uint32_t bones[2] = {0, 7};
         HGrCloth c = Cloth(g, 2, 0, bones);
         HGrModel m = Model(c);
         SetPublic(m, 0, GrTestTranslation(3, 0, 0));
         Step(c, m, kStep);
         EXPECT_NEAR(Level(c).current[1].x, 4.0f, 1e-5f);  // bone 0 took its place
         EXPECT_NEAR(Draw(c, m).P(1).x, 4.0f, 1e-5f);
       },
       "beyond 1 transforms"},
      {"collider on a bone the model lacks",
       [&]() {
         HGrCloth c = Cloth(g, 2);
         // A radius of 100 would enclose the whole cloth, so a collider that was wrongly placed
         // would move vertex 3 far from z = -1.
         ASSERT_EQ(GrClothAddCollider(c, GR_CLOTH_SPHERE, 40, {0, 0, 0}, {}, 100), 1);
         HGrModel m = Model(c);
         Step(c, m, kStep);
         EXPECT_NEAR(Level(c).current[3].z, -1.0f, 5e-3f);  // not pushed out to 100
       },
       "collider bone 40"},
      {"three texture sets too many",
       [&]() {
         EXPECT_EQ(GrClothCreate(7, 4, g.data.data(), 0, nullptr, 2, nullptr, 1, nullptr, 1, nullptr, 0), nullptr);
       },
       "refused"},
      {"two copies would pass 16-bit indices",
       [&]() {
         // Two copies would need 80000 vertices, more than 16-bit indices can reach, so the cloth
         // is still created but keeps only its 40000 front vertices.
         std::vector<float> big(5 * 40000, 0.0f);
         HGrCloth c = Keep(GrClothCreate(1, 40000, big.data(), 0, nullptr, 1, nullptr, 1, nullptr, 1, nullptr,
                                           GR_CLOTH_DOUBLE_SIDED));
         EXPECT_EQ(GrClothFromHandle(c)->VertexCount(), 40000u);
       },
       "single-sided"},
  };
  for (const Case& k : cases) {
    // Takes out the lines logged before this case, so that the fragment must come from the case
    // itself.
    TakeLog();
    k.act();
    EXPECT_TRUE(Logged(k.log)) << k.name;
  }
}

TEST_F(GrClothTest, SkinnedFreeVerticesBlendByWeight) {
  const Grid g = MakeGrid(2, 2);
  // One bone for each vertex, the free ones included: the pinned row is on bone 0 and the free row
  // on bone 1. The weights further down cover only the two free vertices.
  const uint32_t bones[4] = {0, 0, 1, 1};
  HGrCloth c = Cloth(g, 2, GR_CLOTH_SKIN_FREE, bones, 2);
  const float w[2] = {1, 0};
  ASSERT_EQ(GrClothSetFreeWeights(c, 2, w), 1);
  HGrModel m = Model(c);
  SetPublic(m, 1, GrTestTranslation(0, 10, 0));
  SetPublic(m, 0, GrTestTranslation(0, 0, 0));
  GrModelSetTag(m, 77);
  Step(c, m, kStep);
  // The cloth reports the tag of the model it was stepped with.
  EXPECT_EQ(GrClothFromHandle(c)->Value(), 77u);
  const Out o = Draw(c, m);
  // Bone 1 lifts vertex 2 by the full 10 at weight 1. Vertex 3 has weight 0 and stays at 0, even
  // though it is on the same bone and a constraint joins it to vertex 2.
  EXPECT_NEAR(o.P(2).y, 10.0f, 1e-4f);  // fully skinned by bone 1
  EXPECT_NEAR(o.P(3).y, 0.0f, 1e-4f);   // simulated
}

}  // namespace

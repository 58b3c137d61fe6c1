// The names other parts of the program call the renderer by: each must reach
// the operation it stands for with every argument in its own place.
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrClothInternal.h"
#include "Engine/Graphics/GrEffectInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Every test here runs with a device already made, and the handles it passes through Keep are
// closed for it, even when an assertion ends the test early.
class GrCallerNamesTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    MakeDevice();
  }
  void TearDown() override {
    // Closes the kept handles newest first, and before the base fixture is torn down, so that no
    // object outlives the set-up it was made under.
    for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it) HandleClose(*it);
    GrFixture::TearDown();
  }
  template <typename H>
  H Keep(H h) {
    // A null handle is returned but not stored: the test can then assert on it, and TearDown never
    // closes a null.
    if (h) m_handles.push_back(h);
    return h;
  }

 private:
  std::vector<HandleRec*> m_handles;
};

// Looks behind a handle at the object itself, so that a test can read fields the public calls
// don't give. The cast yields null when the object is of another class.
template <typename T>
T* Object(HandleRec* h) {
  return dynamic_cast<T*>(GrGeometryFromHandle(h));
}

// Compares exactly, without a tolerance, because the vectors checked are stored as given and not
// computed. One message shows all three components, which tells a swapped pair from a wrong value.
void ExpectVec(const Vec3& v, const Vec3& expect, const char* what) {
  EXPECT_TRUE(v.x == expect.x && v.y == expect.y && v.z == expect.z)
      << what << ": (" << v.x << ", " << v.y << ", " << v.z << ")";
}

TEST_F(GrCallerNamesTest, MapRectPlacesTheTargetOffsetScaleAndProjectiveFlag) {
  struct Case {
    const char* what;
    GrRect4 source, target;
    // Scale is target size over source size times this scale; shift is target centre less source
    // centre plus this offset. In the affine case x scales by 4/2 * 0.5 = 1 and shifts by 12 - 1 +
    // 1 = 12, while y scales by 2/4 * 3 = 1.5 and shifts by 21 - 2 - 3 = 16.
    Vec2 offset, scale;
    // When 1, the shift is expected in the third column, which multiplies depth, instead of the
    // fourth: the first case has its 0.5 there.
    uint32_t projective;
    float rows[3][4];
    uint32_t flags;
  } cases[] = {
      // The water's reflection target: the projection's tangent rectangle onto
      // 0..1, the shift scaled by depth (it acts after the division).
      {"projective", {-0.5f, -0.25f, 0.5f, 0.25f}, {0, 0, 1, 1}, {0, 0}, {1, 1}, 1,
       {{1, 0, 0.5f, 0}, {0, 2, 0.5f, 0}, {0, 0, 1, 0}}, GR_MAT_SCALED | GR_MAT_NONUNIFORM | GR_MAT_OFFCENTRE},
      // Every part apart on each axis, so a swap of any two shows.
      {"affine", {0, 0, 2, 4}, {10, 20, 14, 22}, {1, -3}, {0.5f, 3}, 0,
       {{1, 0, 0, 12}, {0, 1.5f, 0, 16}, {0, 0, 1, 0}}, GR_MAT_SCALED | GR_MAT_NONUNIFORM},
      {"same size", {0, 0, 1, 1}, {5, 6, 6, 7}, {0, 0}, {1, 1}, 0, {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 0}}, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from the identity, so the rows compared are those of this one map and
    // nothing is carried over from the case before.
    GrTransIdentity(GR_STACK_TEXCOORD);
    GrTransMapRect(GR_STACK_TEXCOORD, c.source, c.target, c.offset, c.scale, c.projective);
    const GrMatrix* top = GrTransGetTop(GR_STACK_TEXCOORD);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(top->m[i][j], c.rows[i][j]) << c.what << " [" << i << "][" << j << "]";
    // The flags must agree with the rows: 1 beside 1.5 is a non-uniform scale, while the last
    // case, a pure shift, sets none of them.
    EXPECT_EQ(top->flags, c.flags) << c.what;
  }
  // The view stack is refused as by the operation it stands for.
  EXPECT_XQ_ASSERT(GrTransMapRect(GR_STACK_VIEW, {0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0}, {1, 1}, 0), "GrTrans");
}

TEST_F(GrCallerNamesTest, CameraPointsReadsFourCornersPerOccluder) {
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 100, 1);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  // Quads facing the eye, at x = 20 + count, 30 + count ...: within the
  // state's own room for planes and past it, then within it again.
  for (const uint32_t count : {2u, CIGrCamera::kOccluderRoom / 5, CIGrCamera::kOccluderRoom / 5 + 1, 12u, 1u}) {
    SCOPED_TRACE(count);
    std::vector<Vec3> points;
    for (uint32_t q = 0; q < count; ++q) {
      // The distance depends on the count as well as on the quad, so planes left over from an
      // earlier round cannot pass for new ones: two quads stand at 22 and 32, a single one at 21.
      const float x = 20 + float(count + 10 * q);
      for (const Vec3& p : {Vec3{x, -1, 0}, Vec3{x, 1, 0}, Vec3{x, 1, 2}, Vec3{x, -1, 2}}) points.push_back(p);
    }
    // The corners go in as one flat array, four to a quad, and the count is of quads, not of
    // points.
    GrTransCameraPoints(count, points.data());
    const CIGrCamera* camera = GrTransGetCamera();
    // Each quad yields five planes, so 12 quads give 60. An assertion rather than an expectation,
    // because the loop below indexes by this number.
    ASSERT_EQ(camera->occluderPlanes, 5 * count);
    for (uint32_t q = 0; q < count; ++q) {
      // The quad's own plane is the first of its five, hence the stride. With the eye at the
      // origin its signed distance is d itself: for two quads, the second has normal (-1, 0, 0)
      // and d = 32.
      const Plane& own = camera->Occluders()[5 * q];  // the quad's own plane, the eye on its positive side
      EXPECT_NEAR(own.normal.x, -1, 1e-6f) << q;
      EXPECT_NEAR(own.d, 20 + float(count + 10 * q), 1e-4f) << q;
    }
  }
}

TEST_F(GrCallerNamesTest, UpdateVerticesSwapsTheIndexList) {
  float quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  uint16_t six[6] = {0, 1, 2, 0, 2, 3};
  HGrGeoset g = Keep(GrGeosetCreate(4, 0x1, quad, 6, six, 0));
  // The back-end callbacks know objects by id and not by handle, so the id is fetched once for the
  // reader below.
  const uint32_t id = GrGeosetFromHandle(g)->id;
  // Reads the list the way the back end does and copies it out at once, so that a later update
  // cannot change or free what is being compared.
  auto indicesOf = [id] {
    uint32_t count = 0, used = 0;
    const uint16_t* list = nullptr;
    g_grDdiCallbacks.geosetGetIndices(id, &count, &list, &used);
    return std::make_pair(std::vector<uint16_t>(list, list + count), used);
  };

  // Copied: the caller's array stays its own.
  uint16_t three[3] = {2, 1, 0};
  GrGeosetUpdateVertices(g, 3, three, 3, 0);
  // Written after the call on purpose: a geoset that had kept the pointer would now answer 9, 1,
  // 0.
  three[0] = 9;
  EXPECT_EQ(indicesOf(), std::make_pair(std::vector<uint16_t>{2, 1, 0}, 3u));

  // Handed over: the geoset frees the block (ASan reports a leak or a second free).
  auto* block = static_cast<uint16_t*>(MemAlloc(3 * sizeof(uint16_t), 0, __FILE__, __LINE__));
  const uint16_t other[3] = {3, 2, 0};
  std::memcpy(block, other, sizeof other);
  // Count 3 and used 4 differ here, unlike in the call above, so the two arguments cannot change
  // places unnoticed.
  GrGeosetUpdateVertices(g, 3, block, 4, GR_GEOSET_ADOPT_INDICES);
  EXPECT_EQ(indicesOf(), std::make_pair(std::vector<uint16_t>{3, 2, 0}, 4u));
  EXPECT_EQ(GrGeosetGetIndexCount(g), 3u);
}

TEST_F(GrCallerNamesTest, BuilderAndSheetNames) {
  // The centre is off the origin and the two heights are unequal in size, so each argument leaves
  // its own mark on the bounds.
  HGrGeoset column = Keep(GrBuildPolygonGeoset({3, 4, 0}, -1, 2, 5, 6));
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(GrGeosetGetVertexCount(column), 4u * 6 + 6);
  GrBound bound;
  GrGeosetGroupBounds(column, &bound);
  EXPECT_NEAR(bound.centre.x, 3, 1e-5f);
  EXPECT_NEAR(bound.centre.y, 4, 1e-5f);
  // Heights -1 and 2 give a centre of (-1 + 2) / 2 = 0.5, and the extent below is half the height,
  // (2 + 1) / 2 = 1.5, not the whole.
  EXPECT_NEAR(bound.centre.z, 0.5f, 1e-5f);
  EXPECT_NEAR(bound.extents.z, 1.5f, 1e-5f);

  HGrTextureSheet sheet = Keep(GrTextureSheetCreate({32, 32}));
  EXPECT_TRUE(GrTextureSheetCanFit(sheet, {32, 32}));
  // One texel too wide is refused although the area is far below the sheet's: 33 * 1 against 32 *
  // 32.
  EXPECT_FALSE(GrTextureSheetCanFit(sheet, {33, 1}));
}

constexpr GrFxRange2 kNone{0, 0};
constexpr GrFxRange2 kMass{1, 1};

TEST_F(GrCallerNamesTest, CloudNames) {
  HGrCloud c = Keep(GrCloudCreate(0, {0, 0, 0}, 1, {0, 0, 0}, 0, {1, 1}, 0, nullptr, GR_CLOUD_QUADS));
  CIGrCloud* o = Object<CIGrCloud>(c);
  // The answer is the index of the emitter just added, 0 and then 1. All the numbers in the first
  // call are different, so that each can be traced to its field.
  EXPECT_EQ(GrCloudSetParams(c, GR_CLOUD_SPHERE, 0.25f, {1, 2}, {3, 4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}), 0u);
  EXPECT_EQ(GrCloudSetParams(c, GR_CLOUD_LINE, 0.5f, kNone, {}, kNone, kNone, kNone, kMass), 1u);
  ASSERT_EQ(o->emitters.Count(), 2u);
  const GrCloudEmitter& e = o->emitters[0];
  EXPECT_EQ(e.shape, uint32_t(GR_CLOUD_SPHERE));
  EXPECT_EQ(e.interval, 0.25f);
  ExpectVec(e.velocity, {3, 4, 5}, "velocity");
  const GrFxRange ranges[5] = {e.r1, e.r2, e.r3, e.r4, e.r5};
  // The velocity's 3, 4 and 5 are missing from this row because that argument stands between the
  // first and the second range.
  const float minima[5] = {1, 6, 8, 10, 12};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ranges[i].minimum, minima[i]) << "range " << i + 1;
    // A range is given as minimum and maximum but kept as minimum and span: {6, 7} becomes 6 and
    // 1.
    EXPECT_EQ(ranges[i].span, 1.0f) << "range " << i + 1;
  }

  // Four floats to a plane, the normal and then d. The kinds and frictions run parallel to them,
  // one entry for each plane.
  const float planes[8] = {0, 0, 1, -2, 1, 0, 0, 5};
  const uint32_t kinds[2] = {GR_PLANE_SLIDE, GR_PLANE_KILL};
  const float frictions[2] = {0.25f, 0.75f};
  GrCloudSetObstacles(c, 2, planes, kinds, frictions);
  ASSERT_EQ(o->planes.Count(), 2u);
  ExpectVec(o->planes[1].normal, {1, 0, 0}, "plane normal");
  EXPECT_EQ(o->planes[1].d, 5.0f);
  EXPECT_EQ(o->planes[1].kind, uint32_t(GR_PLANE_KILL));
  EXPECT_EQ(o->planes[1].friction, 0.75f);
  EXPECT_EQ(o->planes[0].d, -2.0f);

  // The emitter's frame is taken from the top of the object stack, so the test works on a pushed
  // copy and pops it only after the frame has been set.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, {7, 8, 9});
  GrCloudSetEmitterFrame(c, 1);
  GrCloudSetEmitterFrame(c, 2);  // no such emitter: ignored
  GrTransPop(GR_STACK_OBJECT, 1);
  // The translation lies in the fourth column. Emitter 0, checked last, must still have none.
  EXPECT_EQ(o->emitters[1].transform.m[0][3], 7.0f);
  EXPECT_EQ(o->emitters[1].transform.m[2][3], 9.0f);
  EXPECT_EQ(o->emitters[0].transform.m[0][3], 0.0f);
}

TEST_F(GrCallerNamesTest, CloudGetValueStopsTheEmittersAndAnswersTheLongestLife) {
  HGrCloud c = Keep(GrCloudCreate(0, {0, 0, 0}, 1, {0, 0, 0}, 0, {0.5f, 2}, 0, nullptr, GR_CLOUD_QUADS));
  CIGrCloud* o = Object<CIGrCloud>(c);
  EXPECT_EQ(GrCloudGetValue(c), 0.0f);  // nothing alive yet
  GrCloudSetParams(c, GR_CLOUD_RING, 0.05f, kNone, {}, kNone, kNone, kNone, kMass);
  const uint32_t on[1] = {1};
  // 0.3 at an interval of 0.05 is time for several particles. The array holds one switch for each
  // emitter.
  GrCloudSetData(c, {}, 0.3f, 1, on);
  ASSERT_GT(o->particles.Count(), 1u);
  float longest = 0;
  // The expected answer is worked out from the particles themselves: the largest lifetime still to
  // run, not the largest lifetime.
  for (const GrCloudParticle& p : o->particles) longest = std::max(longest, p.lifetime - p.age);

  // Despite its name the call changes the cloud, as the next line shows: the emitters are gone
  // afterwards.
  EXPECT_FLOAT_EQ(GrCloudGetValue(c), longest);
  EXPECT_EQ(o->emitters.Count(), 0u);
  // Emitting asks no more of a cloud without emitters; its particles live on.
  const uint32_t alive = o->particles.Count();
  EXPECT_EQ(GrCloudSetData(c, {}, 0.01f, 1, on), 1);
  EXPECT_EQ(o->particles.Count(), alive);
}

TEST_F(GrCallerNamesTest, LightningNames) {
  HGrLightning l = Keep(GrLightningCreate(0, {10, 10}, 0, 3, 0, 1, 0.5f, 0.2f, 0));
  CIGrLightning* o = Object<CIGrLightning>(l);
  // Answers the new source's index. The later calls name the source by that index and choose its
  // targets by mask.
  EXPECT_EQ(GrLightningSetup(l, GR_END_TURNED, 0.3f, {1, 2}, {1, 2, 3}, 0x5), 0u);
  ASSERT_EQ(o->sources.Count(), 1u);
  EXPECT_EQ(o->sources[0].end.kind, uint32_t(GR_END_TURNED));
  EXPECT_EQ(o->sources[0].interval, 0.3f);
  EXPECT_EQ(o->sources[0].end.range.minimum, 1.0f);
  ExpectVec(o->sources[0].end.position, {1, 2, 3}, "source");
  EXPECT_EQ(o->sources[0].targetMask, 0x5u);

  GrLightningSetPoints(l, GR_END_RING, {3, 5}, {7, 8, 9});
  ASSERT_EQ(o->targets.Count(), 1u);
  EXPECT_EQ(o->targets[0].kind, uint32_t(GR_END_RING));
  EXPECT_EQ(o->targets[0].range.span, 2.0f);
  ExpectVec(o->targets[0].position, {7, 8, 9}, "target");

  // Aims source 0 anew instead of adding one: kind, interval, position and mask are all replaced.
  GrLightningStrike(l, 0, GR_END_BALL, 0.05f, kNone, {2, 2, 2}, 0x1);
  EXPECT_EQ(o->sources[0].end.kind, uint32_t(GR_END_BALL));
  EXPECT_EQ(o->sources[0].interval, 0.05f);
  EXPECT_EQ(o->sources[0].targetMask, 0x1u);

  EXPECT_EQ(GrLightningSetState(l, 0x1, 0.5f, 0x1), 1);
  // Without a bolt the loop below would pass having checked nothing.
  ASSERT_GT(o->bolts.Count(), 0u);
  // The bolts start at the position given by the strike and no longer at (1, 2, 3). The comparison
  // can be exact because the source's range is 0 to 0.
  for (const GrLightningBolt& b : o->bolts) ExpectVec(b.start, {2, 2, 2}, "bolt start");
}

TEST_F(GrCallerNamesTest, StreakNames) {
  HGrStreak s = Keep(GrStreakCreate(0));
  CIGrStreak* o = Object<CIGrStreak>(s);
  EXPECT_EQ(GrStreakSetup(s, 0, 1, 0.1f, 1), 0u);
  // The second trail is the one examined, so an index that was ignored would show up as the first
  // trail's values.
  EXPECT_EQ(GrStreakSetup(s, GR_STREAK_FIXED_TEX, 2, 0.5f, 4), 1u);
  const GrStreakTrail* t = o->trails[1];
  EXPECT_EQ(t->flags, uint32_t(GR_STREAK_FIXED_TEX));
  EXPECT_EQ(t->duration, 2.0f);
  EXPECT_EQ(t->spacing, 0.5f);
  EXPECT_EQ(t->textureScale, 4.0f);

  GrStreakAddPoint(s, 1, 0.1f, {1, 2, 3}, {0, 0, 0}, {4, 6, 8}, {0, 0, 0});
  ExpectVec(t->lastA, {1, 2, 3}, "edge A");
  ExpectVec(t->lastB, {4, 6, 8}, "edge B");
  GrStreakReset(s);  // the bounds of the frame's points
  // Half way between the two edge points, (1 + 4) / 2 = 2.5, and in z (3 + 8) / 2 = 5.5. The
  // extent in y is half the distance, (6 - 2) / 2 = 2.
  EXPECT_NEAR(o->bounds.centre.x, 2.5f, 1e-5f);
  EXPECT_NEAR(o->bounds.centre.z, 5.5f, 1e-5f);
  EXPECT_NEAR(o->bounds.extents.y, 2.0f, 1e-5f);
}

TEST_F(GrCallerNamesTest, ClothNames) {
  // Four vertices in a row, the first two pinned; position and one pair each.
  const float data[4 * 5] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, -1, 0, 1, 1, 0, -1, 1, 1};
  const uint16_t tris[6] = {0, 2, 1, 1, 2, 3};
  const uint32_t list[1] = {0};
  HGrCloth c = Keep(GrClothCreate(1, 4, data, 6, tris, 2, nullptr, 1, nullptr, 1, list, 0));
  ASSERT_NE(c, nullptr);
  CIGrCloth* o = GrClothFromHandle(c);

  const uint16_t pairs[6] = {2, 0, 3, 1, 9, 0};  // the last pair names no vertex: dropped
  const float lengths[3] = {1, 1.5f, 1};
  // Answers the number of constraints kept, not the number passed: vertex 9 does not exist among
  // four, so two of the three remain.
  EXPECT_EQ(GrClothUpdateGroup(c, 0, 3, pairs, lengths), 2u);
  ASSERT_EQ(o->levels[0].constraints.Count(), 2u);
  EXPECT_EQ(o->levels[0].constraints[1].length, 1.5f);

  // Three weights and three coarse indices make one entry of the map, and the weights of an entry
  // add up to 1. The second entry's 0.25 and 0.75 differ, so their order counts.
  const float weights[6] = {0.5f, 0.5f, 0, 0.25f, 0.75f, 0};
  const uint16_t coarse[6] = {0, 1, 0, 1, 0, 0};
  EXPECT_EQ(GrClothSetPositions(c, 2, 0, nullptr, weights, coarse), 1);
  EXPECT_EQ(o->levelCount, 2u);
  ASSERT_EQ(o->coarseMap.Count(), 2u);
  EXPECT_EQ(o->coarseMap[1].weight[1], 0.75f);
  // The same arguments are now refused with 0, so it is the level already present that matters and
  // not the data.
  EXPECT_EQ(GrClothSetPositions(c, 2, 0, nullptr, weights, coarse), 0);  // one coarse level only

  EXPECT_EQ(GrClothAddGroup(c, GR_CLOTH_SPHERE, 3, {1, 2, 3}, {0, 0, 1}, 0.5f), 1);
  ASSERT_EQ(o->colliders.Count(), 1u);
  const GrClothCollider& k = o->colliders[0];
  EXPECT_EQ(k.kind, uint32_t(GR_CLOTH_SPHERE));
  EXPECT_EQ(k.bone, 3u);
  ExpectVec(k.position, {1, 2, 3}, "collider position");
  ExpectVec(k.direction, {0, 0, 1}, "collider direction");
  EXPECT_EQ(k.radius, 0.5f);
}

}  // namespace

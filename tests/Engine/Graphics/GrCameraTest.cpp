// Camera states: the frustum built from the stacks, invalidation, recycling,
// the screen queries and back-end callback 38 (checked against GLM).
#include "Engine/Graphics/GrInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using GrCameraTest = GrFixture;

// Signed distance from the plane, positive on the side its normal points to. The frustum's planes
// face outwards, so a point inside gives a negative value for them.
float Dist(const Plane& p, const Vec3& x) { return Vec3Dot(p.normal, x) + p.d; }

// A world point from normalised projection space: through the kept inverse,
// then out of the view.
Vec3 FromNormalised(Vec3 p) {
  // The order matters: the projection has to be undone first, which leaves a point in view space
  // for the second step. Both calls overwrite the point, which is this function's own copy.
  GrTransTransformPoints(GR_STACK_PROJECTION, 1, 1, &p);
  GrTransTransformPoints(GR_STACK_VIEW, 1, 1, &p);
  return p;
}

struct RandomCamera {
  // Seeded by the test, so a failing camera comes back on the next run of the same build.
  std::mt19937 rng;
  float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  // A random view and a perspective (window, any mode) or orthographic projection.
  void Make(int kind) {
    Vec3 eye = {U(-100, 100), U(-100, 100), U(-100, 100)};
    Vec3 target = {U(-100, 100), U(-100, 100), U(-100, 100)};
    // Both stacks are reset before they are built up, or each random camera would be multiplied
    // onto the last.
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, eye, target, {0, 0, 1});
    GrTransIdentity(GR_STACK_PROJECTION);
    float depth = U(10, 3000);
    if (kind == 0) {
      GrTransPerspective(GR_STACK_PROJECTION, rng() % 3, U(0.3f, 2.5f), depth, U(0.5f, 2.5f));
    } else if (kind == 1) {
      // The corner is drawn beforehand because both edges need it: the size added is 5 to 80, so
      // the window is never empty or reversed, yet it may lie wholly to one side of the axis.
      float x0 = U(-50, 50), y0 = U(-50, 50);
      GrTransWindow(GR_STACK_PROJECTION, {x0, y0, x0 + U(5, 80), y0 + U(5, 80)}, depth);
    } else {
      float x0 = U(-50, 50), y0 = U(-50, 50);
      GrTransOrtho(GR_STACK_PROJECTION, {x0, y0, x0 + U(5, 80), y0 + U(5, 80)}, depth);
    }
  }
};

TEST_F(GrCameraTest, FrustumHoldsItsPointsAndItsVolume) {
  MakeDevice();
  RandomCamera r{std::mt19937(3)};
  for (int n = 0; n < 150; ++n) {
    // The three kinds take turns, 50 cameras of each.
    int kind = n % 3;
    r.Make(kind);
    const CIGrCamera* c = GrTransGetCamera();
    EXPECT_EQ(c->kind, uint32_t(GR_ID_CAMERA));
    float size = 1;
    // The tolerances grow with the camera: float error in a distance rises with the size of the
    // coordinates, and depths here run from 10 to 3000. Starting at 1 keeps the tolerance from
    // vanishing.
    for (const Vec3& p : c->points) size = std::max(size, std::sqrt(Vec3LengthSq(Vec3Diff(p, c->points[0]))));
    for (const Plane& plane : c->planes) {
      EXPECT_NEAR(Vec3LengthSq(plane.normal), 1, 1e-5f);
      // The frustum's own points lie on some of the planes, so a distance of about zero is allowed
      // here, whereas the points inside must be strictly negative.
      for (const Vec3& p : c->points) EXPECT_LE(Dist(plane, p), 1e-4f * size) << "kind " << kind;
    }
    // Inside the view volume, strictly inside every plane.
    for (int k = 0; k < 40; ++k) {
      float t = r.U(0.05f, 0.95f), x = r.U(-0.9f, 0.9f), y = r.U(-0.9f, 0.9f);
      // A perspective point is scaled by its depth because x and y are meant before the division:
      // x = 0.8 at t = 0.5 goes in as 0.4. An orthographic projection divides by nothing and takes
      // them as they are.
      Vec3 p = kind == 2 ? FromNormalised({x, y, t}) : FromNormalised({t * x, t * y, t});
      for (int i = 0; i < 5; ++i) EXPECT_LT(Dist(c->planes[i], p), 0.0f) << "plane " << i << " kind " << kind;
    }
    // The depth span runs from the near-plane centre to the far-plane centre.
    Vec3 nearCentre = FromNormalised({0, 0, 1.0f / 1024}), farCentre = FromNormalised({0, 0, 1});
    EXPECT_NEAR(c->depthSpan, std::sqrt(Vec3LengthSq(Vec3Diff(farCentre, nearCentre))), 1e-4f * size);
  }
}

TEST_F(GrCameraTest, ViewChangesMakeANewStateAndHeldOnesStayResolvable) {
  MakeDevice();
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 100, 1.5f);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, {0, 0, 10}, {10, 0, 0}, {0, 0, 1});

  CIGrCamera* held = GrTransGetCamera();
  EXPECT_EQ(GrTransGetCamera(), held);
  // With this extra reference the state outlives its place as the current one, and the change of
  // view below has to make another object.
  held->AddRef();  // a model's reference
  const uint32_t heldId = held->id;
  const GrMatrix heldView = held->view;
  const Vec3 quad[4] = {{20, -1, 0}, {20, 1, 0}, {20, 1, 2}, {20, -1, 2}};
  GrTransSetOccluders(1, quad);
  EXPECT_EQ(held->occluderPlanes, 5u);

  // Loading a top does not drop the state; any other operation on stack 1 does.
  GrTransLoadTop(GR_STACK_VIEW, *GrTransGetTop(GR_STACK_VIEW));
  EXPECT_EQ(GrTransGetCamera(), held);
  // The matrix now differs, so the next request builds a new state with a new id and without the
  // occluders set on the old one.
  GrTransTranslate(GR_STACK_VIEW, {0, 1, 0});
  CIGrCamera* current = GrTransGetCamera();
  ASSERT_NE(current, held);
  EXPECT_NE(current->id, heldId);
  EXPECT_EQ(current->occluderPlanes, 0u);

  // The back end still reads the held state by its id.
  float view[16], projection[16], eye[3];
  // Asked for by id after the view has moved on: the answer must come from the matrices kept in
  // the state, not from the stacks.
  g_grDdiCallbacks.cameraMatrices(heldId, view, projection, eye);
  float expected[16];
  GrMatrixToPlain4x4(heldView, expected);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view[i], expected[i]);
  EXPECT_NEAR(eye[0], 0, 1e-5f);
  EXPECT_NEAR(eye[2], 10, 1e-5f);

  // The model lets go: the state is recycled, unregistered, its occluders gone,
  // and the next state made is the same object.
  GrTransReleaseCamera(held);
  EXPECT_EQ(held->kind, GR_ID_NONE_KIND);
  EXPECT_EQ(held->id, GR_ID_NONE);
  EXPECT_EQ(held->RefCount(), 1);
  // The old id must no longer resolve, even though the object's memory is still there.
  EXPECT_XQ_ASSERT(g_grDdiCallbacks.cameraMatrices(heldId, view, projection, eye), "grint");
  EXPECT_EQ(TakeLog().back(), "Dereferenced id object of type 3 is null.\n");
  current->AddRef();  // another model keeps the current state alive
  GrTransPush(GR_STACK_PROJECTION);  // stack 0 drops the current state too
  // The push took away the stacks' own reference and left only the one added above, so the state
  // is still a live camera and cannot be the one reused.
  EXPECT_EQ(current->RefCount(), 1);
  EXPECT_EQ(current->kind, uint32_t(GR_ID_CAMERA));
  CIGrCamera* reused = GrTransGetCamera();
  // The recycled object comes back first, and with no trace of its earlier occluder planes.
  EXPECT_EQ(reused, held);
  EXPECT_EQ(reused->kind, uint32_t(GR_ID_CAMERA));
  EXPECT_EQ(reused->occluderPlanes, 0u);
  GrTransReleaseCamera(current);
  GrTransPop(GR_STACK_PROJECTION, 1);

  EXPECT_EQ(g_grDeviceHooks[GR_HOOK_CAMERAS_RELEASE], &GrTransReleaseCamerasHook);
}

TEST_F(GrCameraTest, RequestWithoutADeviceIsFatal) {
  // No device is made in this test, and that alone must make both calls assert.
  EXPECT_XQ_ASSERT(GrTransGetCamera(), "GrTrans");
  EXPECT_XQ_ASSERT(GrTransSetOccluders(0, nullptr), "GrTrans");
}

TEST_F(GrCameraTest, CallbackProjectionMatchesGlmFrustum) {
  MakeDevice();
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, {5, 6, 7}, {-3, 2, 1}, {0, 0, 1});
  for (float depth : {1.0f, 16.0f, 1000.0f, 5000.0f}) {
    for (Vec2 half : {Vec2{1, 1}, Vec2{16, 9}, Vec2{0.3f, 2.5f}}) {
      GrTransIdentity(GR_STACK_PROJECTION);
      GrTransWindow(GR_STACK_PROJECTION, {-half.x, -half.y, half.x, half.y}, depth);
      float view[16], projection[16], eye[3];
      g_grDdiCallbacks.cameraMatrices(GrTransGetCamera()->id, view, projection, eye);
      // The window is given at the far depth, while GLM wants it on the near plane, so it shrinks
      // by n / depth = 1/1024. At depth 1000 a half width of 16 becomes 0.015625 at n = 0.9765625.
      const float n = depth / 1024, k = n / depth;
      // Left-handed with depth from 0 to 1, the Direct3D convention.
      glm::mat4 ref = glm::frustumLH_ZO(-half.x * k, half.x * k, -half.y * k, half.y * k, n, depth);
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          // The tolerance is relative to each element, so the zeros of the matrix must be matched
          // exactly.
          EXPECT_NEAR(projection[i * 4 + j], ref[i][j], 1e-6f * std::fabs(ref[i][j]))
              << "depth " << depth << " at " << i << "," << j;
        }
      }
      EXPECT_NEAR(eye[0], 5, 1e-5f);
      EXPECT_NEAR(eye[1], 6, 1e-5f);
      EXPECT_NEAR(eye[2], 7, 1e-5f);
    }
  }

  // Orthographic: the plain 4x4 of the matrix.
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransOrtho(GR_STACK_PROJECTION, {-4, -3, 4, 3}, 50);
  float view[16], projection[16], eye[3], plain[16];
  g_grDdiCallbacks.cameraMatrices(GrTransGetCamera()->id, view, projection, eye);
  GrMatrixToPlain4x4(*GrTransGetTop(GR_STACK_PROJECTION), plain);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(projection[i], plain[i]);
}

TEST_F(GrCameraTest, ScreenQueries) {
  MakeDevice();
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, {10, 20, 30}, {-40, 25, 0}, {0, 0, 1});
  GrTransIdentity(GR_STACK_PROJECTION);
  // The window is off centre on both axes, so a mirrored x or y would not land on the expected
  // corners.
  GrTransWindow(GR_STACK_PROJECTION, {-2, -1, 3, 1.5f}, 400);
  const CIGrCamera* c = GrTransGetCamera();
  Vec3 eye = c->points[0];
  Vec3 farCentre = FromNormalised({0, 0, 1});

  // Depth 0 means the near plane and not the eye, hence the expected point 1/1024 of the way from
  // the eye to the far centre.
  Vec3 nearCentre = GrTransScreenToWorld(0, 0, 0);
  Vec3 expected = Vec3Sum(eye, Vec3Scaled(Vec3Diff(farCentre, eye), 1.0f / 1024));
  EXPECT_NEAR(nearCentre.x, expected.x, 1e-4f);
  EXPECT_NEAR(nearCentre.y, expected.y, 1e-4f);
  EXPECT_NEAR(nearCentre.z, expected.z, 1e-4f);

  Vec3 corner = GrTransScreenToWorld(1, 1, 1);
  EXPECT_NEAR(corner.x, c->points[3].x, 1e-3f);
  EXPECT_NEAR(corner.y, c->points[3].y, 1e-3f);
  EXPECT_NEAR(corner.z, c->points[3].z, 1e-3f);

  Vec3 dir = GrTransScreenDir(-1, 1);
  // The direction runs from the eye to the far corner at the same screen position. Both vectors
  // have unit length, so a dot product of 1 means they agree.
  Vec3 toCorner = Vec3Normalize(Vec3Diff(c->points[4], eye));
  EXPECT_NEAR(Vec3Dot(dir, toCorner), 1, 1e-6f);
  EXPECT_NEAR(Vec3LengthSq(dir), 1, 1e-6f);
}

TEST_F(GrCameraTest, PerspectiveForScreenTakesTheBackBufferAspect) {
  HGrDevice device = MakeDevice();
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspectiveForScreen(GR_FOV_VERTICAL, 1, 100);
  EXPECT_FLOAT_EQ(GrTransProjectionScale().x, GrTransProjectionScale().y);  // options unset: aspect 1
  // Options 10 and 11 are read as width and height. The projection already on the stack does not
  // follow them, so it is built again below.
  GrDeviceSetOption(device, 2, 10, 1600);
  GrDeviceSetOption(device, 2, 11, 900);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspectiveForScreen(GR_FOV_VERTICAL, 1, 100);
  EXPECT_FLOAT_EQ(GrTransProjectionScale().x / GrTransProjectionScale().y, 1600.0f / 900.0f);
  // The angle is the vertical one, so y keeps the tangent of half of 1 radian and only x widens
  // with the aspect, here by 16/9.
  EXPECT_FLOAT_EQ(GrTransProjectionScale().y, std::tan(0.5f));
}

}  // namespace

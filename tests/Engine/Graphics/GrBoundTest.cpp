// Bounds: construction, the view test (planes, box refinement, occluders,
// sort depth, with a brute-force oracle) and the ray, cone and box queries.
#include "Engine/Graphics/GrInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Checks the bound routines against hand-worked numbers, then checks the view test against samples
// of the bounds it hides. The plain queries run on values alone, while GrViewTest needs a device
// and a camera built from the transform stacks, whose planes, depth span and occluder planes go
// into GrBoundViewTest. The tests that build several cameras reset the transform state before
// each. The brute-force test is one-sided: a bound reported visible is skipped, a hidden one must
// be explained by a plane or an occluder.
const float kInf = std::numeric_limits<float>::infinity();

// The radius gets half a percent of slack, relative to its own size, so an expected radius of 0
// leaves no slack and must come out exactly 0.
void ExpectBound(const GrBound& b, Vec3 centre, float radius, Vec3 extents) {
  EXPECT_FLOAT_EQ(b.centre.x, centre.x);
  EXPECT_FLOAT_EQ(b.centre.y, centre.y);
  EXPECT_FLOAT_EQ(b.centre.z, centre.z);
  EXPECT_NEAR(b.radius, radius, 0.005f * radius);  // the fast table root
  EXPECT_FLOAT_EQ(b.extents.x, extents.x);
  EXPECT_FLOAT_EQ(b.extents.y, extents.y);
  EXPECT_FLOAT_EQ(b.extents.z, extents.z);
}

TEST(GrBound, Construction) {
  GrBound b;
  GrBoundFromBox(&b, {-1, -2, -3}, {3, 2, 1});
  ExpectBound(b, {1, 0, -1}, std::sqrt(12.0f), {2, 2, 2});

  // Vertices of five floats: the position first.
  const float vertices[4][5] = {{0, 0, 0, 9, 9}, {2, 0, 0, 9, 9}, {0, 4, 0, 9, 9}, {0, 0, 6, 9, 9}};
  GrBoundFromPoints(&b, 4, vertices, sizeof vertices[0]);
  ExpectBound(b, {1, 2, 3}, std::sqrt(14.0f), {1, 2, 3});
  const float one[3] = {3, 4, 5};
  GrBoundFromPoints(&b, 1, one, 12);
  ExpectBound(b, {3, 4, 5}, 0, {0, 0, 0});
  // No points is a valid input and gives a zero bound, unlike the empty sphere list at the end,
  // which asserts.
  GrBoundFromPoints(&b, 0, nullptr, 12);
  ExpectBound(b, {0, 0, 0}, 0, {0, 0, 0});

  const Vec4 spheres[2] = {{0, 0, 0, 1}, {4, 0, 0, 2}};
  // Along x the spheres reach from 0 - 1 to 4 + 2, giving centre 2.5 and half size 3.5; y and z
  // take the larger radius, 2. The bound's radius is the length of the half sizes, sqrt(12.25 + 4
  // + 4) = 4.5.
  GrBoundFromSpheres(&b, 2, spheres);
  ExpectBound(b, {2.5f, 0, 0}, 4.5f, {3.5f, 2, 2});
  // Extents whose squared length overflows: the radius cannot enclose the box.
  const Vec4 huge[2] = {{1e20f, 1e20f, 1e20f, 1e19f}, {-1e20f, -1e20f, -1e20f, 1e19f}};
  // Each half size is 1.1e20, whose square is above the float limit of about 3.4e38; the whole
  // bound falls back to zero instead of carrying an infinite radius.
  GrBoundFromSpheres(&b, 2, huge);
  ExpectBound(b, {0, 0, 0}, 0, {0, 0, 0});
  EXPECT_XQ_ASSERT(GrBoundFromSpheres(&b, 0, spheres), "GrBound");
}

TEST(GrBound, RayDistance) {
  const Vec4 sphere = {0, 0, 0, 2};
  struct Case {
    Vec3 origin, dir;
    float distance;
  } cases[] = {
      {{0, 0, -10}, {0, 0, 1}, 8},         // straight in
      {{0, 0, 10}, {0, 0, 1}, kInf},       // wholly behind
      {{0, 3, -10}, {0, 0, 1}, kInf},      // passes beside
      {{0, 2, -10}, {0, 0, 1}, 10},        // grazes
      {{0, 0.5f, 1}, {0, 0, 1}, 0},        // inside, pointing away
      {{0, 0.5f, -1}, {0, 0, 1}, 0},       // inside, pointing at the centre
  };
  for (const Case& c : cases) {
    float d = GrBoundRayDistance(sphere, c.origin, c.dir);
    // An expected miss is compared exactly, because the difference of two infinities gives a
    // tolerance check nothing to measure.
    if (std::isinf(c.distance)) {
      EXPECT_EQ(d, kInf) << c.origin.y << " " << c.origin.z;
    } else {
      EXPECT_NEAR(d, c.distance, 0.02f) << c.origin.y << " " << c.origin.z;
    }
  }
}

TEST(GrBound, ConeTest) {
  // 10 along the ray and 3 beside it, radius 1: touched once 10 w + 1 reaches 3.
  const Vec4 sphere = {3, 0, 10, 1};
  struct Case {
    Vec4 sphere;
    float widening;
    int touches;
  } cases[] = {
      {sphere, 0, 0}, {sphere, 0.15f, 0}, {sphere, 0.25f, 1}, {{0.5f, 0, 10, 1}, 0, 1},
      {{0, 0, -5, 1}, 10, 0},  // behind the origin the cone has no width
      {{0, 0.5f, -0.5f, 1}, 0, 1},
  };
  for (const Case& c : cases) {
    // At depth 10, widening 0.15 reaches 1.5 + 1 = 2.5 and misses the 3, while 0.25 reaches 3.5
    // and touches. In the last case the centre lies behind the origin but about 0.71 from it, so
    // the radius of 1 still covers the cone's tip.
    EXPECT_EQ(GrBoundConeTest(c.sphere, {0, 0, 0}, {0, 0, 1}, c.widening), c.touches)
        << c.sphere.x << " " << c.sphere.z << " " << c.widening;
  }
}

TEST(GrBound, BoxOverlapIsStrict) {
  GrBound b = {{0, 0, 0}, 2, {1, 1, 1}};
  struct Case {
    Vec3 min, max;
    int overlap;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, {3, 3, 3}, 1}, {{1, -5, -5}, {3, 5, 5}, 0},  // touching faces
      {{-5, -5, 0.99f}, {5, 5, 5}, 1},    {{-5, 1.5f, -5}, {5, 5, 5}, 0},
      {{-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, 1},  // inside
      {{-5, -5, -5}, {-1, 5, 5}, 0},
  };
  // Faces that merely meet do not overlap: the bound ends at x = 1, where the second box begins. A
  // depth of 0.01, from 0.99 to 1, is enough in the third case.
  for (const Case& c : cases) EXPECT_EQ(GrBoundBoxOverlap(b, c.min, c.max), c.overlap) << c.min.x << " " << c.min.y;
  GrBound point = {{0, 0, 0}, 0, {0, 0, 0}};
  EXPECT_EQ(GrBoundBoxOverlap(point, {-1, -1, -1}, {1, 1, 1}), 1);
}

struct ViewCase {
  const char* what;
  GrBound bound;
  int visible;
};

class GrViewTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    MakeDevice();
  }
  // The camera at the origin looking along +z, seeing x and y within ±z / 10,
  // far plane at 10.
  static CIGrCamera* Camera() {
    GrTransIdentity(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransWindow(GR_STACK_PROJECTION, {-1, -1, 1, 1}, 10);
    return GrTransGetCamera();
  }
  static int Test(const CIGrCamera* c, const GrBound& b, float* depth = nullptr) {
    float unused;
    return GrBoundViewTest(b, c->planes, c->depthSpan, c->occluderPlanes, c->Occluders(),
                           depth ? depth : &unused);
  }
};

TEST_F(GrViewTest, PlanesAndBoxRefinement) {
  const CIGrCamera* c = Camera();
  // The left plane is -10 x - z = 0 (over its length k): x at depth 5 for a signed distance.
  const float k = std::sqrt(101.0f);
  // Solves (-10 x - 5) / k = dist for x, positive distances being outside. The plane itself is at
  // x = -0.5; leftAt(0.3) gives about -0.80 and leftAt(-0.3) about -0.20.
  auto leftAt = [&](float dist) { return (-dist * k - 5) / 10; };
  // A distance equal to the radius still counts as visible. Where the sphere crosses a plane the
  // box decides: with the centre at z 10.5, a half size of 0.2 stops at 10.3, beyond the far
  // plane, while 0.6 reaches back to 9.9. The box clear of the left plane reaches (10 * 0.1 + 1.4)
  // / k, about 0.24, along the normal, short of its distance of 1.
  const ViewCase cases[] = {
      {"inside", {{0, 0, 5}, 1, {0.5f, 0.5f, 0.5f}}, 1},
      {"D = r at the far plane", {{0, 0, 11}, 1, {1, 1, 1}}, 1},
      {"D just above r", {{0, 0, 11.01f}, 1, {1, 1, 1}}, 0},
      {"sphere over the far plane, box short of it", {{0, 0, 10.5f}, 2, {2, 2, 0.2f}}, 0},
      {"sphere over the far plane, box over it", {{0, 0, 10.5f}, 2, {2, 2, 0.6f}}, 1},
      {"centre inside the left plane by less than l", {{leftAt(-0.3f), 0, 5}, 1, {0.5f, 0.5f, 0.5f}}, 1},
      {"centre outside the left plane by less than l", {{leftAt(0.3f), 0, 5}, 1.7f, {1, 1, 1}}, 1},
      {"outside the left plane by more than r", {{leftAt(2), 0, 5}, 1.5f, {1, 1, 1}}, 0},
      {"left of the left plane, box clear of it", {{leftAt(1), 0, 5}, 1.5f, {0.1f, 0.1f, 1.4f}}, 0},
      {"wholly inside the left plane, beyond the right", {{-leftAt(2), 0, 5}, 1, {1, 1, 1}}, 0},
      {"wholly below, near the eye", {{0, -3, 1}, 1, {1, 1, 1}}, 0},
      {"behind the near plane", {{0, 0, -5}, 1, {1, 1, 1}}, 0},
  };
  for (const ViewCase& t : cases) EXPECT_EQ(Test(c, t.bound), t.visible) << t.what;

  GrBound bad = {{0, 0, 5}, 1, {2, 2, 2}};  // the box's smallest half size above the radius
  EXPECT_XQ_ASSERT(Test(c, bad), "GrBound");
  // The smallest half size passes over a half size that is not a number,
  // wherever it stands: the other two still show the box too large.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Vec3& extents : {Vec3{nan, 2, 2}, Vec3{2, nan, 2}, Vec3{2, 2, nan}}) {
    GrBound b = {{0, 0, 5}, 1, extents};
    EXPECT_XQ_ASSERT(Test(c, b), "GrBound");
  }
}

TEST_F(GrViewTest, SortDepthRunsFromTheEyeToTheFarPlane) {
  const CIGrCamera* c = Camera();
  // Depth is 1/1024 at z = 10/1024 and 1 at the far plane, linear between. The third bound has a
  // point-sized box at z = 6, yet its depth is taken at 6 - 1 = 5, so the radius moves it; the
  // formula comes to 0.5.
  struct Case {
    GrBound bound;
    float depth;
  } cases[] = {
      {{{0, 0, 10}, 0, {0, 0, 0}}, 1.0f},
      {{{0, 0, 10.0f / 1024}, 0, {0, 0, 0}}, 1.0f / 1024},
      {{{0, 0, 6}, 1, {0, 0, 0}}, 0.0009765625f + (5 - 10.0f / 1024) * 0.9990234375f / (10 - 10.0f / 1024)},
  };
  for (const Case& t : cases) {
    // Starts outside the expected range, so a depth that is not written fails the comparison.
    float depth = -1;
    ASSERT_EQ(Test(c, t.bound, &depth), 1);
    EXPECT_NEAR(depth, t.depth, 1e-5f) << t.bound.centre.z;
  }
}

TEST_F(GrViewTest, OccludersHideWhatLiesWhollyBehindThemForEitherWinding) {
  for (bool reversed : {false, true}) {
    GrTransTestReset();
    CIGrCamera* c = Camera();
    Vec3 quad[4] = {{-0.2f, -0.2f, 5}, {0.2f, -0.2f, 5}, {0.2f, 0.2f, 5}, {-0.2f, 0.2f, 5}};
    if (reversed) std::swap(quad[1], quad[3]);
    GrTransSetOccluders(1, quad);
    ASSERT_EQ(c->occluderPlanes, 5u);
    // Seen from the eye, the quad covers up to 0.2 * 8 / 5 = 0.32 at depth 8. The bound at 0.25
    // has a box ending at 0.30, under that limit, but a sphere reaching 0.35, and it must stay
    // visible: the radius, not the box, decides here. The last bound spans 4.95 to 5.15 and so is
    // not wholly behind the quad.
    const ViewCase cases[] = {
        {"behind the middle", {{0, 0, 8}, 0.1f, {0.05f, 0.05f, 0.05f}}, 0},
        {"pokes out past the right edge", {{0.25f, 0, 8}, 0.1f, {0.05f, 0.05f, 0.05f}}, 1},
        {"pokes out past the top edge", {{0, 0.25f, 8}, 0.1f, {0.05f, 0.05f, 0.05f}}, 1},
        {"in front of the quad", {{0, 0, 3}, 0.1f, {0.05f, 0.05f, 0.05f}}, 1},
        {"through the quad's plane", {{0, 0, 5.05f}, 0.1f, {0.05f, 0.05f, 0.05f}}, 1},
    };
    for (const ViewCase& t : cases) EXPECT_EQ(Test(c, t.bound), t.visible) << t.what << (reversed ? " reversed" : "");
  }
}

// Whenever the test answers hidden, every sample of the bound's sphere-and-box
// lies outside one plane (the near plane included) or inside one occluder.
TEST_F(GrViewTest, HiddenAnswersAgreeWithABruteForceOracle) {
  std::mt19937 rng(17);
  auto U = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  int hidden = 0, byOccluder = 0;
  for (int cam = 0; cam < 12; ++cam) {
    GrTransTestReset();
    Vec3 eye = {U(-50, 50), U(-50, 50), U(0, 50)};
    Vec3 dir = Vec3Normalize({U(-1, 1), U(-1, 1), U(-0.5f, 0.2f)});
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, eye, Vec3Sum(eye, dir), {0, 0, 1});
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, U(0.6f, 1.4f), 100, U(1, 2));
    const GrMatrix& view = *GrTransGetTop(GR_STACK_VIEW);
    Vec3 right = {view.m[0][0], view.m[0][1], view.m[0][2]}, up = {view.m[1][0], view.m[1][1], view.m[1][2]};
    std::vector<Vec3> quads;
    for (int q = 0; q < 3; ++q) {
      Vec3 centre = Vec3Sum(eye, Vec3Scaled(dir, U(10, 50)));
      Vec3AddTo(centre, Vec3Sum(Vec3Scaled(right, U(-10, 10)), Vec3Scaled(up, U(-5, 5))));
      float w = U(2, 12), h = U(2, 12);
      Vec3 corners[4] = {Vec3Sum(centre, Vec3Sum(Vec3Scaled(right, -w), Vec3Scaled(up, -h))),
                         Vec3Sum(centre, Vec3Sum(Vec3Scaled(right, w), Vec3Scaled(up, -h))),
                         Vec3Sum(centre, Vec3Sum(Vec3Scaled(right, w), Vec3Scaled(up, h))),
                         Vec3Sum(centre, Vec3Sum(Vec3Scaled(right, -w), Vec3Scaled(up, h)))};
      if (q % 2) std::swap(corners[1], corners[3]);
      quads.insert(quads.end(), corners, corners + 4);
    }
    GrTransSetOccluders(3, quads.data());
    const CIGrCamera* c = GrTransGetCamera();

    for (int n = 0; n < 1500; ++n) {
      GrBound b;
      b.centre = Vec3Sum(eye, Vec3Sum(Vec3Scaled(dir, U(-20, 120)),
                                      Vec3Sum(Vec3Scaled(right, U(-80, 80)), Vec3Scaled(up, U(-60, 60)))));
      b.radius = U(0.2f, 12);
      // No half size exceeds the radius, which keeps clear of the view test's assertion.
      b.extents = {U(0, b.radius), U(0, b.radius), U(0, b.radius)};
      if (Test(c, b)) continue;
      ++hidden;
      // Samples of the sphere-and-box, the centre among them.
      std::vector<Vec3> samples;
      for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
          for (int k = -3; k <= 3; ++k) {
            Vec3 p = {b.centre.x + b.extents.x * i / 3, b.centre.y + b.extents.y * j / 3,
                      b.centre.z + b.extents.z * k / 3};
            // Grid points of the box that lie beyond the sphere are dropped. The centre passes for
            // any radius, so the list is not empty and the checks below cannot succeed for want of
            // samples.
            if (Vec3LengthSq(Vec3Diff(p, b.centre)) <= b.radius * b.radius) samples.push_back(p);
          }
        }
      }
      const float eps = 1e-3f;
      auto allOutside = [&](auto dist) {
        for (const Vec3& p : samples) {
          if (dist(p) < -eps) return false;
        }
        return true;
      };
      bool explained = false;
      for (const Plane& plane : c->planes) explained |= allOutside([&](const Vec3& p) { return Vec3Dot(plane.normal, p) + plane.d; });
      const Plane& far = c->planes[4];
      // The near plane is the far plane turned round and moved by depthSpan: a point further than
      // that in front of the far plane is before the near one.
      explained |= allOutside([&](const Vec3& p) { return -(Vec3Dot(far.normal, p) + far.d) - c->depthSpan; });
      // Occluder planes come in groups of five per quad. The loop is skipped once a view plane
      // explains the answer, so byOccluder counts bounds that no view plane accounts for.
      for (uint32_t g = 0; g < c->occluderPlanes && !explained; g += 5) {
        bool inside = true;
        for (const Vec3& p : samples) {
          for (int k = 0; k < 5; ++k) {
            const Plane& o = c->Occluders()[g + k];
            inside &= Vec3Dot(o.normal, p) + o.d <= eps;
          }
        }
        if (inside) {
          explained = true;
          ++byOccluder;
        }
      }
      ASSERT_TRUE(explained) << "camera " << cam << " bound " << n << " at " << b.centre.x << ", " << b.centre.y
                             << ", " << b.centre.z << " r " << b.radius;
    }
  }
  // The oracle saw both kinds of hidden answers.
  EXPECT_GT(hidden, 1000);
  // Guards against an empty success: of the 18000 bounds tried, enough must be hidden, and enough
  // of those by occluders alone.
  EXPECT_GT(byOccluder, 20);
}

}  // namespace

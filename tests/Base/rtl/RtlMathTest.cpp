/*
 * Checks the float conversions, bit helpers and small vector, plane, rectangle, segment, circle
 * and spring functions of the maths API. Conversions are compared with the C library through
 * CheckConversions, which calls only the functions whose range holds the value; the geometry and
 * spring tests use inputs with results worked out beforehand. Out-of-range or unordered input must
 * end in an assertion, while degenerate geometry, such as a zero vector or three points on a line,
 * must give a zero result. The tests share no changing state, so they can run in any order.
 */
#include "Base/rtl/RtlMathApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Checks every conversion that accepts x against the C library.
void CheckConversions(float x) {
  // Both ends of the range are accepted. std::nearbyint follows the current rounding mode, by
  // default to nearest with ties to even, so these checks need that mode left alone. A failed
  // ASSERT returns from this helper only; the caller's loop goes on with the next value.
  if (x >= -kMathIntLimit && x <= kMathIntLimit) {
    ASSERT_EQ(MathRoundToInt(x), (int32_t)std::nearbyint(x)) << x;
    ASSERT_EQ(MathFloorToInt(x), (int32_t)std::floor(x)) << x;
    ASSERT_EQ(MathCeilToInt(x), (int32_t)std::ceil(x)) << x;
    ASSERT_EQ(MathRoundF(x), std::nearbyint(x)) << x;
    ASSERT_EQ(MathFloorF(x), std::floor(x)) << x;
    ASSERT_EQ(MathCeilF(x), std::ceil(x)) << x;
  }
  // Rounding and ceiling accept values down to -0.5 because both still give 0 there.
  if (x >= -0.5f && x <= kMathUintLimit) {
    ASSERT_EQ(MathRoundToUint(x), (uint32_t)std::nearbyint(x)) << x;
    ASSERT_EQ(MathCeilToUint(x), (uint32_t)std::ceil(x)) << x;
  }
  // Floor needs its own lower bound: the floor of -0.25 is -1, which has no unsigned value.
  if (x >= 0.0f && x <= kMathUintLimit) {
    ASSERT_EQ(MathFloorToUint(x), (uint32_t)std::floor(x)) << x;
  }
}

// The wide range reaches past the signed limit, so its upper part exercises the unsigned functions
// alone. The narrow one puts many values around zero, where sign and fraction matter and wide
// draws seldom land. The fixed seed lets a failure be repeated.
TEST(RtlMath, ConversionsMatchLibraryOnRandomFloats) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> wide(-kMathIntLimit, kMathUintLimit);
  std::uniform_real_distribution<float> narrow(-4.0f, 4.0f);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 2'000'000; ++i) {
    CheckConversions(wide(rng));
    CheckConversions(narrow(rng));
    // Any bit pattern: small magnitudes, denormals and out-of-range values
    // (those are skipped by the range tests of CheckConversions).
    float any = std::bit_cast<float>(bits(rng));
    if (!std::isnan(any)) CheckConversions(any);
  }
}

// Runs from -2097150.5 to 4194302.5. Each sum is exact, since floats below 2^22 = 4194304 lie at
// most 0.25 apart; a larger range would lose the halves and stop testing ties.
TEST(RtlMath, ConversionsOnEveryTie) {
  for (int32_t k = -2097151; k <= 4194302; ++k) CheckConversions((float)k + 0.5f);
}

TEST(RtlMath, ConversionLimits) {
  // The neighbouring floats just outside the limits, so that a bound wrong by a single step shows.
  const float below = std::nextafter(-kMathIntLimit, -1e9f);
  const float above = std::nextafter(kMathIntLimit, 1e9f);
  EXPECT_EQ(MathRoundToInt(kMathIntLimit), 2097151);
  EXPECT_EQ(MathRoundToInt(-kMathIntLimit), -2097151);
  EXPECT_EQ(MathFloorToInt(-kMathIntLimit), -2097151);
  EXPECT_EQ(MathCeilToInt(kMathIntLimit), 2097151);
  EXPECT_EQ(MathRoundToUint(kMathUintLimit), 4194303u);
  EXPECT_EQ(MathCeilToUint(kMathUintLimit), 4194303u);
  EXPECT_EQ(MathFloorToUint(kMathUintLimit), 4194303u);
  EXPECT_EQ(MathRoundToUint(-0.5f), 0u);
  EXPECT_EQ(MathCeilToUint(-0.5f), 0u);
  EXPECT_EQ(MathFloorToUint(0.0f), 0u);
  EXPECT_EQ(MathFloorToInt(-0.0f), 0);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN needs its own entry because it compares false with everything: a check that only asks
  // whether x is below the minimum or above the maximum would let it through.
  for (float bad : {above, below, 2097152.0f, -2097152.0f, nan}) {
    EXPECT_XQ_ASSERT(MathRoundToInt(bad), "out of range");
    EXPECT_XQ_ASSERT(MathCeilToInt(bad), "out of range");
    EXPECT_XQ_ASSERT(MathFloorToInt(bad), "out of range");
  }
  const float uabove = std::nextafter(kMathUintLimit, 1e9f);
  for (float bad : {uabove, std::nextafter(-0.5f, -1.0f), nan}) {
    EXPECT_XQ_ASSERT(MathRoundToUint(bad), "out of range");
    EXPECT_XQ_ASSERT(MathCeilToUint(bad), "out of range");
  }
  // The smallest negative float is refused too, since its floor is already -1. Negative zero, by
  // contrast, compares equal to 0.
  for (float bad : {uabove, -0.25f, std::nextafter(0.0f, -1.0f), nan}) {
    EXPECT_XQ_ASSERT(MathFloorToUint(bad), "out of range");
  }
}

TEST(RtlMath, ConversionExamples) {
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where rounding half up would give
  // 3 and 4.
  EXPECT_EQ(MathRoundToInt(2.5f), 2);
  EXPECT_EQ(MathRoundToInt(3.5f), 4);
  EXPECT_EQ(MathRoundToInt(-2.5f), -2);
  EXPECT_EQ(MathCeilToInt(1.2f), 2);
  EXPECT_EQ(MathCeilToInt(-1.2f), -1);
  EXPECT_EQ(MathFloorToInt(-1.2f), -2);
  EXPECT_EQ(MathCeilToUint(-0.25f), 0u);
  EXPECT_XQ_ASSERT(MathRoundToInt(2097152.0f), "out of range");
  EXPECT_XQ_ASSERT(MathFloorToUint(-0.25f), "out of range");
}

// Zero has no set bit, yet both scans return a value: 0 for the highest and 31 for the lowest.
// These equal the answers for 1 and 0x80000000, so a caller that must tell them apart has to test
// for zero first.
TEST(RtlMath, BitScans) {
  struct Case {
    uint32_t value, highest, lowest;
  } cases[] = {
      {0, 0, 31}, {1, 0, 0}, {2, 1, 1}, {0x80000000u, 31, 31}, {0xFFFFFFFFu, 31, 0},
      {0x00F0F000u, 23, 12}, {0x40000001u, 30, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitHighest(c.value), c.highest) << std::hex << c.value;
    EXPECT_EQ(BitLowest(c.value), c.lowest) << std::hex << c.value;
  }
}

// A value fits in n bits when it is below 2^n: 7 fits in 3 bits and 8 does not, and in 0 bits only
// 0 fits. Width 32 is tested because shifting a 32-bit value by 32 is undefined in C++, so it
// can't be handled by a plain shift.
TEST(RtlMath, BitValueFitsAndAlignUp) {
  EXPECT_TRUE(BitValueFits(0, 0));
  EXPECT_FALSE(BitValueFits(1, 0));
  EXPECT_TRUE(BitValueFits(7, 3));
  EXPECT_FALSE(BitValueFits(8, 3));
  EXPECT_TRUE(BitValueFits(0xFFFFFFFFu, 32));
  EXPECT_XQ_ASSERT(BitValueFits(0, 33), "wider than 32");

  // Multiples stay as they are and other values go up to the next one, so 4097 becomes 8192 for an
  // alignment of 4096. An alignment of 1 changes nothing; 0 and 12 are refused.
  EXPECT_EQ(AlignUp(0u, 8u), 0u);
  EXPECT_EQ(AlignUp(1u, 8u), 8u);
  EXPECT_EQ(AlignUp(8u, 8u), 8u);
  EXPECT_EQ(AlignUp(9u, 1u), 9u);
  EXPECT_EQ(AlignUp((size_t)4097, (size_t)4096), (size_t)8192);
  EXPECT_XQ_ASSERT(AlignUp(5u, 0u), "power of two");
  EXPECT_XQ_ASSERT(AlignUp(5u, 12u), "power of two");
}

// Relative error of each table approximation over every top-16-bit mantissa
// pattern and a sweep of exponents.
TEST(RtlMath, FastApproximationsWithinHalfPercent) {
  double worstRecip = 0, worstRsqrt = 0, worstSqrt = 0;
  // A step of 3 alternates even and odd exponents, which the square roots need: an odd exponent
  // leaves a factor of the root of 2.
  for (int exponent = -100; exponent <= 100; exponent += 3) {
    // The top 16 mantissa bits change every 2^7 = 128 values, so a step of 97 can't jump over a
    // pattern, and being odd it also varies the low bits.
    for (uint32_t mantissa = 0; mantissa < (1u << 23); mantissa += 97) {
      // The bits 0x3F800000 are 1.0, so adding a mantissa gives a value from 1 up to just below 2,
      // which ldexp then scales by a power of two without rounding.
      float x = std::ldexp(std::bit_cast<float>(0x3F800000u | mantissa), exponent);
      for (float v : {x, -x}) {
        float r = v;
        MathFastRecip(&r);
        worstRecip = std::max(worstRecip, std::fabs(r * (double)v - 1.0));
      }
      // The functions overwrite their argument, so each root gets its own copy of x.
      float q = x, s = x;
      MathFastRsqrt(&q);
      MathFastSqrt(&s);
      double root = std::sqrt((double)x);
      worstRsqrt = std::max(worstRsqrt, std::fabs(q * root - 1.0));
      worstSqrt = std::max(worstSqrt, std::fabs(s / root - 1.0));
    }
  }
  EXPECT_LT(worstRecip, 0.005);
  EXPECT_LT(worstRsqrt, 0.005);
  EXPECT_LT(worstSqrt, 0.005);

  float half = 2.0f, minusHalf = -2.0f;
  MathFastRecip(&half);
  MathFastRecip(&minusHalf);
  // The band runs from 0.4975 to 0.5005, tighter than the half percent allowed above.
  EXPECT_NEAR(half, 0.499f, 0.0015f);
  EXPECT_NEAR(minusHalf, -0.499f, 0.0015f);
}

// The vector (3, 0, 4) has length 5 and so gives (0.6, 0, 0.8).
TEST(RtlMath, Normalize) {
  Vec3 v = Vec3Normalize({3, 0, 4});
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  Vec2 w = Vec2Normalize({0, -5});
  EXPECT_EQ(w.x, 0.0f);
  EXPECT_EQ(w.y, -1.0f);

  // Zero length, including negative zeros and lengths that underflow, gives
  // the zero vector rather than NaN.
  for (Vec3 zero : {Vec3{0, 0, 0}, Vec3{-0.0f, 0, -0.0f}, Vec3{1e-30f, 0, 0}}) {
    Vec3 n = Vec3Normalize(zero);
    EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 0);
    // Runs after the form that returns a copy, because it writes into zero itself. False tells the
    // caller that there was no direction to keep.
    EXPECT_FALSE(Vec3NormalizeSelf(zero));
    EXPECT_TRUE(zero.x == 0 && zero.y == 0 && zero.z == 0);
  }
  Vec2 zero2{-0.0f, -0.0f};
  EXPECT_FALSE(Vec2NormalizeSelf(zero2));
  Vec2 some{3, 4};
  EXPECT_TRUE(Vec2NormalizeSelf(some));
  EXPECT_FLOAT_EQ(some.x, 0.6f);

  // Vec3Normalized is held only to 0.004, unlike Vec3Normalize above, so the two can't be swapped
  // where an accurate unit length matters.
  Vec3 fast = Vec3Normalized({3, 0, 4});
  EXPECT_NEAR(fast.x, 0.6f, 0.004f);
  EXPECT_NEAR(fast.z, 0.8f, 0.004f);
  Vec2 fast2 = Vec2NormalizeFast({0, 0});
  EXPECT_TRUE(fast2.x == 0 && fast2.y == 0);
}

TEST(RtlMath, PlaneAndSeg3) {
  Plane p = PlaneFromPoints({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
  // normal = (p2 - p1) x (p0 - p1) = (-1, 1, 0) x (-1, 0, 0) = (0, 0, 1)
  EXPECT_FLOAT_EQ(p.normal.z, 1.0f);
  EXPECT_EQ(p.normal.x, 0.0f);
  // A point p on the plane satisfies normal . p + d = 0, so a plane at z = 5 with normal (0, 0, 1)
  // has d = -5.
  EXPECT_FLOAT_EQ(p.d, -5.0f);
  Plane line = PlaneFromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
  EXPECT_TRUE(line.normal.x == 0 && line.normal.y == 0 && line.normal.z == 0 && line.d == 0);

  struct Case {
    Vec3 p, expect;
  } cases[] = {
      {{-3, 1, 0}, {0, 0, 0}},  // before a
      {{9, -1, 0}, {4, 0, 0}},  // beyond b
      {{1, 7, 2}, {1, 0, 0}},   // inside
  };
  // The position along the segment is clamped to its ends: for x = 9 it would be 9 / 4 = 2.25,
  // becomes 1 and gives b.
  for (const Case& c : cases) {
    Vec3 q = Seg3ClosestPoint(c.p, {0, 0, 0}, {4, 0, 0});
    EXPECT_TRUE(q.x == c.expect.x && q.y == c.expect.y && q.z == c.expect.z) << c.p.x;
  }
}

// The normal is the unit vector of (b - a) x (c - a), so swapping two corners flips it. For the
// slope this is (1, 0, 1) x (0, 1, 0) = (-1, 0, 1), divided by the root of 2.
TEST(RtlMath, TriangleNormal) {
  struct Case {
    const char* what;
    Vec3 a, b, c, expect;
  } cases[] = {
      {"anticlockwise from above", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"clockwise from above", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      // A terrain cell's corners (x right, y down the rows): the normal points to -z.
      {"terrain cell", {0, 0, 7}, {3072, 0, 7}, {0, -3072, 7}, {0, 0, -1}},
      {"slope", {0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {-0.70710678f, 0, 0.70710678f}},
      // Edges whose squared cross product would underflow or overflow a float.
      {"tiny", {0, 0, 0}, {1e-20f, 0, 0}, {0, 1e-20f, 0}, {0, 0, 1}},
      {"huge", {0, 0, 0}, {0, 1e19f, 0}, {0, 0, 1e19f}, {1, 0, 0}},
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
      {"a point", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {0, 0, 0}},
      {"not finite", {0, 0, 0}, {INFINITY, 0, 0}, {0, 1, 0}, {0, 0, 0}},
      {"not a number", {0, 0, 0}, {NAN, 0, 0}, {0, 1, 0}, {0, 0, 0}},
  };
  for (const Case& t : cases) {
    // Filled with 9s so that a degenerate triangle which left the output unwritten would fail.
    Vec3 out{9, 9, 9};
    EXPECT_EQ(&Vec3TriangleNormal(out, t.a, t.b, t.c), &out) << t.what;
    EXPECT_NEAR(out.x, t.expect.x, 1e-6f) << t.what;
    EXPECT_NEAR(out.y, t.expect.y, 1e-6f) << t.what;
    EXPECT_NEAR(out.z, t.expect.z, 1e-6f) << t.what;
  }
}

// Here a and b are end points, and t is the clamped position from a to b. For (7, 4), t is 7 / 4
// cut to 1, and the offset (3, 4) from b gives 25. A segment of zero length reports t = 1, not 0.
TEST(RtlMath, SegmentDistance) {
  struct Case {
    Vec2 p, a, b;
    float distSq, t;
  } cases[] = {
      {{2, 3}, {0, 0}, {4, 0}, 9, 0.5f},     // above the middle
      {{7, 4}, {0, 0}, {4, 0}, 25, 1.0f},    // beyond b
      {{-1, 0}, {0, 0}, {4, 0}, 1, 0.0f},    // before a
      {{3, 4}, {1, 1}, {1, 1}, 13, 1.0f},    // zero-length segment
      {{1, 1}, {0, 0}, {2, 2}, 0, 0.5f},     // on the segment
  };
  for (const Case& c : cases) {
    float t = -1;
    EXPECT_FLOAT_EQ(Seg2DistSqParam(c.p, c.a, c.b, &t), c.distSq);
    EXPECT_FLOAT_EQ(t, c.t);
    EXPECT_FLOAT_EQ(Seg2DistSq(c.p, c.a, c.b), c.distSq);
    float u = -1;
    Vec2 q = Seg2ClosestPoint(c.p, c.a, c.b, &u);
    // Compared exactly: both functions must arrive at the same t, not merely a close one.
    EXPECT_EQ(u, t);
    EXPECT_FLOAT_EQ(Vec2LengthSq(Vec2Diff(c.p, q)), c.distSq);
  }
}

// Each segment is a start and a direction, not two end points: "crossing" runs from (0, 2) to (2,
// 0). Touching at an end counts as meeting. Parallel input gives false even when the segments
// overlap, as they do here from x = 1 to 2.
TEST(RtlMath, SegmentAndLineIntersection) {
  struct Case {
    const char* name;
    Vec2 pa, da, pb, db;
    bool segments;
    bool lines;
    float s, t;
  } cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, -2}, true, true, 0.5f, 0.5f},
      {"touch at ends", {0, 0}, {1, 0}, {1, 0}, {0, 1}, true, true, 1.0f, 0.0f},
      {"touch reversed", {1, 0}, {-1, 0}, {1, 1}, {0, -1}, true, true, 0.0f, 1.0f},
      {"parallel overlapping", {0, 0}, {2, 0}, {1, 0}, {2, 0}, false, false, 0, 0},
      {"miss beyond end", {0, 0}, {1, 0}, {2, -1}, {0, 2}, false, true, 2.0f, 0.5f},
      {"miss before start", {0, 0}, {1, 1}, {-1, 0}, {0, -1}, false, true, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Seg2Intersect(c.pa, c.da, c.pb, c.db), c.segments) << c.name;
    EXPECT_EQ(Seg2Intersect(c.pb, c.db, c.pa, c.da), c.segments) << c.name << " swapped";
    float s = 99, t = 99;
    EXPECT_EQ(Line2Intersect(c.pa, c.da, c.pb, c.db, &s, &t), c.lines) << c.name;
    // The line form reports positions outside 0 to 1 as well: in "miss beyond end", s = 2 places
    // the meeting point at (2, 0), twice the first segment's length.
    if (c.lines) {
      EXPECT_FLOAT_EQ(s, c.s) << c.name;
      EXPECT_FLOAT_EQ(t, c.t) << c.name;
    }
  }
}

// The positions solve |o + t d| = 1, so "through" enters at x = -1 with t = 0.25 and leaves at x =
// 1 with t = 0.75. The segment test treats the circle as a filled disc: a segment wholly inside
// hits, though both crossings lie outside 0 to 1. A tangent gives the same t twice, and a zero
// direction misses even from the centre.
TEST(RtlMath, CircleIntersection) {
  const Circle2 unit{0, 0, 1};
  struct Case {
    const char* name;
    Vec2 o, d;
    bool seg, line;
    float t1, t2;
  } cases[] = {
      {"through", {-2, 0}, {4, 0}, true, true, 0.25f, 0.75f},
      {"wholly inside", {-0.5f, 0}, {1, 0}, true, true, -0.5f, 1.5f},
      {"ends inside", {0, 0}, {2, 0}, true, true, -0.5f, 0.5f},
      {"stops short", {-4, 0}, {1, 0}, false, true, 3.0f, 5.0f},
      {"behind start", {2, 0}, {1, 0}, false, true, -3.0f, -1.0f},
      {"misses", {-2, 2}, {4, 0}, false, false, 0, 0},
      {"tangent", {-1, 1}, {2, 0}, true, true, 0.5f, 0.5f},
      {"zero direction", {0, 0}, {0, 0}, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    float t1 = 99, t2 = 99;
    EXPECT_EQ(Circle2IntersectSeg(unit, c.o, c.d, &t1, &t2), c.seg) << c.name;
    // Both positions are written whenever the endless line meets the circle, even if the segment
    // test returned false.
    if (c.line) {
      EXPECT_FLOAT_EQ(t1, c.t1) << c.name;
      EXPECT_FLOAT_EQ(t2, c.t2) << c.name;
    }
    EXPECT_EQ(Circle2IntersectLine(unit, c.o, c.d, &t1, &t2), c.line) << c.name;
    // The ray form also ends at o + d: "stops short" must be false, although going on in that
    // direction would enter the circle at t = 3.
    EXPECT_EQ(Circle2IntersectRay(unit, c.o, c.d, &t1, &t2), c.seg) << c.name;
  }
  // Off-centre circle.
  float t1, t2;
  // The path climbs from y = 0 to 10 through a circle spanning y = 3 to 7, hence 0.3 and 0.7.
  EXPECT_TRUE(Circle2IntersectSeg({10, 5, 2}, {10, 0}, {0, 10}, &t1, &t2));
  EXPECT_FLOAT_EQ(t1, 0.3f);
  EXPECT_FLOAT_EQ(t2, 0.7f);
}

TEST(RtlMath, RectHelpers) {
  Rect r{1, 2, 4, 8};
  EXPECT_EQ(RectWidth(r), 3.0f);
  EXPECT_EQ(RectHeight(r), 6.0f);
  EXPECT_EQ(RectArea(r), 18.0f);
  EXPECT_TRUE(RectIsTall(r));
  Vec2 size = RectSize(r);
  EXPECT_TRUE(size.x == 3 && size.y == 6);
  Rect made = RectFromPosSize({1, 2}, {3, 6});
  EXPECT_TRUE(made.left == 1 && made.top == 2 && made.right == 4 && made.bottom == 8);

  // The amounts are added edge by edge, so growing the rectangle takes negative left and top
  // values. The argument itself is changed as well as returned.
  Rect inflated = RectInflateAdd(r, {-1, -2, 1, 2});
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 5 && r.bottom == 10);
  EXPECT_TRUE(inflated.right == 5);
  // Subtracting equal amounts from all four edges moves the rectangle without resizing it.
  RectSubFrom(r, {1, 1, 1, 1});
  EXPECT_TRUE(r.left == -1 && r.top == -1 && r.right == 4 && r.bottom == 9);

  Rect flipped{4, 0, 1, 1};
  EXPECT_FALSE(RectIsOrdered(flipped));
  EXPECT_XQ_ASSERT(RectWidth(flipped), "not ordered");
  EXPECT_XQ_ASSERT(RectSize(flipped), "not ordered");
  EXPECT_XQ_ASSERT(RectIsTall(flipped), "not ordered");
  EXPECT_XQ_ASSERT(RectArea(Rect{0, 5, 1, 4}), "not ordered");
}

// The new edges are left = top, top = -right, right = bottom and bottom = -left. So (5, 10, 15,
// 40), which is 10 wide and 30 high, becomes (10, -15, 40, -5), 30 wide and 10 high.
TEST(RtlMath, RectRotate90TurnsTallRectanglesOnly) {
  const Rect tall = {0, 0, 20, 100};
  const Rect turned = RectRotate90(&tall);
  EXPECT_EQ(std::vector<float>({turned.left, turned.top, turned.right, turned.bottom}),
            std::vector<float>({0, -20, 100, 0}));
  const Rect offset = {5, 10, 15, 40};
  const Rect moved = RectRotate90(&offset);
  EXPECT_EQ(std::vector<float>({moved.left, moved.top, moved.right, moved.bottom}),
            std::vector<float>({10, -15, 40, -5}));
  const Rect wide = {0, 0, 100, 20}, square = {0, 0, 20, 20}, unordered = {0, 100, 20, 0};
  EXPECT_XQ_ASSERT(RectRotate90(&wide), "not tall");
  EXPECT_XQ_ASSERT(RectRotate90(&square), "not tall");
  EXPECT_XQ_ASSERT(RectRotate90(&unordered), "not ordered");
  EXPECT_XQ_ASSERT(RectRotate90(nullptr), "null");
}

TEST(RtlMath, InPlaceVectorHelpersReturnTheirTarget) {
  Vec3 v{1, 2, 3};
  // The inner call returns v itself, so the scaling acts on v as well: 1 becomes (1 + 1) * 2 = 4.
  // Only the final assignment makes a copy, which later changes to v don't reach.
  Vec3 copy = Vec3ScaleBy(Vec3AddTo(v, {1, 1, 1}), 2);
  EXPECT_TRUE(v.x == 4 && v.y == 6 && v.z == 8 && copy.z == 8);
  EXPECT_EQ(&Vec3SubScalar(v, 1), &v);
  Vec3 c = Vec3Cross({1, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(c.x == 0 && c.y == 0 && c.z == 1);
  Vec2 w{6, 8};
  Vec2 out = Vec2DivScalar(Vec2MulBy(w, {0.5f, 0.25f}), 3);
  EXPECT_TRUE(w.x == 1 && w.y == 2.0f / 3 && out.x == 1);
  Vec4 colour{1, 2, 3, 4};
  Vec4MulBy(colour, {2, 2, 2, 0.5f});
  EXPECT_TRUE(colour.x == 2 && colour.w == 2);
}

}  // namespace

// One spring step against values worked out by hand in double precision,
// including a step twenty times the smooth time (still short of the target,
// with a small velocity: no overshoot), a value at rest on its target and a
// smooth time of 0, which puts the value on its target.
TEST(RtlMath, SmoothDampStepTable) {
  struct Case {
    float x, target, v, smoothTime, dt;
    float wantX, wantV;
  };
  // The rows agree with a decay of 1 / (1 + u + u^2/2 + u^3/6), where u = 2 dt / smoothTime. In
  // the first, u = 0.2 gives 0.818777, so x = 1 - 1.2 * 0.818777 = 0.017467 and v = 0.4 * 0.818777
  // = 0.327511. The true exponential would give x = 0.017523, outside the tolerance.
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f, 1.0f, 0.1f, 0.0174672489f, 0.327510917f},
      {0.0f, 1.0f, 0.0f, 1.0f, 10.0f, 0.986489385f, 0.0257345057f},
      {0.5f, -1.0f, 0.25f, 0.5f, 1.0f / 60.0f, 0.500710293f, -0.155917953f},
      {3.0f, 3.0f, 0.0f, 2.0f, 0.5f, 3.0f, 0.0f},
      {2.0f, 0.0f, -1.0f, 4.0f, 0.25f, 1.76501005f, -0.882505027f},
      {2.0f, 5.0f, 7.0f, 0.0f, 0.25f, 5.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float x = c.x, v = c.v;
    MathSmoothDamp(&x, c.target, &v, c.smoothTime, c.dt);
    EXPECT_NEAR(x, c.wantX, 1e-6f) << c.x << " -> " << c.target << " dt " << c.dt;
    EXPECT_NEAR(v, c.wantV, 1e-6f) << c.x << " -> " << c.target << " dt " << c.dt;
  }
}

// Both components step on their own, and the state carries the velocity
// from one step to the next.
TEST(RtlMath, Vec2SmoothDampStepsEachComponent) {
  // The fields are the smooth time, then current, target and velocity. The components start
  // differently, so a swap would show.
  Vec2SmoothDampState s{1.0f, {0.0f, 2.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}};
  Vec2SmoothDamp(&s, 0.1f);
  EXPECT_NEAR(s.current.x, 0.0174672489f, 1e-6f);
  EXPECT_NEAR(s.velocity.x, 0.327510917f, 1e-6f);
  Vec2SmoothDamp(&s, 0.1f);
  EXPECT_NEAR(s.current.x, 0.0614452432f, 1e-6f);
  EXPECT_NEAR(s.velocity.x, 0.536317004f, 1e-6f);
  EXPECT_NEAR(s.current.y, 1.74303026f, 1e-6f);
  EXPECT_NEAR(s.velocity.y, -1.47487176f, 1e-6f);
  // A step changes the current value and velocity but must leave the target and smooth time as
  // they were.
  EXPECT_EQ(s.target.x, 1.0f);
  EXPECT_EQ(s.smoothTime, 1.0f);
}

// The point's spring is the scalar one on each component: a mix-up of
// components or of value and velocity shows in any one of them.
TEST(RtlMath, Vec3SmoothDampStepsEachComponent) {
  Vec3 value{0.0f, 2.0f, -34.0f}, velocity{0.0f, -1.0f, 3.0f};
  const Vec3 target{1.0f, 0.0f, -30.0f};
  for (int step = 0; step < 2; ++step) Vec3SmoothDamp(&value, target, &velocity, 1.0f, 0.1f);
  EXPECT_NEAR(value.x, 0.0614452432f, 1e-6f);
  EXPECT_NEAR(velocity.x, 0.536317004f, 1e-6f);
  EXPECT_NEAR(value.y, 1.74303026f, 1e-6f);
  EXPECT_NEAR(velocity.y, -1.47487176f, 1e-6f);
  // The z component has no precomputed result; it must equal two scalar steps from the same start
  // exactly.
  float z = -34.0f, vz = 3.0f;
  for (int step = 0; step < 2; ++step) MathSmoothDamp(&z, -30.0f, &vz, 1.0f, 0.1f);
  EXPECT_EQ(value.z, z);
  EXPECT_EQ(velocity.z, vz);
}

// The transform stacks: levels and entry limits, copy on write, the argument
// checks, the kept inverse of the projection, perspective and field-of-view
// forms, and the projection the back end receives.
#include "Engine/Graphics/GrInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace {

// The stacks are addressed by number through free functions, so what one test leaves on them would
// be there for the next. Resetting both before and after each test lets every test start from
// depth 0, even when an earlier one stopped half way with levels still open.
class GrTransTest : public ::testing::Test {
 protected:
  void SetUp() override { GrTransTestReset(); }
  void TearDown() override { GrTransTestReset(); }
};

// A matrix is three rows of four columns, and the fourth column holds the offset, so the
// translation is read down column 3.
Vec3 Translation(const GrMatrix& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

// A tolerance of 0 is meaningful here: it demands exactly equal components, which suits matrices
// built from small whole-number translations.
void ExpectVecNear(const Vec3& a, const Vec3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(GrTransTest, TwentyNinePushesFitAndTheThirtiethIsFatal) {
  for (uint32_t stack : {GR_STACK_PROJECTION, GR_STACK_OBJECT}) {
    for (int i = 0; i < 29; ++i) GrTransPush(stack);
    EXPECT_XQ_ASSERT(GrTransPush(stack), "GrTrans");
    // With a count of 0 this is a plain push, so it has to hit the same depth limit as
    // GrTransPush.
    EXPECT_XQ_ASSERT(GrTransPushSelect(stack, 0), "GrTrans");
    // Popping all 29 levels must still succeed, and one more must not. Together they show that the
    // two refused calls above left the depth at 29.
    GrTransPop(stack, 29);
    EXPECT_XQ_ASSERT(GrTransPop(stack, 1), "GrTrans");
  }
}

TEST_F(GrTransTest, NinetySixEntriesAndNoMore) {
  for (uint32_t stack : {GR_STACK_PROJECTION, GR_STACK_TEXCOORD}) {
    GrTransIdentity(stack);  // entry 1
    // The loop makes 94 scales (i = 2 to 95) after the identity, and the next one is refused. The
    // depth stays 0 throughout, so this limit is reached by operations within one level, not by
    // pushes.
    for (int i = 2; i <= 95; ++i) GrTransScaleUniform(stack, 1.5f);
    EXPECT_XQ_ASSERT(GrTransScaleUniform(stack, 1.5f), "GrTrans");
    // Starting the level afresh frees the entries again.
    GrTransIdentity(stack);
    // An exact {1, 2, 3} also shows that none of the earlier 1.5 factors survived the identity,
    // since a leftover scale would multiply this offset.
    GrTransTranslate(stack, {1, 2, 3});
    ExpectVecNear(Translation(*GrTransGetTop(stack)), {1, 2, 3}, 0);
  }
}

TEST_F(GrTransTest, PushSelectIsPopThenPush) {
  const uint32_t s = GR_STACK_OBJECT;
  GrTransIdentity(s);
  GrTransTranslate(s, {1, 0, 0});
  GrTransPush(s);
  GrTransTranslate(s, {0, 1, 0});
  GrTransPush(s);
  // The offsets are now {1,0,0} at the base, {1,1,0} at level 1 and {1,1,1} at level 2. Each level
  // adds its own axis, so the translation alone tells which level a later call returned to.
  GrTransTranslate(s, {0, 0, 1});

  // n = 1: back to the matrix current at the last push, same depth.
  GrTransPushSelect(s, 1);
  ExpectVecNear(Translation(*GrTransGetTop(s)), {1, 1, 0}, 0);
  // This changes the level that was just reopened. The pop of 2 must then discard it along with
  // level 1 and land on the untouched base.
  GrTransScaleUniform(s, 2);
  GrTransPop(s, 2);
  ExpectVecNear(Translation(*GrTransGetTop(s)), {1, 0, 0}, 0);
  EXPECT_XQ_ASSERT(GrTransPop(s, 1), "GrTrans");  // the depth went back to 0

  // n = 0: a plain push; a pop returns to the same matrix.
  GrTransPushSelect(s, 0);
  GrTransTranslate(s, {5, 0, 0});
  GrTransPop(s, 1);
  ExpectVecNear(Translation(*GrTransGetTop(s)), {1, 0, 0}, 0);
  // n = depth + 1 returns to the base; one more is fatal.
  GrTransPush(s);
  // At depth 1 a count of 2 drops the open level and the base position too, and the push half
  // brings the depth back to 0. The next pop is therefore refused, and at depth 0 a count of 2 is
  // one too many.
  GrTransPushSelect(s, 2);
  EXPECT_XQ_ASSERT(GrTransPop(s, 1), "GrTrans");
  EXPECT_XQ_ASSERT(GrTransPushSelect(s, 2), "GrTrans");
}

TEST_F(GrTransTest, WritesInPlaceOnlyAboveTheLevelBase) {
  for (uint32_t s : {GR_STACK_PROJECTION, GR_STACK_OBJECT}) {
    GrTransIdentity(s);
    GrTransTranslate(s, {5, 0, 0});  // the level's own entry: in place
    // Kept as a pointer, not a copy, so that a write into the parent's entry after the push would
    // show through it.
    const GrMatrix* parent = GrTransGetTop(s);
    GrTransPush(s);
    GrTransTranslate(s, {0, 7, 0});  // the top is the level base: copied first
    ExpectVecNear(Translation(*GrTransGetTop(s)), {5, 7, 0}, 0);
    ExpectVecNear(Translation(*parent), {5, 0, 0}, 0);
    // Another operation that rewrites the top. It too must work on the level's own copy and leave
    // the parent's entry alone.
    GrTransOrthonormalize(s, 1);
    GrTransPop(s, 1);
    // Compares addresses: the pop has to return to the very entry that was current before the
    // push, not to an equal copy.
    EXPECT_EQ(GrTransGetTop(s), parent);
    ExpectVecNear(Translation(*parent), {5, 0, 0}, 0);
  }
}

TEST_F(GrTransTest, ArgumentChecks) {
  // Each row pairs a deferred call with whether it must raise an assertion. Neighbouring rows
  // bracket a limit: an axis of length 1.009 has squared length 1.018 and passes, while 1.011
  // gives 1.022 and is refused. Other pairs show that a rule depends on the stack, as with a
  // uniform scale of -2, accepted on stack 3 and refused on stack 4.
  struct Case {
    const char* what;
    std::function<void()> op;
    bool fatal;
  } cases[] = {
      {"scale -1 on stack 3", [] { GrTransScale(3, {-1, 1, 2}); }, false},
      {"scale -1 on stack 4", [] { GrTransScale(4, {-1, 1, 2}); }, false},
      {"scale 0 on stack 2", [] { GrTransScale(2, {0, 1, 1}); }, true},
      {"scale on stack 1", [] { GrTransScale(1, {1, 1, 1}); }, true},
      {"uniform -2 on stack 3", [] { GrTransScaleUniform(3, -2); }, false},
      {"uniform -2 on stack 4", [] { GrTransScaleUniform(4, -2); }, true},
      {"uniform 10000 on stack 4", [] { GrTransScaleUniform(4, 10000); }, true},
      {"uniform 9999 on stack 2", [] { GrTransScaleUniform(2, 9999); }, false},
      {"uniform on stack 1", [] { GrTransScaleUniform(1, 1); }, true},
      {"scale-translate -1 on stack 3", [] { GrTransScaleTranslate(3, {-1, 1, 1}, {1, 2, 3}); }, false},
      {"scale-translate -1 on stack 4", [] { GrTransScaleTranslate(4, {-1, 1, 1}, {1, 2, 3}); }, true},
      {"rotate, axis length² 1.018", [] { GrTransRotate(2, {1.009f, 0, 0}, 1); }, false},
      {"rotate, axis length² 1.022", [] { GrTransRotate(2, {1.011f, 0, 0}, 1); }, true},
      {"look-at, up length 1.009", [] { GrTransLookAt(1, {0, 0, 0}, {1, 0, 0}, {0, 0, 1.009f}); }, false},
      {"look-at, up length 1.011", [] { GrTransLookAt(1, {0, 0, 0}, {1, 0, 0}, {0, 0, 1.011f}); }, true},
      {"window on stack 1", [] { GrTransWindow(1, {-1, -1, 1, 1}, 10); }, true},
      {"remap on stack 1", [] { GrTransRemapRect(1, {0, 0, 1, 1}, {{0, 0, 2, 2}, 0, 0, 1, 1, 0}); }, true},
      {"perspective mode 3", [] { GrTransPerspective(0, 3, 1, 10, 1); }, true},
      {"field-of-view mode 3", [] { GrTransConvertFov(3, 0, 1, 1); }, true},
      {"invert at depth 0", [] { GrTransInvertTop(2); }, true},
      {"pop 0", [] { GrTransPush(2); GrTransPop(2, 0); }, true},
  };
  for (const Case& c : cases) {
    // Cases must not see each other's levels. The invert case relies on depth 0, and the last case
    // pushes first so that its count of 0, not an empty stack, is what gets refused.
    GrTransTestReset();
    bool caught = false;
    try {
      c.op();
    } catch (const XqAssertion&) {
      // Only the engine's assertion counts as a refusal. An exception of another type leaves the
      // loop and fails the test.
      caught = true;
    }
    EXPECT_EQ(caught, c.fatal) << c.what;
  }

  // Stack 5 is the kept inverse: no operation reaches it.
  std::function<void()> onStack5[] = {
      [] { GrTransIdentity(5); },
      [] { GrTransTranslate(5, {1, 0, 0}); },
      [] { GrTransRotate(5, {1, 0, 0}, 1); },
      [] { GrTransScale(5, {1, 1, 1}); },
      [] { GrTransWindow(5, {-1, -1, 1, 1}, 1); },
      [] { GrTransPush(5); },
      [] { GrTransPop(5, 1); },
      [] { GrTransPushSelect(5, 0); },
      [] { GrTransLoadTop(5, *GrTransGetTop(0)); },
      [] { GrTransGetTop(5); },
      [] { GrTransInvertTop(5); },
      [] { GrTransMultiplyInverseView(5); },
  };
  // The load case reads its source from stack 0, which is a valid stack, so the destination number
  // 5 is what gets refused.
  for (auto& op : onStack5) EXPECT_XQ_ASSERT(op(), "GrTrans");
}

TEST_F(GrTransTest, InvertTopClosesTheLevelAndUndoesIt) {
  // Stack 2 uniform (the transposition inverse), stack 3 non-uniform and
  // mirrored (the general inverse).
  for (uint32_t s : {GR_STACK_OBJECT, GR_STACK_TEXCOORD}) {
    GrTransIdentity(s);
    GrTransTranslate(s, {1, 2, 3});
    GrTransRotate(s, {0, 0, 1}, 0.5f);
    // Copied by value, because the expected result has to outlive the later operations on this
    // stack. The same holds for p below, which the inversion replaces on the stack.
    GrMatrix parent = *GrTransGetTop(s);
    GrTransPush(s);
    GrTransRotate(s, {0, 1, 0}, 0.7f);
    // A rotation with one common scale can be inverted by transposing and dividing by the squared
    // scale, here 4. Three different factors break that shortcut and need the general inverse; the
    // -3 also mirrors, making the determinant negative.
    if (s == GR_STACK_OBJECT) {
      GrTransScaleUniform(s, 2);
    } else {
      GrTransScale(s, {2, -3, 0.5f});
    }
    GrTransTranslate(s, {4, 5, 6});
    GrMatrix p = *GrTransGetTop(s);
    GrTransInvertTop(s);
    // P ∘ (inverse(P) ∘ parent) = parent.
    GrMatrix undone;
    GrMatrixCompose(&undone, p, *GrTransGetTop(s));
    for (int i = 0; i < 3; ++i) {
      // Twelve values are enough, since the fourth row is not stored and is implicitly 0 0 0 1.
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(undone.m[i][j], parent.m[i][j], 1e-4f) << s;
    }
    EXPECT_XQ_ASSERT(GrTransPop(s, 1), "GrTrans");  // the level was closed
  }
}

TEST_F(GrTransTest, PushObjectInverseUndoesTheObjectTransform) {
  // A rigid-with-uniform-scale object (the transposition inverse) and a
  // non-uniform one (the general inverse).
  for (bool uniform : {true, false}) {
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransTranslate(GR_STACK_OBJECT, {100, -20, 7});
    GrTransRotate(GR_STACK_OBJECT, {0, 0, 1}, 0.9f);
    if (uniform) {
      GrTransScaleUniform(GR_STACK_OBJECT, 3);
    } else {
      GrTransScale(GR_STACK_OBJECT, {2, 0.5f, 4});
    }
    // A copy of the object transform, whose rows are multiplied onto the inverse below. The
    // product should be the identity.
    const GrMatrix object = *GrTransGetTop(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_TEXCOORD);
    GrTransPushObjectInverse(GR_STACK_TEXCOORD);
    GrTransMultiply(GR_STACK_TEXCOORD, object.m[0], object.m[1], object.m[2]);
    const GrMatrix& t = *GrTransGetTop(GR_STACK_TEXCOORD);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(t.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << uniform;
    // After the pop the identity set before the push must come back exactly, hence the equality
    // check without a tolerance: the inverse was written to the new level and not over its parent.
    GrTransPop(GR_STACK_TEXCOORD, 1);  // the push opened a level
    const GrMatrix& back = *GrTransGetTop(GR_STACK_TEXCOORD);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(back.m[i][j], i == j ? 1.0f : 0.0f);
  }
}

TEST_F(GrTransTest, PointTransformsAndTheirInverses) {
  const uint32_t s = GR_STACK_OBJECT;
  GrTransIdentity(s);
  GrTransTranslate(s, {3, -4, 5});
  GrTransRotate(s, Vec3Normalize({1, 2, 3}), 1.1f);
  GrTransScaleUniform(s, 2.5f);
  Vec3 points[2] = {{1, 2, 3}, {-7, 0.5f, 2}};
  // The transforms overwrite the array they are given, so the vectors need their own copy of the
  // starting values.
  Vec3 vectors[2] = {points[0], points[1]};
  // The second argument picks the direction: 0 applies the top matrix, 1 applies its inverse. The
  // third is the number of elements.
  GrTransTransformPoints(s, 0, 2, points);
  GrTransTransformVec3(s, 0, 2, vectors);
  ExpectVecNear(points[0], GrMatrixTransformPoint(*GrTransGetTop(s), {1, 2, 3}), 0);
  // Vectors ignore the translation while points receive it, so their difference is the offset
  // itself. It is still {3, -4, 5} because the rotation and scale were applied after the
  // translation and act inside it.
  ExpectVecNear(Vec3Diff(points[1], vectors[1]), {3, -4, 5}, 1e-5f);
  GrTransTransformPoints(s, 1, 2, points);
  GrTransTransformVec3(s, 1, 2, vectors);
  ExpectVecNear(points[0], {1, 2, 3}, 1e-5f);
  ExpectVecNear(points[1], {-7, 0.5f, 2}, 1e-5f);
  ExpectVecNear(vectors[1], {-7, 0.5f, 2}, 1e-5f);
}

// Applies `op` on stack 0 and checks that top(5) ∘ top(0) stays the identity.
struct KeptInverseRun {
  std::mt19937 rng;
  // Mirrors the depth of the projection stack. Step must update it with every push, pop and
  // invert, or it would soon request an illegal operation and fail for the wrong reason.
  uint32_t depth = 0;

  float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  // Both sides are at least 0.5 long and the corners are in ascending order, so no window or remap
  // is empty or flipped.
  GrRect4 Rect() {
    float x0 = U(-2, 2), y0 = U(-2, 2);
    return {x0, y0, x0 + U(0.5f, 3), y0 + U(0.5f, 3)};
  }
  Vec3 UnitVec() {
    Vec3 v;
    // Draws from a cube until the point lies inside the unit ball, which keeps directions evenly
    // spread. Very short vectors are rejected too, as normalizing them would magnify rounding.
    do v = {U(-1, 1), U(-1, 1), U(-1, 1)};
    while (Vec3LengthSq(v) < 0.05f || Vec3LengthSq(v) > 1);
    return Vec3Normalize(v);
  }

  // Applies one of twenty operations with random arguments. The ranges keep scales, extents and
  // depths away from zero so that each result can be inverted, and the cases that change levels
  // check the depth first.
  void Step(int op) {
    const uint32_t s = GR_STACK_PROJECTION;
    switch (op) {
      case 0: GrTransWindow(s, Rect(), U(0.5f, 4)); break;
      case 1: case 2: case 3: GrTransPerspective(s, op - 1, U(0.5f, 2), U(0.5f, 4), U(0.5f, 2.5f)); break;
      case 4: GrTransOrtho(s, Rect(), U(0.5f, 4)); break;
      case 5: case 6: {
        // Operations 5 and 6 differ only in the last field of the target, which is 1 for 5 and 0
        // for 6.
        GrRemapTarget t = {Rect(), U(-1, 1), U(-1, 1), U(0.5f, 2), U(0.5f, 2), uint32_t(op == 5)};
        GrTransRemapRect(s, Rect(), t);
        break;
      }
      case 7: GrTransTranslate(s, {U(-3, 3), U(-3, 3), U(-3, 3)}); break;
      case 8: GrTransScale(s, {U(0.5f, 2), U(0.5f, 2), U(0.5f, 2)}); break;
      case 9: GrTransRotate(s, UnitVec(), U(-3, 3)); break;
      case 10: {
        Vec3 eye = {U(-3, 3), U(-3, 3), U(-3, 3)}, dir = UnitVec(), up = UnitVec();
        // For unit vectors the squared cross product is the squared sine of their angle. Below
        // 0.1, roughly 18 degrees from parallel, the up vector hardly determines a sideways axis,
        // so the step does nothing.
        if (Vec3LengthSq(Vec3Cross(dir, up)) < 0.1f) break;
        GrTransLookAt(s, eye, Vec3Sum(eye, Vec3Scaled(dir, U(1, 5))), up);
        break;
      }
      case 11:
        // Inverting the top closes its level, so it needs an open one and lowers the depth by one,
        // just as a pop does.
        if (depth) {
          GrTransInvertTop(s);
          --depth;
        }
        break;
      case 12:
        if (depth < 29) {
          GrTransPush(s);
          ++depth;
        }
        break;
      case 13:
        if (depth) {
          // Gives 1 to depth: a pop of 0 is refused, and so is one deeper than the open levels.
          uint32_t n = 1 + rng() % depth;
          GrTransPop(s, n);
          depth -= n;
        }
        break;
      case 14: {
        uint32_t n = rng() % (depth + 1);  // up to depth: never below the base
        // A count of 0 is a plain push, which at depth 29 would exceed the limit.
        if (n == 0 && depth == 29) break;
        GrTransPushSelect(s, n);
        // The levels popped are subtracted and the new one added: depth 3 with n = 2 ends at 2.
        depth = depth + 1 - n;
        break;
      }
      case 15: GrTransScaleUniform(s, U(0.5f, 2)); break;
      case 16: GrTransScaleTranslate(s, {U(0.5f, 2), U(0.5f, 2), U(0.5f, 2)}, {U(-2, 2), U(-2, 2), U(-2, 2)}); break;
      case 17: {
        GrMatrix r;
        GrMatrixRotation(&r, UnitVec(), U(-3, 3));
        r.m[0][3] = U(-2, 2);
        GrTransMultiply(s, r.m[0], r.m[1], r.m[2]);
        break;
      }
      // The view comes from the look-at that the test loads before the run starts.
      case 18: GrTransMultiplyInverseView(s); break;
      case 19: {
        GrMatrix m;
        if (rng() % 2) {
          // A deep perspective: a tiny determinant, still invertible.
          GrTransIdentity(GR_STACK_OBJECT);
          // The object stack serves as scratch space, so the matrix reaches the projection through
          // a load instead of a perspective call. Its determinant is the product of three
          // reciprocals: at depth 1000 with both half extents 1000 it is 1e-9, which a fixed
          // threshold for singular matrices could mistake for zero.
          GrTransPerspective(GR_STACK_OBJECT, rng() % 3, U(0.5f, 2), U(1000, 3000), U(0.5f, 2.5f));
          GrTransLoadTop(s, *GrTransGetTop(GR_STACK_OBJECT));
          break;
        }
        // The determinant is the diagonal product, at least 0.125, plus the product of the three
        // small terms, at most 0.027 in size. It therefore stays above about 0.098, and the matrix
        // can be inverted whatever is drawn.
        const float rows[3][4] = {{U(0.5f, 2), U(-0.3f, 0.3f), 0, U(-1, 1)},
                                  {0, U(0.5f, 2), U(-0.3f, 0.3f), U(-1, 1)},
                                  {U(-0.3f, 0.3f), 0, U(0.5f, 2), U(-1, 1)}};
        GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
        GrTransLoadTop(s, m);
        break;
      }
    }
  }

  // Sends four points through the projection and back through the kept inverse. The origin and the
  // three unit points determine an affine map completely, so if they return to themselves the two
  // matrices undo each other.
  static void Check(int step) {
    const Vec3 probes[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Vec3& p : probes) {
      Vec3 q = p;
      GrTransTransformPoints(GR_STACK_PROJECTION, 0, 1, &q);
      // Must be measured before the inverse overwrites q. Rounding error grows with the size of
      // the intermediate point, so the tolerance does too: an image 100 units away allows 0.2.
      float scale = std::max(1.0f, std::sqrt(Vec3LengthSq(q)));
      GrTransTransformPoints(GR_STACK_PROJECTION, 1, 1, &q);
      ASSERT_NEAR(q.x, p.x, 2e-3f * scale) << "after step " << step;
      ASSERT_NEAR(q.y, p.y, 2e-3f * scale) << "after step " << step;
      ASSERT_NEAR(q.z, p.z, 2e-3f * scale) << "after step " << step;
    }
  }
};

TEST_F(GrTransTest, KeptInverseFollowsEveryProjectionOperation) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    GrTransTestReset();
    // Each seed gives a repeatable sequence, and the run's depth starts at 0 to match the reset
    // stack.
    KeptInverseRun run{std::mt19937(seed)};
    GrTransLookAt(GR_STACK_VIEW, {1, 2, 3}, {4, -1, 0}, {0, 0, 1});
    GrTransIdentity(GR_STACK_PROJECTION);
    for (int step = 0; step < 8; ++step) {
      int op = int(run.rng() % 20);
      run.Step(op);
      // Passes the operation number, so a failure message names the operation that broke the
      // inverse.
      KeptInverseRun::Check(op);
      // A failed ASSERT only leaves Check, so the loops have to be stopped here.
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(GrTransTest, PerspectiveHalfExtentsByMode) {
  // t is the half extent that the angle spans at this depth: tan(0.6) * 50, about 34.2. Which
  // direction it applies to depends on the mode: the diagonal, the width or the height.
  const float fov = 1.2f, depth = 50.0f, t = std::tan(fov / 2) * depth;
  // Half height for a diagonal t at 16:9, from halfW = aspect * halfH and halfW² + halfH² = t².
  // With an aspect of 2 the clamp affects only this height; the width is still twice it, so the
  // picture keeps its true proportions.
  const float g16by9 = t / std::sqrt(1.7777778f * 1.7777778f + 1);
  struct Case {
    uint32_t mode;
    float aspect;
    float halfW, halfH;
  } cases[] = {
      {GR_FOV_DIAGONAL, 2.0f, 2.0f * g16by9, g16by9},  // the diagonal clamps the aspect at 16:9
      {GR_FOV_DIAGONAL, 1.5f, 1.5f * t / std::sqrt(3.25f), t / std::sqrt(3.25f)},
      {GR_FOV_HORIZONTAL, 2.0f, t, t / 2},
      {GR_FOV_VERTICAL, 2.0f, 2 * t, t},
  };
  for (const Case& c : cases) {
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransPerspective(GR_STACK_OBJECT, c.mode, fov, depth, c.aspect);
    const GrMatrix& m = *GrTransGetTop(GR_STACK_OBJECT);
    // The perspective was applied to an identity, so the diagonal holds the reciprocals of the
    // half extents and inverting an element recovers the extent.
    EXPECT_NEAR(1 / m.m[0][0], c.halfW, 1e-4f * t) << c.mode << " " << c.aspect;
    EXPECT_NEAR(1 / m.m[1][1], c.halfH, 1e-4f * t) << c.mode << " " << c.aspect;
    EXPECT_EQ(m.m[2][2], 1 / depth);
    EXPECT_EQ(m.flags, uint32_t(GR_MAT_SCALED | GR_MAT_NONUNIFORM));
  }
}

TEST_F(GrTransTest, FieldOfViewConversions) {
  for (float aspect : {0.75f, 1.0f, 1.6f}) {
    for (uint32_t from = 0; from < 3; ++from) {
      // Converting a mode to itself must return the very same float, which a trip through tangent
      // and arctangent would not guarantee.
      EXPECT_EQ(GrTransConvertFov(from, from, 1.234f, aspect), 1.234f);
      for (uint32_t to = 0; to < 3; ++to) {
        float there = GrTransConvertFov(from, to, 1.1f, aspect);
        EXPECT_NEAR(GrTransConvertFov(to, from, there, aspect), 1.1f, 1e-5f) << from << to;
      }
      // The vertical angle of a perspective made in any mode (aspect below 16:9).
      GrTransIdentity(GR_STACK_PROJECTION);
      GrTransPerspective(GR_STACK_PROJECTION, from, 1.1f, 10, aspect);
      // The scale is the tangent of the half angle. The depth of 10 given to the perspective does
      // not appear in the expected values, so it has to cancel out.
      EXPECT_NEAR(GrTransProjectionScale().y, std::tan(GrTransConvertFov(from, GR_FOV_VERTICAL, 1.1f, aspect) / 2),
                  1e-5f);
      EXPECT_NEAR(GrTransProjectionScale().x,
                  std::tan(GrTransConvertFov(from, GR_FOV_HORIZONTAL, 1.1f, aspect) / 2), 1e-5f);
    }
  }
}

TEST_F(GrTransTest, BackEndProjectionPlacesTheNearPlaneAndRefusesOtherForms) {
  // Off-centre: the window's corners at depth D land on the corners of clip space.
  const GrRect4 r = {-3, -1, 5, 2};
  const float depth = 200;
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransWindow(GR_STACK_PROJECTION, r, depth);
  EXPECT_EQ(GrTransGetTop(GR_STACK_PROJECTION)->flags, 0xEu);
  // Two opposite corners of the window at the far depth, and a point on the axis at 200 / 1024,
  // about 0.195.
  Vec4 points[3] = {{r.x0, r.y0, depth, 1}, {r.x1, r.y1, depth, 1}, {0, 0, depth / 1024, 1}};
  GrTransProjectPoints4(3, points);
  for (int i = 0; i < 2; ++i) {
    // The projected points are homogeneous and become clip positions only after division by w.
    // Point 0 is the lower corner and expects -1, point 1 the upper and expects 1.
    EXPECT_NEAR(points[i].x / points[i].w, i ? 1 : -1, 1e-5f);
    EXPECT_NEAR(points[i].y / points[i].w, i ? 1 : -1, 1e-5f);
    EXPECT_NEAR(points[i].z / points[i].w, 1, 1e-5f);  // the far plane
  }
  EXPECT_NEAR(points[2].z / points[2].w, 0, 1e-5f);  // the near plane at D / 1024

  // The third row supplies w, which may depend on z alone. Each check starts again from the
  // identity so that it breaks this rule in one way only.
  GrMatrix bad;
  GrMatrixIdentity(&bad);
  bad.m[2][3] = 1;  // a constant in w
  float out[16];
  EXPECT_XQ_ASSERT(GrTransProjection4x4(bad, out), "GrTrans");
  GrMatrixIdentity(&bad);
  bad.m[2][0] = 0.5f;  // x in w
  EXPECT_XQ_ASSERT(GrTransProjection4x4(bad, out), "GrTrans");
  GrMatrixIdentity(&bad);
  // Without z in that row w would be 0 for every point, and the perspective division would be
  // undefined.
  bad.m[2][2] = 0;  // no z in w
  EXPECT_XQ_ASSERT(GrTransProjection4x4(bad, out), "GrTrans");
}

// A narrowed projection maps each point to where the viewport over that part
// puts the whole projection's picture: its -1..1 place is the whole one's
// place within the part, stretched; depths stay as they were.
TEST_F(GrTransTest, ANarrowedProjectionDrawsItsPartOfTheWholeOne) {
  struct Case {
    const char* name;
    GrRect4 window;   // the projection's window at depth 100
    GrRect4 part;     // of its -1..1
  };
  const Case cases[] = {
      {"centred, the lower left quarter", {-4, -3, 4, 3}, {-1, -1, 0, 0}},
      {"centred, a thin band", {-4, -3, 4, 3}, {-0.8f, -0.2f, 0.5f, -0.1f}},
      {"off-centre window", {-3, -1, 5, 2}, {0.25f, -0.5f, 1, 0.75f}},
  };
  // One point nearer than the window's depth, one at it and one beyond the far plane. The mapping
  // has to hold for all of them, as nothing is clipped here.
  const Vec4 world[] = {{0, 0, 50, 1}, {1.5f, -0.75f, 100, 1}, {-2, 1, 400, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransWindow(GR_STACK_PROJECTION, c.window, 100);
    Vec4 whole[3], part[3];
    std::copy_n(world, 3, whole);
    GrTransProjectPoints4(3, whole);
    // Narrowing changes the top matrix, so it is done on a level of its own; the pop then brings
    // the whole projection back.
    GrTransPush(GR_STACK_PROJECTION);
    ASSERT_TRUE(GrTransNarrowProjection(c.part));
    std::copy_n(world, 3, part);
    GrTransProjectPoints4(3, part);
    GrTransPop(GR_STACK_PROJECTION, 1);
    for (int i = 0; i < 3; ++i) {
      const float x = whole[i].x / whole[i].w, y = whole[i].y / whole[i].w;
      // Stretches the part's range to -1..1. For a part from -1 to 0, a point at -0.5 gives (-1 +
      // 1 - 0) / 1 = 0, the centre, while the edges -1 and 0 give -1 and 1.
      EXPECT_NEAR(part[i].x / part[i].w, (2 * x - c.part.x0 - c.part.x1) / (c.part.x1 - c.part.x0), 1e-4f) << i;
      EXPECT_NEAR(part[i].y / part[i].w, (2 * y - c.part.y0 - c.part.y1) / (c.part.y1 - c.part.y0), 1e-4f) << i;
      EXPECT_NEAR(part[i].z / part[i].w, whole[i].z / whole[i].w, 1e-5f) << i;
    }
  }
  // Neither an orthographic projection nor an empty part is narrowed.
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransOrtho(GR_STACK_PROJECTION, {0, 0, 1, 1}, 1);
  // A copy taken before the call, so that the byte comparison shows a refused narrowing leaves the
  // matrix wholly unchanged.
  const GrMatrix ortho = *GrTransGetTop(GR_STACK_PROJECTION);
  EXPECT_FALSE(GrTransNarrowProjection({-1, -1, 0, 0}));
  EXPECT_EQ(std::memcmp(GrTransGetTop(GR_STACK_PROJECTION), &ortho, sizeof ortho), 0);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransWindow(GR_STACK_PROJECTION, {-4, -3, 4, 3}, 100);
  // The part has height but no width: x0 equals x1, and the stretch would divide by their
  // difference.
  EXPECT_FALSE(GrTransNarrowProjection({0.5f, -1, 0.5f, 1}));
}

}  // namespace

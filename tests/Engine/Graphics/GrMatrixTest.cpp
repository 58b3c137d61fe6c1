// Affine matrices: classification, composition, the inverses, part removal
// and the view frames; the general inverse and composition against Eigen.
#include "Engine/Graphics/GrTransApi.h"
#include "support/TestAssert.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

// Fills the three rows from the list in row-major order and stores the flags exactly as given,
// without deriving them from the numbers. This lets a test pair numbers with flags that do not
// describe them. The list must hold at least twelve values, because the iterator is advanced
// without a length check.
GrMatrix Make(std::initializer_list<float> twelve, uint32_t flags) {
  GrMatrix m{};
  auto it = twelve.begin();
  for (auto& row : m.m) {
    for (float& v : row) v = *it++;
  }
  m.flags = flags;
  return m;
}

// Widens the matrix to doubles and adds the implied last row 0 0 0 1, so Eigen's products and
// inverses serve as a more precise reference than the float code under test.
Eigen::Matrix4d ToEigen(const GrMatrix& m) {
  Eigen::Matrix4d e = Eigen::Matrix4d::Identity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) e(i, j) = m.m[i][j];
  }
  return e;
}

// Equal numbers (0 and -0 alike) and flags.
void ExpectSame(const GrMatrix& a, const GrMatrix& b) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(a.m[i][j], b.m[i][j]) << i << "," << j;
  }
  EXPECT_EQ(a.flags, b.flags);
}

// The tolerance is relative to the largest entry of the first three rows, but never shrinks below
// the plain value. With a largest entry of 10, a tolerance of 1e-5 allows a difference of 1e-4.
// Flags are not compared here.
void ExpectNear(const GrMatrix& m, const Eigen::Matrix4d& e, double tolerance) {
  double scale = std::max(1.0, e.topRows(3).cwiseAbs().maxCoeff());
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], e(i, j), tolerance * scale) << i << "," << j;
  }
}

GrMatrix RandomRotation(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1, 1);
  Vec3 axis;
  // Draws the axis again while it is shorter than 0.1, since normalizing a vector near zero would
  // give a poor or undefined direction.
  do axis = {u(rng), u(rng), u(rng)};
  while (Vec3LengthSq(axis) < 0.01f);
  GrMatrix r;
  GrMatrixRotation(&r, Vec3Normalize(axis), u(rng) * 3.14159f);
  return r;
}

// A rotation times diag(s), translated.
GrMatrix RandomAffine(std::mt19937& rng, Vec3 s) {
  std::uniform_real_distribution<float> u(-10, 10);
  GrMatrix m = RandomRotation(rng);
  // Scaling the columns multiplies diag(s) in from the right, so with unequal factors the rows are
  // in general no longer perpendicular. That is what makes these matrices a fair test for the
  // general inverse.
  for (auto& row : m.m) {
    row[0] *= s.x;
    row[1] *= s.y;
    row[2] *= s.z;
    row[3] = u(rng);
  }
  m.flags = GR_MAT_ROTATED | GR_MAT_SCALED | GR_MAT_NONUNIFORM;
  return m;
}

TEST(GrMatrix, FromRowsClassifiesBySquaredRowLengths) {
  // The squared lengths are 1.005 and 0.996, which deviate from 1 by 0.005 and 0.004. Both stay
  // inside the 0.01 margin, so such rows count as unscaled.
  const float a = std::sqrt(1.005f), c = std::sqrt(0.996f);
  struct Case {
    float r[3][4];
    uint32_t flags;
  } cases[] = {
      {{{a, 0, 0, 7}, {0, 1, 0, 8}, {0, 0, c, 9}}, 0},  // every deviation within 0.01
      {{{0, a, 0, 0}, {1, 0, 0, 0}, {0, 0, c, 0}}, GR_MAT_ROTATED},
      {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0.001f, 1, 0}}, GR_MAT_ROTATED},  // one off-diagonal term
      {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}, GR_MAT_SCALED},
      {{{1.2f, 0, 0, 0}, {0, 1.2f, 0, 0}, {0, 0, 1.2f, 0}}, GR_MAT_SCALED},
      {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}}, GR_MAT_SCALED | GR_MAT_NONUNIFORM},
      {{{1.1f, 0, 0, 0}, {0, 1.1f, 0, 0}, {0, 0, 1, 0}}, GR_MAT_SCALED | GR_MAT_NONUNIFORM},  // row 2 differs
      {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, GR_MAT_SCALED},
  };
  // The flags depend on the 3x3 part alone. Rows of 1.1, 1.1 and 1 have squared lengths 1.21, 1.21
  // and 1, hence non-uniform, while three zero rows agree with each other and are only scaled.
  for (const Case& t : cases) {
    GrMatrix m;
    GrMatrixFromRows(&m, t.r[0], t.r[1], t.r[2]);
    EXPECT_EQ(m.flags, t.flags) << t.r[0][0] << " " << t.r[0][1] << " " << t.r[1][1];
    // The rows must arrive bit for bit, translation included: classifying a matrix may not clean
    // up its numbers.
    EXPECT_EQ(std::memcmp(m.m, t.r, sizeof t.r), 0);
  }

  // A 2D row is two factors and a translation. The added third row, 0 0 1 0, takes no part in the
  // classification: a factor of 2 on both 2D rows is still uniform. Row {1, 0.5} has squared
  // length 1.25 against 1, hence non-uniform.
  struct Case2d {
    float r0[3], r1[3];
    uint32_t flags;
  } cases2d[] = {
      {{1, 0, 5}, {0, 1, 6}, 0},
      {{0, 1, 0}, {-1, 0, 0}, GR_MAT_ROTATED},
      {{2, 0, 0}, {0, 2, 0}, GR_MAT_SCALED},
      {{1, 0.5f, 0}, {0, 1, 0}, GR_MAT_ROTATED | GR_MAT_SCALED | GR_MAT_NONUNIFORM},
  };
  for (const Case2d& t : cases2d) {
    GrMatrix m;
    GrMatrixFrom2dRows(&m, t.r0, t.r1);
    EXPECT_EQ(m.flags, t.flags);
    GrMatrix expected = Make({t.r0[0], t.r0[1], 0, t.r0[2], t.r1[0], t.r1[1], 0, t.r1[2], 0, 0, 1, 0}, t.flags);
    ExpectSame(m, expected);
  }
}

// Both operands are numerically the identity, so the flags in the results can only come from the
// operands: 1 | 6 gives 0x7, 1 | 8 gives 0x9 and 0x10 | 6 gives 0x16.
TEST(GrMatrix, ProductsTakeTheUnionOfFlagsWhateverTheNumbers) {
  GrMatrix a, b, out;
  GrMatrixIdentity(&a);
  GrMatrixIdentity(&b);
  a.flags = GR_MAT_ROTATED;
  b.flags = GR_MAT_SCALED | GR_MAT_NONUNIFORM;
  EXPECT_EQ(GrMatrixCompose(&out, a, b)->flags, 0x7u);
  const float rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(GrMatrixComposeRows(&out, a, rows, GR_MAT_OFFCENTRE)->flags, 0x9u);
  EXPECT_EQ(GrMatrixPreComposeRows(&out, rows, GR_MAT_ORTHO, b)->flags, 0x16u);
  EXPECT_EQ(GrMatrixTranslate(&out, b, {1, 2, 3})->flags, b.flags);
  EXPECT_EQ(GrMatrixPreTranslate(&out, {1, 2, 3}, a)->flags, a.flags);
}

TEST(GrMatrix, ComposeAndTranslateAgreeWithEigen) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> s(0.3f, 3.0f), u(-5, 5);
  for (int n = 0; n < 200; ++n) {
    GrMatrix a = RandomAffine(rng, {s(rng), s(rng), s(rng)});
    GrMatrix b = RandomAffine(rng, {s(rng), s(rng), s(rng)});
    Vec3 v = {u(rng), u(rng), u(rng)};
    GrMatrix out;
    ExpectNear(*GrMatrixCompose(&out, a, b), ToEigen(a) * ToEigen(b), 1e-5);
    // Aliasing the output with an operand.
    GrMatrix alias = a;
    ExpectNear(*GrMatrixCompose(&alias, alias, b), ToEigen(a) * ToEigen(b), 1e-5);
    // Translating multiplies the translation in from the right, so the vector is rotated and
    // scaled by the matrix. Pre-translating multiplies it in from the left and just adds it to the
    // last column.
    Eigen::Matrix4d t = Eigen::Matrix4d::Identity();
    t.block<3, 1>(0, 3) = Eigen::Vector3d(v.x, v.y, v.z);
    ExpectNear(*GrMatrixTranslate(&out, a, v), ToEigen(a) * t, 1e-5);
    ExpectNear(*GrMatrixPreTranslate(&out, v, a), t * ToEigen(a), 1e-5);
    // The rows variants read twelve consecutive floats, which is how the three rows lie in the
    // matrix.
    ExpectNear(*GrMatrixComposeRows(&out, a, &b.m[0][0], 0), ToEigen(a) * ToEigen(b), 1e-5);
    ExpectNear(*GrMatrixPreComposeRows(&out, &b.m[0][0], 0, a), ToEigen(b) * ToEigen(a), 1e-5);
  }
}

// The product is the float sums in their plain order, bit for bit, the sign
// of a zero included: rows of -1 times a zero matrix sum to -0.
TEST(GrMatrix, ComposeIsThePlainFloatSumsBitForBit) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-3, 3);
  std::vector<std::pair<GrMatrix, GrMatrix>> pairs;
  // The nine -1 factors make each column sum -0. Adding the translations 5, 0 and -0 then gives 5,
  // +0 and -0, so skipping the addition for a zero translation would show in the second row.
  pairs.push_back({Make({-1, -1, -1, 5, -1, -1, -1, 0, -1, -1, -1, -0.0f}, 0), Make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0)});
  for (int n = 0; n < 50; ++n) {
    GrMatrix a{}, b{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) a.m[i][j] = u(rng), b.m[i][j] = u(rng);
    }
    pairs.push_back({a, b});
  }
  for (const auto& [a, b] : pairs) {
    GrMatrix out;
    GrMatrixCompose(&out, a, b);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) {
        // The translation joins last and only in column 3. Another order of additions could round
        // differently and change the low bits.
        float v = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        if (j == 3) v += a.m[i][3];
        // Comparing the bit patterns is needed because 0 and -0 are equal as floats.
        EXPECT_EQ(std::bit_cast<uint32_t>(out.m[i][j]), std::bit_cast<uint32_t>(v)) << i << "," << j;
      }
    }
  }
}

TEST(GrMatrix, GeneralInverseAgreesWithEigenAndRefusesOnlySingularMatrices) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> s(0.4f, 2.5f);
  for (int n = 0; n < 300; ++n) {
    Vec3 scale = {s(rng), s(rng), s(rng)};
    if (n % 3 == 1) scale.y = -scale.y;  // mirroring: negative determinant
    GrMatrix m = RandomAffine(rng, scale);
    GrMatrix inv = m;
    GrMatrixInvertGeneral(&inv);
    EXPECT_EQ(inv.flags, m.flags);
    ExpectNear(inv, ToEigen(m).inverse(), 1e-4);
  }
  // Near the threshold: |det| = s^3 of a rotation times s.
  for (int n = 0; n < 50; ++n) {
    for (float det : {4e-8f, -4e-8f, 5e-9f, -5e-9f, 0.0f}) {
      // Three factors of size k multiply to k cubed, so k is the cube root. For 4e-8 it is about
      // 0.0034. A negative determinant comes from flipping one factor.
      float k = std::cbrt(std::fabs(det));
      GrMatrix m = RandomAffine(rng, {k, k, det < 0 ? -k : k});
      GrMatrix inv = m;
      GrMatrixInvertGeneral(&inv);
      // Magnitude 4e-8 lies above the 1e-8 threshold and is inverted, with a looser tolerance for
      // such small scales. Magnitude 5e-9 lies below it, and the whole matrix becomes zero,
      // translation included.
      if (std::fabs(det) > 1e-8f) {
        ExpectNear(inv, ToEigen(m).inverse(), 2e-3);
      } else {
        for (const auto& row : inv.m) {
          for (float v : row) EXPECT_EQ(v, 0.0f);
        }
      }
    }
  }
  // A plain mirror is its own inverse.
  GrMatrix mirror = Make({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, GR_MAT_SCALED);
  GrMatrix inv = mirror;
  GrMatrixInvertGeneral(&inv);
  ExpectSame(inv, mirror);
}

TEST(GrMatrix, UniformInverseIsExactForARotationTimesTwo) {
  // A quarter turn about z, times 2, translated.
  GrMatrix m = Make({0, -2, 0, 3, 2, 0, 0, 4, 0, 0, 2, 5}, GR_MAT_ROTATED | GR_MAT_SCALED);
  GrMatrix inv = m;
  GrMatrixInvertAffine(&inv);
  // The 3x3 part is the transpose divided by the squared scale 4, so -2 becomes -0.5. The
  // translation is minus that part times (3, 4, 5), which gives -2, 1.5 and -2.5. Powers of two
  // keep all of it exact.
  GrMatrix expected = Make({0, 0.5f, 0, -2, -0.5f, 0, 0, 1.5f, 0, 0, 0.5f, -2.5f}, m.flags);
  ExpectSame(inv, expected);
  EXPECT_NEAR(GrMatrixMaxScale(m), 2.0f, 0.01f);  // the fast table root

  // The inverse point transform undoes the matrix with the same uniform rule.
  Vec3 p = {1.5f, -2, 7};
  Vec3 back = GrMatrixInverseTransformPoint(m, GrMatrixTransformPoint(m, p));
  EXPECT_FLOAT_EQ(back.x, p.x);
  EXPECT_FLOAT_EQ(back.y, p.y);
  EXPECT_FLOAT_EQ(back.z, p.z);

  // The uniform rule divides by one scale for all rows, so a matrix flagged non-uniform or
  // off-centre has to assert.
  for (uint32_t refused : {uint32_t(GR_MAT_NONUNIFORM), uint32_t(GR_MAT_OFFCENTRE)}) {
    GrMatrix bad = m;
    bad.flags |= refused;
    EXPECT_XQ_ASSERT(GrMatrixInvertAffine(&bad), "GrMatrixInvertAffine");
  }
  GrMatrix nonUniform = m;
  nonUniform.flags |= GR_MAT_NONUNIFORM;
  EXPECT_XQ_ASSERT(GrMatrixInverseTransformPoint(nonUniform, p), "GrMatrixInverseTransformPoint");
}

TEST(GrMatrix, MaxScaleFollowsTheFlags) {
  // The row lengths 1, 3 and 2 stay the same throughout and only the flags change, so each result
  // shows which rows the flags make it read.
  GrMatrix m = Make({1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 2, 0}, 0);
  EXPECT_EQ(GrMatrixMaxScale(m), 1.0f);  // flags promise no scale
  m.flags = GR_MAT_SCALED;
  EXPECT_NEAR(GrMatrixMaxScale(m), 1.0f, 0.01f);  // uniform: row 0 speaks for all
  m.flags = GR_MAT_SCALED | GR_MAT_NONUNIFORM;
  EXPECT_NEAR(GrMatrixMaxScale(m), 3.0f, 0.03f);
}

TEST(GrMatrix, RemovePartsTable) {
  // Rotation by a quarter turn with row lengths 2, 3, 4 and a translation.
  const GrMatrix m = Make({0, -2, 0, 5, 3, 0, 0, 6, 0, 0, 4, 7}, 0x7);
  // Part bit 1 removes the translation, 2 the rotation and 4 the scale; these are not the flag
  // bits. Removing the rotation leaves the row lengths 2, 3 and 4 on the diagonal, and removing
  // the scale leaves unit rows.
  struct Case {
    uint32_t parts;
    float r[3][3];
    float t[3];
    uint32_t flags;
    float tolerance;  // the fast roots
  } cases[] = {
      {6, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {5, 6, 7}, 0, 0},
      {7, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, 0, 0},
      {1, {{0, -2, 0}, {3, 0, 0}, {0, 0, 4}}, {0, 0, 0}, 0x7, 0},
      {2, {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}, {5, 6, 7}, 0x6, 0.03f},
      {4, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {5, 6, 7}, 0x1, 0.01f},
  };
  for (const Case& c : cases) {
    GrMatrix r = m;
    GrMatrixRemoveParts(&r, c.parts);
    EXPECT_EQ(r.flags, c.flags) << c.parts;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.m[i][j], c.r[i][j], c.tolerance) << c.parts;
      EXPECT_EQ(r.m[i][3], c.t[i]) << c.parts;
    }
  }
}

TEST(GrMatrix, ViewFramesPutTheDirectionOnTheThirdAxis) {
  // The offset (3, 4, 0) has length 5, so the forward direction is (0.6, 0.8, 0) and the target
  // must land at depth 5.
  const Vec3 eye = {1, 2, 3}, target = {4, 6, 3}, up = {0, 0, 1};  // 5 units away, level
  GrMatrix v;
  GrMatrixLookAt(&v, eye, target, up);
  EXPECT_EQ(v.flags, uint32_t(GR_MAT_ROTATED));
  Vec3 e = GrMatrixTransformPoint(v, eye), t = GrMatrixTransformPoint(v, target);
  Vec3 above = GrMatrixTransformPoint(v, {1, 2, 4});
  EXPECT_NEAR(Vec3LengthSq(e), 0, 1e-10);
  EXPECT_NEAR(t.x, 0, 1e-5);
  EXPECT_NEAR(t.y, 0, 1e-5);
  EXPECT_NEAR(t.z, 5, 1e-5);
  EXPECT_NEAR(above.y, 1, 1e-5);  // world up stays up
  // The frame's x axis is up × forward (left-handed: x right of the forward direction).
  Vec3 x = {v.m[0][0], v.m[0][1], v.m[0][2]};
  // The cross product works out to (-0.8, 0.6, 0).
  Vec3 expectedX = Vec3Normalize(Vec3Cross(up, {0.6f, 0.8f, 0}));
  EXPECT_NEAR(Vec3Dot(x, expectedX), 1, 1e-6);

  GrMatrix a;
  GrMatrixLookAlong(&a, eye, {0.6f, 0.8f, 0}, up);
  ExpectSame(a, v);  // looking along the direction to the target is the look-at
}

TEST(GrMatrix, PlainFourByFourIsTheRowVectorLayout) {
  GrMatrix m = Make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0);
  float out[16];
  GrMatrixToPlain4x4(m, out);
  // The output is the transpose: each column of the affine matrix becomes a row of four, and the
  // translation 4, 8, 12 ends up in the last row.
  const float expected[16] = {1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1};
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

}  // namespace

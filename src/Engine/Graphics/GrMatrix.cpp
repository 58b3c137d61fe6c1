// Affine 3x4 matrices with their kind flags.
#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Squared lengths differing from 1 (or each other) by this much count as scaled.
constexpr float kScaleTolerance = 0.01f;

Vec3 GrMatrixRow(const GrMatrix& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }
Vec3 Column(const GrMatrix& m, int j) { return {m.m[0][j], m.m[1][j], m.m[2][j]}; }

// MathFastSqrt works in place on the by-value copy, so the caller's number is untouched.
float GrMatrixFastSqrt(float x) {
  if (x == 0.0f) return 0.0f;  // the table form needs a non-zero input
  MathFastSqrt(&x);
  return x;
}

// The product of two 3x4 matrices given as rows; `out` may alias either.
void Multiply(float out[3][4], const float a[3][4], const float b[3][4]) {
#if defined(__x86_64__)
  // Row i of the product is a[i][0] b0 + a[i][1] b1 + a[i][2] b2 over b's
  // rows, summed in that order as the plain loop does, then a[i]'s
  // translation; the other lanes add -0, which leaves every number as it is.
  const __m128 b0 = _mm_loadu_ps(b[0]), b1 = _mm_loadu_ps(b[1]), b2 = _mm_loadu_ps(b[2]);
  // Results are held back until all three rows are done. Storing row 0 at once would change the
  // input of rows 1 and 2 when `out` is `a`.
  __m128 r[3];
  for (int i = 0; i < 3; ++i) {
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a[i][0]), b0), _mm_mul_ps(_mm_set1_ps(a[i][1]), b1));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(a[i][2]), b2));
    r[i] = _mm_add_ps(v, _mm_setr_ps(-0.0f, -0.0f, -0.0f, a[i][3]));
  }
  for (int i = 0; i < 3; ++i) _mm_storeu_ps(out[i], r[i]);
#else
  float r[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      float v = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
      // The missing fourth row of `b` counts as (0, 0, 0, 1), so a's translation enters the last
      // column only.
      if (j == 3) v += a[i][3];
      r[i][j] = v;
    }
  }
  std::memcpy(out, r, sizeof r);
#endif
}

uint32_t ClassifyLengths(float l0, float l1, float l2, bool three) {
  uint32_t flags = 0;
  bool scaled = std::fabs(l0 - 1.0f) > kScaleTolerance || std::fabs(l1 - 1.0f) > kScaleTolerance ||
                (three && std::fabs(l2 - 1.0f) > kScaleTolerance);
  if (scaled) {
    flags |= GR_MAT_SCALED;
    if (std::fabs(l0 - l1) > kScaleTolerance || (three && std::fabs(l0 - l2) > kScaleTolerance)) {
      flags |= GR_MAT_NONUNIFORM;
    }
  }
  return flags;
}

}  // namespace

// Zero flags promise a linear part without rotation or scale; a translation has no flag among
// those set here.
void GrMatrixIdentity(GrMatrix* out) {
  *out = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
}

void GrMatrixFromRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4]) {
  std::memcpy(out->m[0], row0, 16);
  std::memcpy(out->m[1], row1, 16);
  std::memcpy(out->m[2], row2, 16);
  const auto& m = out->m;
  uint32_t flags = 0;
  // An exact test without tolerance: the smallest non-zero entry off the diagonal marks the matrix
  // as rotated.
  if (m[0][1] != 0 || m[0][2] != 0 || m[1][0] != 0 || m[1][2] != 0 || m[2][0] != 0 || m[2][1] != 0) {
    flags |= GR_MAT_ROTATED;
  }
  flags |= ClassifyLengths(Vec3LengthSq(GrMatrixRow(*out, 0)), Vec3LengthSq(GrMatrixRow(*out, 1)), Vec3LengthSq(GrMatrixRow(*out, 2)), true);
  out->flags = flags;
}

void GrMatrixFrom2dRows(GrMatrix* out, const float row0[3], const float row1[3]) {
  float a = row0[0], b = row0[1], c = row1[0], d = row1[1];
  *out = GrMatrix{{{a, b, 0, row0[2]}, {c, d, 0, row1[2]}, {0, 0, 1, 0}}, 0};
  uint32_t flags = (b != 0 || c != 0) ? GR_MAT_ROTATED : 0u;
  // The z row is left at 1 and kept out of the comparison, so a 2D scale of 2 on both axes (4 and
  // 4 squared) stays uniform.
  out->flags = flags | ClassifyLengths(a * a + b * b, c * c + d * d, 1.0f, false);
}

// Applied to a point, the product acts as `b` first and then `a`. The flags are joined and not
// measured again, so they can overstate: a rotation composed with its inverse still says rotated.
GrMatrix* GrMatrixCompose(GrMatrix* out, const GrMatrix& a, const GrMatrix& b) {
  uint32_t flags = a.flags | b.flags;
  Multiply(out->m, a.m, b.m);
  out->flags = flags;
  return out;
}

GrMatrix* GrMatrixComposeRows(GrMatrix* out, const GrMatrix& a, const float rows[12], uint32_t flags) {
  float b[3][4];
  std::memcpy(b, rows, sizeof b);
  uint32_t f = a.flags | flags;
  Multiply(out->m, a.m, b);
  out->flags = f;
  return out;
}

// The mirror of GrMatrixComposeRows: here the rows act after `a`. `flags` must describe the rows,
// since they are not classified.
GrMatrix* GrMatrixPreComposeRows(GrMatrix* out, const float rows[12], uint32_t flags, const GrMatrix& a) {
  float b[3][4];
  std::memcpy(b, rows, sizeof b);
  uint32_t f = a.flags | flags;
  Multiply(out->m, b, a.m);
  out->flags = f;
  return out;
}

GrMatrix* GrMatrixTranslate(GrMatrix* out, const GrMatrix& a, const Vec3& v) {
  GrMatrix r = a;
  // The offset goes through a's linear part, so it is measured in a's input space: with a scale of
  // 2, moving by 1 shifts the result by 2. GrMatrixPreTranslate adds the offset unscaled, in
  // output space.
  for (int i = 0; i < 3; ++i) r.m[i][3] = a.m[i][0] * v.x + a.m[i][1] * v.y + a.m[i][2] * v.z + a.m[i][3];
  *out = r;
  return out;
}

GrMatrix* GrMatrixPreTranslate(GrMatrix* out, const Vec3& v, const GrMatrix& a) {
  GrMatrix r = a;
  r.m[0][3] += v.x;
  r.m[1][3] += v.y;
  r.m[2][3] += v.z;
  *out = r;
  return out;
}

// For a rotation with uniform scale s, the inverse is the transpose over s squared. With scale 2
// and x translation 6, s2 is 4: the diagonal becomes 2 / 4 = 0.5 and the translation -(2 * 6) / 4
// = -3. The scale must not be zero.
void GrMatrixInvertAffine(GrMatrix* m) {
  EDASSERTMSG((m->flags & (GR_MAT_NONUNIFORM | GR_MAT_OFFCENTRE)) == 0, "GrMatrixInvertAffine: not uniform");
  float s2 = Vec3LengthSq(GrMatrixRow(*m, 0));
  float inv = 1.0f / s2;
  GrMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = m->m[j][i];
  }
  for (int i = 0; i < 3; ++i) {
    r.m[i][3] = -(r.m[i][0] * m->m[0][3] + r.m[i][1] * m->m[1][3] + r.m[i][2] * m->m[2][3]);
  }
  // Scaling waits until the translation has been formed from the unscaled transpose, so both parts
  // get the factor exactly once.
  for (auto& row : r.m) {
    for (float& v : row) v *= inv;
  }
  r.flags = m->flags;
  *m = r;
}

namespace {
// The adjugate over the determinant when |det| exceeds `threshold`, else twelve zeros.
bool InvertAbove(GrMatrix* m, float threshold) {
  const auto& a = m->m;
  float det = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * a[2][2] - (a[0][0] * a[2][1] - a[0][1] * a[2][0]) * a[1][2] +
              a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  GrMatrix r{};
  r.flags = m->flags;
  // The comparison is strict, so a threshold of 0 still rejects a zero determinant, and a NaN
  // fails too. A uniform scale of 0.001 has a determinant near 1e-9: GrMatrixInvertGeneral yields
  // zeros for it, GrMatrixInvertNonSingular inverts it.
  bool invertible = std::fabs(det) > threshold;
  if (invertible) {
    float inv = 1.0f / det;
    r.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inv;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    r.m[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * inv;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    r.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inv;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    for (int i = 0; i < 3; ++i) {
      // The linear part already contains the division by the determinant, so the translation needs
      // no further factor.
      r.m[i][3] = -(r.m[i][0] * a[0][3] + r.m[i][1] * a[1][3] + r.m[i][2] * a[2][3]);
    }
  }
  *m = r;
  return invertible;
}
}  // namespace

// Mirroring matrices (negative determinant) invert like any other; only a
// (near-)singular one has no inverse.
void GrMatrixInvertGeneral(GrMatrix* m) { InvertAbove(m, 1e-8f); }

// Projections of large depth have tiny determinants that are still exact.
bool GrMatrixInvertNonSingular(GrMatrix* m) { return InvertAbove(m, 0.0f); }

// Trusts the flags: unscaled returns 1 without measuring, and a uniform matrix needs just row 0.
// Otherwise the longest row decides.
float GrMatrixMaxScale(const GrMatrix& m) {
  if (!(m.flags & GR_MAT_SCALED)) return 1.0f;
  float l = Vec3LengthSq(GrMatrixRow(m, 0));
  if (m.flags & GR_MAT_NONUNIFORM) l = std::fmax(l, std::fmax(Vec3LengthSq(GrMatrixRow(m, 1)), Vec3LengthSq(GrMatrixRow(m, 2))));
  return GrMatrixFastSqrt(l);
}

// Bit 1 drops the translation, 2 the rotation and 4 the scale. Rotation alone leaves the row
// lengths on the diagonal, so a first row of (0, 3, 0) becomes (3, 0, 0); with 4 as well the
// diagonal is 1.
void GrMatrixRemoveParts(GrMatrix* m, uint32_t parts) {
  if (parts & 2) {
    float len[3];
    for (int i = 0; i < 3; ++i) len[i] = (parts & 4) ? 1.0f : GrMatrixFastSqrt(Vec3LengthSq(GrMatrixRow(*m, i)));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m->m[i][j] = i == j ? len[i] : 0.0f;
    }
  } else if (parts & 4) {
    for (auto& row : m->m) {
      float l = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
      if (l == 0.0f) continue;  // a zero row has no direction to keep
      // Turns the squared length into its reciprocal root in place, so the multiplication below
      // gives the row a length of about 1.
      MathFastRsqrt(&l);
      for (int j = 0; j < 3; ++j) row[j] *= l;
    }
  }
  if (parts & 1) m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
  if (parts & 4) m->flags &= ~(uint32_t)(GR_MAT_SCALED | GR_MAT_NONUNIFORM);
  if (parts & 2) m->flags &= ~(uint32_t)GR_MAT_ROTATED;
}

Vec3 GrMatrixTransformVector(const GrMatrix& m, const Vec3& v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

Vec3 GrMatrixTransformPoint(const GrMatrix& m, const Vec3& p) {
  Vec3 r = GrMatrixTransformVector(m, p);
  return {r.x + m.m[0][3], r.y + m.m[1][3], r.z + m.m[2][3]};
}

// Multiplies by the transpose, which undoes a rotation but applies a uniform scale a second time;
// dividing by the squared scale corrects that. With scale 2, (2, 0, 0) becomes (4, 0, 0) and then
// (1, 0, 0).
Vec3 GrMatrixInverseTransformVector(const GrMatrix& m, const Vec3& v) {
  EDASSERTMSG((m.flags & (GR_MAT_SCALED | GR_MAT_NONUNIFORM)) != (GR_MAT_SCALED | GR_MAT_NONUNIFORM),
              "GrMatrixInverseTransformPoint: non-uniform scale");
  Vec3 r = {Vec3Dot(Column(m, 0), v), Vec3Dot(Column(m, 1), v), Vec3Dot(Column(m, 2), v)};
  if (m.flags & GR_MAT_SCALED) Vec3DivScalar(r, Vec3LengthSq(Column(m, 0)));
  return r;
}

Vec3 GrMatrixInverseTransformPoint(const GrMatrix& m, const Vec3& p) {
  // The translation was added last going forward, so it has to come off before the linear part is
  // undone.
  return GrMatrixInverseTransformVector(m, {p.x - m.m[0][3], p.y - m.m[1][3], p.z - m.m[2][3]});
}

namespace {
// The axes become rows, and each translation entry is chosen so that `origin` maps to zero. The
// axes must be perpendicular and of unit length, since no scale flag is set.
void SetFrame(GrMatrix* out, const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& origin) {
  *out = GrMatrix{{{x.x, x.y, x.z, -Vec3Dot(x, origin)},
                   {y.x, y.y, y.z, -Vec3Dot(y, origin)},
                   {z.x, z.y, z.z, -Vec3Dot(z, origin)}},
                  GR_MAT_ROTATED};
}
}  // namespace

// `forward` is used as given and must have unit length, unlike in GrMatrixLookAt, which normalizes
// its own. `up` must not be parallel to it, or the cross product vanishes. With up (0, 1, 0) and
// forward (0, 0, 1), x is (1, 0, 0) and y is (0, 1, 0).
void GrMatrixLookAlong(GrMatrix* out, const Vec3& position, const Vec3& forward, const Vec3& up) {
  Vec3 x = Vec3Normalize(Vec3Cross(up, forward));
  Vec3 y = Vec3Normalize(Vec3Cross(forward, x));
  SetFrame(out, x, y, forward, position);
}

void GrMatrixLookAt(GrMatrix* out, const Vec3& eye, const Vec3& target, const Vec3& up) {
  Vec3 f = Vec3Normalize(Vec3Diff(target, eye));
  Vec3 s = Vec3Normalize(Vec3Cross(up, f));
  // Rebuilt from the other two axes, so `up` need not be perpendicular to the view direction.
  Vec3 v = Vec3Normalize(Vec3Cross(f, s));
  SetFrame(out, s, v, f, eye);
}

// The axis must have unit length. A quarter turn about z gives the rows (0, 1, 0) and (-1, 0, 0),
// so GrMatrixTransformVector takes +y to +x.
void GrMatrixRotation(GrMatrix* out, const Vec3& axis, float angle) {
  float c = std::cos(angle), s = std::sin(angle), u = 1.0f - c;
  float x = axis.x, y = axis.y, z = axis.z;
  *out = GrMatrix{{{c + x * x * u, x * y * u + z * s, x * z * u - y * s, 0},
                   {x * y * u - z * s, c + y * y * u, y * z * u + x * s, 0},
                   {x * z * u + y * s, y * z * u - x * s, c + z * z * u, 0}},
                  GR_MAT_ROTATED};
}

// Writes column after column, which puts the translation at out[12] to out[14] and the added
// bottom row 0, 0, 0, 1 at indices 3, 7, 11 and 15.
void GrMatrixToPlain4x4(const GrMatrix& m, float out[16]) {
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 3; ++i) out[j * 4 + i] = m.m[i][j];
    out[j * 4 + 3] = j == 3 ? 1.0f : 0.0f;
  }
}

// The five transform stacks, the kept inverse of the projection stack, and the
// camera states built from the projection and the view.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrInternal.h"

#include <cmath>
#include <cstring>

// Keeps stacks of 3 x 4 matrices where operations compose onto the top and a push opens a level
// that a pop throws away. What is appended to the projection stack is matched by its inverse on a
// sixth stack, so screen points can be taken back to world space without inverting a projection.
// The camera is a snapshot of the view and projection tops, with frustum planes, built when first
// asked for. Touch drops it when an operation is about to change either stack, and cameras without
// other holders are recycled through a free list. All of this state is global.
#define GRTRANS_ASSERT(expr) EDASSERTMSG(expr, "GrTrans")

namespace {

constexpr uint32_t kEntries = 96;
constexpr uint32_t kLevels = 30;
constexpr uint32_t kInverse = 5;  // moves in step with stack 0 and holds its inverse
// The near plane lies at this fraction of the depth: for a depth of 1000 it is at about 0.98.
constexpr float kNearFraction = 1.0f / 1024.0f;

// All levels share one entries array. With top at 3, a push sets saved[1] = 3 and copies nothing;
// the new level's own entries start at 4, and a pop puts top back to 3.
struct GrTransStack {
  uint32_t saved[kLevels];  // saved[k]: the top when level k was opened
  uint32_t depth;
  GrMatrix entries[kEntries];
  uint32_t top;
};

constexpr GrTransStack StartStack() {
  GrTransStack s{};
  // Entry 0 is the identity and saved[0] is 0, so there is a top to compose with, and a base for
  // level 0, from the start.
  s.entries[0] = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
  return s;
}

// Set up at compile time, so the stacks are ready even for constructors of other static objects.
constinit GrTransStack g_stacks[6] = {StartStack(), StartStack(), StartStack(),
                                      StartStack(), StartStack(), StartStack()};

// The current camera state and the recycled ones. At exit both must be empty:
// the last device's destruction releases them.
struct CameraHolder {
  // The holder owns one reference on the current camera and on each one in the free list, which is
  // chained through nextFree.
  CIGrCamera* current = nullptr;
  CIGrCamera* freeList = nullptr;
  ~CameraHolder() { EDASSERTMSG(!current && !freeList, "GrTrans: camera states left at exit"); }
};
CameraHolder g_cameras;

void CheckStack(uint32_t s) { GRTRANS_ASSERT(s < GR_STACK_COUNT); }
GrMatrix& TopOf(uint32_t s) { return g_stacks[s].entries[g_stacks[s].top]; }
const GrMatrix& LevelBase(uint32_t s) { return g_stacks[s].entries[g_stacks[s].saved[g_stacks[s].depth]]; }

// m may be an entry of this same stack, as in OwnTop, because the write goes to the next slot and
// nothing moves.
void GrTransAppend(uint32_t s, const GrMatrix& m) {
  GrTransStack& st = g_stacks[s];
  GRTRANS_ASSERT(st.top + 1 < kEntries);
  st.entries[++st.top] = m;
}

// top ∘ m appended.
void AppendProduct(uint32_t s, const GrMatrix& m) {
  GrMatrix r;
  GrMatrixCompose(&r, TopOf(s), m);
  GrTransAppend(s, r);
}

// The kept inverse of a matrix appended on stack 0: inverse(M) ∘ top(5).
void AppendKeptInverse(const GrMatrix& inverse) {
  // The inverse of top ∘ M is inverse(M) ∘ inverse(top), so the new factor goes in front here
  // while M itself goes behind.
  GrMatrix r;
  GrMatrixCompose(&r, inverse, TopOf(kInverse));
  GrTransAppend(kInverse, r);
}

// The top, made the level's own entry first when it is the level base.
GrMatrix& OwnTop(uint32_t s) {
  GrTransStack& st = g_stacks[s];
  // The base entry belongs to the level below. Changing it in place would leave the change behind
  // after a pop, so it is copied first: with top and saved both 3, the copy becomes entry 4.
  if (st.top == st.saved[st.depth]) GrTransAppend(s, st.entries[st.top]);
  return st.entries[st.top];
}

void DropCamera() {
  if (CIGrCamera* camera = g_cameras.current) {
    // Cleared before the release, so the holder never points at a camera that is already in the
    // free list.
    g_cameras.current = nullptr;
    GrTransReleaseCamera(camera);
  }
}

// Every operation on the projection or the view invalidates the snapshot.
void Touch(uint32_t s) {
  CheckStack(s);
  // Relies on the projection and the view having the lowest stack numbers.
  if (s <= GR_STACK_VIEW) DropCamera();
}

GrMatrix Rows(float r00, float r01, float r02, float r03, float r10, float r11, float r12, float r13, float r20,
              float r21, float r22, float r23, uint32_t flags) {
  return GrMatrix{{{r00, r01, r02, r03}, {r10, r11, r12, r13}, {r20, r21, r22, r23}}, flags};
}

// Transposed rotation and negated rotated translation: the inverse of a rigid matrix.
GrMatrix RigidInverse(const GrMatrix& m) {
  // True only for a rotation with a translation. The scaling operations can't use it and write out
  // their inverses by hand.
  GrMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = m.m[j][i];
  }
  for (int i = 0; i < 3; ++i) r.m[i][3] = -(r.m[i][0] * m.m[0][3] + r.m[i][1] * m.m[1][3] + r.m[i][2] * m.m[2][3]);
  r.flags = m.flags;
  return r;
}

uint32_t ScaleFlags(const Vec3& s) {
  // Scales count as equal while the squared differences add up to less than 0.0001, which is a
  // difference of about 0.01. (1, 1, 1.005) gives 0.000025 and stays uniform.
  float a = s.y - s.z, b = s.x - s.y;
  return a * a + b * b >= 0.0001f ? GR_MAT_SCALED | GR_MAT_NONUNIFORM : GR_MAT_SCALED;
}

// Appends m on the stack and, on stack 0, its inverse on the kept inverse.
void AppendWithInverse(uint32_t s, const GrMatrix& m, const GrMatrix& inverse) {
  // Both stacks grow by one entry together. Pushes and pops rely on this, as they use the same
  // counts on either stack.
  AppendProduct(s, m);
  if (s == GR_STACK_PROJECTION) AppendKeptInverse(inverse);
}

void CheckViewUniform(const GrMatrix& view) {
  GRTRANS_ASSERT(!(view.flags & GR_MAT_NONUNIFORM));
}

// A point of the projection's normalised space (x, y in -1..1, z = w / depth)
// in world space.
Vec3 ToWorld(const GrMatrix& view, const Vec3& p) {
  // First from the projection's space to view space, then to world space. It reads the live kept
  // inverse, not a camera's copy, so the projection must still be the one that belongs to view.
  return GrMatrixInverseTransformPoint(view, GrMatrixTransformPoint(TopOf(kInverse), p));
}

void DoPush(uint32_t s) {
  GrTransStack& st = g_stacks[s];
  GRTRANS_ASSERT(st.depth + 1 < kLevels);
  st.saved[++st.depth] = st.top;
}

// Closes n levels and returns to the top as it was before the outermost of them opened. At depth 3
// with n = 2, top becomes saved[2] and depth 1.
void DoPop(uint32_t s, uint32_t n) {
  GrTransStack& st = g_stacks[s];
  GRTRANS_ASSERT(n != 0 && n <= st.depth);
  st.top = st.saved[st.depth - n + 1];
  st.depth -= n;
}

// With n = 0 a plain push. Otherwise it closes n - 1 levels and empties the one it lands on,
// leaving that open: at depth 3, n = 1 goes back to saved[3] at depth 3, and n = 2 to saved[2] at
// depth 2.
void DoPushSelect(uint32_t s, uint32_t n) {
  if (n == 0) return DoPush(s);
  GrTransStack& st = g_stacks[s];
  GRTRANS_ASSERT(n <= st.depth + 1);
  st.depth = st.depth + 1 - n;
  st.top = st.saved[st.depth];
}

// Replaces all the level has built up with m alone. The base below it is kept for the pop.
void DoStartLevel(uint32_t s, const GrMatrix& m) {
  GrTransStack& st = g_stacks[s];
  GRTRANS_ASSERT(st.saved[st.depth] + 1 < kEntries);
  st.top = st.saved[st.depth] + 1;
  st.entries[st.top] = m;
}

}  // namespace

// ---- Stack operations ------------------------------------------------------------------

void GrTransIdentity(uint32_t stack) {
  Touch(stack);
  GrMatrix id;
  GrMatrixIdentity(&id);
  DoStartLevel(stack, id);
  if (stack == GR_STACK_PROJECTION) DoStartLevel(kInverse, id);
}

void GrTransMultiply(uint32_t stack, const float row0[4], const float row1[4], const float row2[4]) {
  Touch(stack);
  GrMatrix m;
  // Each row is four floats, the last being the translation.
  std::memcpy(m.m[0], row0, 16);
  std::memcpy(m.m[1], row1, 16);
  std::memcpy(m.m[2], row2, 16);
  m.flags = GR_MAT_ROTATED;
  // The multiplied matrix is taken to be rigid for the kept inverse.
  AppendWithInverse(stack, m, RigidInverse(m));
}

void GrTransTranslate(uint32_t stack, const Vec3& v) {
  Touch(stack);
  // Changes the top in place instead of appending, so a run of translations uses up no more than
  // one entry.
  GrMatrix& top = OwnTop(stack);
  GrMatrixTranslate(&top, top, v);
  if (stack == GR_STACK_PROJECTION) {
    GrMatrix& inv = OwnTop(kInverse);
    // The inverse of a translation that goes behind the matrix is the opposite translation in
    // front of the inverse, hence the pre-translate.
    GrMatrixPreTranslate(&inv, {-v.x, -v.y, -v.z}, inv);
  }
}

void GrTransRotate(uint32_t stack, const Vec3& axis, float angle) {
  Touch(stack);
  // The axis must have unit length. The tolerance is on the squared length, so about 1 percent on
  // the length itself.
  GRTRANS_ASSERT(std::fabs(Vec3LengthSq(axis) - 1.0f) < 0.02f);
  GrMatrix r;
  GrMatrixRotation(&r, axis, angle);
  AppendWithInverse(stack, r, RigidInverse(r));
}

void GrTransScaleUniform(uint32_t stack, float s) {
  Touch(stack);
  GRTRANS_ASSERT(stack != GR_STACK_VIEW);
  // Texture coordinates may take any factor, zero and negative ones included.
  if (stack != GR_STACK_TEXCOORD) GRTRANS_ASSERT(s > 0.0f && s < 10000.0f);
  GrMatrix m = Rows(s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, GR_MAT_SCALED);
  if (stack != GR_STACK_PROJECTION) return AppendProduct(stack, m);
  float r = 1.0f / s;
  AppendWithInverse(stack, m, Rows(r, 0, 0, 0, 0, r, 0, 0, 0, 0, r, 0, GR_MAT_SCALED));
}

namespace {
void ScaleTranslate(uint32_t stack, const Vec3& s, const Vec3& t, bool mirrorsAllowed) {
  Touch(stack);
  GRTRANS_ASSERT(stack != GR_STACK_VIEW);
  if (!mirrorsAllowed) GRTRANS_ASSERT(s.x > 0.0f && s.y > 0.0f && s.z > 0.0f);
  uint32_t flags = ScaleFlags(s);
  GrMatrix m = Rows(s.x, 0, 0, t.x, 0, s.y, 0, t.y, 0, 0, s.z, t.z, flags);
  if (stack != GR_STACK_PROJECTION) return AppendProduct(stack, m);
  // Stack 0 never takes a zero scale: its inverse is kept.
  GRTRANS_ASSERT(s.x != 0.0f && s.y != 0.0f && s.z != 0.0f);
  // Solves x' = s * x + t for x. With s = 2 and t = 6, 1 goes to 8, and 8 / 2 - 6 / 2 gives 1
  // again.
  GrMatrix inverse = Rows(1 / s.x, 0, 0, -t.x / s.x, 0, 1 / s.y, 0, -t.y / s.y, 0, 0, 1 / s.z, -t.z / s.z, flags);
  AppendWithInverse(stack, m, inverse);
}
}  // namespace

void GrTransScale(uint32_t stack, const Vec3& s) {
  ScaleTranslate(stack, s, {0, 0, 0}, stack == GR_STACK_TEXCOORD || stack == GR_STACK_BUMP);
}

void GrTransScaleTranslate(uint32_t stack, const Vec3& s, const Vec3& t) {
  ScaleTranslate(stack, s, t, stack == GR_STACK_TEXCOORD);
}

void GrTransLookAt(uint32_t stack, const Vec3& eye, const Vec3& target, const Vec3& up) {
  Touch(stack);
  GRTRANS_ASSERT(std::fabs(std::sqrt(Vec3LengthSq(up)) - 1.0f) < 0.01f);
  GrMatrix v;
  GrMatrixLookAt(&v, eye, target, up);
  AppendWithInverse(stack, v, RigidInverse(v));
}

// Maps the rectangle r, lying at the given depth, onto -1..1 after the division by w = z / depth.
// For x from -1 to 3 at depth 2, w is 4 and sx is -0.25, so x = 3, z = 2 gives 1.5 - 0.5 = 1 and x
// = -1 gives -1. The width, height and depth must not be 0.
void GrTransWindow(uint32_t stack, const GrRect4& r, float depth) {
  Touch(stack);
  GRTRANS_ASSERT(stack != GR_STACK_VIEW);
  float w = r.x1 - r.x0, h = r.y1 - r.y0;
  float sx = -(r.x1 + r.x0) / (depth * w), sy = -(r.y1 + r.y0) / (depth * h);
  uint32_t flags = GR_MAT_SCALED | GR_MAT_NONUNIFORM | (sx != 0.0f || sy != 0.0f ? GR_MAT_OFFCENTRE : 0u);
  GrMatrix m = Rows(2 / w, 0, sx, 0, 0, 2 / h, sy, 0, 0, 0, 1 / depth, 0, flags);
  GrMatrix inverse =
      Rows(w / 2, 0, (r.x1 + r.x0) / 2, 0, 0, h / 2, (r.y1 + r.y0) / 2, 0, 0, 0, depth, 0, flags);
  AppendWithInverse(stack, m, inverse);
}

bool GrTransNarrowProjection(const GrRect4& ndc) {
  const GrMatrix& p = TopOf(GR_STACK_PROJECTION);
  const auto& m = p.m;
  // Accepts only the shape GrTransWindow produces: no rotation, no translation and positive
  // scales. Anything else returns false with the stack untouched.
  if ((p.flags & GR_MAT_ORTHO) || m[0][1] != 0 || m[1][0] != 0 || m[0][3] != 0 || m[1][3] != 0 || m[2][0] != 0 ||
      m[2][1] != 0 || m[2][3] != 0 || !(m[0][0] > 0) || !(m[1][1] > 0) || !(m[2][2] > 0))
    return false;
  // The window the projection maps onto -1..1 at its depth.
  const float depth = 1 / m[2][2], w = 2 / m[0][0], h = 2 / m[1][1];
  // Undoes the off-centre terms. In the example of -1..3 at depth 2, 0.25 * 2 * 4 / 2 gives back
  // the centre 1, and the ndc range 0..1 then selects 1..3.
  const float cx = -m[0][2] * depth * w / 2, cy = -m[1][2] * depth * h / 2;
  const GrRect4 part = {cx + ndc.x0 * w / 2, cy + ndc.y0 * h / 2, cx + ndc.x1 * w / 2, cy + ndc.y1 * h / 2};
  // Written as a negation so that NaN edges fail too.
  if (!(part.x0 < part.x1 && part.y0 < part.y1) || !std::isfinite(depth)) return false;
  // p and m refer to the stack's own top, which this call may overwrite, so all that is needed
  // from them has to be worked out by now.
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransWindow(GR_STACK_PROJECTION, part, depth);
  return true;
}

void GrTransPerspective(uint32_t stack, uint32_t fovMode, float fov, float depth, float aspect) {
  float t = std::tan(fov / 2) * depth;
  float halfW, halfH;
  switch (fovMode) {
    case GR_FOV_DIAGONAL: {
      // The diagonal is measured as if the screen were no wider than 16:9.
      float m = std::fmin(aspect, 1.7777778f);
      // Splits the half diagonal t into height and width. For 4:3 the root is 1.667, so t = 5
      // gives a half height of 3 and a half width of 4. On wider screens than 16:9 the height
      // stays that of 16:9 and only the width grows.
      halfH = t / std::sqrt(m * m + 1);
      halfW = halfH * aspect;
      break;
    }
    case GR_FOV_HORIZONTAL:
      halfW = t;
      halfH = t / aspect;
      break;
    case GR_FOV_VERTICAL:
      halfH = t;
      halfW = halfH * aspect;
      break;
    default:
      GRTRANS_ASSERT(!"field-of-view mode");
      return;
  }
  GrTransWindow(stack, {-halfW, -halfH, halfW, halfH}, depth);
}

void GrTransPerspectiveForScreen(uint32_t fovMode, float fov, float depth) {
  float aspect = 1.0f;
  // Without a device, or while it reports a zero size, the aspect stays 1, which also avoids
  // dividing by 0.
  if (GrDeviceExists()) {
    uint32_t width = GrDeviceGetOption(nullptr, 10), height = GrDeviceGetOption(nullptr, 11);
    if (width && height) aspect = (float)width / (float)height;
  }
  GrTransPerspective(GR_STACK_PROJECTION, fovMode, fov, depth, aspect);
}

// With a half height of 1, the half width is the aspect and the half diagonal is r. The tangent is
// scaled by the ratio of the two extents: 90 degrees vertical at aspect 2 gives 2 * atan(2), about
// 127 degrees horizontal.
float GrTransConvertFov(uint32_t from, uint32_t to, float fov, float aspect) {
  GRTRANS_ASSERT(from <= GR_FOV_VERTICAL && to <= GR_FOV_VERTICAL);
  if (from == to) return fov;
  float e = std::tan(fov / 2), r = std::sqrt(aspect * aspect + 1);
  float y = 0, x = 0;
  switch (from * 3 + to) {
    case 0 * 3 + 1: y = aspect, x = r / e; break;
    case 0 * 3 + 2: y = 1, x = r / e; break;
    case 1 * 3 + 0: y = r, x = aspect / e; break;
    case 1 * 3 + 2: y = 1, x = aspect / e; break;
    case 2 * 3 + 0: y = r, x = 1 / e; break;
    default /* 2, 1 */: y = aspect, x = 1 / e; break;
  }
  return 2 * std::atan2(y, x);
}

void GrTransOrtho(uint32_t stack, const GrRect4& r, float depth) {
  Touch(stack);
  float w = r.x1 - r.x0, h = r.y1 - r.y0;
  constexpr uint32_t flags = GR_MAT_ORTHO | GR_MAT_SCALED | GR_MAT_NONUNIFORM;
  // The centre shift sits in the translation column, not in the z column as in GrTransWindow,
  // since there is no division by w here. For x from 0 to 4, x' = x / 2 - 1.
  GrMatrix m = Rows(2 / w, 0, 0, -(r.x0 + r.x1) / w, 0, 2 / h, 0, -(r.y0 + r.y1) / h, 0, 0, 1 / depth, 0, flags);
  GrMatrix inverse = Rows(w / 2, 0, 0, (r.x0 + r.x1) / 2, 0, h / 2, 0, (r.y0 + r.y1) / 2, 0, 0, depth, 0, flags);
  AppendWithInverse(stack, m, inverse);
}

void GrTransRemapRect(uint32_t stack, const GrRect4& s, const GrRemapTarget& t) {
  Touch(stack);
  GRTRANS_ASSERT(stack != GR_STACK_VIEW);
  // b and d are the size ratios, f and g the shifts between the centres. Remapping -1..1 to 0..1
  // with scale 1 and no offset gives b = 0.5 and f = 0.5, so -1 lands on 0 and 1 on 1.
  float b = (t.target.x1 - t.target.x0) / (s.x1 - s.x0) * t.scaleX;
  float d = (t.target.y1 - t.target.y0) / (s.y1 - s.y0) * t.scaleY;
  float f = ((t.target.x0 + t.target.x1) - (s.x0 + s.x1)) / 2 + t.offsetX;
  float g = ((t.target.y0 + t.target.y1) - (s.y0 + s.y1)) / 2 + t.offsetY;
  uint32_t flags = b == 1.0f && d == 1.0f ? 0u : b != d ? GR_MAT_SCALED | GR_MAT_NONUNIFORM : GR_MAT_SCALED;
  GrMatrix m, inverse;
  // Under a projection the shift must grow with z to survive the later division by w, so it goes
  // in the z column.
  if (t.projective) {
    if (f != 0.0f || g != 0.0f) flags |= GR_MAT_OFFCENTRE;
    m = Rows(b, 0, f, 0, 0, d, g, 0, 0, 0, 1, 0, flags);
    inverse = Rows(1 / b, 0, -f / b, 0, 0, 1 / d, -g / d, 0, 0, 0, 1, 0, flags);
  } else {
    m = Rows(b, 0, 0, f, 0, d, 0, g, 0, 0, 1, 0, flags);
    inverse = Rows(1 / b, 0, 0, -f / b, 0, 1 / d, 0, -g / d, 0, 0, 1, 0, flags);
  }
  // Only stack 0 uses the inverse, so a zero scale is refused there alone.
  if (stack == GR_STACK_PROJECTION) GRTRANS_ASSERT(b != 0.0f && d != 0.0f);
  AppendWithInverse(stack, m, inverse);
}

void GrTransOrthonormalize(uint32_t stack, uint32_t parts) {
  Touch(stack);
  // OwnTop keeps the level's base intact, and the kept inverse loses the same parts so that it
  // stays in step.
  GrMatrixRemoveParts(&OwnTop(stack), parts);
  if (stack == GR_STACK_PROJECTION) GrMatrixRemoveParts(&OwnTop(kInverse), parts);
}

void GrTransInvertTop(uint32_t stack) {
  Touch(stack);
  GRTRANS_ASSERT(g_stacks[stack].depth != 0);
  // Copies, because the pop and the append below reuse these slots. If the top is parent ∘ L, then
  // inverse(top) ∘ parent is inverse(L), which becomes the new top: what the closed level had
  // added, inverted.
  GrMatrix p = TopOf(stack), parent = LevelBase(stack);
  if (stack != GR_STACK_PROJECTION) {
    GrMatrix inverse = p;
    // A nonuniform scale or an off-centre term needs the general inversion; other matrices take
    // the affine one.
    if (p.flags & (GR_MAT_NONUNIFORM | GR_MAT_OFFCENTRE)) {
      GrMatrixInvertGeneral(&inverse);
    } else {
      GrMatrixInvertAffine(&inverse);
    }
    DoPop(stack, 1);
    GrTransAppend(stack, *GrMatrixCompose(&inverse, inverse, parent));
    return;
  }
  GrMatrix inverse = TopOf(kInverse), parentInverse = LevelBase(kInverse);
  DoPop(stack, 1);
  DoPop(kInverse, 1);
  GrTransAppend(stack, *GrMatrixCompose(&inverse, inverse, parent));
  // inverse(parent) ∘ top is L itself, the exact inverse of what was just appended on stack 0, so
  // no matrix has to be inverted here.
  GrTransAppend(kInverse, *GrMatrixCompose(&parentInverse, parentInverse, p));
}

void GrTransMultiplyInverseView(uint32_t stack) {
  Touch(stack);
  GrMatrix view = TopOf(GR_STACK_VIEW), inverse = view;
  GrMatrixInvertAffine(&inverse);
  // Each is the other's inverse, so the view itself serves as the kept inverse.
  AppendWithInverse(stack, inverse, view);
}

void GrTransPushObjectInverse(uint32_t stack) {
  Touch(stack);
  const GrMatrix object = TopOf(GR_STACK_OBJECT);
  GrMatrix inverse = object;
  if (object.flags & (GR_MAT_NONUNIFORM | GR_MAT_OFFCENTRE)) {
    GrMatrixInvertGeneral(&inverse);
  } else {
    GrMatrixInvertAffine(&inverse);
  }
  // The object matrix is copied before this push, so the stack may be the object stack itself. The
  // caller has to pop the level opened here.
  DoPush(stack);
  if (stack == GR_STACK_PROJECTION) DoPush(kInverse);
  AppendWithInverse(stack, inverse, object);
}

void GrTransPush(uint32_t stack) {
  Touch(stack);
  DoPush(stack);
  if (stack == GR_STACK_PROJECTION) DoPush(kInverse);
}

void GrTransPop(uint32_t stack, uint32_t levels) {
  Touch(stack);
  DoPop(stack, levels);
  if (stack == GR_STACK_PROJECTION) DoPop(kInverse, levels);
}

void GrTransPushSelect(uint32_t stack, uint32_t levels) {
  Touch(stack);
  DoPushSelect(stack, levels);
  if (stack == GR_STACK_PROJECTION) DoPushSelect(kInverse, levels);
}

void GrTransLoadTop(uint32_t stack, const GrMatrix& m) {
  CheckStack(stack);
  // Stored as it is first, then inverted in place for the kept inverse.
  GrMatrix copy = m;
  DoStartLevel(stack, copy);
  if (stack == GR_STACK_PROJECTION) {
    // Keep the inverse true for a loaded projection too.
    bool invertible = GrMatrixInvertNonSingular(&copy);
    GRTRANS_ASSERT(invertible);
    DoStartLevel(kInverse, copy);
  }
}

// Points into the stack: a later operation can overwrite the entry, so copy the matrix to keep it.
const GrMatrix* GrTransGetTop(uint32_t stack) {
  CheckStack(stack);
  return &TopOf(stack);
}

namespace {
// Without `inverse` by the top; with it by the kept inverse on stack 0 and by
// the top's uniform inverse elsewhere.
template <Vec3 (*Forward)(const GrMatrix&, const Vec3&), Vec3 (*Backward)(const GrMatrix&, const Vec3&)>
void TransformEach(uint32_t stack, int inverse, uint32_t count, Vec3* items) {
  CheckStack(stack);
  GRTRANS_ASSERT(items || !count);
  // The backward functions handle only uniform scales, which a projection seldom has. On stack 0
  // the kept inverse is applied forward instead.
  bool kept = inverse && stack == GR_STACK_PROJECTION;
  const GrMatrix& m = kept ? TopOf(kInverse) : TopOf(stack);
  bool backward = inverse && !kept;
  for (uint32_t i = 0; i < count; ++i) items[i] = backward ? Backward(m, items[i]) : Forward(m, items[i]);
}
}  // namespace

void GrTransTransformPoints(uint32_t stack, int inverse, uint32_t count, Vec3* points) {
  TransformEach<GrMatrixTransformPoint, GrMatrixInverseTransformPoint>(stack, inverse, count, points);
}

void GrTransTransformVec3(uint32_t stack, int inverse, uint32_t count, Vec3* vectors) {
  TransformEach<GrMatrixTransformVector, GrMatrixInverseTransformVector>(stack, inverse, count, vectors);
}

void GrTransProjection4x4(const GrMatrix& p, float out[16]) {
  if (p.flags & GR_MAT_ORTHO) return GrMatrixToPlain4x4(p, out);
  // Clip rows for column vectors (x, y, z, 1): x, y, z, w.
  constexpr float k = 1049601.0f / 1048576.0f;
  float clip[4][4];
  for (int j = 0; j < 4; ++j) {
    clip[0][j] = p.m[0][j];
    clip[1][j] = p.m[1][j];
    // Maps depth to 0..1: at the near fraction the bracket is 0, and at full depth it is 1023 /
    // 1024, which k, close to 1024 / 1023, brings to 1.
    clip[2][j] = k * (p.m[2][j] - (j == 3 ? kNearFraction : 0.0f));
    clip[3][j] = p.m[2][j];
  }
  float wz = clip[3][2];
  GRTRANS_ASSERT(wz != 0.0f);
  // Scales the whole matrix so that w is the view depth itself. For a depth of 100, wz is 0.01 and
  // the w row becomes 0, 0, 1, 0; the projected point does not change.
  if (wz != 1.0f) {
    for (auto& row : clip) {
      for (float& v : row) v /= wz;
    }
  }
  GRTRANS_ASSERT(clip[3][0] == 0.0f && clip[3][1] == 0.0f && clip[3][2] == 1.0f && clip[3][3] == 0.0f);
  // Written transposed, for row vectors: GrTransProjectPoints4 multiplies in that order.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i * 4 + j] = clip[j][i];
  }
}

void GrTransProjectPoints4(uint32_t count, Vec4* points) {
  GRTRANS_ASSERT(points || !count);
  float m[16];
  GrTransProjection4x4(TopOf(GR_STACK_PROJECTION), m);
  for (uint32_t n = 0; n < count; ++n) {
    const float in[4] = {points[n].x, points[n].y, points[n].z, points[n].w};
    float r[4];
    // Gives clip coordinates; the division by w is left to the caller.
    for (int j = 0; j < 4; ++j) r[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + in[3] * m[12 + j];
    points[n] = {r[0], r[1], r[2], r[3]};
  }
}

Vec2 GrTransProjectionScale() {
  const GrMatrix& p = TopOf(GR_STACK_PROJECTION);
  // For a GrTransWindow projection this is half the width and height over the depth, that is the
  // tangents of the half angles: a half width of 3 at depth 4 gives 0.75.
  return {p.m[2][2] / p.m[0][0], p.m[2][2] / p.m[1][1]};
}

Vec3 GrTransScreenToWorld(int far, float x, float y) {
  const GrMatrix& view = TopOf(GR_STACK_VIEW);
  CheckViewUniform(view);
  float e = far ? 1.0f : kNearFraction;
  // x and y are multiplied by e too, because the kept inverse expects coordinates from before the
  // division by w, and w is e at that plane.
  return ToWorld(view, {e * x, e * y, e});
}

Vec3 GrTransScreenDir(float x, float y) {
  const GrMatrix& view = TopOf(GR_STACK_VIEW);
  CheckViewUniform(view);
  // Transformed as a vector, so translations drop out and only the direction remains.
  Vec3 d = GrMatrixInverseTransformVector(view, GrMatrixTransformVector(TopOf(kInverse), {x, y, 1.0f}));
  return Vec3Normalize(d);
}

void GrTransTestReset() {
  GrTransReleaseCameras();
  for (GrTransStack& s : g_stacks) s = StartStack();
}

// ---- Camera states -----------------------------------------------------------------------

void GrTransReleaseCamera(CIGrCamera* camera) {
  GRTRANS_ASSERT(camera);
  // Others still hold the camera, so just this reference is given back and it is not recycled.
  if (camera->RefCount() != 1) return camera->Release();
  // The last holder: recycle it, keeping the holder's count and the arrays.
  GrObjectReleaseId(camera);
  // The next user of the recycled camera must start without occluders.
  camera->occluderPlanes = 0;
  camera->nextFree = g_cameras.freeList;
  g_cameras.freeList = camera;
}

CIGrCamera* GrTransGetCamera() {
  // Built once and then reused until Touch drops it. No reference is added for the caller, so one
  // who keeps the camera past the next projection or view operation needs its own.
  if (g_cameras.current) return g_cameras.current;
  GRTRANS_ASSERT(GrDeviceExists());
  CIGrCamera* c = g_cameras.freeList;
  if (c) {
    g_cameras.freeList = c->nextFree;
    c->nextFree = nullptr;
  } else {
    c = new CIGrCamera;
    c->AddRef();  // the holder's reference
  }
  GRTRANS_ASSERT(c->RefCount() == 1);
  // A recycled camera registers anew, having given up its id when it was released.
  GrObjectRegister(c, GR_ID_CAMERA);
  c->view = TopOf(GR_STACK_VIEW);
  c->projection = TopOf(GR_STACK_PROJECTION);
  CheckViewUniform(c->view);

  static const Vec3 kFar[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
  c->points[0] = ToWorld(c->view, {0, 0, 0});
  for (int i = 0; i < 4; ++i) c->points[i + 1] = ToWorld(c->view, kFar[i]);
  const Vec3* p = c->points;
  if (!(c->projection.flags & GR_MAT_ORTHO)) {
    // For a perspective each side plane goes through the eye, points[0], and two neighbouring far
    // corners.
    static const int kSides[4][3] = {{1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}};
    for (int i = 0; i < 4; ++i) c->planes[i] = PlaneFromPoints(p[kSides[i][0]], p[kSides[i][1]], p[kSides[i][2]]);
    c->planes[4] = PlaneFromPoints(p[1], p[2], p[3]);
  } else {
    Vec3 n[4];
    // Parallel sides share no eye point, so each needs a third point at depth 0. The last index in
    // kSides counts these from 0: n[3] belongs to far corner 4.
    for (int i = 0; i < 4; ++i) n[i] = ToWorld(c->view, {kFar[i].x, kFar[i].y, 0.0f});
    static const int kSides[4][3] = {{1, 4, 3}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}};
    for (int i = 0; i < 4; ++i) c->planes[i] = PlaneFromPoints(p[kSides[i][0]], p[kSides[i][1]], n[kSides[i][2]]);
    c->planes[4] = PlaneFromPoints(p[3], p[4], p[1]);
  }
  Vec3 nearCentre = ToWorld(c->view, {0, 0, kNearFraction});
  Vec3 farCentre = Vec3Sum(Vec3Sum(p[1], p[2]), Vec3Sum(p[3], p[4]));
  Vec3ScaleBy(farCentre, 0.25f);
  c->depthSpan = std::sqrt(Vec3LengthSq(Vec3Diff(farCentre, nearCentre)));
  g_cameras.current = c;
  return c;
}

void GrTransSetOccluders(uint32_t count, const Vec3* quads) {
  GRTRANS_ASSERT((quads || !count) && count < 0x1000000u);
  // The planes belong to the current camera, so set them after the projection and the view: the
  // next operation on either drops the camera and the occluders with it.
  CIGrCamera* c = GrTransGetCamera();
  Plane* planes = c->occluderRoom;
  // Each quad takes five planes: its own and one through the eye and each edge. Small counts fit
  // the camera's built-in room, larger ones go to the growable array.
  if (count * 5 > CIGrCamera::kOccluderRoom) {
    c->moreOccluders.GrowToCount(count * 5);
    planes = c->moreOccluders.Data();
  }
  c->occluderPlanes = count * 5;
  Vec3 eye = GrMatrixInverseTransformPoint(c->view, {0, 0, 0});
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3* q = quads + i * 4;
    Plane* out = planes + i * 5;
    out[0] = PlaneFromPoints(q[0], q[1], q[2]);
    // With the eye on the positive side, behind the quad is negative for either winding.
    bool flipped = !(Vec3Dot(out[0].normal, Vec3Diff(eye, q[0])) >= 0.0f);
    // The modulo closes the outline: for j = 3 the edge runs from corner 3 back to corner 0.
    for (int j = 0; j < 4; ++j) out[1 + j] = PlaneFromPoints(eye, q[j], q[(j + 1) % 4]);
    // The normal and d are negated together, which keeps each plane in place and swaps its sides.
    if (flipped) {
      for (int j = 0; j < 5; ++j) {
        Vec3ScaleBy(out[j].normal, -1.0f);
        out[j].d = -out[j].d;
      }
    }
  }
}

void GrTransReleaseCameras() {
  // Comes first, since a current camera with no other holder lands in the free list that the loop
  // then empties.
  DropCamera();
  while (CIGrCamera* c = g_cameras.freeList) {
    g_cameras.freeList = c->nextFree;
    GRTRANS_ASSERT(c->id == GR_ID_NONE && c->kind == GR_ID_NONE_KIND && c->RefCount() == 1);
    // The holder's reference is the last one left, so this ends the object; nextFree had to be
    // read before it.
    c->Release();
  }
}

void GrTransReleaseCamerasHook(uint32_t) { GrTransReleaseCameras(); }

// Works from the camera's own copies, so the back end gets the matrices as they were at the
// snapshot even if the stacks have moved on.
void GrTransCbCameraMatrices(uint32_t cameraId, float view[16], float projection[16], float eye[3]) {
  auto* c = static_cast<CIGrCamera*>(GrCbLookup(GR_ID_CAMERA, cameraId));
  CheckViewUniform(c->view);
  Vec3 e = GrMatrixInverseTransformPoint(c->view, {0, 0, 0});
  eye[0] = e.x;
  eye[1] = e.y;
  eye[2] = e.z;
  GrMatrixToPlain4x4(c->view, view);
  GrTransProjection4x4(c->projection, projection);
}

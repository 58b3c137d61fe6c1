#pragma once
// The renderer's geometry core: affine matrices, the five transform stacks
// with the camera state built from them, bounds with the view test, and the
// ground cell culling. Everything here runs on the drawing thread.
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>

// ---- Affine matrices -----------------------------------------------------------------
// Three rows of (3x3 part, translation) acting on column vectors: p maps to
// R p + t. A ∘ B applies B first. The flags are promises about the 3x3 part.
enum : uint32_t {
  GR_MAT_ROTATED = 0x1,     // off-diagonal terms may be non-zero
  GR_MAT_SCALED = 0x2,      // row lengths may differ from 1
  GR_MAT_NONUNIFORM = 0x4,  // row lengths may differ from each other
  GR_MAT_OFFCENTRE = 0x8,   // the third column shifts after a perspective division
  GR_MAT_ORTHO = 0x10,      // an orthographic projection
};

struct GrMatrix {
  float m[3][4];  // m[i][3] is the translation t_i
  uint32_t flags;
};
static_assert(sizeof(GrMatrix) == 52);

void GrMatrixIdentity(GrMatrix* out);
// Copies three rows of four floats and derives the flags from the numbers.
void GrMatrixFromRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4]);
// Rows (a, b, 0, tx), (c, d, 0, ty), (0, 0, 1, 0) from (a, b, tx) and (c, d, ty), classified.
void GrMatrixFrom2dRows(GrMatrix* out, const float row0[3], const float row1[3]);
// A ∘ B with the union of the flags; `out` may be A or B.
GrMatrix* GrMatrixCompose(GrMatrix* out, const GrMatrix& a, const GrMatrix& b);
// A ∘ M and M ∘ A for twelve floats M (three rows) whose flags are `flags`.
GrMatrix* GrMatrixComposeRows(GrMatrix* out, const GrMatrix& a, const float rows[12], uint32_t flags);
GrMatrix* GrMatrixPreComposeRows(GrMatrix* out, const float rows[12], uint32_t flags, const GrMatrix& a);
// A ∘ Translate(v) and Translate(v) ∘ A.
GrMatrix* GrMatrixTranslate(GrMatrix* out, const GrMatrix& a, const Vec3& v);
GrMatrix* GrMatrixPreTranslate(GrMatrix* out, const Vec3& v, const GrMatrix& a);
// In place, by transposition: exact for a rotation times a uniform scale.
// Fatal on a matrix flagged non-uniform or off-centre. The flags stay.
void GrMatrixInvertAffine(GrMatrix* m);
// In place, the full inverse; a (near-)singular matrix (|det| <= 1e-8) becomes
// twelve zeros. The flags stay.
void GrMatrixInvertGeneral(GrMatrix* m);
// The largest row length the flags allow (1 without GR_MAT_SCALED).
float GrMatrixMaxScale(const GrMatrix& m);
// Flags 1 zero the translation, 2 remove the rotation (leaving the row
// lengths on the diagonal), 4 remove the scale.
void GrMatrixRemoveParts(GrMatrix* m, uint32_t parts);
Vec3 GrMatrixTransformPoint(const GrMatrix& m, const Vec3& p);
Vec3 GrMatrixTransformVector(const GrMatrix& m, const Vec3& v);
// The point in the matrix's source space: Rᵀ (p - t), over the squared length
// of column 0 when scaled. Fatal on a matrix flagged scaled and non-uniform.
Vec3 GrMatrixInverseTransformPoint(const GrMatrix& m, const Vec3& p);
Vec3 GrMatrixInverseTransformVector(const GrMatrix& m, const Vec3& v);
// A frame looking along the unit direction `forward` from `position`.
void GrMatrixLookAlong(GrMatrix* out, const Vec3& position, const Vec3& forward, const Vec3& up);
// The left-handed view from `eye` towards `target` (x right, y up, z forward).
void GrMatrixLookAt(GrMatrix* out, const Vec3& eye, const Vec3& target, const Vec3& up);
// Rotation by `angle` radians about a unit axis.
void GrMatrixRotation(GrMatrix* out, const Vec3& axis, float angle);
// The back end's row-vector 4x4: rows 0-2 the columns of R, row 3 (t, 1).
void GrMatrixToPlain4x4(const GrMatrix& m, float out[16]);

// ---- Transform stacks ----------------------------------------------------------------
// Stacks: 0 projection, 1 view, 2 object, 3 texture coordinates, 4 bump matrices.
// Each holds 96 entries and at most 29 open pushes; a push copies nothing.
// Every operation on stack 0 or 1 but GrTransLoadTop and the reads drops the
// current camera state.
enum : uint32_t {
  GR_STACK_PROJECTION = 0, GR_STACK_VIEW = 1, GR_STACK_OBJECT = 2, GR_STACK_TEXCOORD = 3, GR_STACK_BUMP = 4,
  GR_STACK_COUNT = 5,
};
enum : uint32_t { GR_FOV_DIAGONAL = 0, GR_FOV_HORIZONTAL = 1, GR_FOV_VERTICAL = 2 };

// A rectangle (x0, y0, x1, y1).
struct GrRect4 {
  float x0, y0, x1, y1;
};
// The target of GrTransRemapRect.
struct GrRemapTarget {
  GrRect4 target;
  float offsetX, offsetY;
  float scaleX, scaleY;
  uint32_t projective;  // the shift acts after the perspective division
};

void GrTransIdentity(uint32_t stack);
void GrTransMultiply(uint32_t stack, const float row0[4], const float row1[4], const float row2[4]);
void GrTransTranslate(uint32_t stack, const Vec3& v);
void GrTransRotate(uint32_t stack, const Vec3& axis, float angle);
void GrTransScaleUniform(uint32_t stack, float s);
void GrTransScale(uint32_t stack, const Vec3& s);
void GrTransScaleTranslate(uint32_t stack, const Vec3& s, const Vec3& t);
void GrTransLookAt(uint32_t stack, const Vec3& eye, const Vec3& target, const Vec3& up);
// The rectangle at depth D maps onto -1..1 after the division by w = z / D.
void GrTransWindow(uint32_t stack, const GrRect4& rect, float depth);
void GrTransPerspective(uint32_t stack, uint32_t fovMode, float fov, float depth, float aspect);
// On stack 0 with the aspect of the current device's back buffer (options 10 and 11).
void GrTransPerspectiveForScreen(uint32_t fovMode, float fov, float depth);
float GrTransConvertFov(uint32_t fromMode, uint32_t toMode, float fov, float aspect);
void GrTransOrtho(uint32_t stack, const GrRect4& rect, float depth);
// Stack 0's top narrowed to the part `ndc` (of its -1..1, y up), so that a
// viewport over that part of a target draws what the whole projection puts
// there. False, leaving it as it was, for a projection that is not a plain
// perspective window or an empty part.
bool GrTransNarrowProjection(const GrRect4& ndc);
void GrTransRemapRect(uint32_t stack, const GrRect4& source, const GrRemapTarget& target);
// The same with the target's parts as separate arguments (the water's reflection
// passes them so).
inline void GrTransMapRect(uint32_t stack, const GrRect4& source, const GrRect4& target, const Vec2& offset,
                           const Vec2& scale, uint32_t projective) {
  GrTransRemapRect(stack, source, {target, offset.x, offset.y, scale.x, scale.y, projective});
}
void GrTransOrthonormalize(uint32_t stack, uint32_t parts);
// Closes the current level and appends inverse(top) ∘ parent.
void GrTransInvertTop(uint32_t stack);
void GrTransMultiplyInverseView(uint32_t stack);
void GrTransPush(uint32_t stack);
// A push whose level starts with top ∘ inverse(top of the object stack).
void GrTransPushObjectInverse(uint32_t stack);
void GrTransPop(uint32_t stack, uint32_t levels);
// GrTransPop(levels) then GrTransPush; 0 levels is a plain push.
void GrTransPushSelect(uint32_t stack, uint32_t levels);
// Starts the level's matrix afresh with a copy; keeps the camera state.
void GrTransLoadTop(uint32_t stack, const GrMatrix& m);
const GrMatrix* GrTransGetTop(uint32_t stack);
void GrTransTransformPoints(uint32_t stack, int inverse, uint32_t count, Vec3* points);
void GrTransTransformVec3(uint32_t stack, int inverse, uint32_t count, Vec3* vectors);
// Homogeneous points (x, y, z, w) by the projection the back end receives.
void GrTransProjectPoints4(uint32_t count, Vec4* points);
// (m22 / m00, m22 / m11) of the projection: the tangents of its half angles.
Vec2 GrTransProjectionScale();
// The world point under normalised screen point (x, y), on the far plane
// (far 1) or the near plane (far 0).
Vec3 GrTransScreenToWorld(int far, float x, float y);
Vec3 GrTransScreenDir(float x, float y);
// Occluder volumes of the current camera state: `count` quads of four points.
void GrTransSetOccluders(uint32_t count, const Vec3* quads);
inline void GrTransCameraPoints(uint32_t count, const Vec3* quads) { GrTransSetOccluders(count, quads); }
// Drops the current camera state and destroys the recycled ones.
void GrTransReleaseCameras();

// ---- Bounds ---------------------------------------------------------------------------
// A sphere and an axis-aligned box around one centre, both enclosing the geometry.
struct GrBound {
  Vec3 centre;
  float radius;
  Vec3 extents;  // half sizes
};
static_assert(sizeof(GrBound) == 28);

void GrBoundClear(GrBound* bound);
void GrBoundFromBox(GrBound* bound, const Vec3& min, const Vec3& max);
// Points of three floats `stride` bytes apart; none gives a cleared bound.
void GrBoundFromPoints(GrBound* bound, uint32_t count, const void* first, uint32_t stride);
// Spheres of four floats (centre, radius); at least one.
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const Vec4* spheres);
// 1 when the bound may be visible through the five camera planes and past the
// occluder planes (five per occluder); the sort depth is then 1/1024 at the
// eye to 1 at the far plane. 0 when it is certainly hidden.
int GrBoundViewTest(const GrBound& bound, const Plane planes[5], float depthSpan, uint32_t occluderPlanes,
                    const Plane* occluders, float* sortDepth);
// Distance along the ray to where it enters the sphere (x, y, z, radius); 0
// from inside; +infinity when it misses.
float GrBoundRayDistance(const Vec4& sphere, const Vec3& origin, const Vec3& dir);
// Whether the sphere touches the cone around the ray widening by w per unit.
int GrBoundConeTest(const Vec4& sphere, const Vec3& origin, const Vec3& dir, float widening);
// 1 when the boxes overlap with positive extent on every axis.
int GrBoundBoxOverlap(const GrBound& bound, const Vec3& min, const Vec3& max);

// ---- Ground cell culling --------------------------------------------------------------
// Which cells of a ground grid (cell width along x, depth along y) the current
// camera sees: for every row of the window rows[0] .. rows[1] - 1 the first
// and last column (rounded outward; {0, 0} outside the footprint), and the
// footprint's cell bounds (first column, first row, last column, last row).
// Returns `bounds`.
int* GrCullCells(const float cellSize[2], const int rows[2], int (*rowRanges)[2], int bounds[4]);

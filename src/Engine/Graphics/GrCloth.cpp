// Cloth: Verlet particles held by sorted distance constraints, pinned to the
// skin, pushed out of colliders on the model's bones; fixed 1/30 s steps,
// interpolated output through per-layout vertex writers.
#include "Engine/Graphics/GrClothInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrModelInternal.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

// Simulates cloth as particles whose speed is implied by two position buffers, and writes blended
// vertices for drawing. A cloth is created first, then given constraints, colliders, free weights
// and perhaps one coarser level. GrClothStep follows the anchor bone, moves the particles,
// repeatedly applies constraints, colliders and pins, and then renews normals and bounds. Output
// blends the last two states by the time left in the accumulator and carries them to the
// transforms of the current draw. Pinned vertices come first in the vertex order, and much of the
// indexing relies on that.
#define GRCLOTH_ASSERT(expr) EDASSERTMSG(expr, "GrCloth: " #expr)

namespace {

constexpr uint32_t kKey = HandleKey("grgm");
constexpr float kStep = 1.0f / 30.0f;  // 0.033333335
constexpr float kTiny = 1e-8f;
constexpr float kJumpSq = 1600.0f;  // an anchor move beyond 40 units is a jump, not motion
constexpr uint32_t kMaxColliders = 64;  // placed on the stack once per step
// Separate bits in badBoneLogged, so that one kind of message does not silence the other.
constexpr uint32_t kLoggedVertexBone = 1, kLoggedColliderBone = 2;

// At zero, GrClothStep returns without stepping and both geometry counts report 0, for all cloths
// at once.
uint32_t g_global = 1;
// Shared by all cloths: one output at a time on the drawing thread.
Array<Vec3> g_positions(21);
Array<Vec3> g_normals(21);

inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Mul(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float h) { return Add(a, Mul(Sub(b, a), h)); }
// MathFastRecip works in place, hence the parameter by value.
inline float Recip(float x) {
  MathFastRecip(&x);
  return x;
}

// The count drops to 0 first, so an array left longer by an earlier use also ends with n entries.
void Zeroed(Array<Vec3>* a, uint32_t n) {
  a->SetCount(0);
  a->GrowToCount(n);
  if (n) a->ZeroRange(0, n);
}

// ---- Vertex writers ------------------------------------------------------------------
using Writer = void (*)(uint8_t* out, uint32_t count, const Vec3* positions, const Vec3* normals,
                        const float* texCoords);

// A vertex is 6 floats plus 2 for each texture set, so one set gives a stride of 8 floats. The
// back side differs from the front just in the sign of its normals.
template <uint32_t kSets, bool kBack>
void WriteVertices(uint8_t* out, uint32_t count, const Vec3* positions, const Vec3* normals, const float* tex) {
  auto* f = reinterpret_cast<float*>(out);
  const float sign = kBack ? -1.0f : 1.0f;
  for (uint32_t i = 0; i < count; ++i) {
    f[0] = positions[i].x, f[1] = positions[i].y, f[2] = positions[i].z;
    f[3] = sign * normals[i].x, f[4] = sign * normals[i].y, f[5] = sign * normals[i].z;
    for (uint32_t k = 0; k < 2 * kSets; ++k) f[6 + k] = tex[2 * kSets * i + k];
    f += 6 + 2 * kSets;
  }
}

// Keyed by (texture set count - 1, side).
constexpr Writer kWriters[4][2] = {
    {WriteVertices<1, false>, WriteVertices<1, true>},
    {WriteVertices<2, false>, WriteVertices<2, true>},
    {WriteVertices<3, false>, WriteVertices<3, true>},
    {WriteVertices<4, false>, WriteVertices<4, true>},
};

// ---- Helpers -------------------------------------------------------------------------
CIGrCloth* ClothOf(HGrCloth handle) {
  // Geometry of another class casts to null and is caught by the assertion below.
  auto* cloth = dynamic_cast<CIGrCloth*>(GrGeometryFromHandle(handle));
  GRCLOTH_ASSERT(cloth);
  return cloth;
}

// A bone index beyond the transforms uses transform 0, logged once per cloth.
uint32_t Bone(CIGrCloth* c, uint32_t vertex, uint32_t limit) {
  // A vertex past the end of the list quietly takes bone 0; the message below is for listed bones
  // that are out of range.
  const uint32_t b = vertex < c->bones.Count() ? c->bones[vertex] : 0;
  if (b < limit) return b;
  if (!(c->badBoneLogged & kLoggedVertexBone)) {
    c->badBoneLogged |= kLoggedVertexBone;
    LogMsg(1, "GrCloth %u: vertex %u uses bone %u, beyond %u transforms; using 0.\n", c->id, vertex, b, limit);
  }
  return 0;
}

// Fills one level's particles and triangles; stride is counted in floats, 3 + 2 per texture set
// for the creation data and 3 for packed positions. pinnedCount and doubleSided must be settled
// beforehand, because both are read here.
void BuildLevel(CIGrCloth* c, uint32_t L, uint32_t count, const float* positions, uint32_t stride,
                uint32_t indexCount, const uint16_t* indices) {
  GrClothLevel& level = c->levels[L];
  level.vertexCount = count;
  c->vertexCounts[L] = count;
  Zeroed(&level.current, count);
  Zeroed(&level.previous, count);
  Array<uint16_t>& list = c->indexLists[L];
  list.SetCount(0);
  // Without vertices there is nothing a triangle could index.
  const uint32_t triangles = count ? indexCount / 3 : 0;
  uint32_t repaired = 0;
  for (uint32_t t = 0; t < triangles; ++t) {
    uint16_t tri[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
    if (tri[0] >= count || tri[1] >= count || tri[2] >= count) {
      // The triangle is collapsed rather than removed, so it draws nothing while later triangles
      // keep their places.
      tri[0] = tri[1] = tri[2] = 0;
      ++repaired;
    }
    list.Append(tri, 3);
  }
  if (repaired)
    LogMsg(1, "GrCloth %u: %u triangles of level %u index beyond %u vertices; emptied.\n", c->id, repaired, L,
           count);
  // With 10 indices, 3 triangles are kept and 1 index is dropped; with no vertices the whole list
  // is dropped.
  if (indexCount != 3 * triangles)
    LogMsg(1, "GrCloth %u: %u indices of level %u dropped.\n", c->id, indexCount - 3 * triangles, L);
  // Recorded before the back triangles are added, because MakeNormals must stop here: back indices
  // lie beyond the particles.
  c->frontIndexCount[L] = list.Count();
  if (c->doubleSided) {
    for (uint32_t t = 0; t < triangles; ++t) {
      // The list pointer is read again on each pass, since Append may move the storage. With 4
      // vertices, triangle (0, 1, 2) gets the back (6, 5, 4): shifted to the second vertex copy
      // and turned round.
      const uint16_t* tri = list.Data() + 3 * t;
      const uint16_t back[3] = {uint16_t(tri[2] + count), uint16_t(tri[1] + count), uint16_t(tri[0] + count)};
      list.Append(back, 3);
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const float* p = positions + size_t(i) * stride;
    level.current[i] = {p[0], p[1], p[2]};
  }
  // The rest positions of the pinned vertices are saved before anything moves; each step
  // transforms them by their bones.
  level.pinnedRest.SetCount(0);
  level.pinnedRest.Append(level.current.Data(), c->pinnedCount);
  Zeroed(&level.pinnedTargets, c->pinnedCount);
  // Equal buffers mean zero speed at the first step.
  if (count) std::memcpy(level.previous.Data(), level.current.Data(), sizeof(Vec3) * count);
}

// Covers the inactive level too, because the cloth keeps one anchorScale for both.
void ScaleLengths(CIGrCloth* c, float factor) {
  for (GrClothLevel& level : c->levels)
    for (GrClothConstraint& k : level.constraints) k.length *= factor;
}

// Moving both buffers turns the implied velocity along with the positions.
void TransformBoth(GrClothLevel& level, const GrMatrix& m) {
  for (uint32_t i = 0; i < level.vertexCount; ++i) {
    level.current[i] = GrMatrixTransformPoint(m, level.current[i]);
    level.previous[i] = GrMatrixTransformPoint(m, level.previous[i]);
  }
}

// Sorted by i, then j: quicksort on an explicit stack, middle element as pivot.
bool Less(const GrClothConstraint& a, const GrClothConstraint& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; }

void SortConstraints(GrClothConstraint* a, uint32_t n) {
  if (n < 2) return;
  struct Range {
    int32_t lo, hi;
  };
  Range stack[64];
  int top = 0;
  stack[top++] = {0, int32_t(n) - 1};
  while (top) {
    const Range r = stack[--top];
    int32_t lo = r.lo, hi = r.hi;
    // The pivot is a copy, as the swaps below may move the element it came from. Taking the middle
    // one splits sorted input evenly.
    const GrClothConstraint pivot = a[lo + (hi - lo) / 2];
    while (lo <= hi) {
      while (Less(a[lo], pivot)) ++lo;
      while (Less(pivot, a[hi])) --hi;
      // Equal elements are swapped as well, which keeps both scans inside the range. For keys 3,
      // 1, 2 the pivot is 1: one swap gives 1, 3, 2 with lo = 1 and hi = 0, leaving the ranges 0
      // to 0 and 1 to 2.
      if (lo <= hi) std::swap(a[lo++], a[hi--]);
    }
    // The smaller side goes on top, which bounds the stack by log2 n.
    Range left = {r.lo, hi}, right = {lo, r.hi};
    if (left.hi - left.lo > right.hi - right.lo) std::swap(left, right);
    if (right.lo < right.hi) stack[top++] = right;
    if (left.lo < left.hi) stack[top++] = left;
  }
}

// Moves both ends by half the length error without a square root: e = (d² + L²) / 2L approximates
// the distance well near the rest length L. With L = 10 and a distance of 12, s = 244, e = 12.2, w
// = 0.082 and f = 0.09, so each end moves about 1.08 and the distance becomes about 9.84.
// Coincident ends stay put, since d is zero.
inline void Relax(Vec3* p, const GrClothConstraint& k) {
  Vec3& a = p[k.i];
  Vec3& b = p[k.j];
  const Vec3 d = Sub(b, a);
  const float twoL = 2.0f * k.length;
  const float s = Dot(d, d) + k.length * k.length;
  const float e = s * Recip(twoL);
  float w = twoL * Recip(s);
  // Limits the correction when the estimated distance is below 1, where w would grow large.
  if (w > 1.0f) w = 1.0f;
  const float f = 0.5f * (e - k.length) * w;
  a = Add(a, Mul(d, f));
  b = Sub(b, Mul(d, f));
}

// A collider carried from its bone's space to that of the particles, for the length of one step.
struct PlacedCollider {
  uint32_t kind;
  Vec3 p, d;
  float r;
};

inline void Collide(const PlacedCollider& k, Vec3& p) {
  if (k.kind == GR_CLOTH_CAPSULE) {
    const Vec3 rel = Sub(p, k.p);
    const float o = Dot(rel, k.d);
    // Points behind the start are left alone, and there is no test for a far end, so the shape
    // runs on along d.
    if (o < 0) return;
    const Vec3 w = Sub(rel, Mul(k.d, o));
    const float ww = Dot(w, w);
    if (ww >= k.r * k.r) return;
    // Divides by an estimate of the distance from the axis, so one pass falls short of the
    // surface. With radius 2 and distance 1 the estimate is 1.25 and the point lands at 1.6; a
    // second pass brings it to about 1.95.
    p = Add(Add(k.p, Mul(k.d, o)), Mul(w, k.r / ((k.r * k.r + ww) / (2 * k.r) + kTiny)));
  } else if (k.kind == GR_CLOTH_PLANE) {
    const float b = Dot(k.p, k.d), at = Dot(p, k.d);
    // Adding the missing height along d reaches the plane exactly if d has unit length, which is
    // why GrClothStep normalizes it.
    if (at < b) p = Add(p, Mul(k.d, b - at));
  } else {
    const Vec3 w = Sub(p, k.p);
    const float ww = Dot(w, w);
    if (ww >= k.r * k.r) return;
    p = Add(k.p, Mul(w, k.r / ((ww + k.r * k.r) / (2 * k.r) + kTiny)));
  }
}

// Scales a normal sum to about unit length from the bits of its squared length.
inline Vec3 NormalizeApprox(const Vec3& n) {
  const float g = Dot(n, n);
  // A first guess at the inverse square root from the float's bits, refined by one correction
  // below. For g = 4 the guess is 0.5 and the correction factor 1. For g = 0 the guess is large
  // but finite, so a zero sum stays zero instead of becoming NaN.
  const float y0 = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(g)) >> 1);
  return Mul(n, y0 * (1.47f - 0.47f * g * y0 * y0));
}

void MakeNormals(CIGrCloth* c) {
  // Swapped before the rebuild, so that the last step's normals remain for Output to blend from.
  std::swap(c->normals, c->previousNormals);
  const GrClothLevel& level = c->levels[c->level];
  Zeroed(&c->normals, level.vertexCount);
  Vec3* n = c->normals.Data();
  const Vec3* p = level.current.Data();
  const uint16_t* idx = c->indexLists[c->level].Data();
  for (uint32_t t = 0; t + 2 < c->frontIndexCount[c->level]; t += 3) {
    const uint32_t i0 = idx[t], i1 = idx[t + 1], i2 = idx[t + 2];
    // The cross product is left unscaled, so a larger triangle has more weight in the normals of
    // its corners.
    const Vec3 face = Cross(Sub(p[i1], p[i0]), Sub(p[i2], p[i0]));
    n[i0] = Add(n[i0], face);
    n[i1] = Add(n[i1], face);
    n[i2] = Add(n[i2], face);
  }
  if (c->flags & GR_CLOTH_NORMALIZE)
    for (uint32_t i = 0; i < level.vertexCount; ++i) n[i] = NormalizeApprox(n[i]);
}

// The box of the current positions in anchor space; all eight corners go
// back, so a rotated anchor still gets a box holding the cloth.
void MakeBounds(CIGrCloth* c) {
  const GrClothLevel& level = c->levels[c->level];
  // Without particles the former bounds stay as they are.
  if (!level.vertexCount) return;
  Vec3 lo = level.current[0], hi = lo;
  for (const Vec3& p : level.current) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  GrMatrix inverse = c->anchor;
  // An anchor that is scaled unevenly needs a full inverse; for others the anchor itself goes to
  // the inverse transform.
  const bool general = (inverse.flags & GR_MAT_SCALED) && (inverse.flags & GR_MAT_NONUNIFORM);
  if (general) GrMatrixInvertGeneral(&inverse);
  Vec3 min{}, max{};
  for (uint32_t k = 0; k < 8; ++k) {
    // The bits of k pick the corner: k = 5 takes the high x, low y and high z.
    const Vec3 corner = {k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
    const Vec3 q = general ? GrMatrixTransformPoint(inverse, corner) : GrMatrixInverseTransformPoint(c->anchor, corner);
    // The first corner seeds the box, so the zeros that min and max start with do not widen it.
    min = k ? Vec3{std::fmin(min.x, q.x), std::fmin(min.y, q.y), std::fmin(min.z, q.z)} : q;
    max = k ? Vec3{std::fmax(max.x, q.x), std::fmax(max.y, q.y), std::fmax(max.z, q.z)} : q;
  }
  c->SetBounds(min, max);
}

}  // namespace

// ---- Creation and set-up -------------------------------------------------------------
HGrCloth GrClothCreate(uint32_t textureSets, uint32_t vertexCount, const float* vertexData, uint32_t indexCount,
                       const uint16_t* indices, uint32_t pinnedCount, const uint32_t* boneIndices,
                       uint32_t groupCount, const uint32_t* transformCounts, uint32_t listLength,
                       const uint32_t* transformList, uint32_t flags) {
  GRCLOTH_ASSERT(PropIsInteractive());
  // 65536 vertices are the most that 16-bit indices can reach. Pinned vertices are a leading part
  // of the list, so they cannot outnumber it.
  if (textureSets < 1 || textureSets > 4 || pinnedCount > vertexCount || vertexCount > 65536 ||
      (vertexCount && !vertexData) || (indexCount && !indices)) {
    LogMsg(1, "GrCloth: refused: %u texture sets, %u vertices, %u pinned.\n", textureSets, vertexCount,
           pinnedCount);
    return nullptr;
  }
  auto* c = new CIGrCloth(groupCount, transformCounts, listLength, transformList);
  c->flags = flags & 7;
  c->doubleSided = flags & GR_CLOTH_DOUBLE_SIDED;
  // The back side has its own vertices after the front ones: 32768 vertices just fit when doubled,
  // 32769 do not.
  if (c->doubleSided && 2 * uint64_t(vertexCount) > 65536) {
    LogMsg(1, "GrCloth %u: %u vertices twice pass 16-bit indices; drawn single-sided.\n", c->id, vertexCount);
    c->doubleSided = 0;
    c->flags &= ~GR_CLOTH_DOUBLE_SIDED;
  }
  c->textureSets = textureSets;
  // One set gives 512 - 251 = 0x105, two give 0x305 and three 0x705: a further bit for each set.
  c->format = (1u << textureSets) * 256 - 251;
  c->vertexSize = GrFvfVertexSize(c->format);
  c->pinnedCount = pinnedCount;
  const uint32_t stride = 3 + 2 * textureSets;
  c->bindPositions.GrowToCount(vertexCount);
  c->texCoords.GrowToCount(2 * textureSets * vertexCount);
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const float* v = vertexData + size_t(i) * stride;
    // The interleaved input is split: bind positions are kept for skinning in Output, while
    // texture coordinates are packed for the writers.
    c->bindPositions[i] = {v[0], v[1], v[2]};
    std::memcpy(c->texCoords.Data() + 2 * textureSets * i, v + 3, 8 * textureSets);
  }
  // At least one entry: bone 0 anchors a cloth without pinned vertices.
  const uint32_t boneCount = (flags & GR_CLOTH_SKIN_FREE) ? vertexCount : pinnedCount;
  c->bones.GrowToCount(boneCount ? boneCount : 1);
  c->bones.ZeroRange(0, c->bones.Count());
  // boneIndices must hold one entry per vertex with GR_CLOTH_SKIN_FREE, otherwise one per pinned
  // vertex. Without it the bones stay 0.
  if (boneIndices && boneCount) std::memcpy(c->bones.Data(), boneIndices, 4 * size_t(boneCount));
  Zeroed(&c->normals, vertexCount);
  Zeroed(&c->previousNormals, vertexCount);
  GrMatrixIdentity(&c->anchor);
  GrMatrixIdentity(&c->previousAnchor);
  BuildLevel(c, 0, vertexCount, vertexData, stride, indexCount, indices);
  return HandleCreate(c, "HGrCloth", kKey);
}

CIGrCloth* GrClothFromHandle(HGrCloth cloth) { return ClothOf(cloth); }

// Replaces the level's constraints and returns how many were kept. Level 1 is refused until
// GrClothAddDetailLevel has made it.
uint32_t GrClothSetConstraints(HGrCloth handle, uint32_t L, uint32_t count, const uint16_t* pairs,
                               const float* lengths) {
  CIGrCloth* c = ClothOf(handle);
  if (L >= c->levelCount || (count && (!pairs || !lengths))) {
    LogMsg(1, "GrCloth %u: %u constraints for level %u of %u refused.\n", c->id, count, L, c->levelCount);
    return 0;
  }
  GrClothLevel& level = c->levels[L];
  level.constraints.SetCount(0);
  uint32_t dropped = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t i = pairs[2 * k], j = pairs[2 * k + 1];
    const float length = lengths[k];
    // A zero length would divide by zero in the relaxation.
    if (i >= level.vertexCount || j >= level.vertexCount || !(length > 0.0f) || !std::isfinite(length)) {
      // The negated comparison in the test also catches a NaN length.
      ++dropped;
      continue;
    }
    level.constraints.Add({i, j, length});
  }
  if (dropped)
    LogMsg(1, "GrCloth %u: %u constraints of level %u dropped (index beyond %u vertices or bad length).\n", c->id,
           dropped, L, level.vertexCount);
  // Each relaxation reads what earlier ones have moved, so order affects the result; sorting makes
  // it independent of the order in which distinct pairs were given.
  SortConstraints(level.constraints.Data(), level.constraints.Count());
  return level.constraints.Count();
}

int GrClothAddDetailLevel(HGrCloth handle, uint32_t m, uint32_t indexCount, const uint16_t* indices,
                          const float* weights, const uint16_t* coarse) {
  CIGrCloth* c = ClothOf(handle);
  const uint32_t full = c->vertexCounts[0];
  // One coarse level is the limit. It reuses the first m vertices of the full mesh, so it must
  // include the pinned ones, and each remaining vertex needs three weights and three coarse
  // vertices.
  if (c->levelCount != 1 || m < c->pinnedCount || m > full || (indexCount && !indices) ||
      (full > m && (!weights || !coarse))) {
    LogMsg(1, "GrCloth %u: coarse level of %u vertices refused (%u levels, %u pinned, %u vertices).\n", c->id, m,
           c->levelCount, c->pinnedCount, full);
    return 0;
  }
  c->coarseMap.SetCount(0);
  uint32_t repaired = 0;
  for (uint32_t v = 0; v < full - m; ++v) {
    GrClothCoarseMap map;
    for (uint32_t k = 0; k < 3; ++k) {
      map.weight[k] = weights[3 * v + k];
      map.vertex[k] = coarse[3 * v + k];
      if (map.vertex[k] >= m) {
        map.vertex[k] = 0;
        map.weight[k] = 0;
        ++repaired;
      }
    }
    c->coarseMap.Add(map);
  }
  if (repaired) LogMsg(1, "GrCloth %u: %u coarse references beyond %u vertices; weight 0.\n", c->id, repaired, m);
  // Level 0's current positions become the rest positions of the coarse level, so this belongs
  // before the first step, while they are still unmoved.
  BuildLevel(c, 1, m, &c->levels[0].current.Data()->x, 3, indexCount, indices);
  c->levelCount = 2;
  return 1;
}

int GrClothAddCollider(HGrCloth handle, uint32_t kind, uint32_t bone, const Vec3& position, const Vec3& direction,
                       float radius) {
  CIGrCloth* c = ClothOf(handle);
  // The limit matches the fixed array in GrClothStep. The bone is left for the step to test,
  // because no model is known yet.
  if (kind > GR_CLOTH_SPHERE || c->colliders.Count() == kMaxColliders) {
    LogMsg(1, "GrCloth %u: collider of kind %u refused (%u colliders).\n", c->id, kind, c->colliders.Count());
    return 0;
  }
  c->colliders.Add({kind, bone, position, direction, radius});
  return 1;
}

// Takes one weight for each free vertex of the full mesh: in Output, 0 keeps the simulated
// position and 1 gives the skinned one.
int GrClothSetFreeWeights(HGrCloth handle, uint32_t count, const float* weights) {
  CIGrCloth* c = ClothOf(handle);
  if (count != c->vertexCounts[0] - c->pinnedCount || (count && !weights)) {
    LogMsg(1, "GrCloth %u: %u free weights for %u free vertices refused.\n", c->id, count,
           c->vertexCounts[0] - c->pinnedCount);
    return 0;
  }
  c->freeWeights.SetCount(0);
  if (count) c->freeWeights.Append(weights, count);
  // Skinned free vertices need a bone each; those not given use bone 0.
  const uint32_t had = c->bones.Count();
  if (had < c->vertexCounts[0]) {
    c->bones.GrowToCount(c->vertexCounts[0]);
    c->bones.ZeroRange(had, c->vertexCounts[0] - had);
  }
  c->flags |= GR_CLOTH_SKIN_FREE;
  return 1;
}

// Returns the highest level that exists, not the one chosen: with two levels a request for 5
// selects level 1 and returns 1.
uint32_t GrClothSetDetail(HGrCloth handle, uint32_t L) {
  CIGrCloth* c = ClothOf(handle);
  if (L > c->levelCount - 1) L = c->levelCount - 1;
  if (L == c->level) return c->levelCount - 1;
  // Makes Output show the newest positions and lets the next call with a real time step run at
  // once.
  c->accumulator = 0;
  GrClothLevel& from = c->levels[c->level];
  GrClothLevel& to = c->levels[L];
  // Output asserts that the normals match the active level's vertex count, so they are resized
  // with the switch.
  Zeroed(&c->normals, to.vertexCount);
  Zeroed(&c->previousNormals, to.vertexCount);
  const uint32_t common = from.vertexCount < to.vertexCount ? from.vertexCount : to.vertexCount;
  if (common) {
    // The levels share their leading vertices, so these keep both position and speed.
    std::memcpy(to.current.Data(), from.current.Data(), sizeof(Vec3) * common);
    std::memcpy(to.previous.Data(), from.previous.Data(), sizeof(Vec3) * common);
  }
  if (L == 0) {
    const Vec3* q = from.current.Data();
    for (uint32_t v = common; v < to.vertexCount; ++v) {
      // Here common equals the coarse vertex count, so the map starts at entry 0. The rebuilt
      // vertices get equal buffers and start without speed.
      const GrClothCoarseMap& map = c->coarseMap[v - common];
      const Vec3 p = Add(Add(Mul(q[map.vertex[0]], map.weight[0]), Mul(q[map.vertex[1]], map.weight[1])),
                         Mul(q[map.vertex[2]], map.weight[2]));
      to.current[v] = p;
      to.previous[v] = p;
    }
  }
  c->level = L;
  return c->levelCount - 1;
}

void GrClothSetGlobal(uint32_t value) { g_global = value; }
void GrClothTestReset() { g_global = 1; }

// ---- The step ------------------------------------------------------------------------
void GrClothStep(HGrCloth handle, uint32_t iterations, float dt, HGrModel modelHandle, uint32_t part,
                 const Vec3& acceleration, float softness) {
  CIGrCloth* c = ClothOf(handle);
  if (!g_global) return;
  // A pending reset goes through even without elapsed time, so that a new cloth can be placed.
  if (dt < kTiny && !c->resetPending) return;
  // The accumulator holds the time left until the next step. From 0.02 a dt of 0.016 leaves 0.004
  // and nothing happens; the next one gives -0.012, so a step runs and about 0.021 remains. One
  // call makes at most one step, and a backlog beyond that is dropped.
  c->accumulator -= dt;
  if (c->accumulator > 0) return;
  c->accumulator += kStep;
  if (c->accumulator < 0) c->accumulator = 0;
  const float soft = softness == 0.0f ? kTiny : softness;

  CIGrModel* model = GrModelFromHandle(modelHandle);
  if (part >= model->partCount) {
    LogMsg(1, "GrCloth %u: model part %u of %u; not stepped.\n", c->id, part, model->partCount);
    return;
  }
  c->modelTag = model->tag;
  uint32_t transformCount = 0;
  const GrMatrix* T = GrModelGetPartTransforms(model, part, &transformCount);
  if (!transformCount) return;
  // The bone of vertex 0 serves as the anchor, whether or not that vertex is pinned.
  const GrMatrix M = T[Bone(c, 0, transformCount)];
  GrClothLevel& level = c->levels[c->level];

  bool moved = false;
  // Until now the particles lie in their rest pose. They are carried to the anchor, and the
  // lengths, given for scale 1, take on its scale.
  if (c->resetPending) {
    c->anchor = c->previousAnchor = M;
    c->anchorScale = GrMatrixMaxScale(M);
    if (c->anchorScale != 1.0f) ScaleLengths(c, c->anchorScale);
    TransformBoth(level, M);
    c->resetPending = 0;
    moved = true;
  }
  const Vec3 jump = {M.m[0][3] - c->anchor.m[0][3], M.m[1][3] - c->anchor.m[1][3], M.m[2][3] - c->anchor.m[2][3]};
  if (Dot(jump, jump) > kJumpSq) {
    // Shifting both buffers by the same amount keeps the jump from turning into a huge velocity.
    for (uint32_t i = 0; i < level.vertexCount; ++i) {
      level.current[i] = Add(level.current[i], jump);
      level.previous[i] = Add(level.previous[i], jump);
    }
    moved = true;
  }
  // After a reset or a jump both anchors are equal, so Output does not blend across the gap.
  c->previousAnchor = moved ? M : c->anchor;
  c->anchor = M;
  const float scale = GrMatrixMaxScale(M);
  if (std::fabs(scale - c->anchorScale) > kTiny) {
    // Lengths already contain the old scale, so just the ratio is applied: going from 2 to 3
    // multiplies them by 1.5.
    ScaleLengths(c, scale / c->anchorScale);
    c->anchorScale = scale;
  }

  Vec3 a = acceleration;
  const Vec3 v = {c->anchor.m[0][3] - c->previousAnchor.m[0][3], c->anchor.m[1][3] - c->previousAnchor.m[1][3],
                  c->anchor.m[2][3] - c->previousAnchor.m[2][3]};
  float speed = Dot(v, v);
  MathFastSqrt(&speed);
  // The two speed factors nearly cancel, leaving the anchor's velocity, v / kStep, divided by
  // soft. Subtracting it makes the cloth trail behind the motion.
  if (speed > kTiny && !moved) a = Sub(a, Mul(v, speed / kStep * Recip(speed) / soft));

  // Verlet: the new positions go over the previous ones, then the buffers swap.
  const Vec3 push = Mul(a, kStep * kStep);
  Vec3* cur = level.current.Data();
  Vec3* prev = level.previous.Data();
  // Twice the current position less the previous one continues the motion: from 4 to 5 the next is
  // 6, plus the push.
  for (uint32_t i = 0; i < level.vertexCount; ++i)
    prev[i] = Add(Sub(Mul(cur[i], 2.0f), prev[i]), push);
  std::swap(level.current, level.previous);
  // Fetched again because the new positions now belong to current.
  cur = level.current.Data();

  const uint32_t n = c->pinnedCount < level.vertexCount ? c->pinnedCount : level.vertexCount;
  // Worked out once from each pinned vertex's own bone, then copied back in every iteration below.
  for (uint32_t i = 0; i < n; ++i)
    level.pinnedTargets[i] = GrMatrixTransformPoint(T[Bone(c, i, transformCount)], level.pinnedRest[i]);

  // Colliders are placed once per step; a bone the model lacks leaves its collider out.
  PlacedCollider placed[kMaxColliders];
  uint32_t placedCount = 0;
  // Collider bones are numbered by the model's public map, unlike vertex bones, which index the
  // part's transforms.
  const uint32_t publicCount = model->groups.publicMap.Count();
  for (const GrClothCollider& k : c->colliders) {
    if (k.bone >= publicCount) {
      if (!(c->badBoneLogged & kLoggedColliderBone)) {
        c->badBoneLogged |= kLoggedColliderBone;
        LogMsg(1, "GrCloth %u: collider bone %u beyond %u transforms; left out.\n", c->id, k.bone, publicCount);
      }
      continue;
    }
    const GrMatrix& B = *GrModelGetTransform(model, k.bone);
    PlacedCollider& pc = placed[placedCount++];
    pc.kind = k.kind;
    pc.p = GrMatrixTransformPoint(B, k.position);
    pc.d = GrMatrixTransformVector(B, k.direction);
    float dd = Dot(pc.d, pc.d);
    // A zero direction is left alone, because its inverse length does not exist.
    if (dd > 0) {
      MathFastRsqrt(&dd);
      pc.d = Mul(pc.d, dd);
    }
    pc.r = GrMatrixMaxScale(B) * k.radius;
  }

  const GrClothConstraint* constraints = level.constraints.Data();
  const uint32_t constraintCount = level.constraints.Count();
  // Pins come last in each round, so that they end exactly on their targets whatever the
  // constraints did to them. Colliders skip them for the same reason.
  for (uint32_t it = 0; it < iterations; ++it) {
    for (uint32_t k = 0; k < constraintCount; ++k) Relax(cur, constraints[k]);
    for (uint32_t k = 0; k < placedCount; ++k)
      for (uint32_t i = n; i < level.vertexCount; ++i) Collide(placed[k], cur[i]);
    if (n) std::memcpy(cur, level.pinnedTargets.Data(), sizeof(Vec3) * n);
  }
  // Clears the speed left over from a reset or jump, and gives Output two equal states to blend.
  if (moved && level.vertexCount) std::memcpy(level.previous.Data(), cur, sizeof(Vec3) * level.vertexCount);

  // Both read the final positions, so they must follow the iterations.
  MakeNormals(c);
  MakeBounds(c);
}

// ---- Geometry-object operations ------------------------------------------------------
uint32_t CIGrCloth::IndexCount() { return g_global ? indexLists[level].Count() : 0; }

// Counts the back copy too, since callers size their vertex buffer from this.
uint32_t CIGrCloth::VertexCount() {
  if (!g_global) return 0;
  return levels[level].vertexCount * (doubleSided ? 2 : 1);
}

void CIGrCloth::Output(uint32_t vertexCount, void* vertices, uint32_t requestedFormat, uint32_t indexCount,
                       uint16_t* out, const GrMatrix* T, const void*, int* preTransformed, uint32_t) {
  *preTransformed = 1;
  if (!vertexCount) return;
  const GrClothLevel& lv = levels[level];
  const uint32_t V = lv.vertexCount;
  // The caller's buffers must match the counts of the active level, so GrClothSetDetail must not
  // come between asking for the counts and this call.
  GRCLOTH_ASSERT(requestedFormat == format);
  GRCLOTH_ASSERT(indexCount == indexLists[level].Count());
  GRCLOTH_ASSERT(vertexCount == V * (doubleSided ? 2 : 1));
  GRCLOTH_ASSERT(V <= bindPositions.Count() && V == normals.Count());

  // The share of the step already elapsed: a full step left gives 0 and the previous state, none
  // left gives 1 and the newest.
  const float h = 1.0f - accumulator / kStep;
  GrMatrix frame;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) frame.m[r][k] = previousAnchor.m[r][k] + h * (anchor.m[r][k] - previousAnchor.m[r][k]);
  // Either anchor's flags are kept, so a scale present in one of them still counts for the blend.
  frame.flags = previousAnchor.flags | anchor.flags;
  GrMatrixInvertGeneral(&frame);
  GrMatrix S;
  // Removes the anchor as it was at the blended moment and applies T[0], so the cloth follows the
  // pose being drawn instead of lagging by up to a step.
  GrMatrixCompose(&S, T[0], frame);

  g_positions.GrowToCount(V);
  g_normals.GrowToCount(V);
  Vec3* pos = g_positions.Data();
  Vec3* nrm = g_normals.Data();
  const uint32_t n = pinnedCount < V ? pinnedCount : V;
  const uint32_t limit = groupCount;  // the part supplies one transform per group
  // Pinned vertices are skinned straight from the bind pose, so they meet the surrounding skin
  // without any simulation delay.
  for (uint32_t i = 0; i < n; ++i) pos[i] = GrMatrixTransformPoint(T[Bone(this, i, limit)], bindPositions[i]);
  const Vec3* cur = lv.current.Data();
  const Vec3* prev = lv.previous.Data();
  // The weights are used only if they reach the last vertex of this level, which keeps the index
  // below in range.
  const bool skinFree = (flags & GR_CLOTH_SKIN_FREE) && freeWeights.Count() + pinnedCount >= V;
  for (uint32_t i = n; i < V; ++i) {
    Vec3 s = GrMatrixTransformPoint(S, Lerp(prev[i], cur[i], h));
    if (skinFree) {
      const Vec3 k = GrMatrixTransformPoint(T[Bone(this, i, limit)], bindPositions[i]);
      // A weight of 0.25 leaves three quarters of the simulated position and takes one quarter of
      // the skinned one.
      s = Lerp(s, k, freeWeights[i - pinnedCount]);
    }
    pos[i] = s;
  }
  for (uint32_t i = 0; i < V; ++i) {
    // The full level blends the normals of two steps; the coarse one takes the newest as they are.
    const Vec3 normal = level == 0 ? Lerp(previousNormals[i], normals[i], h) : normals[i];
    nrm[i] = GrMatrixTransformVector(S, normal);
  }
  auto* bytes = static_cast<uint8_t*>(vertices);
  kWriters[textureSets - 1][0](bytes, V, pos, nrm, texCoords.Data());
  // The back copy starts V vertices further on, just where the back triangles made by BuildLevel
  // point: with 100 vertices of 32 bytes, at byte 3200.
  if (doubleSided) kWriters[textureSets - 1][1](bytes + size_t(V) * vertexSize, V, pos, nrm, texCoords.Data());
  if (indexCount) std::memcpy(out, indexLists[level].Data(), 2 * size_t(indexCount));
}

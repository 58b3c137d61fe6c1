#pragma once
// Cloth: the simulated geometry of a model part. A mesh of Verlet particles
// held by distance constraints, its first vertices pinned to the model's
// skin, kept out of capsules, planes and spheres on the model's bones; 30
// steps a second, drawn between steps by interpolation, with an optional
// coarse level and an optional back side. Interactive context only.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrModelApi.h"

#include <cstdint>

using HGrCloth = HandleRec*;  // access key 'grgm'; close with HandleClose

enum : uint32_t {
  GR_CLOTH_DOUBLE_SIDED = 0x1,
  GR_CLOTH_NORMALIZE = 0x2,
  GR_CLOTH_SKIN_FREE = 0x4,  // free vertices are skinned too, blended by the free weights
};
enum : uint32_t { GR_CLOTH_CAPSULE = 0, GR_CLOTH_PLANE = 1, GR_CLOTH_SPHERE = 2 };

// Vertex data: per vertex 3 position floats then `textureSets` (1-4) pairs.
// Vertices 0 .. pinnedCount-1 follow the skin by `boneIndices` (one per pinned
// vertex, one per vertex with GR_CLOTH_SKIN_FREE; zeros when null). The data
// comes from model files: a triangle with an index beyond the vertices becomes
// 0, 0, 0, and a double-sided cloth whose two copies would pass 16-bit indices
// is drawn single-sided (both logged). Null, logged, for a set count outside
// 1-4 or more pinned vertices than vertices.
HGrCloth GrClothCreate(uint32_t textureSets, uint32_t vertexCount, const float* vertexData, uint32_t indexCount,
                       const uint16_t* indices, uint32_t pinnedCount, const uint32_t* boneIndices,
                       uint32_t groupCount, const uint32_t* transformCounts, uint32_t listLength,
                       const uint32_t* transformList, uint32_t flags);
// Replaces the level's constraints (pairs of vertex indices with rest
// lengths), sorted by i then j. A pair with an index beyond the level's
// vertices or a rest length that is not a positive number is dropped, logged.
// Returns the number kept.
uint32_t GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t* pairs,
                               const float* lengths);
// Level 1 from the first m level-0 vertices; each further level-0 vertex gets
// three weights and three coarse vertex indices (weights[3k..], coarse[3k..]).
// Refused (0, logged) unless pinned <= m <= level-0 vertices and no coarse
// level exists; 1 when built.
int GrClothAddDetailLevel(HGrCloth cloth, uint32_t m, uint32_t indexCount, const uint16_t* indices,
                          const float* weights, const uint16_t* coarse);
// Position and direction in the space of the model's public transform `bone`.
// Refused (0, logged) for a kind other than capsule, plane and sphere, and
// beyond 64 colliders. A bone the model lacks leaves the collider out of the
// steps (logged once).
int GrClothAddCollider(HGrCloth cloth, uint32_t kind, uint32_t bone, const Vec3& position, const Vec3& direction,
                       float radius);
// One weight per free level-0 vertex; sets GR_CLOTH_SKIN_FREE. Refused (0,
// logged) for another count.
int GrClothSetFreeWeights(HGrCloth cloth, uint32_t count, const float* weights);
// Selects level 0 or 1 (limited to the levels built); the next step runs at
// once. Returns the level count - 1.
uint32_t GrClothSetDetail(HGrCloth cloth, uint32_t level);
// Advances by dt seconds at a fixed 1/30 s step (at most one step a call)
// following model part `part`, pushed by `acceleration`; `softness` scales
// the push of the anchor's own motion.
void GrClothStep(HGrCloth cloth, uint32_t iterations, float dt, HGrModel model, uint32_t part,
                 const Vec3& acceleration, float softness);
// 0 stops every cloth: no step, and nothing drawn.
void GrClothSetGlobal(uint32_t value);

// The names the model builder uses.
inline uint32_t GrClothUpdateGroup(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t* pairs,
                                   const float* lengths) {
  return GrClothSetConstraints(cloth, level, count, pairs, lengths);
}
inline int GrClothSetPositions(HGrCloth cloth, uint32_t m, uint32_t indexCount, const uint16_t* indices,
                               const float* weights, const uint16_t* coarse) {
  return GrClothAddDetailLevel(cloth, m, indexCount, indices, weights, coarse);
}
inline int GrClothAddGroup(HGrCloth cloth, uint32_t kind, uint32_t bone, const Vec3& position, const Vec3& direction,
                           float radius) {
  return GrClothAddCollider(cloth, kind, bone, position, direction, radius);
}

/*
 * Holds the state a cloth carries from step to step and into drawing: particles and constraints
 * for up to two levels, the colliders, and the index and texture data. CIGrCloth is itself a
 * CIGrGeometry, so drawing reaches it through the overridden format, count and output calls.
 */
#pragma once
// The cloth object behind an HGrCloth handle.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Graphics/GrClothApi.h"
#include "Engine/Graphics/GrGeoInternal.h"

#include <cstdint>

struct GrClothConstraint {
  uint32_t i, j;
  float length;
};

struct GrClothCollider {
  uint32_t kind;
  uint32_t bone;
  Vec3 position;
  Vec3 direction;
  float radius;
};

// Ties one level-0 vertex beyond the first m to three coarse vertices, one weight for each.
struct GrClothCoarseMap {
  float weight[3];
  uint16_t vertex[3];
};

struct GrClothLevel {
  // With Verlet particles the velocity is the difference between current and previous, so moving
  // one without the other changes the speed.
  Array<Vec3> current = Array<Vec3>(21);
  Array<Vec3> previous = Array<Vec3>(21);
  uint32_t vertexCount = 0;
  Array<GrClothConstraint> constraints = Array<GrClothConstraint>(21);
  Array<Vec3> pinnedRest = Array<Vec3>(21);
  Array<Vec3> pinnedTargets = Array<Vec3>(21);
};

struct CIGrCloth : CIGrGeometry {
  CIGrCloth(uint32_t groups, const uint32_t* counts, uint32_t listLength, const uint32_t* list)
      : CIGrGeometry(groups, counts, listLength, list) {}
  uint32_t Value() override { return modelTag; }
  uint32_t VertexFormat() override { return format; }
  void Output(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount, uint16_t* indices,
              const GrMatrix* transforms, const void* cameraData, int* preTransformed, uint32_t drawFlags) override;
  uint32_t IndexCount() override;
  uint32_t VertexCount() override;

  GrClothLevel levels[2];
  uint32_t modelTag = 0;
  uint32_t doubleSided = 0;
  // Starts at 1, so a new cloth has its reset still to come.
  uint32_t resetPending = 1;
  uint32_t flags = 0;
  uint32_t format = 0;
  Array<uint16_t> indexLists[2] = {Array<uint16_t>(128), Array<uint16_t>(128)};
  uint32_t frontIndexCount[2] = {0, 0};
  GrMatrix anchor{};
  GrMatrix previousAnchor{};
  float anchorScale = 1.0f;
  uint32_t level = 0;
  // Steps are a fixed 1/30 s: two calls of 1/60 s make up one.
  float accumulator = 0.0f;
  Array<Vec3> normals = Array<Vec3>(21);
  Array<Vec3> previousNormals = Array<Vec3>(21);
  uint32_t pinnedCount = 0;
  uint32_t levelCount = 1;
  Array<GrClothCollider> colliders = Array<GrClothCollider>(7);
  uint32_t vertexSize = 0;
  uint32_t textureSets = 0;
  Array<float> texCoords;
  Array<GrClothCoarseMap> coarseMap = Array<GrClothCoarseMap>(12);
  uint32_t vertexCounts[2] = {0, 0};
  Array<uint32_t> bones;
  Array<Vec3> bindPositions;
  // One per free level-0 vertex: 100 vertices with 20 pinned take 80.
  Array<float> freeWeights;
  uint32_t badBoneLogged = 0;  // bits: vertex and collider bones beyond the transforms logged once each
};

CIGrCloth* GrClothFromHandle(HGrCloth cloth);
// Test seam: the global switch back to 1.
void GrClothTestReset();

#pragma once
// Draws an effect geometry object (cloud, lightning, streak) the way the back
// end does: asks its counts, lets it write that many vertices and indices.
#include "Engine/Graphics/GrEffectInternal.h"

#include <vector>

struct GrEffectDrawing {
  std::vector<GrFxVertex> vertices;
  std::vector<uint16_t> indices;
  int preTransformed = -1;
};

// With an identity model transform unless `transform` is given, and no camera
// (an identity view) unless `camera` is given.
inline GrEffectDrawing GrEffectDraw(CIGrGeometry* object, uint32_t drawFlags = 0,
                                    const GrMatrix* transform = nullptr, const void* camera = nullptr) {
  GrEffectDrawing d;
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  d.vertices.resize(object->VertexCount());
  d.indices.resize(object->IndexCount());
  object->Output(object->VertexCount(), d.vertices.data(), object->VertexFormat(), object->IndexCount(),
                 d.indices.data(), transform ? transform : &identity, camera, &d.preTransformed, drawFlags);
  return d;
}

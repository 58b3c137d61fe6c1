/*
 * Adapts a ContentMesh to the mesh reduction's calls. One wrapper computes the adjacency, the next
 * gathers mesh, fixed list and adjacency into the input struct, and the last runs both in that
 * order and copies the resulting indices into a plain vector. The reduction input refers to the
 * adjacency, so that has to be computed first.
 */
#pragma once
// A ContentMesh through the mesh reduction, as the model expansion calls it.
#include "Engine/Model/MeshReduceApi.h"
#include "support/content/ContentMesh.h"

#include <vector>

// Hands back the reduction's own result code, with info as the output.
inline int ContentMeshAdjacency(const ContentMesh& m, MeshAdjacencyInfo* info,
                                float tolerance = MESH_REDUCE_WELD_TOLERANCE) {
  return MeshReduceAdjacency(ContentMesh::STRIDE, m.VertexCount(), m.data.data(), uint32_t(m.indices.size()),
                             m.indices.data(), tolerance, info);
}

// Copies no arrays: the result points into m, fixed and adjacency, so all three must outlive it
// and the vectors must not grow meanwhile. A temporary passed for fixed lasts only to the end of
// the calling expression.
inline MeshReduceInput ContentMeshInput(const ContentMesh& m, const MeshAdjacencyInfo& adjacency,
                                        const std::vector<uint32_t>& fixed = {},
                                        uint32_t format = ContentMesh::FORMAT) {
  MeshReduceInput in;
  in.format = format;
  in.vertexCount = m.VertexCount();
  in.vertices = m.data.data();
  in.indexCount = uint32_t(m.indices.size());
  in.indices = m.indices.data();
  in.fixedCount = uint32_t(fixed.size());
  in.fixed = fixed.data();
  in.adjacency = &adjacency;
  return in;
}

// Adjacency, then the error form.
inline std::vector<uint16_t> ContentMeshReduceToError(const ContentMesh& m, float limit,
                                                      const std::vector<uint32_t>& fixed = {},
                                                      uint32_t format = ContentMesh::FORMAT) {
  MeshAdjacencyInfo adjacency;
  ContentMeshAdjacency(m, &adjacency);
  Array<uint16_t> out;
  // The input is built inside the call, so the default fixed list is still alive while the
  // reduction runs.
  MeshReduceToError(ContentMeshInput(m, adjacency, fixed, format), limit, &out);
  return {out.begin(), out.end()};
}

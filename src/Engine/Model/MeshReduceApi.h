#pragma once
// Mesh reduction: an edge-collapse simplifier over a 16-bit triangle list.
// A collapse moves one vertex onto another existing vertex, so the result is
// only a new index list over the caller's vertex array: the reduced levels
// share the vertex buffer of the full one. Everything lives for one call; two
// threads may reduce different meshes at once.
#include "Base/rtl/ArrayApi.h"

#include <cstdint>

// Neighbours of a triangle list, made by MeshReduceAdjacency.
struct MeshAdjacencyInfo {
  // Per triangle, per edge ((i0, i1), (i1, i2), (i2, i0)): the triangle that
  // has the same edge in the opposite direction, or -1.
  Array<int32_t> raw;     // by vertex index
  Array<int32_t> welded;  // by weld group (positions within the tolerance)
  // Records {n, n vertex indices}, one per weld group of at least two vertices.
  Array<uint16_t> groups;
};

// The tolerance the model expansion welds with.
constexpr float MESH_REDUCE_WELD_TOLERANCE = 0.1f;

// Fills `out` and answers 1 when some directed welded edge is used by two
// triangles (the mesh is not manifold), else 0. The position is the first
// three floats of each vertex. Triangles with a repeated index have no
// neighbours. Vertices past 65,536 cannot be indexed and are not welded.
int MeshReduceAdjacency(uint32_t stride, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                        const uint16_t* indices, float tolerance, MeshAdjacencyInfo* out);

// The input of both entries. `format` is a vertex format code: the stride is
// its vertex size, and with GR_FVF_TEX0 the first texture pair counts in the
// costs. `adjacency` must have been made from the same vertices and indices.
struct MeshReduceInput {
  uint32_t format = 0;
  uint32_t vertexCount = 0;
  const void* vertices = nullptr;
  uint32_t indexCount = 0;
  const uint16_t* indices = nullptr;
  uint32_t fixedCount = 0;            // vertices that are never removed
  const uint32_t* fixed = nullptr;    // each below vertexCount
  const MeshAdjacencyInfo* adjacency = nullptr;
  float borderWeight = 100.0f;        // of the planes that hold open borders
  float seamWeight = 100.0f;          // of the planes that hold texture seams
};

// Collapses edges, cheapest first, while the cheapest costs less than
// `errorLimit`, then appends the remaining triangles to `out` in input order.
void MeshReduceToError(const MeshReduceInput& in, float errorLimit, Array<uint16_t>* out);
// The same, but makes at most (index count / 3 - keep) / 2 collapses.
void MeshReduceToCount(const MeshReduceInput& in, uint32_t keep, Array<uint16_t>* out);

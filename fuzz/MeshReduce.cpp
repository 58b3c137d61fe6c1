// Mesh reduction over vertices and indices as model files hand them over:
// whatever the positions (NaN and infinities included), the weld, the
// adjacency and both entries end, read only inside the caller's arrays, and
// output valid indices, never more than the input.
//
// Layout: u8 format bits (bit 0: a texture pair; bits 1 to 5: the other
// components), u16 vertex count (1 to 4096), u16 triangle count (at most
// 2048), u8 fixed count, f32 error limit, u16 keep count; then the vertices
// (the format's size each), the indices (u16, taken modulo the vertex count)
// and the fixed vertices (u16, likewise); whatever is missing reads as zero.
#include "Base/rtl/ByteReaderApi.h"
#include "support/ZeroReads.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MeshReduceApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

static uint32_t U8(ByteReader& r) { return ZeroReadU8(r); }
static uint32_t U16(ByteReader& r) { return ZeroReadU16(r); }

static void CheckOutput(const Array<uint16_t>& out, uint32_t indexCount, uint32_t vertexCount) {
  Check(out.Count() % 3 == 0 && out.Count() <= indexCount);
  for (uint16_t i : out) Check(i < vertexCount);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader r(data, size);
  const uint32_t bits = U8(r);
  const uint32_t format = GR_FVF_POSITION | (bits & 0x3E) | ((bits & 1) ? GR_FVF_TEX0 : 0);
  const uint32_t stride = GrFvfVertexSize(format);
  const uint32_t vertexCount = 1 + U16(r) % 4096;
  const uint32_t indexCount = 3 * (U16(r) % 2049);
  const uint32_t fixedCount = U8(r);
  const float limit = ZeroReadF32(r);
  const uint32_t keep = U16(r);

  std::vector<uint8_t> vertices(size_t(vertexCount) * stride);
  const size_t take = r.Left() < vertices.size() ? r.Left() : vertices.size();
  if (take) std::memcpy(vertices.data(), r.Take(take), take);
  std::vector<uint16_t> indices(indexCount);
  for (uint16_t& i : indices) i = uint16_t(U16(r) % vertexCount);
  std::vector<uint32_t> fixed(fixedCount);
  for (uint32_t& f : fixed) f = U16(r) % vertexCount;

  MeshAdjacencyInfo adjacency;
  const int result = MeshReduceAdjacency(stride, vertexCount, vertices.data(), indexCount, indices.data(),
                                         MESH_REDUCE_WELD_TOLERANCE, &adjacency);
  Check(result == 0 || result == 1);
  Check(adjacency.raw.Count() == indexCount && adjacency.welded.Count() == indexCount);
  for (int32_t n : adjacency.welded) Check(n >= -1 && n < int32_t(indexCount / 3));
  for (int32_t n : adjacency.raw) Check(n >= -1 && n < int32_t(indexCount / 3));

  MeshReduceInput in;
  in.format = format;
  in.vertexCount = vertexCount;
  in.vertices = vertices.data();
  in.indexCount = indexCount;
  in.indices = indices.data();
  in.fixedCount = fixedCount;
  in.fixed = fixed.data();
  in.adjacency = &adjacency;
  Array<uint16_t> out;
  MeshReduceToError(in, limit, &out);
  CheckOutput(out, indexCount, vertexCount);
  Array<uint16_t> counted;
  MeshReduceToCount(in, keep, &counted);
  CheckOutput(counted, indexCount, vertexCount);
  return 0;
}

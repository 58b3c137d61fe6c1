// Geosets made from vertex, index and palette data as model and map files
// hand them over: whatever the bytes, creation repairs what it must, every
// ray test and the back end's reads stay inside the vertices, and every
// index the back end is given lies below the vertices in use.
//
// Layout: format (u16, the position is always added), palette count (u8),
// vertex count (u8), index count (u16), ownership (u8), vertices in use for a
// second index list (u8), transform list length (u8), then one transform
// count per group (u8), the list (u8 each), the ray (seven floats), the
// vertices and the indices; whatever is missing counts as absent.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrGeoInternal.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

static uint32_t Read(ByteReader& r, uint32_t bytes) {
  uint32_t v = 0;
  if (bytes == 1) r.U8(&v);
  else if (bytes == 2) r.U16(&v);
  else r.U32(&v);
  return v;
}

static float ReadFloat(ByteReader& r) {
  const uint32_t bits = Read(r, 4);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Both stream callbacks, as the back end uses them.
static void PullStreams(uint32_t id, uint32_t paletteCount) {
  uint32_t indexCount = 0, used = 0, vertexCount = 0, format = 0;
  const uint16_t* indices = nullptr;
  const void* vertices = nullptr;
  g_grDdiCallbacks.geosetGetIndices(id, &indexCount, &indices, &used);
  g_grDdiCallbacks.geosetGetStreams(id, &vertexCount, &vertices, &format);
  Check(used <= vertexCount);
  for (uint32_t i = 0; i < indexCount; ++i) Check(indices[i] < used || (used == 0 && indexCount == 0));
  std::vector<float> depths(vertexCount);
  std::vector<float> planes(size_t(paletteCount) * 4, 1.0f);
  g_grDdiCallbacks.fvfOutputVertices(depths.data(), vertices, format, vertexCount, planes.data());
  std::vector<GrMatrix> transforms(256);
  for (GrMatrix& m : transforms) GrMatrixIdentity(&m);
  std::vector<uint8_t> out(size_t(vertexCount) * GrFvfVertexSize(0x341));
  g_grDdiCallbacks.fvfOutputVerticesSimple(out.data(), 0x341, vertices, format, vertexCount,
                                           transforms.data());
}

static void RayTests(HGrGeoset g, const Vec3& o, const Vec3& d, float w, uint32_t paletteCount) {
  float best = std::numeric_limits<float>::infinity();
  GrGeosetIntersectRayA(g, o, d, 0.0f, &best);
  GrGeosetIntersectRayA(g, o, d, w, &best);
  best = std::numeric_limits<float>::infinity();
  GrGeosetIntersectRayC(g, o, d, w, &best);
  Array<Vec3> points;
  GrGeosetIntersectRayB(g, o, d, w, &points);
  Check(points.Count() % 3 == 0);
  std::vector<GrMatrix> groups(paletteCount);
  for (GrMatrix& m : groups) GrMatrixIdentity(&m);
  best = std::numeric_limits<float>::infinity();
  GrGeosetIntersectRayModel(GrGeosetFromHandle(g), groups.data(), o, d, w, &best);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);

  ByteReader r(data, size);
  uint32_t format = Read(r, 2) | GR_FVF_POSITION;
  uint32_t paletteCount = Read(r, 1);
  // More than one group needs palette indices: a caller's contract, not the data's.
  if (!(format & GR_FVF_PALETTE)) paletteCount = paletteCount ? 1 : 0;
  uint32_t vertexCount = Read(r, 1);
  uint32_t indexCount = Read(r, 2) % 1024;
  const uint32_t ownership = Read(r, 1) & 3;
  const uint32_t laterInUse = Read(r, 1);
  const uint32_t listLength = Read(r, 1);
  const uint32_t groups = paletteCount ? paletteCount : 1;
  std::vector<uint32_t> counts(groups), list(listLength);
  for (uint32_t& c : counts) c = 1 + Read(r, 1) % 4;
  for (uint32_t& t : list) t = Read(r, 1);
  const Vec3 origin = {ReadFloat(r), ReadFloat(r), ReadFloat(r)};
  const Vec3 direction = {ReadFloat(r), ReadFloat(r), ReadFloat(r)};
  const float width = ReadFloat(r);

  // The vertices the input holds, in the layout the format implies; the rest zero.
  const uint32_t stride = GrFvfVertexSize(GrFvfRunFormat(format));
  const size_t vertexBytes = size_t(vertexCount) * stride;
  void* vertices = MemAlloc(vertexBytes ? vertexBytes : 1, MEM_FLAG_ZERO, __FILE__, __LINE__);
  const size_t take = r.Left() < vertexBytes ? r.Left() : vertexBytes;
  if (take) std::memcpy(vertices, r.Take(take), take);
  auto* indices = static_cast<uint16_t*>(MemAlloc(indexCount ? 2 * indexCount : 1, MEM_FLAG_ZERO, __FILE__, __LINE__));
  for (uint32_t i = 0; i < indexCount; ++i) indices[i] = uint16_t(Read(r, 2));

  HGrGeoset g = GrGeosetCreateEx(vertexCount, format, vertices, indexCount, indices, paletteCount, counts.data(),
                                 listLength, list.data(), ownership);
  if (!(ownership & GR_GEOSET_ADOPT_VERTICES)) MemFree(vertices);
  const uint32_t id = GrGeosetFromHandle(g)->id;
  Check(GrGeosetGetTransformLimit(g) >= 1);
  std::vector<GrBound> bounds(groups);
  Check(GrGeosetGroupBounds(g, bounds.data()) == groups);
  PullStreams(id, groups);
  RayTests(g, origin, direction, width, groups);

  // The same indices again over fewer vertices, as level-of-detail swaps do.
  if (!(ownership & GR_GEOSET_ADOPT_INDICES)) {
    GrGeosetSetIndices(g, indexCount, indices, laterInUse, 0);
    Check(GrGeosetGetGroupsInUse(g) <= groups);
    PullStreams(id, groups);
    RayTests(g, origin, direction, width, groups);
    MemFree(indices);
  }
  HandleClose(g);
  ExeSetContext(previous);
  return 0;
}

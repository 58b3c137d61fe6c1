// The geometry of draws: geoset vertices and indices written once and cached
// per geoset, dynasets, processor skinning and sorted transparent triangles.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrGeoApi.h"

#include <cstring>
#include <exception>

namespace {

// Draw records become pieces of vertex and index buffers here. A geoset's static pieces are
// remembered per geoset id, vertices and indices independently, until their buffer loses them or
// they are released; processor-skinned vertices and sorted indices go to dynamic pieces that are
// not remembered. Dynasets are written anew at each draw. The source data comes from the
// renderer's callbacks, and the writing runs between lock and unlock. A result without vertices
// tells the caller to skip the draw, and the failure paths end in that state.
struct VertexEntry {
  Dx9BufferAlloc* alloc;
  uint32_t code;
  int preTransformed;
};
// vertexCount is the renderer's figure of the vertices in use by the indices, kept so that a cache
// hit needs no callback for it.
struct IndexEntry {
  Dx9BufferAlloc* alloc;
  uint32_t vertexCount;
};

constexpr uint32_t kPerfVertices = 14, kPerfPreTransformed = 15;
constexpr uint32_t kMaterialLit = 0x80000, kMaterialGenerated = 0x100000, kMaterialPackedFrame = 0x200000;
constexpr uint32_t kVectors = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BINORMAL;

const DdiCallbacks& Dx9GeometryCb() { return Dx9Callbacks(); }

// Shared scratch of the drawing thread: sorted indices and vertex depths.
Array<uint16_t>& SortedIndices() {
  static Array<uint16_t> s_indices;
  return s_indices;
}
Array<float>& Depths() {
  static Array<float> s_depths;
  return s_depths;
}

bool s_writeFailureLogged = false;

// Runs a callback that writes into locked memory; an exception leaves the
// piece unwritten and is logged once a run.
template <typename Write>
bool GuardedWrite(Dx9BufferAlloc* alloc, void* at, bool dynamic, bool geoset, bool vertices, Write&& write) {
  // The callers unlock after this returns, so an exception must not pass through: the handlers
  // swallow any type and fall through to the log and the false result.
  try {
    write();
    return true;
  } catch (const std::exception&) {
  } catch (...) {
  }
  if (!s_writeFailureLogged) {
    s_writeFailureLogged = true;
    LogMsg(0, "Exception while outputting %s %s %s to 0x%08x size %u.\n",
           dynamic ? "dynamic" : "static", geoset ? "geoset" : "dynaset",
           vertices ? "vertices" : "indices", uint32_t(uintptr_t(at)), alloc->size);
  }
  return false;
}

}  // namespace

// Entries added by growing start empty.
struct Dx9GeosetCaches {
  Array<VertexEntry> vertices{ARRAY_DEFAULT_STEP, ARRAY_FLAG_ZERO_FILL};
  Array<IndexEntry> indices{ARRAY_DEFAULT_STEP, ARRAY_FLAG_ZERO_FILL};
};

namespace {

// Both arrays cover the id afterwards: id 5 grows each to at least 6 entries. Growing can move the
// entries, so take references only after this call.
Dx9GeosetCaches* Caches(Dx9Device* device, uint32_t geosetId) {
  if (!device->geosetCaches) device->geosetCaches = new Dx9GeosetCaches;
  Dx9GeosetCaches* c = device->geosetCaches;
  if (c->vertices.Count() <= geosetId) c->vertices.GrowToCount(geosetId + 1);
  if (c->indices.Count() <= geosetId) c->indices.GrowToCount(geosetId + 1);
  return c;
}

void Dx9GeometryForget(Dx9Device* device, uint32_t id, const uint8_t*, uint32_t) {
  Dx9ReleaseGeosetIndices(device, id);
  Dx9ReleaseGeosetVertices(device, id);
}
// The caches are made by the first geoset draw: a new device record has none.
void InitHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) {
  EDASSERTMSG(!device->geosetCaches, "Dx9Geometry: a new device with geoset caches");
}
void FreeHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) { Dx9FreeGeosetCaches(device); }
// The comma expression is there for its side effect: it registers the three hooks at static
// initialisation.
const bool s_hookFilled = (Dx9SetHook(DX9_HOOK_FORGET_GEOSET, Dx9GeometryForget), Dx9SetHook(DX9_HOOK_GEOSET_CACHES_INIT, InitHook),
                           Dx9SetHook(DX9_HOOK_GEOSET_CACHES_FREE, FreeHook), true);

// Locks, writes and unlocks one piece; false leaves it unwritten.
template <typename Write>
bool WritePiece(Dx9Device* device, Dx9BufferAlloc* alloc, bool dynamic, bool vertices, Write&& write) {
  void* at = Dx9BufferLock(device, alloc);
  if (!at) return false;
  const bool ok = GuardedWrite(alloc, at, dynamic, true, vertices, [&] { write(at); });
  Dx9BufferUnlock(device, alloc);
  return ok;
}

}  // namespace

uint32_t Dx9GeosetOutputFormat(uint32_t source, uint32_t materialFlags) {
  uint32_t out = source;
  if ((materialFlags & kMaterialLit) && !(source & GR_FVF_COLOR)) out |= GR_FVF_NORMAL;
  if (materialFlags & kMaterialGenerated) out |= GR_FVF_NORMAL;
  // Runs after the normal was added, so that one is packed too: a lit source of position alone
  // becomes position and normal, then position and packed frame. Three 12-byte vectors shrink to
  // three 4-byte words.
  if ((materialFlags & kMaterialPackedFrame) &&
      (!(source & GR_FVF_PACKED_FRAME) || (source & kVectors) == kVectors))
    out = (out & ~kVectors) | GR_FVF_PACKED_FRAME;
  return out;
}

void Dx9ReleaseGeosetIndices(Dx9Device* device, uint32_t geosetId) {
  Dx9GeosetCaches* c = device->geosetCaches;
  if (!c || geosetId >= c->indices.Count() || !c->indices[geosetId].alloc) return;
  // The piece stays until the frame end, as draws prepared earlier may still point to it; clearing
  // the entry afterwards keeps it from being queued twice.
  Dx9BufferFreeLater(device, c->indices[geosetId].alloc);
  c->indices[geosetId] = {};
}

void Dx9ReleaseGeosetVertices(Dx9Device* device, uint32_t geosetId) {
  Dx9GeosetCaches* c = device->geosetCaches;
  if (!c || geosetId >= c->vertices.Count() || !c->vertices[geosetId].alloc) return;
  Dx9BufferFreeLater(device, c->vertices[geosetId].alloc);
  c->vertices[geosetId] = {};
}

void Dx9GeometryTestReset() { s_writeFailureLogged = false; }

void Dx9FreeGeosetCaches(Dx9Device* device) {
  delete device->geosetCaches;
  device->geosetCaches = nullptr;
}

void Dx9WriteGeoset(Dx9Device* device, uint32_t materialFlags, const uint8_t* record, Dx9GeometryOut* out) {
  *out = {};
  const uint32_t geosetId = GrRd32(record, GrRec::PART_GEOMETRY);
  const uint32_t drawFlags = GrRd32(record, GrRec::PART_FLAGS);
  const uint32_t modelId = GrRd32(record, GrRec::PART_MODEL), part = GrRd32(record, GrRec::PART_INDEX);
  const bool sorted = drawFlags & DX9_SORT_FLAGS;
  Dx9GeosetCaches* c = Caches(device, geosetId);
  // These references hold for the whole function: the code below does not grow the arrays, and the
  // release calls clear entries in place.
  VertexEntry& v = c->vertices[geosetId];
  IndexEntry& ix = c->indices[geosetId];

  // A null buffer means the contents are gone, so the entry is dropped and the vertices are
  // written again below.
  if (v.alloc && !v.alloc->buffer) Dx9ReleaseGeosetVertices(device, geosetId);
  if (v.alloc) {
    EDASSERTMSG(v.alloc->code, "Dx9Geom: a cached vertex piece without a device vertex code");
    out->vertices = v.alloc, out->code = v.code, out->preTransformed = v.preTransformed;
  }
  // Sorted order depends on the camera, so a sorted draw gives up the cached indices; the next
  // unsorted draw writes them again.
  if (ix.alloc && (sorted || !ix.alloc->buffer)) Dx9ReleaseGeosetIndices(device, geosetId);
  if (ix.alloc) out->indices = ix.alloc, out->vertexCount = ix.vertexCount;
  if (out->vertices && out->indices) {
    Dx9GeometryCb().perfAdd(out->preTransformed ? kPerfPreTransformed : kPerfVertices, out->vertexCount);
    return;
  }

  uint32_t indexCount = 0, inUse = 0;
  const uint16_t* indices = nullptr;
  // Needed even when only the vertices are missing, because inUse limits how many are skinned.
  Dx9GeometryCb().geosetGetIndices(geosetId, &indexCount, &indices, &inUse);
  bool cached = false;

  if (!out->vertices) {
    uint32_t vertexCount = 0, source = 0;
    const void* data = nullptr;
    Dx9GeometryCb().geosetGetStreams(geosetId, &vertexCount, &data, &source);
    uint32_t format = Dx9GeosetOutputFormat(source, materialFlags);
    const void* transforms = nullptr;
    bool skinned = false;
    if ((format & GR_FVF_PALETTE) && vertexCount) {
      uint32_t last = 0;
      // Reads the palette word behind the 12-byte position of the last vertex, whose low byte
      // stands for the whole geoset. With 100 vertices of 36 bytes it lies at 99 x 36 + 12 = 3576.
      // With a boneLimit of 50, a value of 50 is skinned here, while 49 stays with the device
      // unless the compatibility flag is set.
      std::memcpy(&last, static_cast<const uint8_t*>(data) + size_t(vertexCount - 1) * GrFvfVertexSize(source) + 12, 4);
      skinned = (device->adapter.compatFlags & DX9_COMPAT_CPU_SKINNING) || (last & 0xFF) >= device->boneLimit;
    }
    if (skinned) {
      // Without the palette bit the code and stride describe plain positions, 4 bytes less a
      // vertex.
      format &= ~GR_FVF_PALETTE;
      Dx9GeometryCb().modelGetTransforms(modelId, part, &transforms);
    }
    // The indices reach no vertex beyond their count, nor beyond the source.
    const uint32_t count = skinned && inUse < vertexCount ? inUse : vertexCount;
    const uint32_t code = Dx9FvfFromGr(format);
    if (!count) return;
    Dx9BufferAlloc* alloc = Dx9BufferAllocVertices(device, code, Dx9FvfStride(format), count, skinned);
    if (!alloc) return;
    const bool ok = WritePiece(device, alloc, skinned, true, [&](void* at) {
      Dx9GeometryCb().fvfOutputVerticesSimple(at, format, data, source, count, transforms);
    });
    if (!ok) {
      // A static piece has no cache entry yet, so it is queued for freeing here; dynamic pieces
      // are left to the frame-end upkeep of the buffers.
      if (!skinned) Dx9BufferFreeLater(device, alloc);
      return;
    }
    out->vertices = alloc, out->code = code;
    out->preTransformed = (source & GR_FVF_PALETTE) && !(format & GR_FVF_PALETTE);
    if (!skinned) {
      v = {alloc, code, out->preTransformed};
      cached = true;
    }
  }

  if (!out->indices) {
    if (!indexCount) {
      out->vertices = nullptr;   // nothing to draw
      return;
    }
    const uint16_t* source = indices;
    // Fewer than two triangles have no order to find, but their piece is still dynamic.
    if (sorted && indexCount >= 6) {
      uint32_t vertexCount = 0, format = 0;
      const void* data = nullptr;
      // Asked for again because the vertices may have come from the cache, with the block above
      // skipped.
      Dx9GeometryCb().geosetGetStreams(geosetId, &vertexCount, &data, &format);
      const float* rows = nullptr;
      Dx9GeometryCb().cameraParams(GrRd32(record, GrRec::PART_CAMERA), modelId, part, &rows);
      Array<float>& depths = Depths();
      depths.GrowToCount(vertexCount);
      Dx9GeometryCb().fvfOutputVertices(depths.Data(), data, format, vertexCount, rows);
      Array<uint16_t>& scratch = SortedIndices();
      scratch.GrowToCount(indexCount);
      // Sorting works in place, so it gets a copy and the renderer's own indices keep their order.
      std::memcpy(scratch.Data(), indices, size_t(indexCount) * 2);
      Dx9SortTriangles(scratch.Data(), indexCount / 3, depths.Data(), vertexCount, drawFlags);
      source = scratch.Data();
    }
    Dx9BufferAlloc* alloc = Dx9BufferAllocIndices(device, indexCount, sorted);
    const bool ok = alloc && WritePiece(device, alloc, sorted, false, [&](void* at) {
      std::memcpy(at, source, size_t(indexCount) * 2);
    });
    if (!ok) {
      if (alloc && !sorted) Dx9BufferFreeLater(device, alloc);
      // The vertices may already be set, even cached; clearing them here skips this draw while the
      // cache entry remains for the next one.
      out->vertices = nullptr;
      return;
    }
    out->indices = alloc, out->vertexCount = inUse;
    if (!sorted) {
      ix = {alloc, inUse};
      cached = true;
    }
  }
  if (cached) Dx9GeometryCb().idMarkUsed(device->index, GR_ID_GEOSET, geosetId);
  Dx9GeometryCb().perfAdd(out->preTransformed ? kPerfPreTransformed : kPerfVertices, out->vertexCount);
}

void Dx9WriteDynaset(Dx9Device* device, const uint8_t* record, Dx9GeometryOut* out) {
  *out = {};
  const uint32_t id = GrRd32(record, GrRec::PART_GEOMETRY);
  const uint32_t format = Dx9GeometryCb().geomGetFormat(id);
  const uint32_t vertexCount = Dx9GeometryCb().geomGetVertexCount(id);
  const uint32_t indexCount = Dx9GeometryCb().geomGetIndexCount(id);
  if (!vertexCount) return;
  const uint32_t code = Dx9FvfFromGr(format);
  Dx9BufferAlloc* vertices = Dx9BufferAllocVertices(device, code, Dx9FvfStride(format), vertexCount, true);
  if (!vertices) return;
  Dx9BufferAlloc* indices = nullptr;
  // An early return from here on frees nothing: the pieces are dynamic and no cache refers to
  // them. Without indices the pointer stays null and the draw goes on.
  if (indexCount && !(indices = Dx9BufferAllocIndices(device, indexCount, true))) return;
  const void* transforms = nullptr;
  Dx9GeometryCb().modelGetTransforms(GrRd32(record, GrRec::PART_MODEL), GrRd32(record, GrRec::PART_INDEX), &transforms);
  void* v = Dx9BufferLock(device, vertices);
  if (!v) return;
  // One callback fills both pieces, so both have to be locked before it runs.
  void* i = indices ? Dx9BufferLock(device, indices) : nullptr;
  if (indices && !i) {
    Dx9BufferUnlock(device, vertices);
    return;
  }
  int preTransformed = 0;
  const bool ok = GuardedWrite(vertices, v, true, false, true, [&] {
    Dx9GeometryCb().geomOutput(vertexCount, v, format, indexCount, static_cast<uint16_t*>(i), id,
                    GrRd32(record, GrRec::PART_CAMERA), transforms, &preTransformed,
                    GrRd32(record, GrRec::PART_FLAGS));
  });
  Dx9BufferUnlock(device, vertices);
  if (indices) Dx9BufferUnlock(device, indices);
  if (!ok) return;
  *out = {preTransformed, code, vertices, indices, vertexCount};
}

// The geometry-object base (geometry made anew for every draw), the back
// end's callbacks that reach it by id, and dynasets.
#include "Engine/Graphics/GrGeoInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"

#include <cmath>
#include <cstring>

// Gives geometry that is produced at draw time a common base: an id, bounds, and a map from vertex
// groups to model transforms. The back end knows such an object by its id alone; the callbacks
// look it up, report format and counts, and then let Output write into the caller's buffers. A
// dynaset keeps its content in two arrays that are locked, filled and unlocked, and its Output
// copies them out unchanged. The counts reported and the counts written must agree, so the arrays
// must not change between those calls.
#define GRGEOM_ASSERT(expr) EDASSERTMSG(expr, "GrGeom: " #expr)

namespace {

constexpr uint32_t kGrGeometryKey = HandleKey("grgm");
constexpr float kBoundLimit = 1000000.0f;

CIGrGeometry* Lookup(uint32_t geometryId) {
  // Both base constructors register under this id kind, which is what makes the static cast valid.
  return static_cast<CIGrGeometry*>(GrCbLookup(GR_ID_GEOMETRY, geometryId));
}

CIGrDynaset* DynasetOf(HGrDynaset handle) {
  // Other geometry classes share this id kind, so the dynamic cast decides; a handle to one of
  // them gives null and fails the assertion.
  auto* dynaset = dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(handle));
  GRGEOM_ASSERT(dynaset);
  return dynaset;
}

}  // namespace

CIGrGeometry::CIGrGeometry(uint32_t transformIndex) {
  transformCounts.Add(1);
  transformList.Add(transformIndex);
  transformLimit = transformIndex + 1;
  groupCount = 1;
  GrBoundClear(&bounds);
  GrObjectRegister(this, GR_ID_GEOMETRY);
}

CIGrGeometry::CIGrGeometry(uint32_t groups, const uint32_t* counts, uint32_t listLength, const uint32_t* list) {
  groupCount = groups ? groups : 1;
  for (uint32_t i = 0; i < groupCount; ++i) {
    const uint32_t n = counts ? counts[i] : 1;
    GRGEOM_ASSERT(n != 0);
    transformCounts.Add(n);
  }
  // Every group gets at least one list entry: 3 groups with a list of 2 make 3 entries, the last
  // one 0.
  const uint32_t entries = listLength > groupCount ? listLength : groupCount;
  transformList.GrowToCount(entries);
  transformList.ZeroRange(0, entries);
  if (list) std::memcpy(transformList.Data(), list, 4 * size_t(listLength));
  uint32_t largest = 0;
  for (uint32_t t : transformList) largest = t > largest ? t : largest;
  // One above the largest index used, so a list of 4, 0, 7 gives 8: the number of transforms a
  // caller must have ready.
  transformLimit = largest + 1;
  GrBoundFromBox(&bounds, {0, 0, 0}, {0, 0, 0});
  GrObjectRegister(this, GR_ID_GEOMETRY);
}

CIGrGeometry::~CIGrGeometry() {
  if (id != GR_ID_NONE) GrObjectReleaseId(this);
}

void CIGrGeometry::GroupBounds(GrBound* out) const {
  // There is one box for the whole object, so out needs room for groupCount equal records.
  for (uint32_t i = 0; i < groupCount; ++i) out[i] = bounds;
}

void CIGrGeometry::TransformMap(const uint32_t** counts, const uint32_t** list) const {
  *counts = transformCounts.Data();
  *list = transformList.Data();
}

void CIGrGeometry::SetBounds(const Vec3& minimum, const Vec3& maximum) {
  // Written as "not at least" so that a NaN also empties the bounds.
  const bool bad = !(minimum.x >= -kBoundLimit) || !(minimum.y >= -kBoundLimit) || !(minimum.z >= -kBoundLimit) ||
                   !(maximum.x <= kBoundLimit) || !(maximum.y <= kBoundLimit) || !(maximum.z <= kBoundLimit);
  if (bad) return GrBoundClear(&bounds);
  GrBoundFromBox(&bounds, minimum, maximum);
}

CIGrGeometry* GrGeometryFromHandle(HandleRec* handle) {
  return static_cast<CIGrGeometry*>(GrObjectFromHandle(GR_ID_GEOMETRY, handle));
}

uint32_t GrGeomCbGet2(uint32_t geometryId) { return Lookup(geometryId)->VertexFormat(); }
uint32_t GrGeomCbGet4(uint32_t geometryId) { return Lookup(geometryId)->IndexCount(); }
uint32_t GrGeomCbGet5(uint32_t geometryId) { return Lookup(geometryId)->VertexCount(); }

uint32_t GrGeomCbOutput(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                        uint16_t* indices, uint32_t geometryId, uint32_t cameraId, const void* transforms,
                        int* preTransformed, uint32_t drawFlags) {
  CIGrGeometry* geometry = Lookup(geometryId);
  const CIGrCamera* camera = static_cast<CIGrCamera*>(GrCbLookup(GR_ID_CAMERA, cameraId));
  // The camera travels as an untyped pointer; an Output that uses it must cast it back to the
  // camera class.
  geometry->Output(vertexCount, vertices, format, indexCount, indices, static_cast<const GrMatrix*>(transforms),
                   camera, preTransformed, drawFlags);
  return 0;
}

// ---- Dynasets ----------------------------------------------------------------------------
CIGrDynaset::CIGrDynaset(uint32_t format, uint32_t transformIndex)
    : CIGrGeometry(transformIndex), format(GrFvfRunFormat(format)), vertexSize(GrFvfVertexSize(this->format)) {}

void CIGrDynaset::Output(uint32_t n, void* vertices, uint32_t requestedFormat, uint32_t indexCount,
                         uint16_t* out, const GrMatrix*, const void*, int* preTransformed, uint32_t) {
  GRGEOM_ASSERT(requestedFormat == format);
  GRGEOM_ASSERT(indexCount == indices.Count());
  GRGEOM_ASSERT(n == vertexCount);
  // The copied size comes from the array, not from n, so the destination must hold what the last
  // vertex lock laid out.
  if (vertexBytes.Count()) std::memcpy(vertices, vertexBytes.Data(), vertexBytes.Count());
  *preTransformed = 0;
  if (indices.Count()) std::memcpy(out, indices.Data(), 2 * size_t(indices.Count()));
}

HGrDynaset GrDynasetCreate(uint32_t format, uint32_t transformIndex) {
  GRGEOM_ASSERT(PropIsInteractive());
  auto* dynaset = new CIGrDynaset(format, transformIndex);
  // No reference is added here, so the handle becomes the holder of the new object.
  return HandleCreate(dynaset, "HGrDynaset", kGrGeometryKey);
}

uint16_t* GrDynasetLockIndices(HGrDynaset handle, uint32_t n) {
  CIGrDynaset* d = DynasetOf(handle);
  GRGEOM_ASSERT(!d->indicesLocked);
  d->indicesLocked = 1;
  d->indices.GrowToCount(n);
  return d->indices.Data();
}

void GrDynasetUnlockIndices(HGrDynaset handle) {
  CIGrDynaset* d = DynasetOf(handle);
  GRGEOM_ASSERT(d->indicesLocked);
  d->indicesLocked = 0;
}

void* GrDynasetLockVertices(HGrDynaset handle, uint32_t n) {
  CIGrDynaset* d = DynasetOf(handle);
  GRGEOM_ASSERT(!d->verticesLocked);
  // The product is formed in 64 bits because it could wrap in 32: 0x10000000 vertices of 32 bytes
  // would come out as 0.
  const uint64_t bytes = uint64_t(n) * d->vertexSize;
  GRGEOM_ASSERT(bytes <= 0xFFFFFFFFu);
  d->verticesLocked = 1;
  d->vertexCount = n;
  d->vertexBytes.GrowToCount(uint32_t(bytes));
  return d->vertexBytes.Data();
}

int GrDynasetUnlockVertices(HGrDynaset handle, const Vec3& minimum, const Vec3& maximum) {
  CIGrDynaset* d = DynasetOf(handle);
  GRGEOM_ASSERT(d->verticesLocked);
  d->verticesLocked = 0;
  // The bounds are the caller's word and are not computed from the vertices, so they must enclose
  // what was written.
  d->SetBounds(minimum, maximum);
  return 0;
}

void GrDynasetSetIndices(HGrDynaset handle, uint32_t n, const uint16_t* indices) {
  CIGrDynaset* d = DynasetOf(handle);
  // An empty list also gives its memory back, while a shorter one keeps the array for reuse.
  if (n == 0) return d->indices.FreeStorage();
  GRGEOM_ASSERT(indices);
  d->indices.SetCount(0);
  d->indices.Append(indices, n);
}

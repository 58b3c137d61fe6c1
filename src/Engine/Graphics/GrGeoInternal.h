#pragma once
// The renderer's geometry objects: the fast-path registry of the vertex
// conversion, geosets and their data, the geometry-object base and dynasets,
// and the back end's callbacks that reach them by id.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HashApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrInternal.h"

#include <cstdint>

// ---- Vertex conversion ---------------------------------------------------------------
// One registered converter for (destination, source, transform); it writes
// exactly the bytes of the generic conversion and ends on the destination end.
struct GrFvfFastPath {
  using Proc = void (*)(uint8_t* dst, const uint8_t* dstEnd, const uint8_t* src, uint32_t count,
                        const GrMatrix* transforms);
  GrFvfFastPath(uint32_t destination, uint32_t source, uint32_t transform, Proc proc);
  ~GrFvfFastPath();
  GrFvfFastPath(const GrFvfFastPath&) = delete;
  GrFvfFastPath& operator=(const GrFvfFastPath&) = delete;

  HashLink link{};
  uint32_t destination, source, transform;
  Proc proc;
};
// The registered path of a key, or null.
const GrFvfFastPath* GrFvfFindFastPath(uint32_t destination, uint32_t source, uint32_t transform);
// Test seam: the conversion without the fast-path table (the transform is the
// effective one, already decided).
void GrFvfConvertGeneric(void* destination, uint32_t destinationFormat, const void* source, uint32_t sourceFormat,
                         uint32_t count, const GrMatrix* transforms, int transform);
// Callback slots 14 and 15.
void GrFvfOutputVertices(float* out, const void* vertices, uint32_t format, uint32_t count, const float* planes);
void GrFvfOutputVerticesSimple(void* destination, uint32_t destinationFormat, const void* source,
                               uint32_t sourceFormat, uint32_t count, const void* transforms);
// The format with its texture sets filled in as a run from set 0 (how the
// vertices of geosets and dynasets are laid out) and bits 16-31 cleared.
uint32_t GrFvfRunFormat(uint32_t format);
// Byte offset of texture set `set` in a vertex of `format` (which must hold it).
uint32_t GrFvfTexSetOffset(uint32_t format, uint32_t set);

// ---- Geosets -------------------------------------------------------------------------
struct CIGrGeosetData : CHandleObject {
  Array<uint16_t> indices = Array<uint16_t>(128);
  uint32_t groupsInUse = 0;
  uint32_t verticesInUse = 0;
  Array<uint8_t> vertices = Array<uint8_t>(256);
  Array<uint32_t> groupVertexCounts;
  Array<uint32_t> transformCounts;
  Array<uint32_t> transformList;
  uint32_t format = 0;
  uint32_t vertexCount = 0;
  uint32_t vertexSize = 0;
  uint32_t transformLimit = 0;
};

struct CIGrGeoset : CIGrObject {
  ~CIGrGeoset() override;
  CIGrGeosetData* data = nullptr;  // one reference
};

// GrGeosetCreate's geoset without a handle, holding one reference.
CIGrGeoset* GrGeosetCreateObject(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                                 uint16_t* indices, uint32_t ownership);
CIGrGeoset* GrGeosetFromHandle(HGrGeoset geoset);
// GrGeosetGroupBounds of the object.
uint32_t GrGeosetObjectGroupBounds(const CIGrGeoset* geoset, GrBound* out);
// The models' cone test: palette group i moves by transforms[i].
int GrGeosetIntersectRayModel(CIGrGeoset* geoset, const GrMatrix* transforms, const Vec3& origin,
                              const Vec3& direction, float slope, float* best);
// Gives the ray tests' kept lists room for the geoset's vertices.
void GrGeosetReserveRayTest(const CIGrGeoset* geoset);
// Callback slots 16 and 17.
void GrGeoCbGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices, uint32_t* verticesInUse);
void GrGeoCbGetStreams(uint32_t geosetId, uint32_t* vertexCount, const void** vertices, uint32_t* format);

// ---- Geometry objects ----------------------------------------------------------------
// Geometry made anew for every draw (dynasets, cloth, clouds, lightning,
// streaks). Destruction is the object's destructor: the id goes back there.
struct CIGrGeometry : CIGrObject {
  // One group moved by model transform `transformIndex`; empty bounds.
  explicit CIGrGeometry(uint32_t transformIndex);
  // groupCount 0 counts as 1; counts null means 1 each; the list gets
  // max(listLength, groupCount) entries (zeros when null). Bounds: the point (0, 0, 0).
  CIGrGeometry(uint32_t groupCount, const uint32_t* counts, uint32_t listLength, const uint32_t* list);
  ~CIGrGeometry() override;

  virtual uint32_t Value() { return 0; }
  virtual uint32_t VertexFormat() = 0;
  // Writes exactly VertexCount() vertices in VertexFormat() and IndexCount()
  // indices; preTransformed 1 when the model transforms are already applied.
  virtual void Output(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount, uint16_t* indices,
                      const GrMatrix* transforms, const void* cameraData, int* preTransformed,
                      uint32_t drawFlags) = 0;
  virtual uint32_t IndexCount() { return 0; }
  virtual uint32_t VertexCount() = 0;

  // Copies the bounds into each of the group-count records.
  void GroupBounds(GrBound* out) const;
  void TransformMap(const uint32_t** counts, const uint32_t** list) const;
  void SetBounds(const Vec3& minimum, const Vec3& maximum);
  void ClearBounds() { GrBoundClear(&bounds); }

  GrBound bounds{};
  Array<uint32_t> transformCounts;
  Array<uint32_t> transformList;
  uint32_t transformLimit = 0;
  uint32_t groupCount = 1;
};

struct CIGrDynaset : CIGrGeometry {
  CIGrDynaset(uint32_t format, uint32_t transformIndex);
  uint32_t VertexFormat() override { return format; }
  void Output(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount, uint16_t* indices,
              const GrMatrix* transforms, const void* cameraData, int* preTransformed, uint32_t drawFlags) override;
  uint32_t IndexCount() override { return indices.Count(); }
  uint32_t VertexCount() override { return vertexCount; }

  int indicesLocked = 0;
  int verticesLocked = 0;
  Array<uint16_t> indices = Array<uint16_t>(128);
  Array<uint8_t> vertexBytes = Array<uint8_t>(256);
  uint32_t vertexCount = 0;
  uint32_t format;
  uint32_t vertexSize;
};

// The geometry object behind a 'grgm' handle of id kind 2.
CIGrGeometry* GrGeometryFromHandle(HandleRec* handle);
// Callback slots 10 to 13.
uint32_t GrGeomCbGet2(uint32_t geometryId);
uint32_t GrGeomCbGet4(uint32_t geometryId);
uint32_t GrGeomCbGet5(uint32_t geometryId);
uint32_t GrGeomCbOutput(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                        uint16_t* indices, uint32_t geometryId, uint32_t cameraId, const void* transforms,
                        int* preTransformed, uint32_t drawFlags);

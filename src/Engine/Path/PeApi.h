#pragma once
// The adapter to an outside path-finding library: a navigation mesh carried
// in map chunk 22 answers altitude and walk queries through the library's
// interfaces. No such library exists on this platform: the default loader
// finds none, the adapter holds no mesh, and the map answers every query
// from its own path maps and terrain. A test seam installs a loader that
// hands out a library object implementing the interfaces below.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Path/PathApi.h"

#include <cstdint>

// ---- The library's interfaces, their operations in table order ----------------------------

// A point handed to the library (rounded x and y) and a place on its mesh
// (cell -1: not on the mesh).
struct PePoint {
  int32_t x, y, z;
};
struct PeMeshPosition {
  int32_t x, y, cell;
};
static_assert(sizeof(PeMeshPosition) == 12, "the library's value record");

class PeShape {
 protected:
  ~PeShape() = default;
};

class PeErrorHandler {
 public:
  virtual void Destroy(int freeSelf) = 0;
  // The kind and description are 8-bit texts; answers 0.
  virtual int Report(const char* kind, const char* description, const char* const* attributes) = 0;

 protected:
  ~PeErrorHandler() = default;
};

class PeCollision {
 public:
  virtual void Destroy(int freeSelf) = 0;
  // The blocking edge x0, y0, x1, y1.
  virtual void BlockingEdge(int32_t edge[4]) = 0;

 protected:
  ~PeCollision() = default;
};

class PePath {
 public:
  virtual void Destroy(int freeSelf) = 0;
  virtual uint32_t PointCount() = 0;
  virtual const PeMeshPosition* Points() = 0;

 protected:
  ~PePath() = default;
};

class PeMesh {
 public:
  virtual PeMeshPosition PositionFor(const PePoint& point) = 0;
  // Grows upward.
  virtual float HeightAt(const PeMeshPosition& position) = 0;
  virtual void PrepareForShape1(PeShape* shape, const char* const* attributes) = 0;
  virtual void PrepareForShape2(PeShape* shape, const char* const* attributes) = 0;
  // Null when the straight move is free.
  virtual PeCollision* FirstCollision(PeShape* shape, const char* const* context, const PeMeshPosition& start,
                                      int32_t x, int32_t y, int32_t* cell) = 0;
  // Null when there is no path.
  virtual PePath* FindPath(PeShape* shape, const char* const* context, const PeMeshPosition& start,
                           const PeMeshPosition& end) = 0;

 protected:
  ~PeMesh() = default;
};

class PeRoot {
 public:
  virtual PeShape* MakeShape(uint32_t count, const int32_t* points) = 0;
  // Null when the library refuses the data.
  virtual PeMesh* LoadMesh(const char* format, const void* data, uint32_t size, const char* const* attributes) = 0;
  virtual void Release() = 0;

 protected:
  ~PeRoot() = default;
};

// A loaded library: its export with ordinal 1 and its unloading.
class PeLibrary {
 public:
  virtual bool HasEntry() = 0;
  virtual PeRoot* Entry(PeErrorHandler* handler) = 0;
  virtual void Unload() = 0;

 protected:
  ~PeLibrary() = default;
};
// Loads a library by file name; null when there is none.
using PeLoadFn = PeLibrary* (*)(const char* name);
// Test seam: installs a loader (null: the platform's, which finds none) and
// answers the one it replaced.
PeLoadFn PeTestSetLoader(PeLoadFn load);

// ---- The adapter -------------------------------------------------------------------------

struct PeAdapter;
constexpr uint32_t PE_SHAPE_POINTS = 6;
extern const int32_t kPeShape[PE_SHAPE_POINTS * 2];

// Loads the library and makes the agent shape; without a library the adapter stays empty.
PeAdapter* PeCreate();
// PeCreate, then the mesh when there are bytes and a library: the adapter
// holding a mesh, or without one when nothing was loaded; null (everything
// freed) when the library refuses the mesh.
PeAdapter* PeCreateWithMesh(uint32_t size, const void* data);
// Null is allowed. Releases the root before the library is unloaded.
void PeDestroy(PeAdapter* adapter);
bool PeHasMesh(const PeAdapter* adapter);
bool PeHasRoot(const PeAdapter* adapter);
// The altitude (z, growing downward) at a point; false, with 0, off the mesh.
bool PeQueryAltitude(PeAdapter* adapter, float x, float y, float* altitude);
// The library's path between two points, at most `capacity` way points (plane
// 0, no trapezoid); none when either end is off the mesh or there is no path.
void PeWalkToPoint(PeAdapter* adapter, Vec2 from, Vec2 to, uint32_t capacity, uint32_t* count, PathPosition* points);
// A move by (dx, dy) that stops at the first wall with `stop`, else slides
// once along it: at most two way points.
void PeWalkDirection(PeAdapter* adapter, Vec2 from, Vec2 move, bool stop, uint32_t capacity, uint32_t* count,
                     PathPosition* points);
// The nudge that moves a point hit on an edge back onto its free side.
void PeNudge(const int32_t edge[4], int32_t* x, int32_t* y);

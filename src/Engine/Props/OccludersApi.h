#pragma once
// Occluders: invisible quadrilaterals a map carries for visibility culling.
// Before each draw pass the map collects those within 20,000 units of the
// camera and hands their corners, four per occluder, to the renderer's culler
// (GrTransCameraPoints). A small sphere tree, rebuilt only after occluders
// were added, spares the collection a test of every occluder.
//
// The block comes from the map file: a malformed one is refused. Records of
// another point count than four would shift the corners of every later
// occluder in the culler's array, so they are skipped with a log line.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>

constexpr uint32_t OCCLUDERS_MAGIC = 0x46554342;  // "BCUF"
constexpr uint32_t OCCLUDERS_VERSION = 1;
constexpr uint32_t OCCLUDER_POINTS = 4;           // the corners the culler reads per occluder
constexpr float OCCLUDERS_RANGE = 20000.0f;       // collection radius around the camera

struct Occluder {
  uint32_t id = 0;
  Array<Vec3> points{OCCLUDER_POINTS};
  Vec3 centre{};
  HandleRec* display = nullptr;  // never made; closed with the occluder
};

// One node of the sphere tree: two slots, each with the radius that covers
// the centres of every occluder below it on that side, and that side's child.
struct OccluderNode {
  Occluder* item[2] = {nullptr, nullptr};
  float radius[2] = {0, 0};
  OccluderNode* child[2] = {nullptr, nullptr};
};

// A step of the collection's depth-first walk: the node and its next slot.
struct OccluderWalk {
  const OccluderNode* node;
  int slot;
};

struct OccluderSet {
  Array<Occluder*> occluders{64};
  OccluderNode root;
  bool dirty = false;    // an occluder was added since the tree was built
  bool display = false;  // nothing sets it: the occluders are never drawn
  Array<Occluder*> scratch{64};
  Array<OccluderWalk> walk{32};
  // The corner points of the last OccludersApply by the map's frame, kept so
  // that a frame does not allocate them anew.
  Array<Vec3> cornerPoints{21};
};

OccluderSet* OccludersCreateEmpty();
// The block (always packed); the file-name list is not used. Null when it is
// malformed (logged).
OccluderSet* OccludersImport(uint32_t size, const void* data, const wchar* names);
// Null is ignored.
void OccludersDestroy(OccluderSet* set);
// Appends to `points` the corners of every occluder whose centre lies within
// 20,000 units of `camera`, in the tree's depth-first order, and writes how
// many occluders that is. Rebuilds the tree first when it is out of date.
void OccludersApply(OccluderSet* set, const Vec3& camera, Array<Vec3>* points, uint32_t* count);
// Appends each occluder's display handle while the display flag is on, which
// it never is.
void OccludersAddToDraw(OccluderSet* set, Array<HandleRec*>* list);

// Adds an occluder (taken over) and marks the tree out of date.
void OccludersAdd(OccluderSet* set, Occluder* occluder);

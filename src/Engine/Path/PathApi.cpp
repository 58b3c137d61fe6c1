// The path map set: creation, destruction, preparation and the plane queries.
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapApi.h"
#include "Platform/Evt/EvtApi.h"

#include <cstdarg>

// Builds and tears down path map sets and translates between planes and the props they belong to.
// A set owns one PathMapData; its planes and trapezoid count must be final before
// PathMapSetPrepare runs, because that call sizes the per-plane and per-trapezoid arrays from
// them. The plane queries then read the data, and the blocked state lives in the set's own array.
// Log lines from here are dropped while events are played back.
void PathLog(const wchar* format, ...) {
  if (EvtIsPlayback()) return;
  va_list args;
  va_start(args, format);
  LogMsgVW(1, format, args);
  va_end(args);
}

void PathFreePlanes(Array<PathPlane>* planes) {
  for (uint32_t i = planes->Count(); i-- > 0;) {
    PathPlane& plane = (*planes)[i];
    // The block holds the plane's seeds, trapezoids, tree nodes, lists and links, so every pointer
    // to them dies here. Only the vertices have storage of their own.
    MemFree(plane.block);
    plane.block = nullptr;
    plane.vertices.FreeStorage();
  }
  planes->FreeStorage();
}

PathMapData::PathMapData() : propPlanes(HASH_LINK_OFFSET(PathPropPlaneEntry, link)) {}

PathMapData::~PathMapData() {
  seeds.FreeStorage();
  // The table's links live in the entries: unlink them before the entries go.
  while (PathPropPlaneEntry* e = propPlanes.First()) propPlanes.Remove(e);
  propEntries.FreeStorage();
  obstacles.cells.FreeStorage();
  obstacles.circles.FreeStorage();
  PathFreePlanes(&planes);
}

PathMapSet::PathMapSet() : open(PRIQ_LINK_OFFSET(IPath::PathNode, queueLink)) {}

PathMapSet::~PathMapSet() {
  HandleCloseSafe(debugModel);
  debugModel = nullptr;
  delete data;  // the set is its only owner: the count is 0
  data = nullptr;
  // The queued nodes belong to nodePool, which is declared after the queue and so destroyed before
  // it. The queue has to be emptied while they still exist.
  open.Clear();
}

PathMapSet* PathCreate(const uint32_t guid[4], uint32_t seedCount, const PathSeedPoint* seeds) {
  EDASSERTMSG(seedCount == 0 || seeds, "PathApi: seed points");
  PathMapSet* set = new PathMapSet;
  set->data = new PathMapData;
  // Without a guid the four words are set to 0.
  for (uint32_t i = 0; i < 4; ++i) set->data->guid[i] = guid ? guid[i] : 0;
  if (seedCount) set->data->seeds.Append(seeds, seedCount);
  PathMapSetPrepare(set);
  return set;
}

void PathDestroy(PathMapSet* set) {
  EDASSERTMSG(set, "PathApi: set");
  delete set;
}

void PathMapSetPrepare(PathMapSet* set) {
  const uint32_t planes = set->data->planes.Count();
  const uint32_t trapezoids = set->data->trapezoidCount;
  set->planeStates.SetCapacity(planes, planes);
  // Zeroed states leave every plane unblocked, and the zeroed node table below holds no node for
  // any trapezoid.
  if (planes) set->planeStates.ZeroRange(0, planes);
  set->nodeTable.SetCapacity(trapezoids, trapezoids);
  if (trapezoids) set->nodeTable.ZeroRange(0, trapezoids);
  IdCacheReserve(&set->visited, 512);
  set->marks.SetCapacity(trapezoids, trapezoids);
  if (trapezoids) set->marks.ZeroRange(0, trapezoids);
  EDASSERTMSG(set->counter == 0, "PathApi: set counter");
}

uint32_t PathFindPropMap(const PathMapSet* set, int32_t prop, int32_t subPlane) {
  // Prop 3 with sub-plane 2 gives 0x00030002. The sub-plane must fit in 16 bits, or it would run
  // into the prop's half.
  const uint32_t key = uint32_t(prop) << 16 | uint32_t(subPlane);
  const PathMapData* data = set->data;
  const PathPropPlaneEntry* e = data->propPlanes.Find(key, [key](const PathPropPlaneEntry& x) { return x.key == key; });
  // Plane 0 belongs to no prop, so it can stand for "not found".
  return e ? e->plane : 0;
}

bool PathGetProp(const PathMapSet* set, uint32_t plane, int32_t* prop, int32_t* subPlane) {
  EDASSERTMSG(prop && subPlane, "PathApi: outputs");
  const PathMapData* data = set->data;
  if (plane >= data->planes.Count()) {
    // Server positions may name prop planes of path data this client could
    // not read; the caller treats the position as ground.
    PathLog(u"PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", int(plane), data->guid[0], data->guid[1],
            data->guid[2], data->guid[3]);
    PathLog(u"PathGetProp: mission=%d map=%d", MapGetCurrentId(), int(plane));
    *prop = -1;
    *subPlane = -1;
    return false;
  }
  *prop = data->planes[plane].prop;
  *subPlane = data->planes[plane].subPlane;
  return true;
}

bool PathIsUpToDate(const PathMapSet* set) { return set->data->outOfSync == 0; }

// The plane indexes the array directly and must be below PathPlaneCount. Only bit 0 changes.
void PathMapSetBlocked(PathMapSet* set, uint32_t plane) { set->planeStates[plane] |= 1u; }
void PathMapClearBlocked(PathMapSet* set, uint32_t plane) { set->planeStates[plane] &= ~1u; }


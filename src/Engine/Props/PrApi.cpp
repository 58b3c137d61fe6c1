// The props' row of the map's chunk table, and the map's operations on the
// current map's props by key.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Environment/SoundApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Props/PrInternal.h"

namespace {

// ---- The map's chunk table row ------------------------------------------------------------

void PrApiRowCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->props, "props made twice");
  map->props = PrCreate(map->params.bounds);
}

bool PrApiRowImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar* names,
               MsProgress*, MapState* map) {
  EDASSERTMSG(!map->props, "props made twice");
  // Refuses an empty chunk before PrImport is reached, leaving map->props null.
  if (!data || !size) {
    LogMsg(2, "Props: a props chunk without data");
    return false;
  }
  // The last argument drops the path outlines; only the expansion in RowBloat keeps them.
  map->props = PrImport(map->params.bounds, size, data, names, false);
  return map->props != nullptr;
}

void PrApiRowDestroy(MapDataForm, MapState* map) {
  // Unlike the occluders' row, this one must not run without a set, such as after a failed import.
  EDASSERTMSG(map->props, "props destroyed without a set");
  PrDestroy(map->props);
  map->props = nullptr;
}

// The path data built later in the same expansion reads the props' outlines
// from the set imported here.
bool RowBloat(MapDataForm target, int32_t, uint32_t size, const void* data, const wchar* names,
              MapBloatContext* context, MsProgress* progress, Array<uint8_t>* output) {
  // Any other target form succeeds without writing output or making a set.
  if (target != MapDataForm::Bloated) return true;
  EDASSERTMSG(!context->props, "props made twice");
  if (!data || !size) {
    LogMsg(2, "Props: a props chunk without data");
    return false;
  }
  // The output may already hold other bytes. An offset is kept, not a pointer, because PrBloat can
  // make the array grow and move.
  const uint32_t before = output->Count();
  if (!PrBloat(size, data, names, progress, output)) return false;
  // Imports just the bytes PrBloat appended: with 1,000 before and 5,000 after, the 4,000 starting
  // at offset 1,000.
  context->props = PrImport(context->params.bounds, output->Count() - before, output->Data() + before, names, true);
  return context->props != nullptr;
}

void RowBloatFree(MapBloatContext* context) {
  // There is no set when the expansion had no props chunk or failed on it.
  if (!context->props) return;
  PrDestroy(context->props);
  context->props = nullptr;
}

[[maybe_unused]] const bool s_prApiRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_PROPS, PrApiRowCreate, PrApiRowImport, PrApiRowDestroy, RowBloat, RowBloatFree);
  return true;
}();

// The current map's props and the index of the prop with the key; null when
// there is no map, no set or no such prop.
PrPropSet* Keyed(uint32_t key, uint32_t* index) {
  // Writes *index only on success, so callers test the returned set before using it.
  MapState* map = MapGetCurrent();
  if (!map || !map->props) return nullptr;
  const int32_t found = PrFindProp(map->props, key);
  if (found < 0) return nullptr;
  *index = uint32_t(found);
  return map->props;
}

}  // namespace

// ---- Forwarders ----------------------------------------------------------------------------

void MapPropSetPathEnabled(uint32_t key, int32_t plane, int enable) {
  uint32_t index = 0;
  if (!Keyed(key, &index)) return;
  // The current map needs no null check here, because Keyed has just found the prop in it.
  PathMapSet* path = MapGetCurrent()->path;
  if (!path || !path->data) return;
  // Translates the prop's index and its own plane number to a path map number. 0 and numbers
  // beyond the plane states are ignored, so the call has no effect for them.
  const uint32_t map = PathFindPropMap(path, int32_t(index), plane);
  if (!map || map >= path->planeStates.Count()) return;
  // Enabling a plane means lifting its block.
  if (enable) {
    PathMapClearBlocked(path, map);
  } else {
    PathMapSetBlocked(path, map);
  }
}

int MapPropLoadSlotTexture(uint32_t key, uint32_t slot) {
  uint32_t index = 0;
  PrPropSet* set = Keyed(key, &index);
  // Answers 0 when the key finds no prop.
  return set ? PrLoadSlotTexture(set, index, slot) : 0;
}

int MapPropPlaySequence(uint32_t key, uint32_t sequenceId, uint32_t sequenceFlags) {
  uint32_t index = 0;
  PrPropSet* set = Keyed(key, &index);
  return set ? PrPlaySequence(set, index, sequenceId, sequenceFlags) : 0;
}

void MapPropSetColor(uint32_t key, const float values[5]) {
  uint32_t index = 0;
  if (PrPropSet* set = Keyed(key, &index)) PrSetPropColor(set, index, values);
}

void MapPropSetTextureHook(uint32_t key, uint32_t value, PrTextureHookFn hook) {
  uint32_t index = 0;
  if (PrPropSet* set = Keyed(key, &index)) PrSetPropTextureHook(set, index, value, hook);
}

// Takes an index, not a key. The range is checked here because an index out of range is a fatal
// assertion in the props module, while this function answers null.
const wchar* MapGetPropFileName(uint32_t index) {
  MapState* map = MapGetCurrent();
  if (!map || !map->props || index >= PrGetCount(map->props)) return nullptr;
  return PrGetFileName(map->props, index);
}

void MapTogglePropDebug() {
  MapState* map = MapGetCurrent();
  if (map && map->props) PrCycleDebugMode(map->props);
}

void MapCinematicBegin() {
  // Set before the map is looked up, because the mode belongs to the process and must change even
  // without a map.
  PrSetCinematicMode(0);
  MapState* map = MapGetCurrent();
  if (!map) return;
  map->cinematic = 1;
  if (map->terrain) TrnSetUpdateBudget(map->terrain, 1);
  // Each part of the map is optional and tested by itself, so a map lacking one still switches the
  // others.
  if (map->zones) map->zones->map.occlusionOff = 1;
  // The zones' sounds fall silent for the scene; the ambient ones go on.
  if (map->sounds) SoundMapSetActive(map->sounds, 0, 1);
}

void MapCinematicEnd() {
  // Comes before the early return for the same reason as in MapCinematicBegin: otherwise a map
  // closed during the scene would leave the props in cinematic mode, where Occludes answers false
  // and no prop fades out.
  PrSetCinematicMode(1);
  MapState* map = MapGetCurrent();
  if (!map) return;
  map->cinematic = 0;
  if (map->terrain) {
    TrnSetUpdateBudget(map->terrain, 0);
    // Has no counterpart in MapCinematicBegin: the end also switches the terrain's tasks on,
    // whatever their state was.
    TrnEnableTasks(map->terrain, true);
  }
  if (map->zones) map->zones->map.occlusionOff = 0;
  if (map->sounds) SoundMapSetActive(map->sounds, 1, 1);
}

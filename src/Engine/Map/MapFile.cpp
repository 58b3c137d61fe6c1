// A map record from a map file held in memory, an empty one, and its end.
// Each chunk type of the kind's load list goes through the type's row of the
// chunk type table: imported from its chunk, or made empty when the file has
// none, each in its own share of the progress.
#include "Engine/Map/MapFileInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapOverlayApi.h"
#include "Engine/Model/MdlApi.h"

HRiff MapFileOpen(const wchar* fileName, uint32_t size, const void* data) {
  const uint32_t container = RiffGetFileType(size, data);
  if (container != 1 && container != 3) {
    const MapShownName shown(fileName);
    LogMsgW(2, u"Map '%s' is not a valid riff type", shown.text);
    return nullptr;
  }
  HRiff riff = RiffOpen(RIFF_MODE_CALLER_BLOCK, size, data);
  EDASSERTMSG(riff, "a map file of a valid type did not open");
  return riff;
}

MapNames MapFileReadNames(HRiff riff, const wchar* fileName, uint32_t type, MapDataForm form, Array<wchar>* names) {
  names->SetCount(0);
  const uint32_t id = MapChunkId(type, form, true);
  uint32_t length = 0;
  const void* list = RiffFindChunk(riff, id, &length);
  if (!list) return MapNames::None;
  const bool ok = MapPathRead(length, list, names);
  RiffReleaseChunk(riff, id);
  if (!ok) {
    MapDataLogChunk(2, fileName, "corrupt", MapChunkTypeGetInfo(type).name, form, "Dependencies");
    return MapNames::Corrupt;
  }
  names->Add(0);
  return MapNames::Read;
}

void MapArraySetStep(Array<uint8_t>* array, uint32_t step) {
  if (array->Step() == step) return;
  Array<uint8_t> stepped(step);
  stepped.Append(array->Data(), array->Count());
  *array = std::move(stepped);
}

namespace {
// One type of the load list: imported, or made empty when the file holds
// neither its data nor its name list. False when the load fails (logged).
bool LoadType(HRiff riff, MapState* map, uint32_t type, MapDataForm form, const wchar* fileName, uint32_t flags,
              Array<wchar>* names, MsProgress* progress) {
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(type);
  EDASSERTMSG(row.import, "the map chunk type has no import operation");
  const MapNames read = MapFileReadNames(riff, fileName, type, form, names);
  if (read == MapNames::Corrupt) return false;

  const uint32_t id = MapChunkId(type, form);
  uint32_t size = 0;
  const void* data = RiffFindChunk(riff, id, &size);
  if (data || read == MapNames::Read) {
    const bool ok = row.import(form, fileName, map->kind, flags, size, data,
                               read == MapNames::Read ? names->Data() : nullptr, progress, map);
    if (data) RiffReleaseChunk(riff, id);
    if (!ok) MapDataLogChunk(2, fileName, "corrupt", row.name, form, "Data");
    return ok;
  }
  if (!row.create) {
    MapDataLogChunk(2, fileName, "missing", row.name, form, "Data");
    return false;
  }
  const MapRect& b = map->params.bounds;
  row.create(b.x1 - b.x0, b.y1 - b.y0, map->kind, form, progress, map);
  return true;
}

// Destroys the objects of the first `loaded` types of the kind's list, last first.
void DestroyTypes(MapState* map, uint32_t loaded) {
  const MapKindInfo& info = MapKindGetInfo(map->kind);
  for (uint32_t i = loaded; i-- > 0;) {
    const MapChunkTypeInfo& row = MapChunkTypeGetInfo(info.list[i].type);
    if (row.destroy) row.destroy(info.form, map);
  }
}

MapState* NewRecord(int32_t kind) {
  MapState* map = new MapState();
  map->kind = kind;
  return map;
}
}  // namespace

MapState* MapDataLoad(int32_t kind, const wchar* fileName, uint32_t flags, uint32_t size, const void* data,
                      MsProgress* progress) {
  const MapKindInfo& info = MapKindGetInfo(kind);
  EDASSERTMSG(fileName && size && data, "MapDataLoad without a file name, size or data");
  EDASSERT(progress);
  HRiff riff = MapFileOpen(fileName, size, data);
  if (!riff) return nullptr;

  MapState* map = NewRecord(kind);
  Array<wchar> names(MAP_NAMES_STEP);
  uint32_t loaded = 0;
  for (; loaded < info.count; ++loaded) {
    MsProgressPush(progress, 1.0f / float(info.count));
    if (!LoadType(riff, map, info.list[loaded].type, info.form, fileName, flags, &names, progress)) break;
    MsProgressPop(progress);
  }
  HandleClose(riff);
  if (loaded < info.count) {
    // The failed type's share is dropped unreported, so the caller's ranges are as they were.
    progress->ranges.Pop();
    DestroyTypes(map, loaded);
    delete map;
    return nullptr;
  }
  MdlTexSetShaderMode(MapParamsGetFormat(map->params) >= 3 ? 1 : 0);
  return map;
}

MapState* MapDataCreateEmpty(int32_t kind, float width, float height, MsProgress* progress) {
  const MapKindInfo& info = MapKindGetInfo(kind);
  EDASSERT(progress);
  // The size must be whole blocks (a fatal assertion): checked before
  // anything is made, so that nothing is left behind when it is not.
  MapParamsCenteredBounds(width, height);
  MapState* map = NewRecord(kind);
  for (uint32_t i = 0; i < info.count; ++i) {
    MsProgressPush(progress, 1.0f / float(info.count));
    const MapChunkTypeInfo& row = MapChunkTypeGetInfo(info.list[i].type);
    if (row.create) row.create(width, height, kind, info.form, progress, map);
    MsProgressPop(progress);
  }
  return map;
}

void MapDataDestroy(MapState* map) {
  EDASSERTMSG(map, "MapDataDestroy without a map");
  MdlTexSetShaderMode(0);
  MapOverlayListDestroy(map);
  DestroyTypes(map, MapKindGetInfo(map->kind).count);
  delete map;
}

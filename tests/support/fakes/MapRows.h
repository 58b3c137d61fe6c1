#pragma once
// Rows of the map's chunk type table for tests and fuzz targets: a scope
// that installs a row's operations and puts the old ones back, and
// do-nothing rows that stand in for the types whose modules have not filled
// their rows yet. Header only: fuzz targets include it too.
#include "Engine/Map/MapFileApi.h"

#include <vector>

// Installs `row`'s operations for `type` while alive.
class ScopedMapChunkRow {
 public:
  ScopedMapChunkRow(uint32_t type, const MapChunkTypeInfo& row) : type_(type), old_(MapChunkTypeTestSwap(type, row)) {}
  ~ScopedMapChunkRow() { MapChunkTypeTestSwap(type_, old_); }
  ScopedMapChunkRow(const ScopedMapChunkRow&) = delete;
  ScopedMapChunkRow& operator=(const ScopedMapChunkRow&) = delete;

 private:
  uint32_t type_;
  MapChunkTypeInfo old_;
};

// Every type of the kind's list without an import gets an import that
// accepts any chunk and makes nothing, and a create that makes nothing; its
// other operations stay. Undone when the scope ends.
class MapStandInRows {
 public:
  explicit MapStandInRows(int32_t kind = MAP_KIND_CLIENT) {
    const MapKindInfo& info = MapKindGetInfo(kind);
    for (uint32_t i = 0; i < info.count; ++i) {
      const uint32_t type = info.list[i].type;
      MapChunkTypeInfo row = MapChunkTypeGetInfo(type);
      if (row.import) continue;
      row.import = Import;
      if (!row.create) row.create = Create;
      scopes_.push_back(new ScopedMapChunkRow(type, row));
    }
  }
  ~MapStandInRows() {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) delete *it;
  }
  MapStandInRows(const MapStandInRows&) = delete;
  MapStandInRows& operator=(const MapStandInRows&) = delete;

 private:
  static void Create(float, float, int32_t, MapDataForm, MsProgress*, MapState*) {}
  static bool Import(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t, const void*, const wchar*, MsProgress*,
                     MapState*) {
    return true;
  }
  std::vector<ScopedMapChunkRow*> scopes_;
};

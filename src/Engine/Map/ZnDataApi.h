#pragma once
// The zone data block of a map's zones chunk: the expansion of its packed
// (Stripped) form into the expanded (Bloated) form, which also computes the
// zones' coverage rasters, and the import of the expanded form into a zone
// set. Model file names come from the chunk's file-name list, passed in as a
// pool of zero-terminated names. Both refuse malformed data (a log line, no
// zone set or false) and never read outside what they are given.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Map/ZnDefApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Map/ZnModelApi.h"
#include "Engine/Map/ZnZoneApi.h"

#include <cstdint>

constexpr uint32_t ZN_DATA_MAGIC = 0x59220320;
constexpr uint32_t ZN_DATA_VERSION = 10;
constexpr uint32_t ZN_ZONE_VERTICES_MAX = 100;
// All zones' raster bytes together; many zones may each cover the map.
constexpr uint64_t ZN_RASTER_BYTES_MAX = 64u << 20;

// The groundcover of one map: what the data gives (definitions, models,
// zones), its streaming record and its population record. Members go in the
// reverse order: population, streaming, models, definitions.
struct ZnZoneSet {
  ZnZoneSet() = default;
  ~ZnZoneSet();
  ZnZoneSet(const ZnZoneSet&) = delete;
  ZnZoneSet& operator=(const ZnZoneSet&) = delete;

  float bounds[4] = {};
  uint32_t mapFlags = 0;
  ZnDefs defs;
  ZnModels models;
  ZnMap map;
  ZnZonePop pop;
};

// `pool` holds `poolChars` characters of names.
ZnZoneSet* ZnImport(const float bounds[4], uint32_t mapFlags, uint32_t length, const uint8_t* data,
                    const wchar* pool, uint32_t poolChars);
void ZnZoneSetDelete(ZnZoneSet* set);
// Appends the expanded block; false (with perhaps a partial block) on
// malformed data.
bool ZnBloat(const float bounds[4], uint32_t mapFlags, uint32_t length, const uint8_t* data, Array<uint8_t>* out);

#pragma once
// Three small objects of a map, each made from its own map chunk: the map
// parameters (bounds, format flags and identity), the mission data (point
// lists and the loading camera) and the light set (renderer point lights).
// Their chunk payloads come from map files: every importer checks sizes
// before it reads and answers false on anything malformed. Game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrLightApi.h"

#include <cstdint>

constexpr float MAP_BLOCK_SIZE = 3072.0f;  // a map block (and terrain chunk) in world units
// The widest and tallest map, 128 blocks: what the terrain and the partitions
// over the map's bounds take. A map file's bounds also lie within that
// distance of the origin.
constexpr float MAP_MAX_EXTENT = 128 * MAP_BLOCK_SIZE;

// ---- Map parameters ----------------------------------------------------------------

// A rectangle in world units: x0, y0 the smallest x and y, x1, y1 the largest.
struct MapRect {
  float x0, y0, x1, y1;
  bool operator==(const MapRect&) const = default;
};

struct MapGuid {
  uint32_t words[4];
  bool operator==(const MapGuid&) const = default;
};

constexpr uint32_t MAP_FLAG_FORMAT_SHIFT = 24;  // bits 24-31: format version of the map data
constexpr uint32_t MAP_FLAG_FORMAT3 = 0x20;     // set for format 3 and above
constexpr uint32_t MAP_PARAMS_MAGIC = 0x5943EEEF;
constexpr uint32_t MAP_PARAMS_VERSION = 2;

struct MapParams {
  MapRect bounds;
  uint32_t flags;  // handed whole to the terrain and zones
  MapGuid guid;
};

inline uint32_t MapParamsGetFormat(const MapParams& params) { return params.flags >> MAP_FLAG_FORMAT_SHIFT; }

// A map of width x height units (whole blocks; anything else is a fatal
// assertion: callers pass sizes the map module made) centred on the origin.
MapRect MapParamsCenteredBounds(float width, float height);
// The empty parameters of a map of that size: format 3, zero guid.
void MapParamsInit(MapParams* params, float width, float height);
// Reads a parameters chunk. `fileName` is the map's name as given to the
// loader (the encoded name of an archive id, or a disk path); it unscrambles
// the guid and must not be empty. False, with `params` untouched, on a short
// payload, another magic or another version, or bounds that are no map's
// (not numbers, not ordered, wider or taller than MAP_MAX_EXTENT, or farther
// than that from the origin; logged).
bool MapParamsImport(MapParams* params, const wchar* fileName, uint32_t size, const void* data);
// Sets the format byte of the flags and the model textures' shader mode.
void MapParamsSetFormat(MapParams* params, uint32_t format);

// ---- Mission data ------------------------------------------------------------------

constexpr uint32_t MAP_MISSION_LISTS = 3;
constexpr uint32_t MAP_MISSION_MAGIC = 0x40010020;
constexpr uint32_t MAP_MISSION_VERSION = 10;

struct MapMissionEntry {
  float x, y;
  float facing;  // radians; 0 in list 2
  uint32_t value;  // 0 in list 2
};

struct MapMission {
  Array<MapMissionEntry> lists[MAP_MISSION_LISTS];
  Vec3 eye;     // the loading camera
  Vec3 target;
};

// One zero entry per list, the default loading camera.
void MapMissionInit(MapMission* mission);
// Reads a mission chunk. False, with `mission` untouched, on a payload
// shorter than its header, another magic or version; each list keeps the
// whole records its payload holds, up to its count.
bool MapMissionImport(MapMission* mission, uint32_t size, const void* data);

// ---- Lights ------------------------------------------------------------------------

constexpr uint32_t MAP_LIGHT_MAGIC = 0x4554494C;  // "LITE"
constexpr uint32_t MAP_LIGHT_VERSION = 2;

struct MapLightRecord {
  Vec3 position;
  uint32_t color;  // blue, green, red in the low bytes as stored, top byte 0
  float intensity;
  float range1, range2;
};

struct MapLightSet {
  Array<MapLightRecord> records;
  Array<HGrLight> lights;  // one point light per record
};

MapLightSet* MapLightCreate();
// Reads a light chunk into an empty set, one point light per record. False,
// with no light made, on a short payload, another magic or version, or
// fewer records than the count announces.
bool MapLightImport(MapLightSet* set, uint32_t size, const void* data);
// Releases every light and the set; null is accepted.
void MapLightDestroy(MapLightSet* set);

#pragma once
// Groundcover zone definitions: per entry a class of models of similar size
// with its density, noise, scale variance and fade, and per model a
// cumulative weight, placement flags and a model file name. A definition is
// one heap block; the set keeps them by id (slot 0 always empty), reuses
// freed ids and hashes the named ones. Game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HashApi.h"

#include <cstdint>

constexpr uint32_t ZN_LEVELS = 5;
constexpr uint32_t ZN_NOISE_KINDS = 5;
constexpr float ZN_SCALE_VARIANCE_MAX = 0.5f;
constexpr uint32_t ZN_ENTRY_MODELS_MAX = 256;
// Ids come from map data; the slot array grows to hold the largest, so it is
// bounded.
constexpr uint32_t ZN_DEF_ID_LIMIT = 65536;

// Model flags of the placement.
constexpr uint32_t ZN_MODEL_IGNORE_WATER = 0x1;
constexpr uint32_t ZN_MODEL_NOT_COLLECTED = 0x2;
constexpr uint32_t ZN_MODEL_TILT_NORMAL = 0x4;
constexpr uint32_t ZN_MODEL_STEEP_ONLY = 0x8;
constexpr uint32_t ZN_MODEL_FLAT_ONLY = 0x10;
constexpr uint32_t ZN_MODEL_TILT_PART = 0x20;
constexpr uint32_t ZN_MODEL_AT_ZONE_HEIGHT = 0x40;
constexpr uint32_t ZN_MODEL_WATER_AT_HEIGHT = 0x80;
constexpr uint32_t ZN_MODEL_HIGH_GROUND = 0x100;
constexpr uint32_t ZN_MODEL_ANY_GROUND = 0x200;
constexpr uint32_t ZN_MODEL_MARKED_GROUND = 0x400;
constexpr uint32_t ZN_MODEL_SHRINK_ONLY = 0x800;

struct ZnModelInfo;

struct ZnDefEntry {
  uint32_t level;
  uint32_t fadeClass;  // 0, 1 or 2
  float fadeStart;
  float size;
  float exclusion;
  float density;
  float scaleVariance;
  uint32_t noise;
  uint32_t modelCount;
  float* weights;
  uint32_t* flags;
  const wchar** names;
  ZnModelInfo** models;  // null until first placement
  float* drawDistances;  // 0 until first placement
};

struct ZnDefinition {
  const wchar* name;  // null for definitions from the data
  uint32_t id;
  uint32_t zoneCount;
  uint32_t entryCount;
  ZnDefEntry* entries;
  HashLink nameLink;
};

// An entry as the data gives it.
struct ZnDefEntryData {
  uint32_t fadeClass;
  float size;
  float exclusion;
  float density;
  float scaleVariance;
  uint32_t noise;
  uint32_t modelCount;
};

struct ZnDefs {
  ZnDefs();
  ~ZnDefs();
  ZnDefs(const ZnDefs&) = delete;
  ZnDefs& operator=(const ZnDefs&) = delete;

  uint32_t distanceScale = 1;  // the level distances' multiplier, at least 1
  Array<ZnDefinition*> slots{16};
  Array<uint32_t> freeIds{16};
  Hash<ZnDefinition> byName;
};

// The level of a model size: the smallest L with 96 x 2^L x 0.1 > size, else 4.
uint32_t ZnDefLevelOfSize(float size);
// Where fading starts for an entry of that level and fade class.
float ZnDefFadeStart(uint32_t level, uint32_t fadeClass, uint32_t distanceScale);
// The view distance D of a level, in whole units.
uint32_t ZnLevelDistance(uint32_t level, uint32_t distanceScale);

// Creates a definition; id 0 takes a free id. Null (with a log line) for
// data it cannot hold: an occupied or too large id, a scale variance outside
// [0, 0.5], a noise kind above 4, an entry of more than 256 models, model
// counts that do not add up to the models given. `names` holds one name per model.
ZnDefinition* ZnDefCreate(ZnDefs* defs, uint32_t id, const wchar* name, uint32_t entryCount,
                          const ZnDefEntryData* entries, uint32_t modelCount, const float* weights,
                          const uint32_t* flags, const wchar* const* names);
ZnDefinition* ZnDefGet(const ZnDefs* defs, uint32_t id);
ZnDefinition* ZnDefFind(const ZnDefs* defs, const wchar* name);
void ZnDefAddZone(ZnDefinition* def);
void ZnDefRelease(ZnDefinition* def);
// Destroys every definition no zone names; their ids become free.
void ZnDefsReleaseUnused(ZnDefs* defs);
// At the zone set's end, after its zones released their definitions: every
// definition goes; one still named by a zone is a fatal assertion.
void ZnDefsFinish(ZnDefs* defs);
// The model names of the level-0 entries of the definitions (only those with
// zones when asked), in id, entry and model order, distinct.
void ZnDefsLevel0Names(const ZnDefs* defs, bool onlyWithZones, Array<const wchar*>* out);
// Keeps the first of names equal but for case.
void ZnNameListUnique(Array<const wchar*>* names);

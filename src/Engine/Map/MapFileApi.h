#pragma once
// The map file: a chunked data file whose chunks each carry the data of one
// map object (a chunk type) and, for some types, the list of file names the
// object depends on. This header holds the chunk types and their table of
// operations, the map kinds with their load lists, and the operations that
// make a map record from a file (load, create empty, destroy) and expand a
// packed file into the form the loader reads.
//
// Every byte of a map file comes from outside: a bad container, header,
// name list or chunk is logged and refused. Misuse by code (a kind above 3,
// missing arguments, a type above 22, an object made twice) is a fatal
// assertion.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Services/MsChunkApi.h"
#include "Engine/Services/MsProgressApi.h"

#include <cstdint>

// ---- Chunk types and ids -------------------------------------------------------------

enum MapChunkType : uint32_t {
  MAP_CHUNK_HEADER = 0,
  MAP_CHUNK_EDITOR_OLD = 1,
  MAP_CHUNK_TERRAIN = 2,
  MAP_CHUNK_ZONES = 3,
  MAP_CHUNK_PROPS = 4,
  MAP_CHUNK_OBSOLETE_1 = 5,
  MAP_CHUNK_WATER = 6,
  MAP_CHUNK_MISSION = 7,
  MAP_CHUNK_PATH = 8,
  MAP_CHUNK_ENVIRONMENT = 9,
  MAP_CHUNK_LOCATIONS = 10,
  MAP_CHUNK_OBSOLETE_2 = 11,
  MAP_CHUNK_PARAMS = 12,
  MAP_CHUNK_EDITOR = 13,
  MAP_CHUNK_COLLISION = 14,
  MAP_CHUNK_LIGHT = 15,
  MAP_CHUNK_SHORE = 16,
  MAP_CHUNK_SIGHT = 17,
  MAP_CHUNK_SOUND = 18,
  MAP_CHUNK_CUBEMAP = 19,
  MAP_CHUNK_VISDATA = 20,
  MAP_CHUNK_OCCLUDERS = 21,
  MAP_CHUNK_PATHENGINE = 22,
};
constexpr uint32_t MAP_CHUNK_TYPE_COUNT = 23;

constexpr uint32_t MAP_CHUNK_NAMES_BIT = 0x01000000;  // the type's file-name list
constexpr uint32_t MAP_CHUNK_FORM_SHIFT = 28;
constexpr uint32_t MAP_HEADER_MAGIC = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;
constexpr uint32_t MAP_NAMES_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_NAMES_SIGNATURE_ALT = 0x76981124;  // read as well
constexpr uint32_t MAP_NAMES_VERSION = 1;
constexpr uint32_t MAP_NAME_MAX_CHARS = 259;  // a dependency's name, terminator excluded

// A chunk's id: type in bits 0-23, the name-list bit, the form in bits 28-31.
// A type above 0xFFFFFF or a form above 15 is a fatal assertion.
uint32_t MapChunkId(uint32_t type, MapDataForm form, bool names = false);

// "Raw", "Stripped", "Bloated".
const char* MapDataFormName(MapDataForm form);

// ---- The expansion context -------------------------------------------------------------

// Shared by the expansion steps of one map, zeroed when it starts: the map
// parameters first (some steps read the bounds from the record's start),
// then the objects earlier steps made for later ones.
struct MapBloatContext {
  MapParams params;
  PrPropSet* props;
  ZnZoneSet* zones;
  TrnTerrain* terrain;
  CollSet* collision;
};

// ---- The chunk type table -----------------------------------------------------------------

// Makes the type's empty object in `map` with the map's size. A create that
// makes nothing, or finds its object present, is a fatal assertion.
using MapChunkCreateFn = void (*)(float width, float height, int32_t kind, MapDataForm form, MsProgress* progress,
                                  MapState* map);
// Makes the type's object from its chunk: `data` is null when only the
// name list exists, `names` a double-zero-terminated list or null when the
// type has none. `flags` passes the loader's caller's flags through. False
// when the chunk is malformed (nothing is stored then).
using MapChunkImportFn = bool (*)(MapDataForm form, const wchar* fileName, int32_t kind, uint32_t flags,
                                  uint32_t size, const void* data, const wchar* names, MsProgress* progress,
                                  MapState* map);
// Frees the type's object and clears its field.
using MapChunkDestroyFn = void (*)(MapDataForm form, MapState* map);
// Appends the type's chunk in the target form to `output`: the packed
// `data` (null when only a name list exists) of `size` bytes. Answers
// success; output it wrote replaces the copy of the source data.
using MapChunkBloatFn = bool (*)(MapDataForm target, int32_t kind, uint32_t size, const void* data,
                                 const wchar* names, MapBloatContext* context, MsProgress* progress,
                                 Array<uint8_t>* output);
// Frees what the type's expansion step left in the context.
using MapChunkBloatFreeFn = void (*)(MapBloatContext* context);

struct MapChunkTypeInfo {
  const char* name = nullptr;
  MapChunkCreateFn create = nullptr;
  MapChunkImportFn import = nullptr;
  MapChunkDestroyFn destroy = nullptr;
  MapChunkBloatFn bloat = nullptr;
  MapChunkBloatFreeFn bloatFree = nullptr;
};

// The row of a type (0-22; another is a fatal assertion).
const MapChunkTypeInfo& MapChunkTypeGetInfo(uint32_t type);
// Fills the operations of a type's row that are given; a null one leaves
// what the row holds (the map module's own steps of some types stay), and
// the name stays. Called by the module that builds the type's object, from a
// static initialiser.
void MapChunkTypeRegister(uint32_t type, MapChunkCreateFn create, MapChunkImportFn import,
                          MapChunkDestroyFn destroy, MapChunkBloatFn bloat, MapChunkBloatFreeFn bloatFree = nullptr);
// Test seam: installs `row`'s operations (its name is ignored) and answers
// the row as it was, to be put back the same way.
MapChunkTypeInfo MapChunkTypeTestSwap(uint32_t type, const MapChunkTypeInfo& row);

// ---- Map kinds -----------------------------------------------------------------------

enum MapKind : int32_t {
  MAP_KIND_CLIENT = 0,  // the only kind the game loads and expands
  MAP_KIND_RAW = 1,
  MAP_KIND_SERVER = 2,
  MAP_KIND_FULL = 3,
};
constexpr int32_t MAP_KIND_COUNT = 4;
constexpr uint32_t MAP_KIND_LIST_MAX = 21;

struct MapKindEntry {
  uint32_t type = 0;
  bool keepNamesOut = false;  // the type's name list is not carried over by an expansion
};

struct MapKindInfo {
  uint32_t count;
  MapKindEntry list[MAP_KIND_LIST_MAX];  // load order
  MapDataForm form;                       // form read
  uint32_t container;                     // container type written
};

// The kind's row (0-3; another is a fatal assertion).
const MapKindInfo& MapKindGetInfo(int32_t kind);

// ---- Header and name lists --------------------------------------------------------------

// Reads a header payload: false when it is short or has another magic; the
// version is stored either way once the magic matched.
bool MapHeaderRead(uint32_t size, const void* data, uint32_t* version);
// The header's import operation: false, logged, on a header that
// MapHeaderRead refuses or one of another version.
bool MapHeaderImport(MapDataForm form, const wchar* fileName, int32_t kind, uint32_t flags, uint32_t size,
                     const void* data, const wchar* names, MsProgress* progress, MapState* map);

// Appends the names of a name-list payload, each with its terminator, to
// `names` (growing in steps of 4,096 characters). On a malformed payload
// logs why, cuts `names` back to its length before the call and answers false.
bool MapPathRead(uint32_t size, const void* data, Array<wchar>* names);
// Appends a name-list payload for the double-zero-terminated `names`. An
// invalid name is a fatal assertion.
void MapPathWrite(const wchar* names, Array<uint8_t>* out);
// Whether `name` is 1 to 259 characters long; its length, counted up to 260,
// is stored either way.
bool MapPathCheckName(const wchar* name, uint32_t* length);

// Logs "Map '<name>' <problem> chunk '<type> <form> <part>'" at `level`.
// An archive file's name is shown as its id in hexadecimal.
void MapDataLogChunk(int level, const wchar* fileName, const char* problem, const char* typeName,
                     MapDataForm form, const char* part);
// How a map file is named in messages: "%#08x" of an archive id, else the name.
struct MapShownName {
  explicit MapShownName(const wchar* fileName);
  const wchar* text;
  wchar idText[16];
};

// ---- Loading ---------------------------------------------------------------------------

// A record from a map file held in memory (`data` is read in place and must
// stay alive until the call returns). Null, logged, when the file is not a
// map file or a chunk is missing or corrupt; the objects made are then
// destroyed again and the model textures' shader mode is left as it was.
MapState* MapDataLoad(int32_t kind, const wchar* fileName, uint32_t flags, uint32_t size, const void* data,
                      MsProgress* progress);
// A record with every listed type made empty for a map of that size.
MapState* MapDataCreateEmpty(int32_t kind, float width, float height, MsProgress* progress);
// Destroys the objects in reverse load order, resets the model textures'
// shader mode to 0 and frees the record.
void MapDataDestroy(MapState* map);

// ---- Expansion -------------------------------------------------------------------------

// Expands a map file of `kind` into `target` form, appending the new
// chunked file to `output` (emptied first). False, logged, on a bad
// container or a missing or corrupt chunk.
bool MapDataBloat(const wchar* fileName, uint32_t size, const void* data, int32_t kind, MapDataForm target,
                  MsProgress* progress, Array<uint8_t>* output);
// Expands stream 0's bytes of an archive map to the Bloated form into
// `output` and writes them to stream 1 of the same file id. False, logged,
// when the expansion fails or stream 1 cannot be opened or written.
bool MapBloatStore(uint32_t fileId, int32_t kind, uint32_t size, const void* data, Array<uint8_t>* output,
                   MsProgress* progress);
// The download layer's entry for a received map file (kind 0), run in the
// interactive context. `output` may be null (a temporary array is used).
bool MapBloatFile(uint32_t fileId, uint32_t size, const void* data, Array<uint8_t>* output,
                  MsProgressProc callback, uint32_t user);

#pragma once
// Sight data: whether a segment in the world passes through a solid part of
// the map's props or groundcover models, and how far along it the first
// contact lies. Each placed object is a model's convex sight volumes under a
// placement; a two-dimensional k-d tree over x and y lists the objects.
// Objects with a key switch between states at run time, which enables the
// volumes marked for state 1 or state 2.
//
// The map's expansion builds the data (StBloat) from the props and the
// groundcover; the map then imports it (StImport). The block sits in the
// archive and is outside input: the import checks every offset, index and
// count the queries follow and refuses anything malformed, so a query
// never reads outside the data. Misuse by code (a null set, data missing
// behind a size) is a fatal assertion. Game thread only; a query is not
// reentrant (it stamps the objects it tested).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Map/MapParamsApi.h"
#include "Engine/Services/MsProgressApi.h"

#include <cstdint>
#include <memory>

struct MapBloatContext;
struct PrPropSet;
struct ZnZoneSet;

constexpr uint32_t ST_MAGIC = 0x53474854;  // "THGS"
constexpr uint32_t ST_VERSION = 2;

// Block chunk ids.
enum : uint32_t {
  ST_CHUNK_TREE = 0,
  ST_CHUNK_OBJECTS = 1,
  ST_CHUNK_SHAPES = 2,
};

// Volume flags.
enum : uint32_t {
  ST_VOLUME_STATE1 = 0x1,  // enabled only while the object's state is 1
  ST_VOLUME_STATE2 = 0x2,  // enabled only while the object's state is 2
  ST_VOLUME_CATEGORY4 = 0x4,
  ST_VOLUME_CATEGORY8 = 0x8,
  ST_VOLUME_CATEGORIES = 0xC,  // what a query's flags select
  ST_VOLUME_KEPT = 0xF,        // the bits a build keeps of a model's volume flags
};
constexpr uint32_t ST_QUERY_DEFAULT = ST_VOLUME_CATEGORY8;  // query flags 0 mean this

// A tree node as stored: child byte offsets (0 none), the split, then the
// count of object indices that follow it.
struct StNode {
  uint32_t low, high;
  float split;
  uint32_t count;
};
static_assert(sizeof(StNode) == 16, "stored tree node header");

// An object record: its volume set's byte offset in the shape bytes, the
// world-to-model rows (three coefficients and a translation each) and its
// key (-1 none). Stored as 56 little-endian bytes.
struct StObject {
  uint32_t volumeSet;
  float rows[3][4];
  int32_t key;
};
static_assert(sizeof(StObject) == 56, "stored sight object");
constexpr uint32_t ST_OBJECT_SIZE = 56;

// A volume as stored in the shape bytes: flags and plane count, then the
// planes (a, b, c, d; a point is inside when a x + b y + c z + d <= 0).
struct StVolume {
  uint32_t flags;
  uint32_t planeCount;
};

struct StKeyEntry {
  HashLink link;
  int32_t key;
  uint32_t object;
};

struct StSightData {
  uint32_t extra[4] = {};  // the map's guid words; kept, not read
  MapRect bounds{};
  Array<uint8_t> tree{256};
  Array<StObject> objects{64};
  Array<uint8_t> shapes{256};
  std::unique_ptr<StKeyEntry[]> keyEntries;  // outlives the table that links them
  Hash<StKeyEntry> keys{HASH_LINK_OFFSET(StKeyEntry, link)};
  // How far, in world units along x or y, a volume grows per unit of query
  // radius at most (the placements' scales and turns); the swept descent
  // widens its split tests by it.
  float growth = 0;
};

struct StSightSet {
  StSightData data;
  Array<uint32_t> stamps{64};  // per object: the query that tested it last
  Array<uint32_t> states{64};  // per object: 0 neither, 1 or 2 enable marked volumes
  uint32_t counter = 0;        // of queries
};

// An empty set: every query answers no hit.
StSightSet* StCreate(const uint32_t extra[4], const MapRect& bounds);
// A set from the expanded block; null, logged, when it is malformed.
StSightSet* StImport(const uint32_t extra[4], const MapRect& bounds, uint32_t size, const void* data);
// Null is ignored.
void StDestroy(StSightSet* set);

// Whether the segment meets an enabled volume of a category the flags
// select (0: category 8); with a radius above 0 the volumes are grown by it
// (in model units), below 0 shrunk. *fraction receives the nearest contact
// as a fraction of the segment (1 when none; untouched for a set without
// a tree).
bool StIntersectSegment(StSightSet* set, const Vec3& start, const Vec3& end, uint32_t flags, float* fraction,
                        float radius);
// Stores the state of the first object carrying the key; nothing without one.
void StSetObjectState(StSightSet* set, uint32_t key, uint32_t state);

// Builds the expanded block from the packed one (magic, version, end) and
// the map's props and groundcover placements (either may be null), within
// the bounds of the context's map parameters; appended to `out`. False,
// logged, on a malformed packed block.
bool StBloat(const MapBloatContext* context, uint32_t flags, uint32_t size, const void* data, const PrPropSet* props,
             ZnZoneSet* zones, MsProgress* progress, Array<uint8_t>* out);

// ---- Forwarder on the current map ---------------------------------------------------------

// Nothing without a map or sight data.
void MapSetSightObjectState(uint32_t key, uint32_t state);

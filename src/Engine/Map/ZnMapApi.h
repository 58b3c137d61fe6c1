#pragma once
// Groundcover streaming: around the camera five levels of square cells
// (96 x 2^L units) keep a window of populated cells each. A cell's instances
// are made by the seeded placement whenever it enters its level's window
// and thrown away when it leaves, so nothing per instance is stored. The
// windows' cells live in ring buffers that shift with the window; the
// instances in five slot classes (a cell of n instances owns n consecutive
// records of class n). Game thread only.
//
// Misuse is a fatal assertion: a null zone set or list, a first level above
// 4, a slot class of 0, storing 0 or more than 5 instances.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>

struct ZnZoneSet;
struct ZnDefEntry;
struct TrnTerrain;
struct EnvState;

constexpr uint32_t ZN_LEVEL_COUNT = 5;
constexpr uint32_t ZN_CELL_POINTS = 5;        // sample points, so at most 5 instances a cell
constexpr uint32_t ZN_SLOT_STEP = 8192;       // growth of a slot class's records
constexpr uint32_t ZN_SLOT_NONE = 0xFFFFFFFFu;
constexpr uint32_t ZN_SLOT_INDEX_LIMIT = 1u << 24;  // the index field of a cell entry
constexpr uint32_t ZN_MODEL_LAYER = 8;
constexpr float ZN_OCCLUSION_TIMER = 1.5f;

// A cell entry: bits 0-23 the slot's first record, 24-28 the taken points,
// 29-31 the instance count (0: empty cell).
constexpr uint32_t ZnEntryIndex(uint32_t e) { return e & 0xFFFFFFu; }
constexpr uint32_t ZnEntryMask(uint32_t e) { return (e >> 24) & 31u; }
constexpr uint32_t ZnEntryCount(uint32_t e) { return e >> 29; }
constexpr uint32_t ZnEntryMake(uint32_t index, uint32_t mask, uint32_t count) {
  return index | mask << 24 | count << 29;
}

// One placed model.
struct ZnInstance {
  HandleRec* model;  // levels 1-4: the model; null while collecting
  uint32_t cluster;  // level 0: the cluster geometry index of its model (0: none)
  uint8_t level;
  uint8_t modelIndex;  // within its entry
  Vec3 position, forward, up;
  float timer;  // occlusion timer, seconds
  float alpha;  // 0 to 1
  const ZnDefEntry* entry;
  uint32_t stamp;     // frame of the last draw that animated it
  uint32_t nextFree;  // a free slot's first record: the next free slot
};

struct ZnLevel {
  int32_t window[4] = {};  // first column, first row, end column, end row (end exclusive)
  int32_t bounds[4] = {};  // the map's bounds in level cells
  Array<uint32_t> ring{256};
  int32_t ringWidth = 0, ringHeight = 0;
  int32_t anchor[2] = {};  // the level cell at the ring offset
  int32_t offset[2] = {};
  int32_t cellSize = 0;
  int32_t radius = 0;  // window radius in cells
  int32_t range = 0;   // units
};

// One per 4 x 4 block of the level-0 window: its combined model and what
// its drawing needs.
struct ZnCluster {
  float centre[2];
  float height;
  float lightOrigin[2];
  HandleRec* model;  // null when the block has no instance
  uint8_t alpha;
  uint8_t flags;
};

// A level-0 model's part of the cluster geometry table: its geometry, its
// place in the atlas as texture-coordinate rows (scale, 0, offset) and (0,
// scale, offset), and its cluster flags (bit 0: the swaying variant).
struct ZnClusterGeometry {
  HandleRec* geoset;  // null for record 0 and for names the table does not hold
  float u[3];
  float v[3];
  uint32_t flags;
};

struct ZnMap {
  ZnMap() = default;
  ~ZnMap();
  ZnMap(const ZnMap&) = delete;
  ZnMap& operator=(const ZnMap&) = delete;

  float bounds[4] = {};  // min x, min y, max x, max y
  uint32_t mapFlags = 0;
  bool withLevels = false;
  ZnLevel levels[ZN_LEVEL_COUNT];
  Array<ZnInstance> slots[ZN_CELL_POINTS + 1];  // class n at index n (0 unused)
  uint32_t freeHead[ZN_CELL_POINTS + 1] = {ZN_SLOT_NONE, ZN_SLOT_NONE, ZN_SLOT_NONE,
                                           ZN_SLOT_NONE, ZN_SLOT_NONE, ZN_SLOT_NONE};
  uint32_t stale = 0;
  uint32_t occlusionOff = 0;
  uint32_t distanceScale = 1;
  float windPhase = 0;
  Array<ZnCluster> clusters{16};
  Array<ZnInstance*> visible[2]{Array<ZnInstance*>(256), Array<ZnInstance*>(256)};  // main, reflection
  Array<ZnCluster*> visibleClusters[2]{Array<ZnCluster*>(64), Array<ZnCluster*>(64)};
  Vec3 eye{}, target{};
  Vec3 direction{0, 1, 0};
  float distance = 0;
  // Level-0 drawing: the geometry table by level-0 model id, the atlas, and
  // whether the cluster programs are untried (1), usable (2) or refused (0).
  Array<ZnClusterGeometry> geometry{16};
  HandleRec* atlas = nullptr;
  uint32_t atlasSize[2] = {};
  uint32_t programState = 1;
  bool swayConstantsSent = false;  // for the swaying descriptions' vertex program
};

// One placement of the whole map, for path and sight building.
struct ZnPlacement {
  const wchar* name;  // the definition's copy; lives as long as the zone set
  float position[3];
  float forward[3];
  float up[3];
  float radius;  // collision radius x scale
  float scale;
};

// What the cluster and drawing side fills in; each may be null.
struct ZnMapHooks {
  bool (*buildAtlas)(ZnZoneSet* set);  // at the import's finish; false fails the import
  void (*buildClusters)(ZnZoneSet* set, const int32_t rect[4]);    // level-0 cells, after population
  void (*releaseClusters)(ZnZoneSet* set, const int32_t rect[4]);  // level-0 cells, after release
  void (*gatherVisible)(ZnZoneSet* set);                           // after a camera change
  void (*initAlpha)(ZnZoneSet* set, ZnInstance* instance);         // a placed instance's first alpha
  void (*releaseMap)(ZnZoneSet* set);                              // the map's drawing resources
};
void ZnMapSetHooks(const ZnMapHooks& hooks);
const ZnMapHooks& ZnMapGetHooks();
// The cluster and drawing operations of ZnDrawApi.h.
const ZnMapHooks& ZnMapDefaultHooks();

// ---- The zone set ------------------------------------------------------------------

ZnZoneSet* ZnCreate(const float bounds[4], uint32_t mapFlags);
void ZnDestroy(ZnZoneSet* set);
void ZnSetTerrain(ZnZoneSet* set, TrnTerrain* terrain);
void ZnSetEnvironment(ZnZoneSet* set, EnvState* environment);
// For zone sets made afterwards: 0 stores 1, above 8 stores 8 (the windows
// grow with its square).
void ZnSetDistanceScale(uint32_t scale);
uint32_t ZnGetDistanceScale();
// Once a frame before drawing.
void ZnUpdate(ZnZoneSet* set, const Vec3& eye, const Vec3& target);
// Appends the placements of levels `firstLevel` to 4 of the whole map, each
// cell once; the windows are populated again afterwards. Level-0 models have
// no collision radius: their records give 0, which `onlySolid` leaves out.
void ZnCollectPlacements(ZnZoneSet* set, uint32_t firstLevel, bool onlySolid, Array<ZnPlacement>* out);
// The import's finish: the cluster atlas, then every window populated again.
bool ZnMapFinishImport(ZnZoneSet* set);

// ---- The streaming record ------------------------------------------------------------

// The levels for distance multiplier s (at least 1): cell sizes, windows
// empty, rings zero.
void ZnMapInit(ZnMap* map, const float bounds[4], uint32_t mapFlags, uint32_t distanceScale, bool withLevels);
void ZnLevelInit(ZnLevel* level, uint32_t index, const float bounds[4], uint32_t distanceScale);
// The ring entry of a cell inside the window.
uint32_t* ZnLevelCellAt(ZnLevel* level, int32_t x, int32_t y);
void ZnLevelResetRing(ZnLevel* level, int32_t x, int32_t y);
void ZnLevelShiftRing(ZnLevel* level, int32_t dx, int32_t dy);
// The cluster record of the level-0 block whose first cell is (x, y).
uint32_t ZnLevelClusterIndex(const ZnLevel* level, int32_t x, int32_t y);
bool ZnLevelInWindow(const ZnLevel* level, int32_t x, int32_t y);

uint32_t ZnSlotAlloc(ZnMap* map, uint32_t n);
void ZnSlotFree(ZnMap* map, uint32_t n, uint32_t slot);
// The entry of a level cell; 0 outside the window.
uint32_t ZnCellGet(ZnMap* map, uint32_t level, int32_t x, int32_t y);
// The first record of the cell's slot (entry non-zero).
ZnInstance* ZnCellInstances(ZnMap* map, uint32_t entry);
void ZnCellStore(ZnMap* map, uint32_t level, int32_t x, int32_t y, uint32_t n, const bool taken[ZN_CELL_POINTS],
                 const ZnInstance* records);
void ZnCellRelease(ZnMap* map, uint32_t level, int32_t x, int32_t y);

void ZnPopulateRect(ZnZoneSet* set, uint32_t level, const int32_t rect[4]);
void ZnReleaseRect(ZnZoneSet* set, uint32_t level, const int32_t rect[4]);
void ZnLevelMoveWindow(ZnZoneSet* set, uint32_t level, int32_t cx, int32_t cy);
void ZnMapPopulateAll(ZnZoneSet* set);

// ---- Population -------------------------------------------------------------------------

void ZnPopulateCell(ZnZoneSet* set, uint32_t level, int32_t x, int32_t y);
// Gives each slot class room for every record the windows can hold at once,
// so the windows following the camera make no heap call for their records.
// Once the zones are linked.
void ZnReserveInstanceSlots(ZnZoneSet* set);
// Attach (list non-null) or detach, freeing the collected-cell records.
void ZnSetCollectList(ZnZoneSet* set, Array<ZnPlacement>* list, bool onlySolid);

struct RandomPm;
// The noise of a point; above 1 leaves it empty.
float ZnNoise(RandomPm* rng, float a, float b, uint32_t kind);
float ZnNoiseSample(float a, float b, float f);
float ZnNoiseTable(uint32_t row, uint32_t column);
uint32_t ZnPickModel(RandomPm* rng, uint32_t n, const float* weights);
bool ZnLargerNearby(ZnZoneSet* set, Vec2 p, float h, uint32_t level, int32_t x, int32_t y);
// 2 refuse, 1 accept in full shade, 0 accept; the normal of the slope test
// (or zero) in *normal.
uint32_t ZnTerrainTest(ZnZoneSet* set, Vec2 p, float h, float zoneHeight, uint32_t modelFlags, Vec3* normal);
void ZnOrient(TrnTerrain* terrain, Vec2 p, Vec3 n, uint32_t flags, float angle, Vec3* forward, Vec3* up);

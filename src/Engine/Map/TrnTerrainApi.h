#pragma once
// The terrain: a height field over a grid of 96-unit cells in chunks of
// 32 x 32 cells, anchored at the top-left corner of its bounds (rows run
// towards decreasing y; z points down). The map owns it: made empty with
// TrnCreate or from the map's terrain block with TrnImport, destroyed with
// TrnDestroy.
//
// The import reads outside bytes: anything malformed is logged, the terrain
// made so far destroyed and null answered. Misuse by code (a length without
// data, missing names or progress, a negative extent, a null or busy
// terrain) is a fatal assertion.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Map/TrnChunkApi.h"
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Services/MsProgressApi.h"

#include <cstdint>

constexpr float TRN_CELL_SIZE = 96.0f;
constexpr float TRN_CHUNK_SIZE = 3072.0f;
constexpr uint32_t TRN_DATA_MAGIC = 0x87821134;
constexpr uint32_t TRN_DATA_VERSION = 17;
constexpr uint64_t TRN_IMPORT_MAX_CELLS = 0x1000000;
constexpr uint32_t TRN_CREATE_MAX_SIDE = 4096;
constexpr uint32_t TRN_TEXTURE_MAX = 63;

// Load flags.
constexpr uint32_t TRN_FLAG_FLOOR = 0x01;    // the plane z = 0 is a floor for the queries
constexpr uint32_t TRN_FLAG_SHINE = 0x08;    // the first file name is the shine texture
constexpr uint32_t TRN_FLAG_VARIANT = 0x20;  // the second set of built-in materials

// Sub-chunk ids of the terrain block.
enum TrnDataChunk : uint32_t {
  TRN_DATA_HEADER = 0,
  TRN_DATA_HEIGHTS = 1,
  TRN_DATA_TEXINDEX = 2,
  TRN_DATA_BITMAP2 = 3,  // also the optional shine parameters
  TRN_DATA_BYTETABLE = 4,
  TRN_DATA_FLAGTABLE = 5,
  TRN_DATA_SHADOWS = 7,
  TRN_DATA_INTENSITY = 9,
};
constexpr uint32_t TRN_DATA_HEADER_SIZE = 26;
constexpr uint32_t TRN_DATA_SHINE_SIZE = 17;

// ---- Task queues -------------------------------------------------------------------------
//
// Five queues, one per task kind; every node starts with its key (the
// generation counter when it was queued) and its list link. Nodes come from
// per-kind block pools named by their types.

enum TrnTaskKind : uint32_t {
  TRN_TASK_BUILD = 0,
  TRN_TASK_PREDECIMATE = 1,
  TRN_TASK_DECIMATE = 2,
  TRN_TASK_LIGHT = 3,
  TRN_TASK_TEXTURE = 4,
  TRN_TASK_KINDS = 5,
  TRN_TASK_NONE = 5,  // the scheduler's current queue when nothing is queued
};

namespace ITerrain {
struct Task {
  uint32_t key;
  Task* next;
};
struct ChunkTask : Task {
  uint32_t x, y;  // the chunk
};
struct BuildTask : ChunkTask {
  uint32_t phase;  // 0 or 1
};
struct PredecimateTask : ChunkTask {};
struct DecimateTask : Task {
  uint32_t stage;  // 0, 1 or 2
};
struct LightTask : ChunkTask {};
struct TextureTask : ChunkTask {
  uint32_t stage, progress;  // stage 0-5; the progress word belongs to the stage
};
}  // namespace ITerrain

struct TrnTaskQueue {
  ITerrain::Task* head = nullptr;
  ITerrain::Task* tail = nullptr;
  uint32_t count = 0;
  uint32_t headKey = 0;
};

struct TrnTaskQueues {
  TrnTaskQueue queues[TRN_TASK_KINDS];
  TBlockPool<ITerrain::BuildTask> builds{"ITerrain::BuildTask"};
  TBlockPool<ITerrain::PredecimateTask> predecimates{"ITerrain::PredecimateTask"};
  TBlockPool<ITerrain::DecimateTask> decimates{"ITerrain::DecimateTask"};
  TBlockPool<ITerrain::LightTask> lights{"ITerrain::LightTask"};
  TBlockPool<ITerrain::TextureTask> textures{"ITerrain::TextureTask"};
  uint32_t currentKey = 0;
  uint32_t current = TRN_TASK_NONE;
  uint32_t total = 0;
};

// ---- Texture set (completed by the texture Parts) -------------------------------------------

struct TrnTexSet;  // records, atlas and far work image (TrnTexFileApi.h)

// Material probes: bit 0 not yet validated, bit 1 validated and usable.
constexpr uint32_t TRN_PROBE_UNTRIED = 1, TRN_PROBE_USABLE = 2;
enum TrnProbe : uint32_t { TRN_PROBE_NEAR = 0, TRN_PROBE_MULTI = 1, TRN_PROBE_FAR = 2, TRN_PROBES = 3 };

struct TrnTex {
  TrnTexSet* set = nullptr;       // owned; made on first use
  TrnTerrain* terrain = nullptr;  // the owner, refreshed by the lighting setters
  uint32_t mode = 0;              // 0 normal, 1 path overlay
  uint32_t variant = 0;
  HandleRec* overlay = nullptr;   // shown in mode 1; an own handle
  HandleRec* black = nullptr;     // 4 x 4 solid 0x00000000; interactive context only
  HandleRec* shineTexture = nullptr;  // normal map of the shine; an own handle
  uint32_t probes[TRN_PROBES] = {TRN_PROBE_UNTRIED, TRN_PROBE_UNTRIED, TRN_PROBE_UNTRIED};
  uint32_t detail = 2;  // the terrain preference of kind 2, set through TrnTexSetDetail
  float ambient = 0.55f;
  float diffuse = 0.7f;
  float elevation = 0.6981317f;
  float lightDir[3] = {0.76604444f, 0.0f, 0.64278764f};
  uint32_t shadeColour = 0;  // 5-6-5 in both halves
  float shineStrength = 0, shineScale = 0, shineNScale = 1.0f, shineHeight = 0;
  Array<wchar> shineFile;  // zero-terminated; empty: none
  Array<wchar> files;      // double-zero-terminated list kept until the textures load
  Array<uint16_t> colours;  // one 5-6-5 colour per texture; empty until the textures load
  RandomPm random{};        // reseeded per chunk before its cells are visited
  int32_t orderChunk[2] = {-1, -1};  // the chunk whose cell order is held; x = -1: none
  uint8_t cellOrder[32 * 32] = {};
  // The running texture task's light work (TrnLightApi.h).
  Array<uint8_t> shadowBits;  // the chunk's decoded shadow bitmap, TRN_SHADOW_BITMAP_BYTES
  Array<uint8_t> lightWork;   // one byte a light texel, 65536
  Array<uint8_t> lightImage;  // DXT5 with its mips; empty: none
  uint32_t lightImageSide = 0;
};

// ---- Update state -----------------------------------------------------------------------

// Update flags.
constexpr uint32_t TRN_UPDATE_NEAR_WAITS = 0x01;  // a chunk next to the viewer waits for its near geometry
constexpr uint32_t TRN_UPDATE_SUSPENDED = 0x02;   // no task runs
constexpr uint32_t TRN_UPDATE_RECLASSIFY = 0x04;  // the next task run reclassifies the active chunks
constexpr uint32_t TRN_UPDATE_LATCHED = 0x08;     // a step did not run tasks: the dynamic factor is kept

constexpr uint32_t TRN_NEAR_VERTICES = 4096;
constexpr uint32_t TRN_NEAR_VERTEX_BYTES = 56;
constexpr uint32_t TRN_NEAR_INDICES = 6144;
constexpr uint32_t TRN_NEAR_FORMAT = 3845;  // position, normal, four texture sets
constexpr uint32_t TRN_LOD_FORMAT = 261;    // position, normal, one texture set

struct TrnUpdate {
  uint32_t running = ~0u;         // generation whose tasks were last run; ~0: none
  uint32_t rect[4] = {};          // active chunk rectangle x0, y0, x1, y1 (ends exclusive); zeros when empty
  uint32_t generation = 0;        // key of newly queued tasks
  uint32_t dynamicFactor = 3;     // 3, 10 or 5000
  uint32_t modeFactor = 3;        // TrnSetUpdateBudget
  float viewer[3] = {-50000.0f, 50000.0f, 0.0f};
  int32_t viewerChunk[2] = {INT32_MIN, INT32_MIN};
  int32_t viewerHalf[2] = {INT32_MIN, INT32_MIN};
  uint32_t flags = 0;
  uint32_t cursors[3] = {};       // resume positions of the decimation stages
  Array<TrnChunk*> upload;        // chunks flagged TRN_CHUNK_ON_UPLOAD
  Array<TrnChunk*> triangulation; // TRN_CHUNK_ON_TRIANGULATE; a released chunk leaves a null
  Array<TrnEdgeRequest> edgeRequests;
  Array<TrnChunk*> decimation;    // TRN_CHUNK_ON_DECIMATE; a released chunk leaves a null
  TrnLodVertexBuffer vertices;
  uint8_t* nearVertices = nullptr;  // TRN_NEAR_VERTICES of TRN_NEAR_VERTEX_BYTES, copied into the geoset
  int32_t viewRadius = 8;           // chunks
};

struct TrnTerrain {
  uint32_t busy = 0;
  uint32_t width = 0, height = 0;
  int32_t chunksX = 0, chunksY = 0;
  uint32_t flags = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  TrnMap map;
  uint32_t debug = 0;
  TrnChunkTable chunks;
  TrnTaskQueues tasks;
  TrnTex tex;
  TrnUpdate update;
};

// ---- Creation and import -------------------------------------------------------------

TrnTerrain* TrnCreate(const float bounds[4], uint32_t flags);
// `names`: zero-terminated strings closed by an empty one.
TrnTerrain* TrnImport(const float bounds[4], uint32_t flags, uint32_t size, const void* data, const wchar* names,
                      MsProgress* progress);
void TrnDestroy(TrnTerrain* terrain);

// ---- Texture set -----------------------------------------------------------------------

void TrnTexInit(TrnTex* tex, TrnTerrain* terrain);
void TrnTexDestroy(TrnTex* tex);
void TrnTexSetAmbient(TrnTex* tex, float level);
void TrnTexSetDiffuse(TrnTex* tex, float level);
void TrnTexSetElevation(TrnTex* tex, float radians);
void TrnTexSetShadeColour(TrnTex* tex, uint32_t colour565);
void TrnTexSetShadeColourRgb(TrnTex* tex, uint8_t b, uint8_t g, uint8_t r);
// Mode 0 or 1 and variant 0 or 1: a change flushes the tasks, refreshes the
// textures and flushes again.
void TrnTexSetMode(TrnTex* tex, uint32_t mode);
void TrnTexSetVariant(TrnTex* tex, uint32_t variant);
// Holds a duplicate of `texture` (null: none) and refreshes the textures.
void TrnTexSetOverlay(TrnTex* tex, HandleRec* texture);
// `file` null: no shine texture. Loads the file in the interactive context
// and, with a device, sets the shine constants.
void TrnTexSetShine(TrnTex* tex, const wchar* file, float strength, float scale, float nScale, float height);
void TrnTexSetShineConstants(const TrnTex* tex);
// Once a frame: "lightAmbient" and "lightDiffusePlusAmbient" on the current
// device from 8-bit b, g, r colours and their scales.
void TrnTexSetLightConstants(const uint8_t diffuse[3], float diffuseScale, const uint8_t ambient[3],
                             float ambientScale, const float lightDir[3]);
// The map's path overlay (assert a non-null, non-busy terrain).
void TrnSetOverlayMode(TrnTerrain* terrain, uint32_t mode);
void TrnSetOverlayTexture(TrnTerrain* terrain, HandleRec* texture);
// `names` double-zero-terminated, or null for none.
void TrnTexSetFiles(TrnTex* tex, const wchar* names);
// The texture set's colour list and, in *count, its length. A null or busy
// terrain is a fatal assertion.
const uint16_t* TrnTexGetColours(const TrnTerrain* terrain, uint32_t* count);

// Scales the channels (8-bit b, g, r) down so that the brightest is at most
// `fraction` of full.
void ColourLimitBrightness(uint8_t bgr[3], float fraction);

// Detail 0-4 and the process-wide sampler flags of the atlas and colour
// textures (no refresh: the preferences refresh).
void TrnTexSetDetail(TrnTex* tex, uint32_t detail);
uint32_t TrnTexSamplerFlags();  // 384, or 8576 from detail 3 on

// Texture task stages, working on the texture queue's head task (its chunk,
// stage and progress word). Each answers 0, changing nothing, when the
// budget is short; otherwise it charges its cost, moves the task on and
// answers 1.
int32_t TrnTexShadowStage(TrnTex* tex, TrnTerrain* terrain, int64_t* budget);   // stage 1
int32_t TrnTexLightStage(TrnTex* tex, TrnTerrain* terrain, int64_t* budget);    // stage 2
int32_t TrnTexBlendLoRows(TrnTex* tex, TrnTerrain* terrain, int64_t* budget);   // stage 3
int32_t TrnTexBlendLoMips(TrnTex* tex, TrnTerrain* terrain, int64_t* budget);   // stage 4
int32_t TrnTexFinishNear(TrnTex* tex, TrnTerrain* terrain, int64_t* budget);    // stage 5, near chunk
int32_t TrnTexFinishFar(TrnTex* tex, TrnTerrain* terrain, int64_t* budget);     // stage 5, far chunk
// Frees the work images of an abandoned texture task.
void TrnTexAbandon(TrnTex* tex);
// The cell order of chunk (x, y), unless it is the one held.
void TrnTexCellOrder(TrnTex* tex, TrnTerrain* terrain, uint32_t x, uint32_t y);
// The three layer coordinate pairs of a near cell's four vertices (bytes 24
// to 47 of each 56-byte vertex).
void TrnTexCellLayers(TrnTex* tex, TrnTerrain* terrain, const uint8_t corners[4], uint8_t order, uint32_t variant,
                      uint8_t* vertices);
// Recomputes the intensity map over the vertex rectangle (ends exclusive).
void TrnIntensityRelight(TrnTerrain* terrain, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// ---- Update and tasks ------------------------------------------------------------------------
//
// The terrain keeps alive the chunks of a square around the viewer and does
// their work as queued tasks run in budgeted slices. Tasks are keyed by
// generation: one generation's tasks all run, build, predecimate, decimate,
// light, texture, before any task of a later one, and the geometry a
// generation made is committed at once when the next one starts (or the
// queues empty). Budgets are signed 64-bit units; costs are abstract units.
// Impossible states are fatal ("TrnUpdate", "TrnTask").

void TrnUpdateInit(TrnUpdate* update);
void TrnUpdateDestroy(TrnUpdate* update);
// View radius = round(distance / 3072), at least 3.
void TrnSetViewDistance(TrnUpdate* update, float distance);
void TrnTaskQueuesInit(TrnTaskQueues* queues);
// Every queue must be empty.
void TrnTaskQueuesDestroy(TrnTaskQueues* queues);

// Once a frame: tracks the viewer (the target is not used), moves the active
// rectangle and, with `run`, runs tasks within the frame's budget.
void TrnUpdateStep(TrnTerrain* terrain, const float viewer[3], const float target[3], bool run);
// Mode 0, 1, 2: mode factor 3000, 5000, 5,000,000.
void TrnSetUpdateBudget(TrnTerrain* terrain, uint32_t mode);
void TrnEnableTasks(TrnTerrain* terrain, bool enable);
// One value for the whole program (0 stores 1); taken at the next move of
// the active rectangle.
void TrnSetRadiusMultiplier(uint32_t value);
uint32_t TrnRadiusMultiplier();
// Appends the models (and debug models) of the live chunks whose bit of the
// map's terrain visibility grid (view 0 main, 1 reflection) is set.
void TrnCollectDrawModels(TrnTerrain* terrain, uint32_t view, Array<HandleRec*>* models);

// Rectangles are in chunks, ends exclusive. Flags: 1 the textures changed
// (forces a new error metric on creation), 2 the lighting changed.
void TrnRefresh(TrnTerrain* terrain, const uint32_t rect[4], uint32_t flags);
void TrnRefreshArea(TrnTerrain* terrain, const uint32_t rect[4], uint32_t flags);
// Runs tasks with 1000 x the explicit budget, or without one (0) with
// 1000 x the larger factor.
void TrnRunTasks(TrnTerrain* terrain, uint32_t explicitBudget);
// Runs the tasks once with budget 5000 when any is queued.
void TrnFlushTasks(TrnTerrain* terrain);
// Before a query reads the chunk: runs tasks until its first stitching is
// done (or nothing is left to run), suspended or not.
void TrnRunTasksForChunk(TrnTerrain* terrain, TrnChunk* chunk, uint32_t budget);
// Drops every queued task (a running texture task is abandoned).
void TrnDropTasks(TrnTerrain* terrain);

// Charge kinds: 2 predecimate, 3 decimation stage 0 (a = box node count),
// 4 an edge request, 5 decimation stage 2 (a = node count), 6 a build phase
// (a = its cost), 7 a light task. Other kinds are fatal.
int64_t TrnChargeCost(uint32_t kind, uint32_t a);
// Charges the cost when the budget holds it; false, nothing charged, when not.
bool TrnCharge(int64_t* budget, uint32_t kind, uint32_t a);

// A build phase's cost (phase 0 or 1) for the chunk's flags.
uint32_t TrnBuildCost(uint32_t chunkFlags, uint32_t phase);
// The near vertices of chunk (x, y) into the update state's near buffer:
// four per cell, cells row by row, corners (i, j), (i + 1, j), (i, j + 1),
// (i + 1, j + 1); position, normal, three layer pairs, chunk u, v.
void TrnBuildNearVertices(TrnTerrain* terrain, uint32_t x, uint32_t y);

// Queue operations (kinds 0, 1, 3, 4 for a chunk; the decimate task alone).
void TrnTaskPush(TrnTerrain* terrain, uint32_t kind, uint32_t x, uint32_t y);
void TrnTaskPushDecimate(TrnTerrain* terrain);
ITerrain::Task* TrnTaskHead(TrnTerrain* terrain, uint32_t kind);
void TrnTaskPop(TrnTerrain* terrain, uint32_t kind);
// The texture queue's head, the task the texture stages work on.
ITerrain::TextureTask* TrnTaskTextureHead(TrnTerrain* terrain);

// ---- Preferences --------------------------------------------------------------------------

// Kind 1 (0-3, stored only) and kind 2 (0-4, the texture detail); other
// kinds are fatal.
int32_t TrnPrefsGet(uint32_t kind);
// Stores a value of kind 1 or 2 and answers `pass`. A value out of its
// range is refused (logged, the previous value kept); other kinds are ignored.
int32_t TrnPrefsSet(int32_t pass, int32_t value, uint32_t kind);
// A changed texture detail rebuilds the active chunks.
void TrnPrefsApply(TrnTerrain* terrain);

// ---- Queries -----------------------------------------------------------------------------

void TrnQueryLineRelease();
void TrnQueryGeoRelease();

#pragma once
// The renderer's own declarations: the device command stream, renderer object
// ids and the back end's callback table.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/IdMgrApi.h"
#include "Engine/Graphics/GrApi.h"

#include <cstdint>
#include <cstring>

// ---- Command records ---------------------------------------------------------------
// Records follow each other at multiples of 4, so an 8-byte address field may
// be misaligned: every field goes through these byte-copy accessors.
inline uint32_t GrRd32(const uint8_t* rec, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, rec + off, 4);
  return v;
}
inline void GrWr32(uint8_t* rec, uint32_t off, uint32_t v) { std::memcpy(rec + off, &v, 4); }
inline float GrRdF32(const uint8_t* rec, uint32_t off) {
  float v;
  std::memcpy(&v, rec + off, 4);
  return v;
}
inline void GrWrF32(uint8_t* rec, uint32_t off, float v) { std::memcpy(rec + off, &v, 4); }
inline uint64_t GrRdAddr(const uint8_t* rec, uint32_t off) {
  uint64_t v;
  std::memcpy(&v, rec + off, 8);
  return v;
}
inline void GrWrAddr(uint8_t* rec, uint32_t off, const void* p) {
  uint64_t v = reinterpret_cast<uintptr_t>(p);
  std::memcpy(rec + off, &v, 8);
}

// Every record: byte size including this head, then the type.
constexpr uint32_t GR_CMD_SIZE = 0;
constexpr uint32_t GR_CMD_TYPE = 4;
constexpr uint32_t GR_CMD_HEAD = 8;
constexpr uint32_t GR_CMD_TYPE_COUNT = 35;

// Address fields are 8 bytes wide, in place, keeping the field order.
enum : uint32_t {
  GR_CMD_CLEAR = 0, GR_CMD_SET_PLANES, GR_CMD_DESTROY_WINDOW, GR_CMD_COPY_TO_TEXTURE, GR_CMD_SET_CURSOR,
  GR_CMD_DESTROY_DEVICE, GR_CMD_CLEAR_FEATURES, GR_CMD_GET_DEVICE_INFO, GR_CMD_GET_WINDOW, GR_CMD_SET_FOG,
  GR_CMD_SET_FADE_RANGE, GR_CMD_IME, GR_CMD_CREATE_DEVICE, GR_CMD_RESET_DEVICE, GR_CMD_SHOW_PERF_OVERLAY,
  GR_CMD_PRESENT, GR_CMD_CAPTURE, GR_CMD_APPLY_CHANGES, GR_CMD_SET_RENDER_TARGET, GR_CMD_UNUSED_19,
  GR_CMD_SET_VIEWPORT, GR_CMD_DRAW_BATCH, GR_CMD_DRAW_STATE, GR_CMD_DRAW_DYNASET_PART, GR_CMD_DRAW_GEOSET_PART,
  GR_CMD_DRAW_MATERIAL, GR_CMD_QUERY_DEVICE, GR_CMD_ENUM_MODES, GR_CMD_FORGET_OBJECT, GR_CMD_SET_LIGHT,
  GR_CMD_PERF_GRAPH, GR_CMD_UNUSED_31, GR_CMD_VALIDATE_MATERIAL, GR_CMD_PREPARE_TEXTURES, GR_CMD_UPDATE_TEXTURE,
};

namespace GrRec {
// 0 clear
constexpr uint32_t CLEAR_FLAGS = 8, CLEAR_COLOR = 12, CLEAR_BYTES = 16;
// 1 clip planes: n planes of four floats follow the count
constexpr uint32_t PLANES_APPLY_NOW = 8, PLANES_COUNT = 12, PLANES_DATA = 16, PLANES_BYTES_BASE = 16,
                   PLANES_BYTES_EACH = 16;
constexpr uint32_t DESTROY_WINDOW_BYTES = 8;
constexpr uint32_t COPY_TEX_ID = 8, COPY_TEX_BYTES = 12;
constexpr uint32_t CURSOR_TEX_ID = 8, CURSOR_HOT_X = 12, CURSOR_HOT_Y = 16, CURSOR_BYTES = 20;
constexpr uint32_t DESTROY_DEVICE_BYTES = 8;
constexpr uint32_t FEATURES_MASK = 8, FEATURES_BYTES = 12;
constexpr uint32_t INFO_OUT_FLAG = 8, INFO_NAME_LEN = 16, INFO_NAME_BUF = 20, INFO_BYTES = 28;
constexpr uint32_t WINDOW_OUT = 8, WINDOW_BYTES = 16;
constexpr uint32_t FOG_COLOR = 8, FOG_START = 12, FOG_END = 16, FOG_APPLY_NOW = 20, FOG_BYTES = 24;
constexpr uint32_t FADE_START = 8, FADE_END = 12, FADE_APPLY_NOW = 16, FADE_BYTES = 20;
constexpr uint32_t IME_OP = 8, IME_VALUE1 = 12, IME_VALUE2 = 16, IME_BYTES = 20;
constexpr uint32_t CREATE_INDEX = 8, CREATE_CALLBACKS = 12, CREATE_BYTES = 20;
constexpr uint32_t RESET_BYTES = 8;
constexpr uint32_t PERF_OVERLAY_ON = 8, PERF_OVERLAY_BYTES = 12;
constexpr uint32_t PRESENT_WAS_RESET = 8, PRESENT_BYTES = 12;
constexpr uint32_t CAPTURE_ROUTINE = 8, CAPTURE_FORMAT = 16, CAPTURE_WIDTH = 20, CAPTURE_HEIGHT = 24,
                   CAPTURE_PIXELS = 28, CAPTURE_BYTES = 36;
constexpr uint32_t APPLY_MASK = 8, APPLY_BYTES = 12;
constexpr uint32_t TARGET_TEX_ID = 8, TARGET_DEPTH = 12, TARGET_BYTES = 16;
constexpr uint32_t VIEWPORT_X0 = 8, VIEWPORT_Y0 = 12, VIEWPORT_X1 = 16, VIEWPORT_Y1 = 20, VIEWPORT_APPLY_NOW = 24,
                   VIEWPORT_BYTES = 28;
constexpr uint32_t BATCH_AMBIENT = 8, BATCH_TOTAL = 12, BATCH_BYTES = 16;
constexpr uint32_t STATE_TEX_LIST = 8, STATE_DEPTH = 12, STATE_BYTES = 16;
// 23 and 24 share one layout; GEOMETRY is the dynaset (23) or geoset (24).
constexpr uint32_t PART_MODEL = 8, PART_INDEX = 12, PART_GEOMETRY = 16, PART_CAMERA = 20, PART_FLAGS = 24,
                   PART_COLOR = 28, PART_GROUP = 32, PART_LIGHT_MASK = 36, PART_CONSTANTS = 40,
                   PART_CONSTANT_COUNT = 48, PART_BYTES = 52;
constexpr uint32_t MATERIAL_STATE = 8, MATERIAL_FLAGS = 12, MATERIAL_BYTES = 16;
constexpr uint32_t QUERY_INDEX = 8, QUERY_NAME_LEN = 12, QUERY_NAME_BUF = 16, QUERY_FEATURES = 24,
                   QUERY_VIDEO_MEMORY = 32, QUERY_BYTES = 40;
constexpr uint32_t MODES_INDEX = 8, MODES_MODE = 12, MODES_WIDTH = 16, MODES_HEIGHT = 24, MODES_BITS = 32,
                   MODES_REFRESH = 40, MODES_BYTES = 48;
constexpr uint32_t FORGET_KIND = 8, FORGET_ID = 12, FORGET_BYTES = 16;
constexpr uint32_t LIGHT_SLOT = 8, LIGHT_TYPE = 12, LIGHT_DIFFUSE = 16, LIGHT_AMBIENT = 28, LIGHT_POSITION = 40,
                   LIGHT_RANGE = 52, LIGHT_RADIUS = 56, LIGHT_BYTES = 60;
constexpr uint32_t GRAPH_ID = 8, GRAPH_SAMPLES = 12, GRAPH_BYTES = 20;
constexpr uint32_t VALIDATE_STATE = 8, VALIDATE_BYTES = 12;
constexpr uint32_t PREPARE_COUNT = 8, PREPARE_WORDS = 12, PREPARE_BYTES_BASE = 12;
constexpr uint32_t UPDATE_TEX_ID = 8, UPDATE_LEFT = 12, UPDATE_TOP = 16, UPDATE_RIGHT = 20, UPDATE_BOTTOM = 24,
                   UPDATE_BYTES = 28;
}  // namespace GrRec

// Each size is the last field's end; an address field is 8 bytes.
static_assert(GrRec::CLEAR_BYTES == GrRec::CLEAR_COLOR + 4);
static_assert(GrRec::PLANES_BYTES_BASE == GrRec::PLANES_DATA);
static_assert(GrRec::COPY_TEX_BYTES == GrRec::COPY_TEX_ID + 4);
static_assert(GrRec::CURSOR_BYTES == GrRec::CURSOR_HOT_Y + 4);
static_assert(GrRec::FEATURES_BYTES == GrRec::FEATURES_MASK + 4);
static_assert(GrRec::INFO_BYTES == GrRec::INFO_NAME_BUF + 8 && GrRec::INFO_NAME_LEN == GrRec::INFO_OUT_FLAG + 8);
static_assert(GrRec::WINDOW_BYTES == GrRec::WINDOW_OUT + 8);
static_assert(GrRec::FOG_BYTES == GrRec::FOG_APPLY_NOW + 4);
static_assert(GrRec::FADE_BYTES == GrRec::FADE_APPLY_NOW + 4);
static_assert(GrRec::IME_BYTES == GrRec::IME_VALUE2 + 4);
static_assert(GrRec::CREATE_BYTES == GrRec::CREATE_CALLBACKS + 8);
static_assert(GrRec::PERF_OVERLAY_BYTES == GrRec::PERF_OVERLAY_ON + 4);
static_assert(GrRec::PRESENT_BYTES == GrRec::PRESENT_WAS_RESET + 4);
static_assert(GrRec::CAPTURE_FORMAT == GrRec::CAPTURE_ROUTINE + 8 && GrRec::CAPTURE_BYTES == GrRec::CAPTURE_PIXELS + 8);
static_assert(GrRec::APPLY_BYTES == GrRec::APPLY_MASK + 4);
static_assert(GrRec::TARGET_BYTES == GrRec::TARGET_DEPTH + 4);
static_assert(GrRec::VIEWPORT_BYTES == GrRec::VIEWPORT_APPLY_NOW + 4);
static_assert(GrRec::BATCH_BYTES == GrRec::BATCH_TOTAL + 4);
static_assert(GrRec::STATE_BYTES == GrRec::STATE_DEPTH + 4);
static_assert(GrRec::PART_CONSTANT_COUNT == GrRec::PART_CONSTANTS + 8 && GrRec::PART_BYTES == 52);
static_assert(GrRec::MATERIAL_BYTES == GrRec::MATERIAL_FLAGS + 4);
static_assert(GrRec::QUERY_BYTES == GrRec::QUERY_VIDEO_MEMORY + 8 && GrRec::QUERY_FEATURES == GrRec::QUERY_NAME_BUF + 8);
static_assert(GrRec::MODES_BYTES == GrRec::MODES_REFRESH + 8 && GrRec::MODES_HEIGHT == GrRec::MODES_WIDTH + 8);
static_assert(GrRec::FORGET_BYTES == GrRec::FORGET_ID + 4);
static_assert(GrRec::LIGHT_BYTES == GrRec::LIGHT_RADIUS + 4 && GrRec::LIGHT_POSITION == GrRec::LIGHT_AMBIENT + 12);
static_assert(GrRec::GRAPH_BYTES == GrRec::GRAPH_SAMPLES + 8);
static_assert(GrRec::VALIDATE_BYTES == GrRec::VALIDATE_STATE + 4);
static_assert(GrRec::UPDATE_BYTES == GrRec::UPDATE_BOTTOM + 4);

// Back-end result codes.
enum : uint32_t {
  GR_DDI_OK = 0, GR_DDI_LOST = 2, GR_DDI_DROPPED = 3, GR_DDI_NO_DEVICE = 4, GR_DDI_NO_DIRECT3D = 5,
  GR_DDI_BAD_MODE = 6, GR_DDI_UNAVAILABLE = 7, GR_DDI_NO_MEMORY = 8, GR_DDI_NO_HANDLER = 9,
};

// ---- Renderer objects and ids ----------------------------------------------------
constexpr uint32_t GR_ID_KINDS = 11;
constexpr uint32_t GR_ID_NONE_KIND = 11;  // the kind after the id was given back
constexpr uint32_t GR_ID_NONE = 0xFFFFFFFFu;
enum : uint32_t {
  GR_ID_TEXLIST = 0, GR_ID_DEVICE = 1, GR_ID_GEOMETRY = 2, GR_ID_CAMERA = 3, GR_ID_GEOSET = 4, GR_ID_MODEL = 5,
  GR_ID_PERF_GRAPH = 6, GR_ID_MAT_STATE = 7, GR_ID_PROGRAM_A = 8, GR_ID_PROGRAM_B = 9, GR_ID_TEXTURE = 10,
};

// The head every renderer object with an id starts with: the handle reference
// count (the base), the id and its kind.
struct CIGrObject : CHandleObject {
  ~CIGrObject() override;  // the id must have been given back
  uint32_t id = GR_ID_NONE;
  uint32_t kind = GR_ID_NONE_KIND;
  // Counts registrations program-wide: unlike the id, whose slot a later
  // object takes over, it tells which of two objects was registered first.
  uint64_t serial = 0;
};

using GrIdManager = IdMgr<CIGrObject>;
// The program-wide manager of a kind (0-10).
GrIdManager* GrIdManagerOf(uint32_t kind);

uint32_t GrIdRegister(GrIdManager* mgr, CIGrObject* object);
CIGrObject* GrIdLookup(GrIdManager* mgr, uint32_t id);
void GrIdRelease(GrIdManager* mgr, uint32_t id);
int GrIdExists(GrIdManager* mgr, uint32_t id);
// Registers the object in its kind's manager and writes id and kind into its head.
void GrObjectRegister(CIGrObject* object, uint32_t kind);
// The object of a handle of an id kind: the kind's access key must open it and
// the object must be of that kind (logged first when it is not). A handle made
// under one of these keys holds a CIGrObject and is trusted to; only a keyless
// handle has its object's type asked.
CIGrObject* GrObjectFromHandle(uint32_t kind, HandleRec* handle);
// Sends the forget notice, gives the id back and marks the object id-less.
void GrObjectReleaseId(CIGrObject* object);

void GrIdMarkUsed(uint32_t deviceId, uint32_t kind, uint32_t id);
void GrIdMarkChanged(uint32_t kind, uint32_t id);
void GrIdMarkPrepared(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, float priority);
void GrIdFlushBegin(uint32_t deviceId);
void GrIdFlushEnd(uint32_t deviceId);
void GrIdRecordTextureUpdate(uint32_t textureId, const uint32_t rect[4]);
void GrIdFreeDeviceRow(uint32_t deviceId);
// Test seam: drops every device row and kind flag (ids of live objects stay).
void GrIdTestResetRows();

// ---- Device: the command arrays --------------------------------------------------
constexpr uint32_t GR_ARRAY_COUNT = 3;
constexpr uint32_t GR_NOT_FLUSHING = 3;
constexpr uint32_t GR_ARRAY_STEP = 0x10000;

enum : uint32_t { GR_BACKEND_NONE = 0, GR_BACKEND_D3D9 = 1, GR_BACKEND_STUB = 2, GR_BACKEND_KINDS = 3 };

struct CIGrPerfGraph;
struct CIGrDebugView;

constexpr uint32_t GR_MODE_COUNT = 3;      // 0 full screen, 1 hidden, 2 windowed
constexpr uint32_t GR_MODE_NONE = 3;       // the current mode until one is set
constexpr uint32_t GR_OPTION_COUNT = 26;
constexpr uint32_t GR_CHANGES_ALL = 0xFFF7FFFFu;  // every change bit but the placement's 0x80000

// One entry of the fog stack.
struct GrFogEntry {
  uint32_t color;  // ARGB
  float fogStart;
  float fogEnd;
  float fadeEnd;
  float fadeStart;
};

struct GrVec4 {
  float v[4];
};

struct CIGrDevice : CIGrObject {
  // Runs the ordered destruction of a device made by GrDeviceCreate; a device
  // set up only as a stream (GrDeviceStreamInit) has given its id back already.
  ~CIGrDevice() override;

  CIGrDebugView* debugView = nullptr;  // one reference, views 2 to 5
  uint32_t debugViewNumber = 0;
  int resetSincePresent = 0;
  Array<GrFogEntry> fog = Array<GrFogEntry>(12);  // never empty once created
  int frameBegun = 0;
  int inScene = 0;
  Array<GrVec4> vectors = Array<GrVec4>(16);
  uint32_t options[GR_MODE_COUNT][GR_OPTION_COUNT] = {};
  uint32_t setMask[GR_MODE_COUNT] = {};
  uint32_t mode = GR_MODE_NONE;
  Array<uint8_t> commands[GR_ARRAY_COUNT] = {Array<uint8_t>(GR_ARRAY_STEP), Array<uint8_t>(GR_ARRAY_STEP),
                                             Array<uint8_t>(GR_ARRAY_STEP)};
  uint32_t flushing = GR_NOT_FLUSHING;
  uint32_t backEnd = GR_BACKEND_NONE;
  CHandleObject* cursorTexture = nullptr;  // one reference each
  CHandleObject* renderTarget = nullptr;
  uint32_t resetCount = 0;
  char* title = nullptr;  // ANSI code page, heap
  uint32_t pendingChanges = GR_CHANGES_ALL;
  uint64_t lastPresent = 0;  // 100-ns units
  CIGrPerfGraph* frameGraph = nullptr;  // one reference
  bool created = false;  // made by GrDeviceCreate: destruction runs the device's steps
};

// Registers the device as an object of kind 1 with empty arrays on the given back end.
void GrDeviceStreamInit(CIGrDevice* device, uint32_t backEndKind);
// Frees the device's id row and gives its id back.
void GrDeviceStreamFree(CIGrDevice* device);

// A record of `bytes` at the end of the device's array (the next one while that
// array is being flushed), with its size written.
uint8_t* GrDeviceReserveCommand(uint32_t deviceId, uint32_t array, uint32_t bytes);
// Capacity for `bytes` in all in the device's array.
void GrDeviceReserveArray(uint32_t deviceId, uint32_t array, uint64_t bytes);
// A record of `bytes` at the end of `array`, with its size written.
inline uint8_t* GrCommandAppendTo(Array<uint8_t>* array, uint32_t bytes) {
  EDASSERT(bytes >= GR_CMD_HEAD && bytes % 4 == 0);
  // Within the capacity (every record of a steady frame) only the count
  // moves: the general growth re-checks the count, the room and the fill.
  ArrayRaw* raw = array->Raw();
  const uint32_t at = raw->count;
  uint8_t* rec;
  if (bytes <= raw->capacity - at && !(raw->flags & ARRAY_FLAG_ZERO_FILL)) {
    raw->count = at + bytes;
    rec = static_cast<uint8_t*>(raw->data) + at;
  } else {
    array->GrowToCount(at + bytes);
    rec = array->Data() + at;
  }
  GrWr32(rec, GR_CMD_SIZE, bytes);
  return rec;
}
// The device's own append path: array 2, or 0 while 2 is being flushed.
// Inline: the renderer appends a record for every draw and state change.
inline uint8_t* GrDeviceAppendCommand(CIGrDevice* device, uint32_t bytes) {
  return GrCommandAppendTo(&device->commands[device->flushing == 2 ? 0 : 2], bytes);
}
// Room for `bytes` more on that path, so the records that follow make no heap call.
void GrDeviceReserveAppend(CIGrDevice* device, uint64_t bytes);
// Hands arrays 0, 1, 2 to the back end; 1 when the last non-empty one answered 0
// (or none held bytes), else 0.
int GrDeviceFlush(CIGrDevice* device);

// ---- Back ends -------------------------------------------------------------------
using GrBackEndProc = uint32_t (*)(uint32_t deviceIndex, uint32_t bytes, const void* data);
uint32_t DdiStubProcess(uint32_t deviceIndex, uint32_t bytes, const void* data);
// Installs the entry of a kind (1 or 2); null restores the built-in one.
// Returns the previous entry. Kind 1 is filled by the back end's module, and by
// tests and benchmarks through this seam.
GrBackEndProc GrBackEndSetEntry(uint32_t kind, GrBackEndProc proc);
GrBackEndProc GrBackEndGetEntry(uint32_t kind);

// Cross-module flush steps, run by GrDeviceFlush after the id manager's
// flush-begin in this fixed order, whatever the order of registration.
enum : uint32_t { GR_FLUSH_HOOK_TEX2D_PRE = 0, GR_FLUSH_HOOK_COUNT };
using GrFlushHook = void (*)(uint32_t deviceId);
// Replaces a slot (null empties it) and returns the previous one.
GrFlushHook GrFlushSetHook(uint32_t slot, GrFlushHook hook);

// ---- The back end's callback table ---------------------------------------------
// The front-end procedures through which a back end reads renderer objects by
// id, in slot order. The renderer hands its address over in the create-device
// record. Slots whose owners are not built yet are null.
struct DdiCallbacks {
  void (*matGetState)(uint32_t texListId, uint32_t* count, const uint32_t** textureIds);              // 0
  void (*noOp)();                                                                                      // 1
  void (*deviceGetVectors)(uint32_t deviceId, uint32_t* count, const float** vectors);                // 2
  int (*deviceGetOption)(uint32_t deviceId, uint32_t option, uint32_t* value);                        // 3
  int (*deviceGetMode)(uint32_t deviceId, uint32_t* mode);                                            // 4
  void* (*deviceGetWindowParam)(uint32_t deviceId);                                                   // 5
  const char* (*deviceGetTitle)(uint32_t deviceId);                                                   // 6
  void (*deviceSetOption)(uint32_t deviceId, uint32_t mode, uint32_t option, uint32_t value, int mark);  // 7
  void (*deviceSetMode)(uint32_t deviceId, uint32_t mode, int reset);                                 // 8
  void (*deviceOnReset)(uint32_t deviceId);                                                           // 9
  uint32_t (*geomGetFormat)(uint32_t geometryId);                                                     // 10
  uint32_t (*geomGetIndexCount)(uint32_t geometryId);                                                 // 11
  uint32_t (*geomGetVertexCount)(uint32_t geometryId);                                                // 12
  uint32_t (*geomOutput)(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                         uint16_t* indices, uint32_t geometryId, uint32_t cameraId, const void* transforms,
                         int* preTransformed, uint32_t drawFlags);                                    // 13
  void (*fvfOutputVertices)(float* out, const void* vertices, uint32_t format, uint32_t count,
                            const float* planes);                                                     // 14
  void (*fvfOutputVerticesSimple)(void* dst, uint32_t dstFormat, const void* src, uint32_t srcFormat,
                                  uint32_t count, const void* transforms);                           // 15
  void (*geosetGetIndices)(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                           uint32_t* verticesUsed);                                                   // 16
  void (*geosetGetStreams)(uint32_t geosetId, uint32_t* vertexCount, const void** vertices,
                           uint32_t* format);                                                         // 17
  void (*idMarkUsed)(uint32_t deviceId, uint32_t kind, uint32_t id);                                  // 18
  uintptr_t (*modelGetInfo)(uint32_t modelId);                                                        // 19
  void (*perfAdd)(uint32_t counter, uint32_t value);                                                  // 20
  void (*perfGraphGet)(uint32_t graphId, const wchar** title, uint32_t* seriesCount,
                       const wchar* const** seriesNames, const uint32_t** seriesColors, float range[2],
                       uint32_t* toggleCount, const wchar* const** toggleLabels, uint32_t* toggleMask);  // 21
  void (*perfGraphSet)(uint32_t graphId, uint32_t toggleMask);                                        // 22
  int (*matGetPass)(uint32_t stateId, uint32_t pass, uint32_t* limits, void* records, uint32_t* stateFlags,
                    int* lastPass);                                                                   // 23
  uint32_t (*matConstRegister)(const char* name, uint32_t registers);                                 // 24
  const char* (*matConstLookup)(uint32_t constantId);                                                 // 25
  const void* (*matGetShaderData)(uint32_t stateId, uint32_t chunk, uint32_t* stateFlags, uint32_t* count,
                                  const uint32_t** indices);                                          // 26
  void (*matGetProgramA)(uint32_t programId, uint32_t* bytes, const uint8_t** data, uint32_t* nameCount,
                         const char* const** names);                                                  // 27
  void (*matGetProgramB)(uint32_t programId, uint32_t* bytes, const uint8_t** data, uint32_t* nameCount,
                         const char* const** names);                                                  // 28
  int (*matIsReady)(uint32_t stateId);                                                                // 29
  void (*texDiscardPixels)(uint32_t textureId);                                                       // 30
  void (*texBlt)(uint32_t textureId, void* dst, uint32_t dstFormat, uint32_t dstPitch, uint32_t level);  // 31
  void (*texBltRect)(uint32_t textureId, void* const* dstLevels, uint32_t dstFormat, const int32_t dstPoint[2],
                     const uint32_t dstSize[2], const uint32_t* dstPitches, const int32_t srcRect[4],
                     uint32_t levelCount);                                                            // 32
  void (*texCubeBlt)(uint32_t textureId, uint32_t face, void* dst, uint32_t dstFormat, uint32_t dstPitch,
                     uint32_t level);                                                                 // 33
  void (*texGetSize)(uint32_t textureId, uint32_t size[2], uint32_t* levels, uint32_t* flags);        // 34
  int (*texGetUploadFormat)(uint32_t textureId, uint32_t attempt, uint32_t* format, uint32_t* bits);  // 35
  uint32_t (*texGetType)(uint32_t textureId);                                                         // 36
  int (*texExists)(uint32_t textureId);                                                               // 37
  void (*cameraMatrices)(uint32_t cameraId, float view[16], float projection[16], float eye[3]);      // 38
  void (*cameraParams)(uint32_t cameraId, uint32_t modelId, uint32_t part, const float** rows);       // 39
  void (*modelGetTransforms)(uint32_t modelId, uint32_t part, const void** first);                    // 40
  void (*modelGetTransformSet)(uint32_t modelId, uint32_t part, uint32_t* count, const float** matrices);  // 41
  void (*modelGetBumpMatrices)(uint32_t modelId, uint32_t count, const uint32_t* entries,
                               const float** matrices);                                               // 42
  void (*modelGetTexTransforms)(uint32_t modelId, uint32_t count, const uint32_t* entries,
                                const uint32_t* projected, const float** matrices);                   // 43
};
constexpr uint32_t DDI_CALLBACK_SLOTS = 44;
static_assert(sizeof(DdiCallbacks) == DDI_CALLBACK_SLOTS * sizeof(void (*)()));

extern const DdiCallbacks g_grDdiCallbacks;

// The object behind an id of a kind, for the callbacks: a free id or an object
// of another kind is a broken invariant, logged first.
CIGrObject* GrCbLookup(uint32_t kind, uint32_t id);

// ---- Device internals ------------------------------------------------------------
// The device behind a handle; null means the current device.
CIGrDevice* GrDeviceFromHandle(HGrDevice device);
// -1 (GR_ID_NONE) without a current device.
uint32_t GrDeviceGetCurrentId();
// Option 9 in the device's current mode, 3 when unset.
uint32_t GrDeviceGetShaderLevel(uint32_t deviceId);

// Callback slots 2-9.
void GrDeviceCbGetVectors(uint32_t deviceId, uint32_t* count, const float** vectors);
int GrDeviceCbGetOption(uint32_t deviceId, uint32_t option, uint32_t* value);
int GrDeviceCbGetMode(uint32_t deviceId, uint32_t* mode);
void* GrDeviceCbGetWindowParam(uint32_t deviceId);
const char* GrDeviceCbGetTitle(uint32_t deviceId);
void GrDeviceCbSetOption(uint32_t deviceId, uint32_t mode, uint32_t option, uint32_t value, int mark);
void GrDeviceCbSetMode(uint32_t deviceId, uint32_t mode, int reset);
void GrDeviceOnReset(uint32_t deviceId);

// The back end's completion routine of a capture record.
void GrDeviceCaptureDone(void* dstPixels, uint32_t dstFormat, uint32_t* dstSize, const void* srcPixels,
                         uint32_t srcFormat, uint32_t* srcSize, uint32_t srcPitch);

// Upkeep that other renderer modules own, called by the device at fixed
// points in a fixed order. A module fills its slot in g_grDeviceHooks's
// initialiser (GrDevice.cpp) when it is built; an empty slot does nothing.
//   end of frame, in this order:  FONT_UPKEEP, LIGHT_STATISTIC, PERF_SNAPSHOT,
//       TEX2D_BUDGET_RESET, MATERIAL_FILE_POLL, TEX2D_UPKEEP, CUBE_CACHE_POLL,
//       GLYPH_COLOR_AGE;
//   end of scene, after the flush:  QUEUE_CLEAR, LIGHT_SLOTS_RELEASE;
//   destruction, before the destroy record:  QUEUE_CLEAR, FONT_UPKEEP;
//   destruction of the last device:  CAMERAS_RELEASE, GLYPH_COLOR_FREE_ALL.
enum GrDeviceHookSlot : uint32_t {
  GR_HOOK_FONT_UPKEEP = 0,       // GrFontEndFrame
  GR_HOOK_LIGHT_STATISTIC,       // the frame's largest light count into counter 5, then 0
  GR_HOOK_PERF_SNAPSHOT,         // GrPerfEndFrame (filled)
  GR_HOOK_TEX2D_BUDGET_RESET,    // the 2D textures' per-frame budget counter to 0
  GR_HOOK_MATERIAL_FILE_POLL,    // material file polling
  GR_HOOK_TEX2D_UPKEEP,          // the 2D name cache's poll, then queued pixel work
  GR_HOOK_CUBE_CACHE_POLL,       // the cube name cache's poll
  GR_HOOK_GLYPH_COLOR_AGE,       // FntColorPurge(0)
  GR_HOOK_QUEUE_CLEAR,           // GrModelQueueClear(deviceId)
  GR_HOOK_LIGHT_SLOTS_RELEASE,   // release every light slot of the device
  GR_HOOK_CAMERAS_RELEASE,       // GrTransReleaseCameras
  GR_HOOK_GLYPH_COLOR_FREE_ALL,  // FntColorPurge(1)
  GR_HOOK_COUNT
};
using GrDeviceHook = void (*)(uint32_t deviceId);
extern GrDeviceHook g_grDeviceHooks[GR_HOOK_COUNT];
// Test seam: replaces a slot (null empties it) and returns the previous one.
GrDeviceHook GrDeviceSetHook(uint32_t slot, GrDeviceHook hook);

// Test seams: forget the back-end choice, the frame-time smoothing, the
// attachment, and put the counters back to their start (one zero snapshot now).
void GrDeviceTestReset();
void GrPerfTestReset();
// Runs the attachment's exit hook as the end of the interactive context would.
void EvtGrTestRunExitHook();

// ---- Performance counters and graphs ----------------------------------------------
constexpr uint32_t GR_PERF_COUNTERS = 18;
constexpr uint32_t GR_PERF_KINDS = 5;
constexpr uint32_t GR_PERF_MAX_TOGGLES = 32;
// The renderer's own additions: any counter 0-17.
void GrPerfCount(uint32_t index, uint32_t value);
// The end-of-frame snapshot; the device's PERF_SNAPSHOT hook.
void GrPerfEndFrame();
void GrPerfEndFrameHook(uint32_t deviceId);

struct CIGrPerfGraph : CIGrObject {
  ~CIGrPerfGraph() override;
  wchar* title = nullptr;
  Array<wchar*> seriesNames = Array<wchar*>(4);
  Array<uint32_t> seriesColors = Array<uint32_t>(4);
  float range[2] = {};
  Array<wchar*> toggleLabels = Array<wchar*>(4);
  uint32_t toggleMask = 0xFFFFFFFFu;
  Array<float> samples = Array<float>(4);
};
// A graph object with one reference, as GrPerfGraphCreate checks its arguments.
CIGrPerfGraph* GrPerfGraphNew(const wchar* title, uint32_t seriesCount, const wchar* const* seriesNames,
                              const uint32_t* seriesColors, const float range[2], uint32_t toggleCount,
                              const wchar* const* toggleLabels);
// Copies the samples and records command 30 in the current device's array 2.
void GrPerfGraphSampleObject(CIGrPerfGraph* graph, const float* values);
// Callback slots 21 and 22.
void GrPerfGraphCbGet(uint32_t graphId, const wchar** title, uint32_t* seriesCount, const wchar* const** names,
                      const uint32_t** colors, float range[2], uint32_t* toggleCount,
                      const wchar* const** toggleLabels, uint32_t* toggleMask);
void GrPerfGraphCbSet(uint32_t graphId, uint32_t toggleMask);

// ---- Debug views -----------------------------------------------------------------
constexpr uint32_t GR_DEBUG_VIEW_MAX = 5;
constexpr uint32_t GR_DEBUG_CLEAR_COLOR = 0x00000080u;
struct CIGrDebugView : CHandleObject {
  uint32_t clearOverride = 0;  // 1 for views 2 and 3
};
// The object of a view (one reference) for views 2 to 5, else null; records
// the overlay switch (command 14) in the current device's array 1 either way.
CIGrDebugView* GrDebugCreate(uint32_t view);

// The full inverse whenever the determinant is non-zero (in place); false and
// twelve zeros for a singular matrix.
bool GrMatrixInvertNonSingular(GrMatrix* m);

// ---- Camera states -----------------------------------------------------------------
// A shared snapshot of view and projection with the view frustum in world
// space (outside a plane where n.x + d > 0). Registered as kind 3 while
// current or held; recycled (kind 11, count 1) when the last holder lets go.
struct CIGrCamera : CIGrObject {
  float depthSpan = 0;  // near-plane centre to far-plane centre
  GrMatrix view{};
  GrMatrix projection{};
  Plane planes[5] = {};  // 0-3 the sides (0 opposite 2, 1 opposite 3), 4 the far plane
  Vec3 points[5] = {};   // the eye, then the far corners (-1,-1), (1,-1), (1,1), (-1,1)
  // Five planes per occluder. Those of a few occluders live in the state
  // itself, so a state made as the view moves costs no heap call for them;
  // more take `moreOccluders` (kept while the state is recycled).
  static constexpr uint32_t kOccluderRoom = 8 * 5;
  Plane occluderRoom[kOccluderRoom] = {};
  Array<Plane> moreOccluders = Array<Plane>(16);
  uint32_t occluderPlanes = 0;
  const Plane* Occluders() const { return occluderPlanes <= kOccluderRoom ? occluderRoom : moreOccluders.Data(); }
  CIGrCamera* nextFree = nullptr;
};

// The current camera state, made when none is; the caller takes its own reference.
CIGrCamera* GrTransGetCamera();
// Drops a reference a holder took.
void GrTransReleaseCamera(CIGrCamera* camera);
// The last-device destruction hook.
void GrTransReleaseCamerasHook(uint32_t deviceId);
// Callback slot 38: the eye, the view as a plain 4x4 and the projection as the
// back end takes it.
void GrTransCbCameraMatrices(uint32_t cameraId, float view[16], float projection[16], float eye[3]);
// The back end's 4x4 of a projection (row-vector layout): the plain form of
// an orthographic one; a perspective one with its near plane at 1/1024 of its
// depth and w = z. Any other form is fatal.
void GrTransProjection4x4(const GrMatrix& projection, float out[16]);
// Test seam: every stack back to its start, the camera states released.
void GrTransTestReset();
// The culling of GrCullCells from given frustum planes and points.
int* GrCullCellsFrom(const Plane planes[5], const Vec3 points[5], const float cellSize[2], const int rows[2],
                     int (*rowRanges)[2], int bounds[4]);

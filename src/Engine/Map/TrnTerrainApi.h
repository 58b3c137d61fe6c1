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
#include "Engine/Map/TrnChunkApi.h"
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

// ---- Parts completed elsewhere ---------------------------------------------------------

struct TrnTaskQueues {
  uint32_t queued = 0;
};

struct TrnTex {
  uint32_t variant = 0;
  float ambient = 0.55f;
  float diffuse = 0.7f;
  float elevation = 0.6981317f;
  float lightDir[3] = {0.76604444f, 0.0f, 0.64278764f};
  uint32_t shadeColour = 0;  // 5-6-5 in both halves
  float shineStrength = 0, shineScale = 0, shineNScale = 1.0f, shineHeight = 0;
  Array<wchar> shineFile;  // zero-terminated; empty: none
  Array<wchar> files;      // double-zero-terminated list kept until the textures load
  Array<uint16_t> colours;  // one 5-6-5 colour per texture; empty until the textures load
};

struct TrnUpdate {
  int32_t viewRadius = 0;  // chunks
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
void TrnTexSetVariant(TrnTex* tex, uint32_t variant);
// `file` null: no shine texture.
void TrnTexSetShine(TrnTex* tex, const wchar* file, float strength, float scale, float nScale, float height);
// `names` double-zero-terminated, or null for none.
void TrnTexSetFiles(TrnTex* tex, const wchar* names);
// The texture set's colour list and, in *count, its length. A null or busy
// terrain is a fatal assertion.
const uint16_t* TrnTexGetColours(const TrnTerrain* terrain, uint32_t* count);

// Scales the channels (8-bit b, g, r) down so that the brightest is at most
// `fraction` of full.
void ColourLimitBrightness(uint8_t bgr[3], float fraction);

// ---- Update, tasks, preferences, queries ---------------------------------------------

void TrnUpdateInit(TrnUpdate* update);
void TrnUpdateDestroy(TrnUpdate* update);
// View radius = round(distance / 3072), at least 3.
void TrnSetViewDistance(TrnUpdate* update, float distance);
void TrnTaskQueuesInit(TrnTaskQueues* queues);
void TrnTaskQueuesDestroy(TrnTaskQueues* queues);
void TrnFlushTasks(TrnTerrain* terrain);
void TrnPrefsApply(TrnTerrain* terrain);
void TrnQueryLineRelease();
void TrnQueryGeoRelease();
